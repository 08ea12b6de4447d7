#pragma once

#include <sys/time.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

#include "transport/kivt_bandwidth_manager.h"
#include "transport/kivt_clock.h"
#include "transport/kivt_end_point.h"

namespace _kiv::transport {

// One direction of a loop-back channel: a bounded queue of message objects. The sending end point
// takes a reference for the message before the offer; the receiving end point gives it back.
// Once closed, no offer is admitted and every wait ends with an I/O exception; what is still
// queued can be polled. Waiters for a message and waiters for room wait on conditions of their
// own and are notified only when one of them is waiting.
class KivtLocalLoopbackQueue {
public:
    static constexpr const char* CLAZZ = "_kiv::transport::KivtLocalLoopbackQueue";
    static constexpr int64_t WAIT_MICROSECONDS_ = 16000;

    // Listed with the connections a stop of every connection ends (closed then, as a socket is shut).
    KivtLocalLoopbackQueue();
    KivtLocalLoopbackQueue(const KivtLocalLoopbackQueue&) = delete;
    KivtLocalLoopbackQueue& operator=(const KivtLocalLoopbackQueue&) = delete;
    // Closes the queue, waits until no end point is inside it and releases the messages left.
    virtual ~KivtLocalLoopbackQueue();

    void setCapacity(uint64_t capacity);
    bool offer(::_kiv::proto::msg::KivpMessage* message);
    ::_kiv::proto::msg::KivpMessage* poll();
    // One wait of 16 ms for room or for a message; the argument is not used.
    void waitForOffer(uint32_t microseconds);
    void waitForPoll(uint32_t microseconds);
    // Waits until a message is queued, the queue is closed or a handed-over message failed, or for
    // at most the time-out when it is not negative; true when one of them holds.
    bool waitForMessage(int64_t timeoutMicroseconds);

    void close();
    bool isClosed();
    uint64_t getUsed();
    size_t getNumberOfMessages();
    // End point operations inside the queue now; for inspection.
    uint32_t _getUsers();

    // Brackets an end point's work on the queue, so that destruction waits for it.
    void _enter();
    void _leave();
    // The offer with the length the sender measured once; the poll with the length the message
    // was admitted with, and whether the queue is closed and empty.
    bool _offer(::_kiv::proto::msg::KivpMessage* message, uint64_t length);
    // The offer that waits for room as long as the queue is open; a closed queue raises. A held
    // offer does not wake a waiting receiver: _ringHeld does, and so does the first wait for room.
    void _offerWaiting(::_kiv::proto::msg::KivpMessage* message, uint64_t length, bool hold = false);
    // Wakes a waiting receiver for the messages held since the last ring.
    void _ringHeld();
    ::_kiv::proto::msg::KivpMessage* _poll(uint64_t* length, bool* drained);
    // The poll that waits for a message as long as the queue is open; a closed, empty queue raises.
    ::_kiv::proto::msg::KivpMessage* _pollWaiting(uint64_t* length);
    static bool _isCarried(const ::_kiv::proto::msg::KivpMessage* message);

    // A receiver that takes messages on the sending thread. While one is set, a message offered
    // into an empty queue is handed to it at once instead of waking a receiving thread; false
    // from it (the receiving half failed) ends the hand-over and wakes a waiting receiver. The
    // receiving thread takes and handles what is queued under the dispatch mutex, so handed-over
    // and queued messages never overtake each other.
    using Receiver = std::function<bool(::_kiv::proto::msg::KivpMessage*)>;
    void _setReceiver(Receiver receiver);
    // True when the message was handed over; false: it is to be queued (no receiver set, messages
    // already queued, the receiving thread busy with one, or the queue closed).
    bool _handOver(::_kiv::proto::msg::KivpMessage* message);
    // The dispatch mutex, held while a message of this queue is handled. The calling thread's holds
    // are marked: a hand-over that leads back into a direction the thread is already handling is
    // queued instead of trying a lock the thread holds.
    class DispatchHold {
    public:
        explicit DispatchHold(KivtLocalLoopbackQueue& queue);
        // Takes the mutex only when it is free and not this thread's already; see owns().
        DispatchHold(KivtLocalLoopbackQueue& queue, std::try_to_lock_t);
        ~DispatchHold();
        DispatchHold(const DispatchHold&) = delete;
        DispatchHold& operator=(const DispatchHold&) = delete;
        bool owns() const { return owned_; }

