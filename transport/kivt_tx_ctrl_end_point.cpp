/*
 * Carries protocol messages over one connection, be it a socket, QwTP or WebSocket. A factory
 * builds a chain in which the filter owns the holder and the holder owns the util for the handle;
 * the end point owns the filter and keeps a plain pointer to the holder. Messages are written
 * through the filter and flushed through the holder, and a received header decides which message
 * class reads the rest. Settings, statistics and closing are passed on to the holder. Without a
 * holder, some calls throw while others do nothing or return a default.
 */
#include "transport/kivt_tx_ctrl_end_point.h"

#include <new>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/messages/kivp_compressed_message.h"
#include "protocol/messages/kivp_data_chunk_messages.h"
#include "protocol/messages/kivp_file_request_message.h"
#include "protocol/messages/kivp_file_response_messages.h"
#include "protocol/messages/kivp_file_sync_messages.h"
#include "protocol/messages/kivp_hello_message.h"
#include "protocol/messages/kivp_message_exception.h"
#include "protocol/messages/kivp_message_header.h"
#include "protocol/messages/kivp_multiple_file_request_message.h"
#include "protocol/messages/kivp_multiple_file_response_message.h"
#include "protocol/messages/kivp_multiple_file_sync_request_message.h"
#include "protocol/messages/kivp_nop_message.h"
#include "protocol/messages/kivp_request_message.h"
#include "protocol/messages/kivp_response_message.h"
#include "protocol/messages/kivp_secure_message.h"
#include "protocol/messages/kivp_signal_message.h"
#include "protocol/messages/kivp_single_file_request_message.h"
#include "protocol/messages/kivp_single_file_sync_response_message.h"
#include "protocol/messages/kivp_text_block_messages.h"
#include "protocol/messages/kivp_welcome_message.h"
#include "transport/kivt_qwtp_util.h"
#include "transport/kivt_socket_util.h"
#include "transport/kivt_tx_ctrl_end_point_util.h"
#include "transport/kivt_websocket_util.h"

