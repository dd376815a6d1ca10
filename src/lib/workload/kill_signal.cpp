/*
 * Accepts a text only if the whole of it is a signal number in range or a signal name the C
 * library knows.
 */
#include "lib/workload/kill_signal.h"

#include <string.h>

#include <csignal>
#include <string_view>

namespace vantel {

namespace {

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

bool is_signal_number(std::string_view text) {
    // At most three digits keeps value at 999 or below, so the sum cannot overflow.
    if (text.empty() || text.size() > 3) {
        return false;
    }
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + (c - '0');
    }
    // 0 only asks whether the process exists: it restarts nothing.
    return value > 0 && value < NSIG;
}

bool is_signal_name(std::string_view text) {
    // A bare "SIG" keeps its letters and matches no name. The prefix goes only once, so
    // "SIGSIGKILL" becomes "SIGKILL", which is no abbreviation either.
    if (text.size() > 3 && equal_ignoring_case(text.substr(0, 3), "SIG")) {
        text.remove_prefix(3);
    }
    for (int number = 1; number < NSIG; ++number) {
        const char* name = ::sigabbrev_np(number);
        if (name != nullptr && equal_ignoring_case(text, name)) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool is_valid_kill_signal(const std::string& text) {
    return is_signal_number(text) || is_signal_name(text);
}

}  // namespace vantel
