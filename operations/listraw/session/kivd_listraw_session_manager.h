#pragma once

#include <cstdint>
#include <string>

#include "driver/_session/kivd_single_operation_session_manager.h"

namespace _kiv::driver::listraw {
class KivdListRawInitiator;
class KivdListRawResponder;
}  // namespace _kiv::driver::listraw

namespace _kiv::driver::_session {
class KivdSessionNegotiationIntercepter;
}  // namespace _kiv::driver::_session

namespace _kiv::driver::listraw::session {

class KivdListRawInitiatorSessionAdapter;
class KivdListRawResponderSessionAdapter;
class KivdListRawSessionOperationHandler;

// The raw-listing session's view for the driver: the negotiated query flag, listing options and
// paths, and the binding of the driver half to its side's session adapter, which the manager
// creates together with the side's driver table.
class KivdListRawSessionManager : public ::_kiv::driver::_session::KivdSingleOperationSessionManager {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::listraw::session::KivdListRawSessionManager";

    // LuzoStdException when it cannot be allocated; LuzoNullPointerException without an
    // interceptor, LuzoIllegalStateException without a handler.
    static KivdListRawSessionManager* createInstance(::_kiv::driver::_session::KivdSessionNegotiationIntercepter* intercepter,
                                                     KivdListRawSessionOperationHandler* handler,
                                                     ::_kiv::proto::KivpSessionProperties* properties, bool loopback,
                                                     bool server);
    ~KivdListRawSessionManager() override;

    // The serving-side adapter with the initiator bound (the caller owns it); null on a client.
    virtual KivdListRawInitiatorSessionAdapter* bindTransactionHandler(
        ::_kiv::driver::listraw::KivdListRawInitiator* initiator);
    // The client-side adapter with the responder bound (the caller owns it); null on a serving side.
    virtual KivdListRawResponderSessionAdapter* bindTransactionHandler(
        ::_kiv::driver::listraw::KivdListRawResponder* responder);
    virtual bool isQueryType() const;
    virtual std::string getOptions() const;
    virtual uint16_t getNumberOfPaths() const;
    virtual std::string getPath(uint16_t index) const;
    // Whether the request already carried every path.
    virtual bool isPathSupplyFinished() const;
    virtual bool hasNextSupplyingPath();
    // LuzoIllegalStateException when none is left.
    virtual std::string getNextSuppliyingPath();

protected:
    KivdListRawSessionManager(::_kiv::driver::_session::KivdSessionNegotiationIntercepter* intercepter,
                              KivdListRawSessionOperationHandler* handler,
                              ::_kiv::proto::KivpSessionProperties* properties, bool loopback, bool server);
    // A stand-in session layer that answers every question itself and has no table.
    KivdListRawSessionManager(::_kiv::proto::KivpSessionProperties* properties,
                              ::_kiv::driver::_session::KivdSessionOperationHandler* handler);

private:
    KivdListRawSessionOperationHandler* _listRaw(int line) const;

    KivdListRawSessionOperationHandler* listRawHandler_ = nullptr;
};

// The two sides' tables: the adapter in word 0, the side's KIV_LS_SI_ or KIV_LS_SR_ entries
// after it. Freed by the manager's base.
class KivdListRawInitiatorSessionDriver {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::listraw::session::KivdListRawInitiatorSessionDriver";
    virtual ~KivdListRawInitiatorSessionDriver() = default;
    static _KFMP_SESS_DRIVER* createDriverHandle(KivdListRawInitiatorSessionAdapter* adapter);
};

class KivdListRawResponderSessionDriver {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::listraw::session::KivdListRawResponderSessionDriver";
    virtual ~KivdListRawResponderSessionDriver() = default;
    static _KFMP_SESS_DRIVER* createDriverHandle(KivdListRawResponderSessionAdapter* adapter);
};

}  // namespace _kiv::driver::listraw::session
