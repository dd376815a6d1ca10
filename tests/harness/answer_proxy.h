#pragma once

// A loopback TCP proxy in front of the simulator that loses one chosen
// answer: the answer to the request in which a marker occurs for the n-th
// time, counted over every connection. Everything else passes unchanged.
//
// The answer is "held back" (the client waits and never gets it, the
// connection stays open) or "dropped" (the proxy closes the client's
// connection when the answer begins). Either way the server did get the
// request and answered it: a change was applied.
//
//   AnswerProxy::Options options;
//   options.listen_address = "127.0.5.1";
//   options.listen_port = options.target_port = sim.grpc_port();
//   options.protocol = AnswerProxy::Protocol::http2;
//   options.marker = "SN-1";  // the serial number in the change request
//   AnswerProxy proxy(options);
//
// HTTP/1.1 answers begin with the first bytes from the server after the
// request (the tool never pipelines); over HTTP/2 (gRPC) the answer begins
// with the server's first HEADERS frame on a stream, so that settings and
// pings before it still pass.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vantel::testing {

class AnswerProxy {
public:
    enum class Protocol { http1, http2 };
    enum class Loss { hold, drop };

    struct Options {
        std::string listen_address = "127.0.0.1";
        int listen_port = 0;  // 0: a free port
        std::string target_address = "127.0.0.1";
        int target_port = 0;
        Protocol protocol = Protocol::http1;
        // Bytes of the request; empty matches the first bytes of every
        // connection.
        std::string marker;
        int occurrence = 1;  // 0: no request is the chosen one
        Loss loss = Loss::drop;
    };

    // Listens at once; throws std::runtime_error when the address is taken.
    explicit AnswerProxy(Options options);
    ~AnswerProxy();
    AnswerProxy(const AnswerProxy&) = delete;
    AnswerProxy& operator=(const AnswerProxy&) = delete;

    int port() const { return port_; }
    // Times the marker went through so far.
    int marker_count() const { return marker_count_; }
    // Whether the chosen answer has been lost yet.
    bool answer_lost() const { return answer_lost_; }

private:
    struct Connection;
    void accept_loop();
    void pump(int client);
    bool client_bytes(Connection& connection, const char* data, std::size_t size);
    bool server_bytes(Connection& connection, const char* data, std::size_t size);

    Options options_;
    int listen_fd_ = -1;
    int port_ = 0;
    int wake_pipe_[2] = {-1, -1};
    std::atomic<int> marker_count_ = 0;
    std::atomic<bool> answer_lost_ = false;
    std::atomic<bool> stopping_ = false;
    std::mutex threads_mutex_;
    std::vector<std::thread> threads_;
    std::thread acceptor_;
};

}  // namespace vantel::testing
