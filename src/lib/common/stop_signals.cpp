#include "lib/common/stop_signals.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <stdexcept>

namespace vantel {

namespace {

volatile std::sig_atomic_t g_signal = 0;
// Written by the handler, so that a wait on another thread's signal wakes up too.
int g_wake[2] = {-1, -1};
struct sigaction g_previous_int {};
struct sigaction g_previous_term {};

void on_stop_signal(int signal) {
    const int saved_errno = errno;
    if (g_signal == 0) {
        g_signal = signal;
    }
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(g_wake[1], &byte, 1);
    errno = saved_errno;
}

}  // namespace

StopSignals::StopSignals() {
    if (g_wake[0] < 0 && ::pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        throw std::runtime_error("Failed to create a pipe for stop signals");
    }
    char drain[64];
    while (::read(g_wake[0], drain, sizeof drain) > 0) {
    }
    g_signal = 0;
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    // Calls in flight (a request, a remote command) go on; only waits end early.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, &g_previous_int);
    ::sigaction(SIGTERM, &action, &g_previous_term);
}

StopSignals::~StopSignals() {
    ::sigaction(SIGINT, &g_previous_int, nullptr);
    ::sigaction(SIGTERM, &g_previous_term, nullptr);
}

int StopSignals::requested() const { return g_signal; }

void StopSignals::check() const {
    if (requested() != 0) {
        throw StopRequested{};
    }
}

bool StopSignals::wait(std::chrono::milliseconds duration) const {
    const auto deadline = std::chrono::steady_clock::now() + duration;
    while (requested() == 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd wake{g_wake[0], POLLIN, 0};
        // Round up, so that the last fraction of a millisecond is waited too.
        ::poll(&wake, 1, static_cast<int>(left.count()) + 1);
    }
    return true;
}

int stopped_exit_status(int signal) { return 128 + signal; }

}  // namespace vantel
