/*
 * Checks the counts, the gates and the choice of candidates on small hand-built configurations.
 * The two layout builders set up PDisks with known usage, and the tests run count_layout on them
 * before asking for lists, histograms or buckets. Each test keeps its configuration in a named
 * local, because the counts and candidates point into it.
 */
#include "lib/balance/layout_counts.h"

#include <gtest/gtest.h>

#include "lib/balance/candidates.h"
#include "lib/balance/messages.h"
#include "lib/balance/test_layout.h"

namespace vantel::balance {
namespace {

using namespace vantel::balance::testing;
using NSorvanBlobStorage::TBaseConfig;

constexpr std::uint32_t kGroupC = 2147483650u;

// Group A has two slots that are not READY, group C three, and group B and the static group one
// each. That gives keys -3 and -2 once and key -1 twice.
TEST(BalanceGates, NonReadySlotsAreCountedPerGroupStaticOnesIncluded) {
    TBaseConfig base;
    add_vslot(base, 1, kGroupA, "REPLICATING");
    add_vslot(base, 2, kGroupA, "INIT_PENDING");
    add_vslot(base, 3, kGroupA);
    add_vslot(base, 1, kGroupB, "ERROR");
    add_vslot(base, 2, kGroupB);
    add_vslot(base, 3, kStaticGroup, "");
    for (std::uint32_t node : {4, 5, 6}) {
        add_vslot(base, node, kGroupC, "REPLICATING");
    }
    const auto histogram = non_ready_slot_histogram(base);
    EXPECT_EQ(histogram, (std::map<int, int>{{-3, 1}, {-2, 1}, {-1, 2}}));
    EXPECT_TRUE(has_degraded_group(histogram));
    EXPECT_EQ(non_ready_histogram_text(histogram),
              "Number of non READY vdisks -> number of groups: [(-3, 1), (-2, 1), (-1, 2)]");
}

// Seven groups with one slot down each do not hold the pass back, while a single group with two
// does: the number of groups plays no part.
TEST(BalanceGates, OnlyTwoOrMoreSlotsDownInOneGroupHoldThePassBack) {
    EXPECT_FALSE(has_degraded_group({}));
    EXPECT_FALSE(has_degraded_group({{-1, 7}}));
    EXPECT_TRUE(has_degraded_group({{-2, 1}, {-1, 7}}));
}

// [3:1000] is added before [1:1000] and has two replicating slots, yet the result is ascending and
// names it once. [2:1000] holds an ERROR slot besides none that replicates, and [4:1000] only a
// READY one, so both stay out.
TEST(BalanceGates, ReplicatingPDisksHoldSlotsNeitherReadyNorFailed) {
    TBaseConfig base;
    add_vslot(base, 3, kGroupA, "REPLICATING");
    add_vslot(base, 1, kGroupA, "INIT_PENDING");
    add_vslot(base, 1, kGroupB);
    add_vslot(base, 2, kGroupB, "ERROR");
    add_vslot(base, 4, kGroupC);
    add_vslot(base, 3, kGroupC, "REPLICATING");
    const auto pdisks = replicating_pdisks(base);
    EXPECT_EQ(pdisks, (std::vector<PDiskId>{{1, 1000}, {3, 1000}}));
    EXPECT_EQ(replicating_pdisks_text(pdisks), "Replicating pdisks: [1:1000], [3:1000]");
}

// [4:1000]: no dynamic slot, but two static ones over an expected count of 1.
// [1:1000]: three dynamic slots over 2. [2:1000]: one slot and one donor
// within 2. [3:1000]: five slots and no expected count.
TBaseConfig usage_layout() {
    TBaseConfig base;
    // Configured ahead of [1:1000], so that the overpopulated list can show configuration order
    // rather than id order.
    add_pdisk(base, 4, 1).set_numstaticslots(2);
    add_pdisk(base, 1, 2);
    add_pdisk(base, 2, 2);
    add_pdisk(base, 3, 0);
    add_vslot(base, 1, kGroupA);
    add_vslot(base, 1, kGroupB);
    // The VDisk itself counts on [1:1000]; its donor raises only the usage with donors of
    // [2:1000].
    add_donor(add_vslot(base, 1, kGroupC), 2);
    add_vslot(base, 2, kGroupA);
    // This static record must not raise the usage of [2:1000], which is expected to be 1 without
    // donors.
    add_vslot(base, 2, kStaticGroup);
    for (int i = 0; i < 5; ++i) {
        add_vslot(base, 3, kGroupA + 3 + i);
    }
    return base;
}

TEST(BalanceCounts, OverpopulatedPDisksExceedTheirExpectedCountWithoutDonors) {
    const TBaseConfig base = usage_layout();
    const LayoutCounts counts = count_layout(base);
    EXPECT_EQ(counts.used({2, 1000}), 1u);
    EXPECT_EQ(counts.used_with_donors({2, 1000}), 2u);
    // A PDisk that is not in the configuration reads as 0 instead of failing.
    EXPECT_EQ(counts.used({9, 1000}), 0u);
    EXPECT_EQ(counts.expected({9, 1000}), 0u);
    EXPECT_EQ(overpopulated_pdisks(counts), (std::vector<PDiskId>{{4, 1000}, {1, 1000}}));
}

TEST(BalanceCounts, HistogramCountsEveryPDiskByUsage) {
    const TBaseConfig base = usage_layout();
    // The temporary counts last until the histogram is built, and the histogram holds plain
    // numbers, so nothing points back into them.
    const auto histogram = usage_histogram(count_layout(base));
    EXPECT_EQ(histogram, (std::map<std::uint32_t, std::uint32_t>{{1, 1}, {2, 1}, {3, 1}, {5, 1}}));
    EXPECT_EQ(usage_histogram_text(histogram), "Number of used slots -> number pdisks: 1=>1 2=>1 3=>1 5=>1");

    struct Case {
        std::int64_t limit;
        bool found;
    };
    // The lowest usage is 1, so limit 0 finds no PDisk and limits 1 and 7 do. The limit -1 is
    // refused before the comparison.
    for (const Case& c : {Case{-1, false}, Case{0, false}, Case{1, true}, Case{7, true}}) {
        EXPECT_EQ(has_pdisk_used_at_most(histogram, c.limit), c.found) << c.limit;
    }
    EXPECT_FALSE(has_pdisk_used_at_most({}, 3));
}

// [1:1000] holds A and C over its expected count of 1; B lives on [3:1000].
TBaseConfig candidate_layout() {
    TBaseConfig base;
    add_pdisk(base, 1, 1);
    add_pdisk(base, 2, 4);
    add_pdisk(base, 3, 4);
    // Group A has a second slot away from the overfull PDisk. It must not show up among the
    // overpopulated candidates although its group is healthy.
    add_vslot(base, 2, kGroupA);
    add_vslot(base, 1, kGroupA);
    add_vslot(base, 3, kGroupB);
    add_vslot(base, 1, kGroupC);
    return base;
}

TEST(BalanceCandidates, OverpopulatedSlotsFirstThenEveryHealthySlot) {
    const TBaseConfig base = candidate_layout();
    const LayoutCounts counts = count_layout(base);
    const auto overpopulated = overpopulated_pdisks(counts);
    // The cases below mean something only if [1:1000] alone is overfull, so the test stops here
    // otherwise.
    ASSERT_EQ(overpopulated, (std::vector<PDiskId>{{1, 1000}}));
    using Slot = std::pair<std::uint32_t, std::uint32_t>;  // node, group
    struct Case {
        std::set<std::uint32_t> healthy;
        bool only_overpopulated;
        Mode mode;
        std::vector<Slot> slots;
    };
    // only_overpopulated changes the result only when no healthy slot lies on [1:1000]: with just
    // B healthy, the slot on [3:1000] is offered without the flag and nothing is offered with it.
    const Case cases[] = {
        {{kGroupA, kGroupB, kGroupC}, false, Mode::overpopulated, {{1, kGroupA}, {1, kGroupC}}},
        {{kGroupA, kGroupB, kGroupC}, true, Mode::overpopulated, {{1, kGroupA}, {1, kGroupC}}},
        // The overfull PDisk holds only unhealthy groups.
        {{kGroupB}, false, Mode::general, {{3, kGroupB}}},
        {{kGroupB}, true, Mode::general, {}},
        {{}, false, Mode::general, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.healthy.size()) + " healthy, only overpopulated " +
                     std::to_string(c.only_overpopulated));
        const Candidates got = choose_candidates(counts, c.healthy, overpopulated, c.only_overpopulated);
        EXPECT_EQ(got.mode, c.mode);
        // Slots are compared as node and group pairs, in order, since the candidates themselves
        // are pointers.
        std::vector<Slot> slots;
        for (const TVSlot* vslot : got.vslots) {
            slots.emplace_back(vslot->vslotid().nodeid(), vslot->groupid());
        }
        EXPECT_EQ(slots, c.slots);
    }
}

TEST(BalanceCandidates, BucketsGoFromTheFullestPDiskDown) {
    const TBaseConfig base = candidate_layout();
    const LayoutCounts counts = count_layout(base);
    std::vector<const TVSlot*> all;
    for (const auto& vslot : base.vslot()) {
        all.push_back(&vslot);
    }
    const auto buckets = buckets_by_usage(counts, all);
    // The sizes are asserted first because the lines below index into the buckets.
    ASSERT_EQ(buckets.size(), 2u);
    ASSERT_EQ(buckets[0].size(), 2u);  // usage 2 on [1:1000]
    EXPECT_EQ(buckets[0][0]->groupid(), kGroupA);
    EXPECT_EQ(buckets[0][1]->groupid(), kGroupC);
    ASSERT_EQ(buckets[1].size(), 2u);  // usage 1 on [2:1000] and [3:1000]
    EXPECT_EQ(buckets[1][0]->vslotid().nodeid(), 2u);
    EXPECT_EQ(buckets[1][1]->vslotid().nodeid(), 3u);
}

}  // namespace
}  // namespace vantel::balance
