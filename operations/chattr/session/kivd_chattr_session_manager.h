#pragma once

#include <cstdint>
#include <string>

#include "driver/_session/kivd_single_operation_session_manager.h"
#include "runtime/util/kivu_unix_mode_modifier.h"

namespace _kiv::driver::chattr {
class KivdChangeAttributeInitiator;
class KivdChangeAttributeResponder;
}  // namespace _kiv::driver::chattr

namespace _kiv::driver::_session {
class KivdSessionNegotiationIntercepter;
}  // namespace _kiv::driver::_session

namespace _kiv::driver::chattr::session {

class KivdChangeAttributeInitiatorSessionAdapter;
class KivdChangeAttributeResponderSessionAdapter;
class KivdChangeAttributeSessionOperationHandler;

// The change-attribute session's view for the driver: the negotiated options, the change to
// make, the targets and the binding of the driver half to its side's session adapter, which the
// manager creates together with the side's driver table.
class KivdChangeAttributeSessionManager : public ::_kiv::driver::_session::KivdSingleOperationSessionManager {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::chattr::session::KivdChangeAttributeSessionManager";

    // LuzoStdException when it cannot be allocated; LuzoNullPointerException without an
    // interceptor, LuzoIllegalStateException without a handler.
    static KivdChangeAttributeSessionManager* createInstance(
        ::_kiv::driver::_session::KivdSessionNegotiationIntercepter* intercepter,
        KivdChangeAttributeSessionOperationHandler* handler, ::_kiv::proto::KivpSessionProperties* properties,
        bool loopback, bool server);
    ~KivdChangeAttributeSessionManager() override;

    virtual bool isNoDereference() const;
    virtual bool isIgnoreLink() const;
    virtual bool isRecursive() const;
    virtual bool isFollowCmdLinkDir() const;
    virtual bool isFollowAll() const;
    virtual bool isNoFollow() const;
    virtual bool isUsingModeSubstitute() const;
    virtual bool isUsingModePlus() const;
    virtual bool isUsingModeMinus() const;
    virtual uint32_t getModesSubstitute() const;
    virtual uint32_t getModesPlus() const;
    virtual uint32_t getModesMinus() const;
    virtual const ::_kiv::util::KivuUnixModeModifierList& getModeModifiers() const;
    virtual bool isUsingOwnerUidNumber() const;
    virtual bool isUsingOwnerGidNumber() const;
    virtual bool isUsingOwnerUidString() const;
    virtual bool isUsingOwnerGidString() const;
    virtual uint32_t getUidNumber() const;
    virtual uint32_t getGidNumber() const;
    virtual std::string getUidString() const;
    virtual std::string getGidString() const;
    virtual uint16_t getNumberOfPaths() const;
    virtual std::string getPath(uint16_t index) const;
    // Whether the operation request already carried the complete target list.
    virtual bool isPathSupplyFinished() const;
    virtual bool hasNextSupplyingPath();
    // LuzoIllegalStateException when none is left.
    virtual std::string getNextSuppliyingPath();

    // The client-side adapter with the responder as its handler (the caller owns it); null on a
    // session of the other role. "Transaction handler is already set." for a second binding.
    virtual KivdChangeAttributeResponderSessionAdapter* bindTransactionHandler(
        ::_kiv::driver::chattr::KivdChangeAttributeResponder* responder);
    // The serving-side adapter with the initiator as its handler (the caller owns it); null on
    // a session of the other role.
    virtual KivdChangeAttributeInitiatorSessionAdapter* bindTransactionHandler(
        ::_kiv::driver::chattr::KivdChangeAttributeInitiator* initiator);

protected:
    KivdChangeAttributeSessionManager(::_kiv::driver::_session::KivdSessionNegotiationIntercepter* intercepter,
                                      KivdChangeAttributeSessionOperationHandler* handler,
                                      ::_kiv::proto::KivpSessionProperties* properties, bool loopback, bool server);
    // A stand-in session layer that answers every question itself and has no table.
    KivdChangeAttributeSessionManager(::_kiv::proto::KivpSessionProperties* properties,
                                      ::_kiv::driver::_session::KivdSessionOperationHandler* handler);

private:
    KivdChangeAttributeSessionOperationHandler* _chattr(int line) const;

    KivdChangeAttributeSessionOperationHandler* chattrHandler_ = nullptr;
};

// The two sides' tables: the adapter in word 0, the side's KFMP_CHATTR_SI_ or KFMP_CHATTR_SR_
// entries after it. Freed by the manager's base.
class KivdChangeAttributeInitiatorSessionDriver {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::chattr::session::KivdChangeAttributeInitiatorSessionDriver";
    virtual ~KivdChangeAttributeInitiatorSessionDriver() = default;
    static _KFMP_SESS_DRIVER* createDriverHandle(KivdChangeAttributeInitiatorSessionAdapter* adapter);
};

class KivdChangeAttributeResponderSessionDriver {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::chattr::session::KivdChangeAttributeResponderSessionDriver";
    virtual ~KivdChangeAttributeResponderSessionDriver() = default;
    static _KFMP_SESS_DRIVER* createDriverHandle(KivdChangeAttributeResponderSessionAdapter* adapter);
};

}  // namespace _kiv::driver::chattr::session
