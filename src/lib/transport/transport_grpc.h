#pragma once

#include <memory>

#include "lib/transport/transport.h"

namespace grpc {
class ByteBuffer;
}

namespace vantel {

// One unary call on a fresh channel; see Transport::grpc.
std::unique_ptr<GrpcAnswer> grpc_unary_call(const GrpcRequest& request);

// The answer held in `buffer`, which it takes over (leaving it empty).
std::unique_ptr<GrpcAnswer> grpc_answer_from_buffer(grpc::ByteBuffer& buffer);

}  // namespace vantel
