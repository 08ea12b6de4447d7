/*
 * Implements a bounded first-in-first-out queue of message pointers behind one mutex and one
 * condition. A caller refused by offer or poll goes to the matching wait and then tries again,
 * since a wait can end without the room or message it was for. The count and the byte total are
 * kept beside the list and must change with it under the mutex. Closing is final: nothing sets
 * open_ again.
 */
#include "protocol/session/filter/kivp_filter_message_queue.h"

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/messages/kivp_message.h"
#include "protocol/session/kivp_session_clock.h"
#include "protocol/session/kivp_session_utility.h"

namespace _kiv::proto::filter {

namespace lr = ::luzo::_rt;
using ::_kiv::proto::msg::KivpMessage;

namespace {

// Drops the queue's reference. A true release means it was the last one, so the object is deleted
// here.
void releaseMessage(KivpMessage* message) {
    if (message != nullptr && message->release()) {
        delete message;
    }
}

}  // namespace

KivpFilterMessageQueue::KivpFilterMessageQueue() = default;

KivpFilterMessageQueue::~KivpFilterMessageQueue() { _destruct(); }

// Needs the mutex held. The byte test applies only from the floor on, and compares what is already
// queued, without the incoming length: by default a fourth message enters behind 60 MiB, a fifth
// only while at most 4 MiB - 1 are queued.
bool KivpFilterMessageQueue::_hasRoom(const char* name) {
    if (count_ >= minMessages_ && bytes_ > maxBytes_) {
        return false;
    }
    return limitation_.moreThan(count_, name);
}

bool KivpFilterMessageQueue::offer(KivpMessage* message) {
    if (message == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (!open_) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    if (!_hasRoom("offer")) {
        return false;
    }
    // The list grows first: if that throws, the counters are unchanged and the message still
    // belongs to the caller.
    messages_.push_back(message);
    ++count_;
    ++offered_;
    bytes_ += message->_length();
    condition_.notify_all();
    return true;
}

KivpMessage* KivpFilterMessageQueue::poll() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!open_ || messages_.empty()) {
        return nullptr;
    }
    KivpMessage* message = messages_.front();
    if (message == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    messages_.pop_front();
    --count_;
    const uint32_t length = message->_length();
    // The length is asked anew here, so a message that now reports more than at its offer would
    // wrap the unsigned total; it stops at 0 instead.
    bytes_ = bytes_ >= length ? bytes_ - length : 0;
    condition_.notify_all();
    return message;
}

void KivpFilterMessageQueue::waitForOffer(unsigned int usec) {
    std::unique_lock<std::mutex> lock(mutex_);
    // A closed queue goes on to the wait, so a caller looping on it is paced.
    if (open_ && _hasRoom("wait")) {
        return;
    }
    ::_kiv::proto::KivpSessionClock::waitFor(condition_, lock, usec == 0 ? DEFAULT_WAIT_ : usec);
}

void KivpFilterMessageQueue::waitForPoll(unsigned int usec) {
    std::unique_lock<std::mutex> lock(mutex_);
    if ((open_ && !messages_.empty()) || producerEnded_) {
        return;
    }
    ::_kiv::proto::KivpSessionClock::waitFor(condition_, lock, usec == 0 ? DEFAULT_WAIT_ : usec);
}

void KivpFilterMessageQueue::notifyWaiters() {
    // With the lock taken, the notice cannot fall between a waiter's check and the start of its
    // wait.
    std::lock_guard<std::mutex> lock(mutex_);
    condition_.notify_all();
}

void KivpFilterMessageQueue::markProducerEnded() {
    std::lock_guard<std::mutex> lock(mutex_);
    producerEnded_ = true;
    condition_.notify_all();
}

void KivpFilterMessageQueue::markHandled() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++handled_;
}

bool KivpFilterMessageQueue::isDrained() {
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_.empty() && handled_ >= offered_;
}

uint32_t KivpFilterMessageQueue::size() {
    std::lock_guard<std::mutex> lock(mutex_);
    return count_;
}

void KivpFilterMessageQueue::shutdown() {
    std::lock_guard<std::mutex> lock(mutex_);
    // offered_ and handled_ keep their values, so a queue closed with messages inside does not
    // report itself drained.
    open_ = false;
    count_ = 0;
    bytes_ = 0;
    _clearMessages();
    condition_.notify_all();
}

std::list<KivpMessage*> KivpFilterMessageQueue::shutdownAndTake() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = false;
    count_ = 0;
    bytes_ = 0;
    std::list<KivpMessage*> taken;
    // The swap passes the pointers and their references to the caller; nothing is released.
    taken.swap(messages_);
    condition_.notify_all();
    return taken;
}

void KivpFilterMessageQueue::setupMaxBufferSizeLimit(int channels, bool encryption, bool compression,
                                                     unsigned long blockSize) {
    // With neither in use the factor becomes -1, and offer then throws when it asks the limitation
    // for room.
    if (!encryption && !compression) {
        limitation_.setFactor(-1);
        return;
    }
    // Both stages count 2, several channels 1 more, then the rounded-up powers of two are added: 3
    // channels with both and 65536-byte blocks give 2 + 1 + 2 + 16 = 21.
    long long factor = (encryption && compression) ? 2 : 1;
    if (channels >= 2) {
        factor += 1;
    }
    const unsigned long channelCount = channels > 0 ? static_cast<unsigned long>(channels) : 0;
    factor += static_cast<long long>(::_kiv::proto::KivpSessionUtility::getCeilNumberExponential(channelCount));
    factor += static_cast<long long>(::_kiv::proto::KivpSessionUtility::getCeilNumberExponential(blockSize));
    if (factor > 62) {
        factor = 62;
    }
    const int old = limitation_.getFactor();
    limitation_.setFactor(static_cast<int>(factor));
    limitation_.setMark("filter_msg_queue");
    if (old != static_cast<int>(factor)) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__,
                      "max_buffer_size_limit_factor[filter_msg_queue] updated %d (limit %lld in counts, block_size "
                      "%lu, channels %d, encryption %d, compression %d)",
                      static_cast<int>(factor), limitation_.getLimit(), blockSize, channels, encryption ? 1 : 0,
                      compression ? 1 : 0);
    }
}

void KivpFilterMessageQueue::setBound(uint32_t minMessages, uint64_t maxBytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    minMessages_ = minMessages > 0 ? minMessages : 1;
    maxBytes_ = maxBytes;
    // A wider bound may already have room for a waiting producer, so it is woken to look again.
    condition_.notify_all();
}

void KivpFilterMessageQueue::_destruct() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = false;
    count_ = 0;
    bytes_ = 0;
    _clearMessages();
}

// Callers hold the mutex and set count_ and bytes_ to zero themselves.
void KivpFilterMessageQueue::_clearMessages() {
    for (KivpMessage* message : messages_) {
        releaseMessage(message);
    }
    messages_.clear();
}

}  // namespace _kiv::proto::filter
