// Virtual groups: groups whose data a blob depot keeps in the channels of
// storage pools, created from scratch or by decommitting a physical group.
#pragma once

#include "sim/controller/transaction.h"

namespace sim::ctl {

// Advances creations and decommits whose next step has come; returns true
// when anything changed.
bool advance_virtual_groups(Tx& tx);

}  // namespace sim::ctl
