#pragma once

// The single channel to the storage controller: one TConfigRequest out,
// one TConfigResponse back, over gRPC or (with --http) over HTTP.

#include <cstdint>

#include <google/protobuf/arena.h>

#include "lib/arg_parser/parsed_args.h"
#include "lib/transport/retry.h"
#include "proto/blobstorage_config.pb.h"

namespace vantel {

// The controller's tablet id for the domain: (domain << 56) | 4097.
constexpr std::uint64_t bsc_tablet_id(std::uint64_t domain) {
    return (domain << 56) | 4097;
}

// An empty request with Rollback from --dry-run and the check switches that
// the running command defines and that are set.
NSorvanBlobStorage::TConfigRequest create_bsc_request(const ParsedArgs& args);

NSorvanBlobStorage::TConfigRequest create_wipe_request(const ParsedArgs& args,
                                                       const NSorvanBlobStorage::TBaseConfig::TVSlot& vslot);

NSorvanBlobStorage::TConfigRequest create_readonly_request(const ParsedArgs& args,
                                                           const NSorvanBlobStorage::TBaseConfig::TVSlot& vslot,
                                                           bool value);

// Whether the request may be sent again after a failed attempt: when it is
// rolled back or its commands only read. A commit names the listing that
// shows whether it was applied.
RequestRepeat bsc_request_repeat(const NSorvanBlobStorage::TConfigRequest& request);

// Throws ConnectionError when no host answers (AnswerLostError when a
// commit may have been applied) and QueryError when the controller answers
// a gRPC request with a failure status.
NSorvanBlobStorage::TConfigResponse invoke_bsc_request(const NSorvanBlobStorage::TConfigRequest& request);
// The same, with the answer parsed onto the arena, which owns it.
NSorvanBlobStorage::TConfigResponse& invoke_bsc_request(const NSorvanBlobStorage::TConfigRequest& request,
                                                        google::protobuf::Arena& arena);

NSorvanBlobStorage::TConfigResponse invoke_wipe_request(const NSorvanBlobStorage::TConfigRequest& request);

// Success, or a request sent with Rollback that would have succeeded. A
// commit whose refusal mentions a rollback applied nothing and is no success.
bool is_successful_bsc_response(const NSorvanBlobStorage::TConfigRequest& request,
                                const NSorvanBlobStorage::TConfigResponse& response);

}  // namespace vantel
