// Brings up everything the simulator listens on: the monitoring pages and
// the gRPC service on 127.0.0.1 and on every node's address, and the faults
// that tests asked for.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sim/faults.h"
#include "sim/grpc_server.h"
#include "sim/http_server.h"
#include "sim/options.h"
#include "sim/serve_context.h"

namespace sim {

// True for a dotted IPv4 address in 127.0.0.0/8.
bool is_loopback_address(const std::string& text);

// 127.0.0.1, every node address and every faulted host, each once, in that
// order. Node addresses outside the loopback range are left out.
std::vector<std::string> listen_addresses(const ClusterState& state, const std::vector<FaultSpec>& faults,
                                          std::vector<std::string>* skipped = nullptr);

class SimServer {
public:
    SimServer(SharedState& shared, const Options& options, RequestLog* log);
    SimServer(const SimServer&) = delete;
    SimServer& operator=(const SimServer&) = delete;
    ~SimServer();

    // Binds everything and starts serving; throws std::runtime_error when
    // the ports cannot be had.
    void start();
    void stop();

    int grpc_port() const { return ctx_.ports.grpc; }
    int mon_port() const { return ctx_.ports.mon; }

private:
    bool try_start(const std::vector<std::string>& addresses, int mon, int grpc);
    void tear_down();

    const Options& options_;
    ServeContext ctx_;
    std::unique_ptr<HttpServers> http_;
    std::unique_ptr<GrpcServer> grpc_;
    std::unique_ptr<HangListener> hang_;
};

}  // namespace sim
