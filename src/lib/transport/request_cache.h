#pragma once

// In-memory results of idempotent reads, kept until flush_cache.

#include <any>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "lib/transport/url.h"

namespace vantel {

// The operation's cache name followed by the values of its key parameters.
// Each part is length-prefixed so that different parts never run together.
class CacheKey {
public:
    explicit CacheKey(std::string_view name);

    CacheKey& add(std::string_view value);
    CacheKey& add_absent();
    CacheKey& add_optional(const std::optional<std::string>& value);
    // Parameter maps count by their entries, whatever the insertion order.
    CacheKey& add(const UrlParams& params);

    const std::string& text() const { return text_; }

private:
    CacheKey& add_part(char tag, std::string_view value);

    std::string text_;
};

std::optional<std::any> cache_lookup(const CacheKey& key);
void cache_store(const CacheKey& key, std::any value);

// Returns the stored result for the key, or computes, stores and returns it.
// With enabled false the cache is neither read nor written. A failed
// computation stores nothing. Safe for concurrent callers; of two
// concurrent fillings of one key either may stay.
template <class T, class Compute>
std::shared_ptr<const T> cached(const CacheKey& key, bool enabled, Compute&& compute) {
    if (!enabled) {
        return std::make_shared<const T>(compute());
    }
    if (auto hit = cache_lookup(key)) {
        return std::any_cast<std::shared_ptr<const T>>(*hit);
    }
    auto result = std::make_shared<const T>(compute());
    cache_store(key, result);
    return result;
}

// Empties the request cache (not the name cache of resolved hosts).
void flush_cache();

}  // namespace vantel
