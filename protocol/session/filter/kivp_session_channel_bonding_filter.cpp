/*
 * Joins the channels of a session into one ordered stream. Outbound, the channels' senders call
 * nextMessage, which fetches from the handler under one lock and stamps a shared sequence number
 * and an acknowledgement. Inbound, receivers pass messages through the notify methods into an
 * ordered queue, from which the filter's own thread delivers them to the handler in sequence.
 * Sequence numbers wrap, so distances are taken as unsigned differences. The first failure reason
 * reported is passed on to the channels still at work.
 */
#include "protocol/session/filter/kivp_session_channel_bonding_filter.h"

#include <cstdio>
#include <exception>
#include <new>
#include <string>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "foundation/rt/reasons.h"
#include "protocol/messages/kivp_data_chunk_messages.h"
#include "protocol/messages/kivp_exception.h"
#include "protocol/messages/kivp_file_request_message.h"
#include "protocol/messages/kivp_file_response_messages.h"
#include "protocol/messages/kivp_file_sync_messages.h"
#include "protocol/messages/kivp_message_exception.h"
#include "protocol/messages/kivp_nop_message.h"
#include "protocol/messages/kivp_request_message.h"
#include "protocol/messages/kivp_response_message.h"
#include "protocol/messages/kivp_signal_message.h"
#include "protocol/messages/kivp_text_block_messages.h"
#include "protocol/session/kivp_session_channel.h"
#include "protocol/session/kivp_session_clock.h"
#include "protocol/session/kivp_session_handler.h"
#include "protocol/session/kivp_session_thread_util.h"
#include "protocol/session/kivp_session_utility.h"
#include "runtime/log/kiv_cli_terminal_log.h"
#include "runtime/log/kiv_log.h"
#include "transport/io/kivt_exceptions.h"

namespace _kiv::proto::filter {

namespace lr = ::luzo::_rt;
using namespace ::_kiv::proto::msg;

namespace {

constexpr long long WAIT_MICROSECONDS = 16000;
// Bounds of the outbound window, counted in messages and not in bytes. The upper one lies just
// below half of the 32-bit circle of sequence numbers.
constexpr uint32_t MIN_OUTBOUND_CAPACITY = 384;
constexpr uint32_t MAX_OUTBOUND_CAPACITY = 2147483647U;

// Drops one reference; the last one frees the message.
void releaseMessage(KivpMessage* message) {
    if (message != nullptr && message->release()) {
        delete message;
    }
}

// Frees a message on every way out of a scope unless it was let go.
class MessageRelease {
public:
    explicit MessageRelease(KivpMessage* message) : message_(message) {}
    MessageRelease(const MessageRelease&) = delete;
    MessageRelease& operator=(const MessageRelease&) = delete;
    ~MessageRelease() { releaseMessage(message_); }
    // To be called once the queue has taken over the reference; the destructor then finds null and
    // does nothing.
    void letGo() { message_ = nullptr; }

private:
    KivpMessage* message_;
};

const char* const OUTBOUND_MARK = "bonding_filter.outbound";
const char* const INBOUND_MARK = "bonding_filter.inbound";
const char* const EOS_WINDOW_FULL =
    "An end of stream on a receiver and full of a sending window for multiple connections were detected. So "
    "aborting the running application ...";

// Rounded-up power of two of the block size, plus 1, plus 1 more if either stage is on: 1 MiB with
// encryption gives 20 + 1 + 1 = 22. A larger factor means a smaller limit.
int limitFactor(uint32_t blockSize, bool encryption, bool compression) {
    return static_cast<int>(::_kiv::proto::KivpSessionUtility::getCeilNumberExponential(blockSize)) + 1 +
           (encryption || compression ? 1 : 0);
}

}  // namespace

// ---- bonding memory limitation ----

KivpSessionChannelBondingMemoryLimitation::~KivpSessionChannelBondingMemoryLimitation() {
    targetFactor_ = 0;
    targetLimit_ = -1;
    channels_ = 0;
    offersSkipped_ = 0;
}

// Keeps the factor as the target to which adjust returns after loosening. getLimit answers for the
// factor in force, so it has to follow the base class's setFactor.
void KivpSessionChannelBondingMemoryLimitation::setFactor(int factor, int channels, bool inbound) {
    ::_kiv::proto::KivpSessionMemoryLimitation::setFactor(factor);
    targetFactor_ = factor;
    targetLimit_ = getLimit();
    channels_ = channels;
    inbound_ = inbound;
    ceiling_ = inbound ? INBOUND_CEILING_ : OUTBOUND_CEILING_;
}

// Loosens the limit step by step while offers are refused and restores the target at the first one
// satisfied. With 2 channels a step takes 8 refusals: the first 8 change nothing, (9 - 1) / 8 = 1
// lowers the factor by one. Callers hold the lock that guards the limitation.
void KivpSessionChannelBondingMemoryLimitation::adjust(bool satisfied) {
    // A negative limit means that no budget is managed, and a target already at the ceiling has
    // nothing to gain from loosening.
    if (targetLimit_ < 0 || targetLimit_ >= ceiling_) {
        return;
    }
    if (satisfied) {
        if (offersSkipped_ > 0) {
            offersSkipped_ = 0;
            if (getFactor() != targetFactor_) {
                ::_kiv::proto::KivpSessionMemoryLimitation::setFactor(targetFactor_);
                _LUZOLogDebug(CLAZZ, 0, __LINE__, "max_buffer_size_limit_factor[%s.reset] updated %d (limit %lld in counts)",
                              getMark().c_str(), targetFactor_, getLimit());
            }
        }
        return;
    }
    // Stops at the largest int, since one more would overflow the signed counter.
    if (offersSkipped_ < 2147483647) {
        offersSkipped_++;
    }
    // Without a channel count one step per 4 refusals, so the count of steps stays finite.
    const long long step = 4LL * (channels_ > 0 ? channels_ : 1);
    const long long steps = (static_cast<long long>(offersSkipped_) - 1) / step;
    const long long lowest = static_cast<long long>(targetFactor_) - steps;
    // Zero steps keep the factor as it is. A lowest factor below 1 is not used either, so the last
    // loosened setting stays in force.
    if (lowest < 1 || lowest >= targetFactor_) {
        return;
    }
    const int before = getFactor();
    // Starts again just below the target on each call and stops at the first factor whose limit
    // reaches the ceiling, so further refusals cannot loosen beyond it.
    for (long long factor = targetFactor_ - 1; factor >= lowest; factor--) {
        ::_kiv::proto::KivpSessionMemoryLimitation::setFactor(static_cast<int>(factor));
        const long long limit = getLimit();
        if (limit < 0 || limit >= ceiling_) {
            break;
        }
    }
    // Many refusals fall within one step, so a line is logged only when the factor really moved.
    if (getFactor() != before) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__,
                      "max_buffer_size_limit_factor[%s.adjust] updated %d (limit %lld[ceil %lld] in counts, offer "
                      "skipped %d, channels %d)",
                      getMark().c_str(), getFactor(), getLimit(), ceiling_, offersSkipped_, channels_);
    }
}

