#include "transfer/session/kivp_session_responder.h"

#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "driver/_session/kivd_session_adapter_support.h"
#include "foundation/io/luzo_file_attributes.h"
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
#include "protocol/session/records/kivd_exception.h"
#include "transfer/kivdt_responder.h"
#include "transfer/responder/kivdtr_directory.h"
#include "transfer/responder/kivdtr_sync_file.h"
#include "transfer/session/kivd_transfer_file_analysis_info.h"

namespace _kiv::driver::transfer::session {

namespace support = ::_kiv::driver::_session::support;

namespace lr = ::luzo::_rt;
using ::_kiv::driver::KivdException;
using ::_kiv::driver::transfer::KivdtResponder_;
using ::_kiv::driver::transfer::responder::KivdtrDirectory;
using ::_kiv::driver::transfer::responder::KivdtrSyncFile;
using ::_kiv::proto::KivpException;
using ::_kiv::proto::KivpSessionClock;
using ::_kiv::proto::evt::KivpEvent;
using ::_kiv::proto::evt::KivpTxUnitSizeEvent;
using namespace ::_kiv::proto::msg;

namespace {

constexpr uint8_t TYPE_HEADER_ = 1;
constexpr uint8_t TYPE_CONTENT_ = 2;
constexpr uint8_t MODULE_FINISHED_ = 0x40;
constexpr uint8_t REQUEST_PRE_CONFIRM_ = 1;
constexpr uint8_t REQUEST_CONFIRM_ = 2;
constexpr uint8_t REQUEST_ABORT_ = 4;
constexpr uint8_t RESUME_REQUEST_ = 0x80;
constexpr uint8_t DIRECTORY_IFMADE_ = 0x80;
constexpr uint8_t DIRECTORY_ALWAYS_ = 0x40;
constexpr uint16_t EXTRA_DIRECTORY_ENTER_ = 0x8000;
constexpr uint16_t EXTRA_DIRECTORY_EXIT_ = 0x4000;
constexpr uint16_t EXTRA_INCLUDES_SOURCE_DIRECTORY_ = 0x2000;
constexpr uint16_t EXTRA_DEVICE_ = 0x0800;
constexpr uint16_t EXTRA_SPECIAL_ = 0x0400;
constexpr uint64_t ACKNOWLEDGE_ALL_ = std::numeric_limits<uint64_t>::max();

// Runs a call into the driver; what the driver raises reaches the receiver thread's caller as
// KivpException with the cause. anyLuzo: every LuzoException, not only the driver exceptions.
template <class Fn>
void deliver(bool anyLuzo, Fn fn) {
    try {
        fn();
    } catch (const KivdException& e) {
        throw KivpException(KivpSessionResponder_::CLAZZ, __LINE__, &e, 0);
    } catch (const lr::LuzoException& e) {
        if (!anyLuzo) {
            throw;
        }
        throw KivpException(KivpSessionResponder_::CLAZZ, __LINE__, &e, 0);
    }
}

// A peer path or link target: converted when there are bytes, else null with the sent length. A
// path converted already is read where it is, not copied.
struct PeerPath {
    std::string text;
    const std::string* converted = nullptr;
    bool present = false;
    uint16_t length = 0;

