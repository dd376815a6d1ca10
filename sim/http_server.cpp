#include "sim/http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "sim/auth.h"
#include "sim/health_history.h"
#include "sim/node_restart.h"
#include "sim/request_log.h"
#include "sim/scenario.h"
#include "sim/vdisk_blob_pages.h"
#include "sim/vdisk_stat_pages.h"

namespace sim {

namespace NB = NSorvanBlobStorage;

namespace {

// Enough workers that a client's parallel fetches (up to 128 at once) never
// wait for each other; cpp-httplib's default is the core count.
constexpr size_t kWorkerThreads = 256;
constexpr size_t kKeepAliveRequests = 1000;
constexpr int kKeepAliveMs = 5000;
// How long one read or write may stall.
constexpr int kIoTimeoutMs = 5000;
const std::string kControllerTabletText = std::to_string(kControllerTabletId);

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string url_decode(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
            out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

std::string url_path(const std::string& target) {
    std::string path = url_decode(target.substr(0, target.find('?')));
    while (!path.empty() && path.front() == '/') path.erase(path.begin());
    return path;
}

HttpAnswer from_page(const PageResult& page) { return {page.status, page.body, page.content_type}; }

HttpAnswer text_answer(int status, const std::string& text) { return {status, text + "\n", "text/plain"}; }

// A viewer answer of one node at once; one of more nodes is sent as it is
// built, a few nodes at a time with the state's lock taken for each, and
// built once for every request that asks for it while it is being built.
// The caller holds the state's lock.
HttpAnswer viewer_answer(ServeContext& ctx, const std::string& key, ViewerAnswer answer, const ClusterState& state) {
    if (answer.nodes() <= 1) {
        HttpAnswer whole{200, "", "application/json"};
        while (answer.next(state, whole.body)) {
        }
        return whole;
    }
    HttpAnswer streamed{200, "", "application/json"};
    auto plan = std::make_shared<ViewerAnswer>(std::move(answer));
    streamed.stream = [&ctx, key, plan](const HttpAnswer::Writer& write) {
        auto [shared, builds] = ctx.answers->join(key);
        if (!builds) return shared->replay(write);
        // Readers who joined end with this build, however it ends: a piece
        // that cannot be built cuts the answer short for them all.
        struct Finish {
            ServeContext& ctx;
            const std::string& key;
            SharedAnswer& answer;
            bool complete = false;
            ~Finish() {
                answer.finish(complete);
                ctx.answers->done(key);
            }
        } finish{ctx, key, *shared};
        // Built to the end even when this client leaves, for those who
        // asked again meanwhile.
        bool writing = true;
        for (bool more = true; more;) {
            std::string piece;
            try {
                std::lock_guard lock(ctx.shared->mutex);
                more = plan->next(ctx.shared->state, piece);
            } catch (const std::exception&) {
                return false;
            }
            if (piece.empty()) continue;
            shared->append(piece);
            if (writing) writing = write(piece);
        }
        finish.complete = true;
        return writing;
    };
    return streamed;
}

// Test hook, outside the cluster's own pages (not logged, no faults, no
// token): GET gives the state as a scenario, POST replaces it. The
// addresses listened on stay those of the start.
HttpAnswer scenario_page(ServeContext& ctx, const std::string& method, const std::string& body) {
    if (method == "GET") {
        std::lock_guard lock(ctx.shared->mutex);
        return {200, dump_scenario_text(ctx.shared->state), "application/json"};
    }
    if (method != "POST") return text_answer(405, "GET or POST");
    ClusterState loaded;
    try {
        loaded = load_scenario_text(body);
    } catch (const std::exception& e) {
        return text_answer(400, e.what());
    }
    std::lock_guard lock(ctx.shared->mutex);
    ctx.shared->state = std::move(loaded);
    return text_answer(200, "loaded");
}

// Test hooks beside the scenario page: "sim/restart" (POST) restarts the
// node at the address, "sim/health-history" (GET) tells which groups ever
// were beyond their failure model.
HttpAnswer test_control_page(ServeContext& ctx, const std::string& host, const std::string& method,
                             const std::string& path, const std::string& target) {
    std::lock_guard lock(ctx.shared->mutex);
    ClusterState& state = ctx.shared->state;
    const TimeMs now = now_ms();
    refresh_state(state, ctx.config, now);
    if (path == "sim/health-history") {
        if (method != "GET") return text_answer(405, "GET");
        return {200, health_history_json(state).dump(), "application/json"};
    }
    if (method != "POST") return text_answer(405, "POST");
    return from_page(restart_page(state, ctx.config, node_for_address(state, host), parse_query(target), now));
}

}  // namespace

Params parse_query(const std::string& target) {
    Params out;
    auto q = target.find('?');
    if (q == std::string::npos) return out;
    std::string query = target.substr(q + 1);
    size_t start = 0;
    while (start <= query.size()) {
        size_t end = query.find('&', start);
        if (end == std::string::npos) end = query.size();
        std::string item = query.substr(start, end - start);
        if (!item.empty()) {
            auto eq = item.find('=');
            if (eq == std::string::npos) out.emplace_back(url_decode(item), "");
            else out.emplace_back(url_decode(item.substr(0, eq)), url_decode(item.substr(eq + 1)));
        }
        start = end + 1;
    }
    return out;
}

HttpAnswer answer_http(ServeContext& ctx, const std::string& host, const std::string& method,
                       const std::string& target, const std::optional<std::string>& authorization,
                       const std::string& body) {
    const std::string path = url_path(target);
    if (path == "sim/scenario") return scenario_page(ctx, method, body);
    if (path == "sim/restart" || path == "sim/health-history") return test_control_page(ctx, host, method, path, target);
    const Params params = parse_query(target);
    const std::string token = token_status(ctx.token, token_of_authorization(authorization));
    const bool controller_post = method == "POST" && path == "tablets/app" &&
                                 param(params, "TabletID") == kControllerTabletText &&
                                 param(params, "exec") == "1";

    std::optional<NB::TConfigRequest> request;
    if (controller_post) {
        NB::TConfigRequest parsed;
        if (parsed.ParseFromString(body)) request = std::move(parsed);
    }
    if (ctx.log) {
        LogEntry entry{"http", host, method, path, params, token, std::nullopt};
        if (request) entry.request = request_text(*request);
        ctx.log->write(entry);
    }

    apply_latency(ctx);
    if (auto fault = fault_of(ctx.faults, host)) {
        if (*fault == FaultKind::http_500) return text_answer(500, "simulated failure");
        if (*fault == FaultKind::garbage) return {200, garbage_body(), "application/json"};
    }
    if (ctx.token && token != "ok") return text_answer(401, "Unauthorized: access token " + token);

    if (controller_post) {
        if (!request) return text_answer(400, "body is not a TConfigRequest");
        auto response = handle_config_request(*ctx.shared, *request, ctx.config);
        return {200, response.SerializeAsString(), "application/x-protobuf"};
    }

    if (auto page = vdisk_stat_page(*ctx.shared, host, path, params)) return from_page(*page);

    std::lock_guard lock(ctx.shared->mutex);
    ClusterState& state = ctx.shared->state;
    refresh_state(state, ctx.config, now_ms());
    if (path.rfind("viewer/json/", 0) == 0 && method == "GET") {
        auto planned = ViewerAnswer::plan(state, node_for_address(state, host), path.substr(12), params, ctx.ports);
        if (auto* page = std::get_if<PageResult>(&planned)) return from_page(*page);
        return viewer_answer(ctx, host + " " + target, std::move(std::get<ViewerAnswer>(planned)), state);
    }
    if (path == "tablets") return from_page(tablets_page(state, params));
    if (is_vdisk_blob_page(path)) return from_page(vdisk_blob_page(state, node_for_address(state, host), path, params));
    if (path == "tablets/app") {
        if (param(params, "TabletID") != kControllerTabletText) return text_answer(404, "unknown tablet");
        return from_page(controller_app_page(state, params));
    }
    return text_answer(404, "no page " + path);
}

std::string HttpAnswer::text() const {
    if (!stream) return body;
    std::string out;
    stream([&out](const std::string& piece) {
        out += piece;
        return true;
    });
    return out;
}

namespace {

// A task queue that never runs anything: the router accepts nothing.
class NoTasks : public httplib::TaskQueue {
public:
    void enqueue(std::function<void()>) override {}
    void shutdown() override {}
};

}  // namespace

// The library's request parsing, routing and response writing, on
// connections it did not accept itself.
class HttpServer::Router : public httplib::Server {
public:
    using httplib::Server::process_request;

