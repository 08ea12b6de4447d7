#include "library/terminal/kiv_terminal.h"

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"

namespace kiv::terminal {

namespace lr = luzo::_rt;

KivTerminal* KivTerminal::createInstance(const KivTerminalProperties&) {
    _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
    throw lr::LuzoRuntimeException(CLAZZ, __LINE__);
}

KivTerminal::~KivTerminal() { spi_ = nullptr; }

void KivTerminal::connect(const KivTerminalConnectProperties&, ::kiv::interaction::KivSecurityInteractionHandler*,
                          ::kiv::evt::session::KivConnectionEventListener*,
                          ::kiv::evt::session::KivSessionEventListener*,
                          ::kiv::evt::session::KivAuthenticationEventListener*,
                          ::kiv::evt::session::KivOperationEventListener*, ::kiv::stat::KivTcpStatisticsListener*,
                          ::kiv::stat::KivQwtpStatisticsListener*, ::kiv::stat::KivWsStatisticsListener*,
                          ::kiv::stat::KivApplicationStatisticsListener*) {
    _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
    throw lr::LuzoRuntimeException(CLAZZ, __LINE__);
}

::kiv::_spi::KivTerminalSpi& KivTerminal::_checkSpi() const {
    if (spi_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return *spi_;
}

bool KivTerminal::isWorking() { return spi_ != nullptr && spi_->isWorking(); }

void KivTerminal::updateBandwidthManagement(int64_t send, int64_t recv, int64_t sendConnection,
                                            int64_t recvConnection) {
    if (spi_ != nullptr) {
        spi_->updateBandwidthManagement(send, recv, sendConnection, recvConnection);
    }
}

void KivTerminal::close() {
    if (spi_ != nullptr) {
        spi_->close();
    }
}

KivTerminalOperation* KivTerminal::createOperation(const KivTerminalOperationProperties& properties) {
    return _checkSpi().createOperation(properties);
}

void KivTerminal::abort(uint16_t reason) { _checkSpi().abort(reason); }

void KivTerminal::onAbort(uint16_t reason) {
    if (spi_ != nullptr) {
        spi_->onAbort(reason);
    }
}

uint8_t KivTerminal::getExitCode() { return _checkSpi().getExitCode(); }

uint16_t KivTerminal::getReason() { return _checkSpi().getReason(); }

}  // namespace kiv::terminal
