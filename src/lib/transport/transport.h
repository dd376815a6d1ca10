#pragma once

// The two ways of reaching a node, behind an interface so that tests can
// record requests in process instead of talking to a cluster.

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace google::protobuf {
class MessageLite;
}

namespace vantel {

// The largest HTTP answer read: a node that sends more (a broken page, a
// hostile peer) fails that request instead of filling memory, up to 128
// report workers at once.
inline constexpr std::size_t MAX_HTTP_ANSWER_BYTES = std::size_t{1} << 30;

struct HttpRequest {
    std::string url;
    std::optional<std::string> method;  // GET when absent
    std::optional<std::string> body;
    std::vector<std::pair<std::string, std::string>> headers;
    long timeout_seconds = 5;           // connect, and each stall while reading
    std::optional<std::string> ca_data;  // PEM roots trusted instead of the system store
    bool insecure = false;               // no certificate or host-name checks
    bool allow_https_redirects = true;
    // "name:port:address": connect to address when the URL names name:port,
    // so that the certificate is checked against the name.
    std::optional<std::string> resolve;
    std::size_t max_answer_bytes = MAX_HTTP_ANSWER_BYTES;
    // Room made for the answer before it arrives (at most max_answer_bytes):
    // a big answer then never moves to a buffer twice as big and is never
    // copied on the way. Room that the answer leaves unused costs no memory.
    std::size_t expected_answer_bytes = 0;
    // A connection of its own, closed afterwards: a request that must not
    // be repeated is never resent by the client on a kept-alive connection
    // that the server had closed meanwhile.
    bool fresh_connection = false;
};

struct GrpcRequest {
    std::string target;       // "host:port"
    std::string method_path;  // "/Package.Service/Method"
    std::string body;         // serialized request message
    bool tls = false;
    std::optional<std::string> root_certs;  // PEM; the library's defaults when absent
    // Pings on a call that waits so long without a word from the server,
    // and how long a ping may go unanswered before the connection counts as
    // dead. The call itself has no deadline: a long transaction finishes.
    std::chrono::milliseconds keepalive_time{30000};
    std::chrono::milliseconds keepalive_timeout{20000};
};

// Whether a failed attempt may have reached the server. Only a request
// that certainly never left (a refused connection, a name that does not
// resolve, a failed TLS handshake) may be sent again when repeating it is
// not safe.
enum class Delivery { not_sent, maybe_sent };

// A failed attempt that knows how far the request got. `cause` keeps the
// underlying failure when the text is a summary of it.
struct TransportFailure : std::runtime_error {
    TransportFailure(const std::string& text, Delivery delivery, std::string cause = {})
        : std::runtime_error(text), delivery(delivery), cause(std::move(cause)) {}
    Delivery delivery;
    std::string cause;
};

// A failure of the HTTP exchange itself: refused or failed connection,
// timeout before the answer, TLS failure, an error status, an unsupported
// scheme. Such a failure marks the host bad for the rest of the run.
struct HttpTransportError : TransportFailure {
    using TransportFailure::TransportFailure;
};

// A failed gRPC call (any status other than OK, or no connection).
struct GrpcCallError : TransportFailure {
    using TransportFailure::TransportFailure;
};

// The serialized answer of a gRPC call. A big answer arrives in many pieces
// and is parsed where it lies: joining them into one string would copy the
// whole answer, a hundred megabytes on the biggest clusters.
class GrpcAnswer {
public:
    virtual ~GrpcAnswer() = default;
    // Replaces `message` with the answer; false when the bytes are not one.
    virtual bool parse_into(google::protobuf::MessageLite& message) = 0;
    // Bytes in the answer.
    virtual std::size_t size() const = 0;
};

// An answer held in one string, as a test's transport gives it.
std::unique_ptr<GrpcAnswer> grpc_answer_from_bytes(std::string bytes);

class Transport {
public:
    virtual ~Transport() = default;
    // Returns the body of a 2xx answer (after redirects). Throws
    // HttpTransportError, or TransportFailure for failures that do not
    // speak against the host (a stall while reading the body).
    virtual std::string http(const HttpRequest& request) = 0;
    // Returns the serialized answer; throws GrpcCallError.
    virtual std::unique_ptr<GrpcAnswer> grpc(const GrpcRequest& request) = 0;
};

// The transport in use: libcurl and gRPC unless a test installed another.
std::shared_ptr<Transport> current_transport();
// Installs a transport; nullptr restores the real one.
void set_transport(std::shared_ptr<Transport> transport);

}  // namespace vantel
