#pragma once

#include <sys/time.h>

#include <cstdint>
#include <list>
#include <memory>

#include "protocol/session/kivp_session_memory_limitation.h"

namespace _kiv::proto::msg {
class KivpDataChunkMessage;
class KivpMultipleDataChunkMessage;
}  // namespace _kiv::proto::msg

namespace _kiv::driver::transfer::initiator {
class KivdtiDataChunk;
}

namespace _kiv::driver::transfer::session::initiator {

// The sending side's data chunks as data-chunk messages: small chunks share one multiple-chunk
// message (the bundle), a large chunk or one asking for a flush travels alone. Not locked itself:
// the sending adapter calls it under its mutex.
class KivpDataChunkMessageQueue {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::session::initiator::KivpDataChunkMessageQueue";
    static constexpr long long TIMED_FLUSH_MICROSECONDS_ = 250000;

    KivpDataChunkMessageQueue();
    KivpDataChunkMessageQueue(const KivpDataChunkMessageQueue&) = delete;
    KivpDataChunkMessageQueue& operator=(const KivpDataChunkMessageQueue&) = delete;
    virtual ~KivpDataChunkMessageQueue();

    // False while the bytes held reach the capacity or the memory limitation refuses them. The
    // chunk's data and digest buffers are taken over; the chunk stays with the caller. A null
    // chunk raises LuzoNullPointerException.
    bool offer(::_kiv::driver::transfer::initiator::KivdtiDataChunk* chunk, bool afterSignal);
    // The oldest finished message or null; the caller owns it.
    ::_kiv::proto::msg::KivpDataChunkMessage* poll();
    uint64_t size() const { return count_; }
    bool isEmpty() const { return count_ == 0; }
    bool isFull();
    bool hasBuffered() const { return bundle_ != nullptr; }
    void flushBuffered();
    void noFurtherOffer() { flushBuffered(); }
    // Flushes, then deletes every finished message.
    void abort();

    // The content block size: bound on a bundle's length.
    void setMaximumSizeOfDataChunks(uint32_t size);
    void setCapacity(uint64_t bytes);
    void setupMaxBufferSizeLimit(bool channelBonding, bool encryption, bool compression, bool asyncLinux);

    uint64_t getByteTotal() const { return bytes_; }

private:
    bool _accepts(const char* name);
    void _push(::_kiv::proto::msg::KivpDataChunkMessage* message, uint64_t length);
    void _addSlice(::_kiv::proto::msg::KivpMultipleDataChunkMessage& bundle,
                   ::_kiv::driver::transfer::initiator::KivdtiDataChunk& chunk);
    ::_kiv::proto::msg::KivpDataChunkMessage* _createSingle(::_kiv::driver::transfer::initiator::KivdtiDataChunk& chunk,
                                                            bool afterSignal);
    bool _timedFlushDue();

    std::list<std::unique_ptr<::_kiv::proto::msg::KivpDataChunkMessage>> messages_;
    uint64_t count_ = 0;
    uint64_t bytes_ = 0;
    uint64_t capacity_ = 0;
    ::_kiv::proto::KivpSessionMemoryLimitation limitation_;
    std::unique_ptr<::_kiv::proto::msg::KivpMultipleDataChunkMessage> bundle_;
    uint32_t maximumSize_ = 0;
    int clockState_ = 0;
    struct timeval lastFlush_ {0, 0};
};

}  // namespace _kiv::driver::transfer::session::initiator
