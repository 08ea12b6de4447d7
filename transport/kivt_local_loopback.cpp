/*
 * Carries whole messages between two halves within one process, through one queue per direction. A
 * sender takes an extra reference for the receiver, may wait for its bandwidth budget, and then
 * either runs the receiver on its own thread or queues the message, blocking while the queue is
 * full. The receiving half takes messages from the front, sorts them into typed holders and gives
 * the reference back through the notified operations. In a queue, one mutex guards messages, byte
 * count and flags, while a separate dispatch mutex serialises direct hand-overs. Closing a half
 * closes both of its queues and wakes the threads blocked on them.
 */
#include "transport/kivt_local_loopback.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "foundation/rt/luzo_wake_batch.h"
#include "protocol/messages/kivp_message.h"
#include "protocol/messages/kivp_message_exception.h"
#include "protocol/messages/kivp_signal_message.h"
#include "runtime/std/kiv_std_signal.h"
#include "transport/io/kivt_exceptions.h"
#include "transport/kivt_message_kind.h"
#include "transport/kivt_socket_util.h"

namespace _kiv::transport {

using ::_kiv::proto::msg::KivpMessage;
using ::_kiv::proto::msg::KivpMessageException;
using ::_kiv::proto::msg::KivpSignalMessage;
using ::_kiv::transport::_kind::asKind;
using ::_kiv::transport::_kind::asMessage;
using ::_kiv::transport::io::KivtIOException;
using ::luzo::_rt::LuzoIllegalArgumentException;
using ::luzo::_rt::LuzoIllegalStateException;
using ::luzo::_rt::LuzoNullPointerException;
using ::luzo::_rt::LuzoRuntimeException;
using ::luzo::_rt::LuzoStdException;

namespace msg = ::_kiv::proto::msg;

namespace {

const char* const CLOSED_TEXT = "The local loop-back channel was closed.";
const char* const STOPPED_TEXT = "The local loop-back channel was stopped by a signal while it was full.";

// Holds a queue entered for the length of one end point operation.
class QueueUse {
public:
    // The count raised here is what the queue's destructor waits on, so the queue outlives an
    // operation that is still inside it, also when that operation ends with an exception.
    explicit QueueUse(KivtLocalLoopbackQueue* queue) : queue_(queue) { queue_->_enter(); }
    ~QueueUse() { queue_->_leave(); }
    QueueUse(const QueueUse&) = delete;
    QueueUse& operator=(const QueueUse&) = delete;

private:
    KivtLocalLoopbackQueue* queue_;
};

}  // namespace

KivtLocalLoopbackQueue::KivtLocalLoopbackQueue() {
    // The callback gets the queue's address back as an untyped pointer; the destructor withdraws
    // the same address before it tears down any state.
    KivtSocketUtil::_enlistStoppable(this, [](void* queue) { static_cast<KivtLocalLoopbackQueue*>(queue)->close(); });
}

KivtLocalLoopbackQueue::~KivtLocalLoopbackQueue() {
    KivtSocketUtil::_withdrawStoppable(this);
    std::unique_lock<std::mutex> lock(mutex_);
    closed_ = true;
    capacity_ = 0;
    condition_.notify_all();
    roomCondition_.notify_all();
    // Blocked operations woken by the two notifications leave through _leave, which signals this
    // condition when the count reaches zero on a closed queue. If closed_ were not set beforehand,
    // that last signal would not be sent.
    roomCondition_.wait(lock, [this] { return users_ == 0; });
    auto left = std::move(messages_);
    messages_.clear();
    used_ = 0;
    lock.unlock();
    // Each queued message carries the reference its sender took for the receiver.
    for (auto& entry : left) {
        if (entry.first->release()) {
            delete entry.first;
        }
    }
}

void KivtLocalLoopbackQueue::setCapacity(uint64_t capacity) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Offers are refused once used_ reaches this value, so 0 makes even an empty queue full.
    // Waiting senders are woken because a larger value may have made room.
    capacity_ = capacity;
    if (roomWaiters_ > 0) {
        roomCondition_.notify_all();
    }
}

bool KivtLocalLoopbackQueue::_isCarried(const KivpMessage* message) {
    // Tested ahead of the kinds, so a secure or compressed message is refused even if it also
    // answers to one of the kinds below.
    if (message->isSecure() || message->isCompressed()) {
        return false;
    }
    return message->isWelcome() || message->isHello() || message->isRequest() || message->isResponse() ||
           message->isFileRequest() || message->isDataChunk() || message->isFileResponse() ||
           message->isFileSyncRequest() || message->isFileSyncResponse() || message->isTextBlock() ||
           message->isSignal() || message->isNop();
}

