#pragma once

#include <sys/time.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <list>
#include <mutex>

#include "driver/kivd_wakeup.h"
#include "protocol/session/kivp_session_memory_limitation.h"
#include "runtime/kiv_alignment_aware_buffer.h"
#include "transport/kivt_clock.h"

namespace _kiv::driver::transfer {

// File data in flight; each side derives its own.
class KivdtDataChunk {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::KivdDataChunk";
    static constexpr size_t FILE_HASH_CAPACITY_ = 256;

    KivdtDataChunk() = default;
    KivdtDataChunk(const KivdtDataChunk&) = delete;
    KivdtDataChunk& operator=(const KivdtDataChunk&) = delete;
    virtual ~KivdtDataChunk() = default;

    virtual void setFileSequence(uint32_t sequence) { fileSequence_ = sequence; }
    virtual uint32_t getFileSequence() const { return fileSequence_; }
    virtual int getDataPtrMallocType() const { return buffer_.getMallocType(); }
    virtual bool getDataPtrMallocCache() const { return buffer_.getMallocCache(); }
    virtual void* getDataPtr() const { return buffer_.getBufferPtr(); }
    virtual uint64_t getDataOffset() const { return dataOffset_; }
    virtual uint64_t getDataSize() const { return buffer_.getDataLength(); }
    // 0 for a plain buffer.
    virtual uint64_t getDataSizeAligned() const { return buffer_.isAligned() ? buffer_.getBufferLength() : 0; }
    virtual uint8_t getHashAlgorithm() const { return hashAlgorithm_; }
    virtual const void* getHashPtr() const { return hash_; }
    virtual uint64_t getHashSize() const { return hashSize_; }
    virtual bool hasFin() const { return fin_; }
    virtual void setFin(uint64_t finFileSize) {
        fin_ = true;
        finFileSize_ = finFileSize;
    }
    virtual uint64_t getFinFileSize() const { return finFileSize_; }
    virtual void clearFin() {
        fin_ = false;
        finFileSize_ = 0;
    }
    // Nothing changes for a null digest or size 0; a digest longer than the field raises
    // LuzoIllegalArgumentException.
    virtual void setFileHash(uint8_t algorithm, const void* bytes, uint64_t size);
    virtual uint8_t getFileHashAlgorithm() const { return fileHashAlgorithm_; }
    virtual const void* getFileHashPtr() const { return fileHash_; }
    virtual uint64_t getFileHashSize() const { return fileHashSize_; }
    virtual bool hasOperation() const { return operation_; }
    virtual void setOperation() { operation_ = true; }
    virtual void clearOperation() { operation_ = false; }

    void setSparseHole(uint32_t hole) { sparseHole_ = hole; }
    void setSparseHoleAndDataOffset(uint32_t hole, uint64_t offset) {
        sparseHole_ = hole;
        dataOffset_ = offset;
    }
    uint32_t getSparseHole() const { return sparseHole_; }

protected:
    // runtimeBuffer: the buffer goes back to the runtime's payload memory; owned: the chunk frees it.
    void _setData(void* bytes, uint64_t offset, uint64_t dataLength, bool runtimeBuffer, bool owned,
                  int32_t mallocType, bool mallocCache, uint64_t bufferLength);
    // Hands the data buffer over; the chunk no longer frees it.
    void* _takeData() { return buffer_.takeBufferPtr(); }
    // The digest bytes are borrowed, not copied.
    void _setHash(uint8_t algorithm, const void* bytes, uint64_t size) {
        hashAlgorithm_ = algorithm;
        hash_ = bytes;
        hashSize_ = size;
    }

private:
    ::_kiv::_rt::KivAlignmentAwareBuffer buffer_;
    uint8_t hashAlgorithm_ = 0;
    const void* hash_ = nullptr;
    uint64_t hashSize_ = 0;
    uint32_t fileSequence_ = 0;
    uint64_t dataOffset_ = 0;
    bool fin_ = false;
    uint64_t finFileSize_ = 0;
    uint8_t fileHashAlgorithm_ = 0;
    unsigned char fileHash_[FILE_HASH_CAPACITY_] = {};
    uint64_t fileHashSize_ = 0;
    bool operation_ = false;
    uint32_t sparseHole_ = 0;
};

// The bounded queue between a chunk producer and its consumer; owns the chunks it holds.
class KivdtDataChunkQueue {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::KivdtDataChunkQueue";
    static constexpr uint64_t DEFAULT_CAPACITY_ = 0x40000000ULL;
    static constexpr long long DEFAULT_WAIT_MICROSECONDS_ = 16000;

