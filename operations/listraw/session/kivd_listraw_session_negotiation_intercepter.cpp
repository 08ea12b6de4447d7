#include "operations/listraw/session/kivd_listraw_session_negotiation_intercepter.h"

#include <new>

#include "foundation/rt/exceptions.h"
#include "operations/listraw/point/kivn_initiator_list_raw_properties.h"
#include "operations/listraw/session/kivd_listraw_session_operation_handler.h"
#include "protocol/session/version/kivp_protocol_version_utility.h"

namespace _kiv::driver::listraw::session {

namespace lr = ::luzo::_rt;
using Features = ::_kiv::proto::version::KivpProtocolVersionUtility;

KivdListRawSessionNegotiationIntercepter* KivdListRawSessionNegotiationIntercepter::createInstance(
    Properties* properties, KivdListRawSessionOperationHandler* handler,
    const ::_kiv::node::KivnInitiatorListRawProperties& node, AuthenticationListener* listener) {
    auto* intercepter =
        new (std::nothrow) KivdListRawSessionNegotiationIntercepter(properties, handler, node, listener);
    if (intercepter == nullptr) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    return intercepter;
}

KivdListRawSessionNegotiationIntercepter::KivdListRawSessionNegotiationIntercepter(
    Properties* properties, KivdListRawSessionOperationHandler* handler,
    const ::_kiv::node::KivnInitiatorListRawProperties& node, AuthenticationListener* listener)
    : KivdSingleOperationSessionNegotiationIntercepter(properties, handler, node, listener) {}

KivdListRawSessionNegotiationIntercepter::KivdListRawSessionNegotiationIntercepter(
    Properties* properties, KivdListRawSessionOperationHandler* handler,
    const ::_kiv::node::KivnResponderProperties& node)
    : KivdSingleOperationSessionNegotiationIntercepter(properties, handler, node) {}

void KivdListRawSessionNegotiationIntercepter::_onOverrideOperationFeatures(Properties*, Message*,
                                                                            std::set<int>& unsupported,
                                                                            uint8_t peerVersion) {
    // Listing makes no links: keeping their targets relative does not matter.
    _addFeatureUnsupported(unsupported, Features::FEATURE_SYMLINK_KEEP_TARGET_RELATIVE_, peerVersion, true);
}

}  // namespace _kiv::driver::listraw::session
