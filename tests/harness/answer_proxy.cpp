/*
 * Relays TCP bytes between clients and one server and keeps a single chosen answer from its
 * client. One thread accepts connections and starts a further thread for each, which connects to
 * the target and polls both sockets. Client bytes are searched for the marker, and the wanted
 * match arms its connection; the server bytes of an armed connection are then checked for the
 * start of the answer. The marker count and the lost flag are shared by all connections, while the
 * rest of the progress belongs to one thread. On destruction a byte in the wake pipe, which is
 * never read, reaches every poll.
 */
#include "tests/harness/answer_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace vantel::testing {

namespace {

// An HTTP/2 frame head: three bytes of length, one of type, one of flags and four of stream id.
// The length does not include the head itself.
constexpr std::size_t kFrameHeadBytes = 9;
constexpr unsigned kHeadersFrame = 1;

// Takes dotted IPv4 only; a host name such as "localhost" throws. Port 0 is passed on as it is,
// which lets bind choose one.
sockaddr_in loopback_address(const std::string& address, int port) {
    sockaddr_in out{};
    out.sin_family = AF_INET;
    out.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::inet_pton(AF_INET, address.c_str(), &out.sin_addr) != 1) {
        throw std::runtime_error("not an IPv4 address: " + address);
    }
    return out;
}

// One send may take only part of the data, so it repeats until all is gone. MSG_NOSIGNAL turns a
// closed peer into an error return; without it SIGPIPE would end the whole test process.
bool send_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        if (sent <= 0) {
            return false;
        }
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

}  // namespace

// Lives on the stack of its pump thread and is touched by no other, so its fields need no lock.
struct AnswerProxy::Connection {
    int client = -1;
    int server = -1;
    bool saw_client_bytes = false;
    std::string tail;            // the end of the client's bytes, for a marker cut in two
    bool armed = false;          // the chosen request went through: its answer is the one
    bool holding = false;        // the answer is being held back
    std::string server_pending;  // HTTP/2: bytes of a frame not yet complete
};

AnswerProxy::AnswerProxy(Options options) : options_(std::move(options)) {
    if (::pipe(wake_pipe_) != 0) {
        throw std::runtime_error("pipe failed");
    }
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // The simulator listens on every address of its ports with SO_REUSEPORT,
    // so that a stand-in for one of its nodes can take that node's address.
    ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on);
    sockaddr_in address = loopback_address(options_.listen_address, options_.listen_port);
    if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listen_fd_, 64) != 0) {
        // Copied before the close calls, which may overwrite errno.
        const std::string error = std::strerror(errno);
        ::close(listen_fd_);
        ::close(wake_pipe_[0]);
        ::close(wake_pipe_[1]);
        throw std::runtime_error("proxy cannot listen on " + options_.listen_address + ": " + error);
    }
    // For port 0 the kernel has picked the port by now, so the real one is read back for port().
    socklen_t length = sizeof address;
    ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // Started last, once nothing more can throw and the sockets and the port it depends on are
    // set.
    acceptor_ = std::thread([this] { accept_loop(); });
}

// The order matters. The flag is set before the wake byte, so a woken thread finds it set. The
// acceptor is joined first, after which no thread can be added to the list, and the descriptors
// are closed only when nobody polls them. Joining under the lock cannot deadlock, since pump never
// takes it.
AnswerProxy::~AnswerProxy() {
    stopping_ = true;
    (void)!::write(wake_pipe_[1], "x", 1);  // wakes every poll, and stays readable
    acceptor_.join();
    {
        const std::lock_guard lock(threads_mutex_);
        for (std::thread& thread : threads_) {
            thread.join();
        }
    }
    ::close(listen_fd_);
    ::close(wake_pipe_[0]);
    ::close(wake_pipe_[1]);
}

void AnswerProxy::accept_loop() {
    while (!stopping_) {
        pollfd ready[2] = {{listen_fd_, POLLIN, 0}, {wake_pipe_[0], POLLIN, 0}};
        if (::poll(ready, 2, -1) <= 0 || (ready[1].revents & POLLIN) != 0) {
            continue;
        }
        const int client = ::accept(listen_fd_, nullptr, nullptr);
        if (client < 0) {
            continue;
        }
        const std::lock_guard lock(threads_mutex_);
        // Finished threads stay in the list too and are joined only by the destructor.
        threads_.emplace_back([this, client] { pump(client); });
    }
}

