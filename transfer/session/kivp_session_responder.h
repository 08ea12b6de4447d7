#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

#include "driver/_session/kivd_session_adapter.h"
#include "driver/_session/kivd_session_adapter_support.h"
#include "transfer/session/kivd_transfer_message_queues.h"

namespace luzo::io {
class LuzoFileAttributes;
}

namespace _kiv::proto::msg {
class KivpDataChunkMessage;
class KivpFileRequestMessage;
class KivpMultipleFileRequestMessage;
class KivpFileResponseMessage;
class KivpFileSyncRequestMessage;
class KivpFileSyncResponseMessage;
class KivpRequestMessage;
class KivpSignalMessage;
}  // namespace _kiv::proto::msg

namespace _kiv::driver::transfer {
class KivdtResponder_;
namespace responder {
class KivdtrSyncFile;
}
}  // namespace _kiv::driver::transfer

namespace _kiv::driver::transfer::session {

class KivdTransferFileAnalysisInfo;

// Where the receiving half of a transfer meets the session's threads: the counterpart of the
// sending side's adapter. Its producers queue answers to file requests, questions and reports
// about destination entries and, when pulling, the source names; the receiver thread's
// notifications (data chunks included, which the driver writes on that thread) become calls on
// the receiving driver, made without the mutex so that the driver may answer at once.
class KivpSessionResponder_ : public ::_kiv::driver::_session::KivdResponderSessionAdapter {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::KivpSessonResponder";
    static constexpr uint32_t DEFAULT_WAIT_MICROSECONDS_ = 16000;
    static constexpr uint32_t INITIAL_CONTENT_BLOCK_SIZE_ = 0x100000;

    KivpSessionResponder_(bool loopback, bool closingSignalOnAbort);
    ~KivpSessionResponder_() override;

    // Set-up.
    void setSessionDriver(::_kiv::driver::transfer::KivdtResponder_* driver);
    void setMaximumNumberOfFileResponses(uint32_t number);
    // False when the event queue is full.
    bool requestHeaderBlockSizeSetup(uint32_t initial, uint32_t maximum);
    bool requestHeaderBlockSizeUsing(uint32_t size);
    bool requestContentBlockSizeSetup();

    // Producers: false when the queue is full (call the paired wait and try again); true, queuing
    // nothing, once the adapter is closed. The two answers a peer acts on at once can be watched
    // by a test's adapter.
    virtual bool respondFileToPreConfirm(uint32_t sequence, uint16_t reason, uint64_t position,
                                         ::luzo::io::LuzoFileAttributes* attributes, uint16_t deleteResultReason);
    virtual bool respondFileToConfirm(uint32_t sequence, uint16_t reason, uint64_t position,
                                      uint16_t deleteResultReason);
    bool respondFileToWriteStarted(uint32_t sequence, uint16_t reason, uint64_t acknowledgementSequence);
    bool respondFileToWriteFinished(uint32_t sequence, uint16_t reason, uint64_t acknowledgementSequence,
                                    ::luzo::io::LuzoFileAttributes* attributes, KivdTransferFileAnalysisInfo* analysis);
    // Acknowledges everything: the acknowledgement sequence has all bits set.
    bool respondFileToWriteFinished(uint32_t sequence, ::luzo::io::LuzoFileAttributes* attributes,
                                    KivdTransferFileAnalysisInfo* analysis, uint16_t reason);
    bool requestSyncFile(::_kiv::driver::transfer::responder::KivdtrSyncFile* entry, uint16_t reason);
    bool requestSyncFileToNotify(::_kiv::driver::transfer::responder::KivdtrSyncFile* entry, uint16_t reason);
    // False only when the path cannot be converted or appended; the caller keeps it and offers it
    // again once the request built so far has left.
    bool requestSource(std::string& path);
    bool requestModuleFinished(unsigned char module) override;
    bool requestReset(unsigned short reason) override;

    // One wait of at most that long (0: 16000 microseconds), only while the queue is full.
    void waitForRespond(uint32_t microseconds);
    void waitForRequestSyncFile(uint32_t microseconds);

