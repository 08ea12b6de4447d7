#include "operations/link/session/kivd_link_session_negotiation_intercepter.h"

#include <new>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "operations/link/point/kivn_initiator_link_properties.h"
#include "operations/link/session/kivd_link_session_operation_handler.h"
#include "protocol/messages/kivp_hello_message.h"
#include "protocol/session/version/kivp_protocol_version_utility.h"

namespace _kiv::driver::link::session {

namespace lr = ::luzo::_rt;
using Features = ::_kiv::proto::version::KivpProtocolVersionUtility;

KivdLinkSessionNegotiationIntercepter* KivdLinkSessionNegotiationIntercepter::createInstance(
    Properties* properties, KivdLinkSessionOperationHandler* handler,
    const ::_kiv::node::KivnInitiatorLinkProperties& node, AuthenticationListener* listener) {
    auto* intercepter = new (std::nothrow) KivdLinkSessionNegotiationIntercepter(properties, handler, node, listener);
    if (intercepter == nullptr) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    return intercepter;
}

KivdLinkSessionNegotiationIntercepter::KivdLinkSessionNegotiationIntercepter(
    Properties* properties, KivdLinkSessionOperationHandler* handler,
    const ::_kiv::node::KivnInitiatorLinkProperties& node, AuthenticationListener* listener)
    : KivdSingleOperationSessionNegotiationIntercepter(properties, handler, node, listener), handler_(handler) {}

KivdLinkSessionNegotiationIntercepter::KivdLinkSessionNegotiationIntercepter(
    Properties* properties, KivdLinkSessionOperationHandler* handler, const ::_kiv::node::KivnResponderProperties& node)
    : KivdSingleOperationSessionNegotiationIntercepter(properties, handler, node), handler_(handler) {}

KivdLinkSessionNegotiationIntercepter::~KivdLinkSessionNegotiationIntercepter() { handler_ = nullptr; }

KivdLinkSessionOperationHandler* KivdLinkSessionNegotiationIntercepter::_linkHandler(int line) const {
    if (handler_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, line, "No operation handler is bound.");
    }
    return handler_;
}

bool KivdLinkSessionNegotiationIntercepter::_needToSetSymlinkTargetExpandRelativeToAbsolute(
    uint8_t peerVersion) const {
    const KivdLinkSessionOperationHandler* handler = _linkHandler(__LINE__);
    return !handler->getSymlinkTargetExpandRelativeToAbsolute() &&
           handler->getSymlinkTargetAcceptExpandRelativeToAbsolute() &&
           !Features::isSupported(Features::FEATURE_SYMLINK_KEEP_TARGET_RELATIVE_, peerVersion);
}

void KivdLinkSessionNegotiationIntercepter::_onOverrideOperationFeatures(Properties*, Message* message,
                                                                         std::set<int>& unsupported,
                                                                         uint8_t peerVersion) {
    KivdLinkSessionOperationHandler* handler = _linkHandler(__LINE__);
    const bool relative = handler->hasRelativeSource();
    _LUZOLogDebug(CLAZZ, 0, __LINE__,
                  "on_next_msg_after_welcome_override_proto_version symlink_target_expand_relative=%d relative_src=%d",
                  handler->getSymlinkTargetExpandRelativeToAbsolute() ? 1 : 0, relative ? 1 : 0);
    if (message->isHello() && relative && _needToSetSymlinkTargetExpandRelativeToAbsolute(peerVersion)) {
        handler->setSymlinkTargetExpandRelativeToAbsolute(true);
        // The Hello was built from the option word before the decision.
        static_cast<::_kiv::proto::msg::KivpHelloMessage*>(message)->setOptions(
            KivdLinkSessionOperationHandler::OPT_SYMLINK_TARGET_EXPAND_RELATIVE_);
        _LUZOLogDebug(CLAZZ, 0, __LINE__,
                      "on_next_msg_after_welcome_override_proto_version symlink_target_expand_relative set");
    }
    if (handler->getSymlinkTargetExpandRelativeToAbsolute() || !relative) {
        if (_addFeatureUnsupported(unsupported, Features::FEATURE_SYMLINK_KEEP_TARGET_RELATIVE_, peerVersion, false)) {
            _LUZOLogDebug(CLAZZ, 0, __LINE__,
                          "on_next_msg_after_welcome_override_proto_version no_symlink_keep_target_relative_feature");
        }
    }
}

}  // namespace _kiv::driver::link::session