// Does not wait: false means closed or full. No reference is taken here, so on true the caller's
// reference goes into the queue, and on false the caller still has it.
bool KivtLocalLoopbackQueue::offer(KivpMessage* message) {
    if (message == nullptr) {
        throw LuzoNullPointerException(CLAZZ, __LINE__);
    }
    if (!_isCarried(message)) {
        throw LuzoIllegalArgumentException(CLAZZ, __LINE__, "Unknown message.");
    }
    return _offer(message, message->_length());
}

// Needs mutex_ held. With hold set, the wake-up is left owing in held_, so that several messages
// can share one notification. Without a waiting receiver nothing has to be notified, because a
// receiver looks at messages_ under the same mutex before it sleeps.
void KivtLocalLoopbackQueue::_admit(KivpMessage* message, uint64_t length, bool hold) {
    messages_.emplace_back(message, length);
    used_ += length;
    if (hold) {
        held_ = true;
    } else if (messageWaiters_ > 0) {
        held_ = false;
        condition_.notify_all();
    }
}

// Pays the wake-up that _admit left owing, once for however many messages were held. Needs mutex_
// held; _ringHeld is the variant that takes it.
void KivtLocalLoopbackQueue::_ringHeldLocked() {
    if (held_) {
        held_ = false;
        if (messageWaiters_ > 0) {
            condition_.notify_all();
        }
    }
}

void KivtLocalLoopbackQueue::_ringHeld() {
    std::lock_guard<std::mutex> lock(mutex_);
    _ringHeldLocked();
}

bool KivtLocalLoopbackQueue::_offer(KivpMessage* message, uint64_t length) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The new length is not part of the test, so a message may overshoot the capacity. With a
    // capacity of 100 and 99 used, a message of 50 is admitted and used_ becomes 149; the next one
    // is refused until used_ falls below 100. A message larger than the whole capacity can
    // therefore still pass.
    if (closed_ || used_ >= capacity_) {
        return false;
    }
    _admit(message, length);
    return true;
}

// Ends either by admitting the message or by throwing, on a closed queue or on a stop while it is
// full. When it throws because of these, the message was not queued and its reference stays with
// the caller. Each pass tests closing and room anew, since another sender may have taken the room
// in the meantime.
void KivtLocalLoopbackQueue::_offerWaiting(KivpMessage* message, uint64_t length, bool hold) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        _checkOpen(__LINE__);
        if (used_ < capacity_) {
            _admit(message, length, hold);
            return;
        }
        // Room comes only from a receiver that knows what waits for it, and from the modules
        // it fills: what this thread holds for them rings before it waits, outside this lock.
        if (::luzo::_rt::LuzoWakeBatch::held() > 0) {
            // The lock is given up here, so what was tested above may no longer hold; the loop
            // starts over instead of going straight to the wait.
            lock.unlock();
            ::luzo::_rt::LuzoWakeBatch::ringHeld();
            lock.lock();
            continue;
        }
        // The receiver may be asleep while messages with a held wake-up lie in the queue. Without
        // this ring it would not drain them, and the sender would be waiting for room that nobody
        // makes.
        _ringHeldLocked();
        // After a stop the other half may have ended its reading without closing the queue: the
        // wait is sliced so that the stop ends it.
        ++roomWaiters_;
        roomCondition_.wait_for(lock, std::chrono::microseconds(WAIT_MICROSECONDS_));
        --roomWaiters_;
        // Room or a close that arrived during the slice goes before the stop: the next pass then
        // admits the message or reports the closing.
        if (used_ >= capacity_ && !closed_ && _kiv_std_signal_manager_stop_reason() != 0) {
            throw KivtIOException(CLAZZ, __LINE__, STOPPED_TEXT);
        }
    }
}

KivpMessage* KivtLocalLoopbackQueue::poll() {
    uint64_t length = 0;
    bool drained = false;
    return _poll(&length, &drained);
}

// Expects the lock held. For an empty queue it returns null with the lock still held; otherwise it
// unlocks before it returns or throws, so that a message is released outside the lock.
KivpMessage* KivtLocalLoopbackQueue::_take(std::unique_lock<std::mutex>& lock, uint64_t* length) {
    if (messages_.empty()) {
        return nullptr;
    }
    const auto entry = messages_.front();
    messages_.pop_front();
    // Subtracts the length stored at admission instead of measuring the message again, so the sum
    // comes back to 0 for an empty queue even if the message would now measure differently.
    used_ -= entry.second;
    if (roomWaiters_ > 0) {
        roomCondition_.notify_all();
    }
    lock.unlock();
    if (entry.first == nullptr) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__,
                                        "A null pointer for a message was returned, but the queue for them is not "
                                        "empty.");
    }
    // The entry has already left the queue, so its reference must be given back here, and the next
    // call goes on with the message behind it.
    if (!_isCarried(entry.first)) {
        if (entry.first->release()) {
            delete entry.first;
        }
        throw KivpMessageException(CLAZZ, __LINE__, "Unknown message.");
    }
    *length = entry.second;
    return entry.first;
}