    // The library writes a streamed body only while the server runs, which
    // it counts from its own accept loop: that loop waits on a socket no
    // one can reach (listening, its name removed at once).
    void run() {
        char dir[] = "/tmp/vantel-sim-XXXXXX";
        if (!::mkdtemp(dir)) throw std::runtime_error("cannot make a private directory");
        const std::string path = std::string(dir) + "/idle";
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
        const bool listening = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
                               ::listen(fd, 1) == 0;
        ::unlink(path.c_str());
        ::rmdir(dir);
        if (!listening) {
            if (fd >= 0) ::close(fd);
            throw std::runtime_error("cannot start the HTTP server");
        }
        new_task_queue = [] { return new NoTasks; };
        svr_sock_ = fd;
        loop_ = std::thread([this] { listen_after_bind(); });
        while (!is_running()) std::this_thread::yield();
    }

    void halt() {
        if (!loop_.joinable()) return;
        stop();
        loop_.join();
    }

private:
    std::thread loop_;
};

namespace {

// One accepted connection, plain or TLS, read through a buffer: the
// library reads request lines a byte at a time.
class ConnectionStream : public httplib::Stream {
public:
    ConnectionStream(int fd, SSL* ssl, std::string local_address)
        : fd_(fd), ssl_(ssl), local_address_(std::move(local_address)) {}

