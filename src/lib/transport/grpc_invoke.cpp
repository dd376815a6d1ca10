/*
 * Makes one unary gRPC call on a host that the retry loop picks and parses the answer into the
 * caller's message. invoke_grpc passes the loop a callback, which runs invoke_on_host once per
 * attempt over the installed transport. A std::exception raised while the call is built, sent or
 * parsed leaves as a TransportFailure, and its Delivery value decides whether a request that is
 * not safe to repeat may go to another host.
 */
#include "lib/transport/grpc_invoke.h"

#include <iostream>

#include "lib/common/connection_params.h"
#include "lib/common/message_text.h"
#include "lib/transport/retry.h"
#include "lib/transport/transport.h"

namespace vantel {

namespace {

constexpr const char* kServicePath = "/NSorvanClient.TGRpcServer/";

void invoke_on_host(const std::string& host, const std::string& method, const google::protobuf::Message& request,
                    google::protobuf::Message& response) {
    ConnectionParams& params = connection_params();
    const std::string protocol = params.mon_protocol.value_or("http");
    if (params.verbose) {
        std::cerr << "INFO: issuing " + method + "(<<< " + one_line_text_without_token(request) + " >>>) @" + host +
                         ":" + std::to_string(params.grpc_port) + " protocol " + protocol + "\n"
                  << std::flush;
    }
    // An unreadable CA file fails the attempt before anything is sent.
    Delivery delivery = Delivery::not_sent;
    try {
        GrpcRequest call;
        call.target = host + ":" + std::to_string(params.grpc_port);
        call.method_path = kServicePath + method;
        call.body = request.SerializeAsString();
        call.tls = protocol == "grpcs";
        if (call.tls) {
            call.root_certs = params.get_cafile_data();
        }
        // Set before the call, so a malformed answer counts as possibly delivered and a change is
        // not sent twice because of it.
        delivery = Delivery::maybe_sent;
        if (!current_transport()->grpc(call)->parse_into(response)) {
            throw std::runtime_error("malformed " + response.GetTypeName() + " in gRPC response");
        }
    } catch (const std::exception& error) {
        if (params.verbose) {
            std::cerr << std::string("ERROR: exception ") + error.what() + "\n" << std::flush;
        }
        // The transport's own verdict replaces the default: a failure it reports as not_sent lets
        // even an unrepeatable request be tried again.
        if (const auto* failure = dynamic_cast<const TransportFailure*>(&error)) {
            delivery = failure->delivery;
        }
        // Being no HttpTransportError, this leaves the host unmarked in the retry loop.
        throw TransportFailure("Can't connect to specified addresses by gRPC protocol", delivery, error.what());
    }
    if (params.verbose) {
        std::cerr << "INFO: result <<< " + one_line_text_without_token(response) + " >>>\n" << std::flush;
    }
}

}  // namespace

void invoke_grpc(const std::string& method, const google::protobuf::Message& request,
                 google::protobuf::Message& response, const RequestRepeat& repeat,
                 const std::optional<std::string>& explicit_host) {
    // Five is the total number of attempts, the first one included.
    query_random_host_with_retry(RetryPolicy{.operation = "invoke_grpc", .retries = 5, .http = false}, repeat,
                                 explicit_host,
                                 [&](const std::string& host) { invoke_on_host(host, method, request, response); });
}

}  // namespace vantel
