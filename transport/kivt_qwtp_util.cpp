/*
 * Adapts the QwTP library's socket calls to the shared socket util and adds congestion modes,
 * ports, buffer options and liveness checks. The library calls are gathered in QWTP_PROFILE_,
 * which reaches the base through _profile() and is passed directly by the static time-out
 * functions. Binding a handle loads the end point description and takes baselines of the
 * acknowledgement and packet counters; later checks compare fresh readings with these and move
 * them on. One table of modes links names, flags, description letters and library option values,
 * so the conversions between them agree.
 */
#include "transport/kivt_qwtp_util.h"

#include <strings.h>

#include <cerrno>
#include <memory>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "transport/kivt_utility.h"
#include "transport/qwtp/qwtp.h"

namespace _kiv::transport {

using ::luzo::_rt::LuzoStdException;

namespace {

// The level the util passes when it sets an option; the library ignores it.
constexpr int SET_LEVEL_ = 0xffff;
// Microseconds, used as the bound when the socket's state, and with it the round trip, cannot be
// read.
constexpr uint32_t FALLBACK_SHORT_BASE_US_ = 500000;
// Microseconds. A floor for the round-trip bound, so that a very fast link does not make the
// receive wake up almost continuously.
constexpr uint32_t MIN_SHORT_TIMEOUT_US_ = 64000;

// Process-wide and not tied to a socket. It starts false, and no function here sets it back once
// it is true.
bool QWTP_CHILD_PROCESS_INIT_PERFORMED = false;

// One row per mode. Lookups by name and by flag both go through these rows, so a new mode needs
// its four values in one place.
struct CongestionMode {
    const char* name;
    // The values are distinct single bits, but lookups compare for equality, so a combination of
    // two modes matches no row.
    unsigned short flag;
    const char* letter;
    int option;  // -1: the socket cannot be put into this mode
};

// In the order names are matched when a mode is set.
const CongestionMode MODES[] = {
    {KivtQwtpUtil::CONG_CTRL_MODEST_, 8, "M", 0},
    {KivtQwtpUtil::CONG_CTRL_FAIR_, 1, "F", 1},
    {KivtQwtpUtil::CONG_CTRL_FAIR_FAST_START_, 2, "S", 2},
    {KivtQwtpUtil::CONG_CTRL_AGGRESSIVE_, 4, "A", 3},
    {KivtQwtpUtil::CONG_CTRL_TARGET_, 16, "T", -1},
};

// Case does not matter: "fair" finds the FAIR row. The whole name must match, so FAIR does not hit
// FAIR_FAST_START. The result points into the static table and must not be freed; null means no
// such mode, which includes an empty name.
const CongestionMode* modeNamed(const std::string& name) {
    for (const CongestionMode& mode : MODES) {
        if (strcasecmp(mode.name, name.c_str()) == 0) {
            return &mode;
        }
    }
    return nullptr;
}

// Callers zero the record first and use its contents only when this returns true.
bool readState(int sock, qwtp_state_record& record) {
    socklen_t length = sizeof(record);
    return qwtp_posix_getsockopt(sock, 0, QWTP_SO_STATE, &record, &length) != -1;
}

// The option picks which of the two peer packet counters is read. The constructor ignores the
// result, which leaves its baseline at zero if the read fails.
bool readPeerPackets(int sock, int option, uint64_t& packets) {
    socklen_t length = sizeof(packets);
    return qwtp_posix_getsockopt(sock, 0, option, &packets, &length) != -1;
}

// This and the wrappers below give the library calls the plain function signatures that the
// profile's entries take.
ssize_t qwtpSend(int sock, const void* bytes, size_t n, int flags) { return qwtp_posix_send(sock, bytes, n, flags); }

ssize_t qwtpRecv(int sock, void* buffer, size_t n, int flags) { return qwtp_posix_recv(sock, buffer, n, flags); }

// One entry serves both directions, with the receive flag choosing the option.
int qwtpSetTimeout(int sock, bool receive, const timeval& value) {
    return qwtp_posix_setsockopt(sock, SET_LEVEL_, receive ? QWTP_SO_RCVTIMEO : QWTP_SO_SNDTIMEO, &value,
                                 sizeof(value));
}

// Ends a receive waiting in another thread, as a TCP shutdown does, so the close after it does not
// wait out the receive's time-out for exclusive use of the socket.
int qwtpShutdown(int sock) { return qwtp_socket_shutdown(sock); }

int qwtpName(int sock, bool peer, sockaddr* address, socklen_t* length) {
    return peer ? qwtp_posix_getpeername(sock, address, length) : qwtp_posix_getsockname(sock, address, length);
}

// Sets one option; a failure gives -1 with errno in *error and the INFO line of format.
template <typename Value, typename Shown>
int setOption(int sock, int option, const Value& value, int* error, const char* format, const std::string& label,
              Shown shown) {
    // The length passed is the size of Value, so each caller must choose the integer width the
    // option expects: 64 bits for the buffer sizes, 32 bits for the others here.
    if (qwtp_posix_setsockopt(sock, SET_LEVEL_, option, &value, sizeof(value)) == -1) {
        // Saved before logging, which may itself change errno, and put back afterwards so the
        // caller can still read the cause.
        const int failure = errno;
        if (error != nullptr) {
            *error = failure;
        }
        _LUZOLogInfo(KivtQwtpUtil::CLAZZ, 0, __LINE__, format, label.c_str(), shown);
        errno = failure;
        return -1;
    }
    return 0;
}

}  // namespace

// Interrupted calls are not marked for retry, and no vectored send or receive is offered. The
// short time-out entry points at this class's own estimate, which follows the round trip.
const KivtSocketUtilProfile KivtQwtpUtil::QWTP_PROFILE_ = {
    .clazz = KivtQwtpUtil::CLAZZ,
    .kind = "qwtp",
    .recvError = "Qwtp error in receiving on a socket.",
    .signalStop = "Stop on a QwTP socket by a signal (sock=%d, errno=%d, signum=%d).",
    .notBoundSend = "No socket is bound.",
    .notBoundRecv = "No socket is bound.",
    .retryOnInterrupt = false,
    .send = qwtpSend,
    .recv = qwtpRecv,
    .setTimeout = qwtpSetTimeout,
    .shortTimeout = KivtQwtpUtil::_guess_short_timeout,
    .shutdown = qwtpShutdown,
    .close = qwtp_socket_close,
    .sendv = nullptr,
    .recvv = nullptr,
    .stop = qwtp_socket_stop,
};

const KivtSocketUtilProfile& KivtQwtpUtil::_profile() const { return QWTP_PROFILE_; }

// The base receives the QwTP statistics and recorder types here. The static_casts elsewhere in
// this class rely on that and do no check of their own.
KivtQwtpUtil::KivtQwtpUtil()
    : KivtSocketUtil(std::make_unique<KivtQwtpUtilStatistics>(), std::make_unique<KivtQwtpUtilStatisticsRecorder>()) {}

// Because this constructor delegates, the object counts as constructed once the target constructor
// returns. An exception from the body therefore also runs the destructor, so _destruct must bear a
// second call after the one in the catch block.
KivtQwtpUtil::KivtQwtpUtil(int handle, long long targetThroughput, bool closeProhibited) : KivtQwtpUtil() {
    _bind(handle, closeProhibited);
    targetThroughput_ = targetThroughput;
    auto& statistics = static_cast<KivtQwtpUtilStatistics&>(_statistics());
    statistics.setQwtp(handle);
    static_cast<KivtQwtpUtilStatisticsRecorder&>(_recorder()).setMasterStatistics(&statistics);
    try {
        _loadTransportEndPointDescription();
    } catch (...) {
        // Closed here, while the library's close is still the one this util calls.
        _destruct();
        throw;
    }
    // Baselines for _ack_progressed, so that traffic from before the binding does not count as new
    // activity. If a read fails the baseline stays 0, and the first non-zero reading later counts
    // as progress.
    qwtp_state_record record {};
    if (readState(handle, record)) {
        lastCompletedSeq_ = static_cast<int64_t>(record.send_completed_seq);
    }
    (void)readPeerPackets(handle, QWTP_SO_PEER_PACKETS, lastPeerPackets_);
    (void)readPeerPackets(handle, QWTP_SO_PEER_DATA_PACKETS, lastPeerDataPackets_);
}

// The teardown has to start here rather than wait for the base destructor: by then virtual calls
// no longer reach this class, and _profile() would not give the QwTP functions.
KivtQwtpUtil::~KivtQwtpUtil() {
    _destruct();
    targetThroughput_ = 0;
    lastCompletedSeq_ = 0;
    describedMss_ = 0;
}

// The cast is unchecked, so a master installed on this util must be a KivtQwtpUtilStatistics.
const KivtQwtpUtilStatistics& KivtQwtpUtil::getMasterStatistics() const {
    return static_cast<const KivtQwtpUtilStatistics&>(KivtSocketUtil::getMasterStatistics());
}

// The UDP port is looked up only after the QwTP port matches. That lookup throws on failure
// instead of returning false.
bool KivtQwtpUtil::hasPorts(unsigned short port, unsigned short udpPort) const {
    if (_port_of(qwtpName, getSock(), false, CLAZZ, __LINE__) != port) {
        return false;
    }
    return _get_udp_port(getSock()) == udpPort;
}

// A value that matches no mode, such as 3, changes nothing and raises no error, since both steps
// treat the empty name as nothing to do. The flag 16 does name a mode, but one without a socket
// option, so it ends in the exception. The name is recorded only after the socket has accepted the
// mode.
void KivtQwtpUtil::setCongestionMode(uint16_t flags) {
    if (_set_congctrl_by_KIVP_flags(getSock(), flags, SET_TIMEO_LABEL_) == -1) {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
        throw LuzoStdException(CLAZZ, __LINE__);
    }
    notifyQwtpCongestionMode(_get_congctrl_as_string(flags));
}

// Records the mode without touching the socket. An unknown name keeps the previous mode. The
// description is reset because it contains the mode's letter.
void KivtQwtpUtil::notifyQwtpCongestionMode(const std::string& name) {
    const CongestionMode* mode = modeNamed(name);
    if (mode == nullptr) {
        return;
    }
    congestionMode_ = name;
    _resetTransportEndPointDescription();
}

// Reading consumes the change: with 1000 remembered and 5000 now reported it returns true, and an
// immediate second call returns false unless more was acknowledged. A failed read leaves the
// remembered value alone, so the advance can still be seen next time.
bool KivtQwtpUtil::_check_ack_seq_updated() {
    qwtp_state_record record {};
    if (!readState(getSock(), record)) {
        return false;
    }
    const int64_t seen = static_cast<int64_t>(record.send_completed_seq);
    const bool updated = seen != lastCompletedSeq_;
    lastCompletedSeq_ = seen;
    return updated;
}

// Under loss the stream can stand still, neither delivering nor acknowledged in order, for longer
// than the time-out (a lost tail is resent only after a few round trips, and may be lost again)
// while the peer's packets still arrive: the link is alive as long as they do.
// A receive run apart waits for the peer's own data, which a live peer's keep-alives bring: the
// library's pings and acknowledgements go on while the program above it is frozen.
bool KivtQwtpUtil::_ack_progressed(bool receiving) {
    // Receiving has its own counter and baseline, so a check made for one direction does not use
    // up news meant for the other.
    if (receiving) {
        uint64_t packets = 0;
        if (!readPeerPackets(getSock(), QWTP_SO_PEER_DATA_PACKETS, packets)) {
            return false;
        }
        const bool heard = packets != lastPeerDataPackets_;
        lastPeerDataPackets_ = packets;
        return heard;
    }
    // Both counters are read before the results are combined. Short-circuiting after an
    // acknowledgement would leave the packet baseline behind, and old packets would then count as
    // fresh activity in a later call.
    const bool acknowledged = _check_ack_seq_updated();
    uint64_t packets = 0;
    if (!readPeerPackets(getSock(), QWTP_SO_PEER_PACKETS, packets)) {
        return acknowledged;
    }
    const bool heard = packets != lastPeerPackets_;
    lastPeerPackets_ = packets;
    return acknowledged || heard;
}

// Builds texts such as "QwTP [F / MSS1400]" for mode FAIR with a segment size of 1400. The MSS
// part is left out while the size is 0. Without a socket the earlier texts stay as they are.
void KivtQwtpUtil::_loadTransportEndPointDescription() {
    const int handle = getSock();
    if (handle == -1) {
        return;
    }
    std::string name = _get_protoname() + " [" + _get_congctrl_as_short_string(congestionMode_);
    if (describedMss_ != 0) {
        name += " / MSS" + std::to_string(describedMss_);
    }
    protocolName_ = name + "]";
    localEndPoint_ = _get_sockname(handle);
    peerEndPoint_ = _get_peername(handle);
}

void KivtQwtpUtil::_queryTransportEndPointDescription(std::string& protocol, std::string& local, std::string& peer) {
    const uint64_t mss = static_cast<const KivtQwtpUtilStatisticsRecorder&>(_recorder()).getMaximumMSS();
    // The texts are cached and rebuilt when one is empty or the largest MSS recorded has changed.
    // The new size must be stored before the load, which reads it from describedMss_.
    if (protocolName_.empty() || localEndPoint_.empty() || peerEndPoint_.empty() || mss != describedMss_) {
        describedMss_ = mss;
        _loadTransportEndPointDescription();
    }
    protocol = protocolName_;
    local = localEndPoint_;
    peer = peerEndPoint_;
}

// Static operations.

std::string KivtQwtpUtil::_get_sockname(int sock) { return _address_text(qwtpName, sock, false, false, CLAZZ, __LINE__); }

std::string KivtQwtpUtil::_get_peername(int sock) { return _address_text(qwtpName, sock, true, false, CLAZZ, __LINE__); }

// Failure is thrown with errno as its code, unlike the option setters below, which return -1.
unsigned short KivtQwtpUtil::_get_udp_port(int sock) {
    unsigned short port = 0;
    if (qwtp_get_udp_port(sock, &port) == -1) {
        throw LuzoStdException(CLAZZ, __LINE__, static_cast<int32_t>(errno));
    }
    return port;
}

// Static callers have no object to ask for _profile(), so the QwTP profile is passed explicitly.
int KivtQwtpUtil::_set_timeout(int sock, unsigned timeout, unsigned specified, const std::string& label, int* error) {
    return _set_timeout_with(QWTP_PROFILE_, sock, timeout, specified, label, error);
}

int KivtQwtpUtil::_set_short_recv_timeout(int sock, unsigned timeout, const std::string& label) {
    return _set_short_recv_timeout_with(QWTP_PROFILE_, sock, timeout, label);
}

// Returns microseconds: twice the round trip, at least 64000, but no more than the whole time-out.
// A round trip of 100000 gives 200000, while 10000 gives 20000 and is raised to 64000.
unsigned KivtQwtpUtil::_guess_short_timeout(int sock, unsigned timeout) {
    qwtp_state_record record {};
    uint32_t bound = FALLBACK_SHORT_BASE_US_;
    if (readState(sock, record)) {
        bound = static_cast<uint32_t>(2U * static_cast<uint32_t>(record.rtt_usec));
    }
    if (bound < MIN_SHORT_TIMEOUT_US_) {
        bound = MIN_SHORT_TIMEOUT_US_;
    }
    // Widened to 64 bits before multiplying, since 5000 times 1000000 would not fit in 32. The
    // floor does not apply to this value, so a slice of 0 is returned as 0.
    const uint64_t slice = static_cast<uint64_t>(KivtUtility::getTransportIOTimeout(timeout, 0)) * 1000000ULL;
    return slice < bound ? static_cast<unsigned>(slice) : bound;
}

// The library gets a 64-bit copy, while the log gets the original long long, the type that %lld
// requires.
int KivtQwtpUtil::_set_sndbuf(int sock, long long size, const std::string& label, int* error) {
    const int64_t value = size;
    return setOption(sock, QWTP_SO_SNDBUF, value, error, "Transport sending buffer %s : %lld.", label, size);
}

int KivtQwtpUtil::_set_rcvbuf(int sock, long long size, const std::string& label, int* error) {
    const int64_t value = size;
    return setOption(sock, QWTP_SO_RCVBUF, value, error, "Transport receiving buffer %s : %lld.", label, size);
}

int KivtQwtpUtil::_set_mss(int sock, int mss, const std::string& label, int* error) {
    const int32_t value = mss;
    return setOption(sock, QWTP_SO_MSS, value, error, "Transport MSS %s : %d.", label, mss);
}

// On is passed as 2, not 1, and the log line shows that number.
int KivtQwtpUtil::_set_pace_ctrl(int sock, bool on, const std::string& label, int* error) {
    const int32_t value = on ? 2 : 0;
    return setOption(sock, QWTP_SO_PACE_CTRL, value, error, "QwTP pace control %s : %d.", label,
                     static_cast<int>(value));
}

int KivtQwtpUtil::_set_target_throughput(int, unsigned long long, const std::string&) { return 0; }

// An empty name means leave the mode alone and counts as success. An unknown name, or TARGET with
// its option of -1, returns -1 before the library is called, and *error is then not written.
int KivtQwtpUtil::_set_congctrl(int sock, const std::string& name, const std::string& label, int* error) {
    if (name.empty()) {
        return 0;
    }
    const CongestionMode* mode = modeNamed(name);
    if (mode == nullptr || mode->option < 0) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unknown congestion control option was input.");
        return -1;
    }
    const int32_t value = mode->option;
    return setOption(sock, QWTP_SO_CONGCTRL, value, error, "Transport congestion control %s : %s.", label,
                     name.c_str());
}

