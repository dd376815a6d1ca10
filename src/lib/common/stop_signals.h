#pragma once

// SIGINT and SIGTERM end the long-running commands between two steps rather
// than in the middle of one. While a StopSignals lives, either signal only
// notes that a stop was asked for; the command looks at requested() between
// its steps, and a pause through wait() ends as soon as the signal comes.

#include <chrono>

namespace vantel {

// Thrown where a step notices the stop before it starts; not a
// std::exception, so that no handler of failed actions takes it for one.
struct StopRequested {};

class StopSignals {
public:
    // Installs the handlers and forgets any earlier request.
    StopSignals();
    // Puts the previous handlers back.
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // The signal that asked for the stop, or 0.
    int requested() const;
    // Throws StopRequested once a stop was asked for.
    void check() const;
    // Waits for the duration or until a stop is asked for; true when asked.
    bool wait(std::chrono::milliseconds duration) const;
};

// The exit status of a command that a signal stopped: 128 + its number.
int stopped_exit_status(int signal);

}  // namespace vantel
