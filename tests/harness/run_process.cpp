/*
 * Starts a program with its three standard streams on pipes, feeds and drains them from one poll
 * loop, and turns the way it ended into a single number. run_process prepares the environment and
 * the argument pointers before it forks, and calls wait_for_exit only after the streams are
 * closed. While the loop runs, SIGPIPE is ignored for the whole process and then put back as it
 * was.
 */
#include "tests/harness/run_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace vantel::testing {

namespace {

// Merges through a map so that each name appears once in the result, with extra_env winning over
// the inherited value.
std::vector<std::string> build_environment(const std::map<std::string, std::string>& extra_env) {
    std::map<std::string, std::string> merged;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        // Split at the first "=", so a value may itself contain one; an entry without any is left
        // out.
        const std::size_t eq = text.find('=');
        if (eq != std::string::npos) {
            merged[text.substr(0, eq)] = text.substr(eq + 1);
        }
    }
    for (const auto& [key, value] : extra_env) {
        if (value == UNSET_ENV) {
            merged.erase(key);
        } else {
            merged[key] = value;
        }
    }
    std::vector<std::string> result;
    for (const auto& [key, value] : merged) {
        result.push_back(key + "=" + value);
    }
    return result;
}

// Close-on-exec keeps the original pipe ends out of the new program, while the dup2 copies on 0, 1
// and 2 stay open. If the child kept the write end of its own input, it would never see the end of
// it.
void make_pipe(int fds[2]) {
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    }
}

}  // namespace

ProcessResult run_process(const std::vector<std::string>& argv, const std::map<std::string, std::string>& extra_env,
                          const std::string& stdin_text) {
    if (argv.empty()) {
        throw std::invalid_argument("run_process needs a program");
    }
    // Prepared before fork: the child only calls async-signal-safe functions.
    const std::vector<std::string> env_strings = build_environment(extra_env);
    // These pointers lead into env_strings, which must stay alive and unchanged until the child
    // has called exec.
    std::vector<char*> env_ptrs;
    for (const std::string& entry : env_strings) {
        env_ptrs.push_back(const_cast<char*>(entry.c_str()));
    }
    env_ptrs.push_back(nullptr);
    std::vector<char*> arg_ptrs;
    for (const std::string& arg : argv) {
        arg_ptrs.push_back(const_cast<char*>(arg.c_str()));
    }
    arg_ptrs.push_back(nullptr);

    int in_pipe[2], out_pipe[2], err_pipe[2];
    make_pipe(in_pipe);
    make_pipe(out_pipe);
    make_pipe(err_pipe);

    const pid_t pid = ::fork();
    if (pid < 0) {
        throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    }
    if (pid == 0) {
        ::dup2(in_pipe[0], STDIN_FILENO);
        ::dup2(out_pipe[1], STDOUT_FILENO);
        ::dup2(err_pipe[1], STDERR_FILENO);
        // A program name without a slash is looked up in the PATH of the
        // new environment, so a test can start a program under its bare name.
        environ = env_ptrs.data();
        ::execvp(arg_ptrs[0], arg_ptrs.data());
        ::_exit(127);
    }
    ::close(in_pipe[0]);
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);

    // A child that exits without reading its input must not kill us.
    struct sigaction ignore {};
    struct sigaction previous {};
    // Set after the fork, since an ignored signal stays ignored across exec and the program would
    // start with SIGPIPE ignored.
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &previous);

    ProcessResult result;
    std::size_t written = 0;
    int in_fd = in_pipe[1];
    if (stdin_text.empty()) {
        ::close(in_fd);
        // With no input the pipe is closed at once and the program reads end of file; -1 marks a
        // stream as done for the loop below.
        in_fd = -1;
    }
    int out_fd = out_pipe[0];
    int err_fd = err_pipe[0];
    char buffer[65536];
    // Both outputs are drained in the same loop: reading one to its end first would hang once the
    // program had filled the other pipe.
    while (out_fd >= 0 || err_fd >= 0 || in_fd >= 0) {
        pollfd fds[3];
        int count = 0;
        if (in_fd >= 0) fds[count++] = {in_fd, POLLOUT, 0};
        if (out_fd >= 0) fds[count++] = {out_fd, POLLIN, 0};
        if (err_fd >= 0) fds[count++] = {err_fd, POLLIN, 0};
        if (::poll(fds, count, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < count; ++i) {
            // Hang-up and error events count too; the read below then returns 0 or fails, which
            // closes the stream.
            if (!fds[i].revents) continue;
            if (fds[i].fd == in_fd) {
                const ssize_t n = ::write(in_fd, stdin_text.data() + written, stdin_text.size() - written);
                if (n > 0) written += static_cast<std::size_t>(n);
                // Closing gives the program its end of input. A failed write, such as EPIPE when
                // nobody reads any more, gives up the rest of the input, but the outputs are still
                // collected.
                if (n < 0 || written == stdin_text.size()) {
                    ::close(in_fd);
                    in_fd = -1;
                }
                continue;
            }
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                (fds[i].fd == out_fd ? result.stdout_text : result.stderr_text).append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                (fds[i].fd == out_fd ? out_fd : err_fd) = -1;
            }
        }
    }
    ::sigaction(SIGPIPE, &previous, nullptr);

    result.exit_status = wait_for_exit(pid);
    return result;
}

int wait_for_exit(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    if (WIFSIGNALED(status)) {
        // The shell convention: a program killed by SIGKILL (9) gives 137.
        return 128 + WTERMSIG(status);
    }
    return -1;
}

std::string test_seconds(int seconds) {
    const char* scale = std::getenv("VANTEL_TEST_TIME_SCALE");
    // atoi gives 0 for text that is not a number, and max lifts that to 1, so the window never
    // shrinks. With a scale of 3, 5 seconds become "15".
    const int factor = scale ? std::max(1, std::atoi(scale)) : 1;
    return std::to_string(seconds * factor);
}

}  // namespace vantel::testing
