/*
 * Keeps results in one process-wide map under the text that a CacheKey builds from tagged parts.
 * Lookups, stores and flushes take the same mutex, so threads may mix them freely.
 */
#include "lib/transport/request_cache.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace vantel {

namespace {

std::mutex cache_mutex;
std::map<std::string, std::any> cache;

}  // namespace

CacheKey::CacheKey(std::string_view name) {
    add_part('n', name);
}

// Tag, length, colon, value: the name "fetch" and then "ab" give "n5:fetchs2:ab".
CacheKey& CacheKey::add_part(char tag, std::string_view value) {
    text_ += tag;
    text_ += std::to_string(value.size());
    text_ += ':';
    text_ += value;
    return *this;
}

CacheKey& CacheKey::add(std::string_view value) {
    return add_part('s', value);
}

// Gives "-0:", while an empty string gives "s0:", so the two stay different keys.
CacheKey& CacheKey::add_absent() {
    return add_part('-', "");
}

CacheKey& CacheKey::add_optional(const std::optional<std::string>& value) {
    return value ? add(std::string_view(*value)) : add_absent();
}

// Sorts a copy and writes the entry count first: {x: 1} becomes "m1:1k1:xv1:1".
CacheKey& CacheKey::add(const UrlParams& params) {
    UrlParams sorted = params;
    std::sort(sorted.begin(), sorted.end());
    add_part('m', std::to_string(sorted.size()));
    for (const auto& [key, value] : sorted) {
        add_part('k', key);
        add_part('v', value);
    }
    return *this;
}

std::optional<std::any> cache_lookup(const CacheKey& key) {
    const std::lock_guard lock(cache_mutex);
    if (const auto it = cache.find(key.text()); it != cache.end()) {
        return it->second;
    }
    return std::nullopt;
}

void cache_store(const CacheKey& key, std::any value) {
    const std::lock_guard lock(cache_mutex);
    cache.insert_or_assign(key.text(), std::move(value));
}

void flush_cache() {
    const std::lock_guard lock(cache_mutex);
    cache.clear();
}

}  // namespace vantel
