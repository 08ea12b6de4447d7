#include "operations/pwd/session/kivd_pwd_session_negotiation_intercepter.h"

#include <new>

#include "foundation/rt/exceptions.h"
#include "operations/pwd/point/kivn_initiator_print_working_directory_properties.h"
#include "operations/pwd/session/kivd_pwd_session_operation_handler.h"
#include "protocol/session/version/kivp_protocol_version_utility.h"

namespace _kiv::driver::pwd::session {

namespace lr = ::luzo::_rt;
using Features = ::_kiv::proto::version::KivpProtocolVersionUtility;

KivdPrintWorkingDirectorySessionNegotiationIntercepter* KivdPrintWorkingDirectorySessionNegotiationIntercepter::createInstance(
    Properties* properties, KivdPrintWorkingDirectorySessionOperationHandler* handler,
    const ::_kiv::node::KivnInitiatorPrintWorkingDirectoryProperties& node, AuthenticationListener* listener) {
    auto* intercepter =
        new (std::nothrow) KivdPrintWorkingDirectorySessionNegotiationIntercepter(properties, handler, node, listener);
    if (intercepter == nullptr) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    return intercepter;
}

KivdPrintWorkingDirectorySessionNegotiationIntercepter::KivdPrintWorkingDirectorySessionNegotiationIntercepter(
    Properties* properties, KivdPrintWorkingDirectorySessionOperationHandler* handler,
    const ::_kiv::node::KivnInitiatorPrintWorkingDirectoryProperties& node, AuthenticationListener* listener)
    : KivdSingleOperationSessionNegotiationIntercepter(properties, handler, node, listener) {}

KivdPrintWorkingDirectorySessionNegotiationIntercepter::KivdPrintWorkingDirectorySessionNegotiationIntercepter(
    Properties* properties, KivdPrintWorkingDirectorySessionOperationHandler* handler,
    const ::_kiv::node::KivnResponderProperties& node)
    : KivdSingleOperationSessionNegotiationIntercepter(properties, handler, node) {}

void KivdPrintWorkingDirectorySessionNegotiationIntercepter::_onOverrideOperationFeatures(Properties*, Message*,
                                                                                    std::set<int>& unsupported,
                                                                                    uint8_t peerVersion) {
    // No links are made here: keeping their targets relative does not matter.
    _addFeatureUnsupported(unsupported, Features::FEATURE_SYMLINK_KEEP_TARGET_RELATIVE_, peerVersion, true);
}

}  // namespace _kiv::driver::pwd::session
