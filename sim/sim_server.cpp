#include "sim/sim_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <iostream>
#include <mutex>
#include <set>
#include <stdexcept>

namespace sim {

namespace {

constexpr int kPortAttempts = 20;

// A port that is free on 127.0.0.1 right now.
int probe_free_port() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    int port = -1;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    ::close(fd);
    return port;
}

}  // namespace

bool is_loopback_address(const std::string& text) {
    in_addr addr{};
    if (::inet_pton(AF_INET, text.c_str(), &addr) != 1) return false;
    return (ntohl(addr.s_addr) >> 24) == 127;
}

std::vector<std::string> listen_addresses(const ClusterState& state, const std::vector<FaultSpec>& faults,
                                          std::vector<std::string>* skipped) {
    std::vector<std::string> out{"127.0.0.1"};
    std::set<std::string> seen{"127.0.0.1"};
    auto add = [&](const std::string& address) {
        if (!is_loopback_address(address)) {
            if (skipped) skipped->push_back(address);
            return;
        }
        if (seen.insert(address).second) out.push_back(address);
    };
    for (const auto& address : node_addresses(state)) add(address);
    for (const auto& fault : faults) add(fault.host);
    return out;
}

SimServer::SimServer(SharedState& shared, const Options& options, RequestLog* log) : options_(options) {
    ctx_.shared = &shared;
    ctx_.token = options.token;
    ctx_.faults = fault_map(options.faults);
    ctx_.latency_ms = options.latency_ms;
    ctx_.log = log;
    ctx_.config.replication_ms = options.replication_ms;
    ctx_.config.virtual_group_step_ms = options.virtual_group_step_ms;
    ctx_.config.refuse_commits = options.refuse_commits;
}

SimServer::~SimServer() { stop(); }

void SimServer::start() {
    std::vector<std::string> addresses, skipped;
    {
        std::lock_guard lock(ctx_.shared->mutex);
        addresses = listen_addresses(ctx_.shared->state, options_.faults, &skipped);
    }
    for (const auto& address : skipped)
        std::cerr << "vantel-sim: not serving " << address << ": not a loopback address\n";

    if (!options_.tls_cert.empty() && !HttpServers::tls_files_valid(options_.tls_cert, options_.tls_key))
        throw std::runtime_error("cannot use TLS certificate " + options_.tls_cert + " with key " + options_.tls_key);

    const bool fixed = options_.mon_port != 0 && options_.grpc_port != 0;
    for (int attempt = 0; attempt < (fixed ? 1 : kPortAttempts); ++attempt) {
        int mon = options_.mon_port ? options_.mon_port : probe_free_port();
        int grpc = options_.grpc_port;
        while (grpc == 0 || grpc == mon) grpc = probe_free_port();
        if (mon <= 0 || grpc <= 0) continue;
        if (try_start(addresses, mon, grpc)) return;
        tear_down();
    }
    throw std::runtime_error("cannot listen on the monitoring and gRPC ports");
}

bool SimServer::try_start(const std::vector<std::string>& addresses, int mon, int grpc) {
    ctx_.ports = {grpc, mon};
    http_ = std::make_unique<HttpServers>(ctx_);
    grpc_ = std::make_unique<GrpcServer>(ctx_);
    hang_ = std::make_unique<HangListener>();
    if (!options_.tls_cert.empty()) {
        http_->set_tls(options_.tls_cert, options_.tls_key);
        grpc_->set_tls(options_.tls_cert, options_.tls_key);
    }
    std::vector<std::string> serving;
    for (const auto& address : addresses) {
        auto fault = fault_of(ctx_.faults, address);
        if (fault == FaultKind::refuse) continue;
        if (fault == FaultKind::hang) {
            if (!hang_->add(address, mon) || !hang_->add(address, grpc)) return false;
            continue;
        }
        if (!http_->bind(address, mon)) return false;
        serving.push_back(address);
    }
    if (!serving.empty() && !grpc_->start(serving, grpc)) return false;
    http_->start();
    hang_->start();
    return true;
}

void SimServer::tear_down() {
    if (http_) http_->stop();
    if (grpc_) grpc_->stop();
    if (hang_) hang_->stop();
    http_.reset();
    grpc_.reset();
    hang_.reset();
}

void SimServer::stop() { tear_down(); }

}  // namespace sim