    const std::string& host() const { return converted != nullptr ? *converted : text; }
    const uint8_t* bytes() const { return present ? support::bytesOf(host()) : nullptr; }
};

PeerPath peerPath(KivdtResponder_& driver, uint16_t length, const uint8_t* bytes, char separator,
                  const std::string* converted = nullptr) {
    PeerPath path;
    if (length != 0 && bytes != nullptr) {
        if (converted != nullptr) {
            path.converted = converted;
        } else {
            path.text = support::hostPath(driver, length, bytes, separator);
        }
        path.present = true;
        path.length = support::pathLength(path.host(), KivpSessionResponder_::CLAZZ);
    } else {
        path.length = length;
    }
    return path;
}

// What a file request's transfer extra options say; all false when it has none.
struct ExtraFlags {
    bool directoryEnter = false;
    bool directoryExit = false;
    bool includesSourceDirectory = false;
    bool device = false;
    bool special = false;
};

template <class Entry>
ExtraFlags extraFlagsOf(Entry& entry) {
    ExtraFlags flags;
    entry.resetExtraOptionsIterator();
    while (entry.hasNextExtraOptions()) {
        entry.nextExtraOptions();
        if (entry.hasTransferFileRequestExtraOptions()) {
            flags.directoryEnter = entry.hasTransferFileRequestExtraOptionsFlags(EXTRA_DIRECTORY_ENTER_);
            flags.directoryExit = entry.hasTransferFileRequestExtraOptionsFlags(EXTRA_DIRECTORY_EXIT_);
            flags.includesSourceDirectory = entry.hasTransferFileRequestExtraOptionsFlags(EXTRA_INCLUDES_SOURCE_DIRECTORY_);
            flags.device = entry.hasTransferFileRequestExtraOptionsFlags(EXTRA_DEVICE_);
            flags.special = entry.hasTransferFileRequestExtraOptionsFlags(EXTRA_SPECIAL_);
            break;
        }
    }
    return flags;
}

// The directories the driver collects during a file request; the adapter frees them after.
struct Directories {
    std::vector<KivdtrDirectory*> list;
    ~Directories() {
        for (KivdtrDirectory* directory : list) {
            delete directory;
        }
    }
};

}  // namespace

KivpSessionResponder_::KivpSessionResponder_(bool loopback, bool closingSignalOnAbort)
    : KivdResponderSessionAdapter(loopback, closingSignalOnAbort) {}

KivpSessionResponder_::~KivpSessionResponder_() { driver_.store(nullptr); }

void KivpSessionResponder_::setSessionDriver(KivdtResponder_* driver) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        syncRequests_.setTransferResponder(driver);
        requests_.setTransferResponder(driver);
    }
    driver_.store(driver);
}

void KivpSessionResponder_::setMaximumNumberOfFileResponses(uint32_t number) {
    std::lock_guard<std::mutex> lock(mutex_);
    responses_.setMaximumNumberOfMessagesOnce(number);
    syncRequests_.setMaximumNumberOfMessagesOnce(number);
}

bool KivpSessionResponder_::requestHeaderBlockSizeSetup(uint32_t initial, uint32_t maximum) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        responses_.setMaximumSizeOfMessagesOnce(initial);
        syncRequests_.setMaximumSizeOfMessagesOnce(initial);
    }
    return _eventQueue().offerBlockSizeSetup(initial, maximum, TYPE_HEADER_);
}

bool KivpSessionResponder_::requestHeaderBlockSizeUsing(uint32_t size) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        responses_.setMaximumSizeOfMessagesOnce(size);
        syncRequests_.setMaximumSizeOfMessagesOnce(size);
    }
    return _eventQueue().offerBlockSizeUsing(size, TYPE_HEADER_);
}

// The receiving side has no content limit of its own.
bool KivpSessionResponder_::requestContentBlockSizeSetup() { return _eventQueue().offerBlockSizeSetup(0, 0, TYPE_CONTENT_); }

uint64_t KivpSessionResponder_::_finishedMessages() const {
    return responses_.size() + syncRequests_.size() + requests_.size();
}

template <class Offer>
bool KivpSessionResponder_::_produce(int32_t line, Offer offer, bool sendable) {
    return bells_.produce(mutex_, *this, CLAZZ, line, offer, [this]() { return _finishedMessages(); }, sendable);
}

bool KivpSessionResponder_::respondFileToPreConfirm(uint32_t sequence, uint16_t reason, uint64_t position,
                                                    ::luzo::io::LuzoFileAttributes* attributes,
                                                    uint16_t deleteResultReason) {
    return _produce(__LINE__, [&]() {
        return responses_.offer(sequence, reason, position, attributes, deleteResultReason, nullptr, 0, false, false);
    });
}

