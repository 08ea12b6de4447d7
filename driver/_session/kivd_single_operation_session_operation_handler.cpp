/*
 * Carries one operation's parameters through the negotiation, as client or as server depending on
 * serving_. The client fills its request from the node's properties and sources, stores it once
 * sent, and then stores the response it receives; the server reads and stores the request,
 * validates, prepares the response and stores it once sent. When both messages are in, _store
 * reports the outcome through _onNegotiated. Sources that do not fit the request are handed out
 * afterwards, one by one. mutex_ guards the message pointers and is not recursive, so hooks that
 * may lock it run outside it.
 */
#include "driver/_session/kivd_single_operation_session_operation_handler.h"

#include <memory>

#include "driver/_session/kivd_single_operation_message_queues.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/messages/kivp_exception.h"
#include "protocol/messages/kivp_message.h"
#include "protocol/messages/kivp_message_exception.h"
#include "protocol/messages/kivp_request_message.h"
#include "protocol/messages/kivp_response_message.h"
#include "protocol/session/kivp_session_handler.h"
#include "protocol/session/kivp_session_properties.h"
#include "protocol/session/kivp_string.h"
#include "protocol/session/records/kivd_document_root.h"
#include "protocol/session/records/kivd_string_converter.h"
#include "protocol/session/version/kivp_protocol_version_utility.h"
#include "runtime/kiv_file.h"
#include "runtime/kiv_inter_process.h"

namespace _kiv::driver::_session {

namespace lr = ::luzo::_rt;
namespace msg = ::_kiv::proto::msg;
using ::_kiv::proto::KivpException;
using Features = ::_kiv::proto::version::KivpProtocolVersionUtility;

namespace {

const char* const SOURCES_OVER_LIMIT =
    "A size of source paths might be over limitation each message. Remaining paths will be sent on other trailing "
    "messages during operation.";

}  // namespace

// The client side: serving_ keeps its default, and the flag passed to the base class is false
// where the serving constructor passes true.
KivdSingleOperationSessionOperationHandler::KivdSingleOperationSessionOperationHandler(
    bool established, uint16_t sequence, uint8_t type, ::_kiv::proto::KivpSessionProperties* properties,
    ::_kiv::proto::KivpSessionHandler* handler, ::_kiv::driver::KivdStringConverter* converter,
    const ::_kiv::node::KivnInitiatorProperties& nodeProperties, ::_kiv::node::KivnListeners* listeners,
    ::_kiv::node::KivnHandlers* handlers)
    : KivdSessionOperationHandler(established, sequence, type, false, properties, handler, converter, nodeProperties,
                                  listeners, handlers) {}

// The serving side takes no listeners or handlers. serving_ turns the hooks round: it expects to
// receive a request and to send a response.
KivdSingleOperationSessionOperationHandler::KivdSingleOperationSessionOperationHandler(
    bool established, uint16_t sequence, uint8_t type, ::_kiv::proto::KivpSessionProperties* properties,
    ::_kiv::proto::KivpSessionHandler* handler, ::_kiv::driver::KivdStringConverter* converter,
    const ::_kiv::node::KivnResponderProperties& nodeProperties)
    : KivdSessionOperationHandler(established, sequence, type, true, properties, handler, converter, nodeProperties),
      serving_(true),
      initiator_(true) {}

KivdSingleOperationSessionOperationHandler::~KivdSingleOperationSessionOperationHandler() {
    std::lock_guard<std::mutex> lock(mutex_);
    // The messages are borrowed, so the pointers are cleared under the lock and nothing is
    // deleted.
    request_ = nullptr;
    response_ = nullptr;
    nextMessage_ = nullptr;
}

void KivdSingleOperationSessionOperationHandler::exportViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter*) {
    _LUZOLogUnexpected(_className(), 0, __LINE__, "Internal error.");
    throw ::_kiv::ipc::KivInterProcessException(_className(), __LINE__);
}

