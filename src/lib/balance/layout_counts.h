#pragma once

// What one pass of cluster balance reads from a snapshot: slot usage per
// PDisk with and without donors, expected slot counts, and the states that
// hold a pass back.

#include <cstdint>
#include <map>
#include <vector>

#include "lib/common/ids.h"
#include "lib/common/ordered_map.h"
#include "lib/common/snapshot_maps.h"
#include "lib/listing/snapshot_index.h"
#include "proto/blobstorage_config.pb.h"

namespace vantel::balance {

// Points into the snapshot it was counted from, which must outlive it: a
// snapshot of a big cluster holds a million VSlots, too many to copy.
struct LayoutCounts {
    OrderedMap<PDiskId, const TPDisk*> pdisks;
    listing::VSlotIndex vslot_index;
    std::vector<const TVSlot*> vslots;  // each id once, in configuration order, as its last record
    OrderedMap<PDiskId, std::uint32_t> usage;               // without donors
    OrderedMap<PDiskId, std::uint32_t> usage_with_donors;

    // 0 for a PDisk the snapshot does not know.
    std::uint32_t used(const PDiskId& pdisk) const;
    std::uint32_t used_with_donors(const PDiskId& pdisk) const;
    // ExpectedSlotCount; 0 means that the PDisk has no expected count.
    std::uint32_t expected(const PDiskId& pdisk) const;
    // The VSlots to walk and look up, valid while these counts are.
    VSlotRecords vslot_records() const;
};

LayoutCounts count_layout(const NSorvanBlobStorage::TBaseConfig& base);
LayoutCounts count_layout(const NSorvanBlobStorage::TBaseConfig&& base) = delete;  // would point into a temporary

// Minus the number of slots that are not READY -> number of groups with that
// many; groups whose slots are all READY do not appear. Static groups count.
std::map<int, int> non_ready_slot_histogram(const NSorvanBlobStorage::TBaseConfig& base);

// Some group has two or more slots that are not READY.
bool has_degraded_group(const std::map<int, int>& non_ready_histogram);

// PDisks holding a slot that is neither READY nor ERROR, ascending.
std::vector<PDiskId> replicating_pdisks(const NSorvanBlobStorage::TBaseConfig& base);

// PDisks with an expected slot count that they exceed (donors not counted),
// in configuration order.
std::vector<PDiskId> overpopulated_pdisks(const LayoutCounts& counts);

// Slot usage -> number of PDisks (all PDisks of the configuration).
std::map<std::uint32_t, std::uint32_t> usage_histogram(const LayoutCounts& counts);

// Some PDisk uses `limit` slots or fewer; never for a negative limit.
bool has_pdisk_used_at_most(const std::map<std::uint32_t, std::uint32_t>& histogram, std::int64_t limit);

}  // namespace vantel::balance
