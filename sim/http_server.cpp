#include "sim/http_server.h"

#include <httplib.h>
#include <sys/socket.h>

#include <mutex>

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
constexpr int kListenBacklog = 1024;
constexpr size_t kKeepAliveRequests = 1000;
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

// Hands the work of many servers to one pool; the servers' own shutdown of
// their queue must not stop the shared pool.
class SharedQueue : public httplib::TaskQueue {
public:
    explicit SharedQueue(httplib::ThreadPool& pool) : pool_(pool) {}
    void enqueue(std::function<void()> fn) override { pool_.enqueue(std::move(fn)); }
    void shutdown() override {}

private:
    httplib::ThreadPool& pool_;
};

HttpAnswer from_page(const PageResult& page) { return {page.status, page.body, page.content_type}; }

HttpAnswer text_answer(int status, const std::string& text) { return {status, text + "\n", "text/plain"}; }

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
        return from_page(viewer_page(state, node_for_address(state, host), path.substr(12), params, ctx.ports));
    }
    if (path == "tablets") return from_page(tablets_page(state, params));
    if (is_vdisk_blob_page(path)) return from_page(vdisk_blob_page(state, node_for_address(state, host), path, params));
    if (path == "tablets/app") {
        if (param(params, "TabletID") != kControllerTabletText) return text_answer(404, "unknown tablet");
        return from_page(controller_app_page(state, params));
    }
    return text_answer(404, "no page " + path);
}

HttpServers::HttpServers(ServeContext& ctx) : ctx_(ctx) {}

HttpServers::~HttpServers() { stop(); }

bool HttpServers::tls_files_valid(const std::string& cert, const std::string& key) {
    httplib::SSLServer probe(cert.c_str(), key.c_str());
    return probe.is_valid();
}

void HttpServers::set_tls(const std::string& cert, const std::string& key) {
    cert_ = cert;
    key_ = key;
}

bool HttpServers::bind(const std::string& address, int port) {
    std::unique_ptr<httplib::Server> server;
    if (!cert_.empty()) {
        auto tls = std::make_unique<httplib::SSLServer>(cert_.c_str(), key_.c_str());
        if (!tls->is_valid()) return false;
        server = std::move(tls);
    } else {
        server = std::make_unique<httplib::Server>();
    }
    if (!pool_) pool_ = std::make_unique<httplib::ThreadPool>(kWorkerThreads);
    httplib::ThreadPool* pool = pool_.get();
    server->new_task_queue = [pool] { return new SharedQueue(*pool); };
    // A client reading many pages of one node keeps its connection, as it
    // would with a node's own server; the library's default closes it
    // after five requests.
    server->set_keep_alive_max_count(kKeepAliveRequests);
    // Headers and body go out in separate writes: without this the body of
    // an answer on a kept connection waits for the client's delayed ACK.
    server->set_tcp_nodelay(true);

    // The library listens with a tiny backlog; remember the socket to
    // listen again with a larger one. No SO_REUSEPORT: two simulators must
    // never share a port.
    int listen_fd = -1;
    server->set_socket_options([&listen_fd](int fd) {
        int one = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        listen_fd = fd;
    });

    const std::string host = address;
    auto handler = [this, host](const httplib::Request& req, httplib::Response& res) {
        std::optional<std::string> authorization;
        if (req.has_header("Authorization")) authorization = req.get_header_value("Authorization");
        auto answer = answer_http(ctx_, host, req.method, req.target, authorization, req.body);
        res.status = answer.status;
        res.set_content(answer.body, answer.content_type.c_str());
    };
    server->Get(".*", handler);
    server->Post(".*", handler);
    server->Put(".*", handler);
    server->Delete(".*", handler);

    if (!server->bind_to_port(address.c_str(), port)) return false;
    if (listen_fd >= 0) ::listen(listen_fd, kListenBacklog);
    servers_.push_back(std::move(server));
    return true;
}

void HttpServers::start() {
    for (auto& server : servers_) {
        httplib::Server* s = server.get();
        threads_.emplace_back([s] { s->listen_after_bind(); });
    }
}

void HttpServers::stop() {
    for (auto& server : servers_) server->stop();
    for (auto& thread : threads_) thread.join();
    threads_.clear();
    if (pool_) pool_->shutdown();
    servers_.clear();
    pool_.reset();
}

}  // namespace sim
