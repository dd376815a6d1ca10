#include "lib/transport/transport_curl.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include <sys/mman.h>

#include "lib/transport/curl_library.h"

namespace vantel {

namespace {

using EasyHandle = std::unique_ptr<CURL, void (*)(CURL*)>;
using HeaderList = std::unique_ptr<curl_slist, void (*)(curl_slist*)>;

// The answer so far, bounded: a piece that would take it past the limit
// stops the transfer (a short count makes libcurl give up).
struct BodySink {
    std::string text;
    std::size_t limit = MAX_HTTP_ANSWER_BYTES;
    bool too_large = false;
};

std::size_t append_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& sink = *static_cast<BodySink*>(user);
    const std::size_t bytes = size * count;
    if (bytes > sink.limit - sink.text.size()) {
        sink.too_large = true;
        return 0;
    }
    sink.text.append(data, bytes);
    return bytes;
}

// Room for `bytes` of answer. A big answer's room is asked of the kernel in
// huge pages where it allows them: hundreds of megabytes come in with a
// few hundred page faults instead of a hundred thousand.
void make_room(std::string& text, std::size_t bytes) {
    constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
    text.reserve(bytes);
    if (bytes < 4 * kHugePage) {
        return;
    }
    const auto start = (reinterpret_cast<std::uintptr_t>(text.data()) + kHugePage - 1) & ~(kHugePage - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(text.data()) + text.capacity()) & ~(kHugePage - 1);
    if (end > start) {
        ::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);  // only advice: no check
    }
}

// Nothing has been sent when the client cannot even be set up.
[[noreturn]] void setup_failed(const std::string& detail = {}) {
    throw TransportFailure("HTTP client setup failed" + detail, Delivery::not_sent);
}

template <class T>
void set(CURL* handle, CURLoption option, T value) {
    const CurlLibrary& curl = curl_library();
    if (const CURLcode rc = curl.easy_setopt(handle, option, value); rc != CURLE_OK) {
        setup_failed(std::string(": ") + curl.easy_strerror(rc));
    }
}

// Ends a transfer in which nothing moved for the timeout: the wait for the
// answer and every pause while reading it count on their own, however long
// the whole exchange takes.
struct StallWatch {
    using Clock = std::chrono::steady_clock;

    CURL* handle = nullptr;
    std::chrono::seconds timeout{5};
    Clock::time_point last_activity = Clock::now();
    bool connected = false;
    curl_off_t received = 0;
    curl_off_t sent = 0;
    bool stalled = false;
};

int watch_progress(void* user, curl_off_t /*dltotal*/, curl_off_t dlnow, curl_off_t /*ultotal*/, curl_off_t ulnow) {
    auto& watch = *static_cast<StallWatch*>(user);
    const auto now = StallWatch::Clock::now();
    if (!watch.connected) {
        // Connecting has a timeout of its own; the wait starts once connected.
        curl_off_t connect_time = 0;
        if (curl_library().easy_getinfo(watch.handle, CURLINFO_CONNECT_TIME_T, &connect_time) == CURLE_OK && connect_time > 0) {
            watch.connected = true;
            watch.last_activity = now;
        }
        return 0;
    }
    if (dlnow != watch.received || ulnow != watch.sent) {
        watch.received = dlnow;
        watch.sent = ulnow;
        watch.last_activity = now;
        return 0;
    }
    if (now - watch.last_activity > watch.timeout) {
        watch.stalled = true;
        return 1;  // abort the transfer
    }
    return 0;
}

// The scheme, host and port of a URL, with the address it is pinned to.
std::string origin_of(const HttpRequest& request) {
    const std::string& url = request.url;
    const auto host_at = url.find("://");
    const auto path_at = host_at == std::string::npos ? std::string::npos : url.find('/', host_at + 3);
    return url.substr(0, path_at) + " " + request.resolve.value_or("");
}

// One handle per thread, reset before each request to the host it last
// spoke to: the handle keeps that connection open, so a worker reading one
// host's pages one after another connects once. A request to another host
// gets a fresh handle, which closes the previous host's connection: a
// worker never holds idle connections to hosts it has finished with.
CURL* thread_handle(const CurlLibrary& curl, const HttpRequest& request) {
    thread_local EasyHandle easy{nullptr, nullptr};
    thread_local std::string easy_origin;
    std::string origin = origin_of(request);
    if (easy && origin == easy_origin) {
        curl.easy_reset(easy.get());
        return easy.get();
    }
    easy_origin.clear();  // until a handle for this origin exists
    easy = EasyHandle(curl.easy_init(), curl.easy_cleanup);
    if (!easy) {
        setup_failed();
    }
    easy_origin = std::move(origin);
    return easy.get();
}

// Whether a failed transfer can have delivered the request: not when it
// failed while connecting (name, connection, TLS handshake, or the connect
// timeout) before any request of the transfer went out, a redirected one
// included.
Delivery delivery_of_failure(const CurlLibrary& curl, CURL* handle, CURLcode rc) {
    long redirects = 0;
    curl_off_t pretransfer = 0;
    if (curl.easy_getinfo(handle, CURLINFO_REDIRECT_COUNT, &redirects) != CURLE_OK ||
        curl.easy_getinfo(handle, CURLINFO_PRETRANSFER_TIME_T, &pretransfer) != CURLE_OK || redirects != 0) {
        return Delivery::maybe_sent;
    }
    switch (rc) {
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_URL_MALFORMAT:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
            return Delivery::not_sent;
        case CURLE_OPERATION_TIMEDOUT:
        case CURLE_ABORTED_BY_CALLBACK:
            // Timed out or stalled while connecting: the transfer itself
            // never began.
            return pretransfer == 0 ? Delivery::not_sent : Delivery::maybe_sent;
        default:
            return Delivery::maybe_sent;
    }
}