namespace _kiv::transport {

using ::_kiv::proto::msg::KivpMessageHeader;
using ::luzo::_rt::LuzoIllegalArgumentException;
using ::luzo::_rt::LuzoIllegalStateException;
using ::luzo::_rt::LuzoNullPointerException;
using ::luzo::_rt::LuzoStdException;
using ::luzo::_rt::LuzoUnsupportedOperationException;
namespace msg = ::_kiv::proto::msg;

namespace {

// The message of one received header: made around the header, then its bodies read. The header
// belongs to the message once it exists; a message whose bodies fail is destroyed with it.
template <class Message, class... Extra>
Message* readMessage(std::unique_ptr<KivpMessageHeader>& header, msg::filter::KivpMessageIOFilter* filter,
                     Extra... extra) {
    // createInstance may throw, so the header stays with the caller's pointer until the message
    // exists. The release has to come before s_recv: if reading fails, the message deletes the
    // header, and a header still held by the caller would be deleted twice.
    std::unique_ptr<Message> message(Message::createInstance(header.get(), extra...));
    header.release();
    message->s_recv(filter);
    return message.release();
}

// Holder is the type of the caller's slot and may be a base class of Message, which lets single
// and multiple variants share a slot. The slot is checked before the bodies are read, but the
// header is already consumed by then, so a null slot leaves the bodies in the stream and the next
// read would not begin at a header. When reading throws, the slot keeps its old value.
template <class Holder, class Message, class... Extra>
void fill(Holder** holder, const char* nullText, std::unique_ptr<KivpMessageHeader>& header,
          msg::filter::KivpMessageIOFilter* filter, Extra... extra) {
    if (holder == nullptr) {
        throw LuzoNullPointerException(KivtTxCtrlEndPoint::CLAZZ, __LINE__, nullText);
    }
    *holder = readMessage<Message>(header, filter, extra...);
}

}  // namespace

// Stores the pointer without owning it; _create adds the filter that does.
KivtTxCtrlEndPoint::KivtTxCtrlEndPoint(KivtTxCtrlEndPointUtil* holder) : holder_(holder) {}

// The holder goes away with the filter that owns it, so holder_ must not be used after the reset.
KivtTxCtrlEndPoint::~KivtTxCtrlEndPoint() {
    filter_.reset();
    holder_ = nullptr;
}

KivtTxCtrlEndPoint* KivtTxCtrlEndPoint::_create(KivtTxCtrlEndPointUtil* holder) {
    // The filter takes the holder over, even when it fails.
    std::unique_ptr<msg::filter::KivpMessageIOFilter> filter(
        msg::filter::KivpMessageIOFilter::createStageIOFilter(holder));
    // If this allocation fails, the local filter is destroyed on the way out and takes the holder
    // and its util along. The constructor gets the same holder pointer the filter owns, so both
    // must stay together for the whole life of the end point.
    auto* endPoint = new (std::nothrow) KivtTxCtrlEndPoint(holder);
    if (endPoint == nullptr) {
        throw LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    endPoint->filter_ = std::move(filter);
    return endPoint;
}

namespace {

// Moves the util into a new holder. The caller's pointer is emptied only once the holder exists,
// so on a failure the util still has exactly one owner and is destroyed with the caller's local
// variable.
template <class Util>
KivtTxCtrlEndPointUtil* holderOf(std::unique_ptr<Util>& util) {
    auto* holder = new (std::nothrow) KivtTxCtrlEndPointUtil(util.get());
    if (holder == nullptr) {
        throw LuzoStdException(KivtTxCtrlEndPoint::CLAZZ, __LINE__, std::bad_alloc());
    }
    util.release();
    return holder;
}

// Turns a failed allocation into a LuzoStdException, the type the other allocation failures here
// use. An exception of another type from a util's constructor passes through unchanged.
template <class Util, class... Args>
std::unique_ptr<Util> utilOf(Args... args) {
    try {
        return std::make_unique<Util>(args...);
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(KivtTxCtrlEndPoint::CLAZZ, __LINE__, e);
    }
}

}  // namespace

// Util, holder and filter are made in this order, and ownership moves on only when the next object
// is there to take it. After holderOf the local util is empty, so nothing is deleted twice if
// _create throws. The two factories below follow the same steps.
KivtTxCtrlEndPoint* KivtTxCtrlEndPoint::createWithSocket(int sock, bool closeProhibited) {
    auto util = utilOf<KivtSocketUtil>(sock, closeProhibited);
    return _create(holderOf(util));
}

KivtTxCtrlEndPoint* KivtTxCtrlEndPoint::createWithQwtp(int handle, long long targetThroughput, bool closeProhibited) {
    auto util = utilOf<KivtQwtpUtil>(handle, targetThroughput, closeProhibited);
    return _create(holderOf(util));
}

KivtTxCtrlEndPoint* KivtTxCtrlEndPoint::createWithWebSocket(int handle, bool secure, bool closeProhibited) {
    auto util = utilOf<KivtWebSocketUtil>(handle, secure, closeProhibited);
    return _create(holderOf(util));
}

// Callers pass their own __LINE__, so the exception names the method that was called and not this
// check.
void KivtTxCtrlEndPoint::_checkTxcUtil(int32_t line) const {
    if (holder_ == nullptr) {
        throw LuzoIllegalStateException(CLAZZ, line);
    }
}

void KivtTxCtrlEndPoint::_flush() {
    _checkTxcUtil(__LINE__);
    holder_->s_flush();
}

// Settings.

void KivtTxCtrlEndPoint::setBandwidthManagement(int64_t sendLimit, int64_t recvLimit,
                                                KivtBandwidthManagedChannelContext* sessionSend,
                                                KivtBandwidthManagedChannelContext* sessionRecv, bool loadManager,
                                                bool disable) {
    _checkTxcUtil(__LINE__);
    holder_->setBandwidthManagement(sendLimit, recvLimit, sessionSend, sessionRecv, loadManager, disable);
}

void KivtTxCtrlEndPoint::queryBandwidthManagement(int64_t* sendLimit, int64_t* recvLimit, bool* loadManager,
                                                  bool* disable) const {
    // Without a holder the outputs stay untouched and nothing is thrown, so give them values
    // before the call.
    if (holder_ != nullptr) {
        holder_->queryBandwidthManagement(sendLimit, recvLimit, loadManager, disable);
    }
}

void KivtTxCtrlEndPoint::setTimeout(uint32_t transportTimeout, uint32_t specifiedTimeout) {
    _checkTxcUtil(__LINE__);
    holder_->setTimeout(transportTimeout, specifiedTimeout);
}

uint32_t KivtTxCtrlEndPoint::getTimeout() const {
    _checkTxcUtil(__LINE__);
    return holder_->getTimeout();
}

void KivtTxCtrlEndPoint::setNoBlockRecvMessageBoundary() {
    // The setting is forwarded once. noBlockSet_ is set last, so a call that throws can be
    // repeated; after a success, later calls return even before the holder check.
    if (noBlockSet_) {
        return;
    }
    _checkTxcUtil(__LINE__);
    holder_->setNoBlockRecvMessageBoundary();
    noBlockSet_ = true;
}

void KivtTxCtrlEndPoint::setQwtpCongestionMode(uint16_t flags) {
    _checkTxcUtil(__LINE__);
    holder_->setQwtpCongestionMode(flags);
}

int64_t KivtTxCtrlEndPoint::applyQwtpTargetThroughput() {
    _checkTxcUtil(__LINE__);
    return holder_->applyQwtpTargetThroughput();
}

void KivtTxCtrlEndPoint::setTimeoutMonitorSending(bool enabled) {
    _checkTxcUtil(__LINE__);
    holder_->setTimeoutMonitorSending(enabled);
}

bool KivtTxCtrlEndPoint::isTimeoutMonitorSendingEnabled() const {
    _checkTxcUtil(__LINE__);
    return holder_->isTimeoutMonitorSendingEnabled();
}

void KivtTxCtrlEndPoint::setTimeoutMonitorReceivingApart(bool apart) {
    _checkTxcUtil(__LINE__);
    holder_->setTimeoutMonitorReceivingApart(apart);
}

bool KivtTxCtrlEndPoint::isTimeoutMonitorReceivingApart() const {
    _checkTxcUtil(__LINE__);
    return holder_->isTimeoutMonitorReceivingApart();
}

void KivtTxCtrlEndPoint::setSignalHandling(bool enabled) {
    _checkTxcUtil(__LINE__);
    holder_->setSignalHandling(enabled);
}

bool KivtTxCtrlEndPoint::isSignalHandlingEnabled() const {
    _checkTxcUtil(__LINE__);
    return holder_->isSignalHandlingEnabled();
}

// Has no work to do: an end point from the factories already has its holder and filter.
void KivtTxCtrlEndPoint::setup() {}

// A missing holder only gives a warning here, while shutdown throws. With a holder the effect is
// that of shutdown(true, false).
void KivtTxCtrlEndPoint::onTransportUnavailable() {
    if (holder_ == nullptr) {
        _LUZOLogWarn(CLAZZ, 0, __LINE__, "Closing transport which is unavailable could not be performed.");
        return;
    }
    holder_->s_close(true, false);
}

// Returns the signal that was sent, and the caller owns it. A LuzoStdException from writing or
// flushing is logged and gives null, and the signal is destroyed. Creating and fixing the signal
// happen outside the try block, so a failure there reaches the caller.
msg::KivpSignalMessage* KivtTxCtrlEndPoint::abort(uint16_t reason) {
    std::unique_ptr<msg::KivpSignalMessage> signal(msg::KivpSignalMessage::createInstance(reason, true));
    signal->_fix2send();
    try {
        sendSignal(signal.get());
    } catch (const LuzoStdException& e) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Sending a signal message in aborting at transport was failed. %s", e.what());
        return nullptr;
    }
    return signal.release();
}

// The caller chooses how to close, while onTransportUnavailable uses fixed options.
void KivtTxCtrlEndPoint::shutdown(bool closeAtOnce, bool verbose) {
    _checkTxcUtil(__LINE__);
    holder_->s_close(closeAtOnce, verbose);
}

// Sending: the whole message into the filter, then out of the process before returning.

void KivtTxCtrlEndPoint::sendWelcome(msg::KivpWelcomeMessage* message) {
    // The filter takes the message first and _flush then pushes out what is still buffered;
    // without the flush the peer could wait for bytes held back here. The other send methods work
    // the same way. They do not take ownership, so the caller still has to free the message, and
    // it must not be null.
    message->s_send(filter_.get());
    _flush();
}

void KivtTxCtrlEndPoint::sendHello(msg::KivpHelloMessage* message) {
    message->s_send(filter_.get());
    _flush();
}

void KivtTxCtrlEndPoint::sendReq(msg::KivpRequestMessage* message) {
    message->s_send(filter_.get());
    _flush();
}

void KivtTxCtrlEndPoint::sendResp(msg::KivpResponseMessage* message) {
    message->s_send(filter_.get());
    _flush();
}

void KivtTxCtrlEndPoint::sendFReq(msg::KivpFileRequestMessage* message) {
    message->s_send(filter_.get());
    _flush();
}

void KivtTxCtrlEndPoint::sendFResp(msg::KivpFileResponseMessage* message) {
    message->s_send(filter_.get());
    _flush();
}

void KivtTxCtrlEndPoint::sendFSReq(msg::KivpFileSyncRequestMessage* message) {
    message->s_send(filter_.get());
    _flush();
}

void KivtTxCtrlEndPoint::sendFSResp(msg::KivpFileSyncResponseMessage* message) {
    message->s_send(filter_.get());
    _flush();
}

void KivtTxCtrlEndPoint::sendFDChunk(msg::KivpDataChunkMessage* message) {
    message->s_send(filter_.get());
    _flush();
}

void KivtTxCtrlEndPoint::sendTBlock(msg::KivpTextBlockMessage* message) {
    message->s_send(filter_.get());
    _flush();
}

void KivtTxCtrlEndPoint::sendSignal(msg::KivpSignalMessage* message) {
    message->s_send(filter_.get());
    _flush();
}

void KivtTxCtrlEndPoint::sendNop(msg::KivpNopMessage* message) {
    message->s_send(filter_.get());
    _flush();
}

void KivtTxCtrlEndPoint::sendCompressed(msg::KivpCompressedMessage* message) {
    message->s_send(filter_.get());
    _flush();
}

void KivtTxCtrlEndPoint::sendSecure(msg::KivpSecureMessage* message) {
    message->s_send(filter_.get());
    _flush();
}

// Receiving.

std::unique_ptr<KivpMessageHeader> KivtTxCtrlEndPoint::_receiveHeader(bool* endOfStream) {
    std::unique_ptr<KivpMessageHeader> header(KivpMessageHeader::createInstance(false));
    header->s_recv(filter_.get(), endOfStream);
    // The unfinished header is dropped, so for callers a null pointer means the end of the stream.
    if (*endOfStream) {
        header.reset();
    }
    return header;
}

void KivtTxCtrlEndPoint::receiveWelcome(msg::KivpWelcomeMessage** welcome) {
    if (welcome == nullptr) {
        throw LuzoNullPointerException(CLAZZ, __LINE__);
    }
    bool endOfStream = false;
    std::unique_ptr<KivpMessageHeader> header = _receiveHeader(&endOfStream);
    // The end of the stream is a normal return that leaves the caller's pointer as it was. Set the
    // pointer to null beforehand to tell this case from a received message.
    if (!header) {
        return;
    }
    // Checked before the bodies are read. On a mismatch the header is freed but the bodies stay in
    // the stream, so the next read would not start at a message.
    if (!header->isWelcome()) {
        throw LuzoIllegalArgumentException(CLAZZ, __LINE__, "The receive message is not a welcome message.");
    }
    *welcome = readMessage<msg::KivpWelcomeMessage>(header, filter_.get());
}

// Keeps the same rules as receiveWelcome: a null argument or another kind of message throws, and
// the end of the stream leaves the pointer alone. A received message belongs to the caller, who
// can give it back through helloOnNotified.
void KivtTxCtrlEndPoint::receiveHello(msg::KivpHelloMessage** hello) {
    if (hello == nullptr) {
        throw LuzoNullPointerException(CLAZZ, __LINE__);
    }
    bool endOfStream = false;
    std::unique_ptr<KivpMessageHeader> header = _receiveHeader(&endOfStream);
    if (!header) {
        return;
    }
    if (!header->isHello()) {
        throw LuzoIllegalArgumentException(CLAZZ, __LINE__, "The receive message is not a hello message.");
    }
    *hello = readMessage<msg::KivpHelloMessage>(header, filter_.get());
}

// Reads one message of a kind not known beforehand and stores it in the slot for that kind, so at
// most one slot changes per call. A slot is looked at only when its kind arrives, so slots for
// kinds that cannot come may stay null. At the end of the stream no slot changes and endOfStream
// becomes true.
void KivtTxCtrlEndPoint::receiveNextMessage(const msg::KivpMessageSlots& slots, bool* endOfStream) {
    if (endOfStream == nullptr) {
        throw LuzoNullPointerException(CLAZZ, __LINE__);
    }
    *endOfStream = false;
    std::unique_ptr<KivpMessageHeader> header = _receiveHeader(endOfStream);
    if (!header) {
        *endOfStream = true;
        return;
    }
    auto* filter = filter_.get();
    // The first matching test decides, and the secure and compressed wrappers are tested before
    // the plain kinds. Their createInstance takes a further KivpMessage pointer, null here; the
    // cast makes the template pack deduce that pointer type.
    if (header->isSecure()) {
        fill<msg::KivpSecureMessage, msg::KivpSecureMessage>(slots.secure, "A holder for a secure message is null.",
                                                             header, filter, static_cast<msg::KivpMessage*>(nullptr));
    } else if (header->isCompressed()) {
        fill<msg::KivpCompressedMessage, msg::KivpCompressedMessage>(
            slots.compressed, "A holder for a compressed message is null.", header, filter,
            static_cast<msg::KivpMessage*>(nullptr));
    } else if (header->isSingleDataChunk()) {
        // The slot has the base type, so single and multiple data chunks land in the same one.
        // Text blocks, file requests, file responses and the sync messages are paired in the same
        // way below.
        fill<msg::KivpDataChunkMessage, msg::KivpSingleDataChunkMessage>(
            slots.dataChunk, "A holder for a data chunk message is null.", header, filter);
    } else if (header->isMultipleDataChunk()) {
        fill<msg::KivpDataChunkMessage, msg::KivpMultipleDataChunkMessage>(
            slots.dataChunk, "A holder for a data chunk message is null (multiple message).", header, filter);
    } else if (header->isSingleTextBlock()) {
        fill<msg::KivpTextBlockMessage, msg::KivpSingleTextBlockMessage>(
            slots.textBlock, "A holder for a text block message is null.", header, filter);
    } else if (header->isMultipleTextBlock()) {
        fill<msg::KivpTextBlockMessage, msg::KivpMultipleTextBlockMessage>(
            slots.textBlock, "A holder for a text block message is null (multiple message).", header, filter);
    } else if (header->isSingleFileRequest()) {
        fill<msg::KivpFileRequestMessage, msg::KivpSingleFileRequestMessage>(
            slots.fileRequest, "A holder for a file request message is null.", header, filter);
    } else if (header->isMultipleFileRequest()) {
        fill<msg::KivpFileRequestMessage, msg::KivpMultipleFileRequestMessage>(
            slots.fileRequest, "A holder for a file request message is null (multiple message).", header, filter);
    } else if (header->isSingleFileResponse()) {
        fill<msg::KivpFileResponseMessage, msg::KivpSingleFileResponseMessage>(
            slots.fileResponse, "A holder for a file response message is null.", header, filter);
    } else if (header->isMultipleFileResponse()) {
        fill<msg::KivpFileResponseMessage, msg::KivpMultipleFileResponseMessage>(
            slots.fileResponse, "A holder for a file response message is null (multiple message).", header, filter);
    } else if (header->isSingleFileSyncRequest()) {
        fill<msg::KivpFileSyncRequestMessage, msg::KivpSingleFileSyncRequestMessage>(
            slots.fileSyncRequest, "A holder for a file request message is null.", header, filter);
    } else if (header->isMultipleFileSyncRequest()) {
        fill<msg::KivpFileSyncRequestMessage, msg::KivpMultipleFileSyncRequestMessage>(
            slots.fileSyncRequest, "A holder for a file request message is null (multiple message).", header, filter);
    } else if (header->isSingleFileSyncResponse()) {
        fill<msg::KivpFileSyncResponseMessage, msg::KivpSingleFileSyncResponseMessage>(
            slots.fileSyncResponse, "A holder for a file response message is null.", header, filter);
    } else if (header->isMultipleFileSyncResponse()) {
        fill<msg::KivpFileSyncResponseMessage, msg::KivpMultipleFileSyncResponseMessage>(
            slots.fileSyncResponse, "A holder for a file response message is null (multiple message).", header, filter);
    } else if (header->isRequest()) {
        // Requests have no single and multiple variants, so slot type and message class are the
        // same. This also holds for responses, signals and NOPs.
        fill<msg::KivpRequestMessage, msg::KivpRequestMessage>(slots.request, "A holder for a request message is null.",
                                                               header, filter);
    } else if (header->isResponse()) {
        fill<msg::KivpResponseMessage, msg::KivpResponseMessage>(
            slots.response, "A holder for a response message is null.", header, filter);
    } else if (header->isSignal()) {
        fill<msg::KivpSignalMessage, msg::KivpSignalMessage>(slots.signal, "A holder for a signal message is null.",
                                                             header, filter);
    } else if (header->isNop()) {
        fill<msg::KivpNopMessage, msg::KivpNopMessage>(slots.nop, "A holder for a NOP message is null.", header,
                                                       filter);
    } else {
        // No class matched, so only the header has been read; it is freed as the exception leaves.
        // A new kind of message needs its own branch above and a slot to go with it.
        throw msg::KivpMessageException(CLAZZ, __LINE__, "Unknown message.");
    }
}

// Received messages handed back.

void KivtTxCtrlEndPoint::welcomeOnNotified(msg::KivpWelcomeMessage* message) { delete message; }

// Frees a message that receiveHello handed out, so the caller must not touch it afterwards. Null
// is allowed, since delete ignores it.
void KivtTxCtrlEndPoint::helloOnNotified(msg::KivpHelloMessage* message) { delete message; }

void KivtTxCtrlEndPoint::requestOnNotified(msg::KivpRequestMessage* message) { delete message; }

void KivtTxCtrlEndPoint::responseOnNotified(msg::KivpResponseMessage* message) { delete message; }

void KivtTxCtrlEndPoint::fileRequestOnNotified(msg::KivpFileRequestMessage* message) { delete message; }

// The delete goes through the base class, because receiveNextMessage stores the single and the
// multiple variant in the same type of slot.
void KivtTxCtrlEndPoint::fileResponseOnNotified(msg::KivpFileResponseMessage* message) { delete message; }

void KivtTxCtrlEndPoint::fileSyncRequestOnNotified(msg::KivpFileSyncRequestMessage* message) { delete message; }

void KivtTxCtrlEndPoint::fileSyncResponseOnNotified(msg::KivpFileSyncResponseMessage* message) { delete message; }

void KivtTxCtrlEndPoint::dataChunkOnNotified(msg::KivpDataChunkMessage* message) { delete message; }

void KivtTxCtrlEndPoint::textBlockOnNotified(msg::KivpTextBlockMessage* message) { delete message; }

void KivtTxCtrlEndPoint::signalOnNotified(msg::KivpSignalMessage* message) { delete message; }

void KivtTxCtrlEndPoint::nopOnNotified(msg::KivpNopMessage* message) { delete message; }

// A received secure or compressed message goes on to the session's decryption or decompression stage.
void KivtTxCtrlEndPoint::compressedOnNotified(msg::KivpCompressedMessage*) {}

// Unlike the plain kinds above, the message is not deleted here: the next stage still needs it, so
// freeing it would leave that stage with a dangling pointer.
void KivtTxCtrlEndPoint::secureOnNotified(msg::KivpSecureMessage*) {}

// Statistics.

int64_t KivtTxCtrlEndPoint::elapsed() { return holder_ != nullptr ? holder_->elapsed() : 0; }

// Without a holder the counters and means give 0 and do not throw, so a 0 can also mean that there
// is no transport.
int64_t KivtTxCtrlEndPoint::tx() { return holder_ != nullptr ? holder_->tx() : 0; }

int64_t KivtTxCtrlEndPoint::rx() { return holder_ != nullptr ? holder_->rx() : 0; }

double KivtTxCtrlEndPoint::mean_tx() { return holder_ != nullptr ? holder_->mean_tx() : 0.0; }

double KivtTxCtrlEndPoint::mean_rx() { return holder_ != nullptr ? holder_->mean_rx() : 0.0; }

// The caller's flag is passed on by address. Without a holder nobody writes it, so give it a value
// before the call; the same goes for realt_rx.
double KivtTxCtrlEndPoint::realt_tx(int32_t window, bool& complete) {
    return holder_ != nullptr ? holder_->realt_tx(window, &complete) : 0.0;
}

double KivtTxCtrlEndPoint::realt_rx(int32_t window, bool& complete) {
    return holder_ != nullptr ? holder_->realt_rx(window, &complete) : 0.0;
}

// A missing holder gives -1 here and not the 0 of the counters, so a caller that adds up or
// compares limits has to treat this value apart.
int64_t KivtTxCtrlEndPoint::limit_tx() { return holder_ != nullptr ? holder_->limit_tx() : -1; }

int64_t KivtTxCtrlEndPoint::limit_rx() { return holder_ != nullptr ? holder_->limit_rx() : -1; }

// Fails on each call: it logs and throws whatever filter is given, without reading the argument.
// The import below does the same.
void KivtTxCtrlEndPoint::exportViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter*) {
    _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
    throw ::_kiv::ipc::KivInterProcessException(CLAZZ, __LINE__);
}