    KivdtDataChunkQueue() = default;
    KivdtDataChunkQueue(const KivdtDataChunkQueue&) = delete;
    KivdtDataChunkQueue& operator=(const KivdtDataChunkQueue&) = delete;
    virtual ~KivdtDataChunkQueue();

    // Both before the threads start.
    void setCapacity(uint64_t bytes);
    void setupMaxBufferSizeLimit(bool channelBonding, bool encryption, bool compression, bool sender,
                                 bool asyncLinux);

    // Accepted while the bytes queued before it are below the capacity and the memory limit, so
    // one chunk may carry the queue past them. A null chunk raises LuzoNullPointerException.
    bool offer(KivdtDataChunk* chunk);
    // Null when empty. Once an offer or a wait found no room, the poll that takes the queue to
    // half of what it held then, or empties it, wakes the waiters and rings the producer.
    KivdtDataChunk* poll();
    // While the queue has no room, waits that long (0 means 16000 microseconds) or until a poll or
    // offer wakes it; returns at once while there is room.
    void waitForOffer(uint32_t microseconds);
    // The modules an offer and a poll wake.
    ::_kiv::driver::KivdHandOff& handOff() { return handOff_; }

    size_t size();
    uint64_t getCurrentBytes();

private:
    bool _hasRoom(const char* name);
    // Under the lock: marks what the queue held when it had no room.
    void _refused();

    ::_kiv::driver::KivdHandOff handOff_;
    uint64_t capacity_ = DEFAULT_CAPACITY_;
    uint64_t currentBytes_ = 0;
    // What stood queued when a producer found no room (at least 1); 0 while none waits for it.
    uint64_t refusedAt_ = 0;
    std::mutex mutex_;
    std::condition_variable cond_;
    std::list<KivdtDataChunk*> chunks_;
    size_t count_ = 0;
    ::_kiv::proto::KivpSessionMemoryLimitation limitation_;
};

// The bandwidth budget of one file reader or writer: a quarter second's bytes (the limit in bits
// per second shifted right by 5) per 250,000-microsecond period of the given clock.
class KivdTransferIOManagedContext {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::KivdTransferIOManagedContext";
    static constexpr long long PERIOD_MICROSECONDS_ = 250000;

    explicit KivdTransferIOManagedContext(::_kiv::transport::KivtClock clock = &::_kiv::transport::KivtTimeSourceClock)
        : clock_(clock) {}
    KivdTransferIOManagedContext(const KivdTransferIOManagedContext&) = delete;
    KivdTransferIOManagedContext& operator=(const KivdTransferIOManagedContext&) = delete;
    virtual ~KivdTransferIOManagedContext() = default;

    // -1 turns the budget off.
    void setBandwidthManagement(int64_t bitsPerSecond);
    bool isBandwidthManaged();
    // The bytes granted, at most n; 0 when this period's budget is spent. A negative n raises
    // LuzoIllegalArgumentException.
    uint32_t acquire(int32_t n);

private:
    void _now(struct timeval* tv, int32_t line);

    ::_kiv::transport::KivtClock clock_;
    std::mutex mutex_;
    int64_t limit_ = -1;
    int64_t budget_ = 0;
    struct timeval periodStart_ {0, 0};
};

}  // namespace _kiv::driver::transfer
