#include "lib/common/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

namespace vantel {
namespace {

TEST(WorkerPool, EveryTaskIsTakenOnceWithinTheBound) {
    std::atomic<int> running = 0, peak = 0;
    std::vector<int> taken(50, 0);
    const auto caller = std::this_thread::get_id();
    run_in_pool<std::size_t>(
        taken.size(), 4,
        [&](std::size_t index) {
            const int now = ++running;
            for (int seen = peak; now > seen && !peak.compare_exchange_weak(seen, now);) {
            }
            std::this_thread::yield();
            --running;
            return index * 2;
        },
        [&](std::size_t index, std::size_t&& result) {
            EXPECT_EQ(std::this_thread::get_id(), caller);
            EXPECT_EQ(result, index * 2);
            ++taken[index];
        });
    EXPECT_EQ(taken, std::vector<int>(50, 1));
    EXPECT_LE(peak, 4);
}

TEST(WorkerPool, NoTasksStartsNoWorker) {
    bool called = false;
    run_in_pool<int>(0, 128, [&](std::size_t) { called = true; return 0; }, [&](std::size_t, int&&) { called = true; });
    EXPECT_FALSE(called);
}

TEST(WorkerPool, FailuresReachTheCaller) {
    EXPECT_THROW(run_in_pool<int>(
                     1000, 2,
                     [](std::size_t index) {
                         if (index == 3) {
                             throw std::runtime_error("task failed");
                         }
                         return 0;
                     },
                     [](std::size_t, int&&) {}),
                 std::runtime_error);
    EXPECT_THROW(run_in_pool<int>(
                     10, 3, [](std::size_t) { return 1; },
                     [](std::size_t, int&&) { throw std::logic_error("taking failed"); }),
                 std::logic_error);
}

}  // namespace
}  // namespace vantel
