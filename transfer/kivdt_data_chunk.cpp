#include "transfer/kivdt_data_chunk.h"

#include <cerrno>
#include <chrono>
#include <cstring>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "foundation/rt/luzo_brief_lock.h"
#include "foundation/rt/luzo_wake_batch.h"

namespace _kiv::driver::transfer {

namespace lr = ::luzo::_rt;

void KivdtDataChunk::_setData(void* bytes, uint64_t offset, uint64_t dataLength, bool runtimeBuffer, bool owned,
                              int32_t mallocType, bool mallocCache, uint64_t bufferLength) {
    if (::_kiv::_rt::KivAlignmentAwareBuffer::isAlignedMemoryAllocation(mallocType)) {
        if (bytes != nullptr && bufferLength == 0) {
            throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__);
        }
        buffer_.setup(mallocType, mallocCache, bytes, bufferLength, dataLength, runtimeBuffer, owned);
    } else {
        buffer_.setup(bytes, dataLength, runtimeBuffer, owned);
    }
    dataOffset_ = offset;
}

void KivdtDataChunk::setFileHash(uint8_t algorithm, const void* bytes, uint64_t size) {
    if (bytes == nullptr || size == 0) {
        return;
    }
    if (size > FILE_HASH_CAPACITY_) {
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__, "A file digest is longer than its field.");
    }
    std::memcpy(fileHash_, bytes, size);
    fileHashSize_ = size;
    fileHashAlgorithm_ = algorithm;
}

KivdtDataChunkQueue::~KivdtDataChunkQueue() {
    for (KivdtDataChunk* chunk : chunks_) {
        delete chunk;
    }
    chunks_.clear();
}

void KivdtDataChunkQueue::setCapacity(uint64_t bytes) {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        capacity_ = bytes;
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "set_capacity done (%llu).", static_cast<unsigned long long>(bytes));
}

void KivdtDataChunkQueue::setupMaxBufferSizeLimit(bool channelBonding, bool encryption, bool compression, bool sender,
                                                  bool asyncLinux) {
    std::lock_guard<std::mutex> guard(mutex_);
    const int factor = ((channelBonding || encryption || compression) ? 1 : 0) + (sender ? 1 : 0) + (asyncLinux ? 1 : 0);
    const int previous = limitation_.getFactor();
    limitation_.setFactor(factor);
    limitation_.setMark("data_chunk_queue");
    if (factor != previous) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__,
                      "max_buffer_size_limit_factor[data_chunk_queue] updated %d (limit %lld in bytes, "
                      "channel_bonding %d, encryption %d, compression %d, sender %d, async_linux %d)",
                      factor, limitation_.getLimit(), channelBonding ? 1 : 0, encryption ? 1 : 0, compression ? 1 : 0,
                      sender ? 1 : 0, asyncLinux ? 1 : 0);
    }
}

bool KivdtDataChunkQueue::_hasRoom(const char* name) {
    return currentBytes_ < capacity_ && limitation_.moreThan(static_cast<unsigned long long>(currentBytes_), name);
}

