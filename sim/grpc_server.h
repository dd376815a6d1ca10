// The controller's gRPC method BlobStorageConfig on connections a listener
// accepted on any loopback address. The address a client dialled comes
// from the :authority it sends.
#pragma once

#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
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

    // Starts the server; throws std::runtime_error when it cannot.
    void start();
    // Serves an accepted connection; owns the descriptor.
    void serve(int fd);
    void stop();

private:
    class Service;
    struct Relay;
    void relay(Relay& relay);

    ServeContext& ctx_;
    std::string cert_pem_, key_pem_;
    std::unique_ptr<Service> service_;
    std::unique_ptr<grpc::Server> server_;
    // With TLS, connections are relayed to the server's socket in a
    // private directory: the library takes a connected socket as plain
    // text only.
    std::string socket_dir_, socket_path_;
    struct Relay {
        std::thread thread;
        int fd = -1;  // -1 once the relay has ended
    };
    std::mutex relays_mutex_;
    std::list<Relay> relays_;
    bool stopping_ = false;
};

}  // namespace sim
