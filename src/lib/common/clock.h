#pragma once

// The time and the pauses of the long-running commands, behind an
// interface: the commands run on the system clock, their tests on a clock
// that only counts the pauses.

#include <chrono>

namespace vantel {

class StopSignals;

class Clock {
public:
    using TimePoint = std::chrono::system_clock::time_point;
    virtual ~Clock() = default;
    // The current time (UTC).
    virtual TimePoint now() = 0;
    // Pauses for the duration; may end early when a stop is asked for.
    virtual void sleep_for(std::chrono::milliseconds duration) = 0;
};

// The system clock; its pauses end as soon as `stop` sees a stop signal.
class SystemClock final : public Clock {
public:
    explicit SystemClock(const StopSignals& stop) : stop_(stop) {}
    TimePoint now() override;
    void sleep_for(std::chrono::milliseconds duration) override;

private:
    const StopSignals& stop_;
};

}  // namespace vantel
