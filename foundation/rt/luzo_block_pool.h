#pragma once

#include <cstddef>
#include <mutex>
#include <new>
#include <vector>

namespace luzo::_rt {

// Blocks of one size, given back and taken again across threads. An object made on one thread
// and deleted on another, and too large for the allocator's per-thread cache, otherwise costs an
// arena lock on every delete, which the making thread then waits for. A pool keeps up to `keep`
// freed blocks; the others go back to the allocator. A block in the pool is poisoned for the
// address sanitizer, so a use after delete is still caught.
class LuzoBlockPool {
public:
    LuzoBlockPool(size_t blockSize, size_t keep);
    LuzoBlockPool(const LuzoBlockPool&) = delete;
    LuzoBlockPool& operator=(const LuzoBlockPool&) = delete;
    ~LuzoBlockPool();

    // A block of blockSize() bytes; std::bad_alloc as operator new.
    void* take();
    // A block this pool gave out.
    void give(void* block) noexcept;
    size_t blockSize() const { return blockSize_; }
    // Blocks kept for reuse now; for inspection.
    size_t kept() const;

private:
    const size_t blockSize_;
    const size_t keep_;
    mutable std::mutex mutex_;
    std::vector<void*> free_;
};

// The class-level allocation of a T through a pool of its own; a T derives from
// LuzoPooledBlocks<T>. A subclass of another size goes to the allocator as usual.
template <class T, size_t Keep = 512>
class LuzoPooledBlocks {
public:
    static void* operator new(size_t size) { return size == sizeof(T) ? _pool().take() : ::operator new(size); }
    static void operator delete(void* block, size_t size) noexcept {
        if (size == sizeof(T)) {
            _pool().give(block);
        } else {
            ::operator delete(block);
        }
    }

private:
    static LuzoBlockPool& _pool() {
        // Never destroyed: an object may still be deleted while the process ends.
        static LuzoBlockPool* pool = new LuzoBlockPool(sizeof(T), Keep);
        return *pool;
    }
};

}  // namespace luzo::_rt
