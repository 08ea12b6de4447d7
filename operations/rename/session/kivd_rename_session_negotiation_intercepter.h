#pragma once

#include <cstdint>
#include <set>

#include "driver/_session/kivd_single_operation_session_negotiation_intercepter.h"

namespace _kiv::node {
class KivnInitiatorRenameProperties;
}  // namespace _kiv::node

namespace _kiv::driver::rename::session {

class KivdRenameSessionOperationHandler;

// The rename operation's hook into the negotiation: the exchange of the operation's parameters,
// and the features an older server is spared, among them always keeping relative link targets,
// which a rename never needs. It writes nothing into the Hello itself.
class KivdRenameSessionNegotiationIntercepter
    : public ::_kiv::driver::_session::KivdSingleOperationSessionNegotiationIntercepter {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::rename::session::KivdRenameSessionNegotiationIntercepter";
    static constexpr const char* TAG_ = "sess::intercepter::rename";

    // LuzoStdException when it cannot be allocated.
    static KivdRenameSessionNegotiationIntercepter* createInstance(
        Properties* properties, KivdRenameSessionOperationHandler* handler,
        const ::_kiv::node::KivnInitiatorRenameProperties& node, AuthenticationListener* listener);

    KivdRenameSessionNegotiationIntercepter(Properties* properties, KivdRenameSessionOperationHandler* handler,
                                            const ::_kiv::node::KivnInitiatorRenameProperties& node,
                                            AuthenticationListener* listener);
    KivdRenameSessionNegotiationIntercepter(Properties* properties, KivdRenameSessionOperationHandler* handler,
                                            const ::_kiv::node::KivnResponderProperties& node);
    ~KivdRenameSessionNegotiationIntercepter() override;

protected:
    const char* _className() const override { return CLAZZ; }
    const char* _tag() const override { return TAG_; }
    void _onOverrideOperationFeatures(Properties* properties, Message* message, std::set<int>& unsupported,
                                      uint8_t peerVersion) override;
};

}  // namespace _kiv::driver::rename::session
