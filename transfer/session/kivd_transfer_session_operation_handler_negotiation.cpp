// The negotiation hooks of the transfer operation handler: the hello, the client's request, the
// serving side's reading of it, and the result computed once both request and response are there.

#include <fcntl.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "driver/kivd_utility.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "foundation/rt/failure_detail.h"
#include "protocol/messages/kivp_exception.h"
#include "protocol/messages/kivp_hello_message.h"
#include "protocol/messages/kivp_message.h"
#include "protocol/messages/kivp_message_exception.h"
#include "protocol/messages/kivp_protocol_version.h"
#include "protocol/messages/kivp_request_message.h"
#include "protocol/messages/kivp_response_message.h"
#include "protocol/messages/struct/body/kivp_struct_operation_control_extension_bodies.h"
#include "protocol/session/kivp_session_handler.h"
#include "protocol/session/kivp_session_properties.h"
#include "protocol/session/kivp_string.h"
#include "protocol/session/records/kivd_document_root.h"
#include "protocol/session/records/kivd_string_converter.h"
#include "protocol/session/version/kivp_protocol_version_utility.h"
#include "runtime/kiv_file.h"
#include "transfer/initiator/kivdti_source.h"
#include "transfer/kivdt_file.h"
#include "transfer/session/kivd_transfer_files_from_file.h"
#include "transfer/session/kivd_transfer_session_operation_handler.h"