void KivtTxCtrlEndPoint::importViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter*) {
    _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
    throw ::_kiv::ipc::KivInterProcessException(CLAZZ, __LINE__);
}

void KivtTxCtrlEndPoint::setupStatisticsRecording(unsigned int seconds,
                                                  const ::_kiv::util::KivuStatisticsRecorderParameters& parameters) {
    _checkTxcUtil(__LINE__);
    holder_->setupStatisticsRecording(seconds, parameters);
}

unsigned int KivtTxCtrlEndPoint::getStatisticsRecordingInterval() {
    _checkTxcUtil(__LINE__);
    return holder_->getStatisticsRecordingInterval();
}

bool KivtTxCtrlEndPoint::runStatisticsRecording(timeval* next, bool final) {
    _checkTxcUtil(__LINE__);
    return holder_->runStatisticsRecording(next, final);
}

// Throws with or without a holder, although the setup and run calls next to it are forwarded.
void KivtTxCtrlEndPoint::teardownStatisticsRecording() { throw LuzoUnsupportedOperationException(CLAZZ, __LINE__); }

// The reference comes straight from the holder, so copy the string if it has to outlive the end
// point. The parameters below are returned the same way.
const std::string& KivtTxCtrlEndPoint::getStatisticsRecordingDestination() const {
    _checkTxcUtil(__LINE__);
    return holder_->getStatisticsRecordingDestination();
}

