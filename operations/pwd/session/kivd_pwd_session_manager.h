#pragma once

#include "driver/_session/kivd_single_operation_session_manager.h"
#include "protocol/session/kfmp_sess_driver.h"

namespace _kiv::driver::pwd {
class KivdPrintWorkingDirectoryInitiator;
class KivdPrintWorkingDirectoryResponder;
}  // namespace _kiv::driver::pwd

namespace _kiv::driver::_session {
class KivdSessionNegotiationIntercepter;
}  // namespace _kiv::driver::_session

namespace _kiv::driver::pwd::session {

class KivdPrintWorkingDirectoryInitiatorSessionAdapter;
class KivdPrintWorkingDirectoryResponderSessionAdapter;
class KivdPrintWorkingDirectorySessionOperationHandler;

// The working-directory session's view for the driver: the two flags the client asked for and
// the binding of the driver half to its side's session adapter, which the manager creates
// together with the side's driver table.
class KivdPrintWorkingDirectorySessionManager : public ::_kiv::driver::_session::KivdSingleOperationSessionManager {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::pwd::session::KivdPrintWorkingDirectorySessionManager";

    // LuzoStdException when it cannot be allocated; LuzoNullPointerException without an
    // interceptor, LuzoIllegalStateException without a handler.
    static KivdPrintWorkingDirectorySessionManager* createInstance(
        ::_kiv::driver::_session::KivdSessionNegotiationIntercepter* intercepter,
        KivdPrintWorkingDirectorySessionOperationHandler* handler, ::_kiv::proto::KivpSessionProperties* properties,
        bool loopback, bool server);
    ~KivdPrintWorkingDirectorySessionManager() override;

    // The serving-side adapter with the initiator bound (the caller owns it); null on a client.
    virtual KivdPrintWorkingDirectoryInitiatorSessionAdapter* bindTransactionHandler(
        ::_kiv::driver::pwd::KivdPrintWorkingDirectoryInitiator* initiator);
    // The client-side adapter with the responder bound (the caller owns it); null on a serving side.
    virtual KivdPrintWorkingDirectoryResponderSessionAdapter* bindTransactionHandler(
        ::_kiv::driver::pwd::KivdPrintWorkingDirectoryResponder* responder);
    virtual bool isLogical() const;
    virtual bool isPhysical() const;

protected:
    KivdPrintWorkingDirectorySessionManager(::_kiv::driver::_session::KivdSessionNegotiationIntercepter* intercepter,
                                            KivdPrintWorkingDirectorySessionOperationHandler* handler,
                                            ::_kiv::proto::KivpSessionProperties* properties, bool loopback,
                                            bool server);
    // A stand-in session layer that answers every question itself and has no table.
    KivdPrintWorkingDirectorySessionManager(::_kiv::proto::KivpSessionProperties* properties,
                                            ::_kiv::driver::_session::KivdSessionOperationHandler* handler);

private:
    KivdPrintWorkingDirectorySessionOperationHandler* _pwd(int line) const;

    KivdPrintWorkingDirectorySessionOperationHandler* pwdHandler_ = nullptr;
};

// The two sides' tables: the adapter in word 0, the side's KFMP_PWD_SI_ or KFMP_PWD_SR_ entries
// after it. Freed by the manager's base.
class KivdPrintWorkingDirectoryInitiatorSessionDriver {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::pwd::session::KivdPrintWorkingDirectoryInitiatorSessionDriver";
    virtual ~KivdPrintWorkingDirectoryInitiatorSessionDriver() = default;
    static _KFMP_SESS_DRIVER* createDriverHandle(KivdPrintWorkingDirectoryInitiatorSessionAdapter* adapter);
};

class KivdPrintWorkingDirectoryResponderSessionDriver {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::pwd::session::KivdPrintWorkingDirectoryResponderSessionDriver";
    virtual ~KivdPrintWorkingDirectoryResponderSessionDriver() = default;
    static _KFMP_SESS_DRIVER* createDriverHandle(KivdPrintWorkingDirectoryResponderSessionAdapter* adapter);
};

}  // namespace _kiv::driver::pwd::session