// A library that cannot be loaded sent nothing.
const CurlLibrary& loaded_curl() {
    try {
        return curl_library();
    } catch (const std::runtime_error& error) {
        throw TransportFailure(error.what(), Delivery::not_sent);
    }
}

}  // namespace

std::string curl_http_request(const HttpRequest& request) {
    const CurlLibrary& curl = loaded_curl();
    CURL* handle = thread_handle(curl, request);
    char error_text[CURL_ERROR_SIZE] = "";
    BodySink body;
    body.limit = request.max_answer_bytes;
    make_room(body.text, std::min(request.expected_answer_bytes, body.limit));

    set(handle, CURLOPT_URL, request.url.c_str());
    set(handle, CURLOPT_ERRORBUFFER, error_text);
    set(handle, CURLOPT_NOSIGNAL, 1L);  // timeouts without signals: fetches run in threads
    set(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    set(handle, CURLOPT_REDIR_PROTOCOLS_STR, request.allow_https_redirects ? "http,https" : "http");
    set(handle, CURLOPT_FOLLOWLOCATION, 1L);
    set(handle, CURLOPT_MAXREDIRS, 30L);
    set(handle, CURLOPT_FAILONERROR, 1L);  // a status outside 2xx is a failure
    // The timeout applies to each blocking step: connecting, and any stall
    // of the transfer, rather than to the whole exchange.
    set(handle, CURLOPT_CONNECTTIMEOUT, request.timeout_seconds);
    StallWatch watch;
    watch.handle = handle;
    watch.timeout = std::chrono::seconds(request.timeout_seconds);
    set(handle, CURLOPT_NOPROGRESS, 0L);
    set(handle, CURLOPT_XFERINFOFUNCTION, &watch_progress);
    set(handle, CURLOPT_XFERINFODATA, &watch);
    set(handle, CURLOPT_WRITEFUNCTION, &append_body);
    set(handle, CURLOPT_WRITEDATA, &body);

    if (request.body) {
        set(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
        set(handle, CURLOPT_POSTFIELDS, request.body->data());
    } else if (request.method == "POST") {
        set(handle, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t{0});
        set(handle, CURLOPT_POSTFIELDS, "");
    }
    if (request.method && *request.method != "GET" && *request.method != "POST") {
        set(handle, CURLOPT_CUSTOMREQUEST, request.method->c_str());
    } else if (request.method == "GET") {
        set(handle, CURLOPT_HTTPGET, 1L);
    }

    std::vector<std::string> lines;
    for (const auto& [name, value] : request.headers) {
        lines.push_back(name + ": " + value);
    }
    lines.emplace_back("Expect:");  // no 100-continue round trip before a POST body
    curl_slist* list = nullptr;
    for (const auto& line : lines) {
        curl_slist* extended = curl.slist_append(list, line.c_str());
        if (extended == nullptr) {
            curl.slist_free_all(list);
            setup_failed();
        }
        list = extended;
    }
    const HeaderList headers(list, curl.slist_free_all);
    set(handle, CURLOPT_HTTPHEADER, headers.get());

    HeaderList resolve(nullptr, curl.slist_free_all);
    if (request.resolve) {
        resolve.reset(curl.slist_append(nullptr, request.resolve->c_str()));
        if (!resolve) {
            setup_failed();
        }
        set(handle, CURLOPT_RESOLVE, resolve.get());
    }

    if (request.ca_data) {
        curl_blob blob{};
        blob.data = const_cast<char*>(request.ca_data->data());
        blob.len = request.ca_data->size();
        blob.flags = CURL_BLOB_COPY;
        set(handle, CURLOPT_CAINFO_BLOB, &blob);
        // Trust only the given roots, not the system directory as well.
        set(handle, CURLOPT_CAPATH, static_cast<const char*>(nullptr));
    }
    if (request.insecure) {
        set(handle, CURLOPT_SSL_VERIFYPEER, 0L);
        set(handle, CURLOPT_SSL_VERIFYHOST, 0L);
    }

    if (request.fresh_connection) {
        set(handle, CURLOPT_FRESH_CONNECT, 1L);
        set(handle, CURLOPT_FORBID_REUSE, 1L);
    }

    const CURLcode rc = curl.easy_perform(handle);
    if (body.too_large) {
        // The host did answer: this says nothing against it.
        throw std::runtime_error("answer larger than " + std::to_string(body.limit) + " bytes refused");
    }
    if (rc != CURLE_OK) {
        std::string text = error_text[0] != '\0' ? error_text : curl.easy_strerror(rc);
        const Delivery delivery = delivery_of_failure(curl, handle, rc);
        if (watch.stalled) {
            text = "Read timed out. (read timeout=" + std::to_string(request.timeout_seconds) + ")";
            long status = 0;
            curl.easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
            if (status >= 200 && status < 300) {
                // The host answered; only reading the body stalled.
                throw TransportFailure(text, delivery);
            }
        }
        throw HttpTransportError(text, delivery);
    }
    return std::move(body.text);
}

}  // namespace vantel