// ---- ordered queue ----

KivpFilterMessageOrderedQueue::KivpFilterMessageOrderedQueue(uint32_t nextExpected) : next_(nextExpected) {
    limitation_.setMark(INBOUND_MARK);
}

KivpFilterMessageOrderedQueue::~KivpFilterMessageOrderedQueue() {
    std::lock_guard<std::mutex> guard(mutex_);
    open_ = false;
    _clear();
}

// Needs the mutex held. The counters go to zero together with the map, as room is judged by them
// and not by the map itself.
void KivpFilterMessageOrderedQueue::_clear() {
    for (auto& entry : messages_) {
        releaseMessage(entry.second.message);
    }
    messages_.clear();
    count_ = 0;
    heldBytes_ = 0;
}

// Applies to messages that came early, and only once heldMinMessages_ are held. The incoming
// length counts here: with 900 bytes held and a bound of 1000, a length of 100 goes in and 101 is
// held back.
bool KivpFilterMessageOrderedQueue::_heldBack(uint32_t distance, uint32_t length) const {
    return distance != 0 && count_ >= heldMinMessages_ && heldBytes_ + length > heldBound_;
}

// Capacity and budget are checked against the count held and also against the distance. With a
// limit of 10, a message 12 ahead is refused even by an empty queue, since too many others must
// come before it.
bool KivpFilterMessageOrderedQueue::_hasRoom(uint32_t distance, const char* countName, const char* distanceName) {
    // The next expected message always goes in: waiting for room would wait for itself.
    if (distance == 0) {
        return true;
    }
    return count_ < capacity_ && limitation_.moreThan(count_, countName) && distance < capacity_ &&
           limitation_.moreThan(distance, distanceName);
}

bool KivpFilterMessageOrderedQueue::offer(KivpMessage* message) {
    if (message == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    std::lock_guard<std::mutex> guard(mutex_);
    if (!open_) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    const uint32_t sequence = message->getMessageSequence();
    // The unsigned difference carries over the wrap: sequence 1 with 0xFFFFFFFE expected is 3
    // ahead, while a number one behind gives 4294967295 and fails the capacity test below.
    const uint32_t distance = sequence - next_;
    // Behind the next expected one (the far half of the circle) or a second copy: waiting would
    // never make room for it.
    if (distance >= capacity_ || messages_.count(sequence) != 0) {
        char text[128];
        std::snprintf(text, sizeof(text), "Unexpected sequence of message on multiple connections (%u, expected %u).",
                      sequence, next_);
        // The queue has not taken the message at this point; the guard in _offer releases it.
        throw ::_kiv::proto::KivpException(CLAZZ, __LINE__, text, reason::PROTO_ERROR);
    }
    // Stored with the message, so that poll takes off exactly what was added, whatever the message
    // reports later.
    const uint32_t length = message->_length();
    // Held back by the bound, the receiver waits without reading on: the budget's limitation is
    // not loosened for it.
    if (_heldBack(distance, length)) {
        return false;
    }
    const bool taken = _hasRoom(distance, "offer1", "offer2");
    limitation_.adjust(taken);
    if (!taken) {
        return false;
    }
    // If the map cannot grow, the counters below are still unchanged and the message still belongs
    // to the caller.
    try {
        messages_.emplace(sequence, Held {message, length});
    } catch (const std::bad_alloc& e) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, e);
    }
    count_++;
    heldBytes_ += length;
    // The delivery thread and the receivers held back wait on the one condition.
    condition_.notify_all();
    return true;
}

