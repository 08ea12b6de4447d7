#pragma once

#include <netdb.h>

#include <cstdint>
#include <string>

namespace _kiv::proto {
class KivpSessionProperties;
}  // namespace _kiv::proto

namespace _kiv::proto::interaction::listener {
class KivpHostnameResolutionEventListener;
}  // namespace _kiv::proto::interaction::listener

namespace _kiv::node {

class KivnHandlers;
class KivnInitiatorProperties;
class KivnPoint;
class KivnProperties;

// Static helpers of the end points: signal checks while an operation runs and port stepping for
// bonded connections.
class KivnEndPointUtility {
public:
    static constexpr const char* CLAZZ = "_kiv::node::KivnEndPointUtility";

    virtual ~KivnEndPointUtility() = default;

    // New client session properties (the caller owns them) from the node's settings: names of
    // encodings, digests, compression and ciphers become wire codes; a name the tables do not
    // know raises KivnException with the rejection as cause, and nothing is left behind.
    static ::_kiv::proto::KivpSessionProperties* createSessionProperties(uint8_t operationType, bool initiator,
                                                                       KivnInitiatorProperties& node,
                                                                       KivnHandlers* handlers);
    static void loadEnvironmentVariableModifiers(::_kiv::proto::KivpSessionProperties& session,
                                                 KivnInitiatorProperties& node);
    static void loadUNCAuthenticationRequests(::_kiv::proto::KivpSessionProperties& session,
                                              KivnInitiatorProperties& node);
    static void loadApplicationAttributes(::_kiv::proto::KivpSessionProperties& session, KivnProperties& node);

    // Resolves for a TCP stream, telling the listener before and after; the caller frees the list.
    static int getAddrinfo(const std::string& host, uint16_t port, addrinfo** result,
                           ::_kiv::proto::interaction::listener::KivpHostnameResolutionEventListener* listener);
    // The numeric text of an IPv4 or IPv6 entry, else the host text (which must not be empty).
    static std::string getInetAddressAsString(const addrinfo* entry, const std::string& host);

    // port + 1, but 1 after 65535.
    static uint16_t nextPortNumber(uint16_t port) { return port == 65535 ? 1 : static_cast<uint16_t>(port + 1); }
    // Turns a caught signal into the point's abort (first signal only); SIGWINCH is consumed.
    static void checkSignal(KivnPoint* point);
    // 0x9FFD for a stop signal, 0xBFF9 for a resource limit, else 0.
    static uint16_t checkReasonBySignal();
    static void setEffectiveUidToProcess() {}
};

}  // namespace _kiv::node