    private:
        // Marks the mutex just taken as this thread's; lets it go again when the mark fails.
        void _mark();

        KivtLocalLoopbackQueue& queue_;
        bool owned_ = false;
    };

private:
    bool _isDispatchHeldByThisThread() const;

    void _checkOpen(int line);
    // The first message, taken under the held lock; null when there is none.
    ::_kiv::proto::msg::KivpMessage* _take(std::unique_lock<std::mutex>& lock, uint64_t* length);
    void _admit(::_kiv::proto::msg::KivpMessage* message, uint64_t length, bool hold = false);
    void _ringHeldLocked();

    std::mutex mutex_;
    // Signalled when a message was queued, and at close.
    std::condition_variable condition_;
    // Signalled when room was made or the capacity changed, at close, and when the last user left.
    std::condition_variable roomCondition_;
    uint32_t messageWaiters_ = 0;
    uint32_t roomWaiters_ = 0;
    // Messages were admitted without waking a waiting receiver.
    bool held_ = false;
    uint64_t used_ = 0;
    uint64_t capacity_ = 0;
    // Each message with the length it was admitted with, so that used stays balanced.
    std::deque<std::pair<::_kiv::proto::msg::KivpMessage*, uint64_t>> messages_;
    bool closed_ = false;
    uint32_t users_ = 0;
    std::mutex dispatchMutex_;
    // Under the dispatch mutex; hasReceiver_ lets a send without one pass by without the lock.
    Receiver receiver_;
    std::atomic<bool> hasReceiver_ {false};
    // Under the mutex: a handed-over message failed; ends every wait for a message.
    bool handOverFailed_ = false;
};

// One end of the loop-back channel: sends into one queue and receives from the other.
class KivtLocalLoopback : public KivtEndPoint {
public:
    static constexpr const char* CLAZZ = "_kiv::transport::KivtLocalLoopbackChannelEndPoint";

    explicit KivtLocalLoopback(KivtClock clock = &KivtSystemClock);
    KivtLocalLoopback(const KivtLocalLoopback&) = delete;
    KivtLocalLoopback& operator=(const KivtLocalLoopback&) = delete;
    ~KivtLocalLoopback() override = default;

    void setQueueToSend(KivtLocalLoopbackQueue* queue) { sendQueue_ = queue; }
    void setQueueToRecv(KivtLocalLoopbackQueue* queue) { recvQueue_ = queue; }

    // Paces what this end sends, as a socket end point paces its writes: by the connection's send
    // limit and the session's send budget. The receive side needs no budget of its own: every
    // message it gets was paced by the other end.
    void setBandwidthManagement(int64_t send, int64_t recv, KivtBandwidthManagedChannelContext* sessionSend,
                                KivtBandwidthManagedChannelContext* sessionRecv, bool loadManager,
                                bool disable) override;
    void queryBandwidthManagement(int64_t*, int64_t*, bool*, bool*) const override {}
    void setTimeout(uint32_t, uint32_t) override {}
    uint32_t getTimeout() const override { return 0; }
    void setNoBlockRecvMessageBoundary() override {}
    void setQwtpCongestionMode(uint16_t) override {}
    int64_t applyQwtpTargetThroughput() override;
    void setTimeoutMonitorSending(bool) override {}
    bool isTimeoutMonitorSendingEnabled() const override { return false; }
    void setSignalHandling(bool) override {}
    bool isSignalHandlingEnabled() const override { return false; }
    void setup() override {}
    void onTransportUnavailable() override {}
    // Sends the signal, then closes the channel: the other half reads the signal and nothing after it.
    ::_kiv::proto::msg::KivpSignalMessage* abort(uint16_t reason) override;
    // Closes the channel; what is queued can still be received.
    void shutdown(bool closeAtOnce, bool verbose) override;