KivpMessage* KivpFilterMessageOrderedQueue::poll() {
    std::lock_guard<std::mutex> guard(mutex_);
    if (!open_ || messages_.empty()) {
        return nullptr;
    }
    // The next expected one, not the lowest key: keys on both sides of the wrap would otherwise
    // put 0 before 0xFFFFFFFF.
    auto found = messages_.find(next_);
    if (found == messages_.end()) {
        return nullptr;
    }
    KivpMessage* message = found->second.message;
    heldBytes_ -= found->second.length;
    // Erasing removes only the entry; the reference it stood for passes to the caller.
    messages_.erase(found);
    count_--;
    // Moves on at poll and not at offer, so the acknowledgement built from getSequence leaves out
    // messages that are still held.
    next_++;
    // Each receiver held back looks whether its message fits now.
    condition_.notify_all();
    return message;
}

// Asks the same questions as offer without inserting, so room made since the refusal is not slept
// through. It waits once at most and does not say why the wait ended, so the caller must offer
// again. A closed queue or a null message goes straight to the wait; 0 stands for 16000
// microseconds.
void KivpFilterMessageOrderedQueue::waitForOffer(KivpMessage* message, uint32_t microseconds) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (open_ && message != nullptr) {
        const uint32_t distance = message->getMessageSequence() - next_;
        if (!_heldBack(distance, message->_length()) && _hasRoom(distance, "wait1", "wait2")) {
            return;
        }
    }
    ::_kiv::proto::KivpSessionClock::waitFor(condition_, lock, microseconds == 0 ? WAIT_MICROSECONDS : microseconds);
}

void KivpFilterMessageOrderedQueue::waitForPoll(uint32_t microseconds) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Only the next expected number counts: messages held behind a gap cannot be delivered yet.
    if (open_ && messages_.count(next_) != 0) {
        return;
    }
    ::_kiv::proto::KivpSessionClock::waitFor(condition_, lock, microseconds == 0 ? WAIT_MICROSECONDS : microseconds);
}

uint32_t KivpFilterMessageOrderedQueue::getSequence() {
    std::lock_guard<std::mutex> guard(mutex_);
    return next_;
}

uint32_t KivpFilterMessageOrderedQueue::size() {
    std::lock_guard<std::mutex> guard(mutex_);
    return count_;
}

uint64_t KivpFilterMessageOrderedQueue::heldBytes() {
    std::lock_guard<std::mutex> guard(mutex_);
    return heldBytes_;
}

uint64_t KivpFilterMessageOrderedQueue::getHeldBound() {
    std::lock_guard<std::mutex> guard(mutex_);
    return heldBound_;
}

void KivpFilterMessageOrderedQueue::setHeldBound(uint32_t minMessages, uint64_t maxBytes) {
    std::lock_guard<std::mutex> guard(mutex_);
    // Taken as given: with 0 the byte bound applies from the first early message on, while the
    // next expected one still passes.
    heldMinMessages_ = minMessages;
    heldBound_ = maxBytes;
    condition_.notify_all();
}

bool KivpFilterMessageOrderedQueue::isOpen() {
    std::lock_guard<std::mutex> guard(mutex_);
    return open_;
}

void KivpFilterMessageOrderedQueue::setupMaxBufferSizeLimit(bool encryption, bool compression, uint32_t blockSize,
                                                            int channels) {
    std::lock_guard<std::mutex> guard(mutex_);
    const int factor = limitFactor(blockSize, encryption, compression);
    // Compared with the target, as the factor in force may be one that adjust has lowered for a
    // time.
    const bool changed = factor != limitation_.getTargetFactor();
    limitation_.setFactor(factor, channels, true);
    // A negative channel count is taken as 0, since the cast would turn it into a huge bound. The
    // result replaces whatever setHeldBound set before, so the order of these two calls matters.
    const uint64_t byChannels = HELD_BYTES_PER_CHANNEL_ * static_cast<uint64_t>(channels > 0 ? channels : 0);
    heldBound_ = byChannels > HELD_LEAST_BYTES_ ? byChannels : HELD_LEAST_BYTES_;
    limitation_.setMark(INBOUND_MARK);
    if (changed) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__,
                      "max_buffer_size_limit_factor[bonding_filter.inbound] updated %d (limit %lld in counts, "
                      "block_size %lu, encryption %d, compression %d)",
                      factor, limitation_.getLimit(), static_cast<unsigned long>(blockSize), encryption ? 1 : 0,
                      compression ? 1 : 0);
    }
}

void KivpFilterMessageOrderedQueue::shutdown() {
    std::lock_guard<std::mutex> guard(mutex_);
    if (count_ != 0) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "shutdown messages_left (num=%u).", count_);
    }
    // Closed and cleared under one hold of the mutex: a receiver either got its message in before
    // and has it released here, or its offer throws.
    open_ = false;
    _clear();
    next_ = 0;
    condition_.notify_all();
}

// ---- bonding filter ----

std::atomic<unsigned long long>& KivpSessionChannelBondingFilter::_outboundCapacityInBytes() {
    static std::atomic<unsigned long long> bytes {2147483648ULL};
    return bytes;
}

// Read by the constructor of a filter with a handler, so filters that exist already keep their
// capacity. The value is shifted right by 20: the initial 2147483648 gives a window of 2048
// messages, until _determineOutboundCapacity works out another.
void KivpSessionChannelBondingFilter::setOutboundCapacity(unsigned long long bytes) {
    _outboundCapacityInBytes().store(bytes);
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "set_outbound_capacity %llu", bytes);
}

