#pragma once

// A bounded pool of worker threads for reports that ask many nodes at once.

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <queue>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace vantel {

// The reports' bound on parallel requests.
inline constexpr std::size_t REPORT_WORKERS = 128;

// Starts one worker thread; std::thread by default. Throws std::system_error
// when the system has no thread to give.
using ThreadStart = std::function<std::thread(std::function<void()>)>;

// Runs run_task(i) for every i in [0, task_count) on at most max_workers
// threads and hands each result to take_result(i, result) on the calling
// thread, in the order the tasks finish. An exception of a task or of
// take_result stops handing out tasks and is rethrown here once the running
// tasks have ended. When a worker cannot be started, the ones already
// running finish their tasks and are joined, and std::runtime_error says
// so.
template <class Result>
void run_in_pool(std::size_t task_count, std::size_t max_workers,
                 const std::function<Result(std::size_t)>& run_task,
                 const std::function<void(std::size_t, Result&&)>& take_result,
                 const ThreadStart& start_thread = {}) {
    struct Finished {
        std::size_t index;
        std::optional<Result> result;
        std::exception_ptr error;
    };
    std::mutex mutex;
    std::condition_variable finished_ready;
    std::queue<Finished> finished;
    std::size_t next_task = 0;
    bool stopping = false;

    const auto work = [&] {
        for (;;) {
            std::size_t index;
            {
                const std::lock_guard lock(mutex);
                if (stopping || next_task == task_count) {
                    return;
                }
                index = next_task++;
            }
            Finished done{index, std::nullopt, nullptr};
            try {
                done.result.emplace(run_task(index));
            } catch (...) {
                done.error = std::current_exception();
            }
            {
                const std::lock_guard lock(mutex);
                finished.push(std::move(done));
            }
            finished_ready.notify_one();
        }
    };

    std::vector<std::thread> workers;
    const std::size_t worker_count = std::min(task_count, std::max<std::size_t>(max_workers, 1));
    workers.reserve(worker_count);
    try {
        for (std::size_t i = 0; i < worker_count; ++i) {
            workers.push_back(start_thread ? start_thread(work) : std::thread(work));
        }
    } catch (const std::system_error& error) {
        // A thread left unjoined would end the process.
        {
            const std::lock_guard lock(mutex);
            stopping = true;
        }
        for (auto& worker : workers) {
            worker.join();
        }
        throw std::runtime_error("cannot start worker thread " + std::to_string(workers.size() + 1) + " of " +
                                 std::to_string(worker_count) + ": " + error.what());
    }

    std::exception_ptr first_error;
    for (std::size_t taken = 0; taken < task_count;) {
        std::unique_lock lock(mutex);
        // Every task handed out pushes exactly one entry, so this wait ends.
        finished_ready.wait(lock, [&] { return !finished.empty(); });
        Finished done = std::move(finished.front());
        finished.pop();
        lock.unlock();
        ++taken;
        if (first_error) {
            continue;
        }
        try {
            if (done.error) {
                std::rethrow_exception(done.error);
            }
            take_result(done.index, std::move(*done.result));
        } catch (...) {
            first_error = std::current_exception();
            const std::lock_guard stop_lock(mutex);
            stopping = true;
            task_count = next_task;  // only the tasks already handed out remain to be taken
        }
    }
    for (auto& worker : workers) {
        worker.join();
    }
    if (first_error) {
        std::rethrow_exception(first_error);
    }
}

}  // namespace vantel