KivpMessage* KivtLocalLoopbackQueue::_poll(uint64_t* length, bool* drained) {
    // Emptiness and closing are read under the same lock as the take. If one message is left in a
    // closed queue, this call returns it with drained false, and the following call returns null
    // with drained true.
    std::unique_lock<std::mutex> lock(mutex_);
    *drained = messages_.empty() && closed_;
    return _take(lock, length);
}

KivpMessage* KivtLocalLoopbackQueue::_pollWaiting(uint64_t* length) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (messages_.empty()) {
        // Reached only while the queue is empty, so messages queued before a close are still
        // handed out and the exception comes after the last of them.
        _checkOpen(__LINE__);
        // Raised before the wait gives up the mutex, so a sender that gets in afterwards sees a
        // waiter and knows it has to notify.
        ++messageWaiters_;
        condition_.wait(lock);
        --messageWaiters_;
    }
    return _take(lock, length);
}

void KivtLocalLoopbackQueue::_setReceiver(Receiver receiver) {
    // Waits for a hand-over in progress, so that none runs into a receiver that has gone.
    const DispatchHold hold(*this);
    receiver_ = std::move(receiver);
    // This flag lets _handOver turn away without touching the dispatch mutex when no receiver is
    // set; receiver_ itself is read and changed under that mutex.
    hasReceiver_ = static_cast<bool>(receiver_);
}

namespace {

// The queues whose dispatch mutex the calling thread holds, innermost last.
thread_local std::vector<const KivtLocalLoopbackQueue*> dispatching;

}  // namespace

KivtLocalLoopbackQueue::DispatchHold::DispatchHold(KivtLocalLoopbackQueue& queue) : queue_(queue) {
    queue_.dispatchMutex_.lock();
    _mark();
}

KivtLocalLoopbackQueue::DispatchHold::DispatchHold(KivtLocalLoopbackQueue& queue, std::try_to_lock_t)
    : queue_(queue) {
    // The thread's own list is asked before the mutex is tried, so a receiver that sends in the
    // same direction again gets a refusal instead of locking a mutex its thread already has. On
    // refusal owned_ is not set, and the destructor then leaves the mutex alone.
    if (queue_._isDispatchHeldByThisThread() || !queue_.dispatchMutex_.try_lock()) {
        return;
    }
    try {
        _mark();
    } catch (...) {
        // Not taken, as when the mutex is busy.
    }
}

void KivtLocalLoopbackQueue::DispatchHold::_mark() {
    try {
        dispatching.push_back(&queue_);
    } catch (...) {
        // The destructor does not run for an object whose constructor threw, and the other
        // constructor swallows the exception, so the mutex has to be unlocked here in both cases.
        queue_.dispatchMutex_.unlock();
        throw;
    }
    owned_ = true;
}

KivtLocalLoopbackQueue::DispatchHold::~DispatchHold() {
    if (!owned_) {
        return;
    }
    const auto held = std::find(dispatching.rbegin(), dispatching.rend(), &queue_);
    if (held != dispatching.rend()) {
        // base() of a reverse iterator points one behind its element, hence the extra step. With
        // three entries and a match on the last, held.base() is the end, while next(held).base()
        // is the third entry, the one to erase.
        dispatching.erase(std::next(held).base());
    }
    queue_.dispatchMutex_.unlock();
}

bool KivtLocalLoopbackQueue::_isDispatchHeldByThisThread() const {
    return std::find(dispatching.begin(), dispatching.end(), this) != dispatching.end();
}

// True means that the receiver was given the message, even when it then reported failure, so the
// sender must not queue it as well. False means that it was not given and has to be queued.
bool KivtLocalLoopbackQueue::_handOver(KivpMessage* message) {
    if (!hasReceiver_.load()) {
        return false;
    }
    // A receiving thread busy with a queued message, or this thread already handling one of this
    // direction: the message queues behind it.
    const DispatchHold hold(*this, std::try_to_lock);
    // receiver_ is looked at again because a failed hand-over or _setReceiver may have cleared it
    // between the reading of the flag and the taking of the dispatch mutex.
    if (!hold.owns() || !receiver_) {
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Messages already queued are older, so handing this one over directly would let it
        // overtake them. The mutex is released before the receiver runs, so the receiver can use
        // the queue's own operations.
        if (closed_ || !messages_.empty()) {
            return false;
        }
    }
    if (!receiver_(message)) {
        // A receiver that failed is not called again: later messages go into the queue, and
        // handOverFailed_ makes waitForMessage return at once from now on.
        receiver_ = nullptr;
        hasReceiver_ = false;
        // The receiving thread raises the failure.
        std::lock_guard<std::mutex> lock(mutex_);
        handOverFailed_ = true;
        if (messageWaiters_ > 0) {
            condition_.notify_all();
        }
    }
    return true;
}