bool KivpSessionResponder_::respondFileToConfirm(uint32_t sequence, uint16_t reason, uint64_t position,
                                                 uint16_t deleteResultReason) {
    return _produce(__LINE__, [&]() {
        return responses_.offer(sequence, reason, position, nullptr, deleteResultReason, nullptr, 0, false, false);
    });
}

bool KivpSessionResponder_::respondFileToWriteStarted(uint32_t sequence, uint16_t reason,
                                                      uint64_t acknowledgementSequence) {
    return _produce(__LINE__, [&]() {
        return responses_.offer(sequence, reason, 0, nullptr, 0, nullptr, acknowledgementSequence, false, true);
    });
}

bool KivpSessionResponder_::respondFileToWriteFinished(uint32_t sequence, uint16_t reason,
                                                       uint64_t acknowledgementSequence,
                                                       ::luzo::io::LuzoFileAttributes* attributes,
                                                       KivdTransferFileAnalysisInfo* analysis) {
    return _produce(__LINE__, [&]() {
        return responses_.offer(sequence, reason, 0, attributes, 0, analysis, acknowledgementSequence, true, true);
    });
}

bool KivpSessionResponder_::respondFileToWriteFinished(uint32_t sequence, ::luzo::io::LuzoFileAttributes* attributes,
                                                       KivdTransferFileAnalysisInfo* analysis, uint16_t reason) {
    return respondFileToWriteFinished(sequence, reason, ACKNOWLEDGE_ALL_, attributes, analysis);
}

bool KivpSessionResponder_::requestSyncFile(KivdtrSyncFile* entry, uint16_t reason) {
    return _produce(__LINE__, [&]() { return syncRequests_.offer(entry, reason); });
}

bool KivpSessionResponder_::requestSyncFileToNotify(KivdtrSyncFile* entry, uint16_t reason) {
    return _produce(__LINE__, [&]() { return syncRequests_.offerNotify(entry, reason); });
}

bool KivpSessionResponder_::requestSource(std::string& path) {
    return _produce(__LINE__, [&]() { return requests_.offerSource(path); });
}

bool KivpSessionResponder_::requestModuleFinished(unsigned char module) {
    return _produce(__LINE__, [&]() { return requests_.offerModuleFin(module); });
}

void KivpSessionResponder_::_setQueuesSignaled() {
    responses_.setSignaled();
    syncRequests_.setSignaled();
    requests_.setSignaled();
}

bool KivpSessionResponder_::requestReset(unsigned short reason) {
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

void KivpSessionResponder_::waitForRespond(uint32_t microseconds) {
    bells_.waitWhileFull(mutex_, responses_, microseconds, DEFAULT_WAIT_MICROSECONDS_);
}

void KivpSessionResponder_::waitForRequestSyncFile(uint32_t microseconds) {
    bells_.waitWhileFull(mutex_, syncRequests_, microseconds, DEFAULT_WAIT_MICROSECONDS_);
}

void KivpSessionResponder_::requestSourceFinished() {
    _produce(__LINE__, [&]() {
        requests_.offerSourceFinished();
        return true;
    });
}

bool KivpSessionResponder_::hasRequestMessage() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_.hasSourceMessage();
}

void KivpSessionResponder_::flushFileResponses() {
    _produce(__LINE__, [&]() {
        responses_.flushBuffered();
        return true;
    });
}

void KivpSessionResponder_::flushSyncFileRequests() {
    _produce(__LINE__, [&]() {
        syncRequests_.flushBuffered();
        return true;
    });
}

