/*
 * Starts a simulator process in a temporary directory of its own, learns its ports from the first
 * line it prints, and runs the command-line tool against it. The constructor returns only once
 * both ports are known, and the other methods rely on them. The simulator's request log in that
 * directory is read back as JSON, while its state is read and replaced over a small HTTP client.
 * stop ends the process and remembers its status; the destructor calls it before it removes the
 * directory.
 */
#include "tests/harness/sim_fixture.h"

#include "tests/harness/text_files.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace vantel::testing {

namespace {

std::string make_temp_dir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/vantel-sim-XXXXXX";
    // mkdtemp replaces the XXXXXX in place, so pattern holds the real path afterwards.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error(std::string("mkdtemp: ") + std::strerror(errno));
    return pattern;
}

// Waits for the child to exit for up to `timeout`; -1 when it has not.
int wait_exit(pid_t pid, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        pid_t done = ::waitpid(pid, &status, WNOHANG);
        // Without WUNTRACED, waitpid reports only children that have ended, so one that did not
        // exit was killed: SIGTERM (15) gives 143.
        if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (done < 0) return -1;
        // Tested after waitpid, so the child is checked at least once even with a timeout of zero.
        if (std::chrono::steady_clock::now() >= deadline) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace

const char* vantel_bin() { return VANTEL_BIN; }
const char* vantel_sim_bin() { return VANTEL_SIM_BIN; }

SimProcess::SimProcess(SimOptions options) {
    dir_ = make_temp_dir();
    log_path_ = dir_ + "/requests.jsonl";
    stderr_path_ = dir_ + "/sim.stderr";

    // Port 0 leaves the choice of a free port to the system, so several simulators can run side by
    // side; the ready line tells which ports they got.
    std::vector<std::string> argv = {vantel_sim_bin(), "--grpc-port", "0", "--mon-port", "0",
                                     "--request-log", log_path_};
    // The JSON text wins when both it and a file are given.
    if (!options.scenario_json.empty()) {
        std::string path = dir_ + "/scenario.json";
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the simulator starts.
        std::ofstream(path) << options.scenario_json;
        argv.insert(argv.end(), {"--scenario", path});
    } else if (!options.scenario_file.empty()) {
        argv.insert(argv.end(), {"--scenario", options.scenario_file});
    }
    argv.insert(argv.end(), options.args.begin(), options.args.end());

    std::vector<char*> arg_ptrs;
    // The pointers lead into the strings of argv, which must not change from here until the exec.
    for (auto& arg : argv) arg_ptrs.push_back(arg.data());
    arg_ptrs.push_back(nullptr);

    int out_pipe[2];
    if (::pipe2(out_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    // Standard error goes to a file, not a pipe: nobody has to drain it while the simulator runs,
    // and the failure path below can quote it.
    int err_fd = ::open(stderr_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        ::dup2(out_pipe[1], STDOUT_FILENO);
        if (err_fd >= 0) ::dup2(err_fd, STDERR_FILENO);
        // Keeps the simulator from reading the standard input of the test run.
        int null_fd = ::open("/dev/null", O_RDONLY);
        if (null_fd >= 0) ::dup2(null_fd, STDIN_FILENO);
        ::execv(arg_ptrs[0], arg_ptrs.data());
        ::_exit(127);
    }
    ::close(out_pipe[1]);
    if (err_fd >= 0) ::close(err_fd);

    // Read up to the ready line.
    std::string out;
    // One deadline for the whole wait; each poll below gets only the time that is left, so output
    // in small pieces cannot extend it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.start_timeout_s);
    while (out.find('\n') == std::string::npos) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd pfd{out_pipe[0], POLLIN, 0};
        int ready = ::poll(&pfd, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        char buffer[256];
        ssize_t n = ::read(out_pipe[0], buffer, sizeof buffer);
        // A result of 0 means the simulator has closed its output, as it does on exit. That shows
        // up only because the parent closed its own copy of the write end above.
        if (n <= 0) break;
        out.append(buffer, static_cast<size_t>(n));
    }
    ::close(out_pipe[0]);
    // Both numbers must be read: "ready grpc=4001 mon=4002" sets 4001 and 4002. A timeout, an
    // early exit and any other first line all end up in this branch.
    if (std::sscanf(out.c_str(), "ready grpc=%d mon=%d", &grpc_port_, &mon_port_) != 2) {
        ::kill(pid_, SIGKILL);
        // An object whose constructor throws gets no destructor call, so the child is reaped and
        // the directory removed here. The error text has to be read before the directory goes.
        wait_exit(pid_, std::chrono::seconds(5));
        pid_ = -1;
        std::string error = read_file(stderr_path_);
        std::filesystem::remove_all(dir_);
        throw std::runtime_error("vantel-sim did not start: " + out + error);
    }
}

SimProcess::~SimProcess() {
    // The simulator keeps its files in dir_, so it has to end before the directory is removed.
    stop();
    std::error_code ignored;
    // The overload with an error code is used because an exception must not leave a destructor.
    std::filesystem::remove_all(dir_, ignored);
}

int SimProcess::stop() {
    // A second call returns the status of the first. The test also keeps kill away from a pid of
    // -1, which would signal every process it may reach.
    if (pid_ <= 0) return exit_status_;
    ::kill(pid_, SIGTERM);
    exit_status_ = wait_exit(pid_, std::chrono::seconds(15));
    // No exit within 15 seconds: the simulator is killed and the status is set to 137, that is 128
    // + 9.
    if (exit_status_ < 0) {
        ::kill(pid_, SIGKILL);
        wait_exit(pid_, std::chrono::seconds(5));
        exit_status_ = 128 + SIGKILL;
    }
    pid_ = -1;
    return exit_status_;
}

std::string SimProcess::endpoint(const std::string& host) const { return host + ":" + std::to_string(mon_port_); }

ProcessResult SimProcess::vantel(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
                                 const std::string& stdin_text) const {
    std::vector<std::string> full = {"-e", endpoint(), "--grpc-port", std::to_string(grpc_port_)};
    full.insert(full.end(), args.begin(), args.end());
    return vantel_raw(full, env, stdin_text);
}

ProcessResult SimProcess::vantel_raw(const std::vector<std::string>& args,
                                     const std::map<std::string, std::string>& env,
                                     const std::string& stdin_text) const {
    std::vector<std::string> argv = {vantel_bin()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::map<std::string, std::string> full_env = {{"HOME", dir_}, {"PELK_TOKEN", UNSET_ENV}};
    // Applied after the defaults, so a test can set its own HOME or PELK_TOKEN.
    for (const auto& [key, value] : env) full_env[key] = value;
    return run_process(argv, full_env, stdin_text);
}

std::vector<nlohmann::json> SimProcess::request_log() const {
    std::vector<nlohmann::json> entries;
    std::istringstream in(read_file(log_path_));
    std::string line;
    // A line still being written has no line feed yet; leave it for later.
    while (std::getline(in, line)) {
        // getline sets the end-of-file state only when it runs out of text before a line feed; a
        // last line that is complete does not set it and is still parsed.
        if (in.eof()) break;
        if (!line.empty()) entries.push_back(nlohmann::json::parse(line));
    }
    return entries;
}

void SimProcess::clear_request_log() const { std::ofstream(log_path_, std::ios::trunc); }

// One request per connection: "Connection: close" makes the end of the stream mark the end of the
// answer, so no length has to be parsed. The path is given without its leading slash.
std::string SimProcess::http(const std::string& method, const std::string& path, const std::string& body) const {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("socket failed");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(mon_port_));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Limits each wait for data to 30 seconds, not the whole exchange.
    timeval timeout{30, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        throw std::runtime_error("cannot connect to vantel-sim");
    }
    std::string request = method + " /" + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" +
                          "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                          "\r\n\r\n" + body;
    for (size_t sent = 0; sent < request.size();) {
        // send may take only part of the request, hence the loop. MSG_NOSIGNAL turns a closed
        // connection into an error return instead of SIGPIPE, which would end the test program.
        ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
    }
    std::string response;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        response.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    auto head_end = response.find("\r\n\r\n");
    // The receive loop ends alike on a close, an error and a timeout, so an empty or cut-off head
    // is caught here along with any status but 200.
    if (response.rfind("HTTP/1.1 200", 0) != 0 || head_end == std::string::npos)
        throw std::runtime_error("vantel-sim answered: " + response.substr(0, 400));
    return response.substr(head_end + 4);
}

nlohmann::json SimProcess::scenario() const { return nlohmann::json::parse(http("GET", "sim/scenario", "")); }

// The body of the answer is dropped; a refusal still reaches the caller as the exception from
// http.
void SimProcess::load_scenario(const std::string& scenario_json) const { http("POST", "sim/scenario", scenario_json); }

}  // namespace vantel::testing
