/*
 * Runs the base class's negotiation hook first and then decides whether the transfer's operation
 * handler also gets the message. That decision is made in one place, _stageOf, from the hook, the
 * phase and the message type, and _handOver acts on it only during a parameter exchange. Preparing
 * and reading a message go through _guarded, which turns a message failure into a failed operation
 * while the handshake continues; the other hooks let exceptions out. The client's constructor
 * reduces the node's options to flags, which the version override later reads to choose the
 * features that may be dropped.
 */
#include "transfer/session/kivdt_session_negotiation_intercepter.h"

#include <new>
#include <set>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "node/kivn_initiator_transfer_properties.h"
#include "protocol/messages/kivp_hello_message.h"
#include "protocol/messages/kivp_message.h"
#include "protocol/messages/kivp_message_exception.h"
#include "protocol/messages/kivp_protocol_version.h"
#include "protocol/session/kivp_session_properties.h"
#include "protocol/session/records/kivn_responder_properties.h"
#include "protocol/session/version/kivp_protocol_version_utility.h"
#include "runtime/kiv_inter_process.h"
#include "runtime/log/kiv_cli_terminal_log.h"
#include "runtime/log/kiv_log.h"
#include "transfer/session/kivd_transfer_session_operation_handler.h"

namespace _kiv::driver::transfer::session {

namespace lr = ::luzo::_rt;
namespace msg = ::_kiv::proto::msg;
using ::_kiv::proto::version::KivpProtocolVersion;
using Base = ::_kiv::driver::_session::KivdSessionNegotiationIntercepter;
using Features = ::_kiv::proto::version::KivpProtocolVersionUtility;

// The caller owns the returned object. Only std::bad_alloc is translated; any other exception from
// the constructors passes through unchanged.
KivdtSessionNegotiationIntercepter* KivdtSessionNegotiationIntercepter::createInstance(
    Properties* properties, KivdTransferSessionOperationHandler* handler,
    const ::_kiv::node::KivnInitiatorTransferProperties& node, AuthenticationListener* listener) {
    try {
        return new KivdtSessionNegotiationIntercepter(properties, handler, node, listener);
    } catch (const std::bad_alloc& e) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

// The flags are stored inverted: true means the option is not used, so the version override may
// drop its feature. They are taken once here, so a later change to the node does not alter what
// the hello gives up.
KivdtSessionNegotiationIntercepter::KivdtSessionNegotiationIntercepter(
    Properties* properties, KivdTransferSessionOperationHandler* handler,
    const ::_kiv::node::KivnInitiatorTransferProperties& node, AuthenticationListener* listener)
    : Base(properties, node, listener), handler_(handler) {
    // The base receives the same handler, while handler_ is the pointer this class uses to hand
    // messages over and to report failures.
    _setOperationHandler(handler);
    compatibleMode_ = node.isSyncExRsyncCompatible();
    multipleConnectionDegreeMaximum_ = node.getMultipleConnectionDegreeMaximum();
    // One feature covers all four settings, so each of them must be unused. A measuring time of 10
    // seconds alone makes this false and keeps the feature out of the drop set.
    noApplicationIOExtensionNotInUse_ = node.getNoApplicationIOTimeToMeasureInSec() == 0 &&
                                        !node.isNoApplicationIOUsingSpecialDevices() &&
                                        !node.isNoApplicationIOReadingDevZero() &&
                                        !node.isNoApplicationIOReadingDevZeroViaMmap();
    noContentTransmissionNotInUse_ = !node.getNoContentTransmission();
    aheadListingNotInUse_ = !node.getAheadListing();
    dereferenceSourceNotInUse_ = !node.isDereferenceSource();
    noDeadSymbolicLinkNotInUse_ = !node.getNoDeadSymbolicLink();
}

// The option flags keep their defaults here: the NotInUse flags are false and the connection
// maximum is 0, because responder properties say nothing about the client's transfer options.
KivdtSessionNegotiationIntercepter::KivdtSessionNegotiationIntercepter(
    Properties* properties, KivdTransferSessionOperationHandler* handler,
    const ::_kiv::node::KivnResponderProperties& node)
    : Base(properties, node), handler_(handler) {
    _setOperationHandler(handler);
}

// The handler is not deleted, since it belongs to whoever passed it in. It has to outlive every
// hook call that may hand a message over.
KivdtSessionNegotiationIntercepter::~KivdtSessionNegotiationIntercepter() { handler_ = nullptr; }

// The filter is never read, so a null one ends in the same exception, after the log line.
void KivdtSessionNegotiationIntercepter::exportViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter*) {
    _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
    throw ::_kiv::ipc::KivInterProcessException(CLAZZ, __LINE__);
}

void KivdtSessionNegotiationIntercepter::importViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter*) {
    _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
    throw ::_kiv::ipc::KivInterProcessException(CLAZZ, __LINE__);
}

