#include "lib/transport/transport_grpc.h"

#include <algorithm>
#include <string>
#include <vector>

#include <google/protobuf/util/message_differencer.h>
#include <grpcpp/support/byte_buffer.h>
#include <grpcpp/support/slice.h>
#include <gtest/gtest.h>

#include "proto/blobstorage_config.pb.h"

namespace vantel {
namespace {

using NSorvanBlobStorage::TBaseConfig;

TBaseConfig sample_config() {
    TBaseConfig config;
    for (std::uint32_t i = 0; i < 300; ++i) {
        auto& pdisk = *config.add_pdisk();
        pdisk.set_nodeid(i / 10 + 1);
        pdisk.set_pdiskid(1000 + i % 10);
        pdisk.set_path("/dev/disk/by-partlabel/nvme_" + std::to_string(i));
        auto& vslot = *config.add_vslot();
        vslot.mutable_vslotid()->set_nodeid(pdisk.nodeid());
        vslot.mutable_vslotid()->set_pdiskid(pdisk.pdiskid());
        vslot.mutable_vslotid()->set_vslotid(1000);
        vslot.mutable_vdiskmetrics()->set_allocatedsize(std::uint64_t{1} << (i % 60));
        vslot.set_status("READY");
    }
    return config;
}

// The bytes cut into slices of `piece` bytes (the last one shorter), as a
// big answer arrives.
grpc::ByteBuffer sliced(const std::string& bytes, std::size_t piece) {
    std::vector<grpc::Slice> slices;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        slices.emplace_back(bytes.data() + at, std::min(piece, bytes.size() - at));
    }
    return grpc::ByteBuffer(slices.data(), slices.size());
}

TEST(GrpcAnswer, ParsesAMessageWhateverSlicesItCameIn) {
    const TBaseConfig config = sample_config();
    const std::string bytes = config.SerializeAsString();
    for (const std::size_t piece : {bytes.size(), std::size_t{1}, std::size_t{7}, std::size_t{4099}}) {
        SCOPED_TRACE(piece);
        grpc::ByteBuffer buffer = sliced(bytes, piece);
        const auto answer = grpc_answer_from_buffer(buffer);
        EXPECT_EQ(answer->size(), bytes.size());
        TBaseConfig parsed;
        parsed.add_group()->set_groupid(1);  // replaced, not merged into
        ASSERT_TRUE(answer->parse_into(parsed));
        EXPECT_TRUE(google::protobuf::util::MessageDifferencer::Equals(parsed, config));
    }
}

TEST(GrpcAnswer, BytesThatAreNotTheMessageDoNotParse) {
    const std::string bytes = sample_config().SerializeAsString();
    const std::vector<std::string> broken = {
        bytes.substr(0, bytes.size() - 1),  // cut short inside the last record
        "\xff\xff\xff\xff",                  // a field tag cut short
    };
    for (const std::string& body : broken) {
        grpc::ByteBuffer buffer = sliced(body, 5);
        TBaseConfig parsed;
        EXPECT_FALSE(grpc_answer_from_buffer(buffer)->parse_into(parsed));
    }
}

}  // namespace
}  // namespace vantel
