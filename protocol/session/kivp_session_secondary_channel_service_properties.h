#pragma once

#include <cstdint>
#include <string>

namespace _kiv::proto {

// One entry of the serving side's offer of secondary connections: how many, over which
// transports and ports, under which host name.
class KivpSessionSecondaryChannelServiceProperties {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::KivpSessionSecondaryChannelServiceProperties";

    // A new entry on the heap; the caller owns it.
    static KivpSessionSecondaryChannelServiceProperties* createInstance(
        uint16_t multipleDegree, uint16_t basePort, bool tcp, bool qwtp, uint16_t baseQwtpPort, bool wss, bool ws,
        uint64_t recvBufferSize, const std::string& hostname, bool multiplePortFromBase);

    KivpSessionSecondaryChannelServiceProperties() = default;
    KivpSessionSecondaryChannelServiceProperties(const KivpSessionSecondaryChannelServiceProperties&) = default;
    KivpSessionSecondaryChannelServiceProperties& operator=(const KivpSessionSecondaryChannelServiceProperties&) =
        default;
    virtual ~KivpSessionSecondaryChannelServiceProperties();
    virtual KivpSessionSecondaryChannelServiceProperties* createClone() const;

    void setup(uint16_t multipleDegree, uint16_t basePort, bool tcp, bool qwtp, uint16_t baseQwtpPort, bool wss,
               bool ws, uint64_t recvBufferSize, const std::string& hostname, bool multiplePortFromBase);
    // Copies every field into the destination.
    void query(KivpSessionSecondaryChannelServiceProperties& destination) const;

    uint16_t getMultipleDegree() const noexcept { return multipleDegree_; }
    uint16_t getBasePort() const noexcept { return basePort_; }
    bool isTcp() const noexcept { return tcp_; }
    bool isQwtp() const noexcept { return qwtp_; }
    uint16_t getBaseQwtpPort() const noexcept { return baseQwtpPort_; }
    bool isWss() const noexcept { return wss_; }
    bool isWs() const noexcept { return ws_; }
    uint64_t getRecvBufferSize() const noexcept { return recvBufferSize_; }
    const std::string& getHostname() const noexcept { return hostname_; }
    bool isMultiplePortFromBase() const noexcept { return multiplePortFromBase_; }

private:
    uint16_t multipleDegree_ = 0;
    uint16_t basePort_ = 0;
    bool tcp_ = false;
    bool qwtp_ = false;
    uint16_t baseQwtpPort_ = 0;
    bool wss_ = false;
    bool ws_ = false;
    uint64_t recvBufferSize_ = 0;
    std::string hostname_;
    bool multiplePortFromBase_ = false;
};

}  // namespace _kiv::proto
