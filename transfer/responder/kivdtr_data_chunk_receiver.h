#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "foundation/rt/reasons.h"
#include "transfer/kivdt_data_chunk.h"
#include "transfer/kivdt_file_map.h"
#include "transfer/responder/kivdtr_statistics.h"

namespace _kiv::driver::transfer::session {
class KivpSessionResponder_;
}

namespace _kiv::driver::transfer::responder {

class KivdtrManager;

// A chunk as the receiving facade builds it from a received data-chunk message. It owns the
// buffers it was given: the whole received message (data and digest pointing into it) or the
// digest on its own, and the data buffer, which goes back to the payload memory it came from.
class KivdtrDataChunk : public ::_kiv::driver::transfer::KivdtDataChunk {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::responder::KivdtrDataChunk";

    KivdtrDataChunk() = default;
    ~KivdtrDataChunk() override;

    // Takes the message buffer (a previous one is freed); data and digest point into it. A
    // buffer of a known capacity is a message receive block: it goes back to the message buffers
    // (wiped) instead of the heap.
    void setBuffer(void* messageBuffer, void* data, uint64_t offset, uint64_t size, uint8_t digestAlgorithm,
                   const void* digest, uint64_t digestLength, size_t messageCapacity = 0);
    // Takes the digest buffer (a previous one is freed) and the data buffer of the given kind; an
    // aligned kind without its capacity raises LuzoIllegalArgumentException.
    void setBuffers(void* data, uint64_t offset, uint64_t size, int mallocType, bool mallocCache,
                    uint64_t alignedCapacity, uint8_t digestAlgorithm, void* digest, uint64_t digestLength);
    // Hands the data buffer over; the chunk no longer frees it.
    void* detachDataBuffer();

private:
    struct Free {
        void operator()(void* p) const;
    };
    struct ReleaseReceiveBlock {
        ReleaseReceiveBlock() noexcept : capacity(0) {}
        size_t capacity;
        void operator()(void* p) const;
    };
    std::unique_ptr<void, ReleaseReceiveBlock> messageBuffer_;
    std::unique_ptr<void, Free> digestBuffer_;
};

// Module 1 of the receiving side. It has no thread: the facade calls it on the session's
// receiving thread with each chunk it built, and it queues the chunk for the data chunk writer.
// A full queue blocks that thread, which throttles the peer.
class KivdtrDataChunkReceiver {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::responder::KivdrDataChunkReceiver";
    static constexpr unsigned char MODULE_NUMBER_ = 1;
    static constexpr uint16_t REASON_FILE_NOT_FOUND_ = ::_kiv::reason::FILE_ENTRY_NOT_FOUND;

    KivdtrDataChunkReceiver();
    KivdtrDataChunkReceiver(const KivdtrDataChunkReceiver&) = delete;
    KivdtrDataChunkReceiver& operator=(const KivdtrDataChunkReceiver&) = delete;
    virtual ~KivdtrDataChunkReceiver();

    void setSessionResponder(::_kiv::driver::transfer::session::KivpSessionResponder_* adapter);
    void setManager(KivdtrManager* manager);
    void setup();

    // Takes the chunk; a null chunk raises LuzoNullPointerException. While the queue is full it
    // waits, and raises KivdException (thrown by another reason) once the operation aborts.
    void notifyDataChunk(::_kiv::driver::transfer::KivdtDataChunk* chunk);
    // The peer sends no more chunks; only the first call counts.
    void notifyFin();

    ::_kiv::driver::transfer::KivdtDataChunkQueue& getDataChunkQueue() { return queue_; }
    ::_kiv::driver::transfer::KivdtModuleState& getState() { return state_; }
    void query(KivdtrDataChunkReceiverStatistics& out) const { statistics_.query(out); }

private:
    void _check(int32_t line) const;

    ::_kiv::driver::transfer::KivdtModuleState state_;
    ::_kiv::driver::transfer::KivdtDataChunkQueue queue_;
    KivdtrDataChunkReceiverStatistics statistics_;
    std::atomic<bool> finNotified_ {false};
    KivdtrManager* manager_ = nullptr;
    ::_kiv::driver::transfer::session::KivpSessionResponder_* adapter_ = nullptr;
};

}  // namespace _kiv::driver::transfer::responder
