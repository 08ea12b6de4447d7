#include "protocol/session/kivp_session_secondary_channel_service_properties.h"

#include <new>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"

namespace _kiv::proto {

KivpSessionSecondaryChannelServiceProperties::~KivpSessionSecondaryChannelServiceProperties() = default;

KivpSessionSecondaryChannelServiceProperties* KivpSessionSecondaryChannelServiceProperties::createInstance(
    uint16_t multipleDegree, uint16_t basePort, bool tcp, bool qwtp, uint16_t baseQwtpPort, bool wss, bool ws,
    uint64_t recvBufferSize, const std::string& hostname, bool multiplePortFromBase) {
    try {
        auto* created = new KivpSessionSecondaryChannelServiceProperties();
        created->setup(multipleDegree, basePort, tcp, qwtp, baseQwtpPort, wss, ws, recvBufferSize, hostname,
                       multiplePortFromBase);
        return created;
    } catch (const std::bad_alloc& e) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

KivpSessionSecondaryChannelServiceProperties* KivpSessionSecondaryChannelServiceProperties::createClone() const {
    try {
        return new KivpSessionSecondaryChannelServiceProperties(*this);
    } catch (const std::bad_alloc& e) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

void KivpSessionSecondaryChannelServiceProperties::setup(uint16_t multipleDegree, uint16_t basePort, bool tcp,
                                                         bool qwtp, uint16_t baseQwtpPort, bool wss, bool ws,
                                                         uint64_t recvBufferSize, const std::string& hostname,
                                                         bool multiplePortFromBase) {
    hostname_ = hostname;
    multipleDegree_ = multipleDegree;
    basePort_ = basePort;
    tcp_ = tcp;
    qwtp_ = qwtp;
    baseQwtpPort_ = baseQwtpPort;
    wss_ = wss;
    ws_ = ws;
    recvBufferSize_ = recvBufferSize;
    multiplePortFromBase_ = multiplePortFromBase;
    _LUZOLogDebug(CLAZZ, 0, __LINE__,
                  "setup [mcd=%u, port=%u, tcp=%d, qwtp=%d, qwtpPort=%u, wss/ws=%d/%d, hostname=%s, multi_port=%d]",
                  unsigned {multipleDegree}, unsigned {basePort}, tcp ? 1 : 0, qwtp ? 1 : 0, unsigned {baseQwtpPort},
                  wss ? 1 : 0, ws ? 1 : 0, hostname.c_str(), multiplePortFromBase ? 1 : 0);
}

void KivpSessionSecondaryChannelServiceProperties::query(KivpSessionSecondaryChannelServiceProperties& destination) const {
    if (&destination != this) {
        destination = *this;
    }
}

}  // namespace _kiv::proto