namespace _kiv::driver::transfer::session {

namespace lr = ::luzo::_rt;
namespace msg = ::_kiv::proto::msg;
using ::_kiv::driver::KivdDocumentRoot;
using ::_kiv::proto::KivpException;
using ::_kiv::proto::version::KivpProtocolVersion;
using Features = ::_kiv::proto::version::KivpProtocolVersionUtility;

namespace {

// Reuses the hello's bit, so the mark that the client is the sending side has the same value
// whether it travels in the hello or in the request.
constexpr uint8_t REQUEST_FLAGS_SRC_ = msg::KivpHelloMessage::FLAGS_SRC_;
// Lives in the request's own flags field, while the constant below lives in the source flags
// field. The equal value 0x80 does not make them interchangeable: each needs its own setter and
// getter.
constexpr uint8_t REQUEST_FLAGS_SOURCES_COMPLETE_ = 0x80;
constexpr uint8_t SOURCE_FLAGS_COMPLETE_ = 0x80;
constexpr uint8_t INDICATOR_FLAGS_SRC_ = 0x01;

const char* const SOURCES_OVER_LIMIT =
    "A size of source paths might be over limitation each message. Remaining paths will be sent on other trailing "
    "messages during operation.";

// Atomic because the hook may be set on one thread while a session on another loads it. Null means
// that no hook is called.
std::atomic<KivdTransferSessionOperationHandler::FilesFromListCheckedHook> filesFromListCheckedHook{nullptr};

}  // namespace

// ---- texts

std::string KivdTransferSessionOperationHandler::_invert(uint16_t length, const uint8_t* bytes) const {
    // An absent path and a path of length zero both become the empty string, so callers test for a
    // missing path with empty() and need no separate flag.
    if (length == 0 || bytes == nullptr) {
        return std::string();
    }
    const ::_kiv::proto::KivpString text(length, bytes);
    return _sconv()->invert(text, false);
}

// Hands the converted bytes of a text to the setter. The converted string belongs to this call and
// is freed on return, so a setter must not keep the pointer for later use.
template <class Setter>
void KivdTransferSessionOperationHandler::_withConverted(const std::string& text, Setter setter) const {
    std::unique_ptr<::_kiv::proto::KivpString> converted(_sconv()->convert(text, false));
    setter(converted->getLength(), converted->getBytesPtr());
}

// ---- hooks

void KivdTransferSessionOperationHandler::onNextMessage(msg::KivpMessage* message, int stage) {
    // Fills a message that is about to be sent. Stage 1 is the hello, written by the client alone.
    // In stage 2 the client writes a request and the server a response. The kind is checked before
    // each static_cast, which itself checks nothing.
    if (message == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    if (stage == 1) {
        if (server_ || !message->isHello()) {
            throw KivpException(CLAZZ, __LINE__, 0);
        }
        _onNextHello(static_cast<msg::KivpHelloMessage*>(message));
        return;
    }
    if (stage != 2) {
        throw KivpException(CLAZZ, __LINE__, 0);
    }
    if (server_) {
        if (!message->isResponse()) {
            throw KivpException(CLAZZ, __LINE__, 0);
        }
        // An exchange has one request and one response. Filling a second one after the first was
        // recorded would change fields on which the result may already rest.
        if (recordedResponse_ != nullptr) {
            throw lr::LuzoIllegalStateException(CLAZZ, __LINE__, "A response is already recorded.");
        }
        _onNextResponse(static_cast<msg::KivpResponseMessage*>(message));
        return;
    }
    if (!message->isRequest()) {
        throw KivpException(CLAZZ, __LINE__, 0);
    }
    if (recordedRequest_ != nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__, "A request is already recorded.");
    }
    _onNextRequest(static_cast<msg::KivpRequestMessage*>(message));
}

// Tells whether this side still has a stage 2 message to fill. The client needs one until
// produced_ is set, so a request sent before the operation exchange was available, which leaves
// produced_ null, is followed by another. The server also waits until the client's request is
// recorded.
bool KivdTransferSessionOperationHandler::isNextMessageRequired(int stage) {
    if (stage != 2) {
        throw KivpException(CLAZZ, __LINE__, 0);
    }
    return produced_ == nullptr && (!server_ || recordedRequest_ != nullptr);
}

// Does no work of its own and just checks the stage. A null message passes at any stage.
void KivdTransferSessionOperationHandler::onNotify(msg::KivpMessage* message, int stage) {
    if (message != nullptr && stage != 2) {
        throw KivpException(CLAZZ, __LINE__, 0);
    }
}

// Takes in a received message, so the roles are the reverse of onNextMessage: the client gets the
// welcome and the response, the server the hello and the request. Null is ignored here instead of
// raising an exception, and so is a message of some other kind in a valid stage.
void KivdTransferSessionOperationHandler::onNotified(msg::KivpMessage* message, int stage) {
    if (message == nullptr) {
        return;
    }
    if (stage == 1) {
        if (message->isWelcome()) {
            if (server_) {
                throw KivpException(CLAZZ, __LINE__, 0);
            }
            _welcomeOnNotified(message);
        } else if (message->isHello()) {
            if (!server_) {
                throw KivpException(CLAZZ, __LINE__, 0);
            }
            _helloOnNotified(static_cast<msg::KivpHelloMessage*>(message));
        }
        return;
    }
    if (stage != 2) {
        throw KivpException(CLAZZ, __LINE__, 0);
    }
    if (message->isRequest()) {
        if (!server_) {
            throw KivpException(CLAZZ, __LINE__, 0);
        }
        // Checked before the request is read, because reading it overwrites the role, the modes
        // and the paths taken from the first one.
        if (recordedRequest_ != nullptr) {
            throw lr::LuzoIllegalStateException(CLAZZ, __LINE__, "A request is already recorded.");
        }
        _requestOnNotified(static_cast<msg::KivpRequestMessage*>(message));
    } else if (message->isResponse()) {
        if (server_) {
            throw KivpException(CLAZZ, __LINE__, 0);
        }
        if (recordedResponse_ != nullptr) {
            throw lr::LuzoIllegalStateException(CLAZZ, __LINE__, "A response is already recorded.");
        }
        _responseOnNotified(static_cast<msg::KivpResponseMessage*>(message));
    }
}

void KivdTransferSessionOperationHandler::onComplete(msg::KivpMessage* message, int stage) {
    if (message != nullptr && stage != 1 && stage != 2) {
        throw KivpException(CLAZZ, __LINE__, 0);
    }
}

// Runs once a message of this side has gone out. A request or response counts for the result from
// here on, not from the moment it was filled.
void KivdTransferSessionOperationHandler::onCompleted(msg::KivpMessage* message, int stage) {
    if (message == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    if (stage == 1) {
        if (server_) {
            return;
        }
        if (!message->isHello()) {
            throw KivpException(CLAZZ, __LINE__, 0);
        }
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "on_hello_msg_completed ...");
        return;
    }
    if (stage != 2) {
        throw KivpException(CLAZZ, __LINE__, 0);
    }
    if (server_) {
        if (!message->isResponse()) {
            throw KivpException(CLAZZ, __LINE__, 0);
        }
        // onMessageFailed has already recorded this very message, so its completion is no second
        // one. Both comparisons are needed: a message recorded without having failed still ends in
        // the illegal state below.
        if (recordedResponse_ == message && failedMessage_ == message) {
            return;
        }
        if (recordedResponse_ != nullptr) {
            throw lr::LuzoIllegalStateException(CLAZZ, __LINE__, "A response is already recorded.");
        }
        _onResponseCompleted(static_cast<msg::KivpResponseMessage*>(message));
        return;
    }
    if (!message->isRequest()) {
        throw KivpException(CLAZZ, __LINE__, 0);
    }
    if (recordedRequest_ == message && failedMessage_ == message) {
        return;
    }
    if (recordedRequest_ != nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__, "A request is already recorded.");
    }
    // Leaving recordedRequest_ null lets the later request, the one that does carry the operation,
    // be filled and recorded without hitting the check above.
    if (produced_ == nullptr) {
        // A request sent before operations could be exchanged carried none of this operation.
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "on_req_msg_completed without operation information.");
        return;
    }
    _onRequestCompleted(static_cast<msg::KivpRequestMessage*>(message));
}

void KivdTransferSessionOperationHandler::onFail(msg::KivpMessage* message, int stage) {
    if (message != nullptr && stage != 1 && stage != 2) {
        throw KivpException(CLAZZ, __LINE__, 0);
    }
}

void KivdTransferSessionOperationHandler::onFailed(msg::KivpMessage* message, int stage) {
    if (message != nullptr && stage != 1 && stage != 2) {
        throw KivpException(CLAZZ, __LINE__, 0);
    }
}

