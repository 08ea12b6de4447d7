#pragma once

#include <cstdint>
#include <set>

#include "driver/_session/kivd_single_operation_session_negotiation_intercepter.h"

namespace _kiv::node {
class KivnInitiatorPrintWorkingDirectoryProperties;
}  // namespace _kiv::node

namespace _kiv::driver::pwd::session {

class KivdPrintWorkingDirectorySessionOperationHandler;

// The working-directory operation's hook into the negotiation: the exchange of the operation's
// parameters, and before the client's Hello the features it can do without, so that an older
// server is offered a version it understands.
class KivdPrintWorkingDirectorySessionNegotiationIntercepter
    : public ::_kiv::driver::_session::KivdSingleOperationSessionNegotiationIntercepter {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::pwd::session::KivdPrintWorkingDirectorySessionNegotiationIntercepter";
    static constexpr const char* TAG_ = "sess::intercepter::pwd";

    // LuzoStdException when it cannot be allocated.
    static KivdPrintWorkingDirectorySessionNegotiationIntercepter* createInstance(
        Properties* properties, KivdPrintWorkingDirectorySessionOperationHandler* handler,
        const ::_kiv::node::KivnInitiatorPrintWorkingDirectoryProperties& node, AuthenticationListener* listener);

    KivdPrintWorkingDirectorySessionNegotiationIntercepter(Properties* properties,
                                                     KivdPrintWorkingDirectorySessionOperationHandler* handler,
                                                     const ::_kiv::node::KivnInitiatorPrintWorkingDirectoryProperties& node,
                                                     AuthenticationListener* listener);
    KivdPrintWorkingDirectorySessionNegotiationIntercepter(Properties* properties,
                                                     KivdPrintWorkingDirectorySessionOperationHandler* handler,
                                                     const ::_kiv::node::KivnResponderProperties& node);
    ~KivdPrintWorkingDirectorySessionNegotiationIntercepter() override = default;

protected:
    const char* _className() const override { return CLAZZ; }
    const char* _tag() const override { return TAG_; }
    bool _checksNewerBranch() const override { return true; }
    void _onOverrideOperationFeatures(Properties* properties, Message* message, std::set<int>& unsupported,
                                      uint8_t peerVersion) override;
};

}  // namespace _kiv::driver::pwd::session
