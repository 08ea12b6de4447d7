#include "node/kivn_end_point_socket_utility.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "foundation/rt/reasons.h"
#include "node/kivn_end_point_utility.h"
#include "node/kivn_timed_connect.h"
#include "protocol/messages/kivp_exception.h"
#include "protocol/session/kivn_exception.h"
#include "security/interaction/kivp_notification_events.h"
#include "security/interaction/listener/kivp_event_listeners.h"
#include "transport/kivt_socket_util.h"
#include "transport/kivt_utility.h"

namespace _kiv::node {

using ::_kiv::proto::interaction::KivpConnectionEvent;
using ::_kiv::proto::interaction::KivpHostnameResolutionEvent;
using ::_kiv::proto::interaction::listener::KivpConnectionEventListener;
using ::_kiv::proto::interaction::listener::KivpHostnameResolutionEventListener;

namespace {

constexpr uint16_t REASON_CONNECTION_FAILED_ = ::_kiv::reason::CONNECTION_REFUSED;
const char* const LABEL_ = "for creating connection";

[[noreturn]] void raiseConnectionFailure(const char* clazz, int32_t line, const char* message) {
    const ::_kiv::proto::KivpException cause(clazz, line, REASON_CONNECTION_FAILED_);
    throw KivnException(clazz, line, message, &cause);
}

int shutdownBoth(int fd) { return ::shutdown(fd, SHUT_RDWR); }

struct AddrinfoRelease {
    void operator()(addrinfo* list) const {
        if (list != nullptr) freeaddrinfo(list);
    }
};

// Closes the socket unless it is handed out.
class SocketGuard {
public:
    explicit SocketGuard(int fd) : fd_(fd) {}
    SocketGuard(const SocketGuard&) = delete;
    SocketGuard& operator=(const SocketGuard&) = delete;
    ~SocketGuard() {
        if (fd_ >= 0) ::close(fd_);
    }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

}  // namespace

int KivnEndPointUtility::getAddrinfo(const std::string& host, uint16_t port, addrinfo** result,
                                     KivpHostnameResolutionEventListener* listener) {
    KivpHostnameResolutionEvent event;
    if (listener != nullptr) {
        event.setInput(host, port);
        listener->onPerforming(event);
    }
    addrinfo hints = {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = 0;
    const std::string service = std::to_string(port);
    const int code = ::getaddrinfo(host.c_str(), service.c_str(), &hints, result);
    if (listener != nullptr) {
        event.setResult(code);
        listener->onPerformed(event);
    }
    return code;
}

std::string KivnEndPointUtility::getInetAddressAsString(const addrinfo* entry, const std::string& host) {
    if (entry != nullptr && entry->ai_addr != nullptr) {
        if (entry->ai_family == AF_INET6) {
            return ::_kiv::transport::KivtUtility::getInet6AddressAsString(
                reinterpret_cast<const sockaddr_in6*>(entry->ai_addr)->sin6_addr);
        }
        if (entry->ai_family == AF_INET) {
            return ::_kiv::transport::KivtUtility::getInetAddressAsString(
                reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr);
        }
    }
    if (host.empty()) {
        if (entry == nullptr) {
            throw ::luzo::_rt::LuzoNullPointerException(CLAZZ, __LINE__);
        }
        throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    return host;
}

int KivnEndPointSocketUtility::__setup(int fd, uint32_t timeout, const std::string& /*congestionName*/,
                                       uint64_t sendBuffer, int* err) {
    if (sendBuffer != 0) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "setup SO_SNDBUF %llu.", static_cast<unsigned long long>(sendBuffer));
        if (::_kiv::transport::KivtSocketUtil::_set_sndbuf(fd, static_cast<long long>(sendBuffer), LABEL_) != 0) {
            if (err != nullptr) *err = errno;
            return -1;
        }
    } else {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "setup No SO_SNDBUF.");
    }
    return ::_kiv::transport::KivtSocketUtil::_set_timeout(fd, timeout, 3, LABEL_, err);
}

int KivnEndPointSocketUtility::__connect(int fd, const sockaddr* address, socklen_t length, uint32_t timeout,
                                         int* err, ::_kiv::transport::KivtClock clock) {
    static const KivnTimedConnectTexts TEXTS = {
        CLAZZ, "Error in connecting on a socket (sock=%d, errno=%d).",
        "Stop connecting on a socket by a signal (sock=%d, signum=%d).",
        "A transport on a socket connecting was timed out (sock=%d, elapsed=%lld sec)."};
    const ::_kiv::transport::KivtSocketUtil::Connecting stoppable(fd, &shutdownBoth);
    return kivnTimedConnect([&] { return ::connect(fd, address, length); }, fd, timeout, err, TEXTS, clock);
}

int KivnEndPointSocketUtility::_connect(const std::string& host, uint16_t port, uint32_t timeout,
                                        const std::string& congestionName, uint64_t sendBuffer,
                                        KivpHostnameResolutionEventListener* resolutionListener,
                                        KivpConnectionEventListener* connectionListener,
                                        ::_kiv::transport::KivtClock clock) {
    addrinfo* resolved = nullptr;
    const int code = KivnEndPointUtility::getAddrinfo(host, port, &resolved, resolutionListener);
    std::unique_ptr<addrinfo, AddrinfoRelease> list(resolved);
    if (code != 0 || resolved == nullptr) {
        raiseConnectionFailure(CLAZZ, __LINE__, "getaddrinfo to retrieve address failed.");
    }
    const addrinfo* first = resolved;  // only the first address is ever tried

    KivpConnectionEvent event;
    event.setHostname(KivnEndPointUtility::getInetAddressAsString(first, host));
    event.setPortNumber(port);
    if (connectionListener != nullptr) connectionListener->onCreating(event);

    const int fd = ::socket(first->ai_family, first->ai_socktype, first->ai_protocol);
    if (fd < 0) {
        event.setErrno(errno);
        raiseConnectionFailure(CLAZZ, __LINE__, "socket failed.");
    }
    SocketGuard guard(fd);
    if (connectionListener != nullptr) {
        connectionListener->onCreated(event);
        connectionListener->onSettingUp(event);
    }
    int error = 0;
    if (__setup(fd, timeout, congestionName, sendBuffer, &error) != 0) {
        event.setErrno(error);
        raiseConnectionFailure(CLAZZ, __LINE__, "socket setup failed.");
    }
    if (connectionListener != nullptr) {
        connectionListener->onSetUp(event);
        connectionListener->onConnecting(event);
    }
    error = 0;
    if (__connect(fd, first->ai_addr, first->ai_addrlen, timeout, &error, clock) < 0) {
        event.setErrno(error);
        kivnRaiseIfConnectStopped(CLAZZ, __LINE__);
        // Attempts that never completed within the time-out: no refusal came.
        if (error == 0) error = ETIMEDOUT;
        event.setErrno(error);
        if (connectionListener != nullptr) connectionListener->onConnectFailed(event);
        raiseConnectionFailure(CLAZZ, __LINE__, "connect failed.");
    }
    if (connectionListener != nullptr) connectionListener->onConnected(event);
    return guard.release();
}

}  // namespace _kiv::node