// Turns a failed request or response into a recorded one, so that the exchange still reaches a
// result, with a non-zero reason, instead of waiting for a message that will not arrive intact.
// Messages of other kinds set the reason and nothing more.
void KivdTransferSessionOperationHandler::onMessageFailed(msg::KivpMessage* message, bool outgoing) {
    // The first reason wins: one set earlier, for example by the check of the modes, says more
    // than this general one.
    if (_getAbortReason() == 0) {
        _loadAbortReason(REASON_NEGOTIATION_FAILED_);
    }
    if (message == nullptr || !(message->isRequest() || message->isResponse())) {
        return;
    }
    if (outgoing) {
        _setupAbort(message);
    }
    msg::KivpRequestMessage* request = message->isRequest() ? static_cast<msg::KivpRequestMessage*>(message) : nullptr;
    msg::KivpResponseMessage* response =
        message->isResponse() ? static_cast<msg::KivpResponseMessage*>(message) : nullptr;
    // A message of this kind is recorded already, so the result has been computed or waits for the
    // other kind. Recording again could run the negotiated step twice.
    if ((request != nullptr && recordedRequest_ != nullptr) || (response != nullptr && recordedResponse_ != nullptr)) {
        return;
    }
    // Its completion hook finds it recorded already and leaves it.
    failedMessage_ = message;
    // One of the two pointers is null here. If the other kind was recorded before, this call
    // computes the result at once, and the reason loaded above makes it a refusal.
    _onTrialForNegotiated(request, response);
}

// ---- hello

void KivdTransferSessionOperationHandler::_welcomeOnNotified(msg::KivpMessage*) {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "welcome_msg_on_notified ...");
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "welcome_msg_on_notified done.");
}

// Puts the client's role and modes into the hello. With application isolation the hello is left
// without them and the request carries them later, so both sides must agree on that setting.
void KivdTransferSessionOperationHandler::_onNextHello(msg::KivpHelloMessage* hello) {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "on_next_hello_msg ...");
    if (!_sessionHandler()->requiresApplicationIsolationOnSessionNegotiation()) {
        _checkNodeProps(__LINE__);
        initiator_ = node_->isInitiator();
        // The initiator is the side that sends the files. It needs read access to its documents,
        // the receiving side needs write access.
        if (initiator_) {
            hello->setFlags(msg::KivpHelloMessage::FLAGS_SRC_);
            _setDocAcc(KivdDocumentRoot::DOC_ACC_READ);
        } else {
            _setDocAcc(KivdDocumentRoot::DOC_ACC_WRITE);
        }
        hello->setModes(copyMode_, overwriteMode_, faultActionMode_);
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "on_next_hello_msg done.");
}

// Mirrors the hello onto the server. If the client set FLAGS_SRC_, initiator_ becomes false here
// and the access is for writing; without the flag the server sends and reads.
void KivdTransferSessionOperationHandler::_helloOnNotified(msg::KivpHelloMessage* hello) {
    if (_sessionHandler()->requiresApplicationIsolationOnSessionNegotiation()) {
        return;
    }
    const bool clientSends = hello->hasFlags(msg::KivpHelloMessage::FLAGS_SRC_);
    initiator_ = !clientSends;
    _setDocAcc(clientSends ? KivdDocumentRoot::DOC_ACC_WRITE : KivdDocumentRoot::DOC_ACC_READ);
    copyMode_ = hello->getModeCopy();
    overwriteMode_ = hello->getModeOverwrite();
    faultActionMode_ = hello->getModeFaultAction();
    _enableValidateDocumentPointInCanonicalOnServer();
}

void KivdTransferSessionOperationHandler::_enableValidateDocumentPointInCanonicalOnServer() {
    // The client comes through here without a change, so callers need not test the side first.
    if (!server_) {
        return;
    }
    _setOptions(getSequence(), OPTION_VALIDATE_DOCUMENT_POINT_IN_CANONICAL_, true);
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "_KFMP_OP_OPTS_VAL_DOCP_CANONICAL enabled on server (%d).",
                  _hasOptions(OPTION_VALIDATE_DOCUMENT_POINT_IN_CANONICAL_) ? 1 : 0);
}

// ---- modes

void KivdTransferSessionOperationHandler::_validateModesSent() {
    const uint8_t peer = _getPeerProtocolVersion();
    const uint8_t number = KivpProtocolVersion::getVersionNumber(peer);
    // Revisions count within number 1 alone: 0.x is old whatever its revision, 1.0 is old, 1.1 is
    // not.
    const bool old = number == 0 || (number == 1 && KivpProtocolVersion::getVersionRevised(peer) == 0);
    if (old && faultActionMode_ == 2) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "The protocol version of the server dose not support the mode of HALT_EX.");
        // Records the reason and does not stop the request. _onNextRequest goes on filling it and
        // calls _setupAbort at its end, so the server still gets a message.
        if (_getAbortReason() == 0) {
            _loadAbortReason(REASON_NEGOTIATION_FAILED_);
        }
    }
}

