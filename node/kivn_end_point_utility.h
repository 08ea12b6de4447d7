#pragma once

#include <netdb.h>

#include <cstdint>
#include <memory>
#include <string>

#include "protocol/session/kivp_session_utility.h"
#include "transport/kivt_clock.h"

namespace _kiv::proto {
class KivpProtocolChannelsEstablishedInfo;
class KivpSession;
class KivpSessionNegotiationIntercepter;
class KivpSessionOperationHandler;
class KivpSessionProperties;
}  // namespace _kiv::proto

namespace _kiv::proto::interaction::handler {
class KivpWebSocketProxyAuthenticationEventDefaultHandler;
}  // namespace _kiv::proto::interaction::handler

namespace _kiv::proto::interaction::listener {
class KivpHostnameResolutionEventListener;
}  // namespace _kiv::proto::interaction::listener

namespace _kiv::node {

class KivnHandlers;
class KivnListeners;
class KivnInitiatorProperties;
class KivnPoint;
class KivnProperties;
class KivnSession;

// Static helpers of the end points: session properties from the node's settings, signal checks
// while an operation runs, port stepping for bonded connections, and the texts of the
// application statistics row.
class KivnEndPointUtility {
public:
    static constexpr const char* CLAZZ = "_kiv::node::KivnEndPointUtility";
    // The transport I/O time-out of a session in seconds while it connects and negotiates; none
    // (0) otherwise.
    static constexpr unsigned int NEGOTIATION_IO_TIMEOUT_ = 3;
    static constexpr unsigned int NO_IO_TIMEOUT_ = 0;
    // Seconds between two statistics records of a session.
    static constexpr unsigned int STATISTICS_INTERVAL_ = 1;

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

    enum class Transport { QWTP, WEB_SOCKET, SOCKET };
    // A connected transport: the caller owns the descriptor and, for WebSocket without a proxy
    // handler of the caller's, the default handler the session is to own.
    struct Connection {
        Transport transport = Transport::SOCKET;
        int descriptor = -1;
        std::unique_ptr<::_kiv::proto::interaction::handler::KivpWebSocketProxyAuthenticationEventDefaultHandler>
            defaultProxyHandler;
        Connection();
        Connection(Connection&&) noexcept;
        Connection& operator=(Connection&&) noexcept;
        ~Connection();
    };
    // The transport the node names ("qwtp", "ws" or "sock", without regard to case), connected;
    // for QwTP the congestion mode to request goes into the session properties. Any other name
    // raises KivnException "Unknown transport type was detected at a node." (cause reason::CONNECTION_REFUSED)
    // and connects nothing. The session is built on the connection by createConnect.
    static Connection _connectTransport(const std::string& host, uint16_t port, KivnInitiatorProperties& node,
                                        KivnListeners* listeners, KivnHandlers* handlers,
                                        ::_kiv::proto::KivpSessionProperties* sessionProperties);

    // The transport the node names, connected, with a new client session over it (the caller
    // owns it; it owns the connection and the session properties). A session that cannot be
    // built raises KivnException with the protocol exception as cause and closes the connection.
    static ::_kiv::proto::KivpSession* createConnect(const std::string& host, uint16_t port,
                                                    KivnInitiatorProperties& node, KivnListeners* listeners,
                                                    KivnHandlers* handlers,
                                                    ::_kiv::proto::KivpSessionProperties* sessionProperties,
                                                    ::_kiv::proto::KivpSessionNegotiationIntercepter* intercepter);
    // The same; the session properties stay the caller's until a session builder takes them,
    // which releases them from the pointer (a failed connect leaves them there).
    static ::_kiv::proto::KivpSession* createConnect(
        const std::string& host, uint16_t port, KivnInitiatorProperties& node, KivnListeners* listeners,
        KivnHandlers* handlers, std::unique_ptr<::_kiv::proto::KivpSessionProperties>& sessionProperties,
        ::_kiv::proto::KivpSessionNegotiationIntercepter* intercepter);
    // The client session over a connected transport; takes the session properties over.
    static ::_kiv::proto::KivpSession* _buildSession(Connection& connection, KivnListeners* listeners,
                                                     KivnHandlers* handlers,
                                                     ::_kiv::proto::KivpSessionProperties* sessionProperties,
                                                     ::_kiv::proto::KivpSessionNegotiationIntercepter* intercepter);

