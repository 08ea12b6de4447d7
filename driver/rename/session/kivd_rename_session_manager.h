#pragma once

#include <cstdint>
#include <string>

#include "driver/_session/kivd_session_driver.h"

namespace _kiv::driver::rename {
class KivdRenameInitiator;
class KivdRenameResponder;
}  // namespace _kiv::driver::rename

namespace _kiv::driver::rename::session {

class KivdRenameInitiatorSessionAdapter;
class KivdRenameResponderSessionAdapter;

// The rename session's view for the driver: the negotiated rename options and sources, and the
// binding of the driver half to its session adapter. The session layer of the rename operation
// provides it; the driver only reads it.
class KivdRenameSessionManager : public ::_kiv::driver::_session::KivdSessionDriver {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::rename::session::KivdRenameSessionManager";

    using KivdSessionDriver::KivdSessionDriver;
    ~KivdRenameSessionManager() override = default;

    virtual bool isInitiator() const = 0;
    virtual bool isForce() const = 0;
    virtual bool isInteractive() const = 0;
    virtual bool isNoOverwrite() const = 0;
    virtual std::string getDestination() const = 0;
    virtual uint16_t getNumberOfSources() const = 0;
    virtual std::string getSource(uint16_t index) const = 0;
    // Whether the operation request already carried every source.
    virtual bool isSourceSupplyFinished() const = 0;
    virtual bool hasNextSupplyingSource() = 0;
    // LuzoIllegalStateException when none is left.
    virtual std::string getNextSuppliyingSource() = 0;

    // The client-side adapter with the responder as its handler (the caller owns it); null on
    // a session whose role is initiator.
    virtual KivdRenameResponderSessionAdapter* bindTransactionHandler(
        ::_kiv::driver::rename::KivdRenameResponder* responder) = 0;
    // The serving-side adapter with the initiator as its handler (the caller owns it); null on
    // a session of the other role.
    virtual KivdRenameInitiatorSessionAdapter* bindTransactionHandler(
        ::_kiv::driver::rename::KivdRenameInitiator* initiator) = 0;
};

}  // namespace _kiv::driver::rename::session
