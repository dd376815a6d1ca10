/*
 * Picks the slots a balance pass may try to move and orders them by how full their PDisk is. Both
 * steps hand on pointers into the snapshot behind the counts, so that snapshot must outlive the
 * results.
 */
#include "lib/balance/candidates.h"

#include <functional>
#include <map>
#include <utility>

namespace vantel::balance {

Candidates choose_candidates(const LayoutCounts& counts, const std::set<std::uint32_t>& healthy_groups,
                             const std::vector<PDiskId>& overpopulated, bool only_overpopulated) {
    const std::set<PDiskId> overfull(overpopulated.begin(), overpopulated.end());
    Candidates out;
    std::vector<const TVSlot*> healthy;
    for (const TVSlot* vslot : counts.vslots) {
        if (!healthy_groups.contains(vslot->groupid())) {
            continue;
        }
        if (overfull.contains(get_pdisk_id(vslot->vslotid()))) {
            out.vslots.push_back(vslot);
        }
        // Overfull slots join this fallback list too, but it is used only when no healthy slot
        // lies on an overfull PDisk.
        healthy.push_back(vslot);
    }
    if (!out.vslots.empty()) {
        out.mode = Mode::overpopulated;
    } else if (!only_overpopulated) {
        out.vslots = std::move(healthy);
    }
    return out;
}

std::vector<std::vector<const TVSlot*>> buckets_by_usage(const LayoutCounts& counts,
                                                         const std::vector<const TVSlot*>& vslots) {
    // Descending keys make the walk below yield the highest usage first.
    std::map<std::uint32_t, std::vector<const TVSlot*>, std::greater<>> by_usage;
    for (const TVSlot* vslot : vslots) {
        by_usage[counts.used(get_pdisk_id(vslot->vslotid()))].push_back(vslot);
    }
    std::vector<std::vector<const TVSlot*>> out;
    out.reserve(by_usage.size());
    for (auto& [usage, bucket] : by_usage) {
        out.push_back(std::move(bucket));
    }
    return out;
}

}  // namespace vantel::balance
