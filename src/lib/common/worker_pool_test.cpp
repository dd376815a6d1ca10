/*
 * Exercises run_in_pool through its visible effects: how often and on which thread results are
 * taken, how many tasks overlap, and which exception reaches the caller. Counters changed by tasks
 * or workers are atomic, while those touched only by the calling thread are plain. A custom
 * ThreadStart stands in for a system that runs out of threads.
 */
#include "lib/common/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <system_error>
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
            // Raises peak to now unless it is already as high. A failed exchange reloads seen, so
            // if another task has stored a larger value meanwhile, the loop ends without lowering
            // it.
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
    // Only the upper bound is checked, as scheduling may let fewer than four tasks overlap.
    EXPECT_LE(peak, 4);
}

// The system refuses the n-th thread: the workers already started are
// joined (their tasks ran to the end) and an ordinary error reaches the
// caller, instead of the process ending on an unjoined thread.
TEST(WorkerPool, AWorkerThatCannotStartIsAnErrorAfterTheOthersAreJoined) {
    for (const std::size_t refused : {0u, 1u, 3u}) {
        SCOPED_TRACE(refused);
        std::size_t started = 0;
        std::atomic<int> running = 0;
        const ThreadStart start = [&](std::function<void()> work) {
            if (started == refused) {
                throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
            }
            ++started;
            // The count drops only after work returns, so zero after the error means that no
            // started worker is still inside its loop.
            return std::thread([&running, work = std::move(work)] {
                ++running;
                work();
                --running;
            });
        };
        try {
            run_in_pool<int>(
                100, 8,
                [](std::size_t) { return 0; }, [](std::size_t, int&&) {}, start);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& error) {
            // With 3 threads started the text begins "cannot start worker thread 4 of 8: ", 8
            // being the smaller of 100 tasks and 8 workers. rfind from position 0 tests just this
            // prefix, since the system's own wording follows.
            EXPECT_EQ(std::string(error.what()).rfind("cannot start worker thread " + std::to_string(refused + 1) +
                                                          " of 8: ",
                                                      0),
                      0u)
                << error.what();
        }
        EXPECT_EQ(running, 0);
    }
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
    // Here the callback fails on the calling thread, not a task on a worker; the distinct type
    // shows that the exception arrives unchanged.
    EXPECT_THROW(run_in_pool<int>(
                     10, 3, [](std::size_t) { return 1; },
                     [](std::size_t, int&&) { throw std::logic_error("taking failed"); }),
                 std::logic_error);
}

}  // namespace
}  // namespace vantel
