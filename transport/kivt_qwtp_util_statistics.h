#pragma once

#include <cstdint>
#include <string>

#include "runtime/util/kivu_statistics_recorder.h"
#include "transport/kivt_socket_util_statistics.h"
#include "transport/kivt_util_statistics_recorder.h"

namespace _kiv::transport {

// Live counters of one QwTP connection: those of TCP over a QwTP handle, and in each snapshot the
// values of the connection's QwTP state record. The TCP information stays 0.
class KivtQwtpUtilStatistics : public KivtSocketUtilStatistics {
public:
    static constexpr const char* CLAZZ = "_kiv::transport::KivtQwtpUtilStatistics";

    KivtQwtpUtilStatistics() = default;
    KivtQwtpUtilStatistics(const KivtQwtpUtilStatistics& other) : KivtSocketUtilStatistics(other), qwtp_(other.qwtp_) {}
    KivtQwtpUtilStatistics& operator=(const KivtQwtpUtilStatistics& other);
    ~KivtQwtpUtilStatistics() override;

    void reset();
    void setQwtp(int handle);
    // A copy of this sample with the handle's state record read into it.
    void query(KivtQwtpUtilStatistics& destination) const;
    // Only the handle and the state record.
    void queryQwtp(KivtQwtpUtilStatistics& destination) const;
    void printToStd() const;

    uint64_t qwtp_cwnd() const { return qwtp_.cwnd; }
    uint64_t qwtp_rtt() const { return qwtp_.rtt; }
    uint64_t qwtp_retrans() const { return qwtp_.retrans; }
    uint64_t qwtp_cong() const { return qwtp_.cong; }
    uint64_t qwtp_mss() const { return qwtp_.mss; }
    uint64_t qwtp_maxThpInBytes() const { return qwtp_.maxThp; }
    uint64_t qwtp_longCtxWait() const { return qwtp_.longCtxWait; }
    uint64_t qwtp_sndbufUsedInBytes() const { return qwtp_.sndbufUsed; }
    uint64_t qwtp_rcvbufUsedInBytes() const { return qwtp_.rcvbufUsed; }
    uint64_t qwtp_measuredSendThpInBytes() const { return qwtp_.measuredSendThp; }
    uint64_t qwtp_measuredRecvThpInBytes() const { return qwtp_.measuredRecvThp; }
    uint64_t qwtp_notifiedRecvBufSizeInBytes() const { return qwtp_.notifiedRecvBufSize; }
    uint64_t qwtp_sendCompletedSeq() const { return qwtp_.sendCompletedSeq; }
    uint64_t qwtp_state() const { return qwtp_.state; }
    // Nothing fills it; it travels through the snapshots as 0.
    uint64_t qwtp_curTargetThpInBytes() const { return qwtp_.curTargetThp; }

private:
    struct Values {
        uint64_t cwnd = 0;
        uint64_t rtt = 0;
        uint64_t retrans = 0;
        uint64_t cong = 0;
        uint64_t mss = 0;
        uint64_t maxThp = 0;
        uint64_t longCtxWait = 0;
        uint64_t sndbufUsed = 0;
        uint64_t rcvbufUsed = 0;
        uint64_t measuredSendThp = 0;
        uint64_t measuredRecvThp = 0;
        uint64_t notifiedRecvBufSize = 0;
        uint64_t sendCompletedSeq = 0;
        uint64_t state = 0;
        uint64_t curTargetThp = 0;
    };

    // The fourteen values of the state record, all 0 when it cannot be read.
    void _readState();

    Values qwtp_;
};

class KivtQwtpUtilStatisticsListener : public KivtUtilStatisticsListenerOf<KivtQwtpUtilStatistics> {};

struct KivtQwtpUtilStatisticsProfile {
    using Sample = KivtQwtpUtilStatistics;
    using Listener = KivtQwtpUtilStatisticsListener;
    static constexpr const char* RECORDER_CLAZZ = "_kiv::transport::KivtQwtpUtilStatisticsRecorder";
    static Listener* listenerOf(const ::_kiv::util::KivuStatisticsRecorderParameters& parameters) {
        return parameters.getQwtpStatisticsListener();
    }
    static Listener* createDefaultListener();
};

// Also keeps the largest MSS the snapshots showed, for the util's description.
class KivtQwtpUtilStatisticsRecorder : public KivtUtilStatisticsRecorder<KivtQwtpUtilStatisticsProfile> {
public:
    uint64_t getMaximumMSS() const { return maximumMss_; }

protected:
    void _recorded(const KivtQwtpUtilStatistics& sample) override;
    void _idleInterval() override;

private:
    void _updateMaxMss(uint64_t mss);

    uint64_t maximumMss_ = 0;
};

}  // namespace _kiv::transport