void AnswerProxy::pump(int client) {
    Connection connection;
    connection.client = client;
    connection.server = ::socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in target = loopback_address(options_.target_address, options_.target_port);
    // If the target refuses, the client sees its connection accepted and then closed, and no
    // marker is counted.
    if (::connect(connection.server, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) {
        ::close(connection.server);
        ::close(client);
        return;
    }
    char buffer[16384];
    while (!stopping_) {
        pollfd ready[3] = {{client, POLLIN, 0}, {connection.server, POLLIN, 0}, {wake_pipe_[0], POLLIN, 0}};
        if (::poll(ready, 3, -1) <= 0) {
            continue;
        }
        if ((ready[2].revents & POLLIN) != 0) {
            break;
        }
        // poll reports a hang-up or an error even when only POLLIN was asked for. Going on to recv
        // turns it into 0 or -1 and ends the loop; ignoring it would make poll return at once,
        // over and over. An end on either side closes both sockets.
        if ((ready[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0 || !client_bytes(connection, buffer, static_cast<std::size_t>(n))) {
                break;
            }
        }
        if ((ready[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            const ssize_t n = ::recv(connection.server, buffer, sizeof buffer, 0);
            if (n <= 0 || !server_bytes(connection, buffer, static_cast<std::size_t>(n))) {
                break;
            }
        }
    }
    ::close(connection.server);
    ::close(client);
}

// Counts before it forwards, so marker_count() already includes a request when the server receives
// it. A false return makes pump close the connection.
bool AnswerProxy::client_bytes(Connection& connection, const char* data, std::size_t size) {
    const std::string& marker = options_.marker;
    const auto matched = [&] {
        // The count is shared and starts at 0, so the first match gives 1 and an occurrence of 0
        // is never reached. Incrementing and comparing in one step lets just one match arm, even
        // with several connections at work.
        if (++marker_count_ == options_.occurrence) {
            connection.armed = true;
        }
    };
    if (marker.empty()) {
        if (!connection.saw_client_bytes) {
            matched();
        }
    } else {
        // Count only the matches that end in the new bytes.
        const std::string seen = connection.tail + std::string(data, size);
        for (std::size_t at = seen.find(marker); at != std::string::npos; at = seen.find(marker, at + marker.size())) {
            if (at + marker.size() > connection.tail.size()) {
                matched();
            }
        }
        // One byte less than the marker is kept, so a whole match is never carried over and
        // counted again. For "SN-1" arriving as "xxSN" and "-1yy", the tail is "xSN", the next
        // search sees "xSN-1yy" and finds the marker at 1.
        connection.tail = seen.substr(seen.size() - std::min(seen.size(), marker.size() - 1));
    }
    connection.saw_client_bytes = true;
    return send_all(connection.server, data, size);
}

bool AnswerProxy::server_bytes(Connection& connection, const char* data, std::size_t size) {
    // Returns false when the answer is dropped here.
    const auto lose = [&] {
        answer_lost_ = true;
        connection.holding = options_.loss == Loss::hold;
        return connection.holding;
    };
    // Later server bytes are read and thrown away, while client bytes still go through. Over
    // HTTP/2 this silences every stream of the connection, pings included.
    if (connection.holding) {
        return true;
    }
    if (options_.protocol == Protocol::http1) {
        // The lost flag is never reset, so once an answer has been lost later ones on other
        // connections pass.
        if (connection.armed && !answer_lost_) {
            return lose();
        }
        return send_all(connection.client, data, size);
    }
    // HTTP/2: whole frames, so that the answer's first frame can be told.
    connection.server_pending.append(data, size);
    std::string& pending = connection.server_pending;
    std::size_t at = 0;
    // A read can end anywhere in a frame. Complete frames are handled here and an unfinished one
    // waits in pending for more bytes.
    while (pending.size() - at >= kFrameHeadBytes) {
        const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(pending[at + i]); };
        // The length is big-endian: bytes 0, 1, 2 give 256 + 2 = 258, and the frame takes 267
        // bytes with its head.
        const std::size_t length = (std::size_t{byte(0)} << 16) | (std::size_t{byte(1)} << 8) | byte(2);
        if (pending.size() - at < kFrameHeadBytes + length) {
            break;
        }
        const unsigned type = byte(3);
        // The top bit of the stream id is reserved and is masked off.
        const std::uint32_t stream = ((std::uint32_t{byte(5)} & 0x7f) << 24) | (std::uint32_t{byte(6)} << 16) |
                                     (std::uint32_t{byte(7)} << 8) | byte(8);
        // Frames ahead of this one have already been forwarded, even from the same read. The
        // stream is not compared with that of the request, so this counts on one call at a time
        // per connection.
        if (connection.armed && !answer_lost_ && type == kHeadersFrame && stream != 0) {
            pending.clear();
            return lose();
        }
        if (!send_all(connection.client, pending.data() + at, kFrameHeadBytes + length)) {
            return false;
        }
        at += kFrameHeadBytes + length;
    }
    // Forwarded frames are removed together after the loop, so the offset stays valid while it
    // runs.
    pending.erase(0, at);
    return true;
}

}  // namespace vantel::testing
