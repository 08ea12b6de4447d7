/*
 * Sits between the session negotiation and the operation's handler. Each message hook checks its
 * arguments, lets the base class act, and then passes the message on if the phase and the message
 * kind mark it as part of the parameter exchange; the base class's result is what the caller gets
 * back. Separately, before the client's Hello, it collects the features the server's version
 * lacks, lets the operation adjust that set, and gives it to the base class to settle the version.
 * The handler is borrowed and may be null until the first exchange message needs it.
 */
#include "driver/_session/kivd_single_operation_session_negotiation_intercepter.h"

#include "driver/_session/kivd_single_operation_session_operation_handler.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/messages/kivp_message.h"
#include "protocol/messages/kivp_protocol_version.h"
#include "protocol/session/kivp_session_properties.h"
#include "protocol/session/version/kivp_protocol_version_utility.h"
#include "runtime/kiv_inter_process.h"

namespace _kiv::driver::_session {

namespace lr = ::luzo::_rt;
using Features = ::_kiv::proto::version::KivpProtocolVersionUtility;
using ::_kiv::proto::version::KivpProtocolVersion;

namespace {

// The features a single-operation client does without when the server lacks them.
constexpr int COMMON_FEATURES[] = {
    Features::FEATURE_HELLO_PROTO_VER_EXT_FIELD_UTILIZE_,
    Features::FEATURE_UNAME_PROTECT_,
    Features::FEATURE_APP_ISO_ON_SESS_NEGO_,
    Features::FEATURE_AUTH_RETRY_SUPPORT_,
    Features::FEATURE_CP_DANGLING_SYMLINK_ERROR_,
    Features::FEATURE_MULTI_CONN_,
    Features::FEATURE_NO_APP_IO_EXT_,
    Features::FEATURE_LARGE_FINPUT_REMOVE_,
    Features::FEATURE_NO_CONTENT_TX_,
    Features::FEATURE_AHEAD_LISTING_TRANSFER_,
    Features::FEATURE_CP_DEREF_SRC_,
    Features::FEATURE_TRANSFER_NO_DEAD_SYMLINK_,
};

// Which messages of the exchange the handler gets: the request and second response before and
// while they are written, and by their own phase once written or received.
bool isBeforeExchangeMessage(int phase, const ::_kiv::proto::msg::KivpMessage* message) {
    // The phase alone does not decide, because 8 occurs in both tests. A response in phase 8 is
    // still to be written and matches here; a request in phase 8 is already through and matches
    // isExchangeMessage instead. No combination satisfies both, so a message is not handed over as
    // pending and as finished in the same phase.
    return (phase == 4 && message->isRequest()) || (phase == 8 && message->isResponse());
}

bool isExchangeMessage(int phase, const ::_kiv::proto::msg::KivpMessage* message) {
    // The finished counterpart, one phase value later for each kind: the request moves from 4 to
    // 8, the response from 8 to 16.
    return (phase == 8 && message->isRequest()) || (phase == 16 && message->isResponse());
}

}  // namespace

KivdSingleOperationSessionNegotiationIntercepter::KivdSingleOperationSessionNegotiationIntercepter(
    Properties* properties, KivdSingleOperationSessionOperationHandler* handler,
    const ::_kiv::node::KivnInitiatorProperties& node, AuthenticationListener* listener)
    : KivdSessionNegotiationIntercepter(properties, node, listener), handler_(handler) {
    // A null handler is accepted here and the base class is then not told of one. The failure
    // comes later, as LuzoIllegalStateException from _checkHandler when the first exchange message
    // arrives.
    if (handler != nullptr) {
        _setOperationHandler(handler);
    }
}

KivdSingleOperationSessionNegotiationIntercepter::KivdSingleOperationSessionNegotiationIntercepter(
    Properties* properties, KivdSingleOperationSessionOperationHandler* handler,
    const ::_kiv::node::KivnResponderProperties& node)
    : KivdSessionNegotiationIntercepter(properties, node), handler_(handler) {
    // Same rule as on the initiator side: the base class learns of the handler only if there is
    // one.
    if (handler != nullptr) {
        _setOperationHandler(handler);
    }
}

KivdSingleOperationSessionNegotiationIntercepter::~KivdSingleOperationSessionNegotiationIntercepter() {
    // The handler is borrowed, so it is not deleted here.
    handler_ = nullptr;
}

// Fails on each call without touching the filter, so nothing is half written before the exception;
// the import below does the same.
void KivdSingleOperationSessionNegotiationIntercepter::exportViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter*) {
    _LUZOLogUnexpected(_className(), 0, __LINE__, "Internal error.");
    throw ::_kiv::ipc::KivInterProcessException(_className(), __LINE__);
}

void KivdSingleOperationSessionNegotiationIntercepter::importViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter*) {
    _LUZOLogUnexpected(_className(), 0, __LINE__, "Internal error.");
    throw ::_kiv::ipc::KivInterProcessException(_className(), __LINE__);
}

void KivdSingleOperationSessionNegotiationIntercepter::_checkArguments(Properties* properties, Message* message,
                                                                        int line) const {
    // The line is the caller's, so the exception points at the hook that was called and not at
    // this helper.
    if (properties == nullptr || message == nullptr) {
        throw lr::LuzoNullPointerException(_className(), line);
    }
}

KivdSingleOperationSessionOperationHandler* KivdSingleOperationSessionNegotiationIntercepter::_checkHandler(
    int line) const {
    if (handler_ == nullptr) {
        throw lr::LuzoIllegalStateException(_className(), line, "No operation handler is bound.");
    }
    return handler_;
}

