#include "protocol/messages/filter/kivp_message_buffer_pool.h"

#include <cstdlib>

#include "foundation/cutil/luzo_wipe.h"

namespace _kiv::proto::msg::filter {

KivpMessageBufferPool::~KivpMessageBufferPool() { _clear(); }

KivpMessageBufferPool& KivpMessageBufferPool::shared() {
    // Never destroyed: messages released by threads still running at exit hand blocks back.
    static auto* pool = new KivpMessageBufferPool();
    return *pool;
}

void* KivpMessageBufferPool::_take(size_t length, size_t* capacity) {
    // The smallest kept block that fits, and not one far larger than asked for; of those the one
    // handed back last, whose bytes are likeliest still in a cache.
    std::lock_guard<std::mutex> lock(mutex_);
    const auto fits = kept_.lower_bound(length);
    if (fits == kept_.end() || fits->first / 2 > length + GRANULE_) {
        return nullptr;
    }
    void* bytes = fits->second.back();
    *capacity = fits->first;
    fits->second.pop_back();
    if (fits->second.empty()) {
        kept_.erase(fits);
    }
    --keptBlocks_;
    keptBytes_ -= *capacity;
    return bytes;
}

void* KivpMessageBufferPool::acquireKept(size_t length, size_t* capacity) {
    if (length < MIN_POOLED_ || capacity == nullptr) {
        return nullptr;
    }
    return _take(length, capacity);
}

void* KivpMessageBufferPool::acquire(size_t length, size_t* capacity) {
    size_t got = 0;
    if (length >= MIN_POOLED_) {
        void* kept = _take(length, &got);
        if (kept != nullptr) {
            if (capacity != nullptr) {
                *capacity = got;
            }
            return kept;
        }
        got = length <= SIZE_MAX - GRANULE_ ? (length + GRANULE_ - 1) / GRANULE_ * GRANULE_ : length;
    } else {
        got = length == 0 ? 1 : length;
    }
    void* bytes = std::malloc(got);
    if (bytes != nullptr && capacity != nullptr) {
        *capacity = got;
    }
    return bytes;
}

void KivpMessageBufferPool::release(void* block, size_t capacity, bool wipe) noexcept {
    if (block == nullptr) {
        return;
    }
    if (wipe && capacity != 0) {
        luzo_wipe(block, capacity);
    }
    if (capacity < MIN_POOLED_) {
        std::free(block);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (keptBlocks_ < MAX_BLOCKS_ && keptBytes_ + capacity <= MAX_BYTES_) {
            try {
                std::vector<void*>& blocks = kept_[capacity];
                try {
                    blocks.push_back(block);
                } catch (...) {
                    // A size with no block left is not kept, so that every size taken has one.
                    if (blocks.empty()) {
                        kept_.erase(capacity);
                    }
                    throw;
                }
                ++keptBlocks_;
                keptBytes_ += capacity;
                return;
            } catch (...) {
                // No room to note it: it goes back to the heap below.
            }
        }
    }
    std::free(block);
}

size_t KivpMessageBufferPool::_kept_blocks() {
    std::lock_guard<std::mutex> lock(mutex_);
    return keptBlocks_;
}

size_t KivpMessageBufferPool::_kept_bytes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return keptBytes_;
}

void KivpMessageBufferPool::_clear() noexcept {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& [capacity, blocks] : kept_) {
        for (void* block : blocks) {
            std::free(block);
        }
    }
    kept_.clear();
    keptBlocks_ = 0;
    keptBytes_ = 0;
}

}  // namespace _kiv::proto::msg::filter
