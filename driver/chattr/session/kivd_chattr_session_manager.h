#pragma once

#include <cstdint>
#include <string>

#include "driver/_session/kivd_session_driver.h"
#include "runtime/util/kivu_unix_mode_modifier.h"

namespace _kiv::driver::chattr {
class KivdChangeAttributeInitiator;
class KivdChangeAttributeResponder;
}  // namespace _kiv::driver::chattr

namespace _kiv::driver::chattr::session {

class KivdChangeAttributeInitiatorSessionAdapter;
class KivdChangeAttributeResponderSessionAdapter;

// The change-attribute session's view for the driver: the negotiated options, the change to
// make, the targets and the binding of the driver half to its session adapter. The session
// layer of the operation provides it; the driver only reads it.
class KivdChangeAttributeSessionManager : public ::_kiv::driver::_session::KivdSessionDriver {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::chattr::session::KivdChangeAttributeSessionManager";

    using KivdSessionDriver::KivdSessionDriver;
    ~KivdChangeAttributeSessionManager() override = default;

    virtual bool isInitiator() const = 0;
    virtual bool isNoDereference() const = 0;
    virtual bool isIgnoreLink() const = 0;
    virtual bool isRecursive() const = 0;
    virtual bool isFollowCmdLinkDir() const = 0;
    virtual bool isFollowAll() const = 0;
    virtual bool isNoFollow() const = 0;
    virtual bool isUsingModeSubstitute() const = 0;
    virtual bool isUsingModePlus() const = 0;
    virtual bool isUsingModeMinus() const = 0;
    virtual uint32_t getModesSubstitute() const = 0;
    virtual uint32_t getModesPlus() const = 0;
    virtual uint32_t getModesMinus() const = 0;
    virtual const ::_kiv::util::KivuUnixModeModifierList& getModeModifiers() const = 0;
    virtual bool isUsingOwnerUidNumber() const = 0;
    virtual bool isUsingOwnerGidNumber() const = 0;
    virtual bool isUsingOwnerUidString() const = 0;
    virtual bool isUsingOwnerGidString() const = 0;
    virtual uint32_t getUidNumber() const = 0;
    virtual uint32_t getGidNumber() const = 0;
    virtual std::string getUidString() const = 0;
    virtual std::string getGidString() const = 0;
    virtual uint16_t getNumberOfPaths() const = 0;
    virtual std::string getPath(uint16_t index) const = 0;
    // Whether the operation request already carried the complete target list.
    virtual bool isPathSupplyFinished() const = 0;
    virtual bool hasNextSupplyingPath() = 0;
    // LuzoIllegalStateException when none is left.
    virtual std::string getNextSuppliyingPath() = 0;

    // The client-side adapter with the responder as its handler (the caller owns it); null on a
    // session of the other role. "Transaction handler is already set." for a second binding.
    virtual KivdChangeAttributeResponderSessionAdapter* bindTransactionHandler(
        ::_kiv::driver::chattr::KivdChangeAttributeResponder* responder) = 0;
    // The serving-side adapter with the initiator as its handler (the caller owns it); null on
    // a session of the other role.
    virtual KivdChangeAttributeInitiatorSessionAdapter* bindTransactionHandler(
        ::_kiv::driver::chattr::KivdChangeAttributeInitiator* initiator) = 0;
};

}  // namespace _kiv::driver::chattr::session