// Needs mutex_ held. The line comes from the caller, so the exception names the place where the
// closing was noticed.
void KivtLocalLoopbackQueue::_checkOpen(int line) {
    if (closed_) {
        throw KivtIOException(CLAZZ, line, CLOSED_TEXT);
    }
}

// Waits for one slice at most, whatever time is passed in. A normal return does not promise room,
// so the offer has to be tried again.
void KivtLocalLoopbackQueue::waitForOffer(uint32_t) {
    std::unique_lock<std::mutex> lock(mutex_);
    _checkOpen(__LINE__);
    if (used_ >= capacity_) {
        ++roomWaiters_;
        roomCondition_.wait_for(lock, std::chrono::microseconds(WAIT_MICROSECONDS_));
        --roomWaiters_;
        _checkOpen(__LINE__);
    }
}

void KivtLocalLoopbackQueue::waitForPoll(uint32_t) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Unlike _pollWaiting, this raises on a closed queue even while messages are still in it.
    _checkOpen(__LINE__);
    if (messages_.empty()) {
        ++messageWaiters_;
        condition_.wait_for(lock, std::chrono::microseconds(WAIT_MICROSECONDS_));
        --messageWaiters_;
        _checkOpen(__LINE__);
    }
}

// A negative time-out waits without limit, 0 just looks, and a positive one is in microseconds.
// True also stands for a closed queue or a failed hand-over, so the caller finds out by receiving
// which of them it was.
bool KivtLocalLoopbackQueue::waitForMessage(int64_t timeoutMicroseconds) {
    std::unique_lock<std::mutex> lock(mutex_);
    const auto ready = [this] { return !messages_.empty() || closed_ || handOverFailed_; };
    if (ready()) {
        return true;
    }
    if (timeoutMicroseconds == 0) {
        return false;
    }
    ++messageWaiters_;
    if (timeoutMicroseconds < 0) {
        condition_.wait(lock, ready);
    } else {
        // Timed through the runtime's time source, so that a synthetic one drives it.
        KivtTimeSource& source = KivtTimeSource::current();
        struct timeval start {};
        const bool timed = source.now(&start) == 0;
        long long left = timeoutMicroseconds;
        while (!ready() && left > 0) {
            // A wake-up may come early, so the rest is worked out from the start time each round:
            // with a time-out of 5000 and a wake-up after 2000, the next wait is for 3000.
            source.waitFor(condition_, lock, left);
            struct timeval now {};
            // Without a clock the one wait is the whole time-out.
            left = timed && source.now(&now) == 0
                       ? timeoutMicroseconds - _kivtMicrosecondsBetween(start, now)
                       : 0;
        }
    }
    --messageWaiters_;
    // Tested once more, because the loop may have ended on time although a message came in during
    // the last wait.
    return ready();
}

// Leaves the queued messages where they are, so that the receiver can still read them up to the
// end of the stream.
void KivtLocalLoopbackQueue::close() {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    condition_.notify_all();
    roomCondition_.notify_all();
}

bool KivtLocalLoopbackQueue::isClosed() {
    std::lock_guard<std::mutex> lock(mutex_);
    return closed_;
}

uint64_t KivtLocalLoopbackQueue::getUsed() {
    std::lock_guard<std::mutex> lock(mutex_);
    return used_;
}

size_t KivtLocalLoopbackQueue::getNumberOfMessages() {
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_.size();
}

uint32_t KivtLocalLoopbackQueue::_getUsers() {
    std::lock_guard<std::mutex> lock(mutex_);
    return users_;
}

void KivtLocalLoopbackQueue::_enter() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++users_;
}

void KivtLocalLoopbackQueue::_leave() {
    std::lock_guard<std::mutex> lock(mutex_);
    --users_;
    // Notified under the lock: a destructor waiting for the last user may free the queue as soon as it runs.
    if (users_ == 0 && closed_) {
        roomCondition_.notify_all();
    }
}

KivtLocalLoopback::KivtLocalLoopback(KivtClock clock) : clock_(clock) {
    const int result = clock_ != nullptr ? clock_(&startTime_) : -1;
    if (result != 0) {
        // A missing or failing clock does not prevent construction. It is remembered here, and
        // elapsed() and the mean rates then answer 0.
        startError_ = result;
        _LUZOLogInfo(CLAZZ, 0, __LINE__,
                     "Initializing a date and time at starting using local loopback was failed (err=%d).", result);
    }
}