// Phases are powers of two. A message is prepared and completed in its own phase, while COMPLETED,
// FAILED and NOTIFIED use the doubled one: the hello goes from 1 to 2, the request from 4 to 8,
// the response from 8 to 16. Phase 8 therefore means a response before sending but a request
// afterwards, which is why the hook and the message type are both checked.
int KivdtSessionNegotiationIntercepter::_stageOf(Hook hook, int phase, const Message& message) {
    switch (hook) {
    case Hook::NEXT:
    case Hook::COMPLETE:
    case Hook::FAIL:
        if (phase == 1) {
            return message.isHello() ? 1 : 0;
        }
        if (phase == 4) {
            return message.isRequest() ? 2 : 0;
        }
        // The first response is prepared in phase 2, which has no entry here, so it yields 0 and
        // stays with the session. Only the one in phase 8 belongs to the operation.
        if (phase == 8) {
            return message.isResponse() ? 2 : 0;
        }
        return 0;
    case Hook::COMPLETED:
    case Hook::FAILED:
        if (phase == 2) {
            return message.isHello() ? 1 : 0;
        }
        if (phase == 8) {
            return message.isRequest() ? 2 : 0;
        }
        if (phase == 16) {
            return message.isResponse() ? 2 : 0;
        }
        return 0;
    case Hook::NOTIFIED:
        // The welcome has a stage only when it is received; no outgoing hook yields one for it.
        if (phase == 1) {
            return message.isWelcome() ? 1 : 0;
        }
        if (phase == 2) {
            return message.isHello() ? 1 : 0;
        }
        if (phase == 8) {
            return message.isRequest() ? 2 : 0;
        }
        if (phase == 16) {
            return message.isResponse() ? 2 : 0;
        }
        return 0;
    }
    // Each enumerator returns inside the switch, so this is reached only by a value outside the
    // enumeration and then hands nothing over.
    return 0;
}

// The caller passes its own line so that the exception points to the place that needed the
// handler, not to this check.
KivdTransferSessionOperationHandler* KivdtSessionNegotiationIntercepter::_handler(int32_t line) const {
    if (handler_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, line, "An operation handler is not set.");
    }
    return handler_;
}

void KivdtSessionNegotiationIntercepter::_handOver(Hook hook, int phase, Message* message, bool parameterExchange) {
    if (!parameterExchange) {
        return;
    }
    // The stage is settled before the handler is looked up, so a missing handler raises an
    // exception only when a message is really due to it.
    const int stage = _stageOf(hook, phase, *message);
    if (stage == 0) {
        return;
    }
    KivdTransferSessionOperationHandler* handler = _handler(__LINE__);
    switch (hook) {
    case Hook::NEXT:
        handler->onNextMessage(message, stage);
        break;
    case Hook::COMPLETE:
        handler->onComplete(message, stage);
        break;
    case Hook::COMPLETED:
        handler->onCompleted(message, stage);
        break;
    case Hook::FAIL:
        handler->onFail(message, stage);
        break;
    case Hook::FAILED:
        handler->onFailed(message, stage);
        break;
    case Hook::NOTIFIED:
        handler->onNotified(message, stage);
        break;
    }
}

