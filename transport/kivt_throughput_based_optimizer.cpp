#include "transport/kivt_throughput_based_optimizer.h"

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"

namespace _kiv::transport {

using ::luzo::_rt::LuzoIllegalArgumentException;
using ::luzo::_rt::LuzoIllegalStateException;
using ::luzo::_rt::LuzoNullPointerException;

namespace {

// Summed in 64 bits: two sizes above 2 GiB must not wrap to a small middle.
uint32_t middleOf(uint32_t a, uint32_t b) { return static_cast<uint32_t>((static_cast<uint64_t>(a) + b) / 2); }

// Halfway from the size in use towards the maximum; the maximum itself once it is that close.
uint32_t nextSize(uint32_t minimum, uint32_t maximum, uint32_t inUse) {
    const uint32_t start = inUse != 0 ? inUse : middleOf(minimum, maximum);
    const uint32_t middle = middleOf(start, maximum);
    if (maximum < middle || maximum - middle < 1024) {
        return maximum;
    }
    return static_cast<uint32_t>(middle);
}

}  // namespace

KivtThroughputBasedOptimizer::KivtThroughputBasedOptimizer(KivtClock clock) : clock_(clock) { _initTxUnitSize(); }

void KivtThroughputBasedOptimizer::_initTxUnitSizeCurrent(TxUnitSizeCurrent* record) {
    if (record != nullptr) {
        *record = TxUnitSizeCurrent {};
    }
}

void KivtThroughputBasedOptimizer::_initTxUnitSizePI(TxUnitSizePI* record) {
    if (record != nullptr) {
        *record = TxUnitSizePI {};
    }
}

void KivtThroughputBasedOptimizer::_initTxUnitSizeConf(TxUnitSizeConf* record) {
    if (record != nullptr) {
        *record = TxUnitSizeConf {};
    }
}

void KivtThroughputBasedOptimizer::_initTxUnitSizeEval(TxUnitSizeEval* record) {
    if (record != nullptr) {
        *record = TxUnitSizeEval {};
    }
}

void KivtThroughputBasedOptimizer::_initTxUnitSize() {
    throughput_ = 0.0;
    throughputValid_ = false;
    _initTxUnitSizeCurrent(&current_);
    _initTxUnitSizePI(&pi_);
    _initTxUnitSizeConf(&conf_);
    _initTxUnitSizeEval(&eval_);
}

void KivtThroughputBasedOptimizer::setupForTxUnitSize(uint32_t minimum, uint32_t maximum, uint32_t type) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (type == TX_US_T_HEADER_) {
        conf_.headerEnabled = true;
        conf_.headerMin = minimum;
        conf_.headerMax = maximum;
        current_.header = minimum;
    } else if (type == TX_US_T_CONTENT_) {
        conf_.contentEnabled = true;
        conf_.contentMin = minimum;
        conf_.contentMax = maximum;
        current_.content = minimum;
    } else {
        throw LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
}

void KivtThroughputBasedOptimizer::notifyThroughput(double bitsPerSecond, bool valid) {
    std::lock_guard<std::mutex> lock(mutex_);
    throughput_ = bitsPerSecond;
    throughputValid_ = valid;
}

void KivtThroughputBasedOptimizer::notifyTxUnitSizeUsing(uint32_t size, uint32_t type) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!conf_.headerEnabled && !conf_.contentEnabled) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    if (eval_.evaluating) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__,
                     "The given size was ignored since now optimization is on performing for unit size to transfer.");
        return;
    }
    struct timeval now {};
    if (clock_ == nullptr || clock_(&now) != 0) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__,
                     "Querying a current timestamp by gettimeofday was failed in setting up for performing "
                     "optimization of unit size to transfer.");
        return;
    }
    eval_.startSeconds = static_cast<int64_t>(now.tv_sec);
    eval_.startMicroseconds = static_cast<int32_t>(now.tv_usec);
    uint32_t proposed = 0;
    if (type == TX_US_T_HEADER_) {
        eval_.header = size;
        proposed = current_.header;
    } else if (type == TX_US_T_CONTENT_) {
        eval_.content = size;
        proposed = current_.content;
    } else {
        throw LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    if (size != proposed) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__,
                     "A different size with providing a current size was notified as using one (cur=%u, notified=%u, "
                     "type=%u).",
                     proposed, size, type);
    }
    const bool header = _headerCounts(conf_);
    const bool content = _contentCounts(conf_);
    if (header && content) {
        eval_.evaluating = eval_.header != 0 && eval_.content != 0;
    } else if (header) {
        eval_.evaluating = eval_.header != 0;
    } else if (content) {
        eval_.evaluating = eval_.content != 0;
    } else {
        throw LuzoIllegalStateException(CLAZZ, __LINE__);
    }
}

void KivtThroughputBasedOptimizer::_setTxUnitSizePI(TxUnitSizePI* pi, double throughput, uint32_t header,
                                                    uint32_t content) {
    if (pi == nullptr) {
        throw LuzoNullPointerException(CLAZZ, __LINE__);
    }
    pi->throughput = throughput;
    pi->header = header;
    pi->content = content;
}

void KivtThroughputBasedOptimizer::_setTxUnitSizeCurrent(TxUnitSizeCurrent* current, uint32_t header,
                                                         uint32_t content) {
    if (current == nullptr) {
        throw LuzoNullPointerException(CLAZZ, __LINE__);
    }
    current->header = header;
    current->content = content;
}

void KivtThroughputBasedOptimizer::_startTxUnitSizeEval(TxUnitSizeEval* eval, uint32_t* header, uint32_t* content) {
    if (eval == nullptr || header == nullptr || content == nullptr) {
        throw LuzoNullPointerException(CLAZZ, __LINE__);
    }
    *header = eval->header;
    *content = eval->content;
    _initTxUnitSizeEval(eval);
}