// The queues are attached after construction, so an operation on a half without its queue ends
// here, under the caller's line number.
KivtLocalLoopbackQueue* KivtLocalLoopback::_checkQueue(KivtLocalLoopbackQueue* queue, int line) const {
    if (queue == nullptr) {
        throw LuzoIllegalStateException(CLAZZ, line);
    }
    return queue;
}

int64_t KivtLocalLoopback::applyQwtpTargetThroughput() { throw LuzoRuntimeException(CLAZZ, __LINE__); }

void KivtLocalLoopback::_release(KivpMessage* message) {
    if (message != nullptr && message->release()) {
        delete message;
    }
}

void KivtLocalLoopback::_close() {
    if (sendQueue_ != nullptr) {
        sendQueue_->close();
    }
    if (recvQueue_ != nullptr) {
        recvQueue_->close();
    }
}

// The signal is sent before the queues are closed, since a closed queue would refuse it; once
// queued, it stays readable after the close. The caller receives the signal's reference on
// success. On failure the reference is given back here, and the queues are closed in that case
// too.
KivpSignalMessage* KivtLocalLoopback::abort(uint16_t reason) {
    KivpSignalMessage* signal = KivpSignalMessage::createInstance(reason, true);
    try {
        signal->_fix2send();
        sendSignal(signal);
    } catch (const KivtIOException& e) {
        // The channel was closed already: the other half is gone and nobody reads the signal.
        if (LUZOLogGetLevel() > LUZO_LOG_LEVEL_DEBUG) {
            _LUZOLogInfo(CLAZZ, 0, __LINE__, "Sending a signal message in aborting at transport was failed. %s",
                         e.getMessages().c_str());
        } else {
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "Sending a signal message in aborting at transport was failed. %s",
                          e.what());
        }
        _release(signal);
        _close();
        return nullptr;
    } catch (...) {
        _release(signal);
        _close();
        throw;
    }
    _close();
    return signal;
}

void KivtLocalLoopback::shutdown(bool, bool) { _close(); }

// The checks come before the reference is taken, so a refused message keeps its count. From
// retain() on, a failure to hand over or to queue gives the reference back before the exception
// goes on.
void KivtLocalLoopback::_send(KivpMessage* message) {
    if (message == nullptr) {
        throw LuzoNullPointerException(CLAZZ, __LINE__);
    }
    KivtLocalLoopbackQueue* queue = _checkQueue(sendQueue_, __LINE__);
    const QueueUse use(queue);
    if (!KivtLocalLoopbackQueue::_isCarried(message)) {
        throw LuzoIllegalArgumentException(KivtLocalLoopbackQueue::CLAZZ, __LINE__, "Unknown message.");
    }
    // Measured once, so that pacing, the queue's budget and the sent total count the same number.
    const uint64_t length = message->_length();
    const bool hold = holder_.load() == std::this_thread::get_id();
    // A signal (an abort) is never held back by the budget.
    if (paced_.load() && !message->isSignal()) {
        // Pacing may sleep, and messages whose wake-up is still held would lie unnoticed in the
        // meantime.
        if (hold) {
            ringHeld();
        }
        _pace(queue, length);
    }
    // This reference travels with the message to the other half.
    message->retain();
    try {
        if (queue->_handOver(message)) {
            std::lock_guard<std::mutex> lock(sendMutex_);
            sentTotal_ += static_cast<int64_t>(length);
            return;
        }
        queue->_offerWaiting(message, length, hold);
    } catch (...) {
        // No deletion is needed, because the sender still has its own reference and this cannot be
        // the last one.
        message->release();
        throw;
    }
    if (hold) {
        ++heldMessages_;
        heldBytes_ += length;
        // Either limit ends the batch, so a few large messages ring as early as many small ones.
        if (heldMessages_ >= HOLD_MESSAGES_ || heldBytes_ >= HOLD_BYTES_) {
            ringHeld();
        }
    }
    std::lock_guard<std::mutex> lock(sendMutex_);
    sentTotal_ += static_cast<int64_t>(length);
}

// One thread at a time has this role; a call from another thread takes it over. Until a limit in
// _send is reached or ringHeld() runs, a waiting receiver may sleep on although messages are
// queued.
void KivtLocalLoopback::holdWakeUpsOfThisThread() { holder_.store(std::this_thread::get_id()); }

void KivtLocalLoopback::ringHeld() {
    // The other half's modules, filled by what this thread handed over, wake with its receiver.
    ::luzo::_rt::LuzoWakeBatch::ringHeld();
    heldMessages_ = 0;
    heldBytes_ = 0;
    if (sendQueue_ != nullptr) {
        // This may run inside _send, which has already entered the queue; entries are counted, so
        // each is matched by its own leaving.
        const QueueUse use(sendQueue_);
        sendQueue_->_ringHeld();
    }
}

