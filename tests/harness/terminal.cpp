/*
 * Runs a program as the child of a new pseudo-terminal, collects what it writes until the terminal
 * closes, and then reaps it. Failures are reported through gtest and not thrown, so the caller
 * gets the output, or an empty string when forkpty fails, and the test goes on.
 */
#include "tests/harness/terminal.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace vantel::testing {

std::string run_on_terminal(const std::vector<std::string>& argv, const std::string& home,
                            const TerminalOptions& options) {
    // Prepared before fork: the child only calls async-signal-safe functions.
    std::vector<std::string> words = argv;
    std::vector<char*> pointers;
    for (auto& word : words) {
        pointers.push_back(word.data());
    }
    pointers.push_back(nullptr);
    // putenv keeps the pointer it is given and makes no copy, so this string has to live until
    // execv.
    const std::string home_entry = "HOME=" + home;
    termios raw{};
    ::cfmakeraw(&raw);

    int master = -1;
    const pid_t child = ::forkpty(&master, nullptr, options.raw ? &raw : nullptr, nullptr);
    if (child < 0) {
        ADD_FAILURE() << "forkpty: " << std::strerror(errno);
        return {};
    }
    if (child == 0) {
        if (!options.with_standard_error) {
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, STDERR_FILENO);
        }
        ::putenv(const_cast<char*>(home_entry.c_str()));
        ::unsetenv("PELK_TOKEN");
        ::execv(pointers[0], pointers.data());
        ::_exit(127);
    }
    std::string received;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n > 0) {
            received.append(buffer, static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;  // EIO once the program has closed the terminal
        }
    }
    ::close(master);
    // Waiting comes after the read loop: a terminal buffers only a limited amount, and a program
    // whose output nobody reads would block and never exit.
    int status = 0;
    ::waitpid(child, &status, 0);
    // A program that could not be started ends with 127 and fails here too.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << received;
    return received;
}

}  // namespace vantel::testing
