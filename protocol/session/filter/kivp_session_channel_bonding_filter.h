#pragma once

#include <sys/time.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "foundation/rt/luzo_thread.h"
#include "protocol/messages/kivp_message_slots.h"
#include "protocol/session/filter/kivp_session_filter_slots.h"
#include "protocol/session/kivp_session_memory_limitation.h"
#include "runtime/kiv_inter_process.h"
#include "runtime/util/kivu_thread_manager.h"

namespace _kiv::proto::filter {

// The buffer limit of one direction of a bonded session: a count limit from the process's memory
// budget that loosens itself step by step while offers are being refused.
class KivpSessionChannelBondingMemoryLimitation : public ::_kiv::proto::KivpSessionMemoryLimitation {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::filter::KivpSessionChannelBondingMemoryLimitation";
    static constexpr long long INBOUND_CEILING_ = 10;
    static constexpr long long OUTBOUND_CEILING_ = 4;

    KivpSessionChannelBondingMemoryLimitation() = default;
    ~KivpSessionChannelBondingMemoryLimitation() override;

    using ::_kiv::proto::KivpSessionMemoryLimitation::setFactor;
    // The factor the limitation returns to once offers are satisfied again.
    void setFactor(int factor, int channels, bool inbound);
    // Refused offers lower the factor (a larger limit) one step per 4 refusals per channel; a
    // satisfied offer after refusals restores the target factor. Nothing happens while the limit
    // at the target factor is unlimited or already at the ceiling.
    void adjust(bool satisfied);
    int getTargetFactor() const { return targetFactor_; }
    int getOffersSkipped() const { return offersSkipped_; }

private:
    bool inbound_ = false;
    int targetFactor_ = 0;
    long long targetLimit_ = -1;
    long long ceiling_ = OUTBOUND_CEILING_;
    int channels_ = 0;
    int offersSkipped_ = 0;
};

// The inbound reordering queue of a bonded session: messages keyed by their message sequence,
// handed out strictly in sequence order from the next expected one on, across the 2^32 wrap.
// What it holds is bounded as one connection's chain is: at least HELD_MIN_MESSAGES_ always fit,
// beyond them only while the bytes held stay within the held bound (HELD_BYTES_PER_CHANNEL_ for
// each channel, at least HELD_LEAST_BYTES_), so that the receivers stop reading their sockets while
// the writer lags. The next expected message always fits: its delivery is what frees the others.
class KivpFilterMessageOrderedQueue {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::filter::KivpFilterMessageOrderedQueue";
    static constexpr uint32_t CAPACITY_ = 2147483647U;
    static constexpr uint32_t HELD_MIN_MESSAGES_ = 4;
    static constexpr uint64_t HELD_BYTES_PER_CHANNEL_ = 4ULL << 20;
    static constexpr uint64_t HELD_LEAST_BYTES_ = 16ULL << 20;

    explicit KivpFilterMessageOrderedQueue(uint32_t nextExpected = 0);
    KivpFilterMessageOrderedQueue(const KivpFilterMessageOrderedQueue&) = delete;
    KivpFilterMessageOrderedQueue& operator=(const KivpFilterMessageOrderedQueue&) = delete;
    virtual ~KivpFilterMessageOrderedQueue();

    // True when taken (the queue owns the message from then on), false when there is no room yet.
    // A closed queue raises LuzoIllegalStateException; a sequence behind the next expected one or
    // already queued raises KivpException (the peer broke the numbering).
    bool offer(::_kiv::proto::msg::KivpMessage* message);
    // The message of the next expected sequence, or null; the caller owns it.
    ::_kiv::proto::msg::KivpMessage* poll();
    // One timed wait (0 means 16000 microseconds) unless there is room for the message.
    void waitForOffer(::_kiv::proto::msg::KivpMessage* message, uint32_t microseconds);
    // One timed wait unless the next expected message is queued.
    void waitForPoll(uint32_t microseconds);
    uint32_t getSequence();
    uint32_t size();
    // The bytes of the messages held.
    uint64_t heldBytes();
    uint64_t getHeldBound();
    uint32_t capacity() const { return capacity_; }
    bool isOpen();
    // Also sets the held bound for the channels.
    void setupMaxBufferSizeLimit(bool encryption, bool compression, uint32_t blockSize, int channels);
    // At least minMessages always fit, beyond them only while the bytes held stay within maxBytes.
    void setHeldBound(uint32_t minMessages, uint64_t maxBytes);
    // Closes the queue for good and frees what it still holds.
    void shutdown();

private:
    struct Held {
        ::_kiv::proto::msg::KivpMessage* message;
        uint32_t length;
    };

    bool _hasRoom(uint32_t distance, const char* countName, const char* distanceName);
    // Beyond the held bound with a message of this length ahead of the next expected one.
    bool _heldBack(uint32_t distance, uint32_t length) const;
    void _clear();

    bool open_ = true;
    const uint32_t capacity_ = CAPACITY_;
    uint32_t count_ = 0;
    uint32_t heldMinMessages_ = HELD_MIN_MESSAGES_;
    uint64_t heldBound_ = HELD_LEAST_BYTES_;
    uint64_t heldBytes_ = 0;
    std::mutex mutex_;
    std::condition_variable condition_;
    std::map<uint32_t, Held> messages_;
    uint32_t next_ = 0;
    KivpSessionChannelBondingMemoryLimitation limitation_;
};

// The one filter of a session over several connections: numbers outbound messages, spreads them
// over the channels by demand, reorders what they receive and decides for the session when one
// fails.
class KivpSessionChannelBondingFilter : public ::luzo::_rt::LuzoRunnable, public ::_kiv::ipc::KivInterProcessSharedData {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::filter::KivpSessionChannelBondingFilter";
    static constexpr const char* THREAD_NAME_ = "_kiv::proto::filter::KivpSessionChannelBondingFilter_thread";
    static constexpr long long NOP_INTERVAL_ = 250000;
    static constexpr uint32_t DEFAULT_BLOCK_SIZE_ = 1048576;

