/*
 * Hands out malloc'ed blocks and, while at least one keeper is registered, files given-back blocks
 * in a map ordered by capacity instead of freeing them. allocate searches that map before it turns
 * to malloc; the last stop_keeping or the destructor frees what is left in it. One mutex guards
 * the map, the byte total and the keeper count, while blocks are malloc'ed and freed outside it.
 */
#include "lib/common/arena_block_pool.h"

#include <cstdlib>
#include <new>

#include <sanitizer/asan_interface.h>

namespace vantel {

namespace {

// Each block starts with its capacity, so that a block handed out for a
// smaller request is kept again at its full size. The header keeps the
// usable part aligned as malloc's memory is.
constexpr std::size_t kHeader = alignof(std::max_align_t) > sizeof(std::size_t) ? alignof(std::max_align_t)
                                                                               : sizeof(std::size_t);

// The block must be a pointer that allocate returned, since the header is expected right before
// it.
char* base_of(void* block) {
    return static_cast<char*>(block) - kHeader;
}

std::size_t capacity_of(void* block) {
    return *reinterpret_cast<std::size_t*>(base_of(block));
}

}  // namespace

ArenaBlockPool::~ArenaBlockPool() {
    free_kept();
}

void* ArenaBlockPool::allocate(std::size_t size) {
    {
        std::lock_guard lock(mutex_);
        if (const auto it = kept_.lower_bound(size); it != kept_.end()) {
            void* block = it->second;
            kept_bytes_ -= it->first;
            kept_.erase(it);
            // The whole capacity is opened, not just the requested size. The header itself is
            // never poisoned, so the capacity can be read while the block is still closed.
            ASAN_UNPOISON_MEMORY_REGION(block, capacity_of(block));
            return block;
        }
    }
    // Without this check kHeader + size could wrap around and malloc would return a block far too
    // small.
    if (size > static_cast<std::size_t>(-1) - kHeader) {
        throw std::bad_alloc();
    }
    char* base = static_cast<char*>(std::malloc(kHeader + size));
    if (base == nullptr) {
        throw std::bad_alloc();
    }
    *reinterpret_cast<std::size_t*>(base) = size;
    return base + kHeader;
}

void ArenaBlockPool::deallocate(void* block, std::size_t /*size*/) {
    if (block == nullptr) {
        return;
    }
    {
        std::lock_guard lock(mutex_);
        if (keepers_ > 0) {
            const std::size_t capacity = capacity_of(block);
            // In an address sanitizer build, a use of the block after it was given back is now
            // reported, though its memory is not freed.
            ASAN_POISON_MEMORY_REGION(block, capacity);
            kept_.emplace(capacity, block);
            kept_bytes_ += capacity;
            return;
        }
    }
    std::free(base_of(block));
}

void ArenaBlockPool::start_keeping() {
    std::lock_guard lock(mutex_);
    ++keepers_;
}

void ArenaBlockPool::stop_keeping() {
    {
        std::lock_guard lock(mutex_);
        // A stop without a start returns here, so the count never drops below zero. Of two nested
        // starts, the first stop leaves 1 and returns too.
        if (keepers_ == 0 || --keepers_ > 0) {
            return;
        }
    }
    free_kept();
}

std::size_t ArenaBlockPool::kept_blocks() const {
    std::lock_guard lock(mutex_);
    return kept_.size();
}

std::size_t ArenaBlockPool::kept_bytes() const {
    std::lock_guard lock(mutex_);
    return kept_bytes_;
}

void ArenaBlockPool::free_kept() {
    // The map is swapped out under the lock and freed after it, so other threads see an empty pool
    // and do not wait for the frees.
    std::multimap<std::size_t, void*> kept;
    {
        std::lock_guard lock(mutex_);
        kept.swap(kept_);
        kept_bytes_ = 0;
    }
    for (const auto& [capacity, block] : kept) {
        std::free(base_of(block));
    }
}

}  // namespace vantel
