#pragma once

// Whether a group's logical shape (fail realms, fail domains, VDisks) matches
// where its disks physically are.

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lib/common/ids.h"
#include "lib/common/location.h"
#include "lib/grouptool/pdisk_location.h"

namespace vantel {

using GroupLocations = std::vector<std::pair<VDiskIdShort, PDiskLocation>>;

// Absent for a well-formed group, else every violation in one text:
// - all VDisks share one realm prefix, the VDisks of one fail realm one
//   physical realm and domain prefix, those of one fail domain one physical
//   fail domain ("nonunique locations at key ...");
// - no two fail realms share a physical realm, no two fail domains of one
//   realm a physical fail domain ("intersecting locations at prefix ...").
std::optional<std::string> check_group(const GroupLocations& content);

// The same with each location first translated through the map; a location
// missing from it is an error.
std::optional<std::string> check_group(const std::vector<std::pair<VDiskIdShort, Location>>& content,
                                       const std::map<Location, PDiskLocation>& location_id_map);

}  // namespace vantel
