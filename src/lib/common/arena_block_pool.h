#pragma once

// Memory blocks that freed arenas give back, kept for the next arena: a
// command that parses a second answer as big as its snapshot, after freeing
// the snapshot, then writes into pages already mapped instead of having the
// system map and zero hundreds of megabytes again.

#include <cstddef>
#include <map>
#include <mutex>

namespace vantel {

class ArenaBlockPool {
public:
    ArenaBlockPool() = default;
    ArenaBlockPool(const ArenaBlockPool&) = delete;
    ArenaBlockPool& operator=(const ArenaBlockPool&) = delete;
    ~ArenaBlockPool();

    // The smallest kept block that holds `size` bytes, or a fresh one.
    void* allocate(std::size_t size);
    // Kept while the pool keeps blocks; freed otherwise. `block` came from
    // allocate, `size` is what was asked for.
    void deallocate(void* block, std::size_t size);

    // Whether given-back blocks are kept. Keeping ends with the last of
    // nested starts; the kept blocks are freed then.
    void start_keeping();
    void stop_keeping();

    std::size_t kept_blocks() const;
    std::size_t kept_bytes() const;  // what the kept blocks can hold

private:
    void free_kept();

    mutable std::mutex mutex_;
    int keepers_ = 0;
    std::multimap<std::size_t, void*> kept_;  // capacity -> block
    std::size_t kept_bytes_ = 0;
};

}  // namespace vantel
