#pragma once

#include <cstdint>
#include <set>

#include "driver/_session/kivd_single_operation_session_negotiation_intercepter.h"

namespace _kiv::node {
class KivnInitiatorListRawProperties;
}  // namespace _kiv::node

namespace _kiv::driver::listraw::session {

class KivdListRawSessionOperationHandler;

// The raw-listing operation's hook into the negotiation: the exchange of the operation's
// parameters, and before the client's Hello the features it can do without, so that an older
// server is offered a version it understands.
class KivdListRawSessionNegotiationIntercepter
    : public ::_kiv::driver::_session::KivdSingleOperationSessionNegotiationIntercepter {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::listraw::session::KivdListRawSessionNegotiationIntercepter";
    static constexpr const char* TAG_ = "sess::intercepter::listraw";

    // LuzoStdException when it cannot be allocated.
    static KivdListRawSessionNegotiationIntercepter* createInstance(
        Properties* properties, KivdListRawSessionOperationHandler* handler,
        const ::_kiv::node::KivnInitiatorListRawProperties& node, AuthenticationListener* listener);

    KivdListRawSessionNegotiationIntercepter(Properties* properties, KivdListRawSessionOperationHandler* handler,
                                             const ::_kiv::node::KivnInitiatorListRawProperties& node,
                                             AuthenticationListener* listener);
    KivdListRawSessionNegotiationIntercepter(Properties* properties, KivdListRawSessionOperationHandler* handler,
                                             const ::_kiv::node::KivnResponderProperties& node);
    ~KivdListRawSessionNegotiationIntercepter() override = default;

protected:
    const char* _className() const override { return CLAZZ; }
    const char* _tag() const override { return TAG_; }
    bool _checksNewerBranch() const override { return true; }
    void _onOverrideOperationFeatures(Properties* properties, Message* message, std::set<int>& unsupported,
                                      uint8_t peerVersion) override;
};

}  // namespace _kiv::driver::listraw::session
