#pragma once

#include <cstdint>
#include <string>

#include "driver/_session/kivd_session_driver.h"

namespace _kiv::driver::listraw {
class KivdListRawInitiator;
class KivdListRawResponder;
}  // namespace _kiv::driver::listraw

namespace _kiv::driver::listraw::session {

class KivdListRawInitiatorSessionAdapter;
class KivdListRawResponderSessionAdapter;

// The raw-listing session's view for the driver: the negotiated query flag, listing options and
// paths, and the binding of the driver half to its adapter. The session layer of the operation
// provides it; the driver only reads it.
class KivdListRawSessionManager : public ::_kiv::driver::_session::KivdSessionDriver {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::listraw::session::KivdListRawSessionManager";

    using KivdSessionDriver::KivdSessionDriver;
    ~KivdListRawSessionManager() override = default;

    virtual bool isInitiator() const = 0;
    // The serving-side adapter with the initiator bound (the caller owns it); null on a client.
    virtual KivdListRawInitiatorSessionAdapter* bindTransactionHandler(
        ::_kiv::driver::listraw::KivdListRawInitiator* initiator) = 0;
    // The client-side adapter with the responder bound (the caller owns it); null on a serving side.
    virtual KivdListRawResponderSessionAdapter* bindTransactionHandler(
        ::_kiv::driver::listraw::KivdListRawResponder* responder) = 0;
    virtual bool isQueryType() const = 0;
    virtual std::string getOptions() const = 0;
    virtual uint16_t getNumberOfPaths() const = 0;
    virtual std::string getPath(uint16_t index) const = 0;
    // Whether the request already carried every path.
    virtual bool isPathSupplyFinished() const = 0;
    virtual bool hasNextSupplyingPath() = 0;
    // LuzoIllegalStateException when none is left.
    virtual std::string getNextSuppliyingPath() = 0;
};

}  // namespace _kiv::driver::listraw::session
