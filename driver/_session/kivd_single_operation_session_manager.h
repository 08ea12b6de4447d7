#pragma once

#include <cstdint>
#include <string>

#include "driver/_session/kivd_session_driver.h"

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

private:
    const char* clazz_ = CLAZZ;
    KivdSessionNegotiationIntercepter* intercepter_ = nullptr;
    KivdSingleOperationSessionOperationHandler* handler_ = nullptr;
    bool loopback_ = false;
    bool server_ = false;
};

}  // namespace _kiv::driver::_session