// Flags that match no mode give 0, the same result as a mode set successfully, so 0 does not prove
// that the socket changed.
int KivtQwtpUtil::_set_congctrl_by_KIVP_flags(int sock, unsigned short flags, const std::string& label) {
    const std::string name = _get_congctrl_as_string(flags);
    return name.empty() ? 0 : _set_congctrl(sock, name, label, nullptr);
}

// 4 gives AGGRESSIVE, while 5 gives an empty string because it equals no single row.
std::string KivtQwtpUtil::_get_congctrl_as_string(unsigned short flags) {
    for (const CongestionMode& mode : MODES) {
        if (mode.flag == flags) {
            return mode.name;
        }
    }
    return std::string();
}

// 0 can stand for an unknown name because no row uses it as its flag.
unsigned short KivtQwtpUtil::_get_congctrl_as_KIVP_flags(const std::string& name) {
    const CongestionMode* mode = modeNamed(name);
    return mode == nullptr ? 0 : mode->flag;
}

// "N" covers both an unknown name and a mode not yet set; no row uses that letter.
std::string KivtQwtpUtil::_get_congctrl_as_short_string(const std::string& name) {
    const CongestionMode* mode = modeNamed(name);
    return mode == nullptr ? "N" : mode->letter;
}

void KivtQwtpUtil::_set_child_process_init_performed() { QWTP_CHILD_PROCESS_INIT_PERFORMED = true; }

bool KivtQwtpUtil::_is_child_process_init_performed() { return QWTP_CHILD_PROCESS_INIT_PERFORMED; }

}  // namespace _kiv::transport
