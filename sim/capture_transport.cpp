/*
 * Carries capture requests to a live cluster, retrying each one a fixed number of times. Both the
 * gRPC path in controller() and the HTTP path in attempt_pages() choose a random endpoint through
 * pick_endpoint(), and both report a host that fails at transport level through mark_bad(). That
 * set of failed hosts is shared by all requests of one transport, so a failure seen by one call
 * steers later ones. Connections are built anew for each attempt; only the random generator and
 * the failed-host set change after construction, and the mutex guards both.
 */
#include "sim/capture_transport.h"

#include <grpcpp/grpcpp.h>
#include <httplib.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "proto/grpc_service.grpc.pb.h"
#include "sim/cluster_state.h"

namespace sim {

namespace NB = NSorvanBlobStorage;

namespace {

constexpr int kAttempts = 5;
// 256 * 1024 * 1024 bytes, set on each channel because gRPC by default rejects received messages
// above 4 MiB.
constexpr int kMaxMessageBytes = 268435456;

std::string read_whole_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw CaptureError("cannot read --ca-file " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class LiveTransport : public CaptureTransport {
public:
    // Keeps a reference to the options, so they must outlive the transport, while the token is
    // copied. The CA file is read here, so an unreadable one throws CaptureError before any
    // request is made.
    LiveTransport(const CaptureOptions& options, const std::optional<AccessToken>& token)
        : options_(options), token_(token), random_(std::random_device{}()) {
        if (!options.ca_file.empty()) ca_data_ = read_whole_file(options.ca_file);
    }

    NB::TConfigResponse controller(const NB::TConfigRequest& request) override {
        if (options_.http) {
            Params params{{"TabletID", std::to_string(kControllerTabletId)}, {"exec", "1"}};
            std::string body;
            if (!request.SerializeToString(&body)) throw CaptureError("cannot encode the controller request");
            // No host is fixed, so the port argument 0 is ignored and each attempt uses the port
            // of its endpoint. The non-null body turns the request into a POST.
            const std::string answer = attempt_pages(std::nullopt, 0, "tablets/app", params, &body);
            NB::TConfigResponse response;
            // A 200 answer that does not parse ends the call at once; only failures inside
            // attempt_pages() are retried.
            if (!response.ParseFromString(answer))
                throw CaptureError("the controller's answer over HTTP is not a configuration response");
            return response;
        }
        NSorvanClient::TBlobStorageConfigRequest envelope;
        envelope.set_domain(1);
        *envelope.mutable_request() = request;
        if (token_) envelope.set_securitytoken(token_->token);
        std::string last_error;
        for (int attempt = 0; attempt < kAttempts; ++attempt) {
            const CaptureEndpoint endpoint = pick_endpoint();
            auto stub = NSorvanClient::TGRpcServer::NewStub(channel(endpoint.host));
            grpc::ClientContext context;
            NSorvanClient::TResponse response;
            const grpc::Status status = stub->BlobStorageConfig(&context, envelope, &response);
            // A failed call says nothing about the request itself, so the host is marked and
            // another attempt follows. The text of the last failure is kept for the final
            // exception.
            if (!status.ok()) {
                last_error = endpoint.host + ":" + std::to_string(options_.grpc_port) + ": " + status.error_message();
                mark_bad(endpoint.host);
                continue;
            }
            // The controller did answer here, so any status other than 1 is thrown straight out of
            // the loop instead of being tried on another host.
            if (response.status() != 1)
                throw CaptureError("the storage controller refused the request (status " +
                                   std::to_string(response.status()) + "): " + response.errorreason());
            return response.blobstorageconfigresponse();
        }
        throw CaptureError("no host answered the controller request: " + last_error);
    }

    std::string get(const std::optional<std::string>& host, int port, const std::string& path,
                    const Params& params) override {
        return attempt_pages(host, port, path, params, nullptr);
    }

private:
    // Draws uniformly among endpoints whose host is not marked. Once every host is marked, all of
    // them become candidates again, so the remaining attempts still go somewhere. At least one
    // endpoint must be configured, since the upper bound of the draw is size - 1. The result is a
    // copy, usable after the lock is released.
    CaptureEndpoint pick_endpoint() {
        std::lock_guard lock(mutex_);
        std::vector<const CaptureEndpoint*> good;
        for (const auto& endpoint : options_.endpoints)
            if (!bad_hosts_.count(endpoint.host)) good.push_back(&endpoint);
        if (good.empty())
            for (const auto& endpoint : options_.endpoints) good.push_back(&endpoint);
        return *good[std::uniform_int_distribution<size_t>(0, good.size() - 1)(random_)];
    }

    // Marks go by host name alone, so one failure sets aside every endpoint on that host, whatever
    // its port. Marks are not removed during the transport's life.
    void mark_bad(const std::string& host) {
        std::lock_guard lock(mutex_);
        bad_hosts_.insert(host);
    }

    std::shared_ptr<grpc::Channel> channel(const std::string& host) {
        grpc::ChannelArguments arguments;
        arguments.SetMaxReceiveMessageSize(kMaxMessageBytes);
        std::shared_ptr<grpc::ChannelCredentials> credentials;
        if (options_.mon_protocol == "https") {
            grpc::SslCredentialsOptions ssl;
            // gRPC takes the PEM text itself, whereas the HTTPS client below takes the file's
            // path. With no CA file the text is empty and gRPC falls back to its default roots.
            ssl.pem_root_certs = ca_data_;
            credentials = grpc::SslCredentials(ssl);
        } else {
            credentials = grpc::InsecureChannelCredentials();
        }
        return grpc::CreateCustomChannel(host + ":" + std::to_string(options_.grpc_port), credentials, arguments);
    }

    std::unique_ptr<httplib::ClientImpl> client(const std::string& protocol, const std::string& host, int port) {
        std::unique_ptr<httplib::ClientImpl> out;
        if (protocol == "https") {
            auto tls = std::make_unique<httplib::SSLClient>(host, port);
            if (options_.insecure) {
                tls->enable_server_certificate_verification(false);
            } else if (!options_.ca_file.empty()) {
                tls->set_ca_cert_path(options_.ca_file.c_str());
            }
            out = std::move(tls);
        } else {
            out = std::make_unique<httplib::ClientImpl>(host, port);
        }
        // The second argument is microseconds, so each limit is a whole number of seconds. The
        // limits apply separately to connecting, reading and writing within one attempt.
        out->set_connection_timeout(options_.http_timeout_s, 0);
        out->set_read_timeout(options_.http_timeout_s, 0);
        out->set_write_timeout(options_.http_timeout_s, 0);
        return out;
    }

    // GET, or POST of `body`, with the retry policy; a fixed host keeps its
    // host for every attempt.
    std::string attempt_pages(const std::optional<std::string>& host, int port, const std::string& path,
                              const Params& params, const std::string* body) {
        const std::string query = encode_query(params);
        const std::string target = "/" + path + (query.empty() ? "" : "?" + query);
        httplib::Headers headers;
        if (token_) headers.emplace("Authorization", token_->type + " " + token_->token);
        std::string last_error;
        int refused_status = 0;
        for (int attempt = 0; attempt < kAttempts; ++attempt) {
            CaptureEndpoint endpoint;
            // A fixed host is combined with the configured monitoring protocol and the caller's
            // port; a picked endpoint brings its own protocol and port.
            if (host) endpoint = {options_.mon_protocol, *host, port};
            else endpoint = pick_endpoint();
            auto http = client(endpoint.protocol, endpoint.host, endpoint.port);
            auto result = body ? http->Post(target, headers, *body, "application/x-protobuf")
                               : http->Get(target, headers);
            const std::string where = endpoint.host + ":" + std::to_string(endpoint.port) + "/" + path;
            if (!result) {
                last_error = where + ": " + httplib::to_string(result.error());
                // A fixed host is not marked, because its failure concerns only this node's page
                // and there is no other host to turn to.
                if (!host) mark_bad(endpoint.host);
                continue;
            }
            // The host is reachable, so it stays unmarked and may be drawn again. The status is
            // remembered so that the final exception can be PageRefused, which carries it to the
            // caller.
            if (result->status != 200) {
                refused_status = result->status;
                last_error = where + ": HTTP status " + std::to_string(result->status);
                continue;
            }
            return result->body;
        }
        if (refused_status) throw PageRefused(last_error, refused_status);
        throw CaptureError("no host answered: " + last_error);
    }

    const CaptureOptions& options_;
    std::optional<AccessToken> token_;
    std::string ca_data_;
    std::mutex mutex_;
    std::mt19937_64 random_;
    std::set<std::string> bad_hosts_;
};

}  // namespace

// Parameters keep their order and repeated names are all written. For example, the pair ("a b",
// "x/y") becomes "a+b=x%2Fy": the space turns into "+", and "/" is byte 0x2F, whose high half 2
// and low half 15 select "2" and "F".
std::string encode_query(const Params& params) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    auto encode = [&](const std::string& text) {
        // Reading the bytes as unsigned keeps c >> 4 within 0 to 15 and the argument of isalnum
        // valid for bytes above 127.
        for (unsigned char c : text) {
            if (std::isalnum(c) || c == '_' || c == '.' || c == '-' || c == '~') {
                out += static_cast<char>(c);
            } else if (c == ' ') {
                out += '+';
            } else {
                out += '%';
                out += hex[c >> 4];
                out += hex[c & 15];
            }
        }
    };
    for (size_t i = 0; i < params.size(); ++i) {
        if (i) out += '&';
        encode(params[i].first);
        out += '=';
        encode(params[i].second);
    }
    return out;
}

std::unique_ptr<CaptureTransport> make_live_transport(const CaptureOptions& options,
                                                      const std::optional<AccessToken>& token) {
    return std::make_unique<LiveTransport>(options, token);
}

}  // namespace sim
