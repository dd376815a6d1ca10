/*
 * Holds the transport that requests go through: libcurl and gRPC by default, or one installed in
 * its place. Callers get a shared pointer to it, and a mutex guards the swap.
 */
#include "lib/transport/transport.h"

#include <mutex>
#include <utility>

#include <google/protobuf/message_lite.h>

#include "lib/transport/transport_curl.h"
#include "lib/transport/transport_grpc.h"

namespace vantel {

namespace {

class NetworkTransport final : public Transport {
public:
    std::string http(const HttpRequest& request) override { return curl_http_request(request); }
    std::unique_ptr<GrpcAnswer> grpc(const GrpcRequest& request) override { return grpc_unary_call(request); }
};

class BytesAnswer final : public GrpcAnswer {
public:
    explicit BytesAnswer(std::string bytes) : bytes_(std::move(bytes)) {}
    // ParseFromString clears the message first, so nothing from an earlier attempt remains in it.
    bool parse_into(google::protobuf::MessageLite& message) override { return message.ParseFromString(bytes_); }
    std::size_t size() const override { return bytes_.size(); }

private:
    std::string bytes_;
};

std::mutex transport_mutex;

// Built on first use; both callers hold transport_mutex, which the returned reference needs.
std::shared_ptr<Transport>& installed_transport() {
    static std::shared_ptr<Transport> transport = std::make_shared<NetworkTransport>();
    return transport;
}

}  // namespace

std::unique_ptr<GrpcAnswer> grpc_answer_from_bytes(std::string bytes) {
    return std::make_unique<BytesAnswer>(std::move(bytes));
}

// The returned copy keeps the transport alive for a call in progress even if set_transport
// replaces it meanwhile.
std::shared_ptr<Transport> current_transport() {
    const std::lock_guard lock(transport_mutex);
    return installed_transport();
}

void set_transport(std::shared_ptr<Transport> transport) {
    const std::lock_guard lock(transport_mutex);
    installed_transport() = transport ? std::move(transport) : std::make_shared<NetworkTransport>();
}

}  // namespace vantel
