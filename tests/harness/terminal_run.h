#pragma once

// Runs a program on a pseudo-terminal, as an operator at a terminal would,
// and signals it once what it printed so far asks for that.

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace vantel::testing {

struct TerminalOptions {
    // Raw mode: line feeds arrive as written, not as "\r\n".
    bool raw = false;
    // Standard error on the terminal as well; otherwise it is dropped.
    bool with_standard_error = true;
};

struct TerminalResult {
    int exit_status = -1;  // exit code, or 128 + signal number when killed
    std::string output;    // standard output and error, as the terminal got them
    bool signalled = false;
};

// argv[0] is the program path; `env` is added to the current environment
// (a value of UNSET_ENV removes the variable). After each piece of output,
// `signal_when` sees all output so far and returns a signal to send, or 0;
// it is asked until it returns one (none when it is empty).
TerminalResult run_on_terminal(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                               const std::function<int(const std::string& output)>& signal_when = {},
                               const TerminalOptions& options = {});

// Runs a long-running command on a terminal until it draws `tally` while it
// pauses, stops it there with SIGINT and then with SIGTERM, and expects the
// tally erased, `summary` as the one line after it, and exit status 130 or 143.
void expect_stops_on_terminal(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                              const std::string& tally, const std::string& summary);

}  // namespace vantel::testing
