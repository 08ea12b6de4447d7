/*
 * Creates the rename operation's negotiation interceptor and names the one feature rename adds to
 * those an older server is spared. Both constructors only hand their arguments to the shared base
 * class, which does the negotiating and comes back through _onOverrideOperationFeatures when the
 * peer's version is weighed.
 */
#include "operations/rename/session/kivd_rename_session_negotiation_intercepter.h"

#include <new>

#include "foundation/rt/exceptions.h"
#include "operations/rename/point/kivn_initiator_rename_properties.h"
#include "operations/rename/session/kivd_rename_session_operation_handler.h"
#include "protocol/session/version/kivp_protocol_version_utility.h"

namespace _kiv::driver::rename::session {

namespace lr = ::luzo::_rt;
using Features = ::_kiv::proto::version::KivpProtocolVersionUtility;

KivdRenameSessionNegotiationIntercepter* KivdRenameSessionNegotiationIntercepter::createInstance(
    Properties* properties, KivdRenameSessionOperationHandler* handler,
    const ::_kiv::node::KivnInitiatorRenameProperties& node, AuthenticationListener* listener) {
    // The non-throwing new gives null on a failed allocation, which leaves here as a
    // LuzoStdException holding bad_alloc. What the constructor itself throws passes through
    // unchanged. No reference is kept, so the object is the caller's to delete.
    auto* intercepter =
        new (std::nothrow) KivdRenameSessionNegotiationIntercepter(properties, handler, node, listener);
    if (intercepter == nullptr) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    return intercepter;
}

KivdRenameSessionNegotiationIntercepter::KivdRenameSessionNegotiationIntercepter(
    Properties* properties, KivdRenameSessionOperationHandler* handler,
    const ::_kiv::node::KivnInitiatorRenameProperties& node, AuthenticationListener* listener)
    : KivdSingleOperationSessionNegotiationIntercepter(properties, handler, node, listener) {}

KivdRenameSessionNegotiationIntercepter::KivdRenameSessionNegotiationIntercepter(
    Properties* properties, KivdRenameSessionOperationHandler* handler,
    const ::_kiv::node::KivnResponderProperties& node)
    : KivdSingleOperationSessionNegotiationIntercepter(properties, handler, node) {}

KivdRenameSessionNegotiationIntercepter::~KivdRenameSessionNegotiationIntercepter() = default;

void KivdRenameSessionNegotiationIntercepter::_onOverrideOperationFeatures(Properties*, Message*,
                                                                           std::set<int>& unsupported,
                                                                           uint8_t peerVersion) {
    // Adds to the set the caller passed in and leaves its other entries alone. Only the peer's
    // version goes into the decision, not the node's options or sources.
    _addFeatureUnsupported(unsupported, Features::FEATURE_SYMLINK_KEEP_TARGET_RELATIVE_, peerVersion, false);
}

}  // namespace _kiv::driver::rename::session