uint32_t KivtThroughputBasedOptimizer::_nextHeaderSizeTxUnitSizeConf(const TxUnitSizeConf* conf, uint32_t inUse) {
    if (conf == nullptr) {
        throw LuzoNullPointerException(CLAZZ, __LINE__);
    }
    return conf->headerEnabled ? nextSize(conf->headerMin, conf->headerMax, inUse) : 0;
}

uint32_t KivtThroughputBasedOptimizer::_nextContentSizeTxUnitSizeConf(const TxUnitSizeConf* conf, uint32_t inUse) {
    if (conf == nullptr) {
        throw LuzoNullPointerException(CLAZZ, __LINE__);
    }
    return conf->contentEnabled ? nextSize(conf->contentMin, conf->contentMax, inUse) : 0;
}

bool KivtThroughputBasedOptimizer::_isNotDecidedTxUnitSizePI(const TxUnitSizePI* pi, const TxUnitSizeConf* conf) {
    if (pi == nullptr || conf == nullptr) {
        throw LuzoNullPointerException(CLAZZ, __LINE__);
    }
    const bool header = _headerCounts(*conf);
    const bool content = _contentCounts(*conf);
    if (!header && !content) {
        return true;
    }
    return (!header || pi->header == 0) && (!content || pi->content == 0);
}

bool KivtThroughputBasedOptimizer::_isUnexpectedStateTxUnitSizePI(const TxUnitSizePI* pi, const TxUnitSizeConf* conf) {
    if (pi == nullptr || conf == nullptr) {
        throw LuzoNullPointerException(CLAZZ, __LINE__);
    }
    return _headerCounts(*conf) && _contentCounts(*conf) && ((pi->header == 0) != (pi->content == 0));
}

bool KivtThroughputBasedOptimizer::_isTimeToEvalOnTxUnitSize(const TxUnitSizeEval* eval, const struct timeval& now) {
    if (eval == nullptr) {
        throw LuzoNullPointerException(CLAZZ, __LINE__);
    }
    struct timeval start {};
    start.tv_sec = static_cast<time_t>(eval->startSeconds);
    start.tv_usec = static_cast<suseconds_t>(eval->startMicroseconds);
    const long long waited = _kivtMicrosecondsBetween(start, now);
    // A clock that went backwards counts as waited long enough.
    return waited < 0 || waited >= 2 * MI_;
}

bool KivtThroughputBasedOptimizer::_needToEvalOnTxUnitSize(uint32_t header, uint32_t content) const {
    return header != pi_.header || content != pi_.content;
}

bool KivtThroughputBasedOptimizer::_needToBackwardOnTxUniSize() const { return pi_.throughput > throughput_; }

bool KivtThroughputBasedOptimizer::perform() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!conf_.headerEnabled || !conf_.contentEnabled || !eval_.evaluating) {
        return false;
    }
    struct timeval now {};
    if (clock_ == nullptr || clock_(&now) != 0) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__,
                     "Querying a current timestamp by gettimeofday was failed for performing optimization of unit "
                     "size to transfer.");
        return false;
    }
    if (!_isTimeToEvalOnTxUnitSize(&eval_, now) || !throughputValid_) {
        return false;
    }
    uint32_t header = 0;
    uint32_t content = 0;
    _startTxUnitSizeEval(&eval_, &header, &content);
    if (!_needToEvalOnTxUnitSize(header, content)) {
        return false;
    }
    if (_isNotDecidedTxUnitSizePI(&pi_, &conf_)) {
        _setTxUnitSizePI(&pi_, throughput_, header, content);
        const uint32_t nextHeader = conf_.headerEnabled ? middleOf(conf_.headerMin, conf_.headerMax) : 0;
        const uint32_t nextContent = conf_.contentEnabled ? middleOf(conf_.contentMin, conf_.contentMax) : 0;
        _setTxUnitSizeCurrent(&current_, nextHeader, nextContent);
        _LUZOLogDebug(CLAZZ, 0, __LINE__,
                      "perform_usize_evt intial_perf_indicator determined (PI[h=%u, c=%u, %f], NEXT[h=%u, c=%u]).",
                      pi_.header, pi_.content, static_cast<double>(static_cast<float>(pi_.throughput)),
                      current_.header, current_.content);
        return true;
    }
    if (_isUnexpectedStateTxUnitSizePI(&pi_, &conf_)) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    if (_needToBackwardOnTxUniSize()) {
        _setTxUnitSizeCurrent(&current_, pi_.header, pi_.content);
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Stop optimization since the performance became worse (%f <= %f).",
                     static_cast<double>(static_cast<float>(throughput_)),
                     static_cast<double>(static_cast<float>(pi_.throughput)));
        return true;
    }
    _setTxUnitSizePI(&pi_, throughput_, header, content);
    _setTxUnitSizeCurrent(&current_, _nextHeaderSizeTxUnitSizeConf(&conf_, header),
                          _nextContentSizeTxUnitSizeConf(&conf_, content));
    _LUZOLogDebug(CLAZZ, 0, __LINE__,
                  "perform_usize_evt perf_indicator updated (PI[h=%u, c=%u, %f], NEXT[h=%u, c=%u]).", pi_.header,
                  pi_.content, static_cast<double>(static_cast<float>(pi_.throughput)), current_.header,
                  current_.content);
    return true;
}

uint32_t KivtThroughputBasedOptimizer::getTxUnitSize(uint32_t type) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (type == TX_US_T_HEADER_) {
        return current_.header;
    }
    if (type == TX_US_T_CONTENT_) {
        return current_.content;
    }
    return 0;
}

}  // namespace _kiv::transport
