/*
 * Stands between the sending transfer driver and a session. Outgoing work enters through the
 * request and respond methods, is kept in separate queues and leaves through nextMessage, which a
 * sender calls after waitForNextMessage. Incoming messages reach the notify methods, which take
 * them apart and call the driver entry by entry, while the complete and fail methods report what
 * became of the messages sent. The queues are guarded by mutex_, and bells_ wakes the sender when
 * there is work and the producers when there is room. The driver is bound with setSessionDriver
 * and not owned. Work ends with noFurtherRequests or abortRequests.
 */
#include "transfer/session/kivp_session_initiator.h"

#include <memory>
#include <string>

#include "driver/_session/kivd_session_adapter_support.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "foundation/rt/luzo_brief_lock.h"
#include "protocol/messages/kivp_data_chunk_messages.h"
#include "protocol/messages/kivp_exception.h"
#include "protocol/messages/kivp_file_response_messages.h"
#include "protocol/messages/kivp_file_sync_messages.h"
#include "protocol/messages/kivp_multiple_file_request_message.h"
#include "protocol/messages/kivp_multiple_file_response_message.h"
#include "protocol/messages/kivp_multiple_file_sync_request_message.h"
#include "protocol/messages/kivp_request_message.h"
#include "protocol/messages/kivp_signal_message.h"
#include "protocol/messages/kivp_single_file_request_message.h"
#include "protocol/messages/kivp_single_file_sync_response_message.h"
#include "protocol/session/evt/kivp_event.h"
#include "protocol/session/kivp_session_clock.h"
#include "protocol/session/kivp_string.h"
#include "protocol/session/records/kivd_exception.h"
#include "transfer/initiator/kivdti_data_chunk.h"
#include "transfer/initiator/kivdti_file.h"
#include "transfer/kivdt_initiator.h"

