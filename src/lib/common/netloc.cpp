/*
 * Turns a host and port into numeric address text and remembers the result for the process. On a
 * cache miss the resolver runs without the lock, and the lock is taken again to store its answer.
 * A resolver that throws leaves nothing cached, so the next call tries again.
 */
#include "lib/common/netloc.h"

#include <netdb.h>
#include <sys/socket.h>

#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace vantel {

namespace {

std::mutex name_cache_mutex;
std::map<std::string, std::string> name_cache;

}  // namespace

std::string resolve_netloc(const std::string& host, int port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (const int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found); rc != 0) {
        throw std::runtime_error("failed to resolve " + host + ": " + ::gai_strerror(rc));
    }
    // Owns the whole result list, so the throw below frees it too; only its first entry is used.
    const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> holder(found, &::freeaddrinfo);

    char address[NI_MAXHOST];
    char numeric_port[NI_MAXSERV];
    if (const int rc = ::getnameinfo(found->ai_addr, found->ai_addrlen, address, sizeof(address), numeric_port,
                                     sizeof(numeric_port), NI_NUMERICHOST | NI_NUMERICSERV);
        rc != 0) {
        throw std::runtime_error("failed to resolve " + host + ": " + ::gai_strerror(rc));
    }
    // Brackets keep the address's own colons apart from the port: ::1 with port 80 gives [::1]:80.
    if (found->ai_family == AF_INET6) {
        return "[" + std::string(address) + "]:" + numeric_port;
    }
    return std::string(address) + ":" + numeric_port;
}

std::string get_netloc(const std::string& host, int port, const NameResolver& resolve) {
    const std::string key = host + ":" + std::to_string(port);
    {
        const std::lock_guard lock(name_cache_mutex);
        if (const auto it = name_cache.find(key); it != name_cache.end()) {
            return it->second;
        }
    }
    // Resolve outside the lock: a slow lookup must not stall other threads.
    std::string netloc = resolve(host, port);
    const std::lock_guard lock(name_cache_mutex);
    // If two threads missed together, emplace keeps the first stored text and both return it.
    return name_cache.emplace(key, std::move(netloc)).first->second;
}

}  // namespace vantel
