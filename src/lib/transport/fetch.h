#pragma once

// Reading a node's monitoring pages over HTTP(S).

#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "lib/transport/retry.h"
#include "lib/transport/url.h"

namespace vantel {

struct FetchOptions {
    UrlParams params;
    // Ask this host (a host name, or "host:port") and no other.
    std::optional<std::string> explicit_host;
    // Cached only when passed explicitly as true.
    std::optional<bool> cache;
    std::optional<std::string> method;  // GET when absent
    std::optional<std::string> data;    // request body
    std::optional<std::string> content_type;
    std::optional<std::string> accept;
    // Whether the page may be asked again after a failed attempt. Say
    // repeatable() for a page that only reads; anything else is sent again
    // only when it certainly never reached the node.
    RequestRepeat repeat;
    // About how big the answer will be, when it is known to be big.
    std::size_t expected_answer_bytes = 0;
};

// GET (or the given method) path on a host chosen by the retry policy and
// decode the body as JSON.
nlohmann::json fetch(const std::string& path, const FetchOptions& options = {});

// The same, keeping the document's order of object members.
nlohmann::ordered_json fetch_ordered_json(const std::string& path, const FetchOptions& options = {});

// The same, returning the raw body bytes.
std::string fetch_raw(const std::string& path, const FetchOptions& options = {});

// The same, handing the body to `read` within the attempt, never cached: a
// body that `read` refuses with an exception fails the attempt, as one that
// does not parse does. For answers too big to hold as a document.
void fetch_and_read(const std::string& path, const FetchOptions& options,
                    const std::function<void(const std::string& body)>& read);

}  // namespace vantel
