#pragma once

#include <cstdint>
#include <set>

#include "driver/_session/kivd_single_operation_session_negotiation_intercepter.h"

namespace _kiv::node {
class KivnInitiatorLinkProperties;
}  // namespace _kiv::node

namespace _kiv::driver::link::session {

class KivdLinkSessionOperationHandler;

// The link operation's hook into the negotiation. Besides the exchange of the operation's
// parameters it decides, before the client's Hello goes out, whether relative symbolic-link
// targets must be expanded because the server cannot keep them relative.
class KivdLinkSessionNegotiationIntercepter
    : public ::_kiv::driver::_session::KivdSingleOperationSessionNegotiationIntercepter {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::link::session::KivdLinkSessionNegotiationIntercepter";
    static constexpr const char* TAG_ = "sess::intercepter::link";

    // LuzoStdException when it cannot be allocated.
    static KivdLinkSessionNegotiationIntercepter* createInstance(Properties* properties,
                                                                 KivdLinkSessionOperationHandler* handler,
                                                                 const ::_kiv::node::KivnInitiatorLinkProperties& node,
                                                                 AuthenticationListener* listener);

    KivdLinkSessionNegotiationIntercepter(Properties* properties, KivdLinkSessionOperationHandler* handler,
                                          const ::_kiv::node::KivnInitiatorLinkProperties& node,
                                          AuthenticationListener* listener);
    KivdLinkSessionNegotiationIntercepter(Properties* properties, KivdLinkSessionOperationHandler* handler,
                                          const ::_kiv::node::KivnResponderProperties& node);
    ~KivdLinkSessionNegotiationIntercepter() override;

protected:
    const char* _className() const override { return CLAZZ; }
    const char* _tag() const override { return TAG_; }
    void _onOverrideOperationFeatures(Properties* properties, Message* message, std::set<int>& unsupported,
                                      uint8_t peerVersion) override;

private:
    bool _needToSetSymlinkTargetExpandRelativeToAbsolute(uint8_t peerVersion) const;
    KivdLinkSessionOperationHandler* _linkHandler(int line) const;

    KivdLinkSessionOperationHandler* handler_ = nullptr;
};

}  // namespace _kiv::driver::link::session
