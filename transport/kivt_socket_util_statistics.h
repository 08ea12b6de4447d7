#pragma once

#include <sys/time.h>

#include <atomic>
#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>

#include "runtime/kiv_inter_process.h"
#include "runtime/util/kivu_statistics_recorder.h"
#include "transport/kivt_util_statistics_recorder.h"

namespace _kiv::transport {

// Live counters of one TCP connection, and the snapshots taken of them. Each counter is atomic, so
// that a socket call counts itself without a lock; a snapshot reads them one by one.
class KivtSocketUtilStatistics : public ::_kiv::ipc::KivInterProcessSharedData {
public:
    static constexpr const char* CLAZZ = "_kiv::transport::KivtSocketUtilStatistics";

    KivtSocketUtilStatistics();
    KivtSocketUtilStatistics(const KivtSocketUtilStatistics& other);
    KivtSocketUtilStatistics& operator=(const KivtSocketUtilStatistics& other);
    ~KivtSocketUtilStatistics() override;

    // Back to the reset state; the identifier stays.
    void reset() { _reset(); }
    void setSocket(int socket);
    int getSocket() const { return socket_; }
    const std::string& getIdentifier() const { return identifier_; }

    void startTxAcquire();
    void endTxAcquire(uint64_t n);
    void startTx();
    void endTx(uint64_t n);
    void startRxAcquire();
    void endRxAcquire(uint64_t n);
    void startRx();
    void endRx(uint64_t n);

    uint64_t tx() const;
    uint64_t rx() const;
    uint64_t txAcquire() const;
    uint64_t rxAcquire() const;
    // Number of send calls.
    uint64_t txCount() const;
    uint64_t txDiff() const { return txDiff_; }
    uint64_t rxDiff() const { return rxDiff_; }
    uint64_t txAcquireDiff() const { return txAcquireDiff_; }
    uint64_t rxAcquireDiff() const { return rxAcquireDiff_; }

    int64_t elapsed() const;
    double mean_tx() const;
    double mean_rx() const;

    uint64_t tcp_cwnd() const { return tcpCwnd_; }
    uint32_t tcp_rtt() const { return tcpRtt_; }
    uint32_t tcp_retrans() const { return tcpRetrans_; }
    uint32_t tcp_rcvSpace() const { return tcpRcvSpace_; }
    uint32_t tcp_sndMss() const { return tcpSndMss_; }
    uint32_t tcp_rcvMss() const { return tcpRcvMss_; }
    uint8_t tcp_state() const { return tcpState_; }

    void query(KivtSocketUtilStatistics& destination) const;
    void makeDiff(const KivtSocketUtilStatistics& previous);
    void mergeStateTcpStat(const KivtSocketUtilStatistics& previous);
    void printToStd() const;

    void exportViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter* filter) override;
    void importViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter* filter) override;

protected:
    // The handle without rebuilding the identifier.
    void _setHandle(int handle) { socket_ = handle; }
    // "PID n, Local a, Foreign b", with "?" for an empty address.
    void _setIdentifier(const std::string& local, const std::string& peer);
    // Prints the totals line after the given head ("Socket 3").
    void _printToStd(const std::string& head) const;
    void _reset();
    void _copyFrom(const KivtSocketUtilStatistics& other);

private:
    // The start belongs to the one thread that runs the direction's steps; the sums are read by others.
    struct Step {
        timeval start {};
        std::atomic<int64_t> time {0};
        std::atomic<uint64_t> bytes {0};

        void add(int64_t us, uint64_t n) {
            time.fetch_add(us, std::memory_order_relaxed);
            bytes.fetch_add(n, std::memory_order_relaxed);
        }
        // The start stays the copy's own: the stepping thread may be writing the other's.
        void copyFrom(const Step& other) {
            time.store(other.time.load(std::memory_order_relaxed), std::memory_order_relaxed);
            bytes.store(other.bytes.load(std::memory_order_relaxed), std::memory_order_relaxed);
        }
        void clear() {
            start = timeval {};
            time.store(0, std::memory_order_relaxed);
            bytes.store(0, std::memory_order_relaxed);
        }
    };

    void _makeIdentifier();
    double _mean(uint64_t bytes) const;

    int32_t socket_ = -1;
    std::string identifier_;
    timeval startTime_ {};
    uint32_t startTimeError_ = 0;
    Step txAcquire_;
    Step tx_;
    std::atomic<uint64_t> txCount_ {0};
    Step rxAcquire_;
    Step rx_;
    uint64_t txAcquireDiff_ = 0;
    uint64_t txDiff_ = 0;
    uint64_t rxAcquireDiff_ = 0;
    uint64_t rxDiff_ = 0;
    // Nothing fills the TCP information; it travels through the snapshots as zeros.
    uint64_t tcpCwnd_ = 0;
    uint32_t tcpRtt_ = 0;
    uint32_t tcpRetrans_ = 0;
    uint32_t tcpRcvSpace_ = 0;
    uint32_t tcpSndMss_ = 0;
    uint32_t tcpRcvMss_ = 0;
    uint8_t tcpState_ = 0;
};

class KivtSocketUtilStatisticsListener : public KivtUtilStatisticsListenerOf<KivtSocketUtilStatistics> {};

struct KivtSocketUtilStatisticsProfile {
    using Sample = KivtSocketUtilStatistics;
    using Listener = KivtSocketUtilStatisticsListener;
    static constexpr const char* RECORDER_CLAZZ = "_kiv::transport::KivtSocketUtilStatisticsRecorder";
    static Listener* listenerOf(const ::_kiv::util::KivuStatisticsRecorderParameters& parameters) {
        return parameters.getSocketStatisticsListener();
    }
    static Listener* createDefaultListener();
};

using KivtSocketUtilStatisticsRecorder = KivtUtilStatisticsRecorder<KivtSocketUtilStatisticsProfile>;

}  // namespace _kiv::transport