namespace _kiv::driver::transfer::session {

namespace support = ::_kiv::driver::_session::support;

namespace lr = ::luzo::_rt;
using ::_kiv::driver::KivdException;
using ::_kiv::driver::transfer::KivdtInitiator_;
using ::_kiv::driver::transfer::initiator::KivdtiDataChunk;
using ::_kiv::driver::transfer::initiator::KivdtiFile;
using ::_kiv::proto::KivpException;
using ::_kiv::proto::KivpSessionClock;
using ::_kiv::proto::KivpString;
using ::_kiv::proto::evt::KivpEvent;
using ::_kiv::proto::evt::KivpTxUnitSizeEvent;
using namespace ::_kiv::proto::msg;

namespace {

// Block sizes come in two types that govern different queues: the header type limits file requests
// and sync responses, the content type limits data chunks.
constexpr uint8_t TYPE_HEADER_ = 1;
constexpr uint8_t TYPE_CONTENT_ = 2;
// The masks below belong to different flag fields. 0x80 occurs three times, for sources, file
// responses and sync requests, so a mask is valid only with the getter of its own field.
constexpr uint8_t SOURCE_FLAGS_FIN_ = 0x80;
constexpr uint8_t MODULE_FINISHED_ = 0x40;
constexpr uint8_t RESPONSE_POSITIVE_ = 1;
constexpr uint8_t RESPONSE_NEGATIVE_ = 2;
constexpr uint8_t RESPONSE_WRITE_FINISHED_ = 0x80;
// The three stat masks are independent bits of one field: a value of 0x38 (0x20 + 0x10 + 0x08)
// carries attributes, analysis and a delete result together.
constexpr uint8_t STAT_ATTRIBUTES_ = 0x20;
constexpr uint8_t STAT_DELETE_RESULT_ = 0x08;
constexpr uint8_t STAT_ANALYSIS_ = 0x10;
constexpr uint8_t SYNC_NOTIFY_FLAG_ = 0x80;
constexpr uint8_t SYNC_NOTIFY_TYPE_ = 1;

// Calls fn once per entry of a single or a multiple message; false for a message of neither form.
template <class Single, class Multiple, class Message, class Fn>
bool forEachEntry(Message* message, bool single, bool multiple, Fn fn) {
    if (single) {
        // The cast is unchecked and rests on the flag the caller passes, which must come from the
        // message's own form test.
        fn(*static_cast<Single*>(message));
        return true;
    }
    if (multiple) {
        auto* entries = static_cast<Multiple*>(message);
        // The message carries its own cursor. Without the reset, a message that had been walked
        // before would yield no entries or only the remaining ones.
        entries->resetIterator();
        while (entries->hasNext()) {
            entries->next();
            // fn receives the same object each time, moved on to the next entry, so it must read
            // what it needs at once and not keep the reference.
            fn(*entries);
        }
        return true;
    }
    // The complete and fail methods ignore this result, so a message of neither form passes them
    // without a driver call. The notify methods throw in that case.
    return false;
}

// One file response entry (a single message or the multiple message's current entry) to the
// driver. The single message and the multiple entry name their response flags differently.
template <class Response, class HasFlags>
void notifyResponseEntry(KivdtInitiator_& driver, Response& response, uint32_t sequence, HasFlags hasFlags) {
    // These defaults are what the driver gets for a stat part that is absent: type, length and
    // reason 0 and a null pointer. Each part has its own flag, so any mixture of present and
    // absent parts can occur.
    uint8_t attributesType = 0;
    uint16_t attributesLength = 0;
    const uint8_t* attributes = nullptr;
    uint16_t deleteResultReason = 0;
    uint8_t analysisType = 0;
    uint16_t analysisLength = 0;
    const uint8_t* analysis = nullptr;
    if (response.hasFileStat() && response.hasFileStatFlags(STAT_ATTRIBUTES_)) {
        attributesType = response.getFileStatFileAttributesType();
        attributesLength = response.getFileStatFileAttributesLength();
        attributes = response.getFileStatFileAttributesPtr();
    }
    if (response.hasFileStat() && response.hasFileStatFlags(STAT_DELETE_RESULT_)) {
        deleteResultReason = response.getFileStatDeleteResultReason();
    }
    if (response.hasFileStat() && response.hasFileStatFlags(STAT_ANALYSIS_)) {
        analysisType = response.getFileStatFileAnalysisInformationType();
        analysisLength = response.getFileStatFileAnalysisInformationLength();
        analysis = response.getFileStatFileAnalysisInformationPtr();
    }
    // Tested before the positive flag, so an entry with both bits set (value 3) counts as a
    // failure.
    if (hasFlags(RESPONSE_NEGATIVE_)) {
        constexpr bool ACK = false;
        constexpr bool ERR = true;
        constexpr bool WRITE_FINISHED = false;
        // A failure carries the error reason and the position to resume from; the acknowledgement
        // sequence is passed as 0 and the write never counts as finished.
        driver.notifyFileResponse(sequence, ACK, ERR, WRITE_FINISHED, response.getErrorReason(),
                                  response.getResumeSpecPosition(), 0, attributesType, attributesLength, attributes,
                                  deleteResultReason, analysisType, analysisLength, analysis);
    } else if (hasFlags(RESPONSE_POSITIVE_)) {
        // The reverse of the failure call: reason and resume position are 0 and the
        // acknowledgement sequence is real. Flags of 0x81 mean positive with the write finished,
        // and 0x01 means positive only.
        driver.notifyFileResponse(sequence, true, false, hasFlags(RESPONSE_WRITE_FINISHED_), 0, 0,
                                  response.getAcknowledgementSequence(), attributesType, attributesLength, attributes,
                                  deleteResultReason, analysisType, analysisLength, analysis);
    } else {
        // Also reached by flags of 0x80 alone, since a finished write without the positive bit is
        // not accepted as an answer.
        throw KivpException(KivpSessionInitiator_::CLAZZ, __LINE__, "A file response is neither positive nor negative.",
                            0);
    }
}

}  // namespace

// The number of sources goes to the three file request queues, while the loopback setting goes to
// the base class and to the pre-confirm and confirm queues.
KivpSessionInitiator_::KivpSessionInitiator_(uint32_t numberOfSources, bool loopback, bool closingSignalOnAbort)
    : KivdInitiatorSessionAdapter(loopback, closingSignalOnAbort), numberOfSources_(numberOfSources) {
    preConfirms_.setNumberOfSources(numberOfSources_);
    confirms_.setNumberOfSources(numberOfSources_);
    preConfirms_.setInProcess(loopback);
    confirms_.setInProcess(loopback);
    aborts_.setNumberOfSources(numberOfSources_);
}

// Only the pointer is cleared. The driver belongs to someone else and is not deleted here.
KivpSessionInitiator_::~KivpSessionInitiator_() { driver_.store(nullptr); }

void KivpSessionInitiator_::setSessionDriver(KivdtInitiator_* driver) {
    {
        // The pre-confirm queue gets the driver first and driver_ is set last, so a thread that
        // finds the driver through driver_ meets a queue that is already bound to it.
        std::lock_guard<std::mutex> lock(mutex_);
        preConfirms_.setTransferInitiator(driver);
    }
    driver_.store(driver);
}

// Each of the four queues gets the full number as its own limit; it is not shared out among them.
// Data chunks and module requests are not affected.
void KivpSessionInitiator_::setMaximumNumberOfFileRequests(uint32_t number) {
    std::lock_guard<std::mutex> lock(mutex_);
    preConfirms_.setMaximumNumberOfMessagesOnce(number);
    confirms_.setMaximumNumberOfMessagesOnce(number);
    aborts_.setMaximumNumberOfMessagesOnce(number);
    syncResponses_.setMaximumNumberOfMessagesOnce(number);
}

// Sets the limits of this side's queues to the initial size at once and offers both sizes to the
// session as an event. The maximum travels only in the event.
bool KivpSessionInitiator_::requestHeaderBlockSizeSetup(uint32_t initial, uint32_t maximum) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The casts give the list a single element type, since the three queues are handled here
        // through their common base class.
        for (mq::KivdTransferFileRequestMessageQueue* queue :
             {static_cast<mq::KivdTransferFileRequestMessageQueue*>(&preConfirms_),
              static_cast<mq::KivdTransferFileRequestMessageQueue*>(&confirms_),
              static_cast<mq::KivdTransferFileRequestMessageQueue*>(&aborts_)}) {
            queue->setMaximumSizeOfMessagesOnce(initial);
            // One file request may be as large as a whole message, so both limits get the same
            // size and must be changed together.
            queue->setMaximumFileSizeOfFileRequests(initial);
        }
        syncResponses_.setMaximumSizeOfMessagesOnce(initial);
    }
    // Called after the lock is released. The result tells only whether the event was taken; the
    // limits above have been changed either way.
    return _eventQueue().offerBlockSizeSetup(initial, maximum, TYPE_HEADER_);
}

