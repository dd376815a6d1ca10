#pragma once

#include <functional>
#include <string>

namespace vantel {

// Resolves host and port to "address:port" with a numeric address (IPv6 in
// brackets). Throws std::runtime_error when the name does not resolve.
std::string resolve_netloc(const std::string& host, int port);

using NameResolver = std::function<std::string(const std::string& host, int port)>;

// resolve_netloc through the process-wide name cache, keyed by
// "host:port"; safe for concurrent callers. The cache lives for the whole
// process (flushing the request cache leaves it alone).
std::string get_netloc(const std::string& host, int port, const NameResolver& resolve = resolve_netloc);

}  // namespace vantel
