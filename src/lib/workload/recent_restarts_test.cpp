#include "lib/workload/recent_restarts.h"

#include <gtest/gtest.h>

#include "lib/common/fake_clock.h"
#include "lib/workload/actions.h"

namespace vantel {
namespace {

using namespace std::chrono_literals;

// Rounds a second apart, as the workload runs them, on a clock that only
// pretends to wait: a restart in each of the first three rounds, then none
// while they are recent.
TEST(RecentRestartsTest, ThreeRestartsHoldTheNextOneBackForAMinute) {
    FakeClock clock;
    RecentRestarts recent(clock);
    std::vector<int> restart_rounds;
    for (int round = 0; round < 130; ++round) {
        recent.start_round();
        if (recent.count() < kMaxRecentRestarts) {
            recent.restart_completed();
            restart_rounds.push_back(round);
        }
        clock.sleep_for(1s);
    }
    // A restart leaves the window once its round started more than a minute
    // before the current one: 61 rounds later.
    EXPECT_EQ(restart_rounds, (std::vector<int>{0, 1, 2, 61, 62, 63, 122, 123, 124}));
}

TEST(RecentRestartsTest, TheWindowCountsFromTheRoundsStartNotTheRestartsEnd) {
    const struct {
        std::chrono::milliseconds later;  // from the restart's round start to the next round start
        std::size_t recent;
    } cases[] = {{0ms, 1}, {59'999ms, 1}, {60'000ms, 1}, {60'001ms, 0}, {3600s, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.later.count());
        FakeClock clock;
        RecentRestarts recent(clock);
        recent.start_round();
        clock.advance(40s);  // the restart itself takes a while
        recent.restart_completed();
        clock.advance(c.later - 40s);
        recent.start_round();
        EXPECT_EQ(recent.count(), c.recent);
    }
}

}  // namespace
}  // namespace vantel