// The counterpart of the setup for a size now in use: the same four queues are changed, but the
// event carries one size and no maximum.
bool KivpSessionInitiator_::requestHeaderBlockSizeUsing(uint32_t size) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (mq::KivdTransferFileRequestMessageQueue* queue :
             {static_cast<mq::KivdTransferFileRequestMessageQueue*>(&preConfirms_),
              static_cast<mq::KivdTransferFileRequestMessageQueue*>(&confirms_),
              static_cast<mq::KivdTransferFileRequestMessageQueue*>(&aborts_)}) {
            queue->setMaximumSizeOfMessagesOnce(size);
            queue->setMaximumFileSizeOfFileRequests(size);
        }
        syncResponses_.setMaximumSizeOfMessagesOnce(size);
    }
    return _eventQueue().offerBlockSizeUsing(size, TYPE_HEADER_);
}

bool KivpSessionInitiator_::requestContentBlockSizeSetup(uint32_t initial, uint32_t maximum) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Only the data chunk queue depends on the content size; the four header-sized queues keep
        // their limits.
        dataChunks_.setMaximumSizeOfDataChunks(initial);
    }
    return _eventQueue().offerBlockSizeSetup(initial, maximum, TYPE_CONTENT_);
}

bool KivpSessionInitiator_::requestContentBlockSizeUsing(uint32_t size) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        dataChunks_.setMaximumSizeOfDataChunks(size);
    }
    return _eventQueue().offerBlockSizeUsing(size, TYPE_CONTENT_);
}

void KivpSessionInitiator_::setDataChunkCapacity(uint64_t bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    dataChunks_.setCapacity(bytes);
}

void KivpSessionInitiator_::setupMaxBufferSizeLimit(bool channelBonding, bool encryption, bool compression,
                                                    bool asyncLinux) {
    std::lock_guard<std::mutex> lock(mutex_);
    dataChunks_.setupMaxBufferSizeLimit(channelBonding, encryption, compression, asyncLinux);
}

// Adds up the six message queues without taking a lock, although mutex_ guards them. Signals are
// not counted, which is why requestReset has to tell _produce separately that there is something
// to send.
uint64_t KivpSessionInitiator_::_finishedMessages() const {
    return preConfirms_.size() + confirms_.size() + aborts_.size() + syncResponses_.size() + requests_.size() +
           dataChunks_.size();
}

// The one path by which work enters the queues. The offer, the mutex and the message count go to
// bells_ together, and the offer's result is the caller's answer. Offers must not lock mutex_
// themselves, as it is not recursive. The line number is that of the calling method, so each
// passes its own __LINE__.
template <class Offer>
bool KivpSessionInitiator_::_produce(int32_t line, Offer offer, bool sendable) {
    return bells_.produce(mutex_, *this, CLAZZ, line, offer, [this]() { return _finishedMessages(); }, sendable);
}

bool KivpSessionInitiator_::requestFileRequestToPreConfirm(KivdtiFile* file, bool noApplicationIO,
                                                           bool withModificationTime, bool devicesAndSpecials,
                                                           uint16_t reason) {
    return _produce(__LINE__, [&]() {
        // The false before the reason is the choice of owner and group by names, which callers can
        // set only for requests to confirm.
        return preConfirms_.offer(file, noApplicationIO, withModificationTime, devicesAndSpecials, false, reason);
    });
}

bool KivpSessionInitiator_::requestFileRequestToConfirm(KivdtiFile* file, bool noApplicationIO,
                                                        bool withModificationTime, bool ownerGroupByNames) {
    return _produce(__LINE__, [&]() {
        // Devices and specials are fixed to false and the reason to 0 here; these two belong to
        // the pre-confirm request.
        return confirms_.offer(file, noApplicationIO, withModificationTime, false, ownerGroupByNames, 0);
    });
}

bool KivpSessionInitiator_::requestFileRequestToAbort(KivdtiFile* file, uint16_t reason) {
    constexpr bool NO_APPLICATION_IO = false;
    constexpr bool WITH_MODIFICATION_TIME = false;
    constexpr bool DEVICES_AND_SPECIALS = false;
    constexpr bool OWNER_GROUP_BY_NAMES = false;
    return _produce(__LINE__, [&]() {
        return aborts_.offer(file, NO_APPLICATION_IO, WITH_MODIFICATION_TIME, DEVICES_AND_SPECIALS,
                             OWNER_GROUP_BY_NAMES, reason);
    });
}

// The third argument has no effect; only the sequence and the reason reach the queue.
bool KivpSessionInitiator_::respondSyncFile(uint32_t sequence, uint16_t reason, bool /*unused*/) {
    return _produce(__LINE__, [&]() { return syncResponses_.offer(sequence, reason); });
}

