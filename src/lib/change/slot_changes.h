#pragma once

// How the slot counts of a pool's PDisks change when the pool grows: PDisks
// grouped by (slots before, slots after, static slots).

#include <cstdint>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "lib/common/ids.h"
#include "proto/blobstorage_config.pb.h"

namespace vantel {

struct SlotChange {
    std::uint32_t before = 0;
    std::uint32_t after = 0;
    std::uint32_t static_slots = 0;
    std::uint32_t pdisks = 0;  // PDisks that share the three counts

    friend bool operator==(const SlotChange&, const SlotChange&) = default;
};

// What count_slot_changes needs of the snapshot before: the pool's PDisks'
// used slots and every PDisk's static slots. Kept instead of the snapshot,
// so that the two snapshots need not be held at once.
struct SlotsBefore {
    struct PDiskSlots {
        std::uint32_t used = 0;          // static slots and dynamic groups' VSlots; of a PDisk in the pool
        std::uint32_t static_slots = 0;  // of the last record with the id
        bool in_pool = false;
    };
    absl::flat_hash_map<PDiskId, PDiskSlots, IdHash> pdisks;  // every PDisk of the snapshot
};
SlotsBefore count_slots_before(const NSorvanBlobStorage::TBaseConfig& before,
                               const NSorvanBlobStorage::TDefineStoragePool& pool);

// Counts over the PDisks that match the pool in either snapshot (static
// slots from `before`, 0 for a PDisk it lacks). Most PDisks first; equal
// counts in ascending (before, after, static) order.
std::vector<SlotChange> count_slot_changes(const SlotsBefore& before, const NSorvanBlobStorage::TBaseConfig& after,
                                           const NSorvanBlobStorage::TDefineStoragePool& pool);
std::vector<SlotChange> count_slot_changes(const NSorvanBlobStorage::TBaseConfig& before,
                                           const NSorvanBlobStorage::TBaseConfig& after,
                                           const NSorvanBlobStorage::TDefineStoragePool& pool);

}  // namespace vantel
