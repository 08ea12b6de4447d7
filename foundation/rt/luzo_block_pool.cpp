/*
 * Keeps freed blocks of one size on a list that works as a stack, so take returns the block given
 * back last. The mutex guards that list, while calls to the allocator are made outside it. Under
 * the address sanitizer a block is poisoned for as long as it is on the list.
 */
#include "foundation/rt/luzo_block_pool.h"

#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define LUZO_POOL_POISON_(block, size) ASAN_POISON_MEMORY_REGION(block, size)
#define LUZO_POOL_UNPOISON_(block, size) ASAN_UNPOISON_MEMORY_REGION(block, size)
#else
#define LUZO_POOL_POISON_(block, size) ((void)(block), (void)(size))
#define LUZO_POOL_UNPOISON_(block, size) ((void)(block), (void)(size))
#endif

namespace luzo::_rt {

LuzoBlockPool::LuzoBlockPool(size_t blockSize, size_t keep) : blockSize_(blockSize), keep_(keep) {
    // Room for every kept block up front: giving one back never allocates.
    free_.reserve(keep);
}

LuzoBlockPool::~LuzoBlockPool() {
    for (void* block : free_) {
        // The block was poisoned when it was kept, so it is opened again before it goes back to
        // the allocator.
        LUZO_POOL_UNPOISON_(block, blockSize_);
        ::operator delete(block);
    }
}

void* LuzoBlockPool::take() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (!free_.empty()) {
            void* block = free_.back();
            free_.pop_back();
            LUZO_POOL_UNPOISON_(block, blockSize_);
            return block;
        }
    }
    return ::operator new(blockSize_);
}

void LuzoBlockPool::give(void* block) noexcept {
    if (block == nullptr) {
        return;
    }
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (free_.size() < keep_) {
            // Poisoning happens under the lock and before the block is listed; done later, it
            // could hit a block another thread had already taken.
            LUZO_POOL_POISON_(block, blockSize_);
            free_.push_back(block);
            return;
        }
    }
    ::operator delete(block);
}

// The count can be out of date as soon as the lock is released.
size_t LuzoBlockPool::kept() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return free_.size();
}

}  // namespace luzo::_rt