// Judges the fields and not a message, because the modes may have come from the hello or from the
// request. It must therefore run after both had their chance to set them.
void KivdTransferSessionOperationHandler::_validateModesReceived() {
    using Mode = msg::_struct::body::KivpStructModeExtensionBody;
    if (!Mode::isCopyModeSupported(copyMode_) || !Mode::isOverwriteModeSupported(overwriteMode_) ||
        !Mode::isFaultActionModeSupported(faultActionMode_) || faultActionMode_ == 2) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__,
                     "Unknown copy mode, overwrite mode or failure action mode was received (copy=%u, overwrite=%u, "
                     "failure=%u).",
                     copyMode_, overwriteMode_, faultActionMode_);
        // An earlier reason is kept. The request is still read to its end and recorded, and the
        // reason turns the result into a refusal later.
        if (_getAbortReason() == 0) {
            _setupAbortReason(REASON_NEGOTIATION_FAILED_);
        }
    }
}

// ---- request, client

void KivdTransferSessionOperationHandler::_onNextRequest(msg::KivpRequestMessage* request) {
    // Returns with produced_ still null. isNextMessageRequired then asks for another request, and
    // onCompleted does not record this one.
    if (!_sessionHandler()->isOperationExchangeAvailable()) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "on_next_req_msg operation exchange not available yet.");
        return;
    }
    _checkNodeProps(__LINE__);
    _validateModesSent();

    // The role and modes travel by one of three ways: with a sequence in the operation indicator,
    // with isolation but no sequence in the request's flags, and otherwise in the hello, so that
    // neither branch runs.
    if (hasSequence()) {
        request->setOperationIndicatorSequence(getSequence());
        request->setOperationIndicatorType(OPERATION_TYPE_);
        // Tied to the negotiated version; the serving side makes the same test before it reads the
        // options.
        if (Features::isSupported(Features::FEATURE_EXCHANGE_OPR_OPTS_,
                                  _sessionProperties()->getNegotiatedProtocolVersion())) {
            request->setOperationOptionsFlagOptions(_getOptionsAsInt());
        }
        // This branch reads initiator_ without setting it, unlike the one below, so the role must
        // be settled before a request with a sequence is filled.
        if (initiator_) {
            request->setOperationIndicatorFlags(INDICATOR_FLAGS_SRC_);
            _setDocAcc(KivdDocumentRoot::DOC_ACC_READ);
        } else {
            _setDocAcc(KivdDocumentRoot::DOC_ACC_WRITE);
        }
        request->setModes(copyMode_, overwriteMode_, faultActionMode_);
    } else if (_sessionHandler()->requiresApplicationIsolationOnSessionNegotiation()) {
        initiator_ = node_->isInitiator();
        if (initiator_) {
            request->setFlags(REQUEST_FLAGS_SRC_);
            _setDocAcc(KivdDocumentRoot::DOC_ACC_READ);
        } else {
            _setDocAcc(KivdDocumentRoot::DOC_ACC_WRITE);
        }
        request->setModes(copyMode_, overwriteMode_, faultActionMode_);
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "on_next_req_msg src/modes set in sess negotiation");
    }

    // Kept on this side in both roles, but sent just when the client is the sender. A receiving
    // client writes to its own destination, which the server does not need, so destinationGiven
    // stays true for it.
    destination_ = node_->getDestination();
    bool destinationGiven = true;
    if (initiator_) {
        _withConverted(destination_, [request](uint16_t n, const uint8_t* p) { request->setDestinationPath(n, p); });
        destinationGiven = !destination_.empty();
    }

    // Must come before the next call, which counts sources_, pendingSource_ and unsentSources_ and
    // looks at the first source.
    const bool someSource = filesFrom_.empty() ? _onNextRequestSources(request) : _onNextRequestFilesFrom(request);
    _onNextRequestDetermineUseProperCopyAndSyncExhangeInfo();
    _onNextRequestSetupSyncExOptions(request);
    // A files-from list counts as given sources even when no name from it is known yet, as with a
    // list that lies on the server.
    pathsGiven_ = destinationGiven && (someSource || !filesFrom_.empty());

    _setupAbort(request);
    // Set last, so an exception in a step above leaves produced_ null and the request is not taken
    // for one that carries the operation.
    produced_ = request;
}

// Writes the sources from the given index on as source paths; the first that does not fit is kept
// as the pending source. True when all of them went in.
template <class Message>
bool KivdTransferSessionOperationHandler::_writeSourcePaths(Message* message, size_t from) {
    for (size_t i = from; i < sources_.size(); ++i) {
        try {
            // The message signals that it is full by throwing from addSourcePath. Other
            // exceptions, such as one from the conversion, pass through to the caller.
            _withConverted(sources_[i],
                           [message](uint16_t n, const uint8_t* p) { message->addSourcePath(n, p); });
        } catch (const msg::KivpMessageException&) {
            _LUZOLogInfo(CLAZZ, 0, __LINE__, "%s", SOURCES_OVER_LIMIT);
            // With sources a, b, c, d where c does not fit, pendingSource_ becomes c,
            // unsentSources_ holds d, and sources_ is cut to a, b.
            pendingSource_ = sources_[i];
            // The list's later paths are not dropped: they follow the pending one.
            unsentSources_.assign(sources_.begin() + static_cast<std::ptrdiff_t>(i) + 1, sources_.end());
            // Leaves in sources_ just the paths that went into a message. It must follow the two
            // copies above, which read the elements it removes.
            sources_.resize(i);
            return false;
        }
    }
    return true;
}

