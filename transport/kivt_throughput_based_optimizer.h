/*
 * Runs a feedback loop that looks for the sizes giving the best send throughput. Setup gives each
 * kind its range; the session then reports the sizes in use and the throughput it measures, and
 * perform weighs these and may propose new sizes, which are read back with getTxUnitSize. The
 * state is split into the current sizes, the best sizes with their throughput, the configured
 * ranges and the running evaluation. A decision needs both kinds set up and reported, a valid
 * measurement and six seconds since the reports.
 */
#pragma once

#include <sys/time.h>

#include <cstdint>
#include <mutex>

#include "transport/kivt_clock.h"

namespace _kiv::transport {

// Tunes the header (type 1) and content (type 2) transmit unit sizes of a session: tries larger
// sizes as long as the measured send throughput does not drop.
class KivtThroughputBasedOptimizer {
public:
    static constexpr const char* CLAZZ = "_kiv::transport::KivtThroughputBasedOptimizer";
    static constexpr int64_t MI_ = 3000000;
    static constexpr uint32_t TX_US_T_HEADER_ = 1;
    static constexpr uint32_t TX_US_T_CONTENT_ = 2;

    struct TxUnitSizeCurrent {
        uint32_t header;
        uint32_t content;
    };
    struct TxUnitSizePI {
        double throughput;
        uint32_t header;
        uint32_t content;
    };
    struct TxUnitSizeConf {
        bool headerEnabled;
        bool contentEnabled;
        uint32_t headerMin;
        uint32_t headerMax;
        uint32_t contentMin;
        uint32_t contentMax;
    };
    // The start time is a seconds and microseconds pair, like the timeval it is compared with.
    // While evaluating is set, a further size report is logged and ignored.
    struct TxUnitSizeEval {
        bool evaluating;
        int64_t startSeconds;
        int32_t startMicroseconds;
        uint32_t header;
        uint32_t content;
    };

    // The clock can be replaced, which lets a test move time by hand. When it reports failure,
    // perform decides nothing.
    explicit KivtThroughputBasedOptimizer(KivtClock clock = &KivtSystemClock);
    KivtThroughputBasedOptimizer(const KivtThroughputBasedOptimizer&) = delete;
    KivtThroughputBasedOptimizer& operator=(const KivtThroughputBasedOptimizer&) = delete;
    virtual ~KivtThroughputBasedOptimizer() = default;

    void setupForTxUnitSize(uint32_t minimum, uint32_t maximum, uint32_t type);
    void notifyThroughput(double bitsPerSecond, bool valid);
    void notifyTxUnitSizeUsing(uint32_t size, uint32_t type);
    // One decision step; true when new sizes are proposed.
    bool perform();
    // An unknown type gives 0 here, whereas setupForTxUnitSize and notifyTxUnitSizeUsing throw for
    // one.
    uint32_t getTxUnitSize(uint32_t type);
    void notifyTxUnitSizeRetry() {}

    static void _initTxUnitSizeCurrent(TxUnitSizeCurrent* record);
    static void _initTxUnitSizePI(TxUnitSizePI* record);
    static void _initTxUnitSizeConf(TxUnitSizeConf* record);
    static void _initTxUnitSizeEval(TxUnitSizeEval* record);

private:
    void _initTxUnitSize();
    static void _setTxUnitSizePI(TxUnitSizePI* pi, double throughput, uint32_t header, uint32_t content);
    static void _setTxUnitSizeCurrent(TxUnitSizeCurrent* current, uint32_t header, uint32_t content);
    static void _startTxUnitSizeEval(TxUnitSizeEval* eval, uint32_t* header, uint32_t* content);
    static uint32_t _nextHeaderSizeTxUnitSizeConf(const TxUnitSizeConf* conf, uint32_t inUse);
    static uint32_t _nextContentSizeTxUnitSizeConf(const TxUnitSizeConf* conf, uint32_t inUse);
    static bool _isNotDecidedTxUnitSizePI(const TxUnitSizePI* pi, const TxUnitSizeConf* conf);
    static bool _isUnexpectedStateTxUnitSizePI(const TxUnitSizePI* pi, const TxUnitSizeConf* conf);
    static bool _isTimeToEvalOnTxUnitSize(const TxUnitSizeEval* eval, const struct timeval& now);
    bool _needToEvalOnTxUnitSize(uint32_t header, uint32_t content) const;
    bool _needToBackwardOnTxUniSize() const;

    // conf_ starts zeroed, so neither kind counts until setup has given it a range.
    static bool _headerCounts(const TxUnitSizeConf& conf) { return conf.headerMin != 0; }
    static bool _contentCounts(const TxUnitSizeConf& conf) { return conf.contentMax != 0; }

    KivtClock clock_;
    std::mutex mutex_;
    double throughput_ = 0.0;
    bool throughputValid_ = false;
    TxUnitSizeCurrent current_ {};
    TxUnitSizePI pi_ {};
    TxUnitSizeConf conf_ {};
    TxUnitSizeEval eval_ {};
};

}  // namespace _kiv::transport
