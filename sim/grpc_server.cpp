#include "sim/grpc_server.h"

#include <grpcpp/grpcpp.h>

#include <climits>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "proto/grpc_service.grpc.pb.h"
#include "sim/auth.h"
#include "sim/request_log.h"

namespace sim {

namespace {

constexpr uint32_t kStatusOk = 1;
constexpr uint32_t kStatusError = 128;

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

NSorvanClient::TResponse error_response(const std::string& reason) {
    NSorvanClient::TResponse response;
    response.set_status(kStatusError);
    response.set_errorreason(reason);
    return response;
}

}  // namespace

std::string authority_host(const std::string& authority) {
    std::string host = authority;
    if (!host.empty() && host.front() == '[') {
        host = host.substr(1, host.find(']') - 1);
    } else if (auto colon = host.rfind(':'); colon != std::string::npos) {
        host = host.substr(0, colon);
    }
    if (host == "localhost") host = "127.0.0.1";
    return host;
}

NSorvanClient::TResponse answer_grpc(ServeContext& ctx, const std::string& host,
                                     const NSorvanClient::TBlobStorageConfigRequest& request) {
    std::optional<std::string> presented;
    if (request.has_securitytoken()) presented = request.securitytoken();
    const std::string token = token_status(ctx.token, presented);
    if (ctx.log) ctx.log->write({"grpc", host, "BlobStorageConfig", std::nullopt, std::nullopt, token,
                                 request_text(request.request())});

    apply_latency(ctx);
    if (fault_of(ctx.faults, host) == FaultKind::grpc_error) return error_response("simulated failure");
    if (ctx.token && token != "ok") return error_response("access denied: security token " + token);
    if (request.has_domain() && request.domain() != 1)
        return error_response("unknown domain " + std::to_string(request.domain()));

    NSorvanClient::TResponse response;
    response.set_status(kStatusOk);
    *response.mutable_blobstorageconfigresponse() = handle_config_request(*ctx.shared, request.request(), ctx.config);
    return response;
}

class GrpcServer::Service final : public NSorvanClient::TGRpcServer::Service {
public:
    explicit Service(ServeContext& ctx) : ctx_(ctx) {}

    grpc::Status BlobStorageConfig(grpc::ServerContext* context,
                                   const NSorvanClient::TBlobStorageConfigRequest* request,
                                   NSorvanClient::TResponse* response) override {
        auto authority = context->ExperimentalGetAuthority();
        std::string host = authority_host(std::string(authority.data(), authority.size()));
        *response = answer_grpc(ctx_, host, *request);
        return grpc::Status::OK;
    }

private:
    ServeContext& ctx_;
};

GrpcServer::GrpcServer(ServeContext& ctx) : ctx_(ctx) {}

GrpcServer::~GrpcServer() { stop(); }

void GrpcServer::set_tls(const std::string& cert_file, const std::string& key_file) {
    cert_pem_ = cert_file.empty() ? "" : read_file(cert_file);
    key_pem_ = key_file.empty() ? "" : read_file(key_file);
}

bool GrpcServer::start(const std::vector<std::string>& addresses, int port) {
    service_ = std::make_unique<Service>(ctx_);
    grpc::ServerBuilder builder;
    std::shared_ptr<grpc::ServerCredentials> creds;
    if (cert_pem_.empty()) {
        creds = grpc::InsecureServerCredentials();
    } else {
        grpc::SslServerCredentialsOptions options;
        options.pem_key_cert_pairs.push_back({key_pem_, cert_pem_});
        creds = grpc::SslServerCredentials(options);
    }
    for (const auto& address : addresses) builder.AddListeningPort(address + ":" + std::to_string(port), creds);
    // Two simulators must never share a port.
    builder.AddChannelArgument(GRPC_ARG_ALLOW_REUSEPORT, 0);
    builder.SetMaxReceiveMessageSize(64 << 20);
    builder.SetMaxSendMessageSize(INT_MAX);
    builder.RegisterService(service_.get());
    server_ = builder.BuildAndStart();
    return server_ != nullptr;
}

void GrpcServer::stop() {
    if (server_) {
        server_->Shutdown(std::chrono::system_clock::now() + std::chrono::seconds(2));
        server_->Wait();
        server_.reset();
    }
    service_.reset();
}

}  // namespace sim
