// The floor under every listing of a whole cluster: ask the controller for
// the base configuration and the storage pools exactly as vantel does, parse
// the answer onto an arena, and stop. bench/run.sh measures `cluster list`
// against it.
//
// Usage: snapshot_floor HOST:GRPC_PORT
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>

#include <google/protobuf/arena.h>

#include "lib/transport/transport_grpc.h"
#include "proto/client.pb.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s HOST:GRPC_PORT\n", argv[0]);
        return 2;
    }
    NSorvanClient::TBlobStorageConfigRequest envelope;
    envelope.set_domain(1);
    auto& request = *envelope.mutable_request();
    request.set_rollback(true);
    request.add_command()->mutable_querybaseconfig();
    request.add_command()->mutable_readstoragepool()->set_boxid(~std::uint64_t{0});

    vantel::GrpcRequest call;
    call.target = argv[1];
    call.method_path = "/NSorvanClient.TGRpcServer/BlobStorageConfig";
    call.body = envelope.SerializeAsString();
    try {
        const auto answer = vantel::grpc_unary_call(call);
        google::protobuf::Arena arena;
        auto* response = google::protobuf::Arena::CreateMessage<NSorvanClient::TResponse>(&arena);
        if (!answer->parse_into(*response)) {
            std::fprintf(stderr, "malformed answer\n");
            return 1;
        }
        const auto& config = response->blobstorageconfigresponse();
        const auto& base = config.status_size() > 0 ? config.status(0).baseconfig()
                                                    : NSorvanBlobStorage::TBaseConfig::default_instance();
        std::printf("%zu bytes: %d PDisks, %d VSlots, %d groups\n", answer->size(), base.pdisk_size(),
                    base.vslot_size(), base.group_size());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