// Serves NEXT and NOTIFIED only; any hook other than NEXT would run the base's onNotified. Only
// KivpMessageException is absorbed, and 0 is returned even then. The null check stands outside the
// try block, so its exception reaches the caller.
int KivdtSessionNegotiationIntercepter::_guarded(Hook hook, Properties* properties, int phase, Message* message,
                                                 bool parameterExchange) {
    if (properties == nullptr || message == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    try {
        if (hook == Hook::NEXT) {
            Base::onNextMessage(properties, phase, message, parameterExchange);
        } else {
            Base::onNotified(properties, phase, message, parameterExchange);
        }
        // If the base throws, this call is skipped and the handler hears of the message only
        // through onMessageFailed below.
        _handOver(hook, phase, message, parameterExchange);
    } catch (const msg::KivpMessageException& e) {
        // Above level 2 the full message text goes to the info log; otherwise only the short text
        // is written, at debug level.
        if (KIVLogGetLevel() > 2) {
            _LUZOLogInfo(CLAZZ, 0, __LINE__, "%s", e.getMessages().c_str());
        } else {
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "%s", e.what());
        }
        // The handshake goes on, but the operation does not run with what could not travel.
        if (handler_ != nullptr) {
            // The message goes along only when it is the operation's request or response. A
            // request that fails in NEXT at phase 4 has stage 2 and is passed on, so the handler
            // can still mark it; a hello has stage 1, so null is passed.
            const bool operationMessage = parameterExchange && _stageOf(hook, phase, *message) == 2;
            // The second argument gives the direction: true for a message being written, false for
            // one being read.
            handler_->onMessageFailed(operationMessage ? message : nullptr, hook == Hook::NEXT);
        }
    }
    return 0;
}

int KivdtSessionNegotiationIntercepter::onNextMessage(Properties* properties, int phase, Message* message,
                                                      bool parameterExchange) {
    return _guarded(Hook::NEXT, properties, phase, message, parameterExchange);
}

int KivdtSessionNegotiationIntercepter::onNotified(Properties* properties, int phase, Message* message,
                                                   bool parameterExchange) {
    return _guarded(Hook::NOTIFIED, properties, phase, message, parameterExchange);
}

