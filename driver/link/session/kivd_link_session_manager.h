#pragma once

#include <cstdint>
#include <string>

#include "driver/_session/kivd_session_driver.h"

namespace _kiv::driver::link {
class KivdLinkInitiator;
class KivdLinkResponder;
}  // namespace _kiv::driver::link

namespace _kiv::driver::link::session {

class KivdLinkInitiatorSessionAdapter;
class KivdLinkResponderSessionAdapter;

// The link session's view for the driver: the negotiated link options and targets, and the
// binding of the driver half to its session adapter. The session layer of the link operation
// provides it; the driver only reads it.
class KivdLinkSessionManager : public ::_kiv::driver::_session::KivdSessionDriver {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::link::session::KivdLinkSessionManager";

    using KivdSessionDriver::KivdSessionDriver;
    ~KivdLinkSessionManager() override = default;

    virtual bool isInitiator() const = 0;
    virtual bool isForce() const = 0;
    virtual bool isInteractive() const = 0;
    virtual bool isNoDereference() const = 0;
    virtual bool isSymbolic() const = 0;
    virtual bool isLogical() const = 0;
    virtual bool isPhysical() const = 0;
    virtual bool getSymlinkTargetExpandRelativeToAbsolute() const = 0;
    virtual std::string getDestination() const = 0;
    virtual uint16_t getNumberOfSources() const = 0;
    virtual std::string getSource(uint16_t index) const = 0;
    // Whether the operation request already carried the complete target list.
    virtual bool isSourceSupplyFinished() const = 0;
    virtual bool hasNextSupplyingSource() = 0;
    // LuzoIllegalStateException when none is left.
    virtual std::string getNextSuppliyingSource() = 0;

    // The client-side adapter with the responder as its handler (the caller owns it); null on
    // a session whose role is initiator. LuzoIllegalStateException without an adapter, or
    // "Transaction handler is already set." for a second binding.
    virtual KivdLinkResponderSessionAdapter* bindTransactionHandler(::_kiv::driver::link::KivdLinkResponder* responder) = 0;
    // The serving-side adapter with the initiator as its handler (the caller owns it); null on
    // a session of the other role.
    virtual KivdLinkInitiatorSessionAdapter* bindTransactionHandler(::_kiv::driver::link::KivdLinkInitiator* initiator) = 0;
};

}  // namespace _kiv::driver::link::session
