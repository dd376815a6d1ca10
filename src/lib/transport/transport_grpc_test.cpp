#include "lib/transport/transport_grpc.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <google/protobuf/util/message_differencer.h>
#include <grpcpp/support/byte_buffer.h>
#include <grpcpp/support/slice.h>
#include <gtest/gtest.h>

#include "lib/transport/loopback_test_support.h"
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

// A loopback peer that speaks just enough HTTP/2 for a client to connect
// (the settings exchange) and then never answers a call: it either keeps
// silent, acknowledging not even pings, or hangs up once the request's
// body has arrived.
class Http2Peer {
public:
    enum class Mode { silent, hang_up_after_request };

    explicit Http2Peer(Mode mode) : mode_(mode) {
        fd_ = testing::listen_on_loopback(port_);
        thread_ = std::thread([this] { serve(); });
    }
    ~Http2Peer() {
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }
    std::string target() const { return "127.0.0.1:" + std::to_string(port_); }

private:
    static constexpr std::size_t kPrefaceBytes = 24;
    static constexpr std::size_t kFrameHeadBytes = 9;

    void serve() {
        while (!stop_) {
            pollfd ready{fd_, POLLIN, 0};
            if (::poll(&ready, 1, 50) > 0) {
                if (const int client = ::accept(fd_, nullptr, nullptr); client >= 0) {
                    converse(client);
                    ::close(client);
                }
            }
        }
    }

    void converse(int client) {
        std::string data;
        std::size_t at = kPrefaceBytes;
        char buffer[4096];
        while (!stop_) {
            pollfd ready{client, POLLIN, 0};
            if (::poll(&ready, 1, 50) <= 0) {
                continue;
            }
            const auto n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0) {
                return;
            }
            data.append(buffer, static_cast<std::size_t>(n));
            while (data.size() >= at + kFrameHeadBytes) {
                const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(data[at + i]); };
                const std::size_t length = (std::size_t{byte(0)} << 16) | (std::size_t{byte(1)} << 8) | byte(2);
                const unsigned type = byte(3);
                const bool ack = (byte(4) & 1) != 0;
                if (data.size() < at + kFrameHeadBytes + length) {
                    break;
                }
                at += kFrameHeadBytes + length;
                if (type == 4 && !ack) {
                    // Our (empty) settings, and the acknowledgement of the client's.
                    const char settings[] = {0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 4, 1, 0, 0, 0, 0};
                    (void)::send(client, settings, sizeof settings, MSG_NOSIGNAL);
                } else if (type == 0 && mode_ == Mode::hang_up_after_request) {
                    return;
                }
            }
        }
    }

    Mode mode_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_ = false;
    std::thread thread_;
};

// A call that failed before a connection was up sent nothing; one that
// failed on a connection that was up may have reached the server. A peer
// that went silent is found out by the pings, though the call has no
// deadline.
TEST(GrpcUnaryCall, FailuresTellWhetherTheRequestCanHaveArrived) {
    Http2Peer silent(Http2Peer::Mode::silent);
    Http2Peer hangs_up(Http2Peer::Mode::hang_up_after_request);
    const struct {
        const char* name;
        std::string target;
        Delivery delivery;
    } cases[] = {
        {"refused", "127.0.0.1:" + std::to_string(testing::refused_loopback_port()), Delivery::not_sent},
        {"hangs up after the request", hangs_up.target(), Delivery::maybe_sent},
        {"silent, pings unanswered", silent.target(), Delivery::maybe_sent},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GrpcRequest request;
        request.target = c.target;
        request.method_path = "/NSorvanClient.TGRpcServer/BlobStorageConfig";
        request.body = "request";
        request.keepalive_time = std::chrono::milliseconds(500);
        request.keepalive_timeout = std::chrono::milliseconds(500);
        try {
            grpc_unary_call(request);
            ADD_FAILURE() << "the call returned";
        } catch (const GrpcCallError& error) {
            EXPECT_EQ(error.delivery, c.delivery) << error.what();
        }
    }
}

}  // namespace
}  // namespace vantel
