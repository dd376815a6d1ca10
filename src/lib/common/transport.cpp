/*
 * Holds the process-wide Transport, which by default forwards requests to the curl and gRPC
 * functions and can be replaced at run time.
 */
#include "lib/common/transport.h"

#include <mutex>

#include "lib/common/transport_curl.h"
#include "lib/common/transport_grpc.h"

namespace vantel {

namespace {

class NetworkTransport final : public Transport {
public:
    std::string http(const HttpRequest& request) override { return curl_http_request(request); }
    std::string grpc(const GrpcRequest& request) override { return grpc_unary_call(request); }
};

std::mutex transport_mutex;

std::shared_ptr<Transport>& installed_transport() {
    static std::shared_ptr<Transport> transport = std::make_shared<NetworkTransport>();
    return transport;
}

}  // namespace

// Hands out shared ownership, so a transport stays alive for callers still using it after
// set_transport has replaced it.
std::shared_ptr<Transport> current_transport() {
    const std::lock_guard lock(transport_mutex);
    return installed_transport();
}

void set_transport(std::shared_ptr<Transport> transport) {
    const std::lock_guard lock(transport_mutex);
    // A null pointer brings the network transport back, so current_transport does not return null.
    installed_transport() = transport ? std::move(transport) : std::make_shared<NetworkTransport>();
}

}  // namespace vantel
