#include "lib/transport/fetch.h"

#include <iostream>

#include "lib/common/connection_params.h"
#include "lib/common/netloc.h"
#include "lib/transport/request_cache.h"
#include "lib/transport/retry.h"
#include "lib/transport/transport.h"

namespace vantel {

namespace {

std::string url_scheme(const std::string& url) {
    const auto sep = url.find("://");
    return sep == std::string::npos ? "" : url.substr(0, sep);
}

// The request for the chosen host.
HttpRequest http_request(const std::string& host, const std::string& path, const FetchOptions& options) {
    ConnectionParams& params = connection_params();
    HttpRequest request;
    request.url = params.make_url(host, path, options.params);
    if (params.verbose) {
        std::cerr << "INFO: fetching " + request.url + "\n" << std::flush;
    }
    request.method = options.method;
    request.body = options.data;
    request.expected_answer_bytes = options.expected_answer_bytes;
    const std::string scheme = url_scheme(request.url);
    if (params.token && !params.token->empty() && (scheme == "http" || scheme == "https")) {
        request.headers.emplace_back("Authorization", params.token_type + " " + *params.token);
    }
    if (options.content_type) {
        request.headers.emplace_back("Content-Type", *options.content_type);
    }
    if (options.accept) {
        request.headers.emplace_back("Accept", *options.accept);
    }
    if (scheme == "https") {
        request.ca_data = params.get_cafile_data();  // an unreadable CA file fails the attempt
        // Connect to the cached address, but check the certificate against
        // the host name that the endpoint gives rather than the address.
        const EndpointInfo endpoint = params.endpoint_of(host);
        const std::string netloc = get_netloc(endpoint.host, endpoint.port);
        const std::string name = endpoint.host + ":" + std::to_string(endpoint.port);
        request.resolve = name + ":" + netloc.substr(0, netloc.rfind(':'));
        request.url = "https://" + name + request.url.substr(request.url.find('/', 8));
    } else if (params.cafile) {
        // Keep the CA for a redirect to HTTPS; without it never follow one.
        try {
            request.ca_data = params.get_cafile_data();
        } catch (const std::exception&) {
            request.allow_https_redirects = false;
        }
    }
    request.insecure = params.insecure;
    request.timeout_seconds = params.http_timeout;
    request.fresh_connection = !options.repeat.safe;
    return request;
}

// One attempt against the chosen host.
std::string fetch_from_host(const std::string& host, const std::string& path, const FetchOptions& options) {
    HttpRequest request;
    try {
        request = http_request(host, path, options);
    } catch (const std::exception& error) {
        // A name that does not resolve, an unreadable CA file: nothing went out.
        throw TransportFailure(error.what(), Delivery::not_sent);
    }
    return current_transport()->http(request);
}

// The page from a host chosen by the retry policy, handed to `use`.
template <class Use>
auto fetch_with_retry(const std::string& path, const FetchOptions& options, Use&& use) {
    return query_random_host_with_retry(RetryPolicy{.operation = "fetch", .retries = 5, .http = true}, options.repeat,
                                        options.explicit_host, [&](const std::string& host) {
                                            return use(fetch_from_host(host, path, options));
                                        });
}

template <class T, class Decode>
std::shared_ptr<const T> fetch_cached(const std::string& path, const FetchOptions& options, const char* fmt,
                                      Decode&& decode) {
    CacheKey key("fetch");
    key.add(path).add(options.params).add_optional(options.explicit_host).add(fmt);
    // The cache is the outer layer: a hit picks no host.
    return cached<T>(key, options.cache.value_or(false), [&] { return fetch_with_retry(path, options, decode); });
}

}  // namespace

nlohmann::json fetch(const std::string& path, const FetchOptions& options) {
    return *fetch_cached<nlohmann::json>(path, options, "json",
                                         [](const std::string& body) { return nlohmann::json::parse(body); });
}

nlohmann::ordered_json fetch_ordered_json(const std::string& path, const FetchOptions& options) {
    return *fetch_cached<nlohmann::ordered_json>(
        path, options, "ordered_json", [](const std::string& body) { return nlohmann::ordered_json::parse(body); });
}

std::string fetch_raw(const std::string& path, const FetchOptions& options) {
    return *fetch_cached<std::string>(path, options, "raw", [](std::string body) { return body; });
}

void fetch_and_read(const std::string& path, const FetchOptions& options,
                    const std::function<void(const std::string& body)>& read) {
    fetch_with_retry(path, options, [&](const std::string& body) {
        read(body);
        return true;
    });
}

}  // namespace vantel
