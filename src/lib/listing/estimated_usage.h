#pragma once

// How full a pool would be if every VDisk grew to the size of the largest
// one in its group, measured against each VDisk's fair share of its PDisk.

#include <cstdint>
#include <optional>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "lib/common/ordered_map.h"
#include "lib/common/snapshot_maps.h"
#include "lib/listing/snapshot_index.h"

namespace vantel::listing {

struct EstimatedUsage {
    double estimated_usage = 0.0;                       // U / F
    std::optional<double> max_vdisk_estimated_usage;    // absent without groups
    double mean_vdisk_estimated_usage = 0.0;
    double stddev_vdisk_estimated_usage = 0.0;          // population standard deviation
    std::int64_t groups_for_estimated_usage_85 = 0;     // groups needed to sit at 85% of the estimate
};

// Slot counts by PDisk, hashed: every VDisk of every pool looks its PDisk up.
using SlotCountIndex = absl::flat_hash_map<PDiskId, std::uint32_t, IdHash>;
SlotCountIndex index_slot_counts(const OrderedMap<PDiskId, std::uint32_t>& counts);

// Lookups shared by every pool of one snapshot.
struct EstimateMaps {
    const VSlotIndex& vslots;
    const PDiskIndex& pdisks;
    // Used slots per PDisk, donors included (build_pdisk_usage_map with donors).
    const SlotCountIndex& slot_counts;
};

EstimatedUsage calculate_estimated_usage(const std::vector<const TGroup*>& groups, const EstimateMaps& maps);

}  // namespace vantel::listing
