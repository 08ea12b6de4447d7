#include "driver/_session/kivd_session_queues.h"

#include <memory>
#include <new>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/messages/kivp_request_message.h"
#include "protocol/messages/kivp_signal_message.h"
#include "protocol/session/evt/kivp_event.h"
#include "protocol/session/kivp_session_clock.h"

namespace _kiv::driver::_session::q {

namespace lr = ::luzo::_rt;
using ::_kiv::proto::KivpSessionClock;
using ::_kiv::proto::evt::KivpEvent;
using ::_kiv::proto::msg::KivpMessage;
using ::_kiv::proto::msg::KivpRequestMessage;
using ::_kiv::proto::msg::KivpSignalMessage;

KivdMessageQueue::~KivdMessageQueue() {
    for (KivpMessage* message : messages_) {
        delete message;
    }
}

void KivdMessageQueue::setSignaled() {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "set_signaled ...");
    signaled_ = true;
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "set_signaled done.");
}

void KivdMessageQueue::abort() {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "abort ...");
    while (KivpMessage* message = poll()) {
        delete message;
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "abort done.");
}

KivpMessage* KivdMessageQueue::poll() {
    if (messages_.empty()) {
        return nullptr;
    }
    KivpMessage* message = messages_.front();
    messages_.pop_front();
    if (message == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__, "A queued entry holds no message.");
    }
    count_--;
    const uint64_t length = message->_length();
    bytes_ = bytes_ > length ? bytes_ - length : 0;
    return message;
}

void KivdMessageQueue::_push(KivpMessage* message) {
    if (message == nullptr) {
        return;
    }
    messages_.push_back(message);
    count_++;
}

void KivdMessageQueue::_pushCounted(KivpMessage* message, uint64_t length) {
    if (message == nullptr) {
        return;
    }
    _push(message);
    bytes_ += length;
}

void KivdBundlingSupportedMessageQueue::setSignaled() {
    _flushBuffered();
    KivdMessageQueue::setSignaled();
}

void KivdBundlingSupportedMessageQueue::noFurtherOffer() {
    _flushBuffered();
    KivdMessageQueue::noFurtherOffer();
}

void KivdBundlingSupportedMessageQueue::abort() {
    _flushBuffered();
    KivdMessageQueue::abort();
}

void KivdBundlingSupportedMessageQueue::setMaximumNumberOfMessagesOnce(unsigned int number) {
    maximumNumber_ = number;
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "set_maxnum_msg_once %u", number);
}

void KivdBundlingSupportedMessageQueue::setMaximumSizeOfMessagesOnce(unsigned int size) {
    maximumSize_ = size;
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "set_maxsize_msg_once %u", size);
}

bool KivdRequestMessageQueue::offerModuleFin(unsigned char module) {
    // The base rule alone: a subclass's own fullness (held bundles) must not hold back a module's end.
    if (KivdMessageQueue::isFull()) {
        return false;
    }
    std::unique_ptr<KivpRequestMessage> request(KivpRequestMessage::createInstance(false));
    if (isSignaled()) {
        request->setAfterSignal(true);
    }
    request->setOperationModuleControlFlags(MODULE_FINISHED_);
    request->setOperationModuleControlModuleNumber(module);
    const uint64_t length = request->_length();
    _pushCounted(request.release(), length);
    return true;
}

KivdSignalMessageQueue::~KivdSignalMessageQueue() {
    for (KivpSignalMessage* signal : signals_) {
        delete signal;
    }
}

KivpSignalMessage* KivdSignalMessageQueue::_createSignalMessage(unsigned short reason) {
    return KivpSignalMessage::createInstance(reason, false);
}

bool KivdSignalMessageQueue::offer(unsigned short reason) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (count_ >= capacity_) {
        return false;
    }
    std::unique_ptr<KivpSignalMessage> signal(_createSignalMessage(reason));
    signals_.push_back(signal.get());
    signal.release();
    count_++;
    return true;
}

KivpSignalMessage* KivdSignalMessageQueue::poll() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (signals_.empty()) {
        return nullptr;
    }
    KivpSignalMessage* signal = signals_.front();
    signals_.pop_front();
    count_--;
    return signal;
}

uint32_t KivdSignalMessageQueue::size() {
    std::lock_guard<std::mutex> lock(mutex_);
    return count_;
}

void KivdSignalMessageQueue::waitForOffer(unsigned int microseconds) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (count_ >= capacity_) {
        KivpSessionClock::waitFor(signal_, lock, microseconds);
    }
}

void KivdSignalMessageQueue::waitForPoll(unsigned int microseconds) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (count_ == 0) {
        KivpSessionClock::waitFor(signal_, lock, microseconds);
    }
}

KivdEventQueue::~KivdEventQueue() {
    for (KivpEvent* event : events_) {
        delete event;
    }
}

template <class Make>
bool KivdEventQueue::_offer(Make make) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (count_ >= capacity_) {
        return false;
    }
    KivpEvent* event = make();
    if (event == nullptr) {
        throw lr::LuzoStdException(CLAZZ, __LINE__);
    }
    events_.push_back(event);
    count_++;
    return true;
}

bool KivdEventQueue::offerBlockSizeSetup(unsigned int minimum, unsigned int maximum, unsigned char type) {
    return _offer([&]() -> KivpEvent* {
        return new (std::nothrow)::_kiv::proto::evt::KivpTxUnitSizeSetupEvent(minimum, maximum, type);
    });
}

bool KivdEventQueue::offerBlockSizeUsing(unsigned int size, unsigned char type) {
    return _offer([&]() -> KivpEvent* {
        return new (std::nothrow)::_kiv::proto::evt::KivpTxUnitSizeEvent(KivpEvent::TO_SESS_, size, type);
    });
}

bool KivdEventQueue::offerPause(bool pause) {
    return _offer(
        [&]() -> KivpEvent* { return new (std::nothrow)::_kiv::proto::evt::KivpPauseEvent(KivpEvent::TO_SESS_, pause); });
}

KivpEvent* KivdEventQueue::poll() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (events_.empty()) {
        return nullptr;
    }
    KivpEvent* event = events_.front();
    events_.pop_front();
    count_--;
    return event;
}

uint32_t KivdEventQueue::size() {
    std::lock_guard<std::mutex> lock(mutex_);
    return count_;
}

void KivdEventQueue::waitForOffer(unsigned int microseconds) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (count_ >= capacity_) {
        KivpSessionClock::waitFor(signal_, lock, microseconds);
    }
}

void KivdEventQueue::waitForPoll(unsigned int microseconds) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (count_ == 0) {
        KivpSessionClock::waitFor(signal_, lock, microseconds);
    }
}

}  // namespace _kiv::driver::_session::q