    void sendWelcome(::_kiv::proto::msg::KivpWelcomeMessage* message) override;
    void sendHello(::_kiv::proto::msg::KivpHelloMessage* message) override;
    void sendReq(::_kiv::proto::msg::KivpRequestMessage* message) override;
    void sendResp(::_kiv::proto::msg::KivpResponseMessage* message) override;
    void sendFReq(::_kiv::proto::msg::KivpFileRequestMessage* message) override;
    void sendFResp(::_kiv::proto::msg::KivpFileResponseMessage* message) override;
    void sendFSReq(::_kiv::proto::msg::KivpFileSyncRequestMessage* message) override;
    void sendFSResp(::_kiv::proto::msg::KivpFileSyncResponseMessage* message) override;
    void sendFDChunk(::_kiv::proto::msg::KivpDataChunkMessage* message) override;
    void sendTBlock(::_kiv::proto::msg::KivpTextBlockMessage* message) override;
    void sendSignal(::_kiv::proto::msg::KivpSignalMessage* message) override;
    void sendNop(::_kiv::proto::msg::KivpNopMessage* message) override;
    void sendCompressed(::_kiv::proto::msg::KivpCompressedMessage* message) override;
    void sendSecure(::_kiv::proto::msg::KivpSecureMessage* message) override;

    void receiveWelcome(::_kiv::proto::msg::KivpWelcomeMessage** welcome) override;
    void receiveHello(::_kiv::proto::msg::KivpHelloMessage** hello) override;
    void receiveNextMessage(const ::_kiv::proto::msg::KivpMessageSlots& slots, bool* endOfStream) override;

    void welcomeOnNotified(::_kiv::proto::msg::KivpWelcomeMessage* message) override;
    void helloOnNotified(::_kiv::proto::msg::KivpHelloMessage* message) override;
    void requestOnNotified(::_kiv::proto::msg::KivpRequestMessage* message) override;
    void responseOnNotified(::_kiv::proto::msg::KivpResponseMessage* message) override;
    void fileRequestOnNotified(::_kiv::proto::msg::KivpFileRequestMessage* message) override;
    void fileResponseOnNotified(::_kiv::proto::msg::KivpFileResponseMessage* message) override;
    void fileSyncRequestOnNotified(::_kiv::proto::msg::KivpFileSyncRequestMessage* message) override;
    void fileSyncResponseOnNotified(::_kiv::proto::msg::KivpFileSyncResponseMessage* message) override;
    void dataChunkOnNotified(::_kiv::proto::msg::KivpDataChunkMessage* message) override;
    void textBlockOnNotified(::_kiv::proto::msg::KivpTextBlockMessage* message) override;
    void signalOnNotified(::_kiv::proto::msg::KivpSignalMessage* message) override;
    void nopOnNotified(::_kiv::proto::msg::KivpNopMessage* message) override;
    void compressedOnNotified(::_kiv::proto::msg::KivpCompressedMessage* message) override;
    void secureOnNotified(::_kiv::proto::msg::KivpSecureMessage* message) override;

    int64_t elapsed() override;
    int64_t tx() override;
    int64_t rx() override;
    double mean_tx() override;
    double mean_rx() override;
    double realt_tx(int32_t window, bool& complete) override;
    double realt_rx(int32_t window, bool& complete) override;

    // Waits on the receive queue until a message or the end of the stream can be received, or for
    // at most the time-out when it is not negative; true when the next receive finds one of them.
    bool waitForNextMessage(int64_t timeoutMicroseconds);

