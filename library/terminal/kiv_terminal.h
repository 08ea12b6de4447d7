#pragma once

#include <cstdint>

#include "library/spi/kiv_operation_spi.h"
#include "library/terminal/kiv_terminal_abort_options.h"
#include "library/terminal/kiv_terminal_operation.h"
#include "library/terminal/kiv_terminal_operation_properties.h"
#include "library/terminal/kiv_terminal_properties.h"

namespace kiv::terminal {

// Runs several operations over one connection to a server. The programs carry no provider for it:
// creating and connecting a terminal always fail. The provider is not the terminal's to delete.
class KivTerminal {
public:
    static constexpr const char* CLAZZ = "kiv::terminal::KivTerminal";

    // Logs "Internal error." and raises LuzoRuntimeException: no provider can be made.
    static KivTerminal* createInstance(const KivTerminalProperties& properties);

    virtual ~KivTerminal();

    virtual bool isWorking();
    // Logs "Internal error." and raises LuzoRuntimeException: no provider can be made.
    virtual void connect(const KivTerminalConnectProperties& properties,
                         ::kiv::interaction::KivSecurityInteractionHandler* securityHandler,
                         ::kiv::evt::session::KivConnectionEventListener* connectionListener,
                         ::kiv::evt::session::KivSessionEventListener* sessionListener,
                         ::kiv::evt::session::KivAuthenticationEventListener* authenticationListener,
                         ::kiv::evt::session::KivOperationEventListener* operationListener,
                         ::kiv::stat::KivTcpStatisticsListener* tcpStatisticsListener,
                         ::kiv::stat::KivQwtpStatisticsListener* qwtpStatisticsListener,
                         ::kiv::stat::KivWsStatisticsListener* wsStatisticsListener,
                         ::kiv::stat::KivApplicationStatisticsListener* applicationStatisticsListener);
    virtual void updateBandwidthManagement(int64_t send, int64_t recv, int64_t sendConnection,
                                           int64_t recvConnection);
    virtual void close();
    // A new operation of the settings' kind with its own provider; the caller owns it.
    virtual KivTerminalOperation* createOperation(const KivTerminalOperationProperties& properties);

    void abort(uint16_t reason);
    void onAbort(uint16_t reason);
    uint8_t getExitCode();
    uint16_t getReason();

protected:
    // A provider-backed terminal hands in its provider, which stays its own.
    explicit KivTerminal(::kiv::_spi::KivTerminalSpi* spi = nullptr) : spi_(spi) {}

private:
    KivTerminal(const KivTerminal&) = delete;
    KivTerminal& operator=(const KivTerminal&) = delete;

    ::kiv::_spi::KivTerminalSpi& _checkSpi() const;

    // Not owned; nothing in the system sets one.
    ::kiv::_spi::KivTerminalSpi* spi_ = nullptr;
};

}  // namespace kiv::terminal