int KivdSingleOperationSessionNegotiationIntercepter::onNextMessage(Properties* properties, int phase,
                                                                    Message* message, bool parameterExchange) {
    // Must come before the base call and the phase test, since isBeforeExchangeMessage
    // dereferences the message.
    _checkArguments(properties, message, __LINE__);
    // The base class goes first: if it throws, the handler does not see the message. The handler's
    // own call returns nothing, so it can stop the negotiation only by throwing.
    const int result = KivdSessionNegotiationIntercepter::onNextMessage(properties, phase, message, parameterExchange);
    if (parameterExchange && isBeforeExchangeMessage(phase, message)) {
        // This is where the operation fills in its request or response. Outside the exchange
        // _checkHandler is not reached, so a missing handler goes unnoticed until then.
        _checkHandler(__LINE__)->onNextMessage(message, STAGE_OPERATION_);
    }
    return result;
}

int KivdSingleOperationSessionNegotiationIntercepter::onComplete(Properties* properties, int phase, Message* message,
                                                                 bool parameterExchange) {
    _checkArguments(properties, message, __LINE__);
    const int result = KivdSessionNegotiationIntercepter::onComplete(properties, phase, message, parameterExchange);
    // The message is still on its way out, so the test for pending messages applies, as in
    // onNextMessage; onCompleted uses the other test.
    if (parameterExchange && isBeforeExchangeMessage(phase, message)) {
        _checkHandler(__LINE__)->onComplete(message, STAGE_OPERATION_);
    }
    return result;
}

int KivdSingleOperationSessionNegotiationIntercepter::onFail(Properties* properties, int phase, Message* message,
                                                             bool parameterExchange) {
    _checkArguments(properties, message, __LINE__);
    const int result = KivdSessionNegotiationIntercepter::onFail(properties, phase, message, parameterExchange);
    // A failure while writing is still in the pending phase, 4 for a request and 8 for a response.
    if (parameterExchange && isBeforeExchangeMessage(phase, message)) {
        _checkHandler(__LINE__)->onFail(message, STAGE_OPERATION_);
    }
    return result;
}

int KivdSingleOperationSessionNegotiationIntercepter::onCompleted(Properties* properties, int phase,
                                                                  Message* message, bool parameterExchange) {
    _checkArguments(properties, message, __LINE__);
    const int result = KivdSessionNegotiationIntercepter::onCompleted(properties, phase, message, parameterExchange);
    if (parameterExchange && isExchangeMessage(phase, message)) {
        // The handler stores the sent message here, which is one half of what it needs to decide
        // the outcome.
        _checkHandler(__LINE__)->onCompleted(message, STAGE_OPERATION_);
    }
    return result;
}

int KivdSingleOperationSessionNegotiationIntercepter::onFailed(Properties* properties, int phase, Message* message,
                                                               bool parameterExchange) {
    _checkArguments(properties, message, __LINE__);
    const int result = KivdSessionNegotiationIntercepter::onFailed(properties, phase, message, parameterExchange);
    if (parameterExchange && isExchangeMessage(phase, message)) {
        // Unlike onCompleted, the handler's onFailed stores nothing, so a failed message does not
        // count towards the outcome.
        _checkHandler(__LINE__)->onFailed(message, STAGE_OPERATION_);
    }
    return result;
}

int KivdSingleOperationSessionNegotiationIntercepter::onNotified(Properties* properties, int phase,
                                                                 Message* message, bool parameterExchange) {
    // The handler's onNotified ignores a null message, but through this path null is already
    // refused.
    _checkArguments(properties, message, __LINE__);
    const int result = KivdSessionNegotiationIntercepter::onNotified(properties, phase, message, parameterExchange);
    if (parameterExchange && isExchangeMessage(phase, message)) {
        // Delivers the received half of the exchange: the request on the serving side, the
        // response on the client.
        _checkHandler(__LINE__)->onNotified(message, STAGE_OPERATION_);
    }
    return result;
}

void KivdSingleOperationSessionNegotiationIntercepter::_onNextMessageAfterWelcomeOverrideProtocolVersion(
    Properties* properties, Message* message) {
    _LUZOLogDebug(_className(), 0, __LINE__, "on_next_msg_after_welcome_override_proto_ver ...");
    // Read once, so that the common features, the operation's hook and the log line work from the
    // same version.
    const uint8_t peerVersion = properties->getPeerProtocolVersion();
    // A set, so a feature added by both the common loop and the operation's hook is counted once.
    std::set<int> unsupported;
    for (int feature : COMMON_FEATURES) {
        // With the default _checksNewerBranch the last argument is false; a subclass that
        // overrides it changes the judgement for the whole common list.
        _addFeatureUnsupported(unsupported, feature, peerVersion, _checksNewerBranch());
    }
    // Runs between the common features and the base call. The set is passed by reference, so an
    // operation can add its own features or take out a common one it cannot do without.
    _onOverrideOperationFeatures(properties, message, unsupported, peerVersion);
    // Must come last, because the base class acts on the set as it stands now; later changes to it
    // would have no effect on the Hello.
    KivdSessionNegotiationIntercepter::_onNextMessageAfterWelcomeOverrideProtocolVersion(properties, message,
                                                                                         unsupported, _tag());
    _LUZOLogDebug(_className(), 0, __LINE__,
                  "on_next_msg_after_welcome_override_proto_ver done (serv_proto_ver=%u.%u, num_to_remove=%zu).",
                  static_cast<unsigned>(KivpProtocolVersion::getVersionNumber(peerVersion)),
                  static_cast<unsigned>(KivpProtocolVersion::getVersionRevised(peerVersion)), unsupported.size());
}

}  // namespace _kiv::driver::_session
