#pragma once

#include "driver/_session/kivd_session_driver.h"

namespace _kiv::driver::pwd {
class KivdPrintWorkingDirectoryInitiator;
class KivdPrintWorkingDirectoryResponder;
}  // namespace _kiv::driver::pwd

namespace _kiv::driver::pwd::session {

class KivdPrintWorkingDirectoryInitiatorSessionAdapter;
class KivdPrintWorkingDirectoryResponderSessionAdapter;

// The working-directory session's view for the driver: the two flags the client asked for and
// the binding of the driver half to its adapter. The session layer provides it.
class KivdPrintWorkingDirectorySessionManager : public ::_kiv::driver::_session::KivdSessionDriver {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::pwd::session::KivdPrintWorkingDirectorySessionManager";

    using KivdSessionDriver::KivdSessionDriver;
    ~KivdPrintWorkingDirectorySessionManager() override = default;

    virtual bool isInitiator() const = 0;
    // The serving-side adapter with the initiator bound (the caller owns it); null on a client.
    virtual KivdPrintWorkingDirectoryInitiatorSessionAdapter* bindTransactionHandler(
        ::_kiv::driver::pwd::KivdPrintWorkingDirectoryInitiator* initiator) = 0;
    // The client-side adapter with the responder bound (the caller owns it); null on a serving side.
    virtual KivdPrintWorkingDirectoryResponderSessionAdapter* bindTransactionHandler(
        ::_kiv::driver::pwd::KivdPrintWorkingDirectoryResponder* responder) = 0;
    virtual bool isLogical() const = 0;
    virtual bool isPhysical() const = 0;
};

}  // namespace _kiv::driver::pwd::session