bool KivpSessionInitiator_::requestDataChunk(KivdtiDataChunk* chunk) {
    // The signaled state is read inside the offer, at the moment the chunk is queued, and not when
    // the method is entered.
    return _produce(__LINE__, [&]() { return dataChunks_.offer(chunk, isSignaled()); });
}

bool KivpSessionInitiator_::requestModuleFinished(unsigned char module) {
    return _produce(__LINE__, [&]() { return requests_.offerModuleFin(module); });
}

// Five queues are marked as signaled. The data chunk queue is flushed instead, because it is told
// the signaled state with each offer. Takes no lock of its own; abortRequests holds mutex_ when it
// calls this.
void KivpSessionInitiator_::_setQueuesSignaled() {
    preConfirms_.setSignaled();
    confirms_.setSignaled();
    aborts_.setSignaled();
    syncResponses_.setSignaled();
    requests_.setSignaled();
    dataChunks_.flushBuffered();
}

// Offers the reset first and marks the queues only if it was accepted, so a refused reset leaves
// normal sending as it was.
bool KivpSessionInitiator_::requestReset(unsigned short reason) {
    constexpr bool SIGNAL_SENDABLE = true;
    return _produce(
        __LINE__,
        [&]() {
            if (!_offerReset(reason, CLAZZ, __LINE__)) {
                return false;
            }
            _setQueuesSignaled();
            return true;
        },
        SIGNAL_SENDABLE);
}

// Waits on this one queue, so a full confirm queue does not hold up a producer of pre-confirm
// requests. Nothing is reserved when it returns: another thread may take the room first, so the
// result of the next offer still has to be checked.
void KivpSessionInitiator_::waitForRequestFileRequestToPreConfirm(uint32_t microseconds) {
    bells_.waitWhileFull(mutex_, preConfirms_, microseconds, DEFAULT_WAIT_MICROSECONDS_);
}

void KivpSessionInitiator_::waitForRequestFileRequestToConfirm(uint32_t microseconds) {
    bells_.waitWhileFull(mutex_, confirms_, microseconds, DEFAULT_WAIT_MICROSECONDS_);
}

void KivpSessionInitiator_::waitForRequestFileRequestToAbort(uint32_t microseconds) {
    bells_.waitWhileFull(mutex_, aborts_, microseconds, DEFAULT_WAIT_MICROSECONDS_);
}

void KivpSessionInitiator_::waitForRespondSyncFile(uint32_t microseconds) {
    bells_.waitWhileFull(mutex_, syncResponses_, microseconds, DEFAULT_WAIT_MICROSECONDS_);
}

void KivpSessionInitiator_::waitForRequestDataChunk(uint32_t microseconds) {
    // Waits for room among the data chunks alone, however full the file request queues are.
    bells_.waitWhileFull(mutex_, dataChunks_, microseconds, DEFAULT_WAIT_MICROSECONDS_);
}

// Goes through _produce although nothing new is offered, because flushing can turn buffered
// entries into messages the sender has to hear of. The offer reports success even if the buffer
// was empty.
template <class Queue>
void KivpSessionInitiator_::_flush(Queue& queue, int32_t line) {
    _produce(line, [&queue]() {
        queue.flushBuffered();
        return true;
    });
}

// Buffered entries do not make a queue non-empty, and _pollFileRequest asks only isEmpty, so
// entries still in the buffer stay unsent until a flush.
void KivpSessionInitiator_::flushFileRequestsToPreConfirm() { _flush(preConfirms_, __LINE__); }

void KivpSessionInitiator_::flushFileRequestsToConfirm() { _flush(confirms_, __LINE__); }

void KivpSessionInitiator_::flushFileRequestsToAbort() { _flush(aborts_, __LINE__); }

void KivpSessionInitiator_::flushSyncFileResponses() { _flush(syncResponses_, __LINE__); }

void KivpSessionInitiator_::flushDataChunks() { _flush(dataChunks_, __LINE__); }

// Pushes out what the three file request queues still hold back and, if asked, waits until the
// sender has taken it all. It does not close the queues, so a producer that goes on offering can
// prolong the wait.
void KivpSessionInitiator_::shutdownFileRequests(bool wait) {
    std::unique_lock<std::mutex> lock(mutex_);
    preConfirms_.flushBuffered();
    confirms_.flushBuffered();
    aborts_.flushBuffered();
    // Must come before the wait: a sender asleep in waitForNextMessage would otherwise not learn
    // of the flushed messages that this loop waits for.
    bells_.ringSender();
    // The condition is tested again after each wake-up or timeout. The transport test ends the
    // loop when nobody is left to empty the queues.
    while (wait && !isNoTransportWorkAnyMore() &&
           !(preConfirms_.isEmpty() && confirms_.isEmpty() && aborts_.isEmpty())) {
        // Gets the lock itself so that it can be given up while waiting; nextMessage needs the
        // same mutex to empty the queues.
        bells_.waitForRoom(lock, DEFAULT_WAIT_MICROSECONDS_);
    }
}

