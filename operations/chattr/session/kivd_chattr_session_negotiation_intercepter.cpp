#include "operations/chattr/session/kivd_chattr_session_negotiation_intercepter.h"

#include <new>

#include "foundation/rt/exceptions.h"
#include "operations/chattr/point/kivn_initiator_change_attribute_properties.h"
#include "operations/chattr/session/kivd_chattr_session_operation_handler.h"
#include "protocol/session/version/kivp_protocol_version_utility.h"

namespace _kiv::driver::chattr::session {

namespace lr = ::luzo::_rt;
using Features = ::_kiv::proto::version::KivpProtocolVersionUtility;

KivdChangeAttributeSessionNegotiationIntercepter* KivdChangeAttributeSessionNegotiationIntercepter::createInstance(
    Properties* properties, KivdChangeAttributeSessionOperationHandler* handler,
    const ::_kiv::node::KivnInitiatorChangeAttributeProperties& node, AuthenticationListener* listener) {
    auto* intercepter =
        new (std::nothrow) KivdChangeAttributeSessionNegotiationIntercepter(properties, handler, node, listener);
    if (intercepter == nullptr) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    return intercepter;
}

KivdChangeAttributeSessionNegotiationIntercepter::KivdChangeAttributeSessionNegotiationIntercepter(
    Properties* properties, KivdChangeAttributeSessionOperationHandler* handler,
    const ::_kiv::node::KivnInitiatorChangeAttributeProperties& node, AuthenticationListener* listener)
    : KivdSingleOperationSessionNegotiationIntercepter(properties, handler, node, listener) {}

KivdChangeAttributeSessionNegotiationIntercepter::KivdChangeAttributeSessionNegotiationIntercepter(
    Properties* properties, KivdChangeAttributeSessionOperationHandler* handler,
    const ::_kiv::node::KivnResponderProperties& node)
    : KivdSingleOperationSessionNegotiationIntercepter(properties, handler, node) {}

void KivdChangeAttributeSessionNegotiationIntercepter::_onOverrideOperationFeatures(Properties*, Message*,
                                                                                    std::set<int>& unsupported,
                                                                                    uint8_t peerVersion) {
    // Links are never made here: keeping their targets relative does not matter.
    _addFeatureUnsupported(unsupported, Features::FEATURE_SYMLINK_KEEP_TARGET_RELATIVE_, peerVersion, true);
}

}  // namespace _kiv::driver::chattr::session
