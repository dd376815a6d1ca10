#pragma once

// What failures a group survives, by erasure species.

#include <map>
#include <string>

#include "lib/common/ids.h"

namespace vantel {

// Working state of each VDisk of one group, by short VDisk id.
using VDiskStateMap = std::map<VDiskIdShort, bool>;

// Whether the group still holds its data with the VDisks marked false not
// working. A fail domain fails with any one of its VDisks; only the fail
// domains present in the map are counted. Throws a general error
// "unexpected erasure type %s" for a species it does not know.
bool check_fail_model(const VDiskStateMap& coord_to_status, const std::string& erasure);

}  // namespace vantel
