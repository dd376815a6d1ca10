#pragma once

// Runs a program to completion and captures what it printed.

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace vantel::testing {

struct ProcessResult {
    int exit_status = -1;  // exit code, or 128 + signal number when killed
    std::string stdout_text;
    std::string stderr_text;
};

// argv[0] is the program path (and the name the program sees); a name
// without a slash is looked up in the PATH of the resulting environment. extra_env is
// added to (or overrides) the current environment; a value of "\x01unset"
// removes the variable. stdin_text is fed on standard input (then closed).
ProcessResult run_process(const std::vector<std::string>& argv,
                          const std::map<std::string, std::string>& extra_env = {},
                          const std::string& stdin_text = {});

inline constexpr const char* UNSET_ENV = "\x01unset";

// Waits for the child; its exit code, or 128 + signal number when killed.
int wait_for_exit(pid_t pid);

// A time window for a run stopped from outside (timeout(1)), in whole
// seconds, stretched by VANTEL_TEST_TIME_SCALE when set: sanitizer builds
// run several times slower and need the same number of rounds.
std::string test_seconds(int seconds);

}  // namespace vantel::testing
