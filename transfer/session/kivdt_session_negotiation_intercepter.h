#pragma once

#include <cstdint>

#include "driver/_session/kivd_session_negotiation_intercepter.h"

namespace _kiv::node {
class KivnInitiatorTransferProperties;
class KivnResponderProperties;
}  // namespace _kiv::node

namespace _kiv::driver::transfer::session {

class KivdTransferSessionOperationHandler;

// The transfer's hook into the session handshake. After the base's own work in every hook it
// hands the messages that carry the transfer's parameters to the transfer operation handler
// (stage 1 the welcome and the hello, stage 2 the request and the response), and on the client,
// just before the hello, it collects the features this transfer can do without when the server
// lacks them, so that the hello advertises a version an older server accepts, and settles a
// bonding of connections the server cannot provide.
class KivdtSessionNegotiationIntercepter : public ::_kiv::driver::_session::KivdSessionNegotiationIntercepter {
public:
    // The name its failures and log lines carry.
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::KivdtSessionNegotiationIntercepter";
    static constexpr const char* LABEL_ = "sess::intercepter::transfer";
    static constexpr const char* BONDING_UNSUPPORTED_ =
        "The server doesn't support a bonding of connections. Please use --mcd=1 or remove the option to continue.";
    // Session flag of the hello: no multiple connection.
    static constexpr uint8_t SESSION_FLAG_NO_MULTIPLE_CONNECTION_ = 0x02;
    static constexpr uint8_t VERSION_2_0_ = 0x10;

    // The listener may be null. Raises LuzoStdException when memory runs out.
    static KivdtSessionNegotiationIntercepter* createInstance(
        Properties* properties, KivdTransferSessionOperationHandler* handler,
        const ::_kiv::node::KivnInitiatorTransferProperties& node, AuthenticationListener* listener);
    // Serving form: hands the client's hello and request to the serving operation handler and
    // its response back; the version override before the hello is the client's only and stays
    // idle here.
    KivdtSessionNegotiationIntercepter(Properties* properties, KivdTransferSessionOperationHandler* handler,
                                       const ::_kiv::node::KivnResponderProperties& node);
    ~KivdtSessionNegotiationIntercepter() override;

    // Never handed to another process: both raise KivInterProcessException.
    void exportViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter* filter) override;
    void importViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter* filter) override;

    int onNextMessage(Properties* properties, int phase, Message* message, bool parameterExchange) override;
    int onComplete(Properties* properties, int phase, Message* message, bool parameterExchange) override;
    int onCompleted(Properties* properties, int phase, Message* message, bool parameterExchange) override;
    int onFail(Properties* properties, int phase, Message* message, bool parameterExchange) override;
    int onFailed(Properties* properties, int phase, Message* message, bool parameterExchange) override;
    int onNotified(Properties* properties, int phase, Message* message, bool parameterExchange) override;

    void _onNextMessageAfterWelcomeOverrideProtocolVersion(Properties* properties, Message* message) override;

private:
    KivdtSessionNegotiationIntercepter(Properties* properties, KivdTransferSessionOperationHandler* handler,
                                       const ::_kiv::node::KivnInitiatorTransferProperties& node,
                                       AuthenticationListener* listener);

    enum class Hook { NEXT, COMPLETE, COMPLETED, FAIL, FAILED, NOTIFIED };
    // The stage with which the hook hands this message over in this phase, 0 when it does not.
    static int _stageOf(Hook hook, int phase, const Message& message);
    KivdTransferSessionOperationHandler* _handler(int32_t line) const;
    void _handOver(Hook hook, int phase, Message* message, bool parameterExchange);
    // The hook's own work, a KivpMessageException logged and turned into the operation's failure.
    int _guarded(Hook hook, Properties* properties, int phase, Message* message, bool parameterExchange);

    KivdTransferSessionOperationHandler* handler_ = nullptr;
    bool compatibleMode_ = false;
    int32_t multipleConnectionDegreeMaximum_ = 0;
    bool noApplicationIOExtensionNotInUse_ = false;
    bool noContentTransmissionNotInUse_ = false;
    bool aheadListingNotInUse_ = false;
    bool dereferenceSourceNotInUse_ = false;
    bool noDeadSymbolicLinkNotInUse_ = false;
};

}  // namespace _kiv::driver::transfer::session
