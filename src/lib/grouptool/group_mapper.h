#pragma once

// Placement planner: where the VDisks of a new group would go on a given set
// of PDisks. It honours the pool's geometry as the layout check expects it,
// prefers the least used PDisks and can follow or avoid the placement of
// existing groups. It works on its own model only: each planned group stays
// on the model's PDisks, so successive calls plan successive groups.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "lib/common/ids.h"
#include "lib/common/ordered_map.h"
#include "lib/common/snapshot_maps.h"
#include "lib/grouptool/pdisk_location.h"

namespace vantel {

class GroupMapper {
public:
    // A PDisk as the planner sees it.
    struct PDisk {
        // Refuses a negative used-slot count.
        PDisk(TPDisk pdisk, PDiskLocation location, std::int64_t num_used_slots, std::uint32_t expected_slot_count,
              std::set<std::uint64_t> groups = {});

        PDiskId get_id() const { return get_pdisk_id(pdisk); }
        // Room for one more slot, and no more than `max_num_slots` in use.
        bool fits(std::uint32_t max_num_slots) const;
        // "1:1000@1,2,1,3(2/16)/2147483648,2147483649"
        std::string to_string() const;

        TPDisk pdisk;
        PDiskLocation location;
        std::uint32_t num_used_slots = 0;
        std::uint32_t expected_slot_count = 0;
        std::set<std::uint64_t> groups;
    };

    struct Geometry {
        std::uint32_t num_fail_realms = 0;
        std::uint32_t num_fail_domains_per_fail_realm = 0;
        std::uint32_t num_vdisks_per_fail_domain = 0;
    };

    // Cells by fail realm, fail domain and VDisk; an empty cell holds nothing.
    using Layout = std::vector<std::vector<std::vector<std::optional<PDiskId>>>>;

    // Planned groups get ids from here on, above every real group id.
    static constexpr std::uint64_t kFirstPlannedGroupId = 4294967296ull;

    GroupMapper(OrderedMap<PDiskId, PDisk> pdisk_map, TStoragePool sp);

    // The pool's fail realm, fail domain and VDisk counts, or, when all three
    // are zero, those of its erasure species.
    static Geometry get_geometry(const TStoragePool& sp);

    // An empty layout of the geometry, with the given cells filled.
    Layout create_group(const std::vector<std::pair<VDiskIdShort, PDiskId>>& content = {}) const;

    // Plans one group on the least used fitting PDisks and picks the
    // existing group (of `existing_groups`) it sits closest to whose slot
    // size every chosen PDisk can hold; the planned group takes that slot
    // size in `group_slot_size`. Throws a general error when no placement or
    // no such group is found; a failed call may leave PDisks changed.
    std::pair<Layout, std::uint64_t> allocate(const std::set<std::uint64_t>& existing_groups, bool randomize,
                                              bool honor_existing_groups,
                                              std::map<std::uint64_t, std::uint64_t>& group_slot_size,
                                              const std::map<PDiskId, std::uint64_t>& pdisk_free_space);

    const OrderedMap<PDiskId, PDisk>& pdisk_map() const { return pdisk_map_; }
    const Geometry& geometry() const { return geometry_; }
    std::uint64_t group_id() const { return group_id_; }

private:
    std::uint32_t slot_ceiling() const;

    OrderedMap<PDiskId, PDisk> pdisk_map_;
    TStoragePool sp_;
    Geometry geometry_;
    std::uint64_t group_id_ = kFirstPlannedGroupId;
};

}  // namespace vantel
