#pragma once

#include <cstdint>
#include <set>

#include "driver/_session/kivd_session_negotiation_intercepter.h"

namespace _kiv::driver::_session {

class KivdSingleOperationSessionOperationHandler;

// The negotiation interceptor of a single-operation program: it hands the messages of the
// operation-parameter exchange (the client's request, the server's second response) to the
// operation's handler, and before the client's Hello goes out it settles which features the
// operation can do without, so that an older server is offered a version it understands. The
// Hello itself never reaches the handler: the option bits travel in the session's option word.
class KivdSingleOperationSessionNegotiationIntercepter : public KivdSessionNegotiationIntercepter {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::_session::KivdSingleOperationSessionNegotiationIntercepter";

    // The stage the handler is called with.
    static constexpr int STAGE_OPERATION_ = 2;

    ~KivdSingleOperationSessionNegotiationIntercepter() override;

    // Never handed to another process.
    void exportViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter* filter) override;
    void importViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter* filter) override;

    // Null properties or message: LuzoNullPointerException (onNotify only logs). A message of
    // the operation-parameter exchange goes on to the handler; without one
    // LuzoIllegalStateException.
    int onNextMessage(Properties* properties, int phase, Message* message, bool parameterExchange) override;
    int onComplete(Properties* properties, int phase, Message* message, bool parameterExchange) override;
    int onCompleted(Properties* properties, int phase, Message* message, bool parameterExchange) override;
    int onFail(Properties* properties, int phase, Message* message, bool parameterExchange) override;
    int onFailed(Properties* properties, int phase, Message* message, bool parameterExchange) override;
    int onNotified(Properties* properties, int phase, Message* message, bool parameterExchange) override;

    void _onNextMessageAfterWelcomeOverrideProtocolVersion(Properties* properties, Message* message) override;

protected:
    KivdSingleOperationSessionNegotiationIntercepter(Properties* properties,
                                                     KivdSingleOperationSessionOperationHandler* handler,
                                                     const ::_kiv::node::KivnInitiatorProperties& node,
                                                     AuthenticationListener* listener);
    KivdSingleOperationSessionNegotiationIntercepter(Properties* properties,
                                                     KivdSingleOperationSessionOperationHandler* handler,
                                                     const ::_kiv::node::KivnResponderProperties& node);

    virtual const char* _className() const = 0;
    // The tag of the version override's DEBUG lines.
    virtual const char* _tag() const = 0;
    // Whether a common feature that came in a newer branch also counts as unsupported.
    virtual bool _checksNewerBranch() const { return false; }
    // The operation's own part of the feature decision, after the common features are in the set.
    virtual void _onOverrideOperationFeatures(Properties*, Message*, std::set<int>&, uint8_t) {}

    KivdSingleOperationSessionOperationHandler* _checkHandler(int line) const;

private:
    void _checkArguments(Properties* properties, Message* message, int line) const;

    KivdSingleOperationSessionOperationHandler* handler_ = nullptr;
};

}  // namespace _kiv::driver::_session
