#include "library/mod/kiv_event_listener_apis.h"

#include <typeinfo>

#include "library/mod/kiv_event_apis.h"
#include "library/mod/kiv_mod_create.h"
#include "protocol/messages/kivp_data_chunk_messages.h"
#include "protocol/messages/kivp_message.h"
#include "protocol/messages/kivp_text_block_messages.h"

namespace kiv::_mod {

namespace {

namespace te = ::kiv::evt::transfer;
namespace se = ::kiv::evt::session;
namespace msg = ::_kiv::proto::msg;

// Which values of a file event a public operation carries besides its identity.
enum FileFields : unsigned {
    NONE_ = 0,
    SIZE_ = 1,
    RESUME_ = 2,
    PROGRESS_ = 4,  // size read or written
    REASON_ = 8,
};

template <class Record, class Event>
void fillFile(Record& record, const Event& event, unsigned fields, int64_t progress) {
    record.setValues(event.getSourceIndex(), event.getSequence(), event.getOperationType(), event.getPerformAsLink(),
                     event.getFileReferentType(), event.getPath(), event.getSourcePath(), event.getDestinationPath(),
                     (fields & REASON_) != 0 ? event.getReason() : 0, (fields & SIZE_) != 0 ? event.getSize() : 0,
                     (fields & PROGRESS_) != 0 ? progress : 0, (fields & RESUME_) != 0 ? event.getResumePosition() : 0);
}

// Data and text lengths by the message's exact class; a walk starts from the first part.
void measure(msg::KivpMessage& message, int64_t& payloadLength, uint64_t& textLength) {
    const std::type_info& type = typeid(message);
    if (type == typeid(msg::KivpMultipleDataChunkMessage)) {
        auto& chunks = static_cast<msg::KivpMultipleDataChunkMessage&>(message);
        uint64_t sum = 0;
        chunks.resetIterator();
        while (chunks.hasNext()) {
            chunks.next();
            sum += chunks.getDataLength();
        }
        payloadLength = static_cast<int64_t>(sum);
    } else if (type == typeid(msg::KivpSingleDataChunkMessage)) {
        payloadLength = static_cast<int64_t>(static_cast<msg::KivpSingleDataChunkMessage&>(message).getDataLength());
    } else if (type == typeid(msg::KivpMultipleTextBlockMessage)) {
        auto& blocks = static_cast<msg::KivpMultipleTextBlockMessage&>(message);
        uint64_t sum = 0;
        blocks.resetIterator();
        while (blocks.hasNext()) {
            blocks.next();
            sum += blocks.getTextBlockTextLength();
        }
        textLength = sum;
    } else if (type == typeid(msg::KivpSingleTextBlockMessage)) {
        textLength = static_cast<msg::KivpSingleTextBlockMessage&>(message).getTextBlockTextLength();
    }
}

}  // namespace

// Sending side.

KivdtiEventListenerAPI* KivdtiEventListenerAPI::createInstance(Listener* listener) {
    return kivModCreate<KivdtiEventListenerAPI>(CLAZZ, __LINE__, listener);
}

void KivdtiEventListenerAPI::_run(const ::_kiv::driver::transfer::KivdtEvent& event,
                                  void (Listener::*operation)(const te::KivTransferEvent&)) noexcept {
    evt::KivTransferEventAPI record;
    if (listener_ == nullptr) {
        return;
    }
    record.setValues(event.getReason());
    (listener_->*operation)(record);
}

void KivdtiEventListenerAPI::_file(const FileEvent& event, unsigned fields,
                                   void (Listener::*operation)(const te::KivTransferInitiatorFileEvent&)) noexcept {
    evt::KivTransferInitiatorFileEventAPI record;
    if (listener_ == nullptr) {
        return;
    }
    fillFile(record, event, fields, event.getSizeReadOrWrittenReceived());
    (listener_->*operation)(record);
}

void KivdtiEventListenerAPI::_sync(const SyncFileEvent& event, bool withReason,
                                   void (Listener::*operation)(const te::KivTransferInitiatorFileSyncEvent&)) noexcept {
    evt::KivTransferInitiatorFileSyncEventAPI record;
    if (listener_ == nullptr) {
        return;
    }
    record.setValues(event.getSequence(), event.getPath(), withReason ? event.getReason() : 0);
    (listener_->*operation)(record);
}

using Dti = KivdtiEventListenerAPI;
using Dtr = KivdtrEventListenerAPI;
using RunEvent = ::_kiv::driver::transfer::KivdtEvent;

void Dti::onBegin(RunEvent& event) noexcept { _run(event, &Listener::transferBegun); }
void Dti::onListed(RunEvent& event) noexcept { _run(event, &Listener::filesListed); }
void Dti::onCompleted(RunEvent& event) noexcept { _run(event, &Listener::transferCompleted); }
void Dti::onFailed(RunEvent& event) noexcept { _run(event, &Listener::transferFailed); }

void Dti::fileOnWaiting(FileEvent& event) noexcept { _file(event, NONE_, &Listener::fileWaiting); }
void Dti::fileOnPreConfirming(FileEvent& event) noexcept { _file(event, NONE_, &Listener::filePreConfirming); }
void Dti::fileOnPreConfirmed(FileEvent& event) noexcept { _file(event, NONE_, &Listener::filePreConfirmed); }
void Dti::fileOnConfirming(FileEvent& event) noexcept { _file(event, NONE_, &Listener::fileConfirming); }
void Dti::fileOnAccepted(FileEvent& event) noexcept { _file(event, SIZE_ | RESUME_, &Listener::fileAccepted); }
void Dti::fileOnTransfer(FileEvent& event) noexcept { _file(event, SIZE_ | RESUME_, &Listener::fileTransferring); }
void Dti::fileOnRead(FileEvent& event) noexcept { _file(event, PROGRESS_, &Listener::fileRead); }
void Dti::fileOnReadFinished(FileEvent& event) noexcept { _file(event, NONE_, &Listener::fileReadFinished); }
void Dti::fileOnSupplyFinished(FileEvent& event) noexcept { _file(event, NONE_, &Listener::fileSupplyFinished); }
void Dti::fileOnWStartReceived(FileEvent& event) noexcept { _file(event, SIZE_, &Listener::fileWriteStartReceived); }
void Dti::fileOnWrittenReceived(FileEvent& event) noexcept {
    _file(event, PROGRESS_, &Listener::fileWrittenReceived);
}
void Dti::fileOnWFinReceived(FileEvent& event) noexcept { _file(event, NONE_, &Listener::fileWriteFinishReceived); }
void Dti::fileOnCompleted(FileEvent& event) noexcept { _file(event, NONE_, &Listener::fileCompleted); }
void Dti::fileOnRejected(FileEvent& event) noexcept { _file(event, REASON_, &Listener::fileRejected); }
void Dti::fileOnError(FileEvent& event) noexcept { _file(event, REASON_, &Listener::fileFailed); }

void Dti::syncFileOnWaiting(SyncFileEvent& event) noexcept { _sync(event, false, &Listener::syncFileWaiting); }
void Dti::syncFileOnConfirming(SyncFileEvent& event) noexcept { _sync(event, false, &Listener::syncFileConfirming); }
void Dti::syncFileOnConfirmed(SyncFileEvent& event) noexcept { _sync(event, false, &Listener::syncFileConfirmed); }
void Dti::syncFileOnSyncing(SyncFileEvent&) noexcept {}
void Dti::syncFileOnCompleted(SyncFileEvent& event) noexcept { _sync(event, false, &Listener::syncFileCompleted); }
void Dti::syncFileOnRejected(SyncFileEvent& event) noexcept { _sync(event, true, &Listener::syncFileRejected); }
void Dti::syncFileOnError(SyncFileEvent& event) noexcept { _sync(event, true, &Listener::syncFileFailed); }

// Receiving side.

KivdtrEventListenerAPI* KivdtrEventListenerAPI::createInstance(Listener* listener) {
    return kivModCreate<KivdtrEventListenerAPI>(CLAZZ, __LINE__, listener);
}

void Dtr::_run(const RunEvent& event, void (Listener::*operation)(const te::KivTransferEvent&)) noexcept {
    evt::KivTransferEventAPI record;
    if (listener_ == nullptr) {
        return;
    }
    record.setValues(event.getReason());
    (listener_->*operation)(record);
}

void Dtr::_file(const FileEvent& event, unsigned fields,
                void (Listener::*operation)(const te::KivTransferResponderFileEvent&)) noexcept {
    evt::KivTransferResponderFileEventAPI record;
    if (listener_ == nullptr) {
        return;
    }
    fillFile(record, event, fields, event.getSizeWritten());
    (listener_->*operation)(record);
}

void Dtr::_sync(const SyncFileEvent& event, bool withDeleted, bool withReason,
                void (Listener::*operation)(const te::KivTransferResponderFileSyncEvent&)) noexcept {
    evt::KivTransferResponderFileSyncEventAPI record;
    if (listener_ == nullptr) {
        return;
    }
    record.setValues(event.getSequence(), event.getPath(), withDeleted && event.isDeleted(),
                     withReason ? event.getReason() : 0);
    (listener_->*operation)(record);
}

void Dtr::onBegin(RunEvent& event) noexcept { _run(event, &Listener::transferBegun); }
void Dtr::onListed(RunEvent& event) noexcept { _run(event, &Listener::filesListed); }
void Dtr::onCompleted(RunEvent& event) noexcept { _run(event, &Listener::transferCompleted); }
void Dtr::onFailed(RunEvent& event) noexcept { _run(event, &Listener::transferFailed); }

void Dtr::fileOnWaiting(FileEvent& event) noexcept { _file(event, NONE_, &Listener::fileWaiting); }
void Dtr::fileOnPreConfirming(FileEvent& event) noexcept { _file(event, NONE_, &Listener::filePreConfirming); }
void Dtr::fileOnPreConfirmed(FileEvent& event) noexcept { _file(event, NONE_, &Listener::filePreConfirmed); }
void Dtr::fileOnConfirming(FileEvent& event) noexcept { _file(event, NONE_, &Listener::fileConfirming); }
void Dtr::fileOnAccepted(FileEvent& event) noexcept { _file(event, SIZE_ | RESUME_, &Listener::fileAccepted); }
void Dtr::fileOnTransfer(FileEvent& event) noexcept { _file(event, SIZE_ | RESUME_, &Listener::fileTransferring); }
void Dtr::fileOnWritten(FileEvent& event) noexcept { _file(event, PROGRESS_, &Listener::fileWritten); }
void Dtr::fileOnFinReceived(FileEvent& event) noexcept { _file(event, NONE_, &Listener::fileFinReceived); }
void Dtr::fileOnWriteFinished(FileEvent& event) noexcept { _file(event, NONE_, &Listener::fileWriteFinished); }
void Dtr::fileOnCompleted(FileEvent& event) noexcept { _file(event, NONE_, &Listener::fileCompleted); }
void Dtr::fileOnRejected(FileEvent& event) noexcept { _file(event, REASON_, &Listener::fileRejected); }
void Dtr::fileOnError(FileEvent& event) noexcept { _file(event, REASON_, &Listener::fileFailed); }

void Dtr::syncFileOnWaiting(SyncFileEvent& event) noexcept { _sync(event, false, false, &Listener::syncFileWaiting); }
void Dtr::syncFileOnConfirming(SyncFileEvent& event) noexcept {
    _sync(event, false, false, &Listener::syncFileConfirming);
}
void Dtr::syncFileOnAccepted(SyncFileEvent& event) noexcept {
    _sync(event, false, false, &Listener::syncFileAccepted);
}
void Dtr::syncFileOnSyncing(SyncFileEvent&) noexcept {}
void Dtr::syncFileOnCompleted(SyncFileEvent& event) noexcept {
    _sync(event, true, false, &Listener::syncFileCompleted);
}
void Dtr::syncFileOnRejected(SyncFileEvent& event) noexcept { _sync(event, false, true, &Listener::syncFileRejected); }
void Dtr::syncFileOnError(SyncFileEvent& event) noexcept { _sync(event, false, true, &Listener::syncFileFailed); }

// Connection.

using Conn = KivpConnectionEventListenerAPI;

KivpConnectionEventListenerAPI* Conn::createInstance(Listener* listener) {
    return kivModCreate<KivpConnectionEventListenerAPI>(CLAZZ, __LINE__, listener);
}

void Conn::_connection(const ConnectionEvent& event,
                       void (Listener::*operation)(const se::KivConnectionEvent&)) noexcept {
    evt::KivConnectionEventAPI record;
    if (listener_ == nullptr) {
        return;
    }
    record.setValues(event.getHostname(), event.getPortNumber(), event.getErrno(), event.getWssCipherName(),
                     event.getWssCipherDescription());
    (listener_->*operation)(record);
}

void Conn::_resolution(const ResolutionEvent& event,
                       void (Listener::*operation)(const se::KivConnectionEvent&)) noexcept {
    evt::KivConnectionEventAPI record;
    if (listener_ == nullptr) {
        return;
    }
    record.setValues(event.getHostname(), event.getPortNumber(), event.getErrno(), std::string(), std::string());
    (listener_->*operation)(record);
}

void Conn::onCreating(const ConnectionEvent& event) noexcept { _connection(event, &Listener::connectionPreparing); }
void Conn::onCreated(const ConnectionEvent&) noexcept {}
void Conn::onSettingUp(const ConnectionEvent&) noexcept {}
void Conn::onSetUp(const ConnectionEvent& event) noexcept { _connection(event, &Listener::connectionPrepared); }
void Conn::onConnecting(const ConnectionEvent& event) noexcept {
    _connection(event, &Listener::connectionConnecting);
}
void Conn::onConnected(const ConnectionEvent& event) noexcept { _connection(event, &Listener::connectionConnected); }
void Conn::onConnectFailed(const ConnectionEvent& event) noexcept {
    _connection(event, &Listener::connectionConnectFailed);
}
void Conn::onClosed(const ConnectionEvent& event) noexcept { _connection(event, &Listener::connectionClosed); }
void Conn::onAborted(const ConnectionEvent& event) noexcept { _connection(event, &Listener::connectionAborted); }
void Conn::onInputShutdown(const ConnectionEvent&) noexcept {}
void Conn::onOutputShutdown(const ConnectionEvent&) noexcept {}

void Conn::onPerforming(const ResolutionEvent& event) noexcept { _resolution(event, &Listener::hostnameResolving); }
void Conn::onPerformed(const ResolutionEvent& event) noexcept {
    _resolution(event, event.getErrno() == 0 ? &Listener::hostnameResolved : &Listener::hostnameResolutionFailed);
}

// Authentication.

using Auth = KivpAuthenticationEventListenerAPI;

KivpAuthenticationEventListenerAPI* Auth::createInstance(Listener* listener) {
    return kivModCreate<KivpAuthenticationEventListenerAPI>(CLAZZ, __LINE__, listener);
}

void Auth::_deliver(const Event& event, void (Listener::*operation)(const se::KivAuthenticationEvent&)) noexcept {
    evt::KivAuthenticationEventAPI record;
    if (listener_ == nullptr) {
        return;
    }
    record.setValues(event.getHostname(), event.getUsername(), event.getPassphrase(), event.getReason());
    (listener_->*operation)(record);
}

void Auth::onStarted(const Event& event) noexcept { _deliver(event, &Listener::authenticationStarted); }
void Auth::onAuthenticated(const Event& event) noexcept { _deliver(event, &Listener::authenticationCompleted); }
void Auth::onFailed(const Event& event) noexcept { _deliver(event, &Listener::authenticationFailed); }

// Session.

using Sess = KivpSessionEventListenerAPI;

KivpSessionEventListenerAPI* Sess::createInstance(Listener* listener) {
    return kivModCreate<KivpSessionEventListenerAPI>(CLAZZ, __LINE__, listener);
}

void Sess::_deliver(const Event& event, void (Listener::*operation)(const se::KivSessionEvent&)) noexcept {
    evt::KivSessionEventAPI record;
    if (listener_ == nullptr) {
        return;
    }
    record.setValues(event.getReason(), event.getServerKeyAlgorithm(), event.getServerKeyFingerPrint(),
                     event.getEncryptionCipher());
    (listener_->*operation)(record);
}

void Sess::onNegotiating(const Event& event) noexcept { _deliver(event, &Listener::sessionNegotiating); }
void Sess::onNegotiated(const Event& event) noexcept { _deliver(event, &Listener::sessionNegotiated); }
void Sess::onNegotiationFailed(const Event& event) noexcept { _deliver(event, &Listener::sessionNegotiationFailed); }
void Sess::onClosed(const Event& event) noexcept { _deliver(event, &Listener::sessionClosed); }
void Sess::onAborted(const Event& event) noexcept { _deliver(event, &Listener::sessionAborted); }

// Operation and messages.

using Op = KivpOperationEventListenerAPI;

KivpOperationEventListenerAPI* Op::createInstance(Listener* listener) {
    return kivModCreate<KivpOperationEventListenerAPI>(CLAZZ, __LINE__, listener);
}

void Op::_operation(const OperationEvent& event, Operation operation) noexcept {
    evt::KivOperationEventAPI record;
    if (listener_ == nullptr) {
        return;
    }
    record.setValues(event.getSequence(), event.getType(), 0, 0, event.getReason());
    (listener_->*operation)(record);
}

void Op::_message(const MessageEvent& event, Operation dataChunkOperation, Operation textBlockOperation) noexcept {
    evt::KivOperationEventAPI record;
    if (listener_ == nullptr) {
        return;
    }
    uint16_t sequence = 0;
    int64_t payloadLength = 0;
    uint64_t textLength = 0;
    msg::KivpMessage* message = event.getMessage();
    if (message != nullptr) {
        sequence = message->getOperationSequence();
        measure(*message, payloadLength, textLength);
    }
    record.setValues(sequence, 0, payloadLength, textLength, 0);
    if (payloadLength > 0) {
        (listener_->*dataChunkOperation)(record);
    } else if (textLength != 0) {
        (listener_->*textBlockOperation)(record);
    }
}

void Op::onNegotiating(const OperationEvent& event) noexcept { _operation(event, &Listener::operationNegotiating); }
void Op::onNegotiated(const OperationEvent& event) noexcept { _operation(event, &Listener::operationNegotiated); }
void Op::onNegotiationFailed(const OperationEvent& event) noexcept {
    _operation(event, &Listener::operationNegotiationFailed);
}
void Op::onLoaded(const OperationEvent& event) noexcept { _operation(event, &Listener::operationLoaded); }
void Op::onFinished(const OperationEvent&) noexcept {}
void Op::onUnloaded(const OperationEvent& event) noexcept { _operation(event, &Listener::operationUnloaded); }

void Op::onNextMessage(const MessageEvent& event) noexcept {
    _message(event, &Listener::dataChunkMessageTaken, &Listener::textBlockMessageTaken);
}
void Op::onSent(const MessageEvent& event) noexcept {
    _message(event, &Listener::dataChunkMessageSent, &Listener::textBlockMessageSent);
}
void Op::onSendingFailed(const MessageEvent& event) noexcept {
    _message(event, &Listener::dataChunkMessageSendingFailed, &Listener::textBlockMessageSendingFailed);
}
void Op::onReceived(const MessageEvent& event) noexcept {
    _message(event, &Listener::dataChunkMessageReceived, &Listener::textBlockMessageReceived);
}
void Op::onNotified(const MessageEvent& event) noexcept {
    _message(event, &Listener::dataChunkMessageNotified, &Listener::textBlockMessageNotified);
}

}  // namespace kiv::_mod
