#pragma once

#include <cstdint>
#include <memory>

#include "protocol/session/kivp_session_operation_handler.h"
#include "protocol/session/records/kivn_handlers.h"
#include "protocol/session/records/kivn_listeners.h"

namespace _kiv::node {
class KivnInitiatorProperties;
class KivnResponderProperties;
}  // namespace _kiv::node

namespace _kiv::driver::_session {

// The operation handler as the drivers see it: adds the operation's option word (a joined
// operation keeps its own, the session-level operation uses the session's), the client's
// listener and handler bundles (owned) and the abort reason the driver stamps on outgoing
// messages. Each driver's operation handler derives from it.
class KivdSessionOperationHandler : public ::_kiv::proto::KivpSessionOperationHandler {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::_session::KivdSessionOperationHandler";

    static constexpr uint32_t OPTION_NO_APPLICATION_IO_ = 0x80000000U;
    static constexpr uint32_t OPTION_VALIDATE_DOCUMENT_POINT_IN_CANONICAL_ = 0x20000000U;

    KivdSessionOperationHandler();
    // The client's handler; takes over both bundles (either may be null).
    KivdSessionOperationHandler(bool negotiated, uint16_t sequence, uint8_t type, bool responder,
                                ::_kiv::proto::KivpSessionProperties* properties,
                                ::_kiv::proto::KivpSessionHandler* handler,
                                ::_kiv::driver::KivdStringConverter* converter,
                                const ::_kiv::node::KivnInitiatorProperties& nodeProperties,
                                ::_kiv::node::KivnListeners* listeners, ::_kiv::node::KivnHandlers* handlers);
    // The serving side's handler: no bundles.
    KivdSessionOperationHandler(bool negotiated, uint16_t sequence, uint8_t type, bool responder,
                                ::_kiv::proto::KivpSessionProperties* properties,
                                ::_kiv::proto::KivpSessionHandler* handler,
                                ::_kiv::driver::KivdStringConverter* converter,
                                const ::_kiv::node::KivnResponderProperties& nodeProperties);
    ~KivdSessionOperationHandler() override;

    virtual bool isInitiator() const = 0;

    bool isValidateDocumentPointInCanonical() const { return _hasOptions(OPTION_VALIDATE_DOCUMENT_POINT_IN_CANONICAL_); }

    ::_kiv::node::KivnListeners::AuthenticationListener* getAuthenticationEventListener() const;
    ::_kiv::node::KivnListeners::ConnectionListener* getConnectionEventListener() const;
    ::_kiv::node::KivnListeners::HostnameResolutionListener* getHostnameResolutionEventListener() const;
    ::_kiv::node::KivnListeners::MessageListener* getMessageEventListener() const;
    ::_kiv::node::KivnListeners::OperationListener* getOperationEventListener() const;
    ::_kiv::node::KivnListeners::SocketStatisticsListener* getSocketStatisticsListener() const;
    ::_kiv::node::KivnListeners::QwtpStatisticsListener* getQwtpStatisticsListener() const;
    ::_kiv::node::KivnListeners::WebSocketStatisticsListener* getWebSocketStatisticsListener() const;
    ::_kiv::node::KivnApplicationStatisticsListener* getApplicationStatisticsListener() const;
    ::_kiv::node::KivnHandlers::KnownHostsKeyConfirmationHandler* getKnownHostsKeyConfirmationEventHandler() const;
    ::_kiv::node::KivnHandlers::PassphraseInputHandler* getPassphraseInputEventHandler() const;
    ::_kiv::node::KivnHandlers::UsernameInputHandler* getUsernameInputEventHandler() const;

    uint16_t _getAbortReason() const { return driverAbortReason_; }
    void _loadAbortReason(uint16_t reason) { driverAbortReason_ = reason; }
    // Kept only while the session is established or its authentication has not failed.
    void _setupAbortReason(uint16_t reason);
    // Stamps the stored reason on a message that carries none (or reason 0).
    void _setupAbort(::_kiv::proto::msg::KivpMessage* message) const;

protected:
    // The own word for an operation with a sequence, else the session's.
    bool _hasOptions(uint32_t bits) const;
    void _setOptions(uint16_t sequence, uint32_t bits, bool on);
    void _setSessionPropertiesOptions(uint32_t bits, bool on);
    void __setOptions(uint32_t bits) { options_ |= bits; }
    void __clearOptions(uint32_t bits) { options_ &= ~bits; }
    bool __hasOptions(uint32_t bits) const { return (options_ & bits) == bits; }
    // Only for an operation with a sequence; LuzoIllegalStateException otherwise.
    uint32_t _getOptionsAsInt() const;
    void _setOptionsAsInt(uint32_t options);

private:
    void _checkOwnOptions(int line) const;

    uint16_t driverAbortReason_ = 0;
    std::unique_ptr<::_kiv::node::KivnListeners> listeners_;
    std::unique_ptr<::_kiv::node::KivnHandlers> handlers_;
    uint32_t options_ = 0;
};

}  // namespace _kiv::driver::_session
