#include "sim/faults.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace sim {

namespace {

struct FaultName {
    const char* name;
    FaultKind kind;
};
constexpr FaultName kFaultNames[] = {
    {"refuse", FaultKind::refuse},     {"hang", FaultKind::hang},
    {"http-500", FaultKind::http_500}, {"garbage", FaultKind::garbage},
    {"grpc-error", FaultKind::grpc_error},
};

}  // namespace

FaultSpec parse_fault(const std::string& text) {
    auto eq = text.rfind('=');
    if (eq == std::string::npos || eq == 0)
        throw std::invalid_argument("--fault expects HOST=KIND, got '" + text + "'");
    FaultSpec fault;
    fault.host = text.substr(0, eq);
    std::string kind = text.substr(eq + 1);
    for (const auto& entry : kFaultNames) {
        if (kind == entry.name) {
            fault.kind = entry.kind;
            return fault;
        }
    }
    throw std::invalid_argument("unknown fault kind '" + kind +
                                "' (refuse, hang, http-500, garbage, grpc-error)");
}

const char* fault_name(FaultKind kind) {
    for (const auto& entry : kFaultNames)
        if (entry.kind == kind) return entry.name;
    return "?";
}

FaultMap fault_map(const std::vector<FaultSpec>& faults) {
    FaultMap out;
    for (const auto& f : faults) out[f.host] = f.kind;  // the last one for a host wins
    return out;
}

std::optional<FaultKind> fault_of(const FaultMap& faults, const std::string& host) {
    auto it = faults.find(host);
    if (it == faults.end()) return std::nullopt;
    return it->second;
}

const std::string& garbage_body() {
    // 0x0a = field 1, length-delimited, with a length far beyond the body.
    static const std::string body = std::string("\x0a\xff\xff\x03", 4) + "<<not json>>";
    return body;
}

HangListener::~HangListener() { stop(); }

bool HangListener::add(const std::string& address, int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (::inet_pton(AF_INET, address.c_str(), &addr.sin_addr) != 1 ||
        ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(fd, 1024) != 0) {
        ::close(fd);
        return false;
    }
    listen_fds_.push_back(fd);
    return true;
}

void HangListener::start() {
    if (listen_fds_.empty() || thread_.joinable()) return;
    if (::pipe2(wake_pipe_, O_CLOEXEC) != 0) return;
    thread_ = std::thread([this] { run(); });
}

void HangListener::run() {
    std::vector<pollfd> fds;
    fds.push_back({wake_pipe_[0], POLLIN, 0});
    for (int fd : listen_fds_) fds.push_back({fd, POLLIN, 0});
    for (;;) {
        if (::poll(fds.data(), fds.size(), -1) < 0) continue;
        if (fds[0].revents) return;
        for (size_t i = 1; i < fds.size(); ++i) {
            if (!(fds[i].revents & POLLIN)) continue;
            int conn = ::accept4(fds[i].fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (conn >= 0) held_fds_.push_back(conn);
        }
    }
}

void HangListener::stop() {
    if (thread_.joinable()) {
        char byte = 0;
        (void)!::write(wake_pipe_[1], &byte, 1);
        thread_.join();
    }
    for (int fd : held_fds_) ::close(fd);
    for (int fd : listen_fds_) ::close(fd);
    held_fds_.clear();
    listen_fds_.clear();
    for (int& fd : wake_pipe_) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
}

}  // namespace sim