KivpSessionChannelBondingFilter* KivpSessionChannelBondingFilter::createInstance(KivpSessionHandler* handler) {
    try {
        return new KivpSessionChannelBondingFilter(handler);
    } catch (const std::bad_alloc& e) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

KivpSessionChannelBondingFilter::KivpSessionChannelBondingFilter(KivpSessionHandler* handler) : handler_(handler) {
    lastNopTime_ = ::_kiv::proto::KivpSessionClock::nowOrThrow(CLAZZ, __LINE__);
    if (handler != nullptr) {
        const unsigned long long capacity = _outboundCapacityInBytes().load() >> 20;
        outboundCapacity_ = capacity > MAX_OUTBOUND_CAPACITY ? MAX_OUTBOUND_CAPACITY : static_cast<uint32_t>(capacity);
    }
    outboundLimitation_.setMark(OUTBOUND_MARK);
    int channels = 0;
    std::lock_guard<std::mutex> guard(lock_);
    // No channel is registered yet, so this sets the limits for zero channels; registerChannel and
    // updateBlockSize work them out again.
    _setupMaxBufferSizeLimit(channels);
}

KivpSessionChannelBondingFilter::~KivpSessionChannelBondingFilter() {
    // The delivery loop ends only when finished: a filter torn down before its channels
    // finished would otherwise wait for good.
    finished_.store(true);
    // The delivery thread uses handler_ and takes lock_ for its summary, so it is ended before the
    // lock is taken and the fields are cleared.
    thread_.teardown();
    std::lock_guard<std::mutex> guard(lock_);
    sequence_ = acknowledged_ = 0;
    largestWindow_ = 0;
    windowWaits_ = 0;
    outboundCapacity_ = 0;
    blockSize_ = 0;
    bufferSize_ = 0;
    channels_.clear();
    handler_ = nullptr;
}

// Neither IPC direction is supported for this filter; both log and throw whatever they are given.
void KivpSessionChannelBondingFilter::exportViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter*) {
    _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
    throw ::_kiv::ipc::KivInterProcessException(CLAZZ, __LINE__);
}

void KivpSessionChannelBondingFilter::importViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter*) {
    _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
    throw ::_kiv::ipc::KivInterProcessException(CLAZZ, __LINE__);
}

// Takes the caller's line, so that the log and the exception point to the call that needed the
// handler.
void KivpSessionChannelBondingFilter::_checkHandler(int line) const {
    if (handler_ == nullptr) {
        _LUZOLogUnexpected(CLAZZ, 0, line, "Internal error.");
        throw lr::LuzoIllegalStateException(CLAZZ, line);
    }
}

// A further channel changes the window and the limits of all, so every channel is told again, the
// new one included. The filter keeps the plain pointer without owning it; the channel has to stay
// alive as long as the filter may use it.
void KivpSessionChannelBondingFilter::registerChannel(KivpSessionChannel* channel) {
    if (channel == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    std::vector<KivpSessionChannel*> channels;
    int count = 0;
    uint32_t blockSize = 0;
    {
        std::lock_guard<std::mutex> guard(lock_);
        try {
            channels_.push_back(channel);
        } catch (const std::bad_alloc& e) {
            throw lr::LuzoStdException(CLAZZ, __LINE__, e);
        }
        _determineOutboundCapacity();
        channels = _setupMaxBufferSizeLimit(count);
        blockSize = blockSize_;
    }
    // The channels' stages have locks of their own: told after the filter's lock is let go.
    for (KivpSessionChannel* each : channels) {
        each->setupMaxBufferSizeLimit(blockSize, count);
    }
    channel->bindChannelBondingFilter(this);
}

void KivpSessionChannelBondingFilter::start() {
    KivpSessionThreadUtil::startThread(thread_, this, THREAD_NAME_, CLAZZ, __LINE__,
                                       "Starting a bonding filter thread was failed. ");
}

// The delivery loop does not look at this flag, it runs until finished_ is set. nextMessage and
// _offer read it to leave their waiting.
void KivpSessionChannelBondingFilter::stop() { thread_.stop(); }

void KivpSessionChannelBondingFilter::halt() {
    halted_.store(true);
    thread_.stop();
}

void KivpSessionChannelBondingFilter::join() { thread_.join(); }

// Needs lock_ held and both sizes known; until then the earlier capacity stays. Each channel adds
// the number of weighted blocks that fit the buffer. A 64 MiB buffer, 1 MiB blocks and three
// channels give 512 + 512 + 256 = 1280, so the capacity is 1281.
void KivpSessionChannelBondingFilter::_determineOutboundCapacity() {
    if (blockSize_ == 0 || bufferSize_ == 0) {
        return;
    }
    const uint32_t previous = outboundCapacity_;
    uint32_t weighted = 0;
    if (channels_.empty()) {
        outboundCapacity_ = MIN_OUTBOUND_CAPACITY;
    } else {
        unsigned long long sum = 0;
        for (size_t i = 0; i < channels_.size(); i++) {
            // The first two channels count blocks of an eighth of the size, the next two of a
            // quarter, later ones of a half, so each further channel widens the window by less or
            // the same.
            const unsigned shift = i < 2 ? 3 : (i < 4 ? 2 : 1);
            weighted = blockSize_ >> shift;
            // A block below 8 bytes would divide by zero.
            const uint32_t divisor = weighted == 0 ? 1 : weighted;
            sum += bufferSize_ / divisor;
            if (sum > MAX_OUTBOUND_CAPACITY) {
                sum = MAX_OUTBOUND_CAPACITY;
            }
        }
        // A sum of 2147483646 or more goes straight to the maximum, so the + 1 below cannot pass
        // it.
        if (sum > MAX_OUTBOUND_CAPACITY - 2) {
            outboundCapacity_ = MAX_OUTBOUND_CAPACITY;
        } else if (sum < MIN_OUTBOUND_CAPACITY) {
            outboundCapacity_ = MIN_OUTBOUND_CAPACITY;
        } else {
            outboundCapacity_ = static_cast<uint32_t>(sum) + 1;
        }
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__,
                  "determine_outbound_capacity updated (bs=%u[weighted=%u], bufs=%llu, channels=%zu, cap=%u[prev=%u])",
                  blockSize_, weighted, static_cast<unsigned long long>(bufferSize_), channels_.size(),
                  outboundCapacity_, previous);
}

// Needs lock_ held. One channel with encryption or compression raises the factor for all, since
// the channels share one window and one inbound queue. The list is returned as a copy, so the
// caller can tell the channels after letting the lock go.
std::vector<KivpSessionChannel*> KivpSessionChannelBondingFilter::_setupMaxBufferSizeLimit(int& channels) {
    bool encryption = false;
    bool compression = false;
    for (KivpSessionChannel* channel : channels_) {
        encryption = encryption || channel->worksWithEncryption();
        compression = compression || channel->worksWithCompression();
    }
    channels = static_cast<int>(channels_.size());
    const int factor = limitFactor(blockSize_, encryption, compression);
    const bool changed = factor != outboundLimitation_.getTargetFactor();
    outboundLimitation_.setFactor(factor, channels, false);
    outboundLimitation_.setMark(OUTBOUND_MARK);
    if (changed) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__,
                      "max_buffer_size_limit_factor[bonding_filter.outbound] updated %d (limit %lld in counts, "
                      "block_size %lu, encryption %d, compression %d)",
                      factor, outboundLimitation_.getLimit(), static_cast<unsigned long>(blockSize_),
                      encryption ? 1 : 0, compression ? 1 : 0);
    }
    // Takes the ordered queue's mutex while lock_ is held. Code that took the two the other way
    // round could deadlock with this.
    orderedQueue_.setupMaxBufferSizeLimit(encryption, compression, blockSize_, channels);
    return channels_;
}

