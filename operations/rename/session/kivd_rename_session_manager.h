#pragma once

#include <cstdint>
#include <string>

#include "driver/_session/kivd_single_operation_session_manager.h"

namespace _kiv::driver::rename {
class KivdRenameInitiator;
class KivdRenameResponder;
}  // namespace _kiv::driver::rename

namespace _kiv::driver::_session {
class KivdSessionNegotiationIntercepter;
}  // namespace _kiv::driver::_session

namespace _kiv::driver::rename::session {

class KivdRenameInitiatorSessionAdapter;
class KivdRenameResponderSessionAdapter;
class KivdRenameSessionOperationHandler;

// The rename session's view for the driver: the negotiated rename options and sources, and the
// binding of the driver half to its side's session adapter, which the manager creates together
// with the side's driver table.
class KivdRenameSessionManager : public ::_kiv::driver::_session::KivdSingleOperationSessionManager {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::rename::session::KivdRenameSessionManager";

    // LuzoStdException when it cannot be allocated; LuzoNullPointerException without an
    // interceptor, LuzoIllegalStateException without a handler.
    static KivdRenameSessionManager* createInstance(
        ::_kiv::driver::_session::KivdSessionNegotiationIntercepter* intercepter,
        KivdRenameSessionOperationHandler* handler, ::_kiv::proto::KivpSessionProperties* properties, bool loopback,
        bool server);
    ~KivdRenameSessionManager() override;

    virtual bool isForce() const;
    virtual bool isInteractive() const;
    virtual bool isNoOverwrite() const;

    // The client-side adapter with the responder as its handler (the caller owns it); null on
    // a session whose role is initiator. LuzoIllegalStateException without an adapter, or
    // "Transaction handler is already set." for a second binding.
    virtual KivdRenameResponderSessionAdapter* bindTransactionHandler(
        ::_kiv::driver::rename::KivdRenameResponder* responder);
    // The serving-side adapter with the initiator as its handler (the caller owns it); null on
    // a session of the other role.
    virtual KivdRenameInitiatorSessionAdapter* bindTransactionHandler(
        ::_kiv::driver::rename::KivdRenameInitiator* initiator);

protected:
    KivdRenameSessionManager(::_kiv::driver::_session::KivdSessionNegotiationIntercepter* intercepter,
                             KivdRenameSessionOperationHandler* handler,
                             ::_kiv::proto::KivpSessionProperties* properties, bool loopback, bool server);
    // A stand-in session layer that answers every question itself and has no table.
    KivdRenameSessionManager(::_kiv::proto::KivpSessionProperties* properties,
                             ::_kiv::driver::_session::KivdSessionOperationHandler* handler);

private:
    KivdRenameSessionOperationHandler* _checkRenameHandler(int line) const;

    KivdRenameSessionOperationHandler* renameHandler_ = nullptr;
};

// The two sides' tables: the adapter in word 0, the side's KFMP_RENAME_SI_ or KFMP_RENAME_SR_
// entries after it. Freed by the manager with the C allocator.
class KivdRenameInitiatorSessionDriver {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::rename::session::KivdRenameInitiatorSessionDriver";
    virtual ~KivdRenameInitiatorSessionDriver() = default;
    static _KFMP_SESS_DRIVER* createDriverHandle(KivdRenameInitiatorSessionAdapter* adapter);
};

class KivdRenameResponderSessionDriver {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::rename::session::KivdRenameResponderSessionDriver";
    virtual ~KivdRenameResponderSessionDriver() = default;
    static _KFMP_SESS_DRIVER* createDriverHandle(KivdRenameResponderSessionAdapter* adapter);
};

}  // namespace _kiv::driver::rename::session