// The template's body is visible in this file alone, so a caller elsewhere that passes a response
// links against this instantiation. The request version arises from its use below.
template bool KivdTransferSessionOperationHandler::_writeSourcePaths(msg::KivpResponseMessage*, size_t);

// Takes the sources from the node. A sending client just collects them, as they are its own files.
// A receiving client also writes each into the request, for the server to find.
bool KivdTransferSessionOperationHandler::_onNextRequestSources(msg::KivpRequestMessage* request) {
    bool someSource = false;
    // The iterator is shared state of the node and may stand anywhere from an earlier walk.
    node_->resetSourceIterator();
    while (node_->hasNextSource()) {
        const std::string source = node_->nextSource();
        if (source.empty()) {
            throw lr::LuzoIllegalStateException(CLAZZ, __LINE__, "An empty source is given.");
        }
        someSource = true;
        sources_.push_back(source);
        // Starts at the last element, so each call writes one path. On a full message that path
        // becomes the pending one, unsentSources_ ends up empty, and the sources after it stay
        // unread in the node's iterator.
        if (!initiator_ && !_writeSourcePaths(request, sources_.size() - 1)) {
            break;
        }
    }
    // A source that did not fit means more paths must follow in later messages, so the request
    // must not claim to be complete.
    sourceSupplyFinished_ = pendingSource_.empty();
    if (!initiator_ && sourceSupplyFinished_) {
        request->setSourceFlags(SOURCE_FLAGS_COMPLETE_);
        // A peer of version 0 without a sequence is also told through the request's flags. The
        // serving side accepts either mark under the same two conditions.
        if (_getPeerProtocolVersion() == 0 && !hasSequence()) {
            request->setFlags(REQUEST_FLAGS_SOURCES_COMPLETE_);
        }
    }
    return someSource;
}

void KivdTransferSessionOperationHandler::_readFilesFromList(const std::string& path, const char* debugFormat) {
    std::unique_ptr<KivdTransferFilesFromFile> list(KivdTransferFilesFromFile::createInstance(path));
    _takeSourcesOf(*list, debugFormat);
}

// Appends the list's paths to sources_ without dropping empty ones. The debug format must hold
// exactly one %s, as the path is its sole argument.
void KivdTransferSessionOperationHandler::_takeSourcesOf(KivdTransferFilesFromFile& list, const char* debugFormat) {
    while (list.hasNextPath()) {
        sources_.push_back(list.getNextPath());
        _LUZOLogDebug(CLAZZ, 0, __LINE__, debugFormat, sources_.back().c_str());
    }
}

void KivdTransferSessionOperationHandler::setFilesFromListCheckedHook(FilesFromListCheckedHook hook) {
    filesFromListCheckedHook.store(hook);
}

// Returns 0 once the list is read, or else the abort reason. The path is the resolved one and is
// opened; named is the client's own wording and is what the failure detail shows.
uint16_t KivdTransferSessionOperationHandler::_readRemoteFilesFromList(const std::string& path,
                                                                      const std::string& named) {
    // From the area's root one name at a time: a link that leads out of the area, or a name
    // swapped for one after the check above, reaches nothing outside. The session's own rights
    // judge each step, so a list the login may not read is refused whatever lies there.
    const auto& areas = _sessionProperties()->getDocumentRoots();
    // Without document roots there is no area to stay within, so the path is opened as it is.
    // O_NOCTTY keeps a terminal from becoming the controlling one, and O_CLOEXEC keeps the
    // descriptor out of programs started later.
    const int descriptor = areas.empty() ? ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC)
                                         : areas.openBeneath(path, O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) {
        // Saved before the log call, which may change errno.
        const int error = errno;
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "The files-from list named by the client was not opened (%d).", error);
        // ENOENT and ENOTDIR both mean that there is no such file. EXDEV is how a step out of the
        // area shows. Whatever else went wrong is reported as denied access.
        const uint16_t reason = error == ENOENT || error == ENOTDIR ? REASON_FILE_NOT_FOUND_
                                : error == EXDEV                   ? REASON_FILE_OUT_OF_DOC_ROOT_
                                                                   : REASON_FILE_ACCESS_DENIED_;
        ::_kiv::reason::noteFailureDetail({reason, "", KivdUtility::escaped(named),
                                           std::strerror(error == EXDEV ? EACCES : error)});
        return reason;
    }
    std::unique_ptr<KivdTransferFilesFromFile> list(KivdTransferFilesFromFile::createInstance(descriptor, path));
    _takeSourcesOf(*list, "req_msg_on_notified files_from path %s");
    return 0;
}

