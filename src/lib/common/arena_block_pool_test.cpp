/*
 * Checks which block the pool hands out, which capacity it remembers for it, and when it keeps
 * blocks at all. The tests watch the pool from outside, by comparing pointers and reading
 * kept_blocks and kept_bytes. In the table tests each case gets a pool of its own, so no kept
 * block carries over to the next case.
 */
#include "lib/common/arena_block_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace vantel {
namespace {

constexpr std::size_t kKiB = 1024;

TEST(ArenaBlockPool, HandsOutTheSmallestKeptBlockThatHoldsTheRequest) {
    struct Case {
        std::string name;
        std::vector<std::size_t> given_back;  // sizes of blocks allocated, then given back in this order
        std::size_t request;
        std::optional<std::size_t> reused;  // size of the kept block handed out; none for a fresh block
    };
    const std::vector<Case> cases = {
        {"nothing kept", {}, 64 * kKiB, std::nullopt},
        {"the same size", {64 * kKiB}, 64 * kKiB, 64 * kKiB},
        {"of several sizes, the equal one", {8192 * kKiB, 64 * kKiB, 1024 * kKiB}, 1024 * kKiB, 1024 * kKiB},
        {"of several sizes, the next larger one", {8192 * kKiB, 64 * kKiB, 1024 * kKiB}, 100 * kKiB, 1024 * kKiB},
        {"of several sizes, the largest", {8192 * kKiB, 64 * kKiB, 1024 * kKiB}, 8192 * kKiB, 8192 * kKiB},
        {"of two of one size", {64 * kKiB, 64 * kKiB, 128 * kKiB}, 64 * kKiB, 64 * kKiB},
        {"one byte larger than any kept", {64 * kKiB, 1024 * kKiB}, 1024 * kKiB + 1, std::nullopt},
        {"an empty request", {64 * kKiB}, 0, 64 * kKiB},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ArenaBlockPool pool;
        pool.start_keeping();
        std::vector<void*> blocks;
        std::size_t kept_bytes = 0;
        // All blocks are allocated before the first is given back. Otherwise a later allocation
        // could reuse an earlier block, and fewer would be kept than the case lists.
        for (const std::size_t size : c.given_back) {
            blocks.push_back(pool.allocate(size));
            kept_bytes += size;
        }
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            pool.deallocate(blocks[i], c.given_back[i]);
        }
        ASSERT_EQ(pool.kept_blocks(), blocks.size());
        ASSERT_EQ(pool.kept_bytes(), kept_bytes);

        void* block = pool.allocate(c.request);
        ASSERT_NE(block, nullptr);
        // The whole request is usable (a sanitizer build checks the bounds).
        std::memset(block, 0xA5, c.request);
        if (c.reused) {
            // With two kept blocks of one size either may be handed out, so the pointer is looked
            // up among all blocks of that size.
            std::vector<void*> of_size;
            for (std::size_t i = 0; i < blocks.size(); ++i) {
                if (c.given_back[i] == *c.reused) {
                    of_size.push_back(blocks[i]);
                }
            }
            EXPECT_NE(std::find(of_size.begin(), of_size.end(), block), of_size.end());
            EXPECT_EQ(pool.kept_blocks(), blocks.size() - 1);
            // The total drops by the block's capacity, not by the request: the 100 KiB request
            // takes the 1024 KiB block, and 9280 KiB become 8256 KiB.
            EXPECT_EQ(pool.kept_bytes(), kept_bytes - *c.reused);
        } else {
            // The kept blocks are still allocated, so a fresh block cannot share an address with
            // one of them.
            for (void* kept : blocks) {
                EXPECT_NE(block, kept);
            }
            EXPECT_EQ(pool.kept_blocks(), blocks.size());
            EXPECT_EQ(pool.kept_bytes(), kept_bytes);
        }
        pool.deallocate(block, c.request);
        pool.stop_keeping();
    }
}

TEST(ArenaBlockPool, BlockHandedOutForLessIsKeptAgainAtItsFullSize) {
    ArenaBlockPool pool;
    pool.start_keeping();
    void* big = pool.allocate(1024 * kKiB);
    pool.deallocate(big, 1024 * kKiB);
    void* small = pool.allocate(64 * kKiB);
    // The pool holds only the large block, so the smaller request has to get it.
    ASSERT_EQ(small, big);
    pool.deallocate(small, 64 * kKiB);
    // The give-back named 64 KiB, but the header's capacity counts. Were the block filed under 64
    // KiB, the next request for 1024 KiB would miss it.
    EXPECT_EQ(pool.kept_bytes(), 1024 * kKiB);
    void* again = pool.allocate(1024 * kKiB);
    EXPECT_EQ(again, big);
    std::memset(again, 0x5A, 1024 * kKiB);
    pool.deallocate(again, 1024 * kKiB);
    pool.stop_keeping();
}

TEST(ArenaBlockPool, KeepsOnlyWhileSomeoneKeeps) {
    struct Case {
        std::string name;
        int starts;
        int stops;  // before the block is given back
        std::size_t kept;
    };
    // In the last case the count goes 1, 0, 0, 0: surplus stops are ignored and nothing is kept.
    const std::vector<Case> cases = {
        {"never started", 0, 0, 0},
        {"started", 1, 0, 1},
        {"started and stopped", 1, 1, 0},
        {"nested, one of two stopped", 2, 1, 1},
        {"nested, both stopped", 2, 2, 0},
        {"stopped more often than started", 1, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ArenaBlockPool pool;
        for (int i = 0; i < c.starts; ++i) {
            pool.start_keeping();
        }
        void* block = pool.allocate(64 * kKiB);
        // The stops come while the block is handed out, so the keeper count at the give-back
        // decides, not the one at the allocation.
        for (int i = 0; i < c.stops; ++i) {
            pool.stop_keeping();
        }
        pool.deallocate(block, 64 * kKiB);
        EXPECT_EQ(pool.kept_blocks(), c.kept);
        EXPECT_EQ(pool.kept_bytes(), c.kept * 64 * kKiB);
    }
}

TEST(ArenaBlockPool, LastStopFreesWhatIsKept) {
    ArenaBlockPool pool;
    pool.start_keeping();
    pool.start_keeping();
    for (const std::size_t size : {64 * kKiB, 128 * kKiB, 8192 * kKiB}) {
        // The sizes rise, so each request is larger than any block kept so far and needs a fresh
        // one. In falling order the 8192 KiB block would serve all three requests and only one
        // block would be kept.
        pool.deallocate(pool.allocate(size), size);
    }
    pool.stop_keeping();
    // One of the two starts is still open, so all three blocks stay.
    EXPECT_EQ(pool.kept_blocks(), 3u);
    pool.stop_keeping();
    EXPECT_EQ(pool.kept_blocks(), 0u);
    EXPECT_EQ(pool.kept_bytes(), 0u);
    // A start after the last stop keeps again.
    pool.start_keeping();
    // No stop follows; the pool's destructor frees this block.
    pool.deallocate(pool.allocate(64 * kKiB), 64 * kKiB);
    EXPECT_EQ(pool.kept_blocks(), 1u);
}

}  // namespace
}  // namespace vantel