// Just the sending side is limited here: the receive limit, the receive context and the load
// manager flag have no effect on this half.
void KivtLocalLoopback::setBandwidthManagement(int64_t send, int64_t, KivtBandwidthManagedChannelContext* sessionSend,
                                               KivtBandwidthManagedChannelContext*, bool, bool disable) {
    outbound_.setParentBandwidthManagement(sessionSend);
    outbound_.setBandwidthManagement(send < 0 ? -1 : send);
    // A session budget is enough to turn pacing on, even without a limit of this half's own;
    // disable overrides both.
    paced_ = !disable && (outbound_.isBandwidthManaged() || sessionSend != nullptr);
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "set_bwmgt send=%lld, session=%d, paced=%d", static_cast<long long>(send),
                  sessionSend != nullptr ? 1 : 0, paced_.load() ? 1 : 0);
}

// A grant may cover part of the length: asking for 10000 and getting 4000 leaves 6000 for the next
// round. When the queue is closed meanwhile, the loop ends and the following offer raises the
// exception.
void KivtLocalLoopback::_pace(KivtLocalLoopbackQueue* queue, uint64_t length) {
    int64_t left = static_cast<int64_t>(length);
    uint32_t wait = 0;
    // A stop ends the pacing: what is left goes as the queue takes it.
    while (left > 0 && !queue->isClosed() && _kiv_std_signal_manager_stop_reason() == 0) {
        const int64_t granted = outbound_.acquire(left);
        if (granted > 0) {
            left -= granted;
            wait = 0;
            continue;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(wait));
        // Without a grant the waits run 0, 1000, 2000, 4000, 8000 and 16000 microseconds and then
        // stay at 16000; a grant sets them back to 0.
        wait = wait == 0 ? 1000 : std::min<uint32_t>(wait * 2, 16000);
    }
}

void KivtLocalLoopback::sendWelcome(msg::KivpWelcomeMessage* message) { _send(asMessage(message)); }
void KivtLocalLoopback::sendHello(msg::KivpHelloMessage* message) { _send(asMessage(message)); }
void KivtLocalLoopback::sendReq(msg::KivpRequestMessage* message) { _send(asMessage(message)); }
void KivtLocalLoopback::sendResp(msg::KivpResponseMessage* message) { _send(asMessage(message)); }
void KivtLocalLoopback::sendFReq(msg::KivpFileRequestMessage* message) { _send(asMessage(message)); }
void KivtLocalLoopback::sendFResp(msg::KivpFileResponseMessage* message) { _send(asMessage(message)); }
void KivtLocalLoopback::sendFSReq(msg::KivpFileSyncRequestMessage* message) { _send(asMessage(message)); }
void KivtLocalLoopback::sendFSResp(msg::KivpFileSyncResponseMessage* message) { _send(asMessage(message)); }
void KivtLocalLoopback::sendFDChunk(msg::KivpDataChunkMessage* message) { _send(asMessage(message)); }
void KivtLocalLoopback::sendTBlock(msg::KivpTextBlockMessage* message) { _send(asMessage(message)); }
void KivtLocalLoopback::sendSignal(msg::KivpSignalMessage* message) { _send(asMessage(message)); }
void KivtLocalLoopback::sendNop(msg::KivpNopMessage* message) { _send(asMessage(message)); }

// The queues do not carry this kind, see _isCarried, so the call is logged and refused without
// touching the message.
void KivtLocalLoopback::sendCompressed(msg::KivpCompressedMessage*) {
    _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
    throw LuzoStdException(CLAZZ, __LINE__);
}

void KivtLocalLoopback::sendSecure(msg::KivpSecureMessage*) {
    _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
    throw LuzoStdException(CLAZZ, __LINE__);
}

// Waits without a time limit and raises an exception when the queue is closed and empty. A message
// of the wrong kind is used up: it is released, not put back, and not counted as received.
KivpMessage* KivtLocalLoopback::_receiveFirst(bool welcome) {
    KivtLocalLoopbackQueue* queue = _checkQueue(recvQueue_, __LINE__);
    const QueueUse use(queue);
    uint64_t length = 0;
    KivpMessage* message = queue->_pollWaiting(&length);
    if (welcome ? !message->isWelcome() : !message->isHello()) {
        _release(message);
        throw LuzoIllegalArgumentException(CLAZZ, __LINE__,
                                           welcome ? "The receive message is not a welcome message."
                                                   : "The receive message is not a hello message.");
    }
    std::lock_guard<std::mutex> lock(recvMutex_);
    receivedTotal_ += static_cast<int64_t>(length);
    return message;
}

