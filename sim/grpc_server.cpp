/*
 * Answers BlobStorageConfig calls on connections that were accepted elsewhere. Without a
 * certificate a connection's descriptor goes straight to the gRPC server; with one, a thread per
 * connection copies bytes to a unix socket on which the server speaks TLS. Both ways end in the
 * service, which passes the dialled host and the request to answer_grpc. set_tls has to come
 * before start, and start before serve; stop ends the relays and the server and is also run by the
 * destructor.
 */
#include "sim/grpc_server.h"

#include <fcntl.h>
#include <grpcpp/grpcpp.h>
#include <grpcpp/server_posix.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "proto/grpc_service.grpc.pb.h"
#include "sim/auth.h"
#include "sim/request_log.h"

namespace sim {

namespace {

constexpr uint32_t kStatusOk = 1;
constexpr uint32_t kStatusError = 128;

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Failures travel inside the response; the gRPC call itself still ends with Status::OK.
NSorvanClient::TResponse error_response(const std::string& reason) {
    NSorvanClient::TResponse response;
    response.set_status(kStatusError);
    response.set_errorreason(reason);
    return response;
}

}  // namespace

std::string authority_host(const std::string& authority) {
    std::string host = authority;
    if (!host.empty() && host.front() == '[') {
        // For "[::1]:2135" the bracket closes at index 4, so three characters from index 1 give
        // "::1". The colons inside the brackets are why this form is handled before the port is
        // cut off.
        host = host.substr(1, host.find(']') - 1);
    } else if (auto colon = host.rfind(':'); colon != std::string::npos) {
        host = host.substr(0, colon);
    }
    if (host == "localhost") host = "127.0.0.1";
    return host;
}

NSorvanClient::TResponse answer_grpc(ServeContext& ctx, const std::string& host,
                                     const NSorvanClient::TBlobStorageConfigRequest& request) {
    // Kept optional so that a request without a token differs from one with an empty token.
    std::optional<std::string> presented;
    if (request.has_securitytoken()) presented = request.securitytoken();
    const std::string token = token_status(ctx.token, presented);
    // Written before the delay, the faults and the checks, so refused calls appear in the log too.
    if (ctx.log) ctx.log->write({"grpc", host, "BlobStorageConfig", std::nullopt, std::nullopt, token,
                                 request_text(request.request())});

    // The delay comes first and so applies to failures as well as to answers.
    apply_latency(ctx);
    if (fault_of(ctx.faults, host) == FaultKind::grpc_error) return error_response("simulated failure");
    // The token status is worked out for the log in every case, but it refuses a call only when
    // the context has a token set.
    if (ctx.token && token != "ok") return error_response("access denied: security token " + token);
    // A request that names no domain is accepted; a named one must be 1.
    if (request.has_domain() && request.domain() != 1)
        return error_response("unknown domain " + std::to_string(request.domain()));

    NSorvanClient::TResponse response;
    // This status says only that the call was answered. Whether the configuration request
    // succeeded is told by the nested response.
    response.set_status(kStatusOk);
    *response.mutable_blobstorageconfigresponse() = handle_config_request(*ctx.shared, request.request(), ctx.config);
    return response;
}

// Adapter between the library and answer_grpc. The library may run calls on several threads at
// once, and they all share one ServeContext.
class GrpcServer::Service final : public NSorvanClient::TGRpcServer::Service {
public:
    explicit Service(ServeContext& ctx) : ctx_(ctx) {}

