#pragma once

// The restarts of the last minute: while three of them are that recent, a
// round offers no restart and no key change.

#include <chrono>
#include <cstddef>
#include <deque>

#include "lib/common/clock.h"

namespace vantel {

class RecentRestarts {
public:
    static constexpr std::chrono::minutes kWindow{1};

    explicit RecentRestarts(Clock& clock) : clock_(clock) {}

    // Starts a round: notes its start time and forgets the restarts whose
    // round started more than a minute before it.
    void start_round();
    // A restart of this round completed.
    void restart_completed() { restarts_.push_back(round_start_); }
    std::size_t count() const { return restarts_.size(); }
    Clock::TimePoint round_start() const { return round_start_; }

private:
    Clock& clock_;
    Clock::TimePoint round_start_{};
    std::deque<Clock::TimePoint> restarts_;  // round start times, oldest first
};

}  // namespace vantel
