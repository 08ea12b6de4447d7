#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <list>
#include <mutex>

#include "protocol/session/kivp_session_memory_limitation.h"

namespace _kiv::proto::msg {
class KivpMessage;
}  // namespace _kiv::proto::msg

namespace _kiv::proto::filter {

// The queue between two threads of a channel's chain. It never blocks in offer or poll; callers
// loop over offer/waitForOffer or poll/waitForPoll. At least four messages always fit; beyond
// four only while the queued bytes stay within MAX_BYTES_ (setBound changes both), and never past
// the count limit the memory budget allows. Each stage of a channel has one, so the bound is what every stage adds to
// the memory a large file's data takes on its way.
class KivpFilterMessageQueue {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::filter::KivpFilterMessageQueue";
    static constexpr uint32_t MIN_MESSAGES_ = 4;
    static constexpr uint64_t MAX_BYTES_ = (4ULL << 20) - 1;
    static constexpr unsigned int DEFAULT_WAIT_ = 16000;
    // The bound of a queue in front of a transport that keeps a ring of its own for what is in
    // flight (QwTP): the ring covers the path, so the queue only needs the next message ready.
    static constexpr uint32_t RINGED_MIN_MESSAGES_ = 2;
    static constexpr uint64_t RINGED_MAX_BYTES_ = (1ULL << 20) - 1;

    KivpFilterMessageQueue();
    KivpFilterMessageQueue(const KivpFilterMessageQueue&) = delete;
    KivpFilterMessageQueue& operator=(const KivpFilterMessageQueue&) = delete;
    virtual ~KivpFilterMessageQueue();

    // Ownership passes to the queue only on true. Null raises LuzoNullPointerException, a closed
    // queue LuzoIllegalStateException.
    bool offer(::_kiv::proto::msg::KivpMessage* message);
    // The oldest message, the caller's from now on; null when empty or closed.
    ::_kiv::proto::msg::KivpMessage* poll();
    // Each returns at once when the queue is open and has room (holds a message); otherwise it
    // waits up to usec microseconds (0: 16000) or until notified.
    void waitForOffer(unsigned int usec);
    void waitForPoll(unsigned int usec);
    // Ends the waits under way, so that each waiter looks again at what it waits for (an end).
    void notifyWaiters();
    // The producer has ended for good: waits for a message under way end, and later ones return at
    // once. Told under the queue's lock, so a waiter that looked before the end cannot miss it.
    void markProducerEnded();
    uint32_t size();
    // The consumer tells that it has handed on the message it last polled; drained is true when
    // every message offered so far has been handed on, none is queued nor in the consumer's hands.
    void markHandled();
    bool isDrained();
    // Closes the queue for good and releases what it holds.
    void shutdown();
    // Closes the queue for good and hands what it held to the caller, oldest first, so that a
    // stage can report each message it gives up.
    std::list<::_kiv::proto::msg::KivpMessage*> shutdownAndTake();
    void setupMaxBufferSizeLimit(int channels, bool encryption, bool compression, unsigned long blockSize);
    // At least minMessages always fit, beyond them only while the queued bytes stay within
    // maxBytes (MIN_MESSAGES_ and MAX_BYTES_ unless set); the memory budget's count still holds.
    void setBound(uint32_t minMessages, uint64_t maxBytes);

    KivpSessionMemoryLimitation& getLimitation() { return limitation_; }

private:
    bool _hasRoom(const char* name);
    void _destruct();
    void _clearMessages();

    bool open_ = true;
    bool producerEnded_ = false;
    uint32_t minMessages_ = MIN_MESSAGES_;
    uint64_t maxBytes_ = MAX_BYTES_;
    uint64_t bytes_ = 0;
    uint32_t count_ = 0;
    uint64_t offered_ = 0;
    uint64_t handled_ = 0;
    std::mutex mutex_;
    std::condition_variable condition_;
    std::list<::_kiv::proto::msg::KivpMessage*> messages_;
    KivpSessionMemoryLimitation limitation_;
};

}  // namespace _kiv::proto::filter
