#include "sim/loopback_listener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/filter.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace sim {

namespace {

constexpr int kListenBacklog = 4096;
// Out of descriptors, accepting again at once would only fail again.
constexpr int kAcceptBackoffMs = 100;

// Keeps every packet whose destination is outside 127.0.0.0/8 from the
// socket: a connection to another address of the machine is never set up.
void attach_loopback_filter(int fd) {
    static sock_filter code[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, static_cast<uint32_t>(SKF_NET_OFF) + 16),  // IPv4 destination
        BPF_STMT(BPF_ALU | BPF_AND | BPF_K, 0xff000000),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0x7f000000, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, 0xffffffff),
        BPF_STMT(BPF_RET | BPF_K, 0),
    };
    sock_fprog program{static_cast<unsigned short>(sizeof code / sizeof code[0]), code};
    // Only a second guard: connections are checked on accept as well.
    (void)::setsockopt(fd, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program);
}

}  // namespace

bool is_loopback_address(const std::string& text) {
    in_addr addr{};
    if (::inet_pton(AF_INET, text.c_str(), &addr) != 1) return false;
    return (ntohl(addr.s_addr) >> 24) == 127;
}

std::string local_address_of(int fd) {
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0 || addr.sin_family != AF_INET) return "";
    char text[INET_ADDRSTRLEN] = {};
    if (!::inet_ntop(AF_INET, &addr.sin_addr, text, sizeof text)) return "";
    return text;
}

void reset_connection(int fd) {
    linger abort_on_close{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort_on_close, sizeof abort_on_close);
    ::close(fd);
}

LoopbackListener::~LoopbackListener() { stop(); }

void LoopbackListener::listen(int port, const std::string& what) {
    auto fail = [&](const char* step) {
        const std::string reason = std::strerror(errno);
        if (listen_fd_ >= 0) ::close(listen_fd_);
        listen_fd_ = -1;
        throw std::runtime_error("cannot listen on port " + std::to_string(port) + " (" + what + "): " + step +
                                 ": " + reason);
    };
    int one = 1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    // Two simulators must never share a port: a plain socket takes the port
    // first (a free one for port 0), which fails while anything holds it.
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listen_fd_ < 0) fail("socket");
    ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) fail("bind");
    socklen_t probed_len = sizeof addr;
    if (::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &probed_len) != 0) fail("getsockname");
    ::close(listen_fd_);
    // The socket takes every address, the only way to serve all of
    // 127.0.0.0/8 without a socket each; the filter and the check on
    // accept keep it to those. SO_REUSEPORT lets a socket bound to one
    // address of the port (a test's stand-in for one node) take that
    // address's connections, which the kernel gives the more specific
    // socket.
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listen_fd_ < 0) fail("socket");
    ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one);
    attach_loopback_filter(listen_fd_);
    if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) fail("bind");
    if (::listen(listen_fd_, kListenBacklog) != 0) fail("listen");
    socklen_t len = sizeof addr;
    if (::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) fail("getsockname");
    port_ = ntohs(addr.sin_port);
}

void LoopbackListener::start(Handler handler) {
    if (listen_fd_ < 0 || thread_.joinable()) return;
    if (::pipe2(wake_pipe_, O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe: " + std::string(std::strerror(errno)));
    handler_ = std::move(handler);
    thread_ = std::thread([this] { run(); });
}

void LoopbackListener::run() {
    pollfd fds[2] = {{wake_pipe_[0], POLLIN, 0}, {listen_fd_, POLLIN, 0}};
    for (;;) {
        if (::poll(fds, 2, -1) < 0 && errno != EINTR) return;
        if (fds[0].revents) return;
        if (!(fds[1].revents & POLLIN)) continue;
        const int conn = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (conn < 0) {
            // The connection stays queued; wait (for stop() only) before
            // trying again rather than spin on it.
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                if (::poll(fds, 1, kAcceptBackoffMs) > 0) return;
            }
            continue;
        }
        const std::string address = local_address_of(conn);
        if (!is_loopback_address(address)) {
            reset_connection(conn);
            continue;
        }
        handler_(conn, address);
    }
}

void LoopbackListener::stop() {
    if (thread_.joinable()) {
        char byte = 0;
        (void)!::write(wake_pipe_[1], &byte, 1);
        thread_.join();
    }
    for (int& fd : wake_pipe_) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    if (listen_fd_ >= 0) ::close(listen_fd_);
    listen_fd_ = -1;
}

void HeldConnections::hold(int fd) {
    std::lock_guard lock(mutex_);
    fds_.push_back(fd);
}

void HeldConnections::stop() {
    std::lock_guard lock(mutex_);
    for (int fd : fds_) ::close(fd);
    fds_.clear();
}

}  // namespace sim
