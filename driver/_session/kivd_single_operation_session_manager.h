#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "driver/_session/kivd_session_driver.h"
#include "driver/_session/kivd_single_operation_session_operation_handler.h"
#include "foundation/rt/exceptions.h"
#include "protocol/session/kfmp_sess_driver.h"

namespace _kiv::driver::_session {

class KivdSessionNegotiationIntercepter;
class KivdSingleOperationSessionOperationHandler;

// The session driver of a single-operation operation: it answers the driver's questions about
// the operation's settings from the operation handler and about the session from the
// negotiation interceptor. Each operation creates its side's adapter and table and binds its
// modules.
class KivdSingleOperationSessionManager : public KivdSessionDriver {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::_session::KivdSingleOperationSessionManager";

    ~KivdSingleOperationSessionManager() override;

    bool isUserDirecotryFallbackAvailable() const override;
    bool isUsingSessionSecurity() const override;
    bool isServer() const override { return server_; }
    bool isAvailableForInteraction() const override { return false; }
    // The serving side's answers; a client's are false and untouched strings.
    bool isUsingPrivilegeSeparation() const override;
    void queryTransportEndPointDescription(std::string& protocol, std::string& local, std::string& foreign) override;
    void queryLoginUsernameDescription(std::string& name) override;

    virtual bool isInitiator() const;
    virtual std::string getDestination() const;
    virtual uint16_t getNumberOfSources() const;
    virtual std::string getSource(uint16_t index) const;
    virtual bool isSourceSupplyFinished() const;
    virtual bool hasNextSupplyingSource();
    virtual std::string getNextSuppliyingSource();

    bool isLoopback() const { return loopback_; }

protected:
    // LuzoNullPointerException for a null interceptor, LuzoIllegalStateException for a null
    // handler; both carry the operation's manager name.
    KivdSingleOperationSessionManager(const char* clazz, KivdSessionNegotiationIntercepter* intercepter,
                                      KivdSingleOperationSessionOperationHandler* handler,
                                      ::_kiv::proto::KivpSessionProperties* properties, bool loopback, bool server);
    // A stand-in session layer that answers every question itself (no interceptor, no handler).
    KivdSingleOperationSessionManager(::_kiv::proto::KivpSessionProperties* properties,
                                      KivdSessionOperationHandler* handler);

    KivdSingleOperationSessionOperationHandler* _checkHandler(int line) const;
    KivdSessionNegotiationIntercepter* _checkIntercepter(int line) const;
    // Whether the side's adapter announces the end of an aborted operation: an operation with a
    // sequence over a version that knows the no-more-messages signal.
    bool _isNoMoreMessagesSupported() const;
    const char* _clazz() const { return clazz_; }

    // The side's adapter and table, by the handler's role. The module that binds the adapter takes
    // it over; until then the manager keeps it.
    template <class InitiatorAdapter, class InitiatorDriver, class ResponderAdapter, class ResponderDriver>
    void _createAdapterAndTable(bool loopback) {
        const bool noMoreMessages = _isNoMoreMessagesSupported();
        if (_checkHandler(__LINE__)->isInitiator()) {
            std::unique_ptr<InitiatorAdapter> adapter(InitiatorAdapter::createInstance(loopback, noMoreMessages));
            _setSessionDriverHandle(InitiatorDriver::createDriverHandle(adapter.get()));
            adapter.release();
        } else {
            std::unique_ptr<ResponderAdapter> adapter(ResponderAdapter::createInstance(loopback, noMoreMessages));
            _setSessionDriverHandle(ResponderDriver::createDriverHandle(adapter.get()));
            adapter.release();
        }
    }
    // The side's adapter bound to the module; null on a session of the other role.
    // LuzoIllegalStateException without an adapter; a second binding raises in the adapter.
    template <class Adapter, class Module>
    Adapter* _bindAdapter(Module* module, bool initiatorSide) {
        if (_checkHandler(__LINE__)->isInitiator() != initiatorSide) {
            return nullptr;
        }
        _KFMP_SESS_DRIVER* table = getSessionDriverHandle();
        auto* adapter = table == nullptr ? nullptr : static_cast<Adapter*>(table->adapter);
        if (adapter == nullptr) {
            throw ::luzo::_rt::LuzoIllegalStateException(clazz_, __LINE__, "No session adapter.");
        }
        adapter->setApplicationHandler(module);
        bound_ = true;
        return adapter;
    }
    // A module that bound the adapter owns it (and may have deleted it already); one that never
    // came, because its load failed, leaves it here.
    template <class InitiatorAdapter, class ResponderAdapter>
    void _deleteUnboundAdapter() {
        _KFMP_SESS_DRIVER* table = getSessionDriverHandle();
        if (bound_ || handler_ == nullptr || table == nullptr || table->adapter == nullptr) {
            return;
        }
        if (handler_->isInitiator()) {
            delete static_cast<InitiatorAdapter*>(table->adapter);
        } else {
            delete static_cast<ResponderAdapter*>(table->adapter);
        }
        table->adapter = nullptr;
    }

private:
    const char* clazz_ = CLAZZ;
    KivdSessionNegotiationIntercepter* intercepter_ = nullptr;
    KivdSingleOperationSessionOperationHandler* handler_ = nullptr;
    bool loopback_ = false;
    bool server_ = false;
    bool bound_ = false;
};

}  // namespace _kiv::driver::_session
