#pragma once

// Unary calls on the cluster's gRPC service.

#include <optional>
#include <string>

#include <google/protobuf/message.h>

#include "lib/transport/retry.h"

namespace vantel {

// Calls method of the cluster's service (for example "BlobStorageConfig") on
// a host chosen by the retry policy, or on explicit_host alone, and parses
// the answer into response. Every failed attempt counts against the retries
// without marking the host bad; the last one throws ConnectionError. A
// request that is not safe to repeat is tried again only when it never
// reached a server (see retry_on_hosts).
void invoke_grpc(const std::string& method, const google::protobuf::Message& request,
                 google::protobuf::Message& response, const RequestRepeat& repeat,
                 const std::optional<std::string>& explicit_host = std::nullopt);

template <class Response>
Response invoke_grpc(const std::string& method, const google::protobuf::Message& request,
                     const RequestRepeat& repeat, const std::optional<std::string>& explicit_host = std::nullopt) {
    Response response;
    invoke_grpc(method, request, response, repeat, explicit_host);
    return response;
}

}  // namespace vantel