// The same sequence for data chunks: flush, wake the sender, then wait if asked. File requests
// still queued do not delay it.
void KivpSessionInitiator_::shutdownDataChunks(bool wait) {
    std::unique_lock<std::mutex> lock(mutex_);
    dataChunks_.flushBuffered();
    bells_.ringSender();
    while (wait && !isNoTransportWorkAnyMore() && !dataChunks_.isEmpty()) {
        bells_.waitForRoom(lock, DEFAULT_WAIT_MICROSECONDS_);
    }
}

// Returns before the rotation moves on if all three queues are empty, so idle polls do not use up
// a queue's turn.
KivpMessage* KivpSessionInitiator_::_pollFileRequest() {
    if (preConfirms_.isEmpty() && confirms_.isEmpty() && aborts_.isEmpty()) {
        return nullptr;
    }
    // Over four turns the pre-confirm queue comes first twice, the other two once each.
    mq::KivdTransferFileRequestMessageQueue* order[3];
    const uint32_t turn = rotation_ % 4;
    // Traced over four turns: 0 starts with aborts, 1 with confirms, 2 and 3 have the bit of value
    // 2 set and start with pre-confirms, and 4 starts with aborts again.
    if ((rotation_ & 2) != 0) {
        order[0] = &preConfirms_, order[1] = &confirms_, order[2] = &aborts_;
    } else if (turn == 1) {
        order[0] = &confirms_, order[1] = &preConfirms_, order[2] = &aborts_;
    } else {
        order[0] = &aborts_, order[1] = &confirms_, order[2] = &preConfirms_;
    }
    rotation_++;
    // The order is a preference and not a reservation. If the queue whose turn it is has nothing,
    // the next one is asked, so a waiting message is found on any turn.
    for (mq::KivdTransferFileRequestMessageQueue* queue : order) {
        if (!queue->isEmpty()) {
            return queue->poll();
        }
    }
    return nullptr;
}

// Hands the sender what is ready, by way of the out-pointers for this side's kinds. File requests
// from three queues share one out-pointer and are chosen by _pollFileRequest.
void KivpSessionInitiator_::nextMessage(KivpFileRequestMessage** fileRequest, KivpFileSyncResponseMessage** syncResponse,
                                        KivpDataChunkMessage** dataChunk, KivpRequestMessage** request,
                                        KivpSignalMessage** signal) {
    bool ring = false;
    {
        ::luzo::_rt::LuzoBriefLock lock(mutex_);
        // Records that the sender has looked, under the same lock as the polls. waitForNextMessage
        // relies on this to notice a message that arrives after this point.
        bells_.looked();
        const auto nextSignal = [this](KivpSignalMessage** next) { _nextSignal(next); };
        // Signals are passed apart from the four ordinary slots, together with the question
        // whether they are to go immediately. took() is reached only if handOutMessages returned
        // true.
        ring = support::handOutMessages(isSignalImmediately(), signal, nextSignal,
                                        support::slot(fileRequest, [this]() { return _pollFileRequest(); }),
                                        support::slot(syncResponse, [this]() { return syncResponses_.poll(); }),
                                        support::slot(dataChunk, [this]() { return dataChunks_.poll(); }),
                                        support::slot(request, [this]() { return requests_.poll(); })) &&
               bells_.took();
    }
    // Rung after the lock is released, so that a woken producer does not run straight into a mutex
    // still held here.
    if (ring) {
        bells_.ringRoom();
    }
}

void KivpSessionInitiator_::waitForNextMessage(uint32_t microseconds) {
    std::unique_lock<std::mutex> lock = ::luzo::_rt::LuzoBriefLock::unique(mutex_);
    // A message that came after the sender last looked is taken at once.
    bells_.waitForMessage(lock, microseconds);
}

// An empty queue is not enough: the four queues with a buffer must have nothing held back either,
// or unflushed entries would be lost from the answer. Takes no lock on mutex_, so the caller has
// to hold it.
bool KivpSessionInitiator_::_nothingLeft() {
    return dataChunks_.isEmpty() && _signalQueue().size() == 0 && preConfirms_.isEmpty() &&
           !preConfirms_.hasBuffered() && confirms_.isEmpty() && !confirms_.hasBuffered() && aborts_.isEmpty() &&
           !aborts_.hasBuffered() && syncResponses_.isEmpty() && !syncResponses_.hasBuffered() && requests_.isEmpty();
}