void KivpSessionChannelBondingFilter::setupMaxBufferSizeLimit() {
    std::vector<KivpSessionChannel*> channels;
    int count = 0;
    uint32_t blockSize = 0;
    {
        std::lock_guard<std::mutex> guard(lock_);
        channels = _setupMaxBufferSizeLimit(count);
        blockSize = blockSize_;
    }
    for (KivpSessionChannel* channel : channels) {
        channel->setupMaxBufferSizeLimit(blockSize, count);
    }
}

void KivpSessionChannelBondingFilter::queryMaxBufferSizeLimitParameters(int& channels, bool& encrypted,
                                                                        bool& compressed, unsigned int& limit) {
    std::lock_guard<std::mutex> guard(lock_);
    channels = static_cast<int>(channels_.size());
    encrypted = false;
    compressed = false;
    for (KivpSessionChannel* channel : channels_) {
        encrypted = encrypted || channel->worksWithEncryption();
        compressed = compressed || channel->worksWithCompression();
    }
    // The parameter called limit receives the block size in bytes, not a count of messages.
    limit = blockSize_;
}

// The size, the window and the limits change under one hold of lock_, so a sender in nextMessage
// does not meet a new size with an old window.
void KivpSessionChannelBondingFilter::updateBlockSize(uint32_t size) {
    std::vector<KivpSessionChannel*> channels;
    int count = 0;
    {
        std::lock_guard<std::mutex> guard(lock_);
        blockSize_ = size;
        _determineOutboundCapacity();
        channels = _setupMaxBufferSizeLimit(count);
    }
    for (KivpSessionChannel* channel : channels) {
        channel->setupMaxBufferSizeLimit(size, count);
    }
}

// Only the window depends on the buffer size. The limits come from block size and channels, so
// here no channel needs to be told.
void KivpSessionChannelBondingFilter::updateBufferSize(uint64_t size) {
    std::lock_guard<std::mutex> guard(lock_);
    bufferSize_ = size;
    _determineOutboundCapacity();
}

size_t KivpSessionChannelBondingFilter::getNumberOfChannels() {
    std::lock_guard<std::mutex> guard(lock_);
    return channels_.size();
}

uint32_t KivpSessionChannelBondingFilter::getOutboundCapacity() {
    std::lock_guard<std::mutex> guard(lock_);
    return outboundCapacity_;
}

uint32_t KivpSessionChannelBondingFilter::getSequence() {
    std::lock_guard<std::mutex> guard(lock_);
    return sequence_;
}

uint32_t KivpSessionChannelBondingFilter::getAcknowledged() {
    std::lock_guard<std::mutex> guard(lock_);
    return acknowledged_;
}

unsigned short KivpSessionChannelBondingFilter::getReason() {
    std::lock_guard<std::mutex> guard(lock_);
    return reason_;
}

bool KivpSessionChannelBondingFilter::isFinished() { return finished_.load(); }

// Both ends change under one hold of the lock, as nextMessage takes their difference for the
// number in flight.
void KivpSessionChannelBondingFilter::_setWindow(uint32_t sequence, uint32_t acknowledged) {
    std::lock_guard<std::mutex> guard(lock_);
    sequence_ = sequence;
    acknowledged_ = acknowledged;
}

bool KivpSessionChannelBondingFilter::isFinishedOutbound() {
    _checkHandler(__LINE__);
    return handler_->isFinished(false);
}

bool KivpSessionChannelBondingFilter::isOutboundWindowFullInEoSReached() {
    std::lock_guard<std::mutex> guard(lock_);
    // The difference stays right after sequence_ has wrapped: 5 - 4294967290 gives 11 in flight.
    return endOfStream_ && static_cast<uint32_t>(sequence_ - acknowledged_) >= outboundCapacity_;
}

