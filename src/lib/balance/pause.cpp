/*
 * Sleeps the calling thread for the requested duration, or for the environment's count of
 * milliseconds when that text is entirely a valid unsigned number.
 */
#include "lib/balance/pause.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace vantel::balance {

namespace {

std::chrono::milliseconds pause_length(std::chrono::seconds duration) {
    const char* text = std::getenv("VANTEL_BALANCE_PAUSE_MS");
    if (text == nullptr) {
        return duration;
    }
    unsigned value = 0;
    const char* end = text + std::strlen(text);
    const auto [ptr, error] = std::from_chars(text, end, value);
    // Leftover characters void the override: "50ms" stops parsing at the "m", so the caller's
    // duration stands.
    if (error != std::errc() || ptr != end) {
        return duration;
    }
    return std::chrono::milliseconds(value);
}

}  // namespace

void pause_pass(std::chrono::seconds duration) {
    std::this_thread::sleep_for(pause_length(duration));
}

}  // namespace vantel::balance
