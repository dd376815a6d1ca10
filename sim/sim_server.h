// Brings up everything the simulator listens on: the monitoring pages and
// the gRPC service, each on one socket for 127.0.0.1 and every node's
// address, and the faults that tests asked for.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sim/faults.h"
#include "sim/grpc_server.h"
#include "sim/http_server.h"
#include "sim/loopback_listener.h"
#include "sim/options.h"
#include "sim/serve_context.h"

namespace sim {

// Node addresses and faulted hosts outside the loopback range, each once:
// nothing is served there.
std::vector<std::string> unserved_addresses(const ClusterState& state, const std::vector<FaultSpec>& faults);

class SimServer {
public:
    SimServer(SharedState& shared, const Options& options, RequestLog* log);
    SimServer(const SimServer&) = delete;
    SimServer& operator=(const SimServer&) = delete;
    ~SimServer();

    // Listens and starts serving; throws std::runtime_error naming the
    // port when it cannot listen.
    void start();
    void stop();

    int grpc_port() const { return ctx_.ports.grpc; }
    int mon_port() const { return ctx_.ports.mon; }

private:
    // Hands a connection on, or meets it with its address's fault.
    void admit(int fd, const std::string& address, bool grpc);

    const Options& options_;
    ServeContext ctx_;
    std::unique_ptr<HttpServer> http_;
    std::unique_ptr<GrpcServer> grpc_;
    HeldConnections held_;
    LoopbackListener mon_listener_, grpc_listener_;
};

}  // namespace sim
