#pragma once

#include <string>

#include "lib/common/transport.h"

namespace vantel {

// One unary call on a fresh channel; see Transport::grpc.
std::string grpc_unary_call(const GrpcRequest& request);

}  // namespace vantel