void KivtLocalLoopback::receiveWelcome(msg::KivpWelcomeMessage** welcome) {
    // Checked before anything is taken, so a null holder costs no message.
    if (welcome == nullptr) {
        throw LuzoNullPointerException(CLAZZ, __LINE__);
    }
    asKind(_receiveFirst(true), welcome);
}

void KivtLocalLoopback::receiveHello(msg::KivpHelloMessage** hello) {
    if (hello == nullptr) {
        throw LuzoNullPointerException(CLAZZ, __LINE__);
    }
    asKind(_receiveFirst(false), hello);
}

namespace {

// Stores the message in its holder; a missing holder gives the message back and refuses it.
template <class Kind>
void deliver(KivpMessage* message, Kind** holder, const char* clazz, int line) {
    if (holder == nullptr) {
        if (message->release()) {
            delete message;
        }
        throw LuzoNullPointerException(clazz, line);
    }
    asKind(message, holder);
}

}  // namespace

// Does not wait. On an open channel with nothing queued it returns with the holders and the flag
// untouched; the flag is set to true but not to false here, so the caller clears it beforehand.
void KivtLocalLoopback::receiveNextMessage(const msg::KivpMessageSlots& slots, bool* endOfStream) {
    if (endOfStream == nullptr) {
        throw LuzoNullPointerException(CLAZZ, __LINE__);
    }
    KivtLocalLoopbackQueue* queue = _checkQueue(recvQueue_, __LINE__);
    const QueueUse use(queue);
    uint64_t length = 0;
    bool drained = false;
    KivpMessage* message = queue->_poll(&length, &drained);
    if (message == nullptr) {
        // A closed channel with nothing left is the end of the other half's stream.
        if (drained) {
            *endOfStream = true;
        }
        return;
    }
    _deliver(message, slots, length);
}

void KivtLocalLoopback::receiveOnSendingThread(KivtLocalLoopbackQueue::Receiver receiver) {
    // The receiver runs on the thread of the half that sends into this queue; an empty receiver
    // switches back to queueing.
    _checkQueue(recvQueue_, __LINE__)->_setReceiver(std::move(receiver));
}

void KivtLocalLoopback::deliverHandedOver(KivpMessage* message, const msg::KivpMessageSlots& slots) {
    if (message == nullptr) {
        throw LuzoNullPointerException(CLAZZ, __LINE__);
    }
    // The message bypassed the queue, so there is no stored length and it is measured here for the
    // received total.
    _deliver(message, slots, message->_length());
}

// Takes over the message's reference: a refusal below releases it before throwing, so the caller
// must not release it again. The received total grows after a holder has accepted the message.
void KivtLocalLoopback::_deliver(KivpMessage* message, const msg::KivpMessageSlots& slots, uint64_t length) {
    if (message->isSecure() || message->isCompressed()) {
        _release(message);
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
        throw KivpMessageException(CLAZZ, __LINE__, "Unexpected message of secure or compressed.");
    }
    if (message->isRequest()) {
        deliver(message, slots.request, CLAZZ, __LINE__);
    } else if (message->isResponse()) {
        deliver(message, slots.response, CLAZZ, __LINE__);
    } else if (message->isFileRequest()) {
        deliver(message, slots.fileRequest, CLAZZ, __LINE__);
    } else if (message->isDataChunk()) {
        deliver(message, slots.dataChunk, CLAZZ, __LINE__);
    } else if (message->isFileResponse()) {
        deliver(message, slots.fileResponse, CLAZZ, __LINE__);
    } else if (message->isFileSyncRequest()) {
        deliver(message, slots.fileSyncRequest, CLAZZ, __LINE__);
    } else if (message->isFileSyncResponse()) {
        deliver(message, slots.fileSyncResponse, CLAZZ, __LINE__);
    } else if (message->isTextBlock()) {
        deliver(message, slots.textBlock, CLAZZ, __LINE__);
    } else if (message->isSignal()) {
        deliver(message, slots.signal, CLAZZ, __LINE__);
    } else if (message->isNop()) {
        deliver(message, slots.nop, CLAZZ, __LINE__);
    } else {
        // A welcome or hello also ends here: the queue carries both, but they are read through
        // their own receive operations.
        _release(message);
        throw KivpMessageException(CLAZZ, __LINE__, "Unknown message.");
    }
    std::lock_guard<std::mutex> lock(recvMutex_);
    receivedTotal_ += static_cast<int64_t>(length);
}

bool KivtLocalLoopback::waitForNextMessage(int64_t timeoutMicroseconds) {
    KivtLocalLoopbackQueue* queue = _checkQueue(recvQueue_, __LINE__);
    // The queue counts as entered for the whole wait, so its destructor wakes this thread and lets
    // it leave before going on.
    const QueueUse use(queue);
    return queue->waitForMessage(timeoutMicroseconds);
}

