#include "lib/change/slot_changes.h"

#include <algorithm>
#include <tuple>

#include "lib/common/snapshot_maps.h"

namespace vantel {

namespace {

// Adds to the used slots of the pool's PDisks one for each VSlot of a
// dynamic group on them. `in_pool` and `used` are the fields of Slots that
// the count is about; PDisks outside the pool count nothing.
template <class Slots>
void count_vslots(const NSorvanBlobStorage::TBaseConfig& base, absl::flat_hash_map<PDiskId, Slots, IdHash>& pdisks,
                  bool Slots::*in_pool, std::uint32_t Slots::*used) {
    for (const auto& vslot : base.vslot()) {
        if (!is_dynamic_group(vslot.groupid())) {
            continue;
        }
        const auto it = pdisks.find(get_pdisk_id(vslot.vslotid()));
        if (it != pdisks.end() && it->second.*in_pool) {
            ++(it->second.*used);
        }
    }
}

// Used slots of a PDisk in the pool after; every PDisk in the table is.
struct SlotsAfter {
    std::uint32_t used = 0;
    bool in_pool = true;
};

}  // namespace

SlotsBefore count_slots_before(const NSorvanBlobStorage::TBaseConfig& before,
                               const NSorvanBlobStorage::TDefineStoragePool& pool) {
    SlotsBefore slots;
    slots.pdisks.reserve(before.pdisk_size());
    for (const auto& pdisk : before.pdisk()) {
        auto& counts = slots.pdisks[get_pdisk_id(pdisk)];
        counts.static_slots = pdisk.numstaticslots();
        if (pdisk_matches_storage_pool(pdisk, pool)) {
            counts.in_pool = true;
            counts.used = pdisk.numstaticslots();
        }
    }
    count_vslots(before, slots.pdisks, &SlotsBefore::PDiskSlots::in_pool, &SlotsBefore::PDiskSlots::used);
    return slots;
}

std::vector<SlotChange> count_slot_changes(const NSorvanBlobStorage::TBaseConfig& before,
                                           const NSorvanBlobStorage::TBaseConfig& after,
                                           const NSorvanBlobStorage::TDefineStoragePool& pool) {
    return count_slot_changes(count_slots_before(before, pool), after, pool);
}

std::vector<SlotChange> count_slot_changes(const SlotsBefore& before, const NSorvanBlobStorage::TBaseConfig& after,
                                           const NSorvanBlobStorage::TDefineStoragePool& pool) {
    absl::flat_hash_map<PDiskId, SlotsAfter, IdHash> slots_after;
    slots_after.reserve(after.pdisk_size());
    for (const auto& pdisk : after.pdisk()) {
        if (pdisk_matches_storage_pool(pdisk, pool)) {
            slots_after[get_pdisk_id(pdisk)].used = pdisk.numstaticslots();
        }
    }
    count_vslots(after, slots_after, &SlotsAfter::in_pool, &SlotsAfter::used);

    using Counts = std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>;  // before, after, static
    absl::flat_hash_map<Counts, std::uint32_t, IdHash> by_counts;
    for (const auto& [id, slots] : before.pdisks) {
        const auto it = slots_after.find(id);
        const bool in_pool_after = it != slots_after.end();
        if (slots.in_pool || in_pool_after) {
            ++by_counts[{slots.in_pool ? slots.used : 0u, in_pool_after ? it->second.used : 0u, slots.static_slots}];
        }
    }
    // PDisks that only the layout after has: no slots before, and no static
    // slots, which come from before.
    for (const auto& [id, slots] : slots_after) {
        if (!before.pdisks.contains(id)) {
            ++by_counts[{0u, slots.used, 0u}];
        }
    }

    std::vector<SlotChange> out;
    out.reserve(by_counts.size());
    for (const auto& [counts, pdisk_count] : by_counts) {
        out.push_back({std::get<0>(counts), std::get<1>(counts), std::get<2>(counts), pdisk_count});
    }
    std::sort(out.begin(), out.end(), [](const SlotChange& a, const SlotChange& b) {
        return std::tuple(b.pdisks, a.before, a.after, a.static_slots) <
               std::tuple(a.pdisks, b.before, b.after, b.static_slots);
    });
    return out;
}

}  // namespace vantel