    // The receiving half's own hand-over (see KivtLocalLoopbackQueue::Receiver): what the other
    // half sends while the receive queue is empty reaches receiver on the sending thread, each
    // message delivered into slots by deliverHandedOver as receiveNextMessage would; null ends it.
    void receiveOnSendingThread(KivtLocalLoopbackQueue::Receiver receiver);
    void deliverHandedOver(::_kiv::proto::msg::KivpMessage* message, const ::_kiv::proto::msg::KivpMessageSlots& slots);
    // Held by the receiving thread from its receive until the message is handled.
    class ReceiveOrder : public KivtLocalLoopbackQueue::DispatchHold {
    public:
        explicit ReceiveOrder(KivtLocalLoopback& end)
            : DispatchHold(*end._checkQueue(end.recvQueue_, __LINE__)) {}
    };

    // From now on what the calling thread sends wakes the other half's receiver only in batches:
    // every HOLD_MESSAGES_ messages or HOLD_BYTES_ bytes, when this end waits for room or for its
    // budget, and at ringHeld(), which that thread calls before it goes idle. A thread that sends a
    // burst so costs the receiver one wake-up instead of one per message.
    void holdWakeUpsOfThisThread();
    void ringHeld();
    static constexpr uint32_t HOLD_MESSAGES_ = 16;
    static constexpr uint64_t HOLD_BYTES_ = 256ULL << 10;

    // Ends the channel in both directions.
    void _close();

private:
    void _send(::_kiv::proto::msg::KivpMessage* message);
    // Waits until the budget grants length bytes, or until the queue is closed.
    void _pace(KivtLocalLoopbackQueue* queue, uint64_t length);
    ::_kiv::proto::msg::KivpMessage* _receiveFirst(bool welcome);
    void _deliver(::_kiv::proto::msg::KivpMessage* message, const ::_kiv::proto::msg::KivpMessageSlots& slots,
                  uint64_t length);
    static void _release(::_kiv::proto::msg::KivpMessage* message);
    double _mean(int64_t total);
    KivtLocalLoopbackQueue* _checkQueue(KivtLocalLoopbackQueue* queue, int line) const;

    KivtLocalLoopbackQueue* sendQueue_ = nullptr;
    KivtLocalLoopbackQueue* recvQueue_ = nullptr;
    std::atomic<std::thread::id> holder_ {};
    // Only the holding thread touches these.
    uint32_t heldMessages_ = 0;
    uint64_t heldBytes_ = 0;
    KivtBandwidthManagedChannelContext outbound_;
    std::atomic<bool> paced_ {false};
    std::mutex sendMutex_;
    std::mutex recvMutex_;
    int64_t sentTotal_ = 0;
    int64_t receivedTotal_ = 0;
    struct timeval startTime_ {};
    int32_t startError_ = 0;
    KivtClock clock_;
};

// The two ends of a local copy and the two queues between them.
class KivtLocalLoopbackChannel {
public:
    // Bytes of messages each direction holds before a sender waits (one message may carry it past
    // them); a data chunk message of a large file waits here while the receiving half writes, on
    // top of the chunk queues of both halves, so a block's worth is enough to keep them apart.
    static constexpr uint64_t CAPACITY_ = 1ULL << 20;

    explicit KivtLocalLoopbackChannel(KivtClock clock = &KivtSystemClock);
    KivtLocalLoopbackChannel(const KivtLocalLoopbackChannel&) = delete;
    KivtLocalLoopbackChannel& operator=(const KivtLocalLoopbackChannel&) = delete;
    ~KivtLocalLoopbackChannel();

    KivtLocalLoopback* getClient() { return &client_; }
    KivtLocalLoopback* getServer() { return &server_; }
    // For inspection.
    KivtLocalLoopbackQueue* _getQueueToServer() { return &clientToServer_; }
    KivtLocalLoopbackQueue* _getQueueToClient() { return &serverToClient_; }

private:
    KivtLocalLoopback client_;
    KivtLocalLoopback server_;
    KivtLocalLoopbackQueue clientToServer_;
    KivtLocalLoopbackQueue serverToClient_;
};

}  // namespace _kiv::transport