void KivdSingleOperationSessionOperationHandler::importViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter*) {
    _LUZOLogUnexpected(_className(), 0, __LINE__, "Internal error.");
    throw ::_kiv::ipc::KivInterProcessException(_className(), __LINE__);
}

// ---- checks

void KivdSingleOperationSessionOperationHandler::_checkStage(int stage, bool alsoHello, int line) const {
    // alsoHello widens the check for the hooks that follow a message being sent. In STAGE_HELLO_
    // onCompleted passes, while onNextMessage and onNotified raise KivpException.
    if (stage != STAGE_OPERATION_ && !(alsoHello && stage == STAGE_HELLO_)) {
        throw KivpException(_className(), line, 0);
    }
}

void KivdSingleOperationSessionOperationHandler::_checkNodeProps(int line) const {
    if (!_hasNodeProperties()) {
        throw lr::LuzoIllegalStateException(_className(), line, "No node properties.");
    }
}

bool KivdSingleOperationSessionOperationHandler::_isSupported(int feature) const {
    return Features::isSupported(feature, _getProtocolVersion());
}

void KivdSingleOperationSessionOperationHandler::_logCheckFailure(const lr::LuzoException& e, int line) const {
    // Above level 2 the full message chain goes out as info, with the single message as a fallback
    // when the chain is empty; at 2 or below only what() is logged, as debug. The "%s" keeps
    // percent signs in the text from being read as format.
    if (LUZOLogGetLevel() > 2) {
        _LUZOLogInfo(_className(), 0, line, "%s",
                     e.getMessages().empty() ? e.getMessage().c_str() : e.getMessages().c_str());
    } else {
        _LUZOLogDebug(_className(), 0, line, "%s", e.what());
    }
}

std::string KivdSingleOperationSessionOperationHandler::_invert(uint16_t length, const uint8_t* bytes) const {
    // A zero length or null pointer gives an empty string without using the converter, so an
    // absent path field reads as "no path" in the checks for available input.
    if (length == 0 || bytes == nullptr) {
        return std::string();
    }
    const ::_kiv::proto::KivpString text(length, bytes);
    return _sconv()->invert(text, false);
}

// ---- hooks

void KivdSingleOperationSessionOperationHandler::onNextMessage(msg::KivpMessage* message, int stage) {
    _checkStage(stage, false, __LINE__);
    if (message == nullptr) {
        throw lr::LuzoNullPointerException(_className(), __LINE__);
    }
    if (!serving_) {
        // The kind is checked before the static_cast below, which does not check anything itself.
        if (!message->isRequest()) {
            throw KivpException(_className(), __LINE__, 0);
        }
        {
            // The lock has its own block so that it is released before _onNextRequest, which locks
            // the same mutex at its end; holding it across the call would deadlock.
            std::lock_guard<std::mutex> lock(mutex_);
            if (request_ != nullptr) {
                throw lr::LuzoIllegalStateException(_className(), __LINE__, "The request is stored already.");
            }
        }
        _onNextRequest(static_cast<msg::KivpRequestMessage*>(message));
        return;
    }
    if (!message->isResponse()) {
        throw KivpException(_className(), __LINE__, 0);
    }
    {
        // Released before _onNextResponse for the same reason as on the client side.
        std::lock_guard<std::mutex> lock(mutex_);
        if (response_ != nullptr) {
            throw lr::LuzoIllegalStateException(_className(), __LINE__, "The response is stored already.");
        }
    }
    _onNextResponse(static_cast<msg::KivpResponseMessage*>(message));
}

bool KivdSingleOperationSessionOperationHandler::isNextMessageRequired(int stage) {
    _checkStage(stage, false, __LINE__);
    std::lock_guard<std::mutex> lock(mutex_);
    if (!serving_) {
        // The client needs filling until a request has been prepared. _onNextRequest leaves
        // nextMessage_ null while the session is not ready for the exchange, so the answer stays
        // true and it is asked again.
        return nextMessage_ == nullptr;
    }
    // The server has nothing to answer until the request is stored, so a response is required only
    // between those two points.
    return request_ != nullptr && nextMessage_ == nullptr;
}

