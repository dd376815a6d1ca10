// The monitoring pages over HTTP(S): connections that a listener accepted
// on any loopback address are served by one pool of worker threads, each
// request as the node at the connection's local address.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "sim/serve_context.h"

typedef struct ssl_ctx_st SSL_CTX;

namespace httplib {
class ThreadPool;
}  // namespace httplib

namespace sim {

// Splits the query of a raw request target into decoded pairs, in order.
Params parse_query(const std::string& target);

// Answers one request sent to `host`. Exposed for tests.
struct HttpAnswer {
    HttpAnswer() = default;
    HttpAnswer(int status_code, std::string text, std::string type)
        : status(status_code), body(std::move(text)), content_type(std::move(type)) {}

    int status = 200;
    std::string body;
    std::string content_type;
    // When set, the body instead: written piece by piece as it is built,
    // each piece through the writer, which is false once the client is gone.
    // False when the body could not be written whole.
    using Writer = std::function<bool(const std::string& piece)>;
    std::function<bool(const Writer& write)> stream;

    // The whole body, streamed or not (a stream is read once).
    std::string text() const;
};
HttpAnswer answer_http(ServeContext& ctx, const std::string& host, const std::string& method,
                       const std::string& target, const std::optional<std::string>& authorization,
                       const std::string& body);

class HttpServer {
public:
    explicit HttpServer(ServeContext& ctx);
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;
    ~HttpServer();

    // TLS on every connection; throws std::runtime_error when the files do
    // not make a TLS server.
    void set_tls(const std::string& cert, const std::string& key);

    // Serves a connection accepted on `host` until the client or stop()
    // ends it; owns the descriptor.
    void serve(int fd, const std::string& host);
    void stop();

private:
    class Router;
    void run_connection(int fd, const std::string& host);

    ServeContext& ctx_;
    SSL_CTX* tls_ = nullptr;
    std::unique_ptr<Router> router_;
    std::unique_ptr<httplib::ThreadPool> pool_;
    int stop_pipe_[2] = {-1, -1};
};

}  // namespace sim
