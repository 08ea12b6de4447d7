#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "driver/_session/kivd_session_adapter.h"
#include "driver/_session/kivd_session_adapter_support.h"
#include "transfer/session/kivd_transfer_message_queues.h"
#include "transfer/session/kivp_data_chunk_message_queue.h"

namespace _kiv::proto::msg {
class KivpDataChunkMessage;
class KivpFileRequestMessage;
class KivpFileResponseMessage;
class KivpFileSyncRequestMessage;
class KivpFileSyncResponseMessage;
class KivpRequestMessage;
class KivpSignalMessage;
}  // namespace _kiv::proto::msg

namespace _kiv::driver::transfer {
class KivdtInitiator_;
namespace initiator {
class KivdtiDataChunk;
class KivdtiFile;
}  // namespace initiator
}  // namespace _kiv::driver::transfer

namespace _kiv::driver::transfer::session {

// Where the sending half of a transfer meets the session's threads. The sending modules hand their
// items to the producers, which turn them into messages in bounded queues; the sender thread takes
// them out with nextMessage and reports each back; the receiver thread's notifications become
// calls on the sending driver. One mutex and one condition variable guard all queues and pace
// both sides; notifications and completions call the driver without it, so the driver may call
// the producers back.
class KivpSessionInitiator_ : public ::_kiv::driver::_session::KivdInitiatorSessionAdapter {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::KivpSessionInitiator_";
    static constexpr uint32_t DEFAULT_WAIT_MICROSECONDS_ = 16000;

    KivpSessionInitiator_(uint32_t numberOfSources, bool loopback, bool closingSignalOnAbort);
    ~KivpSessionInitiator_() override;

    // Set-up, before the session's threads use the adapter.
    void setSessionDriver(::_kiv::driver::transfer::KivdtInitiator_* driver);
    void setMaximumNumberOfFileRequests(uint32_t number);
    // Both false when the event queue is full.
    bool requestHeaderBlockSizeSetup(uint32_t initial, uint32_t maximum);
    bool requestHeaderBlockSizeUsing(uint32_t size);
    bool requestContentBlockSizeSetup(uint32_t initial, uint32_t maximum);
    bool requestContentBlockSizeUsing(uint32_t size);
    void setDataChunkCapacity(uint64_t bytes);
    void setupMaxBufferSizeLimit(bool channelBonding, bool encryption, bool compression, bool asyncLinux);

    // Producers: false when the queue is full (call the paired wait and try again); true, queuing
    // nothing, once the adapter is closed.
    bool requestFileRequestToPreConfirm(::_kiv::driver::transfer::initiator::KivdtiFile* file, bool noApplicationIO,
                                        bool withModificationTime, bool devicesAndSpecials, uint16_t reason);
    bool requestFileRequestToConfirm(::_kiv::driver::transfer::initiator::KivdtiFile* file, bool noApplicationIO,
                                     bool withModificationTime, bool ownerGroupByNames);
    bool requestFileRequestToAbort(::_kiv::driver::transfer::initiator::KivdtiFile* file, uint16_t reason);
    bool respondSyncFile(uint32_t sequence, uint16_t reason, bool unused);
    bool requestDataChunk(::_kiv::driver::transfer::initiator::KivdtiDataChunk* chunk);
    bool requestModuleFinished(unsigned char module) override;
    bool requestReset(unsigned short reason) override;

    // One wait of at most that long (0: 16000 microseconds), only while the queue is full.
    void waitForRequestFileRequestToPreConfirm(uint32_t microseconds);
    void waitForRequestFileRequestToConfirm(uint32_t microseconds);
    void waitForRequestFileRequestToAbort(uint32_t microseconds);
    void waitForRespondSyncFile(uint32_t microseconds);
    void waitForRequestDataChunk(uint32_t microseconds);

    void flushFileRequestsToPreConfirm();
    void flushFileRequestsToConfirm();
    void flushFileRequestsToAbort();
    void flushSyncFileResponses();
    void flushDataChunks();
    // Flush; with wait, until the queues are drained or the transport is gone.
    void shutdownFileRequests(bool wait);
    void shutdownDataChunks(bool wait);

    // Sender thread. A null out-pointer takes no message of that kind; the caller owns what it gets.
    void nextMessage(::_kiv::proto::msg::KivpFileRequestMessage** fileRequest,
                     ::_kiv::proto::msg::KivpFileSyncResponseMessage** syncResponse,
                     ::_kiv::proto::msg::KivpDataChunkMessage** dataChunk,
                     ::_kiv::proto::msg::KivpRequestMessage** request, ::_kiv::proto::msg::KivpSignalMessage** signal);
    // 0 returns at once.
    void waitForNextMessage(uint32_t microseconds);
    bool isNotAnyMoreRequestesPerformed() const override;
    void noTransportWorkAnyMore() override;

    void completeRequest(::_kiv::proto::msg::KivpRequestMessage* request);
    void failRequest(::_kiv::proto::msg::KivpRequestMessage* request);
    void completeFileRequest(::_kiv::proto::msg::KivpFileRequestMessage* message);
    void failFileRequest(::_kiv::proto::msg::KivpFileRequestMessage* message);
    void completeFileSyncResponse(::_kiv::proto::msg::KivpFileSyncResponseMessage* message);
    void failFileSyncResponse(::_kiv::proto::msg::KivpFileSyncResponseMessage* message);
    void completeDataChunk(::_kiv::proto::msg::KivpDataChunkMessage* message);
    void failDataChunk(::_kiv::proto::msg::KivpDataChunkMessage* message);
    void completeSignal(::_kiv::proto::msg::KivpSignalMessage* signal);
    void failSignal(::_kiv::proto::msg::KivpSignalMessage* signal);

    // Receiver thread.
    void notifyRequest(::_kiv::proto::msg::KivpRequestMessage* request);
    void notifyFileResponse(::_kiv::proto::msg::KivpFileResponseMessage* message);
    void notifyFileSyncRequest(::_kiv::proto::msg::KivpFileSyncRequestMessage* message);
    void notifySignal(::_kiv::proto::msg::KivpSignalMessage* signal);
    void notifyEvent(::_kiv::proto::evt::KivpEvent* event) override;

    // The sending driver's end of work.
    void noFurtherRequests() override;
    void abortRequests() override;

private:
    // The offer under the lock; the sender is rung when a message it can take came of it, or
    // always when sendable.
    template <class Offer>
    bool _produce(int32_t line, Offer offer, bool sendable = false);
    uint64_t _finishedMessages() const;
    template <class Queue>
    void _flush(Queue& queue, int32_t line);
    void _setQueuesSignaled();
    ::_kiv::proto::msg::KivpMessage* _pollFileRequest();
    bool _nothingLeft();
    // The bound driver; waits for the binding while transport work remains.
    ::_kiv::driver::transfer::KivdtInitiator_* _awaitDriver();

    std::atomic<::_kiv::driver::transfer::KivdtInitiator_*> driver_ {nullptr};
    mutable std::mutex mutex_;
    ::_kiv::driver::_session::support::AdapterBells bells_;
    uint32_t numberOfSources_;
    uint32_t rotation_ = 0;
    mq::KivdTransferPreConfirmMessageQueue preConfirms_;
    mq::KivdTransferConfirmMessageQueue confirms_;
    mq::KivdTransferAbortMessageQueue aborts_;
    mq::KivdTransferFileSyncResponseMessageQueue syncResponses_;
    ::_kiv::driver::_session::q::KivdRequestMessageQueue requests_;
    initiator::KivpDataChunkMessageQueue dataChunks_;
};

}  // namespace _kiv::driver::transfer::session