void KivpSessionChannelBondingFilter::onTransportEndOfStreamReached(KivpSessionChannel*) {
    std::lock_guard<std::mutex> guard(lock_);
    // One flag for all channels. It does not stop sending by itself; nextMessage looks at it only
    // when it may not fetch.
    endOfStream_ = true;
}

void KivpSessionChannelBondingFilter::onTransportNormallyFinished(KivpSessionChannel*) { _transportFinished(0); }

void KivpSessionChannelBondingFilter::noTransportWorkAnyMore(KivpSessionChannel*, unsigned short reason) {
    _transportFinished(reason);
}

// Runs for each channel that ends, with 0 for a normal end. Only the call that brings the first
// nonzero reason becomes the owner, which tells the other channels, the handler and the queue. A
// call that still finds an unfinished channel returns and leaves finished_ unset.
void KivpSessionChannelBondingFilter::_transportFinished(unsigned short reason) {
    bool owner = false;
    std::vector<KivpSessionChannel*> toTell;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (reason != 0 && reason_ == 0) {
            reason_ = reason;
            owner = true;
            halted_.store(true);
            thread_.stop();
            for (KivpSessionChannel* channel : channels_) {
                if (!channel->isFinished()) {
                    toTell.push_back(channel);
                }
            }
        }
    }
    // Each channel joins its threads here; a sender of it may be waiting for this lock in
    // nextMessage, so it is let go first.
    for (KivpSessionChannel* channel : toTell) {
        channel->noTransportWorkAnyMore(reason, true);
    }
    // Looks at the channels anew, as they may have finished while the lock was free.
    std::lock_guard<std::mutex> guard(lock_);
    for (KivpSessionChannel* channel : channels_) {
        if (!channel->isFinished()) {
            return;
        }
    }
    if (owner) {
        if (handler_ != nullptr) {
            handler_->noTransportWorkAnyMore(reason);
        }
        // Releases what is still held, and makes a receiver that is looping in _offer give up at
        // its next offer.
        orderedQueue_.shutdown();
    }
    // Comes last, since the delivery loop may end as soon as it sees this.
    finished_.store(true);
}

// Without a handler there is nothing to wait on, so a plain sleep of the same length paces the
// caller.
void KivpSessionChannelBondingFilter::waitForNextMessage(int microseconds) {
    if (handler_ != nullptr) {
        handler_->waitForNextMessage(microseconds);
        return;
    }
    ::_kiv::proto::KivpSessionClock::sleepMicroseconds(microseconds);
}

// Needs lock_ held, so that no two messages get one number. The window is measured before this
// message joins it: with nothing in flight the first one records 0. The acknowledgement is
// remembered so that _prepareNop can tell whether there is a newer one to send.
void KivpSessionChannelBondingFilter::_stamp(KivpMessage* message, uint32_t acknowledgement) {
    const uint32_t inFlight = sequence_ - acknowledged_;
    if (inFlight > largestWindow_) {
        largestWindow_ = inFlight;
    }
    message->setMessageSequence(sequence_);
    sequence_++;
    message->setMessageAcknowledgment(acknowledgement);
    lastAcknowledgementSent_ = acknowledgement;
}

// Makes a message that only carries a newer acknowledgement, for a side with nothing else to send.
// It needs an empty nop slot and, unless the clock went back, NOP_INTERVAL_ since the last one
// made here. It is allowed with a full window too, so that two sides waiting for each other can
// still open their windows.
unsigned short KivpSessionChannelBondingFilter::_prepareNop(KivpNopMessage** nop, uint32_t acknowledgement) {
    if (nop == nullptr || *nop != nullptr || acknowledgement == lastAcknowledgementSent_) {
        return 0;
    }
    const struct timeval now = ::_kiv::proto::KivpSessionClock::nowOrThrow(CLAZZ, __LINE__);
    const long long elapsed = ::_kiv::transport::_kivtMicrosecondsBetween(lastNopTime_, now);
    // A clock that went back counts as enough time.
    if (elapsed >= 0 && elapsed < NOP_INTERVAL_) {
        return 0;
    }
    KivpNopMessage* created = KivpNopMessage::createInstance(true);
    _stamp(created, acknowledgement);
    *nop = created;
    lastNopTime_ = now;
    return 1;
}