const ::_kiv::util::KivuStatisticsRecorderParameters& KivtTxCtrlEndPoint::getStatisticsRcordingParameters() const {
    _checkTxcUtil(__LINE__);
    return holder_->getStatisticsRcordingParameters();
}

// Connection.

void KivtTxCtrlEndPoint::setReceiveLimit(uint32_t limit) {
    // The limit is kept in the filter. Without one the call has no effect, and getReceiveLimit
    // then reports MAX_MESSAGE_LENGTH_.
    if (filter_) {
        filter_->setReceiveLimit(limit);
    }
}

uint32_t KivtTxCtrlEndPoint::getReceiveLimit() const {
    return filter_ ? filter_->getReceiveLimit() : ::_kiv::proto::msg::filter::KivpMessageIOFilter::MAX_MESSAGE_LENGTH_;
}

// Silently ignored without a holder, while the connection queries below throw in that case.
void KivtTxCtrlEndPoint::setCloseProhibited(bool prohibited) {
    if (holder_ != nullptr) {
        holder_->setCloseProhibited(prohibited);
    }
}

void KivtTxCtrlEndPoint::notifyQwtpCongestionMode(const std::string& name) {
    _checkTxcUtil(__LINE__);
    holder_->notifyQwtpCongestionMode(name);
}

