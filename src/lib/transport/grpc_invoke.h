#pragma once

// Unary calls on the cluster's gRPC service.

#include <optional>
#include <string>

#include <google/protobuf/message.h>

namespace vantel {

// Calls method of the cluster's service (for example "BlobStorageConfig") on
// a host chosen by the retry policy, or on explicit_host alone, and parses
// the answer into response. Every failed attempt counts against the retries
// without marking the host bad; the last one throws ConnectionError.
void invoke_grpc(const std::string& method, const google::protobuf::Message& request,
                 google::protobuf::Message& response, const std::optional<std::string>& explicit_host = std::nullopt);

template <class Response>
Response invoke_grpc(const std::string& method, const google::protobuf::Message& request,
                     const std::optional<std::string>& explicit_host = std::nullopt) {
    Response response;
    invoke_grpc(method, request, response, explicit_host);
    return response;
}

}  // namespace vantel
