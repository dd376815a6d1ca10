// The controller's gRPC method BlobStorageConfig, listening on every
// address. One gRPC server carries all addresses; the address a client
// dialled comes from the :authority it sends.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "proto/client.pb.h"
#include "sim/serve_context.h"

namespace grpc {
class Server;
}

namespace sim {

// The host part of an :authority ("127.0.1.5:2135" -> "127.0.1.5";
// "localhost" is 127.0.0.1).
std::string authority_host(const std::string& authority);

// Answers one call sent to `host`. Exposed for tests.
NSorvanClient::TResponse answer_grpc(ServeContext& ctx, const std::string& host,
                                     const NSorvanClient::TBlobStorageConfigRequest& request);

class GrpcServer {
public:
    explicit GrpcServer(ServeContext& ctx);
    GrpcServer(const GrpcServer&) = delete;
    GrpcServer& operator=(const GrpcServer&) = delete;
    ~GrpcServer();

    void set_tls(const std::string& cert_file, const std::string& key_file);

    // Listens on address:port for every address and starts; false when a
    // bind fails (nothing is left listening then).
    bool start(const std::vector<std::string>& addresses, int port);
    void stop();

private:
    class Service;
    ServeContext& ctx_;
    std::string cert_pem_, key_pem_;
    std::unique_ptr<Service> service_;
    std::unique_ptr<grpc::Server> server_;
};

}  // namespace sim