// Handles a request with a files-from list. The node's source is then not a file to send but the
// directory that the listed names start from. Returns whether at least one non-empty name is known
// so far.
bool KivdTransferSessionOperationHandler::_onNextRequestFilesFrom(msg::KivpRequestMessage* request) {
    node_->resetSourceIterator();
    if (node_->hasNextSource()) {
        filesFromSourceDirectory_ = node_->nextSource();
        // One call to nextSource takes the directory; anything after it would be a second one,
        // which the list has no use for.
        if (node_->hasNextSource()) {
            throw lr::LuzoIllegalStateException(CLAZZ, __LINE__, "A files-from list takes one source directory.");
        }
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "on_next_req_msg files_from_src_dir determined %s",
                  filesFromSourceDirectory_.c_str());

    const bool remote = KivdTransferFilesFromFile::isRemotePath(filesFrom_);
    if (!remote) {
        std::string path = KivdTransferFilesFromFile::getPathPart(filesFrom_);
        const std::string& working = _sessionProperties()->getWorkingDirectory();
        // Joins a relative path to the working directory: names.txt with /home/u gives
        // /home/u/names.txt. The name "-" is no file path and stays as it is, as do absolute and
        // empty paths.
        if (path != "-" && !path.empty() && path[0] != '/' && !working.empty()) {
            path = working + "/" + path;
        }
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "on_next_req_msg files_from %s", path.c_str());
        _readFilesFromList(path, "on_next_req_msg path_from_files_from : %s");
    }
    if (initiator_) {
        // The list is on the server while the files are here, so the names are still to come and
        // sourceSupplyFinished_ is left alone.
        if (remote) {
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "on_next_req_msg files_from_c_i_no_list src_supplied pending ...");
        } else {
            sourceSupplyFinished_ = true;
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "on_next_req_msg files_from_c_i_list src_supplied=%d", 1);
        }
    } else if (remote) {
        // The server has both the list and the files. It reads the names itself and this client
        // has none to supply.
        sourceSupplyFinished_ = true;
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "on_next_req_msg files_from_c_r_no_list src_supplied=%d", 1);
    } else {
        // The list is here and the files are on the server, so the names go into the request from
        // index 0. Those that do not fit stay behind in pendingSource_ and unsentSources_.
        _writeSourcePaths(request, 0);
        sourceSupplyFinished_ = pendingSource_.empty();
        if (sourceSupplyFinished_) {
            request->setSourceFlags(SOURCE_FLAGS_COMPLETE_);
        }
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "on_next_req_msg files_from_c_r_list src_supplied=%d",
                      sourceSupplyFinished_ ? 1 : 0);
    }
    for (const std::string& source : sources_) {
        if (!source.empty()) {
            return true;
        }
    }
    // Counts the case where the very first name did not fit and sources_ was cut to nothing.
    return !pendingSource_.empty();
}

// Gathers what the proper copy option needs: the number of sources, and whether the path given on
// this side exists and is a directory. For a sending client that path is its first source, for a
// receiving one its destination.
void KivdTransferSessionOperationHandler::_onNextRequestDetermineUseProperCopyAndSyncExhangeInfo() {
    if (!_hasOptions(OPT_PROPER_COPY_AND_SYNC_)) {
        return;
    }
    const bool remoteList = !filesFrom_.empty() && KivdTransferFilesFromFile::isRemotePath(filesFrom_);
    // Every source counts, also those that did not fit into this request.
    if (remoteList) {
        properCopySourceCount_ = 0;
    } else if (filesFrom_.empty()) {
        // Asks the node and not sources_, because the walk above stops at the first source that
        // does not fit.
        properCopySourceCount_ = static_cast<uint32_t>(node_->getNumberOfSources());
    } else {
        // After a list of a, b, c, d was cut at c, this adds 2 written, 1 unsent and 1 pending,
        // which gives 4.
        properCopySourceCount_ =
            static_cast<uint32_t>(sources_.size() + unsentSources_.size() + (pendingSource_.empty() ? 0 : 1));
    }
    std::unique_ptr<::_kiv::_rt::KivFile> entry;
    if (initiator_) {
        // A sending client can lack names here because its list is on the server or because the
        // list is empty. It then reports a source that does not exist, with an empty path. Without
        // a list it is an error.
        if (sources_.empty()) {
            if (filesFrom_.empty()) {
                throw lr::LuzoIllegalStateException(CLAZZ, __LINE__, "No source is given.");
            }
            givenPathIsSource_ = true;
            givenPathExists_ = false;
            givenPathIsDirectory_ = false;
            givenPath_.clear();
            return;
        }
        const auto* properties = _sessionProperties();
        // Just the first source is examined, however many were given.
        entry.reset(::_kiv::driver::transfer::initiator::KivdtiSource::createEntry(
            sources_.front(), 0, properties->isNoApplicationIO(), properties->getNoApplicationIONumberOfFiles(),
            properties->getNoApplicationIOFileSize(), properties->isNoApplicationIOUsingSpecialDevices(),
            properties->getNoApplicationIOTimeToMeasureInSec(), syncExRsyncCompatible_, filesFrom_,
            filesFromSourceDirectory_, properties->getWorkingDirectory()));
    } else {
        entry.reset(::_kiv::_rt::KivFile::createInstance(node_->getDestination()));
    }
    givenPathIsSource_ = initiator_;
    if (entry) {
        try {
            givenPathExists_ = entry->exists(false);
            // Only a source link is judged by the link options: a destination named by a link to a
            // directory is that directory, as in a local copy and a push.
            givenPathIsDirectory_ = initiator_ ? ::_kiv::driver::transfer::initiator::KivdtiSource::asDirectory(
                                                     *entry, syncEx_, _hasOptions(OPT_FOLLOW_SYMBOLIC_LINK_))
                                               : entry->isDirectory(false);
        } catch (const lr::LuzoSecurityException& e) {
            // A source under a directory the user may not search is there for all the user can
            // tell: the walk names it as denied, and the other sources go on.
            if (!initiator_) {
                throw;
            }
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "given source denied (%s). %s", entry->getPath().c_str(), e.what());
            givenPathExists_ = true;
            givenPathIsDirectory_ = false;
        } catch (const lr::LuzoException& e) {
            // So is one whose whole path is longer than the system takes: the walk names it.
            if (!initiator_ || !::_kiv::driver::transfer::KivdtFile::isNameTooLong(entry->getPath())) {
                throw;
            }
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "given source too long (%s). %s", entry->getPath().c_str(), e.what());
            givenPathExists_ = true;
            givenPathIsDirectory_ = false;
        }
        givenPath_ = entry->getPath();
    } else {
        // Without an entry there is nothing to ask, so the path counts as missing but is still
        // named. sources_ is not empty here for a sending client, as that case returned above.
        givenPathExists_ = false;
        givenPathIsDirectory_ = false;
        givenPath_ = initiator_ ? sources_.front() : node_->getDestination();
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__,
                  "on_next_req_determine_user_prop_copy_and_sync_exchange_info num=%u src=%d, exists=%d, dir=%d, path=%s",
                  properCopySourceCount_, givenPathIsSource_ ? 1 : 0, givenPathExists_ ? 1 : 0,
                  givenPathIsDirectory_ ? 1 : 0, givenPath_.c_str());
}

