// The monitoring pages over HTTP(S): one listening server per address, all
// sharing one pool of worker threads, so every node answers on its own
// loopback address.
#pragma once

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "sim/serve_context.h"

namespace httplib {
class Server;
class ThreadPool;
}  // namespace httplib

namespace sim {

// Splits the query of a raw request target into decoded pairs, in order.
Params parse_query(const std::string& target);

// Answers one request sent to `host`. Exposed for tests.
struct HttpAnswer {
    int status = 200;
    std::string body;
    std::string content_type;
};
HttpAnswer answer_http(ServeContext& ctx, const std::string& host, const std::string& method,
                       const std::string& target, const std::optional<std::string>& authorization,
                       const std::string& body);

class HttpServers {
public:
    explicit HttpServers(ServeContext& ctx);
    HttpServers(const HttpServers&) = delete;
    HttpServers& operator=(const HttpServers&) = delete;
    ~HttpServers();

    // Whether the certificate and key files make a usable TLS server.
    static bool tls_files_valid(const std::string& cert, const std::string& key);

    // TLS for every server bound afterwards; empty paths mean plain HTTP.
    void set_tls(const std::string& cert, const std::string& key);

    // Binds address:port and listens; false when the bind fails.
    bool bind(const std::string& address, int port);
    void start();
    void stop();

private:
    ServeContext& ctx_;
    std::string cert_, key_;
    std::unique_ptr<httplib::ThreadPool> pool_;
    std::vector<std::unique_ptr<httplib::Server>> servers_;
    std::vector<std::thread> threads_;
};

}  // namespace sim
