/*
 * Runs commands on other hosts through ssh, and writes files there by piping their content into a
 * remote shell script. RemoteShell::run builds the argument list, hands it to run_ and turns a
 * timeout or a nonzero status into a GeneralError. run_program sets up the pipes, spawns the child
 * and leaves it to a ChildSession, whose loop feeds input, collects output and watches for exit
 * and deadline together. Doing these in turn could hang, since a child blocked on a full output
 * pipe stops reading its input.
 */
#include "lib/workload/remote_shell.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>

#include "lib/commands/errors.h"
#include "lib/common/stop_signals.h"

extern char** environ;

namespace vantel {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Where pidfd is not there, the exit of the child is looked for this often.
constexpr int kExitPollMs = 20;

std::runtime_error system_error(const std::string& what, int error) {
    return std::runtime_error(what + ": " + std::strerror(error));
}

// Closes the descriptor when it goes out of scope.
struct Fd {
    int fd = -1;
    ~Fd() { reset(); }
    void reset() {
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    }
};

// A child that stops reading must not kill the tool with SIGPIPE.
class IgnoreSigpipe {
public:
    // The setting counts for the whole process, so the old one is put back at the end. While it
    // holds, a write to a closed pipe fails with EPIPE, which feed() takes as the child having
    // stopped reading.
    IgnoreSigpipe() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGPIPE, &ignore, &previous_);
    }
    ~IgnoreSigpipe() { ::sigaction(SIGPIPE, &previous_, nullptr); }

private:
    struct sigaction previous_ {};
};

void make_pipe(Fd& read_end, Fd& write_end, const std::string& program) {
    int fds[2];
    // Close-on-exec keeps the parent's ends out of the child; dup2 onto standard input or output
    // clears the flag for the copy. A child holding the write end of its own input would never see
    // that input end.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        throw system_error("Failed to create a pipe for " + program, errno);
    }
    read_end.fd = fds[0];
    write_end.fd = fds[1];
}

int exit_status_of(int status) {
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    if (WIFSIGNALED(status)) {
        // Numbered as shells do it: a child killed by SIGKILL, signal 9, gives 137.
        return 128 + WTERMSIG(status);
    }
    return -1;
}

// Moves the input to the child and its output back while it runs, until it
// ends or the deadline passes.
class ChildSession {
public:
    ChildSession(pid_t pid, Fd& input, Fd& output, const std::optional<std::string>& content,
                 SteadyClock::time_point deadline)
        : pid_(pid), input_(input), output_(output), content_(content ? *content : std::string()),
          deadline_(deadline) {
        // A failed call gives -1, and wait_for_io then falls back to short waits.
        pidfd_.fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
        for (Fd* fd : {&input_, &output_}) {
            if (fd->fd >= 0) {
                ::fcntl(fd->fd, F_SETFL, ::fcntl(fd->fd, F_GETFL) | O_NONBLOCK);
            }
        }
        // With nothing to send, closing the pipe at once tells the child that its input has ended.
        if (content_.empty()) {
            input_.reset();
        }
    }

    ProgramResult run() {
        ProgramResult result;
        int status = 0;
        for (;;) {
            // Looked at before the deadline, so a child that has ended counts as finished even if
            // this loop got to it late.
            if (reap(status)) {
                drain(result.output);
                result.exit_status = exit_status_of(status);
                return result;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - SteadyClock::now());
            if (left.count() <= 0) {
                ::kill(pid_, SIGKILL);
                // The killed child still has to be waited for, or it would stay a zombie. Output
                // read so far is kept in the result.
                while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
                }
                result.exit_status = exit_status_of(status);
                result.timed_out = true;
                return result;
            }
            // Rounds up: 1.4 ms left is cut to 1, and a wait of 2 ms passes the deadline instead
            // of waking just short of it.
            wait_for_io(static_cast<int>(left.count()) + 1, result.output);
        }
    }

private:
    bool reap(int& status) {
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        return done == pid_;
    }

    void wait_for_io(int timeout_ms, std::string& output) {
        pollfd fds[3];
        nfds_t count = 0;
        // Closed descriptors are left out; an ended pipe would make poll return at once, again and
        // again.
        if (input_.fd >= 0) fds[count++] = {input_.fd, POLLOUT, 0};
        if (output_.fd >= 0) fds[count++] = {output_.fd, POLLIN, 0};
        if (pidfd_.fd >= 0) {
            fds[count++] = {pidfd_.fd, POLLIN, 0};
        } else {
            timeout_ms = std::min(timeout_ms, kExitPollMs);
        }
        // A timeout or a signal is no error here: run() looks at the child and the deadline again.
        if (::poll(fds, count, timeout_ms) <= 0) {
            return;
        }
        feed();
        read_output(output);
    }

    // Writes what the pipe takes now; closes it when all is written or the
    // child stopped reading.
    void feed() {
        while (input_.fd >= 0) {
            const ssize_t written = ::write(input_.fd, content_.data() + fed_, content_.size() - fed_);
            if (written < 0) {
                if (errno == EAGAIN || errno == EINTR) {
                    return;
                }
                input_.reset();
                return;
            }
            fed_ += static_cast<std::size_t>(written);
            if (fed_ == content_.size()) {
                input_.reset();
            }
        }
    }

    void read_output(std::string& output) {
        char buffer[4096];
        while (output_.fd >= 0) {
            const ssize_t got = ::read(output_.fd, buffer, sizeof buffer);
            if (got > 0) {
                output.append(buffer, static_cast<std::size_t>(got));
            } else if (got < 0 && (errno == EAGAIN || errno == EINTR)) {
                return;
            } else {
                output_.reset();
            }
        }
    }

    // The child has ended: what it wrote is in the pipe already.
    void drain(std::string& output) {
        input_.reset();
        // The descriptor does not block, so a background process that still holds the write end
        // cannot delay the result.
        read_output(output);
    }

    pid_t pid_;
    Fd& input_;
    Fd& output_;
    std::string content_;
    std::size_t fed_ = 0;
    SteadyClock::time_point deadline_;
    Fd pidfd_;
};

