#pragma once

// A clock for tests of long-running code: pauses return at once and move
// the time forward by their length.

#include <chrono>
#include <vector>

#include "lib/common/clock.h"

namespace vantel {

class FakeClock final : public Clock {
public:
    explicit FakeClock(TimePoint start = TimePoint(std::chrono::hours(24 * 365 * 50))) : now_(start) {}
    TimePoint now() override { return now_; }
    void sleep_for(std::chrono::milliseconds duration) override {
        pauses.push_back(duration);
        now_ += duration;
    }
    void advance(std::chrono::milliseconds duration) { now_ += duration; }

    std::vector<std::chrono::milliseconds> pauses;

private:
    TimePoint now_;
};

}  // namespace vantel
