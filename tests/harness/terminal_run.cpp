/*
 * Runs a program on a pseudo-terminal and can send it one signal, chosen by a callback that looks
 * at the output so far. The read loop goes on after the signal, so the result also holds what the
 * program prints while it stops. expect_stops_on_terminal builds on this to check how a
 * long-running command erases its progress text and which status it ends with.
 */
#include "tests/harness/terminal_run.h"

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include <gtest/gtest.h>

#include "tests/harness/run_process.h"

namespace vantel::testing {

TerminalResult run_on_terminal(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                               const std::function<int(const std::string& output)>& signal_when,
                               const TerminalOptions& options) {
    std::vector<std::string> words = argv;
    std::vector<char*> args;
    for (auto& word : words) {
        args.push_back(word.data());
    }
    args.push_back(nullptr);

    termios raw{};
    ::cfmakeraw(&raw);

    TerminalResult result;
    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, options.raw ? &raw : nullptr, nullptr);
    if (pid == 0) {
        if (!options.with_standard_error) {
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, STDERR_FILENO);
        }
        for (const auto& [name, value] : env) {
            if (value == UNSET_ENV) {
                ::unsetenv(name.c_str());
            } else {
                ::setenv(name.c_str(), value.c_str(), 1);
            }
        }
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    if (pid < 0) {
        // forkpty failed: the result keeps its defaults, exit status -1 and not signalled.
        return result;
    }
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n > 0) {
            result.output.append(buffer, static_cast<std::size_t>(n));
            if (signal_when && !result.signalled) {
                // The callback gets all the output collected so far, not just the latest piece, so
                // text split over two reads is still found.
                if (const int signal = signal_when(result.output); signal != 0) {
                    ::kill(pid, signal);
                    // Stops further calls to signal_when, so at most one signal is sent.
                    result.signalled = true;
                }
            }
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;  // EIO once the child has closed the terminal
        }
    }
    ::close(master);
    result.exit_status = wait_for_exit(pid);
    return result;
}

void expect_stops_on_terminal(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                              const std::string& tally, const std::string& summary) {
    // Status is 128 plus the signal number: 2 for SIGINT gives 130, 15 for SIGTERM gives 143.
    const struct {
        int signal;
        int status;
    } cases[] = {{SIGINT, 130}, {SIGTERM, 143}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.signal);
        const TerminalResult result = run_on_terminal(argv, env, [&](const std::string& output) {
            return output.find(tally) != std::string::npos ? c.signal : 0;
        });
        // The signal is sent only after the tally was found, so past this point the search below
        // is sure to find it.
        ASSERT_TRUE(result.signalled) << result.output;
        EXPECT_EQ(result.exit_status, c.status) << result.output;
        // The last occurrence counts, since the tally may have been drawn several times before the
        // stop.
        const auto at = result.output.rfind(tally);
        ASSERT_GE(at, 3u);
        // Drawn over a cleared line with the cursor back at its start, then
        // cleared again before the one line about the stop.
        EXPECT_EQ(result.output.substr(at - 3, 3), "\x1b[K");
        // Compares everything to the end of the output, so any extra text after the summary fails.
        // The line ends in "\r\n" because the run uses the default options, where the terminal is
        // not raw.
        EXPECT_EQ(result.output.substr(at + tally.size()), "\r\x1b[K" + summary + "\r\n");
    }
}

}  // namespace vantel::testing
