/*
 * Accepts connections on a monitoring and a gRPC listener and deals with each socket by the
 * address it came in on. The constructor fills the context that both servers are built on; start()
 * creates the servers, binds both ports, records them in the context and only then lets the
 * listeners accept. Accepted sockets go through admit(), which applies a fault or passes the
 * socket to one of the servers.
 */
#include "sim/sim_server.h"

#include <unistd.h>

#include <iostream>
#include <mutex>
#include <set>
#include <stdexcept>

namespace sim {

std::vector<std::string> unserved_addresses(const ClusterState& state, const std::vector<FaultSpec>& faults) {
    std::vector<std::string> out;
    std::set<std::string> seen;
    auto add = [&](const std::string& address) {
        // insert() reports whether the address is new, so duplicates are dropped and the first
        // occurrence keeps its place.
        if (!is_loopback_address(address) && seen.insert(address).second) out.push_back(address);
    };
    for (const auto& address : node_addresses(state)) add(address);
    for (const auto& fault : faults) add(fault.host);
    return out;
}

// The options are kept by reference and read again in start(), so they must outlive this object.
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
    std::vector<std::string> unserved;
    {
        // The lock covers only the copying of addresses, not the writing to stderr below.
        std::lock_guard lock(ctx_.shared->mutex);
        unserved = unserved_addresses(ctx_.shared->state, options_.faults);
    }
    for (const auto& address : unserved)
        std::cerr << "vantel-sim: not serving " << address << ": not a loopback address\n";

    http_ = std::make_unique<HttpServer>(ctx_);
    grpc_ = std::make_unique<GrpcServer>(ctx_);
    if (!options_.tls_cert.empty()) {
        http_->set_tls(options_.tls_cert, options_.tls_key);
        grpc_->set_tls(options_.tls_cert, options_.tls_key);
    }

    mon_listener_.listen(options_.mon_port, "monitoring");
    grpc_listener_.listen(options_.grpc_port, "gRPC");
    if (mon_listener_.port() == grpc_listener_.port())
        throw std::runtime_error("the monitoring and gRPC ports must differ");
    ctx_.ports = {grpc_listener_.port(), mon_listener_.port()};
    grpc_->start();
    mon_listener_.start([this](int fd, const std::string& address) { admit(fd, address, false); });
    grpc_listener_.start([this](int fd, const std::string& address) { admit(fd, address, true); });
}

void SimServer::admit(int fd, const std::string& address, bool grpc) {
    const auto fault = fault_of(ctx_.faults, address);
    if (fault == FaultKind::refuse) {
        reset_connection(fd);
    } else if (fault == FaultKind::hang) {
        held_.hold(fd);
    } else if (grpc) {
        grpc_->serve(fd);
    } else {
        http_->serve(fd, address);
    }
}

void SimServer::stop() {
    // No new connections first, then the ones being served.
    mon_listener_.stop();
    grpc_listener_.stop();
    // Both pointers are null before start() and after an earlier stop(), which the destructor
    // repeats.
    if (http_) http_->stop();
    if (grpc_) grpc_->stop();
    held_.stop();
    // The listener callbacks reach the servers through these pointers, so they are cleared only
    // after the listeners have stopped.
    http_.reset();
    grpc_.reset();
}

}  // namespace sim
