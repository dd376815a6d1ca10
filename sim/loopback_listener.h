// One listening socket per port for every loopback address at once: the
// address a client dialled is the local address of its connection, so any
// number of nodes costs two descriptors in all. Connections to any other
// address of the machine are closed as soon as they are accepted (and a
// socket filter keeps them from being set up in the first place), so
// nothing is served outside the machine.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sim {

// True for a dotted IPv4 address in 127.0.0.0/8.
bool is_loopback_address(const std::string& text);

// The dotted local address of a connected socket ("" when unknown).
std::string local_address_of(int fd);

// Closes a connection so that the peer sees it reset, as if nothing had
// listened there.
void reset_connection(int fd);

class LoopbackListener {
public:
    // Gets every accepted connection on a loopback address, with that
    // address; owns the descriptor from then on.
    using Handler = std::function<void(int fd, const std::string& local_address)>;

    LoopbackListener() = default;
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;
    ~LoopbackListener();

    // Binds the port (0: any free one) and listens. Throws
    // std::runtime_error naming the port and the reason when it cannot.
    void listen(int port, const std::string& what);
    int port() const { return port_; }

    // Accepts on a thread of its own until stop().
    void start(Handler handler);
    void stop();

private:
    void run();

    int listen_fd_ = -1;
    int port_ = 0;
    int wake_pipe_[2] = {-1, -1};
    Handler handler_;
    std::thread thread_;
};

// Connections held open and never answered, until stop().
class HeldConnections {
public:
    HeldConnections() = default;
    HeldConnections(const HeldConnections&) = delete;
    HeldConnections& operator=(const HeldConnections&) = delete;
    ~HeldConnections() { stop(); }

    void hold(int fd);
    void stop();

private:
    std::mutex mutex_;
    std::vector<int> fds_;
};

}  // namespace sim
