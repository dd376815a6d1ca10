#include "lib/workload/remote_shell.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace vantel {

namespace {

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

void wait_for(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

// Feeds the whole content to the child's standard input, then closes it; a
// child that stops reading early ends the feed.
void feed(Fd& pipe_in, const std::string& content) {
    std::size_t done = 0;
    while (done < content.size()) {
        const ssize_t written = ::write(pipe_in.fd, content.data() + done, content.size() - done);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        done += static_cast<std::size_t>(written);
    }
    pipe_in.reset();
}

}  // namespace

void run_program(const std::vector<std::string>& argv, const std::optional<std::string>& input) {
    if (argv.empty()) {
        throw std::invalid_argument("no program to run");
    }
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);

    // A child that stops reading must not kill the tool with SIGPIPE.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction previous {};
    ::sigaction(SIGPIPE, &ignore, &previous);

    Fd read_end, write_end;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (input) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            posix_spawn_file_actions_destroy(&actions);
            ::sigaction(SIGPIPE, &previous, nullptr);
            throw system_error("Failed to create a pipe for " + argv[0], errno);
        }
        read_end.fd = fds[0];
        write_end.fd = fds[1];
        posix_spawn_file_actions_adddup2(&actions, read_end.fd, STDIN_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    }

    pid_t pid = -1;
    const int spawned = ::posix_spawnp(&pid, argv[0].c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    read_end.reset();
    if (spawned == 0) {
        if (input) {
            feed(write_end, *input);
        }
        wait_for(pid);
    }
    ::sigaction(SIGPIPE, &previous, nullptr);
    if (spawned != 0) {
        throw system_error("Failed to run " + argv[0], spawned);
    }
}

std::vector<std::string> ssh_argv(const std::string& host, const std::vector<std::string>& command) {
    std::vector<std::string> argv = {"ssh", "--", host};
    argv.insert(argv.end(), command.begin(), command.end());
    return argv;
}

std::vector<std::string> kill_command(const std::string& signal) {
    return {"sudo", "killall", "-" + signal, "sorvan"};
}

std::vector<std::string> write_file_command(const std::string& path) {
    return {"sudo", "tee", path, ">/dev/null"};
}

void restart_remote_process(const ProgramRunner& run, const std::string& host, const std::string& signal) {
    run(ssh_argv(host, kill_command(signal)), std::nullopt);
}

void write_remote_file(const ProgramRunner& run, const std::string& host, const std::string& path,
                       const std::string& content) {
    run(ssh_argv(host, write_file_command(path)), content);
}

}  // namespace vantel
