/*
 * Holds the behaviour common to the stage threads: the guarded thread body, the queue's waits and
 * limits, the throughput counters and the idle back-off. run() calls the derived _run(), turns an
 * escaping exception into _abort(), then gives up the queue and announces the finish. The thread
 * behind waits on this stage's queue and reads finished_ to learn that nothing more will come, so
 * the order of those last steps matters.
 */
#include "protocol/session/filter/kivp_session_stage.h"

#include <memory>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/session/filter/kivp_session_filter_util.h"
#include "protocol/messages/kivp_message.h"
#include "protocol/session/filter/kivp_session_channel_bonding_filter.h"
#include "protocol/session/kivp_session_channel.h"
#include "protocol/session/kivp_session_handler.h"
#include "protocol/session/kivp_session_clock.h"
#include "protocol/session/kivp_session_thread_util.h"
#include "transport/kivt_clock.h"

namespace _kiv::proto::filter {

namespace lr = ::luzo::_rt;
using ::_kiv::proto::KivpSessionClock;

KivpSessionStage::KivpSessionStage(const char* clazz, KivpSessionHandler* handler, KivpSessionChannel* channel)
    : clazz_(clazz), handler_(handler), channel_(channel) {}

void KivpSessionStage::setupMaxBufferSizeLimit(size_t size, int channels) {
    // The limits depend on whether the channel encrypts and compresses, so a stage built without a
    // channel cannot set them.
    if (channel_ == nullptr) {
        throw lr::LuzoIllegalStateException(clazz_, __LINE__);
    }
    queue_.setupMaxBufferSizeLimit(channels, channel_->worksWithEncryption(), channel_->worksWithCompression(), size);
}

void KivpSessionStage::_start(const char* threadName, const char* failure) {
    ::_kiv::proto::KivpSessionThreadUtil::startThread(thread_, this, threadName, clazz_, __LINE__, failure);
}

void KivpSessionStage::stop() { thread_.stop(); }

void KivpSessionStage::join() { thread_.join(); }

bool KivpSessionStage::isFinished() { return finished_.load(); }

void KivpSessionStage::waitForNextMessage(int microseconds) {
    // A negative wait becomes 0, since the cast to unsigned would turn it into a very long one.
    queue_.waitForPoll(microseconds > 0 ? static_cast<unsigned int>(microseconds) : 0U);
}

float KivpSessionStage::getThroughputOfContent() const {
    const unsigned long long time = contentTime_.load();
    if (time == 0) {
        return 0.0F;
    }
    // The time is kept in microseconds. For 1000 bytes in 2000 microseconds: 1000 * 8 * 1000 =
    // 8000000, divided by 2000 / 1000 = 2, gives 4000000 bits per second.
    const double bits = static_cast<double>(contentBytes_.load()) * 8.0 * 1000.0;
    return static_cast<float>(bits / (static_cast<double>(time) / 1000.0));
}

void KivpSessionStage::_writeCounted(::_kiv::proto::msg::KivpMessage* message,
                                     ::_kiv::proto::msg::filter::KivpMessageIOFilter* filter, bool timed) {
    timeval start {};
    if (timed) {
        start = KivpSessionClock::nowOrThrow(clazz_, __LINE__);
    }
    KivpSessionFilterUtil::writeInto(message, filter);
    if (timed) {
        const unsigned long long length = message->_length();
        const timeval end = KivpSessionClock::nowOrThrow(clazz_, __LINE__);
        const long long spent = ::_kiv::transport::_kivtMicrosecondsBetween(start, end);
        // A clock that stepped back between the two readings counts as 0, as a negative value
        // would wrap in the unsigned total.
        contentTime_ += static_cast<unsigned long long>(spent > 0 ? spent : 0);
        contentBytes_ += length;
    }
}

void KivpSessionStage::_setBondingFilter(KivpSessionChannelBondingFilter* filter, bool taken, const char* role) {
    if (filter == nullptr) {
        throw lr::LuzoNullPointerException(clazz_, __LINE__);
    }
    // The front can be set only once, and the first filter stays in place when a second one is
    // refused.
    if (bondingFilter_ != nullptr || taken) {
        throw lr::LuzoIllegalStateException(clazz_, __LINE__);
    }
    bondingFilter_ = filter;
    _LUZOLogDebug(clazz_, 0, __LINE__, "set_chbond_filter done (%p, %s=%p).", static_cast<void*>(filter), role,
                  static_cast<void*>(this));
}

void KivpSessionStage::_waitInFront(unsigned int& wait, KivpSessionHandler* source, KivpSessionStage* stageInFront) {
    // The order decides who is waited on: a bonding filter goes before the session handler, and
    // that before the stage in front.
    if (bondingFilter_ != nullptr) {
        bondingFilter_->waitForNextMessage(static_cast<int>(wait));
    } else if (source != nullptr) {
        source->waitForNextMessage(static_cast<int>(wait));
    } else if (stageInFront != nullptr) {
        stageInFront->waitForNextMessage(static_cast<int>(wait));
    } else {
        KivpSessionClock::sleepMicroseconds(wait);
    }
    // The back-off grows after the wait, so a caller starting with 0 waits 0, then 1000, then 2000
    // microseconds. Setting it back after work is left to the caller.
    wait = KivpSessionFilterUtil::nextIdleWait(wait);
}

void KivpSessionStage::abort(lr::LuzoException& e) { _abort(e); }

void KivpSessionStage::run() {
    _LUZOLogDebug(clazz_, 0, __LINE__, "run ...");
    try {
        _run();
    } catch (...) {
        // The heap copy is owned here and only lent to _abort(), so it is freed once that call
        // returns.
        std::unique_ptr<lr::LuzoException> caught(KivpSessionFilterUtil::caughtForAbort(clazz_, __LINE__));
        if (caught != nullptr) {
            _abort(*caught);
        }
    }
    // The loop has ended (drained, halted or failed): the queue closes, and what it still holds
    // is given up here, while the channel's other objects still stand.
    _releaseQueued();
    // Set after the queue has been given up and before the waiters are told: whoever sees true
    // finds nothing left queued, and a waiter woken by the notice below reads true and does not
    // wait again.
    finished_ = true;
    // The thread behind waits on this queue for the finish, not only for messages: told under the
    // queue's lock, so a waiter that saw the stage running just before cannot sleep the finish out.
    queue_.markProducerEnded();
    _LUZOLogDebug(clazz_, 0, __LINE__, "run done.");
}

}  // namespace _kiv::proto::filter