void KivdSingleOperationSessionOperationHandler::onComplete(msg::KivpMessage* message, int stage) {
    // A null message is accepted and skips the stage check too; onFail and onFailed behave alike.
    if (message != nullptr) {
        _checkStage(stage, true, __LINE__);
    }
}

void KivdSingleOperationSessionOperationHandler::onFail(msg::KivpMessage* message, int stage) {
    if (message != nullptr) {
        _checkStage(stage, true, __LINE__);
    }
}

void KivdSingleOperationSessionOperationHandler::onFailed(msg::KivpMessage* message, int stage) {
    if (message != nullptr) {
        _checkStage(stage, true, __LINE__);
    }
}

void KivdSingleOperationSessionOperationHandler::onCompleted(msg::KivpMessage* message, int stage) {
    if (message == nullptr) {
        throw lr::LuzoNullPointerException(_className(), __LINE__);
    }
    _checkStage(stage, true, __LINE__);
    // A completed Hello carries nothing for the handler to store, so it ends here before the kind
    // checks, which would raise for it.
    if (stage == STAGE_HELLO_) {
        return;
    }
    if (!serving_) {
        if (!message->isRequest()) {
            throw KivpException(_className(), __LINE__, 0);
        }
        _onRequestCompleted(static_cast<msg::KivpRequestMessage*>(message));
        return;
    }
    if (!message->isResponse()) {
        throw KivpException(_className(), __LINE__, 0);
    }
    _onResponseCompleted(static_cast<msg::KivpResponseMessage*>(message));
}

void KivdSingleOperationSessionOperationHandler::onNotify(msg::KivpMessage* message, int stage) {
    if (message != nullptr) {
        // The Hello stage is not accepted here, unlike in the hooks for sent messages.
        _checkStage(stage, false, __LINE__);
    }
}

void KivdSingleOperationSessionOperationHandler::onNotified(msg::KivpMessage* message, int stage) {
    if (message == nullptr) {
        return;
    }
    _checkStage(stage, false, __LINE__);
    if (serving_) {
        // A server must not receive a response. A message that is neither request nor response
        // falls through and is ignored.
        if (message->isResponse()) {
            throw KivpException(_className(), __LINE__, 0);
        }
        if (message->isRequest()) {
            _requestOnNotified(static_cast<msg::KivpRequestMessage*>(message));
        }
        return;
    }
    // The mirror of the serving branch: a client must not receive a request.
    if (message->isRequest()) {
        throw KivpException(_className(), __LINE__, 0);
    }
    if (message->isResponse()) {
        _responseOnNotified(static_cast<msg::KivpResponseMessage*>(message));
    }
}

// An operand the transfer encoding cannot carry ends the run with its own reason, naming the
// operand as the terminal shows it and the cause, instead of as a failed set-up.
::_kiv::proto::KivpString* KivdSingleOperationSessionOperationHandler::_convertOperand(
    const std::string& operand) const {
    const ::_kiv::driver::KivdStringConverter& converter = *_sconv();
    try {
        return converter.convert(operand, false);
    } catch (const lr::LuzoIllegalArgumentException& e) {
        // This call must not return: no return statement follows it, so coming back would run off
        // the end of a method that has to give a pointer. On success the caller owns the returned
        // string.
        q::kivdRefuseOperand(converter, operand, e, _className(), __LINE__);
    }
}

// ---- the client's request