// Unlike onNextMessage, this and the three hooks below do not catch KivpMessageException, so a
// failure in the base or the handler reaches the caller. The base always runs first, and the
// handler is not called if it throws.
int KivdtSessionNegotiationIntercepter::onComplete(Properties* properties, int phase, Message* message,
                                                   bool parameterExchange) {
    if (properties == nullptr || message == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    Base::onComplete(properties, phase, message, parameterExchange);
    _handOver(Hook::COMPLETE, phase, message, parameterExchange);
    return 0;
}

int KivdtSessionNegotiationIntercepter::onCompleted(Properties* properties, int phase, Message* message,
                                                    bool parameterExchange) {
    if (properties == nullptr || message == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    Base::onCompleted(properties, phase, message, parameterExchange);
    _handOver(Hook::COMPLETED, phase, message, parameterExchange);
    return 0;
}

int KivdtSessionNegotiationIntercepter::onFail(Properties* properties, int phase, Message* message,
                                               bool parameterExchange) {
    if (properties == nullptr || message == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    Base::onFail(properties, phase, message, parameterExchange);
    _handOver(Hook::FAIL, phase, message, parameterExchange);
    return 0;
}

int KivdtSessionNegotiationIntercepter::onFailed(Properties* properties, int phase, Message* message,
                                                 bool parameterExchange) {
    if (properties == nullptr || message == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    Base::onFailed(properties, phase, message, parameterExchange);
    _handOver(Hook::FAILED, phase, message, parameterExchange);
    return 0;
}

// Gathers into one set the features that this transfer can lose and the server lacks, then lets
// the base settle the version from that set. The multiple connection setting is applied directly
// to the session properties and the hello on the way.
void KivdtSessionNegotiationIntercepter::_onNextMessageAfterWelcomeOverrideProtocolVersion(Properties* properties,
                                                                                           Message* message) {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "on_next_msg_after_welcome_override_proto_ver ...");
    const uint8_t peer = properties->getPeerProtocolVersion();
    std::set<int> drop;
    // Returns true when the peer lacks the feature, which is what the log lines below depend on. A
    // supported feature gives false and logs nothing.
    const auto dropFeature = [&](int feature) { return _addFeatureUnsupported(drop, feature, peer, false); };

    // These are tried whatever the node's options are, as no flag kept here depends on them.
    for (int feature : {Features::FEATURE_HELLO_PROTO_VER_EXT_FIELD_UTILIZE_, Features::FEATURE_UNAME_PROTECT_,
                        Features::FEATURE_APP_ISO_ON_SESS_NEGO_, Features::FEATURE_AUTH_RETRY_SUPPORT_,
                        Features::FEATURE_CP_DANGLING_SYMLINK_ERROR_, Features::FEATURE_LARGE_FINPUT_REMOVE_,
                        Features::FEATURE_SYMLINK_KEEP_TARGET_RELATIVE_}) {
        dropFeature(feature);
    }

    if (multipleConnectionDegreeMaximum_ == 1) {
        if (dropFeature(Features::FEATURE_MULTI_CONN_)) {
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "on_next_msg_after_welcom_override_proto_ver no_mcd");
        }
        // One connection was asked for: the server must not bond whatever it supports.
        if (message->isHello()) {
            properties->setNoMultipleConnection(true);
            // The cast relies on the isHello() check just above; another message type must not get
            // here.
            static_cast<msg::KivpHelloMessage*>(message)->setSessionFlags(SESSION_FLAG_NO_MULTIPLE_CONNECTION_);
        }
    } else if (multipleConnectionDegreeMaximum_ < 2) {
        // The maximum is 0 or less here, because 1 was taken by the branch above. No number was
        // asked for, so bonding is given up with a log line and nothing is shown on the terminal.
        if (dropFeature(Features::FEATURE_MULTI_CONN_)) {
            _LUZOLogInfo(CLAZZ, 0, __LINE__, "A bonding of connections will be disabled since the server doesn't "
                                             "support it.");
        }
    } else if (!Features::isSupported(Features::FEATURE_MULTI_CONN_, peer)) {
        // Two or more connections were asked for, so the feature is not added to the drop set and
        // the user is told instead. Nothing is thrown here.
        _KIV_CLITerminalLog(false, "%s", BONDING_UNSUPPORTED_);
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "%s", BONDING_UNSUPPORTED_);
    }

    struct Unused {
        bool notInUse;
        int feature;
        const char* line;
    };
    for (const Unused& unused : {
             Unused {noApplicationIOExtensionNotInUse_, Features::FEATURE_NO_APP_IO_EXT_,
                     "on_next_msg_after_welcom_override_proto_ver no_app_io_ext"},
             Unused {noContentTransmissionNotInUse_, Features::FEATURE_NO_CONTENT_TX_,
                     "on_next_msg_after_welcom_override_proto_ver no_no_content_tx"},
             Unused {aheadListingNotInUse_, Features::FEATURE_AHEAD_LISTING_TRANSFER_,
                     "on_next_msg_after_welcom_override_proto_ver no_ahead_listing"},
             Unused {dereferenceSourceNotInUse_, Features::FEATURE_CP_DEREF_SRC_,
                     "on_next_msg_after_welcom_override_proto_ver no_cp_deref_src"},
             Unused {noDeadSymbolicLinkNotInUse_, Features::FEATURE_TRANSFER_NO_DEAD_SYMLINK_,
                     "on_next_msg_after_welcom_override_proto_ver no_no_dead_symlink"},
         }) {
        // The flag is tested first, so a feature in use never enters the set, even when the server
        // lacks it.
        if (unused.notInUse && dropFeature(unused.feature)) {
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "%s", unused.line);
        }
    }

    // A 2.0 server in the compatible mode is offered the hello's own version.
    if (compatibleMode_ && peer == VERSION_2_0_) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "on_next_msg_after_welcom_override_proto_ver "
                                          "rsync_compat_but_server_proto_ver_2_0");
        // Leaving here discards the collected set and skips the base's override. A multiple
        // connection setting made above stays in force.
        return;
    }
    Base::_onNextMessageAfterWelcomeOverrideProtocolVersion(properties, message, drop, LABEL_);
    _LUZOLogDebug(CLAZZ, 0, __LINE__,
                  "on_next_msg_after_welcome_override_proto_ver done (serv_proto_ver=%u.%u, num_to_remove=%zu).",
                  static_cast<unsigned>(KivpProtocolVersion::getVersionNumber(peer)),
                  static_cast<unsigned>(KivpProtocolVersion::getVersionRevised(peer)), drop.size());
}

}  // namespace _kiv::driver::transfer::session