void KivpSessionResponder_::shutdownSyncFileRequests(bool wait) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (isClosedForFurtherRequests()) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "offer_req could_not_be_performed (%s:L%d).", CLAZZ, __LINE__);
        return;
    }
    syncRequests_.flushBuffered();
    bells_.ringSender();
    while (wait && !isNoTransportWorkAnyMore() && !syncRequests_.isEmpty()) {
        bells_.waitForRoom(lock, DEFAULT_WAIT_MICROSECONDS_);
    }
}

void KivpSessionResponder_::waitForSyncFileRequestsSunk(uint32_t /*microseconds*/) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!isNoTransportWorkAnyMore() && !syncRequests_.isEmpty()) {
        bells_.waitForRoom(lock, DEFAULT_WAIT_MICROSECONDS_);
    }
}

void KivpSessionResponder_::nextMessage(KivpFileResponseMessage** fileResponse, KivpFileSyncRequestMessage** syncRequest,
                                        KivpRequestMessage** request, KivpSignalMessage** signal) {
    bool ring = false;
    {
        ::luzo::_rt::LuzoBriefLock lock(mutex_);
        bells_.looked();
        const auto nextSignal = [this](KivpSignalMessage** next) { _nextSignal(next); };
        ring = support::handOutMessages(isSignalImmediately(), signal, nextSignal,
                                        support::slot(fileResponse, [this]() { return responses_.poll(); }),
                                        support::slot(syncRequest, [this]() { return syncRequests_.poll(); }),
                                        support::slot(request, [this]() { return requests_.poll(); })) &&
               bells_.took();
    }
    if (ring) {
        bells_.ringRoom();
    }
}

void KivpSessionResponder_::waitForNextMessage(uint32_t microseconds) {
    std::unique_lock<std::mutex> lock = ::luzo::_rt::LuzoBriefLock::unique(mutex_);
    // A message that came after the sender last looked is taken at once.
    bells_.waitForMessage(lock, microseconds);
}

bool KivpSessionResponder_::_nothingLeft() {
    return _signalQueue().size() == 0 && responses_.isEmpty() && !responses_.hasBuffered() &&
           syncRequests_.isEmpty() && !syncRequests_.hasBuffered() && requests_.isEmpty();
}

