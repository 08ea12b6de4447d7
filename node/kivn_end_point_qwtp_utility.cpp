#include "node/kivn_end_point_qwtp_utility.h"

#include <cerrno>
#include <memory>
#include <string>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/failure_detail.h"
#include "foundation/rt/reasons.h"
#include "node/kivn_end_point_utility.h"
#include "node/kivn_timed_connect.h"
#include "protocol/messages/kivp_exception.h"
#include "protocol/session/kivn_exception.h"
#include "runtime/kiv_system.h"
#include "security/interaction/kivp_notification_events.h"
#include "security/interaction/listener/kivp_event_listeners.h"
#include "transport/kivt_qwtp_util.h"
#include "transport/qwtp/qwtp.h"

namespace _kiv::node {

using ::_kiv::proto::interaction::KivpConnectionEvent;
using ::_kiv::proto::interaction::listener::KivpConnectionEventListener;
using ::_kiv::proto::interaction::listener::KivpHostnameResolutionEventListener;
using ::_kiv::transport::KivtQwtpUtil;

namespace {

constexpr uint16_t REASON_CONNECTION_FAILED_ = ::_kiv::reason::CONNECTION_REFUSED;
const char* const LABEL_ = "for creating connection";

[[noreturn]] void raiseConnectionFailure(int32_t line, const char* message) {
    const ::_kiv::proto::KivpException cause(KivnEndPointQwtpUtility::CLAZZ, line, REASON_CONNECTION_FAILED_);
    throw KivnException(KivnEndPointQwtpUtility::CLAZZ, line, message, &cause);
}

struct AddrinfoRelease {
    void operator()(addrinfo* list) const {
        if (list != nullptr) freeaddrinfo(list);
    }
};

// The instance and the session's handle, closed unless handed out. A connected session keeps
// its instance, which lives as long as the session's transport needs it.
class QwtpGuard {
public:
    QwtpGuard() = default;
    QwtpGuard(const QwtpGuard&) = delete;
    QwtpGuard& operator=(const QwtpGuard&) = delete;
    ~QwtpGuard() {
        if (handle > 0) qwtp_socket_close(handle);
        if (instance != nullptr) qwtp_instance_close(instance);
    }
    int release() {
        const int h = handle;
        handle = -1;
        instance = nullptr;
        return h;
    }
    qwtp_instance* instance = nullptr;
    int handle = -1;
};

}  // namespace

unsigned short KivnEndPointQwtpUtility::_get_congctrl_as_KIVP_flags(const std::string& name) {
    return KivtQwtpUtil::_get_congctrl_as_KIVP_flags(name);
}

int KivnEndPointQwtpUtility::_setup(qwtp_instance* instance) {
    return _setup(instance, ::_kiv::_rt::KivSystem::hasNextQwtpAffinityIndex(),
                  &::_kiv::_rt::KivSystem::getNextQwtpAffinityIndex);
}

int KivnEndPointQwtpUtility::_setup(qwtp_instance* instance, bool affinityAvailable, uint16_t (*nextIndex)()) {
    if (!affinityAvailable) {
        return 0;
    }
    int cpu = -1;
    if (qwtp_get_cpu_id(instance, &cpu) != 0) {
        return -1;
    }
    if (cpu == -1) {
        const int index = nextIndex();
        if (qwtp_set_cpu_id(instance, index) != 0) {
            return -1;
        }
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "QwTP affinity for a CPU core (#%d) was set.", index);
    }
    return 0;
}

int KivnEndPointQwtpUtility::__setup(int fd, uint32_t timeout, const std::string& congestionName,
                                     int64_t sendingBuffer, int64_t receivingBuffer, int32_t mss, bool paceControl,
                                     int64_t targetThroughput, int* err) {
    if (targetThroughput >= 0 &&
        KivtQwtpUtil::_set_target_throughput(fd, static_cast<unsigned long long>(targetThroughput), LABEL_) == -1) {
        if (err != nullptr) *err = errno;
        return -1;
    }
    if (KivtQwtpUtil::_set_timeout(fd, timeout, 3, LABEL_, err) == -1 ||
        KivtQwtpUtil::_set_congctrl(fd, congestionName, LABEL_, err) == -1 ||
        KivtQwtpUtil::_set_sndbuf(fd, sendingBuffer, LABEL_, err) == -1 ||
        KivtQwtpUtil::_set_rcvbuf(fd, receivingBuffer, LABEL_, err) == -1 ||
        (mss >= 0 && KivtQwtpUtil::_set_mss(fd, mss, LABEL_, err) == -1)) {
        return -1;
    }
    const int result = KivtQwtpUtil::_set_pace_ctrl(fd, paceControl, LABEL_, err);
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "setup (QwTP congctrl=%s, sndbuf=%lld, rcvbuf=%lld, mss=%d, pctrl=%d).",
                  congestionName.c_str(), static_cast<long long>(sendingBuffer),
                  static_cast<long long>(receivingBuffer), mss, paceControl ? 1 : 0);
    return result;
}