unsigned short KivpSessionChannelBondingFilter::nextMessage(const KivpMessageSlots& slots) {
    // Senders get nothing until run has set this, so no message is numbered before the delivery
    // thread is at work.
    if (!running_.load()) {
        return 0;
    }
    _checkHandler(__LINE__);
    // Read before lock_ is taken, so it may be a little old when stamped. That only acknowledges
    // less than possible, and the check in _offer drops one that goes back.
    const uint32_t acknowledgement = orderedQueue_.getSequence();
    std::unique_lock<std::mutex> lock(lock_);
    const uint32_t inFlight = sequence_ - acknowledged_;
    bool fetch = false;
    // Only a sender that takes data chunks must also pass the budget's limit. For the others room
    // in the window is enough, so requests and signals get through while data has to wait.
    if (inFlight < outboundCapacity_) {
        if (slots.dataChunk == nullptr) {
            fetch = true;
        } else {
            fetch = outboundLimitation_.moreThan(inFlight, "offer");
            outboundLimitation_.adjust(fetch);
        }
    } else if (slots.dataChunk != nullptr) {
        // A full window counts as a refusal as well, so the budget's limit may already be loosened
        // when acknowledgements open the window again.
        outboundLimitation_.adjust(false);
    }
    if (fetch) {
        bool noBlock = false;
        // Under the lock: senders fetch one at a time, so numbers follow the order of fetching.
        unsigned short count = handler_->nextMessage(slots, &noBlock);
        // The flag came with one sender's fetch, but it is passed on to every channel.
        if (noBlock) {
            for (KivpSessionChannel* channel : channels_) {
                channel->setNoBlockRecvMessageBoundary();
            }
        }
        // A null slot is a kind of message the caller does not take. Whatever the slots hold after
        // the fetch is stamped in this order, so they have to be empty before the call; a leftover
        // would be numbered again.
        KivpMessage* const fetched[] = {
            slots.request != nullptr ? *slots.request : nullptr,
            slots.response != nullptr ? *slots.response : nullptr,
            slots.fileRequest != nullptr ? *slots.fileRequest : nullptr,
            slots.dataChunk != nullptr ? *slots.dataChunk : nullptr,
            slots.fileResponse != nullptr ? *slots.fileResponse : nullptr,
            slots.fileSyncRequest != nullptr ? *slots.fileSyncRequest : nullptr,
            slots.fileSyncResponse != nullptr ? *slots.fileSyncResponse : nullptr,
            slots.textBlock != nullptr ? *slots.textBlock : nullptr,
            slots.signal != nullptr ? *slots.signal : nullptr,
            slots.nop != nullptr ? *slots.nop : nullptr,
        };
        for (KivpMessage* message : fetched) {
            if (message != nullptr) {
                _stamp(message, acknowledgement);
            }
        }
        // Any fetched message carries the acknowledgement itself, so a nop is tried only when
        // there was none.
        if (count == 0) {
            count = _prepareNop(slots.nop, acknowledgement);
        }
        condition_.notify_all();
        return count;
    }
    // After an end of stream the acknowledgements that would make room may not come any more, so
    // the sender leaves with an I/O exception instead of waiting. The text is shown once per
    // filter, however many senders get here.
    if (endOfStream_) {
        if (!endOfStreamAbortReported_) {
            endOfStreamAbortReported_ = true;
            _KIV_CLITerminalLog(false, "%s", EOS_WINDOW_FULL);
            _LUZOLogInfo(CLAZZ, 0, __LINE__, "%s", EOS_WINDOW_FULL);
        }
        throw ::_kiv::transport::io::KivtIOException(CLAZZ, __LINE__);
    }
    if (_prepareNop(slots.nop, acknowledgement) != 0) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "update_seq win_full send[%lu/%lu, seq=%lu, ack=%lu], recv[ack=%lu], nop",
                      static_cast<unsigned long>(inFlight), static_cast<unsigned long>(outboundCapacity_),
                      static_cast<unsigned long>(sequence_), static_cast<unsigned long>(acknowledged_),
                      static_cast<unsigned long>(lastAcknowledgementSent_));
        return 1;
    }
    windowWaits_++;
    ::_kiv::proto::KivpSessionClock::waitFor(condition_, lock, WAIT_MICROSECONDS);
    // The wait let the lock go, so a stop may have come meanwhile; it ends the sender here.
    if (thread_.isStop()) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    // The end of the wait does not tell whether there is room. The caller comes back and the
    // window is measured afresh.
    return 0;
}