    static KivpSessionChannelBondingFilter* createInstance(KivpSessionHandler* handler);
    // The sending window of filters created afterwards, in bytes (a message per MiB).
    static void setOutboundCapacity(unsigned long long bytes);

    explicit KivpSessionChannelBondingFilter(KivpSessionHandler* handler);
    KivpSessionChannelBondingFilter(const KivpSessionChannelBondingFilter&) = delete;
    KivpSessionChannelBondingFilter& operator=(const KivpSessionChannelBondingFilter&) = delete;
    ~KivpSessionChannelBondingFilter() override;

    void run() override;
    void exportViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter* filter) override;
    void importViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter* filter) override;

    // Binds the filter to the channel's outermost stages.
    void registerChannel(KivpSessionChannel* channel);
    void start();
    void stop();
    // Stops and makes blocked offers drop their message.
    void halt();
    void join();
    void updateBlockSize(uint32_t size);
    void updateBufferSize(uint64_t size);
    size_t getNumberOfChannels();
    bool isFinishedOutbound();
    bool isFinishedInbound() const { return inboundFinished_.load(); }
    bool isOutboundWindowFullInEoSReached();
    void onTransportEndOfStreamReached(KivpSessionChannel* channel);
    void onTransportNormallyFinished(KivpSessionChannel* channel);
    void noTransportWorkAnyMore(KivpSessionChannel* channel, unsigned short reason);
    void waitForNextMessage(int microseconds);
    void setupMaxBufferSizeLimit();
    void queryMaxBufferSizeLimitParameters(int& channels, bool& encrypted, bool& compressed, unsigned int& limit);
    // The ten plain slots; a null slot is not filled. Nothing is handed out before the filter's
    // thread runs.
    unsigned short nextMessage(const ::_kiv::proto::msg::KivpMessageSlots& slots);
    // The filter owns each offered message from the call on.
    void notifyRequest(::_kiv::proto::msg::KivpRequestMessage* message);
    void notifyResponse(::_kiv::proto::msg::KivpResponseMessage* message);
    void notifyFileRequest(::_kiv::proto::msg::KivpFileRequestMessage* message);
    void notifyFileResponse(::_kiv::proto::msg::KivpFileResponseMessage* message);
    void notifyFileSyncRequest(::_kiv::proto::msg::KivpFileSyncRequestMessage* message);
    void notifyFileSyncResponse(::_kiv::proto::msg::KivpFileSyncResponseMessage* message);
    void notifyDataChunk(::_kiv::proto::msg::KivpDataChunkMessage* message);
    void notifyTextBlock(::_kiv::proto::msg::KivpTextBlockMessage* message);
    void notifySignal(::_kiv::proto::msg::KivpSignalMessage* message);
    void notifyNop(::_kiv::proto::msg::KivpNopMessage* message);

    uint32_t getOutboundCapacity();
    // The number the next outbound message gets, and the peer's latest acknowledgement.
    uint32_t getSequence();
    uint32_t getAcknowledged();
    unsigned short getReason();
    bool isFinished();

protected:
    // Hands the next message in sequence order to the session handler; false when none is due.
    bool _deliverNext();
    // The delivery thread sets this when it starts.
    void _setRunning() { running_.store(true); }
    void _setWindow(uint32_t sequence, uint32_t acknowledged);
    KivpFilterMessageOrderedQueue& _orderedQueue() { return orderedQueue_; }

private:
    void _offer(::_kiv::proto::msg::KivpMessage* message);
    void _stamp(::_kiv::proto::msg::KivpMessage* message, uint32_t acknowledgement);
    unsigned short _prepareNop(::_kiv::proto::msg::KivpNopMessage** nop, uint32_t acknowledgement);
    void _determineOutboundCapacity();
    // Under the lock: the filter's own limits; returns the channels to tell afterwards.
    std::vector<KivpSessionChannel*> _setupMaxBufferSizeLimit(int& channels);
    void _transportFinished(unsigned short reason);
    void _abortChannels(::luzo::_rt::LuzoException& e);
    void _checkHandler(int line) const;

    static std::atomic<unsigned long long>& _outboundCapacityInBytes();

    std::mutex lock_;
    std::condition_variable condition_;
    KivpSessionHandler* handler_ = nullptr;
    std::vector<KivpSessionChannel*> channels_;
    uint32_t sequence_ = 0;
    uint32_t acknowledged_ = 0;
    struct timeval lastNopTime_ {};
    uint32_t largestWindow_ = 0;
    uint64_t windowWaits_ = 0;
    bool endOfStream_ = false;
    bool endOfStreamAbortReported_ = false;
    KivpFilterMessageOrderedQueue orderedQueue_;
    uint32_t lastAcknowledgementSent_ = 0;
    const uint32_t acknowledgementWindow_ = KivpFilterMessageOrderedQueue::CAPACITY_;
    uint32_t outboundCapacity_ = 0;
    KivpSessionChannelBondingMemoryLimitation outboundLimitation_;
    uint32_t blockSize_ = DEFAULT_BLOCK_SIZE_;
    uint64_t bufferSize_ = 0;
    ::_kiv::util::KivuThreadManager thread_;
    std::atomic<bool> running_ {false};
    std::atomic<bool> halted_ {false};
    std::atomic<bool> inboundFinished_ {false};
    unsigned short reason_ = 0;
    std::atomic<bool> finished_ {false};
};

}  // namespace _kiv::proto::filter