int KivnEndPointQwtpUtility::__connect(int fd, const sockaddr* address, socklen_t length, uint32_t timeout,
                                       int32_t /*mss*/, int* err, ::_kiv::transport::KivtClock clock) {
    static const KivnTimedConnectTexts TEXTS = {
        CLAZZ, "Error in connecting on a QwTP socket (sock=%d, errno=%d).",
        "Stop connecting on a QwTP socket by a signal (sock=%d, signum=%d).",
        "A transport on a QwTP socket connecting was timed out (sock=%d, elapsed=%lld sec)."};
    const ::_kiv::transport::KivtSocketUtil::Connecting stoppable(fd, &qwtp_socket_stop);
    return kivnTimedConnect([&] { return qwtp_posix_connect(fd, address, length); }, fd, timeout, err, TEXTS, clock);
}

int KivnEndPointQwtpUtility::_connect(const std::string& host, uint16_t port, uint32_t timeout, uint16_t qwtpPort,
                                      const std::string& congestionName, int64_t sendingBuffer,
                                      int64_t receivingBuffer, int32_t mss, bool paceControl,
                                      uint64_t extensionBufferSize, int64_t targetThroughput,
                                      KivpHostnameResolutionEventListener* resolutionListener,
                                      KivpConnectionEventListener* connectionListener,
                                      ::_kiv::transport::KivtClock clock) {
    addrinfo* resolved = nullptr;
    int code = KivnEndPointUtility::getAddrinfo(host, qwtpPort, &resolved, resolutionListener);
    std::unique_ptr<addrinfo, AddrinfoRelease> physicalList(resolved);
    if (code != 0 || resolved == nullptr) {
        raiseConnectionFailure(__LINE__, "getaddrinfo to retrieve address failed.");
    }
    resolved = nullptr;
    code = KivnEndPointUtility::getAddrinfo(host, port, &resolved, resolutionListener);
    std::unique_ptr<addrinfo, AddrinfoRelease> logicalList(resolved);
    if (code != 0 || resolved == nullptr) {
        raiseConnectionFailure(__LINE__, "getaddrinfo to retrieve logical address failed.");
    }
    // Only the first address of each lookup is used.
    const addrinfo* physical = physicalList.get();
    const addrinfo* logical = logicalList.get();

    QwtpGuard guard;
    guard.instance = qwtp_client_instance_init2(physical->ai_addr, 1, extensionBufferSize);
    if (guard.instance == nullptr) {
        raiseConnectionFailure(__LINE__, "QwTP instance failed.");
    }
    if (_setup(guard.instance) != 0) {
        raiseConnectionFailure(__LINE__, "Setting QwTP instance up failed.");
    }

    KivpConnectionEvent event;
    event.setHostname(KivnEndPointUtility::getInetAddressAsString(physical, host));
    event.setPortNumber(port);
    if (connectionListener != nullptr) connectionListener->onCreating(event);

    guard.handle = qwtp_new_socket(guard.instance);
    if (guard.handle < 0) {
        event.setErrno(errno);
        raiseConnectionFailure(__LINE__, "QwTP session failed.");
    }
    if (connectionListener != nullptr) {
        connectionListener->onCreated(event);
        connectionListener->onSettingUp(event);
    }
    int error = 0;
    if (__setup(guard.handle, timeout, congestionName, sendingBuffer, receivingBuffer, mss, paceControl,
                targetThroughput, &error) == -1) {
        event.setErrno(error);
        raiseConnectionFailure(__LINE__, "socket setup failed.");
    }
    if (connectionListener != nullptr) {
        connectionListener->onSetUp(event);
        connectionListener->onConnecting(event);
    }
    error = 0;
    if (__connect(guard.handle, logical->ai_addr, logical->ai_addrlen, timeout, mss, &error, clock) < 0) {
        event.setErrno(error);
        kivnRaiseIfConnectStopped(CLAZZ, __LINE__);
        if (error == 0) {
            // Nothing the peer sent (if anything) was a QwTP answer to the connect, within the time-out.
            ::_kiv::reason::noteFailureDetail({::_kiv::reason::CONNECTION_REFUSED, "", "",
                                               "the peer sent no valid QwTP answer within " + std::to_string(timeout) +
                                                   " s"});
            error = ETIMEDOUT;
        }
        event.setErrno(error);
        if (connectionListener != nullptr) connectionListener->onConnectFailed(event);
        raiseConnectionFailure(__LINE__, "connect failed.");
    }
    if (connectionListener != nullptr) connectionListener->onConnected(event);
    return guard.release();
}

}  // namespace _kiv::node