bool KivpSessionResponder_::isNotAnyMoreRequestesPerformed() const {
    // Closing is one-way: while open, the answer needs no lock (the sender and the point ask on
    // every pass).
    if (!isClosedForFurtherRequests()) {
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // The signal queue locks itself and so is not const.
    return isNoTransportWorkAnyMore() || const_cast<KivpSessionResponder_*>(this)->_nothingLeft();
}

void KivpSessionResponder_::noTransportWorkAnyMore() {
    if (KivdtResponder_* driver = driver_.load()) {
        driver->notifyTransportIntoUnavailable();
    }
    // Set without a driver as well: a notification waiting for a binding that will never come
    // ends on it.
    std::lock_guard<std::mutex> lock(mutex_);
    _setNoTransportWorkAnyMore();
    bells_.ringAll();
}

void KivpSessionResponder_::completeRequest(KivpRequestMessage* request) {
    KivdtResponder_* driver = driver_.load();
    if (request != nullptr && driver != nullptr) {
        driver->completeRequest(request->hasFlags(KivpRequestMessage::FLAGS_FIN_));
    }
}

void KivpSessionResponder_::failRequest(KivpRequestMessage* request) {
    KivdtResponder_* driver = driver_.load();
    if (request != nullptr && driver != nullptr) {
        driver->failRequest(request->hasFlags(KivpRequestMessage::FLAGS_FIN_));
    }
}

namespace {

template <class Fn>
void eachFileResponse(KivpFileResponseMessage* message, Fn fn) {
    if (message->isSingleFileResponse()) {
        fn(static_cast<KivpSingleFileResponseMessage*>(message)->getFileSequence());
    } else if (message->isMultipleFileResponse()) {
        auto* entries = static_cast<KivpMultipleFileResponseMessage*>(message);
        entries->resetIterator();
        while (entries->hasNext()) {
            entries->next();
            fn(entries->getFileSequence());
        }
    } else {
        throw KivpException(KivpSessionResponder_::CLAZZ, __LINE__, "A file response of an unknown form.", 0);
    }
}

template <class Fn>
void eachFileSyncRequest(KivpFileSyncRequestMessage* message, Fn fn) {
    if (message->isSingleFileSyncRequest()) {
        fn(static_cast<KivpSingleFileSyncRequestMessage*>(message)->getFileSequence());
    } else if (message->isMultipleFileSyncRequest()) {
        auto* entries = static_cast<KivpMultipleFileSyncRequestMessage*>(message);
        entries->resetIterator();
        while (entries->hasNext()) {
            entries->next();
            fn(entries->getFileSequence());
        }
    } else {
        throw KivpException(KivpSessionResponder_::CLAZZ, __LINE__, "A file sync request of an unknown form.", 0);
    }
}

}  // namespace

void KivpSessionResponder_::completeFileResponse(KivpFileResponseMessage* message) {
    KivdtResponder_* driver = driver_.load();
    if (message != nullptr && driver != nullptr) {
        eachFileResponse(message, [driver](uint32_t sequence) { driver->completeFileResponse(sequence); });
    }
}

void KivpSessionResponder_::failFileResponse(KivpFileResponseMessage* message) {
    KivdtResponder_* driver = driver_.load();
    if (message != nullptr && driver != nullptr) {
        eachFileResponse(message, [driver](uint32_t sequence) { driver->failFileResponse(sequence); });
    }
}

void KivpSessionResponder_::completeFileSyncRequest(KivpFileSyncRequestMessage* message) {
    KivdtResponder_* driver = driver_.load();
    if (message != nullptr && driver != nullptr) {
        eachFileSyncRequest(message, [driver](uint32_t sequence) { driver->completeFileSyncRequest(sequence); });
    }
}

void KivpSessionResponder_::failFileSyncRequest(KivpFileSyncRequestMessage* message) {
    KivdtResponder_* driver = driver_.load();
    if (message != nullptr && driver != nullptr) {
        eachFileSyncRequest(message, [driver](uint32_t sequence) { driver->failFileSyncRequest(sequence); });
    }
}

void KivpSessionResponder_::completeSignal(KivpSignalMessage* signal) {
    KivdtResponder_* driver = driver_.load();
    if (signal != nullptr && driver != nullptr && signal->getResetReason() != REASON_CLOSING_SIGNAL_) {
        driver->completeReset(signal->getResetReason());
    }
}

void KivpSessionResponder_::failSignal(KivpSignalMessage* signal) {
    KivdtResponder_* driver = driver_.load();
    if (signal != nullptr && driver != nullptr && signal->getResetReason() != REASON_CLOSING_SIGNAL_) {
        driver->failReset(signal->getResetReason());
    }
}

KivdtResponder_* KivpSessionResponder_::_awaitDriver() { return support::awaitDriver(driver_, *this, CLAZZ); }

template <class Entry>
void KivpSessionResponder_::_notifyFileRequestEntry(KivdtResponder_& driver, Entry& entry, char separator,
                                                    uint16_t abortReason, const std::string* converted) {
    const bool preConfirm = entry.isFileRequestType(REQUEST_PRE_CONFIRM_);
    const bool confirm = entry.isFileRequestType(REQUEST_CONFIRM_);
    const bool abort = entry.isFileRequestType(REQUEST_ABORT_);
    const ExtraFlags flags = extraFlagsOf(entry);
    // Only a request made in this process can carry its attributes read; one from a peer is read here.
    const ::luzo::io::LuzoFileAttributes::Fields* read = nullptr;
    if constexpr (std::is_same_v<Entry, KivpMultipleFileRequestMessage>) {
        read = isLoopback() ? entry.getFileAttributesRead() : nullptr;
    }
    deliver(true, [&]() {
        entry.resetDirectoryRequestIterator();
        while (entry.hasNextDirectoryRequest()) {
            entry.nextDirectoryRequest();
            const PeerPath path = peerPath(driver, entry.getDirectoryRequestPathLength(),
                                           entry.getDirectoryRequestPathPtr(), separator);
            driver.notifyDirectoryRequest(entry.hasDirectoryRequestFlags(DIRECTORY_IFMADE_),
                                          entry.hasDirectoryRequestFlags(DIRECTORY_ALWAYS_),
                                          entry.getDirectoryRequestFileAttributesType(),
                                          entry.getDirectoryRequestFileAttributesLength(),
                                          entry.getDirectoryRequestFileAttributesPtr(), path.length, path.bytes(),
                                          flags.includesSourceDirectory);
        }
        const PeerPath path = peerPath(driver, entry.getPathLength(), entry.getPathPtr(), separator, converted);
        const PeerPath linkTarget =
            peerPath(driver, entry.getLinkTargetNameLength(), entry.getLinkTargetNamePtr(), separator);
        Directories directories;
        driver.notifyFileRequest(
            entry.getFileSequence(), entry.getSourceIndex(), preConfirm, confirm, abort, separator, path.length,
            path.bytes(), linkTarget.length, linkTarget.bytes(), entry.isPathIndicateFile(),
            entry.isPathIndicateDirectory(), entry.isPathIndicateLink(), flags.device, flags.special,
            entry.isPathIndicatePath(),
            entry.isPathIndicateRelative(), entry.getDigestAlgorithm(), entry.getDigestLengthInBytes(),
            entry.getDigestPtr(), preConfirm ? entry.getFileLength() : 0, entry.getFileAttributesType(),
            entry.getFileAttributesLength(), entry.getFileAttributesPtr(), entry.hasLastModified(),
            entry.getLastModified(), entry.hasResumeRequestFlags(RESUME_REQUEST_), directories.list,
            flags.directoryEnter, flags.directoryExit, flags.includesSourceDirectory, abortReason, read);
    });
}

void KivpSessionResponder_::_lookAhead(KivdtResponder_& driver, KivpMultipleFileRequestMessage& entries) {
    std::vector<KivdtResponder_::AheadRequest> requests;
    try {
        requests.reserve(entries.getNumberOfFileRequests());
        entries.resetIterator();
        while (entries.hasNext()) {
            entries.next();
            if (!entries.isFileRequestType(REQUEST_PRE_CONFIRM_)) {
                continue;
            }
            KivdtResponder_::AheadRequest request;
            request.includesSourceDirectoryName = extraFlagsOf(entries).includesSourceDirectory;
            request.path = peerPath(driver, entries.getPathLength(), entries.getPathPtr(), entries.getPathSeparator()).text;
            request.indicatesFile = entries.isPathIndicateFile();
            request.indicatesPath = entries.isPathIndicatePath();
            requests.push_back(std::move(request));
        }
    } catch (...) {
        // The requests are notified one by one next and meet the same fault there, where it is
        // handled; nothing is looked at ahead.
        requests.clear();
    }
    driver.lookAhead(std::move(requests));
}

void KivpSessionResponder_::notifyFileRequest(KivpFileRequestMessage* message) {
    if (message == nullptr) {
        return;
    }
    KivdtResponder_* driver = _awaitDriver();
    if (message->isSingleFileRequest()) {
        auto* single = static_cast<KivpSingleFileRequestMessage*>(message);
        _notifyFileRequestEntry(*driver, *single, single->getPathSeparator(),
                                single->hasAbort() ? single->getAbortReason() : 0);
    } else if (message->isMultipleFileRequest()) {
        auto* entries = static_cast<KivpMultipleFileRequestMessage*>(message);
        // The helper reads nothing of this message once it is done, however it ends.
        struct AheadEnd {
            KivdtResponder_* driver = nullptr;
            ~AheadEnd() {
                if (driver != nullptr) {
                    driver->endLookAhead();
                }
            }
        } aheadEnd;
        if (driver->wantsLookAhead()) {
            aheadEnd.driver = driver;
            _lookAhead(*driver, *entries);
        }
        // The pre-confirm paths converted for the look-ahead, in the same order, are not converted again.
        size_t preConfirms = 0;
        entries->resetIterator();
        while (entries->hasNext()) {
            entries->next();
            const std::string* converted = nullptr;
            if (aheadEnd.driver != nullptr && entries->isFileRequestType(REQUEST_PRE_CONFIRM_)) {
                converted = driver->aheadRequestPath(preConfirms++);
            }
            _notifyFileRequestEntry(*driver, *entries, entries->getPathSeparator(),
                                    entries->hasFileAbort() ? entries->getFileAbortReason() : 0, converted);
        }
    } else {
        throw KivpException(CLAZZ, __LINE__, "A file request of an unknown form.", 0);
    }
}

template <class Chunk>
void KivpSessionResponder_::_notifyDataChunk(KivdtResponder_& driver, Chunk& chunk, bool single) {
    uint64_t length = chunk.getDataLength();
    bool sparseHole = false;
    if (length == 0 && chunk.getExtraInfoSparseHoleLength() != 0) {
        length = chunk.getExtraInfoSparseHoleLength();
        sparseHole = true;
    }
    // A local copy's chunk without bytes stands for many blocks and is no block that was sent:
    // taken for the block size in use, each would set the session's buffer bounds to it and, once
    // the size optimiser evaluates, log that the size was ignored.
    const bool unread = isLoopback() && length != 0 && !sparseHole && chunk.getDataPtr() == nullptr;
    if (single && !sparseHole && !unread && length != contentBlockSizeSeen_) {
        contentBlockSizeSeen_ = static_cast<uint32_t>(length);
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "notify_block_size_using[recv] : %lu", static_cast<unsigned long>(length));
        _eventQueue().offerBlockSizeUsing(contentBlockSizeSeen_, TYPE_CONTENT_);
    }
    const size_t receiveCapacity = chunk.getBufferCapacity();
    void* receiveBuffer = chunk.takeBufferPtr();
    const uint64_t aligned = chunk.getDataLengthAligned();
    int32_t mallocType = 0;
    bool mallocCache = false;
    void* data = nullptr;
    void* digest = nullptr;
    if (aligned != 0 || isLoopback()) {
        if (aligned != 0) {
            mallocType = chunk.getBufferDataPtrMallocType();
            mallocCache = chunk.getBufferDataPtrMallocCache();
        }
        data = chunk.takeBufferDataPtr();
        digest = chunk.takeBufferDigestPtr();
    } else {
        // Both point into the receive buffer handed over above.
        data = const_cast<uint8_t*>(chunk.getDataPtr());
        digest = const_cast<uint8_t*>(chunk.getDigestPtr());
    }
    deliver(false, [&]() {
        driver.notifyDataChunk(chunk.getFileSequence(), receiveBuffer, chunk.getDataOffset(),
                               static_cast<uint32_t>(length), mallocType, mallocCache, static_cast<uint32_t>(aligned),
                               data, static_cast<uint32_t>(chunk.getSourceInfoSize()), chunk.getDigestAlgorithm(),
                               chunk.getDigestLength(), digest, chunk.hasFin(), chunk.getFinFileSize(),
                               chunk.getFinDigestAlgorithm(), chunk.getFinDigestLength(), chunk.getFinDigestPtr(),
                               chunk.hasFileOperation(), sparseHole, receiveCapacity);
    });
}

