#pragma once

#include <cstdint>
#include <set>

#include "driver/_session/kivd_single_operation_session_negotiation_intercepter.h"

namespace _kiv::node {
class KivnInitiatorChangeAttributeProperties;
}  // namespace _kiv::node

namespace _kiv::driver::chattr::session {

class KivdChangeAttributeSessionOperationHandler;

// The change-attribute operation's hook into the negotiation: the exchange of the operation's
// parameters, and before the client's Hello the features it can do without, so that an older
// server is offered a version it understands.
class KivdChangeAttributeSessionNegotiationIntercepter
    : public ::_kiv::driver::_session::KivdSingleOperationSessionNegotiationIntercepter {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::chattr::session::KivdChangeAttributeSessionNegotiationIntercepter";
    static constexpr const char* TAG_ = "sess::intercepter::chattr";

    // LuzoStdException when it cannot be allocated.
    static KivdChangeAttributeSessionNegotiationIntercepter* createInstance(
        Properties* properties, KivdChangeAttributeSessionOperationHandler* handler,
        const ::_kiv::node::KivnInitiatorChangeAttributeProperties& node, AuthenticationListener* listener);

    KivdChangeAttributeSessionNegotiationIntercepter(Properties* properties,
                                                     KivdChangeAttributeSessionOperationHandler* handler,
                                                     const ::_kiv::node::KivnInitiatorChangeAttributeProperties& node,
                                                     AuthenticationListener* listener);
    KivdChangeAttributeSessionNegotiationIntercepter(Properties* properties,
                                                     KivdChangeAttributeSessionOperationHandler* handler,
                                                     const ::_kiv::node::KivnResponderProperties& node);
    ~KivdChangeAttributeSessionNegotiationIntercepter() override = default;

protected:
    const char* _className() const override { return CLAZZ; }
    const char* _tag() const override { return TAG_; }
    bool _checksNewerBranch() const override { return true; }
    void _onOverrideOperationFeatures(Properties* properties, Message* message, std::set<int>& unsupported,
                                      uint8_t peerVersion) override;
};

}  // namespace _kiv::driver::chattr::session