// Text of a command for the remote host's shell, which joins ssh's words
// with spaces and reads them again: the path may hold nothing that shell
// would act on.
void check_plain_path(const std::string& path) {
    const bool plain = !path.empty() && path.front() == '/' &&
                       path.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._-") ==
                           std::string::npos;
    if (!plain) {
        throw GeneralError("Refusing to write remote file with unusual path " + path);
    }
}

std::string temporary_beside(const std::string& path) {
    // "/a/key.txt" becomes "/a/.key.txt.tmp". The hard link needs both names on one file system,
    // and so does a move that is a plain rename. With the dot in front, parse_key_state does not
    // take a leftover for a key file.
    const auto slash = path.rfind('/');
    return path.substr(0, slash + 1) + "." + path.substr(slash + 1) + ".tmp";
}

}  // namespace

ProgramResult run_program(const ProgramCall& call) {
    if (call.argv.empty()) {
        throw std::invalid_argument("no program to run");
    }
    const std::string& program = call.argv[0];
    std::vector<char*> args;
    args.reserve(call.argv.size() + 1);
    for (const std::string& arg : call.argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);

    const IgnoreSigpipe ignore_sigpipe;
    Fd child_in, input, output, child_out;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    try {
        if (call.input) {
            make_pipe(child_in, input, program);
            posix_spawn_file_actions_adddup2(&actions, child_in.fd, STDIN_FILENO);
        } else {
            // Without this the child would share the tool's own standard input.
            posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        }
        if (call.capture_output) {
            make_pipe(output, child_out, program);
            posix_spawn_file_actions_adddup2(&actions, child_out.fd, STDOUT_FILENO);
        }
    } catch (...) {
        // make_pipe may throw, and the file actions have no destructor to free them.
        posix_spawn_file_actions_destroy(&actions);
        throw;
    }
    pid_t pid = -1;
    const auto deadline = SteadyClock::now() + call.limit;
    const int spawned = ::posix_spawnp(&pid, program.c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copies of the child's ends must go: as long as child_out is open here, reading
    // the output would never reach its end.
    child_in.reset();
    child_out.reset();
    if (spawned != 0) {
        throw system_error("Failed to run " + program, spawned);
    }
    return ChildSession(pid, input, output, call.input, deadline).run();
}

std::vector<std::string> ssh_argv(const std::string& host, const std::vector<std::string>& command) {
    // BatchMode keeps ssh from asking for a password and waiting for the answer. "--" ends the
    // options, so a host name that starts with a dash is not taken for one.
    std::vector<std::string> argv = {"ssh", "-o", "BatchMode=yes", "-o", "ConnectTimeout=10", "--", host};
    argv.insert(argv.end(), command.begin(), command.end());
    return argv;
}

std::vector<std::string> kill_command(const std::string& signal) {
    return {"sudo", "killall", "-" + signal, "sorvan"};
}

std::vector<std::string> write_file_command(const std::string& path, Existing existing) {
    check_plain_path(path);
    const std::string temporary = temporary_beside(path);
    // A hard link fails where a file exists already: an existing file is
    // never replaced. A retry after a write that succeeded but was not
    // heard of finds its own content there and succeeds.
    const std::string place = existing == Existing::replace
                                  ? "mv -f -T " + temporary + " " + path
                                  : "{ ln -T " + temporary + " " + path + " 2>/dev/null || cmp -s " + temporary +
                                        " " + path + "; }";
    // umask gives the file mode 600 from its creation, before it has content. Removing an old
    // temporary first makes tee create a new one. The status is saved in s because the final rm
    // would otherwise hide a failure.
    const std::string script = "umask 077 && rm -f " + temporary + " && tee " + temporary +
                               " >/dev/null && chmod 600 " + temporary + " && " + place + "; s=$?; rm -f " +
                               temporary + "; exit $s";
    // The quotes hold because check_plain_path lets no quote into the path.
    return {"sudo", "sh", "-c", "'" + script + "'"};
}

std::string RemoteShell::run(const std::string& host, const std::vector<std::string>& words, const std::string& what,
                             const std::optional<std::string>& input, bool capture_output) const {
    if (stop_ != nullptr) {
        stop_->check();
    }
    ProgramCall call;
    call.argv = ssh_argv(host, words);
    call.input = input;
    call.capture_output = capture_output;
    const ProgramResult result = run_(call);
    if (result.timed_out) {
        throw GeneralError("Failed to " + what + " on " + host + ": the remote command did not finish within " +
                           std::to_string(std::chrono::duration_cast<std::chrono::seconds>(call.limit).count()) +
                           " seconds");
    }
    if (result.exit_status != 0) {
        throw GeneralError("Failed to " + what + " on " + host + ": the remote command exited with status " +
                           std::to_string(result.exit_status));
    }
    return result.output;
}

void RemoteShell::restart_process(const std::string& host, const std::string& signal) const {
    run(host, kill_command(signal), "restart the node");
}

void RemoteShell::write_file(const std::string& host, const std::string& path, const std::string& content,
                             Existing existing) const {
    // The content goes over standard input and the message names just the path, so the content
    // shows up in neither the argument list nor the error text.
    run(host, write_file_command(path, existing), "write " + path, content);
}

}  // namespace vantel