void KivpSessionResponder_::notifyDataChunk(KivpDataChunkMessage* message) {
    if (message == nullptr) {
        return;
    }
    KivdtResponder_* driver = _awaitDriver();
    if (message->isSingleDataChunk()) {
        _notifyDataChunk(*driver, *static_cast<KivpSingleDataChunkMessage*>(message), true);
    } else if (message->isMultipleDataChunk()) {
        auto* slices = static_cast<KivpMultipleDataChunkMessage*>(message);
        slices->resetIterator();
        while (slices->hasNext()) {
            slices->next();
            _notifyDataChunk(*driver, *slices, false);
        }
    } else {
        throw KivpException(CLAZZ, __LINE__, "A data chunk of an unknown form.", 0);
    }
}

void KivpSessionResponder_::notifyFileSyncResponse(KivpFileSyncResponseMessage* message) {
    if (message == nullptr) {
        return;
    }
    KivdtResponder_* driver = _awaitDriver();
    if (message->isSingleFileSyncResponse()) {
        auto* single = static_cast<KivpSingleFileSyncResponseMessage*>(message);
        deliver(false, [&]() { driver->notifyFileSyncResponse(single->getFileSequence(), single->getErrorReason()); });
    } else if (message->isMultipleFileSyncResponse()) {
        auto* entries = static_cast<KivpMultipleFileSyncResponseMessage*>(message);
        entries->resetIterator();
        while (entries->hasNext()) {
            entries->next();
            deliver(false,
                    [&]() { driver->notifyFileSyncResponse(entries->getFileSequence(), entries->getErrorReason()); });
        }
    } else {
        throw KivpException(CLAZZ, __LINE__, "A file sync response of an unknown form.", 0);
    }
}