void KivdSingleOperationSessionOperationHandler::_onNextRequest(msg::KivpRequestMessage* request) {
    if (!_sessionHandler()->isOperationExchangeAvailable()) {
        // Sent as it is; the parameters follow once the session is protected.
        return;
    }
    // An operation without a sequence sends no indicator and no options; the options also need a
    // version that supports exchanging them.
    if (hasSequence()) {
        request->setOperationIndicatorSequence(getSequence());
        request->setOperationIndicatorType(getType());
        if (_isSupported(Features::FEATURE_EXCHANGE_OPR_OPTS_)) {
            request->setOperationOptionsFlagOptions(_getOptionsAsInt());
        }
    }
    if (_carriesDestination()) {
        std::unique_ptr<::_kiv::proto::KivpString> converted(_convertOperand(destination_));
        request->setDestinationPath(converted->getLength(), converted->getBytesPtr());
    }
    // Both the list and the node's cursor start over, so sources read earlier, for instance by
    // hasRelativeSource, are not skipped.
    sources_.clear();
    _resetNodeSources();
    while (_hasNextNodeSource()) {
        std::string source = _nextNodeSource();
        // An empty path is refused here because the receiving side could not tell it from an
        // absent one.
        if (source.empty()) {
            throw lr::LuzoIllegalStateException(_className(), __LINE__, "An empty source path was given.");
        }
        std::unique_ptr<::_kiv::proto::KivpString> converted(_convertOperand(source));
        try {
            // KivpMessageException is taken as "the request is full". With sources a, b and c
            // where b no longer fits, sources_ holds a, pendingSource_ holds b and the loop stops;
            // getNextSuppliyingSource later gives b and then c.
            _addRequestPath(request, converted->getLength(), converted->getBytesPtr());
        } catch (const msg::KivpMessageException&) {
            _onRequestPathsOverflow();
            // The path has already been taken from the node's cursor, so it must be kept here or
            // it would be lost.
            pendingSource_ = std::move(source);
            hasPendingSource_ = true;
            break;
        }
        sources_.push_back(std::move(source));
    }
    // No pending path means that the loop reached the end of the sources, so the request can be
    // marked complete. Otherwise the mark stays off, telling the server that more paths follow.
    if (!hasPendingSource_) {
        sourceSupplyFinished_ = true;
    }
    if (sourceSupplyFinished_) {
        _markRequestPathsComplete(request);
    }
    // Only what the operation uses can make the input missing. One with neither destination nor
    // paths always has input; one with both needs a non-empty destination and at least one path in
    // this request.
    inputAvailable_ = (!_carriesDestination() || !destination_.empty()) && (!_needsPaths() || !sources_.empty());
    _fillRequestRecords(request);
    _setupAbort(request);
    // Locked only now, so that the hooks above run without the mutex. Setting nextMessage_ makes
    // isNextMessageRequired answer false, so it comes after the request is filled.
    std::lock_guard<std::mutex> lock(mutex_);
    nextMessage_ = request;
}

void KivdSingleOperationSessionOperationHandler::_addRequestPath(msg::KivpRequestMessage* request, uint16_t length,
                                                                 const uint8_t* bytes) {
    request->addSourcePath(length, bytes);
}

void KivdSingleOperationSessionOperationHandler::_markRequestPathsComplete(msg::KivpRequestMessage* request) {
    request->setSourceFlags(SOURCE_FLAGS_COMPLETE_);
}

// Only logs: the remaining paths are kept by the caller, so a subclass that overrides this need
// not save them.
void KivdSingleOperationSessionOperationHandler::_onRequestPathsOverflow() {
    _LUZOLogInfo(_className(), 0, __LINE__, "%s", SOURCES_OVER_LIMIT);
}

bool KivdSingleOperationSessionOperationHandler::_readRequestPaths(const msg::KivpRequestMessage& request,
                                                                   std::vector<std::string>& paths) const {
    for (uint16_t i = 0; i < request.getNumberOfSourcePaths(); ++i) {
        paths.push_back(_invert(request.getSourcePathLength(i), request.getSourcePathPtr(i)));
    }
    // True when the sender marked its list as complete; false means that further paths come during
    // the operation.
    return request.hasSourceFlags(SOURCE_FLAGS_COMPLETE_);
}

bool KivdSingleOperationSessionOperationHandler::hasNextSupplyingSource() {
    _checkNodeProps(__LINE__);
    // The held-back path counts first, so this can be true even when the node's cursor is at its
    // end.
    return hasPendingSource_ || _hasNextNodeSource();
}