    grpc::Status BlobStorageConfig(grpc::ServerContext* context,
                                   const NSorvanClient::TBlobStorageConfigRequest* request,
                                   NSorvanClient::TResponse* response) override {
        // The authority is a view without a terminating zero, so it is copied by pointer and
        // length.
        auto authority = context->ExperimentalGetAuthority();
        std::string host = authority_host(std::string(authority.data(), authority.size()));
        *response = answer_grpc(ctx_, host, *request);
        return grpc::Status::OK;
    }

private:
    ServeContext& ctx_;
};

GrpcServer::GrpcServer(ServeContext& ctx) : ctx_(ctx) {}

// Relay threads must be joined before the list goes: destroying a joinable std::thread terminates
// the process.
GrpcServer::~GrpcServer() { stop(); }

// Reads the files at once, so an unreadable one throws here and not in start(). An empty name
// clears that part, and start() chooses TLS by the certificate alone.
void GrpcServer::set_tls(const std::string& cert_file, const std::string& key_file) {
    cert_pem_ = cert_file.empty() ? "" : read_file(cert_file);
    key_pem_ = key_file.empty() ? "" : read_file(key_file);
}

void GrpcServer::start() {
    service_ = std::make_unique<Service>(ctx_);
    grpc::ServerBuilder builder;
    if (!cert_pem_.empty()) {
        // mkdtemp replaces the X's in place, which needs a writable array, and creates the
        // directory for the owner only.
        char dir[] = "/tmp/vantel-sim-XXXXXX";
        if (!::mkdtemp(dir)) throw std::runtime_error("cannot make a private directory for the gRPC socket");
        socket_dir_ = dir;
        socket_path_ = socket_dir_ + "/grpc";
        grpc::SslServerCredentialsOptions options;
        options.pem_key_cert_pairs.push_back({key_pem_, cert_pem_});
        builder.AddListeningPort("unix:" + socket_path_, grpc::SslServerCredentials(options));
    }
    // 64 << 20 is 67,108,864 bytes, or 64 MiB, for a request; replies may grow as far as an int
    // can count.
    builder.SetMaxReceiveMessageSize(64 << 20);
    builder.SetMaxSendMessageSize(INT_MAX);
    // The builder keeps a bare pointer, so service_ must outlive server_; stop() resets them in
    // that order.
    builder.RegisterService(service_.get());
    server_ = builder.BuildAndStart();
    if (!server_) throw std::runtime_error("cannot start the gRPC server");
}

void GrpcServer::serve(int fd) {
    if (!server_) {
        ::close(fd);
        return;
    }
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // No TLS: the library drives the descriptor from its own event loop, so it is made
    // non-blocking first and belongs to the library afterwards.
    if (socket_path_.empty()) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        grpc::AddInsecureChannelFromFd(server_.get(), fd);
        return;
    }
    // stop() sets stopping_ under the same mutex, so no relay can be added after it has shut the
    // existing ones down.
    std::lock_guard lock(relays_mutex_);
    if (stopping_) {
        ::close(fd);
        return;
    }
    // Relays that have ended are joined here, so that they do not pile up.
    for (auto it = relays_.begin(); it != relays_.end();) {
        // An fd of -1 is the last thing a relay sets, under this mutex, so the join below waits
        // for no more than the thread's return.
        if (it->fd >= 0) {
            ++it;
            continue;
        }
        it->thread.join();
        it = relays_.erase(it);
    }
    // The thread keeps a reference to its entry. A std::list leaves entries in place when others
    // come and go; a vector could move them.
    Relay& added = relays_.emplace_back();
    added.fd = fd;
    added.thread = std::thread([this, &added] { relay(added); });
}

namespace {

// Copies what one side has to the other; false once either side is done.
bool copy_once(int from, int to) {
    char buffer[64 * 1024];
    // 0 means the peer closed and a negative value an error; both end the relay.
    const ssize_t got = ::recv(from, buffer, sizeof buffer, 0);
    if (got <= 0) return false;
    for (ssize_t sent = 0; sent < got;) {
        // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed peer
        // into an error instead of a SIGPIPE that would end the process.
        const ssize_t n = ::send(to, buffer + sent, static_cast<size_t>(got - sent), MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += n;
    }
    return true;
}

}  // namespace

void GrpcServer::relay(Relay& relay) {
    const int client_fd = relay.fd;
    const int server_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // One byte less than the field is copied into a zeroed struct, so the path always ends in a
    // zero.
    std::strncpy(addr.sun_path, socket_path_.c_str(), sizeof addr.sun_path - 1);
    if (server_fd >= 0 && ::connect(server_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        pollfd fds[2] = {{client_fd, POLLIN, 0}, {server_fd, POLLIN, 0}};
        for (bool open = true; open;) {
            // Waits without a timeout; a shutdown of the client's socket by stop() is enough to
            // wake it.
            if (::poll(fds, 2, -1) < 0) break;
            // Any event leads to a read, hang-ups and errors included, because recv then reports
            // the end by itself.
            if (fds[0].revents) open = copy_once(client_fd, server_fd);
            if (open && fds[1].revents) open = copy_once(server_fd, client_fd);
        }
    }
    if (server_fd >= 0) ::close(server_fd);
    // Closing and setting -1 happen under one lock. Otherwise stop() could shut down a descriptor
    // number that had been given to another connection in between.
    std::lock_guard lock(relays_mutex_);
    ::close(client_fd);
    relay.fd = -1;
}

// May be called again: by then there is no server, the list is empty and the paths are cleared.
void GrpcServer::stop() {
    {
        std::lock_guard lock(relays_mutex_);
        stopping_ = true;
        for (const auto& relay : relays_)
            if (relay.fd >= 0) ::shutdown(relay.fd, SHUT_RDWR);
    }
    if (server_) {
        // Calls still running get two seconds to finish before they are cancelled.
        server_->Shutdown(std::chrono::system_clock::now() + std::chrono::seconds(2));
        server_->Wait();
        server_.reset();
    }
    // Joined without the mutex, because each ending relay takes it for its last step and would
    // otherwise wait for ever.
    for (auto& relay : relays_) relay.thread.join();
    relays_.clear();
    service_.reset();
    if (!socket_dir_.empty()) {
        ::unlink(socket_path_.c_str());
        ::rmdir(socket_dir_.c_str());
        socket_dir_.clear();
        socket_path_.clear();
    }
}

}  // namespace sim
