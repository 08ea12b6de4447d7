#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

namespace _kiv::proto::msg::filter {

// The process's store of large message buffers (receive blocks, encrypted sections), so that a
// connection moving one message after another reuses the same memory instead of taking fresh
// pages from the kernel for each. Blocks are plain heap blocks: one that is never handed back
// may still be released with free(). A block handed back is wiped first, since it may have held
// plaintext, and kept only while the store stays within its bounds. Thread safe.
class KivpMessageBufferPool {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::msg::filter::KivpMessageBufferPool";
    // Smaller blocks come and go through the heap alone, which serves them well.
    static constexpr size_t MIN_POOLED_ = 32 * 1024;
    // New blocks are rounded up to this, so that messages of nearly one size share blocks.
    static constexpr size_t GRANULE_ = 16 * 1024;
    // Enough for the blocks several connections' stage queues hold (4 MiB each) while they are full.
    static constexpr size_t MAX_BLOCKS_ = 1024;
    static constexpr size_t MAX_BYTES_ = 96 * 1024 * 1024;

    KivpMessageBufferPool() = default;
    KivpMessageBufferPool(const KivpMessageBufferPool&) = delete;
    KivpMessageBufferPool& operator=(const KivpMessageBufferPool&) = delete;
    ~KivpMessageBufferPool();

    static KivpMessageBufferPool& shared();

    // A block of at least length bytes, kept or new; null when the heap has none. Its usable
    // length goes to capacity.
    void* acquire(size_t length, size_t* capacity);
    // A kept block of at least length bytes, or null: never takes new memory, so a length a peer
    // declared may ask for it before any of its bytes arrived.
    void* acquireKept(size_t length, size_t* capacity);
    // Hands a block of the given capacity back: it is wiped, then kept or freed. Null is ignored.
    // Only a block that never held anything but bytes as they cross the wire (an encrypted
    // section) may skip the wipe.
    void release(void* block, size_t capacity, bool wipe = true) noexcept;

    size_t _kept_blocks();
    size_t _kept_bytes();
    // Frees every kept block.
    void _clear() noexcept;

private:
    void* _take(size_t length, size_t* capacity);

    std::mutex mutex_;
    // Kept blocks by capacity, each size's in the order they came back.
    std::map<size_t, std::vector<void*>> kept_;
    size_t keptBlocks_ = 0;
    size_t keptBytes_ = 0;
};

}  // namespace _kiv::proto::msg::filter
