#include "library/prop/kiv_host_properties.h"

namespace kiv::_prop {

KivHostProperties::KivHostProperties() = default;

KivHostProperties::KivHostProperties(const KivHostProperties& other) { _copyInDeep(other); }

KivHostProperties& KivHostProperties::operator=(const KivHostProperties& other) {
    if (this != &other) {
        _copyInDeep(other);
    }
    return *this;
}

KivHostProperties::~KivHostProperties() = default;

void KivHostProperties::_copyInDeep(const KivHostProperties& other) { KIV_PROP_COPY_MEMBERS(KIV_HOST_PROPERTIES_TABLE) }

void KivHostProperties::setOutputLogging(bool on, const std::string& path) {
    outputLogging_ = on;
    outputLoggingPath_ = path;
}

void KivHostProperties::setMemoryTransferConcurrency(uint32_t threads, int32_t waitType, uint32_t expirationInNsec) {
    memoryTransferConcurrencyNumThreads_ = threads;
    memoryTransferConcurrencyWaitType_ = waitType;
    memoryTransferConcurrencyExpirationInNsec_ = expirationInNsec;
}

}  // namespace kiv::_prop