// True only once requests are closed and, beyond that, either the transport is gone or nothing is
// left to send. Closed queues that still hold messages give false until the sender has emptied
// them.
bool KivpSessionInitiator_::isNotAnyMoreRequestesPerformed() const {
    // Closing is one-way: while open, the answer needs no lock (the sender and the point ask on
    // every pass).
    if (!isClosedForFurtherRequests()) {
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // The signal queue locks itself and so is not const.
    return isNoTransportWorkAnyMore() || const_cast<KivpSessionInitiator_*>(this)->_nothingLeft();
}

void KivpSessionInitiator_::noTransportWorkAnyMore() {
    // The driver is told before mutex_ is taken, so it may call back into methods that lock the
    // same mutex.
    if (KivdtInitiator_* driver = driver_.load()) {
        driver->notifyTransportIntoUnavailable();
    }
    // Set without a driver as well: a notification waiting for a binding that will never come
    // ends on it.
    std::lock_guard<std::mutex> lock(mutex_);
    _setNoTransportWorkAnyMore();
    // Wakes the producers as well as the sender, since both may be waiting for something that will
    // no longer happen; the shutdown loops end on the state set just before.
    bells_.ringAll();
}

void KivpSessionInitiator_::completeRequest(KivpRequestMessage* request) {
    // The pointer is loaded once and the copy used throughout, so the null test and the call see
    // the same driver even if setSessionDriver runs in between. The other complete and fail
    // methods do the same.
    KivdtInitiator_* driver = driver_.load();
    if (request == nullptr || driver == nullptr) {
        return;
    }
    // The driver gets only the FIN flag, which tells it whether this was the last request. An
    // exception it raises here leaves the method unwrapped.
    driver->completeRequest(request->hasFlags(KivpRequestMessage::FLAGS_FIN_));
}

void KivpSessionInitiator_::failRequest(KivpRequestMessage* request) {
    KivdtInitiator_* driver = driver_.load();
    if (request == nullptr || driver == nullptr) {
        return;
    }
    driver->failRequest(request->hasFlags(KivpRequestMessage::FLAGS_FIN_));
}

// Reports per file and not per message: a multiple request with the sequences 4, 5 and 6 leads to
// three driver calls, in the order of the entries.
void KivpSessionInitiator_::completeFileRequest(KivpFileRequestMessage* message) {
    KivdtInitiator_* driver = driver_.load();
    if (message == nullptr || driver == nullptr) {
        return;
    }
    forEachEntry<KivpSingleFileRequestMessage, KivpMultipleFileRequestMessage>(
        message, message->isSingleFileRequest(), message->isMultipleFileRequest(),
        [driver](auto& entry) { driver->completeFileRequest(entry.getFileSequence()); });
}

void KivpSessionInitiator_::failFileRequest(KivpFileRequestMessage* message) {
    KivdtInitiator_* driver = driver_.load();
    if (message == nullptr || driver == nullptr) {
        return;
    }
    forEachEntry<KivpSingleFileRequestMessage, KivpMultipleFileRequestMessage>(
        message, message->isSingleFileRequest(), message->isMultipleFileRequest(),
        [driver](auto& entry) { driver->failFileRequest(entry.getFileSequence()); });
    // Written once per message, however many entries were reported as failed.
    _LUZOLogInfo(CLAZZ, 0, __LINE__, "A file request was failed.");
}

void KivpSessionInitiator_::completeFileSyncResponse(KivpFileSyncResponseMessage* message) {
    KivdtInitiator_* driver = driver_.load();
    if (message == nullptr || driver == nullptr) {
        return;
    }
    // Sync responses are matched by file sequence alone; the reason sent with them is not reported
    // back.
    forEachEntry<KivpSingleFileSyncResponseMessage, KivpMultipleFileSyncResponseMessage>(
        message, message->isSingleFileSyncResponse(), message->isMultipleFileSyncResponse(),
        [driver](auto& entry) { driver->completeFileSyncResponse(entry.getFileSequence()); });
}

void KivpSessionInitiator_::failFileSyncResponse(KivpFileSyncResponseMessage* message) {
    KivdtInitiator_* driver = driver_.load();
    if (message == nullptr || driver == nullptr) {
        return;
    }
    forEachEntry<KivpSingleFileSyncResponseMessage, KivpMultipleFileSyncResponseMessage>(
        message, message->isSingleFileSyncResponse(), message->isMultipleFileSyncResponse(),
        [driver](auto& entry) { driver->failFileSyncResponse(entry.getFileSequence()); });
    _LUZOLogInfo(CLAZZ, 0, __LINE__, "A file request was failed.");
}

void KivpSessionInitiator_::completeDataChunk(KivpDataChunkMessage* message) {
    KivdtInitiator_* driver = driver_.load();
    if (message == nullptr || driver == nullptr) {
        return;
    }
    forEachEntry<KivpSingleDataChunkMessage, KivpMultipleDataChunkMessage>(
        message, message->isSingleDataChunk(), message->isMultipleDataChunk(), [driver](auto& entry) {
            // The sequence alone would not identify a chunk, as a file can be sent in several. For
            // sequence 3 at offset 8192 with 4096 bytes the driver gets exactly these three
            // numbers.
            driver->completeDataChunk(entry.getFileSequence(), entry.getDataOffset(),
                                      static_cast<uint32_t>(entry.getDataLength()));
        });
}

void KivpSessionInitiator_::failDataChunk(KivpDataChunkMessage* message) {
    KivdtInitiator_* driver = driver_.load();
    if (message == nullptr || driver == nullptr) {
        return;
    }
    forEachEntry<KivpSingleDataChunkMessage, KivpMultipleDataChunkMessage>(
        message, message->isSingleDataChunk(), message->isMultipleDataChunk(),
        [driver](auto& entry) { driver->failDataChunk(entry.getFileSequence(), entry.getDataOffset()); });
    _LUZOLogInfo(CLAZZ, 0, __LINE__, "A data chunk was failed.");
}

void KivpSessionInitiator_::completeSignal(KivpSignalMessage* signal) {
    KivdtInitiator_* driver = driver_.load();
    if (signal == nullptr || driver == nullptr) {
        return;
    }
    const uint16_t reason = signal->getResetReason();
    // The closing signal is the adapter's own.
    if (reason != REASON_CLOSING_SIGNAL_) {
        driver->completeReset(reason);
    }
}

void KivpSessionInitiator_::failSignal(KivpSignalMessage* signal) {
    KivdtInitiator_* driver = driver_.load();
    if (signal == nullptr || driver == nullptr) {
        return;
    }
    const uint16_t reason = signal->getResetReason();
    // The same exception as on completion: the driver did not ask for the closing signal, so it is
    // not told of its failure either.
    if (reason != REASON_CLOSING_SIGNAL_) {
        driver->failReset(reason);
    }
}

// Used by the notify methods, because a message can arrive before setSessionDriver has run. The
// adapter is passed along so that the wait can end once noTransportWorkAnyMore has been called.
// The complete and fail methods do not wait and simply return without a driver.
KivdtInitiator_* KivpSessionInitiator_::_awaitDriver() { return support::awaitDriver(driver_, *this, CLAZZ); }

// Delivers the parts of one request in a fixed order: source paths, end of sources, finished
// module and finally the request itself. The driver can therefore count on having the parts when
// notifyRequest arrives.
void KivpSessionInitiator_::notifyRequest(KivpRequestMessage* request) {
    if (request == nullptr) {
        return;
    }
    KivdtInitiator_* driver = _awaitDriver();
    if (request->hasSource()) {
        const uint16_t count = request->getNumberOfSourcePaths();
        for (uint16_t i = 0; i < count; ++i) {
            // Length first, then the bytes. The path goes through the driver's own invert before
            // it is handed over as a source.
            const KivpString bytes(request->getSourcePathLength(i), request->getSourcePathPtr(i));
            driver->notifyRequestSource(driver->invert(bytes));
        }
        // Tested after the loop, so the end of the sources is reported behind the last path of
        // this request. A source part with no paths can still carry the flag.
        if (request->hasSourceFlags(SOURCE_FLAGS_FIN_)) {
            driver->notifyRequestSourceFinished();
        }
    }
    if (request->hasOperationModuleControl()) {
        const uint8_t module = request->getOperationModuleControlModuleNumber();
        // Refused before the flags are looked at, even if the module is not marked as finished.
        // Sources from the same request have already reached the driver by then.
        if (module == 0) {
            throw KivpException(CLAZZ, __LINE__, "A module control names no module.", 0);
        }
        if (request->hasOperationModuleControlFlags(MODULE_FINISHED_)) {
            driver->notifyRequestModuleFinished(module);
        }
    }
    // Runs for each request that gets this far, including one without sources or module control,
    // which may carry nothing but the FIN flag.
    driver->notifyRequest(request->hasFlags(KivpRequestMessage::FLAGS_FIN_));
}

// Walks the two forms by hand instead of using forEachEntry, as each needs its own way of asking
// for the response flags. An exception in the middle of a multiple message stops the walk, and the
// entries before it have already been delivered.
void KivpSessionInitiator_::notifyFileResponse(KivpFileResponseMessage* message) {
    if (message == nullptr) {
        return;
    }
    KivdtInitiator_* driver = _awaitDriver();
    try {
        if (message->isSingleFileResponse()) {
            auto* single = static_cast<KivpSingleFileResponseMessage*>(message);
            notifyResponseEntry(*driver, *single, single->getFileSequence(),
                                [single](uint8_t bits) { return single->hasFlags(bits); });
        } else if (message->isMultipleFileResponse()) {
            auto* entries = static_cast<KivpMultipleFileResponseMessage*>(message);
            entries->resetIterator();
            while (entries->hasNext()) {
                entries->next();
                notifyResponseEntry(*driver, *entries, entries->getFileSequence(),
                                    [entries](uint8_t bits) { return entries->hasResponseFlags(bits); });
            }
        } else {
            throw KivpException(CLAZZ, __LINE__, "A file response of an unknown form.", 0);
        }
    } catch (const KivpException&) {
        // An exception of the protocol's own class, such as the one for an entry neither positive
        // nor negative, goes on unchanged and gains no second wrapping.
        throw;
    } catch (const KivdException& e) {
        // The caller sees a single exception class for driver and runtime failures, with the
        // original kept as the cause.
        throw KivpException(CLAZZ, __LINE__, &e, 0);
    } catch (const lr::LuzoRuntimeException& e) {
        throw KivpException(CLAZZ, __LINE__, &e, 0);
    }
}

void KivpSessionInitiator_::notifyFileSyncRequest(KivpFileSyncRequestMessage* message) {
    if (message == nullptr) {
        return;
    }
    KivdtInitiator_* driver = _awaitDriver();
    // Shared by both forms, which differ only in the getters that supply the values.
    const auto deliver = [driver](uint32_t sequence, char separator, uint16_t length, const uint8_t* bytes,
                                  uint16_t abortReason, bool notify) {
        // The path is converted before the try block, so only a KivdException raised inside that
        // block is wrapped below.
        const std::string path = support::hostPath(*driver, length, bytes, separator);
        try {
            // The bytes belong to the local string and are gone when deliver returns, so the
            // driver has to use or copy them during the call.
            driver->notifyFileSyncRequest(sequence, separator, support::pathLength(path, CLAZZ),
                                          support::bytesOf(path), abortReason, notify);
        } catch (const KivdException& e) {
            throw KivpException(CLAZZ, __LINE__, &e, 0);
        }
    };
    if (message->isSingleFileSyncRequest()) {
        auto* single = static_cast<KivpSingleFileSyncRequestMessage*>(message);
        // Without an abort part the reason is passed as 0. The last argument needs both the flag
        // 0x80 and type 1: the flag on a request of another type gives false.
        deliver(single->getFileSequence(), single->getPathSeparator(), single->getPathLength(), single->getPathPtr(),
                single->hasAbort() ? single->getAbortReason() : 0,
                single->hasFlags(SYNC_NOTIFY_FLAG_) && single->isType(SYNC_NOTIFY_TYPE_));
    } else if (message->isMultipleFileSyncRequest()) {
        auto* entries = static_cast<KivpMultipleFileSyncRequestMessage*>(message);
        entries->resetIterator();
        while (entries->hasNext()) {
            entries->next();
            deliver(entries->getFileSequence(), entries->getPathSeparator(), entries->getPathLength(),
                    entries->getPathPtr(), entries->hasFileAbort() ? entries->getFileAbortReason() : 0,
                    entries->hasFlags(SYNC_NOTIFY_FLAG_) && entries->isType(SYNC_NOTIFY_TYPE_));
        }
    } else {
        throw KivpException(CLAZZ, __LINE__, "A file sync request of an unknown form.", 0);
    }
}

void KivpSessionInitiator_::notifySignal(KivpSignalMessage* signal) {
    if (signal == nullptr) {
        return;
    }
    // Waits for the driver even if the signal turns out to carry no reset; only a null signal
    // returns without waiting.
    KivdtInitiator_* driver = _awaitDriver();
    if (!signal->hasReset()) {
        return;
    }
    const uint16_t reason = signal->getResetReason();
    // The driver hears of the closing signal too, unlike in completeSignal, and it does so before
    // notifications are closed below.
    driver->notifySignal(true, reason);
    if (reason == REASON_CLOSING_SIGNAL_) {
        _setNoFurtherNotification();
    }
}

void KivpSessionInitiator_::notifyEvent(KivpEvent* event) {
    // Events for the other direction or of another kind are dropped before the wait for a driver.
    // The id test also justifies the unchecked cast below.
    if (event == nullptr || event->getDirection() != KivpEvent::FROM_SESS_ || event->getId() != KivpTxUnitSizeEvent::ID_) {
        return;
    }
    KivdtInitiator_* driver = _awaitDriver();
    const auto* size = static_cast<KivpTxUnitSizeEvent*>(event);
    // Header and content sizes go to different driver methods; a size of any other type is ignored
    // without an error.
    if (size->getType() == TYPE_HEADER_) {
        driver->notifyHeaderBlockSize(size->getSize());
    } else if (size->getType() == TYPE_CONTENT_) {
        driver->notifyContentBlockSize(size->getSize());
    }
}

// Closes the queues to new offers and leaves what they hold to be sent, so
// isNotAnyMoreRequestesPerformed turns true only after the sender has emptied them or the
// transport has gone.
void KivpSessionInitiator_::noFurtherRequests() {
    std::lock_guard<std::mutex> lock(mutex_);
    preConfirms_.noFurtherOffer();
    confirms_.noFurtherOffer();
    aborts_.noFurtherOffer();
    syncResponses_.noFurtherOffer();
    requests_.noFurtherOffer();
    dataChunks_.noFurtherOffer();
    // Set under the same lock as the closing of the queues. isNotAnyMoreRequestesPerformed reads
    // this state without the lock but then takes it, and so finds all the queues closed.
    _setNoFurtherRequests();
    bells_.ringAll();
}

// The hard way to end: the queues are aborted instead of being left to run empty, and a closing
// signal follows if the adapter was constructed to send one.
void KivpSessionInitiator_::abortRequests() {
    std::lock_guard<std::mutex> lock(mutex_);
    preConfirms_.abort();
    confirms_.abort();
    aborts_.abort();
    syncResponses_.abort();
    requests_.abort();
    dataChunks_.abort();
    if (isClosingSignalOnAbort()) {
        // Offered after the queues are aborted. They are marked as signaled only if the offer
        // succeeds; a refusal is logged and the abort continues.
        if (_offerClosingSignal()) {
            _setQueuesSignaled();
        } else {
            _LUZOLogInfo(CLAZZ, 0, __LINE__, "Requesting a signal of APP_NO_MORE_MSG was failed.");
        }
    }
    // Reached with or without a closing signal, so requests are closed in either case, and the
    // bells then wake both sides to see it.
    _setNoFurtherRequests();
    bells_.ringAll();
}

}  // namespace _kiv::driver::transfer::session
