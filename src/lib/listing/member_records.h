#pragma once

// The records behind every member of a list of groups: the VSlot a group
// lists and its PDisk. A listing of a million VSlots that looks each one up
// by id pays a few cache misses per lookup; when no VSlot id repeats (as
// from a sound controller) the records are instead walked once, each VSlot
// record handing itself to the group it names, and only the members that no
// record reached this way are looked up.

#include <cstddef>
#include <span>
#include <vector>

#include "lib/common/snapshot_maps.h"

namespace vantel::listing {

struct MemberRecords {
    // The last VSlot record with the member's id, or nullptr.
    const TVSlot* vslot = nullptr;
    // The last PDisk record of the member's PDisk, or nullptr, and its
    // place among the PDisk records (-1 without one).
    const TPDisk* pdisk = nullptr;
    int pdisk_place = -1;
};

// One entry per member of `groups`, group by group, each group's members in
// the order it lists them. The same entries whatever the order of the
// records and however ids repeat among them or among the groups; only the
// cost differs.
std::vector<MemberRecords> find_member_records(const NSorvanBlobStorage::TBaseConfig& base,
                                               std::span<const TGroup* const> groups);

}  // namespace vantel::listing
