/*
 * Checks which lookups of the request cache compute a value and which reuse a stored one. The
 * fixture's computation returns a growing counter, so the number a lookup gives tells which
 * computation produced it.
 */
#include "lib/transport/request_cache.h"

#include <stdexcept>

#include <gtest/gtest.h>

namespace vantel {
namespace {

class RequestCacheTest : public ::testing::Test {
protected:
    // The cache outlives each test and several tests use the key "name", so an entry left behind
    // would change their counts.
    void SetUp() override { flush_cache(); }
    void TearDown() override { flush_cache(); }

    // Caches a counter value under the key; returns what the cache gives.
    int lookup(const CacheKey& key, bool enabled = true) {
        return *cached<int>(key, enabled, [this] { return ++computed; });
    }

    int computed = 0;
};

TEST_F(RequestCacheTest, ParameterMapsMatchWhateverTheInsertionOrder) {
    const UrlParams forward{{"enums", "1"}, {"merge", "0"}, {"node_id", "1,2"}};
    const UrlParams backward{{"node_id", "1,2"}, {"merge", "0"}, {"enums", "1"}};
    EXPECT_EQ(CacheKey("fetch").add("p").add(forward).text(), CacheKey("fetch").add("p").add(backward).text());

    EXPECT_EQ(lookup(CacheKey("fetch").add("p").add(forward)), 1);
    // A second computation would return 2, so 1 proves that the reordered map found the first
    // entry.
    EXPECT_EQ(lookup(CacheKey("fetch").add("p").add(backward)), 1);
    EXPECT_EQ(computed, 1);
}

TEST_F(RequestCacheTest, DifferentKeysDoNotCollide) {
    // The first two keys would both read "fetchabc" if their parts were simply joined; the next
    // two differ only in absent against empty.
    const CacheKey keys[] = {
        CacheKey("fetch").add("ab").add("c"),
        CacheKey("fetch").add("a").add("bc"),
        CacheKey("fetch").add("a").add_absent(),
        CacheKey("fetch").add("a").add(""),
        CacheKey("fetch").add("a").add(UrlParams{{"x", "1"}}),
        CacheKey("fetch").add("a").add(UrlParams{{"x", "2"}}),
        CacheKey("other").add("a").add(UrlParams{{"x", "2"}}),
    };
    for (std::size_t i = 0; i < std::size(keys); ++i) {
        // A key that matched an earlier one would return that key's smaller number instead of i +
        // 1.
        EXPECT_EQ(lookup(keys[i]), static_cast<int>(i + 1)) << "key " << i;
    }
}

TEST_F(RequestCacheTest, DisabledCallsNeitherReadNorStore) {
    const CacheKey key("name");
    EXPECT_EQ(lookup(key, false), 1);
    EXPECT_EQ(lookup(key), 2);         // nothing was stored
    EXPECT_EQ(lookup(key, false), 3);  // the stored value is not read
    EXPECT_EQ(lookup(key), 2);
}

TEST_F(RequestCacheTest, FlushForcesANewCall) {
    const CacheKey key("name");
    EXPECT_EQ(lookup(key), 1);
    flush_cache();
    EXPECT_EQ(lookup(key), 2);
    EXPECT_EQ(lookup(key), 2);
}

TEST_F(RequestCacheTest, FailureStoresNothing) {
    const CacheKey key("name");
    EXPECT_THROW(cached<int>(key, true, []() -> int { throw std::runtime_error("down"); }), std::runtime_error);
    // The throwing computation never touches the counter, so 1 means that this lookup found no
    // entry and computed its own.
    EXPECT_EQ(lookup(key), 1);
}

}  // namespace
}  // namespace vantel
