#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>

namespace luzo::_rt {

// Memory for objects of one size that one thread makes and others free, as the entries a pipeline
// hands from thread to thread: a block freed on another thread goes back to the pool of the
// thread that made it, which makes its next objects in it, instead of to the allocator of the
// freeing thread, one of the allocator's costliest paths. Each thread has a pool of its own per
// LuzoHomePool; a thread's pool outlives it and is taken over by a later thread, and a block freed
// while its pool has no thread goes back to the allocator. One LuzoHomePool per kind of object,
// made once for the process (a static).
class LuzoHomePool {
public:
    explicit LuzoHomePool(size_t size) : size_(size) {}
    LuzoHomePool(const LuzoHomePool&) = delete;
    LuzoHomePool& operator=(const LuzoHomePool&) = delete;

    // A block of at least size bytes (aligned as operator new aligns); any other size is the
    // allocator's, and release still takes it. Raises std::bad_alloc as operator new does.
    void* allocate(size_t size);
    // From any thread; null is ignored.
    static void release(void* block) noexcept;

    // The blocks this thread's pool holds for its next objects; for inspection.
    size_t heldByThisThread();

    struct Home;

private:
    Home* _homeOfThisThread();

    const size_t size_;
    std::mutex mutex_;
    // Every pool of this kind ever made, kept for the process.
    Home* homes_ = nullptr;
};

}  // namespace luzo::_rt