    // Whether a request's bytes already wait in this process.
    bool buffered() const { return begin_ < end_ || (ssl_ && SSL_pending(ssl_) > 0); }

    bool is_readable() const override { return buffered() || wait_for(POLLIN); }
    bool is_writable() const override { return wait_for(POLLOUT); }

    ssize_t read(char* ptr, size_t size) override {
        if (begin_ == end_) {
            if (!is_readable()) return -1;
            const ssize_t got = ssl_ ? SSL_read(ssl_, buffer_, sizeof buffer_) : ::recv(fd_, buffer_, sizeof buffer_, 0);
            if (got <= 0) return got < 0 ? -1 : 0;
            begin_ = 0;
            end_ = static_cast<size_t>(got);
        }
        const size_t n = std::min(size, end_ - begin_);
        std::memcpy(ptr, buffer_ + begin_, n);
        begin_ += n;
        return static_cast<ssize_t>(n);
    }

    ssize_t write(const char* ptr, size_t size) override {
        if (!is_writable()) return -1;
        if (ssl_) {
            const int n = SSL_write(ssl_, ptr, static_cast<int>(std::min<size_t>(size, INT_MAX)));
            return n > 0 ? n : -1;
        }
        return ::send(fd_, ptr, size, MSG_NOSIGNAL);
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_in addr{};
        socklen_t len = sizeof addr;
        char text[INET_ADDRSTRLEN] = {};
        if (::getpeername(fd_, reinterpret_cast<sockaddr*>(&addr), &len) == 0 &&
            ::inet_ntop(AF_INET, &addr.sin_addr, text, sizeof text)) {
            ip = text;
            port = ntohs(addr.sin_port);
        }
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        ip = local_address_;
        port = -1;
    }
    socket_t socket() const override { return fd_; }

private:
    bool wait_for(short events) const {
        pollfd p{fd_, events, 0};
        return ::poll(&p, 1, kIoTimeoutMs) > 0;
    }

