#include "lib/change/slot_changes.h"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

#include "lib/common/snapshot_maps.h"

namespace vantel {

SlotsBefore count_slots_before(const NSorvanBlobStorage::TBaseConfig& before,
                               const NSorvanBlobStorage::TDefineStoragePool& pool) {
    return {build_pdisk_usage_map(before, false, &pool), build_pdisk_static_slots_map(before)};
}

std::vector<SlotChange> count_slot_changes(const NSorvanBlobStorage::TBaseConfig& before,
                                           const NSorvanBlobStorage::TBaseConfig& after,
                                           const NSorvanBlobStorage::TDefineStoragePool& pool) {
    return count_slot_changes(count_slots_before(before, pool), after, pool);
}

std::vector<SlotChange> count_slot_changes(const SlotsBefore& before, const NSorvanBlobStorage::TBaseConfig& after,
                                           const NSorvanBlobStorage::TDefineStoragePool& pool) {
    const auto& slots_before = before.used;
    const auto slots_after = build_pdisk_usage_map(after, false, &pool);
    const auto& static_slots = before.static_slots;

    std::set<PDiskId> pdisks;
    for (const auto& [id, count] : slots_before) {
        pdisks.insert(id);
    }
    for (const auto& [id, count] : slots_after) {
        pdisks.insert(id);
    }
    const auto count_of = [](const auto& map, const PDiskId& id) {
        const std::uint32_t* count = map.find(id);
        return count ? *count : 0u;
    };
    std::map<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>, std::uint32_t> by_counts;
    for (const PDiskId& id : pdisks) {
        ++by_counts[{count_of(slots_before, id), count_of(slots_after, id), count_of(static_slots, id)}];
    }

    std::vector<SlotChange> out;
    for (const auto& [counts, pdisk_count] : by_counts) {
        out.push_back({std::get<0>(counts), std::get<1>(counts), std::get<2>(counts), pdisk_count});
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const SlotChange& a, const SlotChange& b) { return a.pdisks > b.pdisks; });
    return out;
}

}  // namespace vantel