void KivdTransferSessionOperationHandler::_onRequestCompleted(msg::KivpRequestMessage* request) {
    // Passes null for the response, which leaves recordedResponse_ as it is. The result is
    // computed here just when the response was recorded first.
    _onTrialForNegotiated(request, nullptr);
}

// ---- request, serving side

void KivdTransferSessionOperationHandler::_requestOnNotified(msg::KivpRequestMessage* request) {
    if (hasSequence()) {
        // Both tests are needed: the version says that options may be exchanged, the request says
        // whether it carries them. Otherwise this side keeps its own options.
        if (Features::isSupported(Features::FEATURE_EXCHANGE_OPR_OPTS_,
                                  _sessionProperties()->getNegotiatedProtocolVersion()) &&
            request->hasOperationOptions()) {
            _setOptionsAsInt(request->getOperationOptionsFlagOptions());
        }
        const bool clientSends = request->hasOperationIndicatorFlags(INDICATOR_FLAGS_SRC_);
        // The roles are opposite on the two sides. A client that sends sets the flag, so the
        // server becomes the receiver and gets write access.
        initiator_ = !clientSends;
        _setDocAcc(clientSends ? KivdDocumentRoot::DOC_ACC_WRITE : KivdDocumentRoot::DOC_ACC_READ);
        // With a sequence the modes may be absent, and then the earlier values stay. The branch
        // below reads them without asking.
        if (request->hasModes()) {
            copyMode_ = request->getModeCopy();
            overwriteMode_ = request->getModeOverwrite();
            faultActionMode_ = request->getModeFaultAction();
        }
        // Comes after the client's options were loaded, so that what the client sent does not
        // decide whether this option is on.
        _enableValidateDocumentPointInCanonicalOnServer();
    } else if (_sessionHandler()->requiresApplicationIsolationOnSessionNegotiation()) {
        const bool clientSends = request->hasFlags(REQUEST_FLAGS_SRC_);
        initiator_ = !clientSends;
        _setDocAcc(clientSends ? KivdDocumentRoot::DOC_ACC_WRITE : KivdDocumentRoot::DOC_ACC_READ);
        copyMode_ = request->getModeCopy();
        overwriteMode_ = request->getModeOverwrite();
        faultActionMode_ = request->getModeFaultAction();
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "req_msg_on_notified src/modes set in sess negotiation");
        _enableValidateDocumentPointInCanonicalOnServer();
    }

    // Placed after the branches so that it also covers modes that came with the hello, when
    // neither branch ran.
    _validateModesReceived();
    _requestOnNotifiedLoadSyncExOptions(request);

    bool somePath = false;
    if (!filesFrom_.empty()) {
        somePath = _requestOnNotifiedFilesFrom(request);
    } else if (initiator_) {
        for (uint16_t i = 0; i < request->getNumberOfSourcePaths(); ++i) {
            sources_.push_back(_invert(request->getSourcePathLength(i), request->getSourcePathPtr(i)));
            // Empty paths stay in sources_ but do not count as given, so a request with nothing
            // but empty ones leaves pathsGiven_ false.
            somePath = somePath || !sources_.back().empty();
        }
        sourceSupplyFinished_ = request->hasSourceFlags(SOURCE_FLAGS_COMPLETE_) ||
                                (_getPeerProtocolVersion() == 0 && !hasSequence() &&
                                 request->hasFlags(REQUEST_FLAGS_SOURCES_COMPLETE_));
    } else {
        // The client sends its own files here, so the server expects no source paths and takes the
        // destination instead.
        sourceSupplyFinished_ = true;
        destination_ = _invert(request->getDestinationPathLength(), request->getDestinationPathPtr());
        somePath = !destination_.empty();
    }
    pathsGiven_ = somePath || !filesFrom_.empty();

    std::lock_guard<std::mutex> lock(handlerMutex_);
    // Recorded last: on the server isNextMessageRequired asks for the response as soon as this is
    // set, and by then the role, modes and paths must be complete. The lock is the one under which
    // _onTrialForNegotiated reads the pointer.
    recordedRequest_ = request;
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "req_msg_on_notified proper_cp_and_sync %d", _useProperCopyAndSync() ? 1 : 0);
}