    int fd_;
    SSL* ssl_;
    std::string local_address_;
    char buffer_[16 * 1024];
    size_t begin_ = 0, end_ = 0;
};

SSL_CTX* make_tls_context(const std::string& cert, const std::string& key) {
    SSL_CTX* tls = SSL_CTX_new(TLS_server_method());
    if (!tls) return nullptr;
    SSL_CTX_set_min_proto_version(tls, TLS1_2_VERSION);
    if (SSL_CTX_use_certificate_chain_file(tls, cert.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(tls, key.c_str(), SSL_FILETYPE_PEM) != 1 || SSL_CTX_check_private_key(tls) != 1) {
        SSL_CTX_free(tls);
        return nullptr;
    }
    return tls;
}

}  // namespace

HttpServer::HttpServer(ServeContext& ctx) : ctx_(ctx), router_(std::make_unique<Router>()) {
    auto handler = [this](const httplib::Request& req, httplib::Response& res) {
        std::optional<std::string> authorization;
        if (req.has_header("Authorization")) authorization = req.get_header_value("Authorization");
        auto answer = answer_http(ctx_, req.local_addr, req.method, req.target, authorization, req.body);
        res.status = answer.status;
        if (!answer.stream) {
            res.set_content(answer.body, answer.content_type.c_str());
            return;
        }
        res.set_chunked_content_provider(answer.content_type,
                                         [stream = std::move(answer.stream)](size_t, httplib::DataSink& sink) {
                                             // An answer cut short ends the connection without
                                             // the last chunk: the client sees it fail.
                                             const bool whole = stream([&sink](const std::string& piece) {
                                                 return sink.write(piece.data(), piece.size());
                                             });
                                             if (whole) sink.done();
                                             return whole;
                                         });
    };
    router_->Get(".*", handler);
    router_->Post(".*", handler);
    router_->Put(".*", handler);
    router_->Delete(".*", handler);
    if (::pipe2(stop_pipe_, O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe");
    router_->run();
    pool_ = std::make_unique<httplib::ThreadPool>(kWorkerThreads);
}

HttpServer::~HttpServer() {
    stop();
    for (int& fd : stop_pipe_) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    if (tls_) SSL_CTX_free(tls_);
}

void HttpServer::set_tls(const std::string& cert, const std::string& key) {
    if (tls_) SSL_CTX_free(tls_);
    tls_ = make_tls_context(cert, key);
    if (!tls_) throw std::runtime_error("cannot use TLS certificate " + cert + " with key " + key);
}

void HttpServer::serve(int fd, const std::string& host) {
    if (!pool_) {
        ::close(fd);
        return;
    }
    pool_->enqueue([this, fd, host] { run_connection(fd, host); });
}

void HttpServer::run_connection(int fd, const std::string& host) {
    int one = 1;
    // Headers and body go out in separate writes: without this the body of
    // an answer on a kept connection waits for the client's delayed ACK.
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    timeval io_timeout{kIoTimeoutMs / 1000, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &io_timeout, sizeof io_timeout);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &io_timeout, sizeof io_timeout);
    SSL* ssl = nullptr;
    if (tls_) {
        ssl = SSL_new(tls_);
        if (!ssl || SSL_set_fd(ssl, fd) != 1 || SSL_accept(ssl) != 1) {
            if (ssl) SSL_free(ssl);
            ::close(fd);
            return;
        }
    }
    ConnectionStream stream(fd, ssl, host);
    // A client reading many pages of one node keeps its connection, as it
    // would with a node's own server.
    for (size_t served = 0; served < kKeepAliveRequests; ++served) {
        // Wait for the next request, or for stop().
        if (!stream.buffered()) {
            pollfd wait[2] = {{fd, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
            if (::poll(wait, 2, kKeepAliveMs) <= 0 || wait[1].revents || !wait[0].revents) break;
        }
        bool closed = false;
        const bool last = served + 1 == kKeepAliveRequests;
        if (!router_->process_request(stream, last, closed, [](httplib::Request&) {}) || closed) break;
    }
    if (ssl) {
        SSL_shutdown(ssl);
        SSL_free(ssl);
    }
    ::close(fd);
}

void HttpServer::stop() {
    if (!pool_) return;
    char byte = 0;
    (void)!::write(stop_pipe_[1], &byte, 1);
    pool_->shutdown();
    pool_.reset();
    router_->halt();
}

}  // namespace sim