void KivtTxCtrlEndPoint::notifySenderFinished() {
    _checkTxcUtil(__LINE__);
    holder_->notifySenderFinished();
}

// The holder answers this from the util it wraps. Use the three kind tests to choose between
// getSock, getQwtpSock and getWebSock, as one end point wraps a single kind of transport.
bool KivtTxCtrlEndPoint::isSocket() const {
    _checkTxcUtil(__LINE__);
    return holder_->isSocket();
}

bool KivtTxCtrlEndPoint::isQwtp() const {
    _checkTxcUtil(__LINE__);
    return holder_->isQwtp();
}

bool KivtTxCtrlEndPoint::isWebSocket() const {
    _checkTxcUtil(__LINE__);
    return holder_->isWebSocket();
}

bool KivtTxCtrlEndPoint::isSocketWithPorts(unsigned short port) const {
    _checkTxcUtil(__LINE__);
    return holder_->isSocketWithPorts(port);
}

// QwTP is matched on a local and a peer port, while the socket and WebSocket tests take a single
// port.
bool KivtTxCtrlEndPoint::isQwtpWithPorts(unsigned short localPort, unsigned short peerPort) const {
    _checkTxcUtil(__LINE__);
    return holder_->isQwtpWithPorts(localPort, peerPort);
}

bool KivtTxCtrlEndPoint::isWebSocketWithPorts(unsigned short port) const {
    _checkTxcUtil(__LINE__);
    return holder_->isWebSocketWithPorts(port);
}

int KivtTxCtrlEndPoint::getSock() const {
    _checkTxcUtil(__LINE__);
    return holder_->getSock();
}

int KivtTxCtrlEndPoint::getQwtpSock() const {
    _checkTxcUtil(__LINE__);
    return holder_->getQwtpSock();
}

int KivtTxCtrlEndPoint::getWebSock() const {
    _checkTxcUtil(__LINE__);
    return holder_->getWebSock();
}

// Goes through s_just_close, not the s_close that shutdown uses, and takes no options. A missing
// holder is ignored, so cleanup code need not check for one first.
void KivtTxCtrlEndPoint::closeTransport() {
    if (holder_ != nullptr) {
        holder_->s_just_close();
    }
}

void KivtTxCtrlEndPoint::queryTransportEndPointDescription(std::string& protocol, std::string& local,
                                                           std::string& peer) {
    // Without a holder this throws before any of the three strings is touched.
    _checkTxcUtil(__LINE__);
    holder_->queryTransportEndPointDescription(protocol, local, peer);
}

}  // namespace _kiv::transport
