#include "lib/transport/transport_grpc.h"

#include <grpc/support/log.h>
#include <grpcpp/generic/generic_stub.h>
#include <grpcpp/grpcpp.h>
#include <grpcpp/support/proto_buffer_reader.h>
#include <malloc.h>

#include <mutex>

#include "lib/transport/lazy_libraries.h"

namespace vantel {

namespace {

constexpr int kMaxReceiveMessageBytes = 268435456;
constexpr std::size_t kTrimAfterBytes = 16 << 20;

grpc::ByteBuffer to_byte_buffer(const std::string& bytes) {
    grpc::Slice slice(bytes);
    return grpc::ByteBuffer(&slice, 1);
}

// Read through the library's stream over the buffer's slices, as they came.
class ByteBufferAnswer final : public GrpcAnswer {
public:
    explicit ByteBufferAnswer(grpc::ByteBuffer& buffer) { buffer_.Swap(&buffer); }
    // A big answer's slices lie spread over the heap among what was parsed
    // from them; freed, they stay in the process unless handed back, and
    // the next big allocation cannot reuse them.
    ~ByteBufferAnswer() override {
        const bool big = buffer_.Length() >= kTrimAfterBytes;
        buffer_.Clear();
        if (big) {
            malloc_trim(0);
        }
    }
    bool parse_into(google::protobuf::MessageLite& message) override {
        grpc::ProtoBufferReader reader(&buffer_);
        return reader.status().ok() && message.ParseFromZeroCopyStream(&reader);
    }
    std::size_t size() const override { return buffer_.Length(); }

private:
    // Keeps the library up while the buffer's slices live, after the call's
    // channel and queue are gone; declared first, so released last.
    grpc::GrpcLibraryCodegen library_;
    grpc::ByteBuffer buffer_;
};

// The library's own log lines would interleave with the tool's output; a
// failed call is reported through its status instead.
void drop_library_log(gpr_log_func_args* /*args*/) {}

// Connects before the call is made, so that a failure to connect (refused,
// a name that does not resolve, a failed TLS handshake) is known to have
// sent nothing. The library gives up connecting after its own connect
// timeout; a connection that is up but never answers is the call's affair.
void wait_until_connected(grpc::Channel& channel, const std::string& target) {
    for (grpc_connectivity_state state = channel.GetState(true);; state = channel.GetState(true)) {
        switch (state) {
            case GRPC_CHANNEL_READY:
                return;
            case GRPC_CHANNEL_TRANSIENT_FAILURE:
            case GRPC_CHANNEL_SHUTDOWN:
                throw GrpcCallError("failed to connect to " + target, Delivery::not_sent);
            case GRPC_CHANNEL_IDLE:
            case GRPC_CHANNEL_CONNECTING:
                channel.WaitForStateChange(state, gpr_inf_future(GPR_CLOCK_MONOTONIC));
                break;
        }
    }
}

}  // namespace

std::unique_ptr<GrpcAnswer> grpc_unary_call(const GrpcRequest& request) {
    try {
        load_lazy_libraries();
    } catch (const std::runtime_error& error) {
        throw GrpcCallError(std::string("gRPC ") + error.what(), Delivery::not_sent);
    }
    static std::once_flag quiet_library;
    std::call_once(quiet_library, [] { gpr_set_log_function(&drop_library_log); });

    std::shared_ptr<grpc::ChannelCredentials> credentials;
    if (request.tls) {
        grpc::SslCredentialsOptions options;
        options.pem_root_certs = request.root_certs.value_or("");
        credentials = grpc::SslCredentials(options);
    } else {
        credentials = grpc::InsecureChannelCredentials();
    }
    grpc::ChannelArguments arguments;
    arguments.SetMaxReceiveMessageSize(kMaxReceiveMessageBytes);
    // A channel of its own for every attempt, sharing no connection with
    // earlier attempts.
    arguments.SetInt(GRPC_ARG_USE_LOCAL_SUBCHANNEL_POOL, 1);
    // Pings while the call waits, so that a server that went away fails the
    // call instead of keeping it waiting for ever. After the first one the
    // library spaces pings without data as a server's default policy
    // accepts; faster ones would make such a server close the connection,
    // and a long transaction with it.
    arguments.SetInt(GRPC_ARG_KEEPALIVE_TIME_MS, static_cast<int>(request.keepalive_time.count()));
    arguments.SetInt(GRPC_ARG_KEEPALIVE_TIMEOUT_MS, static_cast<int>(request.keepalive_timeout.count()));
    arguments.SetInt(GRPC_ARG_HTTP2_MAX_PINGS_WITHOUT_DATA, 0);
    const auto channel = grpc::CreateCustomChannel(request.target, credentials, arguments);
    wait_until_connected(*channel, request.target);

    grpc::GenericStub stub(channel);
    grpc::ClientContext context;  // no deadline
    grpc::CompletionQueue queue;
    const grpc::ByteBuffer request_buffer = to_byte_buffer(request.body);
    auto call = stub.PrepareUnaryCall(&context, request.method_path, request_buffer, &queue);
    call->StartCall();
    grpc::ByteBuffer response_buffer;
    grpc::Status status;
    call->Finish(&response_buffer, &status, reinterpret_cast<void*>(1));

    void* tag = nullptr;
    bool ok = false;
    if (!queue.Next(&tag, &ok) || !ok) {
        throw GrpcCallError("gRPC call did not complete", Delivery::maybe_sent);
    }
    queue.Shutdown();
    while (queue.Next(&tag, &ok)) {
    }
    if (!status.ok()) {
        // The call went out on a connection that was up: whatever broke,
        // the server may have received it.
        throw GrpcCallError(status.error_message().empty() ? "gRPC status " + std::to_string(status.error_code())
                                                           : status.error_message(),
                            Delivery::maybe_sent);
    }
    return grpc_answer_from_buffer(response_buffer);
}

std::unique_ptr<GrpcAnswer> grpc_answer_from_buffer(grpc::ByteBuffer& buffer) {
    return std::make_unique<ByteBufferAnswer>(buffer);
}

}  // namespace vantel