std::string KivdSingleOperationSessionOperationHandler::getNextSuppliyingSource() {
    _checkNodeProps(__LINE__);
    // The path that overflowed the request goes out before the cursor moves on, which keeps the
    // original order of sources.
    if (hasPendingSource_) {
        hasPendingSource_ = false;
        std::string source;
        // The swap leaves pendingSource_ empty, and the flag is already cleared, so the path is
        // given out once.
        source.swap(pendingSource_);
        return source;
    }
    if (!_hasNextNodeSource()) {
        throw lr::LuzoIllegalStateException(_className(), __LINE__, "No more source is supplied.");
    }
    return _nextNodeSource();
}

bool KivdSingleOperationSessionOperationHandler::hasRelativeSource() {
    _checkNodeProps(__LINE__);
    // Moves the cursor that the source supply also uses, and stops after the first relative path
    // or at the end. Call it before the request is built, which rewinds again, and not while
    // sources are being supplied.
    _resetNodeSources();
    while (_hasNextNodeSource()) {
        const ::_kiv::_rt::KivFile file(_nextNodeSource());
        if (file.isRelative()) {
            return true;
        }
    }
    return false;
}

// ---- the serving side

void KivdSingleOperationSessionOperationHandler::_requestOnNotified(msg::KivpRequestMessage* request) {
    {
        // _store makes this check again, but here it comes before destination_ and sources_ are
        // overwritten, so a second request leaves the first one's values intact.
        std::lock_guard<std::mutex> lock(mutex_);
        if (request_ != nullptr) {
            throw lr::LuzoIllegalStateException(_className(), __LINE__, "The request is stored already.");
        }
    }
    // Options are taken only if the version supports them and the request really has them;
    // otherwise the current ones stay.
    if (hasSequence() && _isSupported(Features::FEATURE_EXCHANGE_OPR_OPTS_) && request->hasOperationOptions()) {
        _setOptionsAsInt(request->getOperationOptionsFlagOptions());
    }
    if (_carriesDestination()) {
        destination_ = _invert(request->getDestinationPathLength(), request->getDestinationPathPtr());
    }
    sources_.clear();
    sourceSupplyFinished_ = _readRequestPaths(*request, sources_);
    // Received paths may decode to empty strings, so counting them is not enough. A list of two
    // empty paths is no input, while one empty path and "a" is.
    bool somePath = false;
    for (const std::string& path : sources_) {
        somePath = somePath || !path.empty();
    }
    inputAvailable_ = (!_carriesDestination() || !destination_.empty()) && (!_needsPaths() || somePath);
    _readRequestRecords(*request);
    // Comes last because _store may report the outcome, which depends on inputAvailable_ as set
    // above.
    _store(request, nullptr);
}

void KivdSingleOperationSessionOperationHandler::_onNextResponse(msg::KivpResponseMessage* response) {
    // Without input the destination may be empty, so it is validated only if the operation asks
    // for that. Validation comes before the response is prepared, so its result is settled before
    // the response goes out.
    if (isInputAvailable() || _validatesWithoutInput()) {
        _validateDestination();
    }
    _setupAbort(response);
    std::lock_guard<std::mutex> lock(mutex_);
    nextMessage_ = response;
}

void KivdSingleOperationSessionOperationHandler::_onResponseCompleted(msg::KivpResponseMessage* response) {
    _LUZOLogDebug(_className(), 0, __LINE__, "on_resp_msg_completed ...");
    // On the server this is normally the second half of the pair, so the outcome is reported once
    // the response has been sent.
    _store(nullptr, response);
}

// ---- the client's answer

void KivdSingleOperationSessionOperationHandler::_onRequestCompleted(msg::KivpRequestMessage* request) {
    _LUZOLogDebug(_className(), 0, __LINE__, "on_req_msg_completed ...");
    // On the client the request is normally the first half; the outcome waits for the server's
    // response.
    _store(request, nullptr);
}

void KivdSingleOperationSessionOperationHandler::_responseOnNotified(msg::KivpResponseMessage* response) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (response_ != nullptr) {
            throw lr::LuzoIllegalStateException(_className(), __LINE__, "The response is stored already.");
        }
    }
    // The server's abort reason has to be loaded before _store, which reads it through
    // _getAbortReason to decide the outcome.
    if (response->hasAbort()) {
        _loadAbortReason(response->getAbortReason());
    }
    _store(nullptr, response);
}