// The notified operations give back the reference that _send took for the receiver and delete the
// message when it was the last, so the receiver must not touch the message afterwards.
void KivtLocalLoopback::welcomeOnNotified(msg::KivpWelcomeMessage* message) { _release(asMessage(message)); }
void KivtLocalLoopback::helloOnNotified(msg::KivpHelloMessage* message) { _release(asMessage(message)); }
void KivtLocalLoopback::requestOnNotified(msg::KivpRequestMessage* message) { _release(asMessage(message)); }
void KivtLocalLoopback::responseOnNotified(msg::KivpResponseMessage* message) { _release(asMessage(message)); }
void KivtLocalLoopback::fileRequestOnNotified(msg::KivpFileRequestMessage* message) { _release(asMessage(message)); }
void KivtLocalLoopback::fileResponseOnNotified(msg::KivpFileResponseMessage* message) {
    _release(asMessage(message));
}
void KivtLocalLoopback::fileSyncRequestOnNotified(msg::KivpFileSyncRequestMessage* message) {
    _release(asMessage(message));
}
void KivtLocalLoopback::fileSyncResponseOnNotified(msg::KivpFileSyncResponseMessage* message) {
    _release(asMessage(message));
}
void KivtLocalLoopback::dataChunkOnNotified(msg::KivpDataChunkMessage* message) { _release(asMessage(message)); }
void KivtLocalLoopback::textBlockOnNotified(msg::KivpTextBlockMessage* message) { _release(asMessage(message)); }
void KivtLocalLoopback::signalOnNotified(msg::KivpSignalMessage* message) { _release(asMessage(message)); }
void KivtLocalLoopback::nopOnNotified(msg::KivpNopMessage* message) { _release(asMessage(message)); }

void KivtLocalLoopback::compressedOnNotified(msg::KivpCompressedMessage*) {
    _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
    throw LuzoStdException(CLAZZ, __LINE__);
}

void KivtLocalLoopback::secureOnNotified(msg::KivpSecureMessage*) {
    _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
    throw LuzoStdException(CLAZZ, __LINE__);
}

// An answer of 0 also stands for a clock that failed at the start or now. The result can be
// negative when the clock was set back, which _mean treats like 0.
int64_t KivtLocalLoopback::elapsed() {
    if (startError_ != 0) {
        return 0;
    }
    struct timeval now {};
    const int result = clock_ != nullptr ? clock_(&now) : -1;
    if (result != 0) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Getting a current date and time was failed (err=%d).", result);
        return 0;
    }
    return static_cast<int64_t>(_kivtMicrosecondsBetween(startTime_, now));
}

int64_t KivtLocalLoopback::tx() {
    std::lock_guard<std::mutex> lock(sendMutex_);
    return sentTotal_;
}

int64_t KivtLocalLoopback::rx() {
    std::lock_guard<std::mutex> lock(recvMutex_);
    return receivedTotal_;
}

double KivtLocalLoopback::_mean(int64_t total) {
    const int64_t microseconds = elapsed();
    if (microseconds <= 0) {
        return 0.0;
    }
    // Bytes over microseconds become bits per second: 1000000 bytes in 2000000 microseconds give
    // 8000000 * 1000 / 2000 = 4000000.
    return static_cast<double>(total) * 8.0 * 1000.0 / (static_cast<double>(microseconds) / 1000.0);
}

double KivtLocalLoopback::mean_tx() { return _mean(tx()); }
double KivtLocalLoopback::mean_rx() { return _mean(rx()); }

double KivtLocalLoopback::realt_tx(int32_t, bool& complete) {
    // No samples are kept, so the window is ignored, and complete tells the caller that the 0.0 is
    // not a measured rate.
    complete = false;
    return 0.0;
}

double KivtLocalLoopback::realt_rx(int32_t, bool& complete) {
    complete = false;
    return 0.0;
}

KivtLocalLoopbackChannel::KivtLocalLoopbackChannel(KivtClock clock) : client_(clock), server_(clock) {
    clientToServer_.setCapacity(CAPACITY_);
    serverToClient_.setCapacity(CAPACITY_);
    // The queues are crossed: what one half sends into is what the other receives from.
    client_.setQueueToSend(&clientToServer_);
    client_.setQueueToRecv(&serverToClient_);
    server_.setQueueToSend(&serverToClient_);
    server_.setQueueToRecv(&clientToServer_);
}

KivtLocalLoopbackChannel::~KivtLocalLoopbackChannel() {
    // With no capacity left, further offers find the queues full even before they are closed. The
    // queues' own destructors then wait for operations still inside and release what was not read.
    clientToServer_.setCapacity(0);
    serverToClient_.setCapacity(0);
    clientToServer_.close();
    serverToClient_.close();
}

}  // namespace _kiv::transport