void KivpSessionResponder_::notifyRequest(KivpRequestMessage* request) {
    if (request == nullptr) {
        return;
    }
    KivdtResponder_* driver = _awaitDriver();
    if (request->hasOperationModuleControl()) {
        const uint8_t module = request->getOperationModuleControlModuleNumber();
        if (module == 0) {
            throw KivpException(CLAZZ, __LINE__, "A module control names no module.", 0);
        }
        if (request->hasOperationModuleControlFlags(MODULE_FINISHED_)) {
            deliver(false, [&]() { driver->notifyRequestModuleFinished(module); });
        }
    }
    deliver(false, [&]() { driver->notifyRequest(request->hasFlags(KivpRequestMessage::FLAGS_FIN_)); });
}

void KivpSessionResponder_::notifySignal(KivpSignalMessage* signal) {
    if (signal == nullptr) {
        return;
    }
    KivdtResponder_* driver = _awaitDriver();
    if (!signal->hasReset()) {
        return;
    }
    const uint16_t reason = signal->getResetReason();
    driver->notifySignal(true, reason);
    if (reason == REASON_CLOSING_SIGNAL_) {
        _setNoFurtherNotification();
    }
}

void KivpSessionResponder_::notifyEvent(KivpEvent* event) {
    if (event == nullptr || event->getDirection() != KivpEvent::FROM_SESS_ || event->getId() != KivpTxUnitSizeEvent::ID_) {
        return;
    }
    const auto* size = static_cast<KivpTxUnitSizeEvent*>(event);
    if (size->getType() == TYPE_HEADER_) {
        _awaitDriver()->notifyHeaderBlockSize(size->getSize());
    }
}

void KivpSessionResponder_::noFurtherRequests() {
    std::lock_guard<std::mutex> lock(mutex_);
    responses_.noFurtherOffer();
    syncRequests_.noFurtherOffer();
    _setNoFurtherRequests();
    bells_.ringAll();
}

void KivpSessionResponder_::abortRequests() {
    std::lock_guard<std::mutex> lock(mutex_);
    responses_.abort();
    syncRequests_.abort();
    requests_.abort();
    if (isClosingSignalOnAbort()) {
        if (_offerClosingSignal()) {
            _setQueuesSignaled();
        } else {
            _LUZOLogInfo(CLAZZ, 0, __LINE__, "Requesting a signal of APP_NO_MORE_MSG was failed.");
        }
    }
    _setNoFurtherRequests();
    bells_.ringAll();
}

}  // namespace _kiv::driver::transfer::session
