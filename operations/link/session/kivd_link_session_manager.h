#pragma once

#include <cstdint>
#include <string>

#include "driver/_session/kivd_single_operation_session_manager.h"

namespace _kiv::driver::link {
class KivdLinkInitiator;
class KivdLinkResponder;
}  // namespace _kiv::driver::link

namespace _kiv::driver::_session {
class KivdSessionNegotiationIntercepter;
}  // namespace _kiv::driver::_session

namespace _kiv::driver::link::session {

class KivdLinkInitiatorSessionAdapter;
class KivdLinkResponderSessionAdapter;
class KivdLinkSessionOperationHandler;

// The link session's view for the driver: the negotiated link options and targets, and the
// binding of the driver half to its side's session adapter, which the manager creates together
// with the side's driver table.
class KivdLinkSessionManager : public ::_kiv::driver::_session::KivdSingleOperationSessionManager {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::link::session::KivdLinkSessionManager";

    // LuzoStdException when it cannot be allocated; LuzoNullPointerException without an
    // interceptor, LuzoIllegalStateException without a handler.
    static KivdLinkSessionManager* createInstance(::_kiv::driver::_session::KivdSessionNegotiationIntercepter* intercepter,
                                                  KivdLinkSessionOperationHandler* handler,
                                                  ::_kiv::proto::KivpSessionProperties* properties, bool loopback,
                                                  bool server);
    ~KivdLinkSessionManager() override;

    virtual bool isForce() const;
    virtual bool isInteractive() const;
    virtual bool isNoDereference() const;
    virtual bool isSymbolic() const;
    virtual bool isLogical() const;
    virtual bool isPhysical() const;
    virtual bool getSymlinkTargetExpandRelativeToAbsolute() const;

    // The client-side adapter with the responder as its handler (the caller owns it); null on
    // a session whose role is initiator. LuzoIllegalStateException without an adapter, or
    // "Transaction handler is already set." for a second binding.
    virtual KivdLinkResponderSessionAdapter* bindTransactionHandler(::_kiv::driver::link::KivdLinkResponder* responder);
    // The serving-side adapter with the initiator as its handler (the caller owns it); null on
    // a session of the other role.
    virtual KivdLinkInitiatorSessionAdapter* bindTransactionHandler(::_kiv::driver::link::KivdLinkInitiator* initiator);

protected:
    KivdLinkSessionManager(::_kiv::driver::_session::KivdSessionNegotiationIntercepter* intercepter,
                           KivdLinkSessionOperationHandler* handler, ::_kiv::proto::KivpSessionProperties* properties,
                           bool loopback, bool server);
    // A stand-in session layer that answers every question itself and has no table.
    KivdLinkSessionManager(::_kiv::proto::KivpSessionProperties* properties,
                           ::_kiv::driver::_session::KivdSessionOperationHandler* handler);

private:
    KivdLinkSessionOperationHandler* _checkLinkHandler(int line) const;

    KivdLinkSessionOperationHandler* linkHandler_ = nullptr;
};

// The two sides' tables: the adapter in word 0, the side's KFMP_LINK_SI_ or KFMP_LINK_SR_ entries
// after it. Freed by the manager with the C allocator.
class KivdLinkInitiatorSessionDriver {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::link::session::KivdLinkInitiatorSessionDriver";
    virtual ~KivdLinkInitiatorSessionDriver() = default;
    static _KFMP_SESS_DRIVER* createDriverHandle(KivdLinkInitiatorSessionAdapter* adapter);
};

class KivdLinkResponderSessionDriver {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::link::session::KivdLinkResponderSessionDriver";
    virtual ~KivdLinkResponderSessionDriver() = default;
    static _KFMP_SESS_DRIVER* createDriverHandle(KivdLinkResponderSessionAdapter* adapter);
};

}  // namespace _kiv::driver::link::session