// The serving side's counterpart of _onNextRequestFilesFrom. A remote list lies on this server and
// is read here; for a list of the client, the names come in the request if this side sends.
bool KivdTransferSessionOperationHandler::_requestOnNotifiedFilesFrom(msg::KivpRequestMessage* request) {
    if (filesFromSourceDirectory_.empty()) {
        throw KivpException(CLAZZ, __LINE__, "A files-from list needs a source directory.", 0);
    }
    bool somePath = false;
    if (!initiator_) {
        destination_ = _invert(request->getDestinationPathLength(), request->getDestinationPathPtr());
        somePath = !destination_.empty();
    }
    if (KivdTransferFilesFromFile::isRemotePath(filesFrom_)) {
        std::string path = KivdTransferFilesFromFile::getPathPart(filesFrom_);
        // Standard input belongs to the client's side and has no counterpart in the server, so "-"
        // is refused before it could be taken for a file name.
        if (path.size() == 1 && path[0] == '-') {
            throw KivpException(CLAZZ, __LINE__, "A files-from list cannot be read from the standard input.", 0);
        }
        path = _makePath(path, true);
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "req_msg_on_notified files_from file %s", path.c_str());
        // The client named this file: it is opened only where the session may read.
        const uint16_t refused = _acquirePath(path, KivdDocumentRoot::DOC_ACC_READ, "files-from list");
        // A refusal sets the reason and does not throw, so the request is still recorded and the
        // client gets an answer that names the cause.
        if (refused != 0) {
            if (_getAbortReason() == 0) {
                _setupAbortReason(refused);
            }
        } else {
            // Called between the check of the path and its opening. The hook is loaded once into a
            // local, so a change to null on another thread cannot fall between the test and the
            // call.
            if (FilesFromListCheckedHook hook = filesFromListCheckedHook.load(); hook != nullptr) {
                hook(path);
            }
            const uint16_t unread = _readRemoteFilesFromList(path, KivdTransferFilesFromFile::getPathPart(filesFrom_));
            if (unread != 0 && _getAbortReason() == 0) {
                _setupAbortReason(unread);
            }
        }
        // If this side sends, it now has the names and the files. If the client sends, the names
        // must still travel to it, so the supply stays unfinished.
        if (initiator_) {
            sourceSupplyFinished_ = true;
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "req_msg_on_notified files_from_s_i_list src_supplied=%d", 1);
        } else {
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "req_msg_on_notified files_from_s_r_list src_supplied pending ...");
        }
    } else if (initiator_) {
        for (uint16_t i = 0; i < request->getNumberOfSourcePaths(); ++i) {
            sources_.push_back(_invert(request->getSourcePathLength(i), request->getSourcePathPtr(i)));
        }
        // Just the source flag is read here, as the client sets no other mark when it writes names
        // from a list.
        sourceSupplyFinished_ = request->hasSourceFlags(SOURCE_FLAGS_COMPLETE_);
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "req_msg_on_notified files_from_s_i_no_list src_supplied=%d",
                      sourceSupplyFinished_ ? 1 : 0);
    } else {
        sourceSupplyFinished_ = true;
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "req_msg_on_notified files_from_s_r_no_list src_supplied=%d", 1);
    }
    for (const std::string& source : sources_) {
        somePath = somePath || !source.empty();
    }
    return somePath;
}

// ---- the result

void KivdTransferSessionOperationHandler::_onTrialForNegotiated(msg::KivpRequestMessage* request,
                                                                msg::KivpResponseMessage* response) {
    // Held until the end, so two threads that record at the same time cannot both miss the other's
    // message. _validateExchange and _onNegotiated run under it and must not lock handlerMutex_
    // again, as a std::mutex is not recursive.
    std::lock_guard<std::mutex> lock(handlerMutex_);
    if (request != nullptr) {
        recordedRequest_ = request;
    }
    if (response != nullptr) {
        recordedResponse_ = response;
    }
    if (recordedRequest_ == nullptr || recordedResponse_ == nullptr) {
        return;
    }
    const uint16_t reason = _getAbortReason();
    // The exchange is validated just when no reason stands against it. A refusal by
    // _validateExchange shows below as negotiated false together with the reason 0 that was read
    // before it.
    const bool negotiated = reason == 0 && _validateExchange();
    _onNegotiated(negotiated, reason);
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "on_trial_for_negotiated negotiated : sources=%zu", sources_.size());
}

}  // namespace _kiv::driver::transfer::session