// Brings a received message into the ordered queue, trying again as long as it is refused, and
// then takes over its acknowledgement. The message is this method's from the start: the guard
// releases it on every way out except when the queue has taken it.
void KivpSessionChannelBondingFilter::_offer(KivpMessage* message) {
    if (message == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    MessageRelease release(message);
    // Read before the offer, because once the queue has the message the delivery thread may
    // already have handled and freed it.
    const uint32_t acknowledgement = message->getMessageAcknowledgment();
    bool offered = false;
    try {
        for (;;) {
            if (orderedQueue_.offer(message)) {
                offered = true;
                break;
            }
            orderedQueue_.waitForOffer(message, 0);
            if (thread_.isStop()) {
                break;
            }
            if (halted_.load()) {
                _LUZOLogDebug(CLAZZ, 0, __LINE__, "offer_msg skipping due to halt");
                return;
            }
        }
    } catch (const ::_kiv::proto::KivpException&) {
        // A sequence that is a duplicate or out of range is an error for the receiver that brought
        // it, unlike a closed queue, which is passed over quietly.
        throw;
    } catch (const lr::LuzoIllegalStateException&) {
        // The queue was shut down: given up.
    }
    if (offered) {
        release.letGo();
    }
    std::lock_guard<std::mutex> guard(lock_);
    // Channels run side by side, so an older acknowledgement can arrive after a newer one. With
    // 100 held, 105 is 5 ahead and moves it on; 98 gives 4294967294, the kind of distance the
    // window is there to shut out.
    const uint32_t ahead = acknowledgement - acknowledged_;
    if (ahead != 0 && ahead < acknowledgementWindow_) {
        acknowledged_ = acknowledgement;
        condition_.notify_one();
    }
}

#define KIVP_BONDING_NOTIFY(Name, Type) \
    void KivpSessionChannelBondingFilter::Name(Type* message) { _offer(message); }
// Every kind enters the same way and loses its static type; _deliverNext finds it again once the
// order is restored.
KIVP_BONDING_NOTIFY(notifyRequest, KivpRequestMessage)
KIVP_BONDING_NOTIFY(notifyResponse, KivpResponseMessage)
KIVP_BONDING_NOTIFY(notifyFileRequest, KivpFileRequestMessage)
KIVP_BONDING_NOTIFY(notifyFileResponse, KivpFileResponseMessage)
KIVP_BONDING_NOTIFY(notifyFileSyncRequest, KivpFileSyncRequestMessage)
KIVP_BONDING_NOTIFY(notifyFileSyncResponse, KivpFileSyncResponseMessage)
KIVP_BONDING_NOTIFY(notifyDataChunk, KivpDataChunkMessage)
KIVP_BONDING_NOTIFY(notifyTextBlock, KivpTextBlockMessage)
KIVP_BONDING_NOTIFY(notifySignal, KivpSignalMessage)
KIVP_BONDING_NOTIFY(notifyNop, KivpNopMessage)
#undef KIVP_BONDING_NOTIFY

bool KivpSessionChannelBondingFilter::_deliverNext() {
    // Null also comes back while later messages are held, as long as the next expected one is
    // absent.
    KivpMessage* message = orderedQueue_.poll();
    if (message == nullptr) {
        return false;
    }
    // Drops the reference taken over from poll, also when the handler throws. A handler that keeps
    // the message beyond the call needs a reference of its own.
    MessageRelease release(message);
    if (handler_ == nullptr) {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
        throw lr::LuzoStdException(CLAZZ, __LINE__);
    }
    // The first matching cast decides. An object of none of these classes ends in an exception,
    // which run answers by aborting the channels.
    if (auto* m = dynamic_cast<KivpRequestMessage*>(message)) {
        handler_->notifyRequest(m);
    } else if (auto* m = dynamic_cast<KivpResponseMessage*>(message)) {
        handler_->notifyResponse(m);
    } else if (auto* m = dynamic_cast<KivpFileRequestMessage*>(message)) {
        handler_->notifyFileRequest(m);
    } else if (auto* m = dynamic_cast<KivpFileResponseMessage*>(message)) {
        handler_->notifyFileResponse(m);
    } else if (auto* m = dynamic_cast<KivpDataChunkMessage*>(message)) {
        handler_->notifyDataChunk(m);
    } else if (auto* m = dynamic_cast<KivpFileSyncRequestMessage*>(message)) {
        handler_->notifyFileSyncRequest(m);
    } else if (auto* m = dynamic_cast<KivpFileSyncResponseMessage*>(message)) {
        handler_->notifyFileSyncResponse(m);
    } else if (auto* m = dynamic_cast<KivpTextBlockMessage*>(message)) {
        handler_->notifyTextBlock(m);
    } else if (auto* m = dynamic_cast<KivpSignalMessage*>(message)) {
        handler_->notifySignal(m);
    } else if (auto* m = dynamic_cast<KivpNopMessage*>(message)) {
        handler_->notifyNop(m);
    } else {
        throw ::_kiv::proto::KivpException(CLAZZ, __LINE__, "Unknown type message.", 0);
    }
    return true;
}

// Copies the list and lets the lock go before any abort, so that senders and finishing channels
// that need lock_ are not held up by it.
void KivpSessionChannelBondingFilter::_abortChannels(lr::LuzoException& e) {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "abort ...");
    std::vector<KivpSessionChannel*> channels;
    {
        std::lock_guard<std::mutex> guard(lock_);
        channels = channels_;
    }
    for (KivpSessionChannel* channel : channels) {
        channel->abort(e);
    }
}

// Delivers as long as the next expected message is there and waits in between, looking at
// finished_ on each round. An exception thrown in the loop ends delivery for good and is handed to
// every channel.
void KivpSessionChannelBondingFilter::run() {
    running_.store(true);
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "run ...");
    try {
        long long wait = 0;
        while (!finished_.load()) {
            if (_deliverNext()) {
                wait = 1000;
                continue;
            }
            // Woken by the next expected message: receivers held back by the bound wait for it.
            if (wait != 0) {
                orderedQueue_.waitForPoll(static_cast<uint32_t>(wait));
            }
            // Empty rounds wait 1000, 2000, 4000 and so on up to 64000 microseconds, and a
            // delivery sets it back to 1000. Only the very first empty look costs no wait. The cap
            // also bounds how late finished_ is noticed when nothing notifies the queue.
            wait = wait == 0 ? 1000 : (wait * 2 > 64000 ? 64000 : wait * 2);
        }
    } catch (lr::LuzoException& e) {
        KivpSessionThreadUtil::logCaught(CLAZZ, __LINE__, e, nullptr);
        _abortChannels(e);
    } catch (const std::exception& e) {
        KivpSessionThreadUtil::logCaught(CLAZZ, __LINE__, e);
        // The channels' abort takes a LuzoException, so any other kind is wrapped first.
        lr::LuzoStdException wrapped(CLAZZ, __LINE__, e);
        _abortChannels(wrapped);
    } catch (...) {
        KivpSessionThreadUtil::logCaughtSomething(CLAZZ, __LINE__);
        lr::LuzoStdException wrapped(CLAZZ, __LINE__);
        _abortChannels(wrapped);
    }
    // Reached after a caught exception as well, since the handlers above do not throw it on.
    inboundFinished_.store(true);
    {
        std::lock_guard<std::mutex> guard(lock_);
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "run summary (seq=%u, ack=%u, largest_window=%u, window_waits=%llu).",
                      sequence_, acknowledged_, largestWindow_, static_cast<unsigned long long>(windowWaits_));
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "run done.");
}

}  // namespace _kiv::proto::filter
