#pragma once

#include <cstdint>
#include <string>

#include "driver/kivd_initiator.h"
#include "driver/rename/kivd_rename_event.h"

namespace _kiv::node {
class KivnProperties;
}  // namespace _kiv::node

namespace _kiv::driver::rename {

namespace session {
class KivdRenameSessionManager;
}  // namespace session

// The serving half of the rename operation as the loader and the serving adapter reach it: the
// session adapter calls its entry points on the session's threads.
class KivdRenameInitiator : public ::_kiv::driver::KivdInitiator {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::rename::KivdRenameInitiator";

    ~KivdRenameInitiator() override = default;

    // Builds and loads the serving half; the caller owns it. Takes the session manager (also when
    // it fails).
    static KivdRenameInitiator* load(session::KivdRenameSessionManager* sessionManager,
                                     const ::_kiv::node::KivnProperties& nodeProperties,
                                     ::_kiv::driver::KivdStringConverter* converter);

    virtual void completeRequest(bool final) = 0;
    virtual void completeFileRequest(uint32_t sequence) = 0;
    virtual void failRequest(bool final) = 0;
    virtual void failFileRequest(uint32_t sequence) = 0;
    virtual void completeReset(unsigned short reason) = 0;
    virtual void failReset(unsigned short reason) = 0;
    virtual void notifySignal(bool reset, unsigned short reason) = 0;
    virtual void notifyRequest(bool final) = 0;
    virtual void notifyRequestModuleFinished(uint8_t module) = 0;
    virtual void notifyRequestSource(const std::string& text) = 0;
    virtual void notifyRequestSourceFinished() = 0;
    // LuzoRuntimeException when acknowledged and error are both set or neither.
    virtual void notifyFileResponse(uint32_t sequence, bool acknowledged, bool error, uint16_t reason) = 0;
    virtual void notifyHeaderBlockSize(uint32_t size) = 0;
    virtual void notifyTransportIntoUnavailable() = 0;
};

}  // namespace _kiv::driver::rename
