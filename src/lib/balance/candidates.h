#pragma once

// Which VDisks a pass of cluster balance may move, and in which order it
// tries them.

#include <cstdint>
#include <set>
#include <vector>

#include "lib/balance/layout_counts.h"
#include "lib/balance/moves.h"

namespace vantel::balance {

struct Candidates {
    Mode mode = Mode::general;
    std::vector<const TVSlot*> vslots;  // configuration order, into the counts' snapshot
};

// The slots of healthy groups that lie on overpopulated PDisks (overpopulated
// mode); when there are none, every slot of a healthy group (general mode),
// or nothing with only_overpopulated.
Candidates choose_candidates(const LayoutCounts& counts, const std::set<std::uint32_t>& healthy_groups,
                             const std::vector<PDiskId>& overpopulated, bool only_overpopulated);

// The candidates grouped by the slot usage of their PDisks, fullest first;
// each group keeps the candidates' order.
std::vector<std::vector<const TVSlot*>> buckets_by_usage(const LayoutCounts& counts,
                                                         const std::vector<const TVSlot*>& vslots);

}  // namespace vantel::balance
