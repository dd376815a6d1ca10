/*
 * Reads the system time and pauses by waiting on the stop signals.
 */
#include "lib/common/clock.h"

#include "lib/common/stop_signals.h"

namespace vantel {

Clock::TimePoint SystemClock::now() { return std::chrono::system_clock::now(); }

void SystemClock::sleep_for(std::chrono::milliseconds duration) { stop_.wait(duration); }

}  // namespace vantel