    // Resolves for a TCP stream, telling the listener before and after; the caller frees the list.
    static int getAddrinfo(const std::string& host, uint16_t port, addrinfo** result,
                           ::_kiv::proto::interaction::listener::KivpHostnameResolutionEventListener* listener);
    // The numeric text of an IPv4 or IPv6 entry, else the host text (which must not be empty).
    static std::string getInetAddressAsString(const addrinfo* entry, const std::string& host);

    // port + 1, but 1 after 65535.
    static uint16_t nextPortNumber(uint16_t port) { return ::_kiv::proto::KivpSessionUtility::nextPortNumber(port); }
    // Turns a caught signal into the point's abort (first signal only); SIGWINCH is consumed.
    static void checkSignal(KivnPoint* point);
    // The monitor's pause between two passes: the time given, slept in slices of at most
    // MONITOR_SLICE_ through the runtime's time source and cut short once the module stops
    // performing or a signal is caught, so that neither is waited out.
    static constexpr long long MONITOR_SLICE_ = 2000;
    template <class StillPerforming>
    static void pauseWhile(long long microseconds, StillPerforming stillPerforming) {
        while (microseconds > 0) {
            const long long slice = microseconds < MONITOR_SLICE_ ? microseconds : MONITOR_SLICE_;
            ::_kiv::transport::KivtTimeSource::current().sleep(slice);
            microseconds -= slice;
            if (microseconds > 0 && (isSignalCaught() || !stillPerforming())) {
                return;
            }
        }
    }
    // A signal has been caught and not yet dealt with.
    static bool isSignalCaught();
    // reason::APPLICATION_ABORTED for a stop signal, reason::RESOURCE_LIMIT for a resource limit, else 0.
    static uint16_t checkReasonBySignal();
    static void setEffectiveUidToProcess() {}

    // The row's texts, each empty without a session or its properties.
    static std::string getUsername(KivnSession* session);
    static std::string getTransportCharEncodingName(KivnSession* session);
    static std::string getCipherName(KivnSession* session);
    static std::string getMessageDigestName(KivnSession* session, bool chunkDigest, bool fileDigest);
    static std::string getCompressionSpec(KivnSession* session);
    // The transports of a bonded session: the primary group first, then every other group with a
    // connection, "/" before each, "(n)" after a group of two or more. LuzoIllegalStateException
    // when no group is primary.
    static std::string queryChannelsProto(::_kiv::proto::KivpProtocolChannelsEstablishedInfo& tcp,
                                          ::_kiv::proto::KivpProtocolChannelsEstablishedInfo& qwtp,
                                          ::_kiv::proto::KivpProtocolChannelsEstablishedInfo& webSocket);
    // With a session using a callback script and an operation handler, fills everything; else
    // leaves the out-parameters alone.
    static void queryCallbackScriptParameters(KivnSession* session,
                                              ::_kiv::proto::KivpSessionOperationHandler* operationHandler,
                                              std::string& scriptPath, std::string& parametersPath,
                                              std::string& outputPath, bool& homeIsolation,
                                              bool& homeIsolationLogical, bool& noSymbolicLink);
    // The row of an operation that failed before it had an end point; never raises.
    static void recordApplicationStatistics(const KivnInitiatorProperties& node, uint16_t reason);
    static void recordApplicationStatistics(const KivnProperties& node, uint16_t reason, const std::string& protocolName,
                                            const std::string& local, const std::string& remote, bool hostOnly);
};

}  // namespace _kiv::node