    void requestSourceFinished();
    bool hasRequestMessage() const;
    void flushFileResponses();
    void flushSyncFileRequests();
    void shutdownSyncFileRequests(bool wait);
    // Until the sync requests have left or the transport is gone; the argument is not used.
    void waitForSyncFileRequestsSunk(uint32_t microseconds);

    // Sender thread. A null out-pointer takes no message of that kind; the caller owns what it gets.
    void nextMessage(::_kiv::proto::msg::KivpFileResponseMessage** fileResponse,
                     ::_kiv::proto::msg::KivpFileSyncRequestMessage** syncRequest,
                     ::_kiv::proto::msg::KivpRequestMessage** request, ::_kiv::proto::msg::KivpSignalMessage** signal);
    // 0 returns at once.
    void waitForNextMessage(uint32_t microseconds);
    bool isNotAnyMoreRequestesPerformed() const override;
    void noTransportWorkAnyMore() override;

    void completeRequest(::_kiv::proto::msg::KivpRequestMessage* request);
    void failRequest(::_kiv::proto::msg::KivpRequestMessage* request);
    void completeFileResponse(::_kiv::proto::msg::KivpFileResponseMessage* message);
    void failFileResponse(::_kiv::proto::msg::KivpFileResponseMessage* message);
    void completeFileSyncRequest(::_kiv::proto::msg::KivpFileSyncRequestMessage* message);
    void failFileSyncRequest(::_kiv::proto::msg::KivpFileSyncRequestMessage* message);
    void completeSignal(::_kiv::proto::msg::KivpSignalMessage* signal);
    void failSignal(::_kiv::proto::msg::KivpSignalMessage* signal);

    // Receiver thread.
    void notifyFileRequest(::_kiv::proto::msg::KivpFileRequestMessage* message);
    void notifyDataChunk(::_kiv::proto::msg::KivpDataChunkMessage* message);
    void notifyFileSyncResponse(::_kiv::proto::msg::KivpFileSyncResponseMessage* message);
    void notifyRequest(::_kiv::proto::msg::KivpRequestMessage* request);
    void notifySignal(::_kiv::proto::msg::KivpSignalMessage* signal);
    void notifyEvent(::_kiv::proto::evt::KivpEvent* event) override;

    // The receiving driver's end of work.
    void noFurtherRequests() override;
    void abortRequests() override;

private:
    // The offer under the lock; the sender is rung when a message it can take came of it, or
    // always when sendable.
    template <class Offer>
    bool _produce(int32_t line, Offer offer, bool sendable = false);
    uint64_t _finishedMessages() const;
    void _setQueuesSignaled();
    bool _nothingLeft();
    ::_kiv::driver::transfer::KivdtResponder_* _awaitDriver();
    // converted: the entry's path already made a host path (for the look-ahead), or null.
    template <class Entry>
    void _notifyFileRequestEntry(::_kiv::driver::transfer::KivdtResponder_& driver, Entry& entry, char separator,
                                 uint16_t abortReason, const std::string* converted = nullptr);
    // The message's pre-confirm requests handed to the driver to look at ahead.
    void _lookAhead(::_kiv::driver::transfer::KivdtResponder_& driver,
                    ::_kiv::proto::msg::KivpMultipleFileRequestMessage& entries);
    template <class Chunk>
    void _notifyDataChunk(::_kiv::driver::transfer::KivdtResponder_& driver, Chunk& chunk, bool single);

    std::atomic<::_kiv::driver::transfer::KivdtResponder_*> driver_ {nullptr};
    mutable std::mutex mutex_;
    ::_kiv::driver::_session::support::AdapterBells bells_;
    mq::KivdTransferFileResponseMessageQueue responses_;
    mq::KivdTransferFileSyncRequestMessageQueue syncRequests_;
    mq::KivdTransferRequestMessageQueue requests_;
    // Read and written on the receiver thread only.
    uint32_t contentBlockSizeSeen_ = INITIAL_CONTENT_BLOCK_SIZE_;
};

}  // namespace _kiv::driver::transfer::session
