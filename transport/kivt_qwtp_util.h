/*
 * Declares the QwTP variant of the socket util, split into per-connection state and static helpers
 * that work on a bare socket handle. The overrides supply the base class with the QwTP profile,
 * the liveness check and the end point texts. The static setters can be used on a handle before
 * any util is bound to it.
 */
#pragma once

#include <cstdint>
#include <string>

#include "transport/kivt_qwtp_util_statistics.h"
#include "transport/kivt_socket_util.h"

namespace _kiv::transport {

// Socket util of the QwTP transport: the byte stream of the TCP util over a QwTP socket handle. It
// knows the congestion modes, keeps the connection's target throughput, follows the round trip for
// its short receive time-out, and counts the peer acknowledging sent bytes as activity while a
// receive waits.
class KivtQwtpUtil : public KivtSocketUtil {
public:
    static constexpr const char* CLAZZ = "_kiv::transport::KivtQwtpUtil";
    static constexpr const char* CONG_CTRL_FAIR_ = "FAIR";
    static constexpr const char* CONG_CTRL_FAIR_FAST_START_ = "FAIR_FAST_START";
    static constexpr const char* CONG_CTRL_AGGRESSIVE_ = "AGGRESSIVE";
    static constexpr const char* CONG_CTRL_MODEST_ = "MODEST";
    // Has a flag and a letter like the other modes, but _set_congctrl refuses it.
    static constexpr const char* CONG_CTRL_TARGET_ = "TARGET";

    KivtQwtpUtil();
    KivtQwtpUtil(int handle, long long targetThroughput, bool closeProhibited);
    // A copy would hold the same handle and tear it down a second time.
    KivtQwtpUtil(const KivtQwtpUtil&) = delete;
    KivtQwtpUtil& operator=(const KivtQwtpUtil&) = delete;
    ~KivtQwtpUtil() override;

    // Whether the QwTP port is port and the UDP port under it udpPort.
    bool hasPorts(unsigned short port, unsigned short udpPort) const;
    // Changes the socket and then records the mode, whereas notifyQwtpCongestionMode only records
    // a mode already in force.
    void setCongestionMode(uint16_t flags);
    void notifyQwtpCongestionMode(const std::string& name);
    const std::string& getCongestionModeName() const { return congestionMode_; }
    // Returns the stored value and does not touch the socket; it is -1 for a util built without a
    // handle.
    long long applyTargetThroughput() const { return targetThroughput_; }
    // Each successful call moves the remembered position, so an extra call made for logging would
    // hide progress from _ack_progressed.
    bool _check_ack_seq_updated();
    const KivtQwtpUtilStatistics& getMasterStatistics() const;

    static std::string _get_protoname() { return "QwTP"; }
    static std::string _get_sockname(int sock);
    static std::string _get_peername(int sock);
    static unsigned short _get_udp_port(int sock);
    static int _set_timeout(int sock, unsigned timeout, unsigned specified, const std::string& label, int* error);
    static int _set_short_recv_timeout(int sock, unsigned timeout, const std::string& label);
    // The result is in microseconds, unlike the time-out passed in.
    static unsigned _guess_short_timeout(int sock, unsigned timeout);
    static int _set_sndbuf(int sock, long long size, const std::string& label, int* error);
    static int _set_rcvbuf(int sock, long long size, const std::string& label, int* error);
    static int _set_mss(int sock, int mss, const std::string& label, int* error);
    static int _set_pace_ctrl(int sock, bool on, const std::string& label, int* error);
    static int _set_target_throughput(int sock, unsigned long long throughput, const std::string& label);
    static int _set_congctrl(int sock, const std::string& name, const std::string& label, int* error);
    static int _set_congctrl_by_KIVP_flags(int sock, unsigned short flags, const std::string& label);
    static std::string _get_congctrl_as_string(unsigned short flags);
    static unsigned short _get_congctrl_as_KIVP_flags(const std::string& name);
    static std::string _get_congctrl_as_short_string(const std::string& name);
    static void _set_child_process_init_performed();
    static bool _is_child_process_init_performed();

protected:
    const KivtSocketUtilProfile& _profile() const override;
    // Called while a transfer waits. It changes the stored baselines, so its answer covers the
    // time since the previous check in the same direction.
    bool _ack_progressed(bool receiving) override;
    void _loadTransportEndPointDescription() override;
    void _queryTransportEndPointDescription(std::string& protocol, std::string& local, std::string& peer) override;

private:
    // Defined in the source file because its entries point to functions local to it.
    static const KivtSocketUtilProfile QWTP_PROFILE_;

    // Empty until a mode is notified, and kept in the spelling the caller used.
    std::string congestionMode_;
    long long targetThroughput_ = -1;
    // Compared for inequality, not for growth.
    int64_t lastCompletedSeq_ = 0;
    // Counts any packets from the peer and serves the sending check; the next field counts those
    // with data and serves the receiving one.
    uint64_t lastPeerPackets_ = 0;
    uint64_t lastPeerDataPackets_ = 0;
    // The segment size shown in the cached protocol text; 0 means none is shown.
    uint64_t describedMss_ = 0;
};

}  // namespace _kiv::transport