bool KivdtDataChunkQueue::offer(KivdtDataChunk* chunk) {
    if (chunk == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    {
        // Producer and consumer meet here for every chunk: a short spin before sleeping on it,
        // and the waiter woken once the lock is free.
        ::luzo::_rt::LuzoBriefLock guard(mutex_);
        if (!_hasRoom("offer")) {
            _refused();
            return false;
        }
        const bool wasEmpty = chunks_.empty();
        chunks_.push_back(chunk);
        ++count_;
        currentBytes_ += chunk->getDataSize();
        // A consumer finds every later chunk when it polls for the first; only that one wakes it.
        if (wasEmpty) {
            handOff_.arrived();
        }
    }
    cond_.notify_one();
    return true;
}

void KivdtDataChunkQueue::_refused() {
    if (refusedAt_ == 0) {
        refusedAt_ = currentBytes_ != 0 ? currentBytes_ : 1;
    }
}

KivdtDataChunk* KivdtDataChunkQueue::poll() {
    KivdtDataChunk* head = nullptr;
    bool room = false;
    {
        ::luzo::_rt::LuzoBriefLock guard(mutex_);
        if (!chunks_.empty()) {
            head = chunks_.front();
            chunks_.pop_front();
            --count_;
            currentBytes_ -= head->getDataSize();
        }
        // A producer the queue refused hears of room once half of what stood then has gone, or
        // all of it: told of each chunk taken, it offered one, met a full queue and slept again,
        // two wake-ups per chunk while the writer was the slower.
        room = refusedAt_ != 0 && (chunks_.empty() || currentBytes_ <= refusedAt_ / 2);
        if (room) {
            refusedAt_ = 0;
            handOff_.left();
        }
    }
    if (room) {
        cond_.notify_all();
    }
    return head;
}

void KivdtDataChunkQueue::waitForOffer(uint32_t microseconds) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (_hasRoom("wait")) {
        return;
    }
    _refused();
    const long long wait = static_cast<int32_t>(microseconds) <= 0 ? DEFAULT_WAIT_MICROSECONDS_ : microseconds;
    // The room comes from a consumer that may still wait for this thread's held wake-up.
    ::luzo::_rt::LuzoWakeBatch::ringHeld();
    // One wait: a wake-up by poll or offer, spurious or not, ends it and the producer tries again.
    cond_.wait_for(lock, std::chrono::microseconds(wait));
}

size_t KivdtDataChunkQueue::size() {
    std::lock_guard<std::mutex> guard(mutex_);
    return count_;
}

uint64_t KivdtDataChunkQueue::getCurrentBytes() {
    std::lock_guard<std::mutex> guard(mutex_);
    return currentBytes_;
}

void KivdTransferIOManagedContext::_now(struct timeval* tv, int32_t line) {
    if (clock_(tv) != 0) {
        const int error = errno;
        _LUZOLogUnexpected(CLAZZ, 0, line, "Internal error.");
        throw lr::LuzoStdException(CLAZZ, line, static_cast<int32_t>(error));
    }
}

void KivdTransferIOManagedContext::setBandwidthManagement(int64_t bitsPerSecond) {
    std::lock_guard<std::mutex> guard(mutex_);
    struct timeval now {};
    _now(&now, __LINE__);
    limit_ = bitsPerSecond;
    budget_ = bitsPerSecond == -1 ? 0 : (bitsPerSecond >> 5);
    periodStart_ = now;
    if (bitsPerSecond >= 0) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "set_bw_manager limit set %lld bps", static_cast<long long>(bitsPerSecond));
    }
}

bool KivdTransferIOManagedContext::isBandwidthManaged() {
    std::lock_guard<std::mutex> guard(mutex_);
    return limit_ != -1;
}

uint32_t KivdTransferIOManagedContext::acquire(int32_t n) {
    if (n < 0) {
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__, "Invalid acquiring request to consume transport.");
    }
    std::lock_guard<std::mutex> guard(mutex_);
    // The period is tested before the grant, so the first request after a period ends draws on the
    // refilled budget instead of being turned away once more.
    struct timeval now {};
    _now(&now, __LINE__);
    const long long passed = ::_kiv::transport::_kivtMicrosecondsBetween(periodStart_, now);
    if (passed >= PERIOD_MICROSECONDS_ || passed < 0) {
        if (limit_ != -1) {
            budget_ = limit_ >> 5;
        }
        periodStart_ = now;
    }
    int64_t grant = n;
    if (limit_ != -1) {
        grant = budget_ <= 0 ? 0 : (n < budget_ ? n : budget_);
        budget_ -= grant;
    }
    return static_cast<uint32_t>(grant);
}

}  // namespace _kiv::driver::transfer