// ---- the outcome

void KivdSingleOperationSessionOperationHandler::_store(msg::KivpRequestMessage* request,
                                                        msg::KivpResponseMessage* response) {
    // Held to the end, so _onNegotiated runs with mutex_ locked. An implementation must not call
    // back into methods that lock it, such as isNextMessageRequired, on the same thread.
    std::lock_guard<std::mutex> lock(mutex_);
    if (request != nullptr) {
        if (request_ != nullptr) {
            throw lr::LuzoIllegalStateException(_className(), __LINE__, "The request is stored already.");
        }
        request_ = request;
    }
    if (response != nullptr) {
        if (response_ != nullptr) {
            throw lr::LuzoIllegalStateException(_className(), __LINE__, "The response is stored already.");
        }
        response_ = response;
    }
    // Order does not matter: whichever message comes second gets past this point, and since
    // neither can be stored twice, the outcome is reported once.
    if (request_ == nullptr || response_ == nullptr) {
        return;
    }
    // An abort reason outranks missing input. Reason 5 reports (false, 5) even without input;
    // reason 0 without input reports (false, 0), which is a quiet end and not an abort; otherwise
    // (true, 0).
    const uint16_t reason = _getAbortReason();
    if (reason != 0) {
        _onNegotiated(false, reason);
    } else if (!inputAvailable_) {
        _LUZOLogInfo(_className(), 0, __LINE__, "%s", _noAvailableInputText());
        _onNegotiated(false, 0);
    } else {
        _onNegotiated(true, 0);
    }
}

// Returns 0 if the destination may be written, otherwise the abort reason to use.
uint16_t KivdSingleOperationSessionOperationHandler::_acquireDestination(const ::_kiv::_rt::KivFile& destination) const {
    using ::_kiv::_rt::KivFile;
    using ::_kiv::driver::KivdDocumentRoot;
    ::_kiv::proto::KivpSessionProperties* properties = _sessionProperties();
    // With no document roots set there is no restriction, and the destination is not looked at.
    if (properties->getDocumentRoots().empty()) {
        return 0;
    }
    // A link leading out is refused by where it leads.
    std::unique_ptr<KivFile> asked;
    // Points either at the caller's file or into asked, so asked has to live until acquire has
    // returned.
    const KivFile* file = &destination;
    // A destination still to be created is judged by its nearest existing ancestor. For /r/a/b/c
    // where only /r exists, the loop tries /r/a/b and /r/a and then hands /r to acquire.
    if (!destination.exists(true)) {
        asked.reset(destination.createParent());
        while (asked != nullptr && !asked->exists(true)) {
            // createParent runs before reset deletes the old file, so the object it is called on
            // is still alive.
            asked.reset(asked->createParent());
        }
        // The walk ran out of parents, so there is nothing to compare with the roots and the
        // destination counts as outside them.
        if (asked == nullptr) {
            _LUZOLogInfo(_className(), 0, __LINE__, "The destination named by the client has no existing parent.");
            return REASON_FILE_OUT_OF_DOC_ROOT_;
        }
        file = asked.get();
    }
    int32_t rejected = KivdDocumentRoot::DOC_RJT_REASON_NONE;
    if (properties->acquire(*file, KivdDocumentRoot::DOC_ACC_WRITE, true, rejected)) {
        return 0;
    }
    _LUZOLogInfo(_className(), 0, __LINE__,
                 "The destination named by the client is out of the document areas or refused (%d).", rejected);
    // Only "not included" is reported as outside the roots; other rejections, such as a root that
    // does not permit writing, become access denied.
    return rejected == KivdDocumentRoot::DOC_RJT_REASON_NOT_INCLUDED ? REASON_FILE_OUT_OF_DOC_ROOT_
                                                                      : REASON_FILE_ACCESS_DENIED_;
}

}  // namespace _kiv::driver::_session
