#include "transport/kivt_socket_util_statistics_default_listener.h"

#include <filesystem>
#include <new>
#include <system_error>
#include <typeinfo>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "runtime/kiv_system.h"
#include "runtime/log/kiv_cli_terminal_log.h"
#include "runtime/log/kiv_log.h"

namespace _kiv::transport {

using ::luzo::_rt::LuzoNullPointerException;
using ::luzo::_rt::LuzoStdException;

namespace {

constexpr const char* SETUP_FAILED_ =
    "I/O exception occurred in setting up TCP transport statistics recording. So it is off in its working.";

float rateOf(uint64_t bytes, int64_t elapsed) {
    if (elapsed <= 0) {
        return 0.0F;
    }
    return static_cast<float>(static_cast<double>(bytes * 8ULL) * 1000.0 / (static_cast<double>(elapsed) / 1000.0));
}

}  // namespace

KivtSocketUtilStatisticsCache::KivtSocketUtilStatisticsCache(const tm& localTime, int32_t microseconds,
                                                             int64_t elapsed, const KivtSocketUtilStatistics& sample)
    : seconds_(localTime.tm_sec),
      minutes_(localTime.tm_min),
      hours_(localTime.tm_hour),
      dayOfMonth_(localTime.tm_mday),
      month_(localTime.tm_mon),
      year_(localTime.tm_year),
      microseconds_(microseconds),
      elapsed_(elapsed),
      sample_(sample) {}

KivtSocketUtilStatisticsCache::~KivtSocketUtilStatisticsCache() {
    seconds_ = minutes_ = hours_ = dayOfMonth_ = month_ = year_ = microseconds_ = 0;
    elapsed_ = 0;
}

KivtSocketUtilStatisticsCache* KivtSocketUtilStatisticsCache::createInstance(const tm* localTime,
                                                                             int32_t microseconds, int64_t elapsed,
                                                                             const KivtSocketUtilStatistics& sample) {
    if (localTime == nullptr) {
        throw LuzoNullPointerException(CLAZZ, __LINE__);
    }
    try {
        return new KivtSocketUtilStatisticsCache(*localTime, microseconds, elapsed, sample);
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

void KivtSocketUtilStatisticsCache::query(tm* localTime, int32_t& microseconds, int64_t& elapsed,
                                          KivtSocketUtilStatistics& sample) const {
    if (localTime == nullptr) {
        throw LuzoNullPointerException(CLAZZ, __LINE__);
    }
    localTime->tm_sec = seconds_;
    localTime->tm_min = minutes_;
    localTime->tm_hour = hours_;
    localTime->tm_mday = dayOfMonth_;
    localTime->tm_mon = month_;
    localTime->tm_year = year_;
    microseconds = microseconds_;
    elapsed = elapsed_;
    sample = sample_;
}

void KivtSocketUtilStatisticsDefaultListener::HandlerRelease::operator()(LUZOLogHandler* handler) const {
    KIVLogHandlerRelease(handler);
}

KivtSocketUtilStatisticsDefaultListener* KivtSocketUtilStatisticsDefaultListener::createInstance() {
    try {
        return new KivtSocketUtilStatisticsDefaultListener();
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

KivtSocketUtilStatisticsDefaultListener::~KivtSocketUtilStatisticsDefaultListener() {
    // Rows held back would otherwise be lost when the connection ends without a final snapshot.
    try {
        _flushCache();
    } catch (...) {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Unexpected something as exception was caught.");
    }
    cache_.clear();
    handler_.reset();
}

bool KivtSocketUtilStatisticsDefaultListener::onSetup(const ::_kiv::util::KivuStatisticsRecorderParameters& parameters,
                                                      const std::string& identifier) {
    using ::_kiv::util::KivuStatisticsRecorderDefaultParameters;
    if (typeid(parameters) != typeid(KivuStatisticsRecorderDefaultParameters)) {
        return false;
    }
    const auto& defaults = static_cast<const KivuStatisticsRecorderDefaultParameters&>(parameters);
    if (!defaults.isRecordTransportStatistics()) {
        return false;
    }
    amountOfCache_ = defaults.getRecordTransportStatisticsAmountOfCache();
    std::string path;
    try {
        std::string kind = KIND_;
        if (defaults.getChannelIndex() != 0) {
            kind += std::to_string(defaults.getChannelIndex());
        }
        path = defaults.makeDestination(kind, true, false);
    } catch (const ::luzo::_rt::LuzoException& e) {
        _KIV_CLITerminalLog(true, "%s", SETUP_FAILED_);
        if (KIVLogGetLevel() > LUZO_LOG_LEVEL_DEBUG) {
            _LUZOLogInfo(CLAZZ, 0, __LINE__, "%s %s", SETUP_FAILED_, e.getMessages().c_str());
        } else {
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "%s %s", SETUP_FAILED_, e.what());
        }
        return false;
    }
    LUZOLogRollingConf rolling {};
    const LUZOLogRollingConf* rollingInUse = nullptr;
    int32_t rollingKind = LUZO_LOG_ROLLING_NONE;
    if (defaults.isRecordTransportStatisticsRollingInFileSize()) {
        rollingKind = LUZO_LOG_ROLLING_FILE_SIZE;
    } else if (defaults.isRecordTransportStatisticsRollingInDatePattern()) {
        rollingKind = LUZO_LOG_ROLLING_DATE_PATTERN;
    }
    if (rollingKind != LUZO_LOG_ROLLING_NONE) {
        if (!KIVLogLoadRollingConf(&rolling, rollingKind, defaults.getRecordTransportStatisticsRollingFileSize(),
                                   defaults.getRecordTransportStatisticsRollingFileSizeNumberOfBackups(),
                                   defaults.getRecordTransportStatisticsRollingDatePattern().c_str())) {
            return false;
        }
        rollingInUse = &rolling;
    }
    using ::_kiv::_rt::KivSystem;
    const bool rollingAllowed = !(KivSystem::isDaemon() && KivSystem::usePrivilegeSeparation());
    const bool shared = KivSystem::useProcessSeparation();
    handler_.reset(KIVLogHandlerCreate(path.c_str(), rollingInUse, 0, rollingAllowed ? 1 : 0, shared ? 1 : 0, 0));
    if (!handler_) {
        std::error_code ec;
        const std::string absolute = std::filesystem::absolute(path, ec).string();
        _LUZOLogInfo(CLAZZ, 0, __LINE__,
                     "Creating a logging handler for TCP transport statistics at %s (absolute=%s) was failed. So this "
                     "file transfer will go without its logging.",
                     path.c_str(), ec ? path.c_str() : absolute.c_str());
    }
    destination_ = path;
    _LUZOSLog(handler_.get(), CLAZZ, 0, __LINE__, "--");
    if (!identifier.empty()) {
        _LUZOSLog(handler_.get(), CLAZZ, 0, __LINE__, "%s", identifier.c_str());
    }
    _LUZOSLog(handler_.get(), CLAZZ, 0, __LINE__, "%s", HEADER_);
    return true;
}

void KivtSocketUtilStatisticsDefaultListener::onUpdate(const tm* localTime, int32_t microseconds,
                                                       const KivtSocketUtilStatistics& current,
                                                       const KivtSocketUtilStatistics& /*previous*/, int64_t elapsed,
                                                       bool final) {
    if (localTime == nullptr) {
        return;
    }
    if (amountOfCache_ == 0) {
        _print(localTime, microseconds, elapsed, current);
        return;
    }
    if (cache_.size() >= amountOfCache_ || final) {
        _flushCache();
    }
    if (final) {
        _print(localTime, microseconds, elapsed, current);
    } else {
        cache_.emplace_back(KivtSocketUtilStatisticsCache::createInstance(localTime, microseconds, elapsed, current));
    }
}

void KivtSocketUtilStatisticsDefaultListener::_flushCache() {
    while (!cache_.empty()) {
        tm localTime {};
        int32_t microseconds = 0;
        int64_t elapsed = 0;
        KivtSocketUtilStatistics sample;
        cache_.front()->query(&localTime, microseconds, elapsed, sample);
        cache_.pop_front();
        _print(&localTime, microseconds, elapsed, sample);
    }
}

void KivtSocketUtilStatisticsDefaultListener::_print(const tm* localTime, int32_t microseconds, int64_t elapsed,
                                                     const KivtSocketUtilStatistics& sample) {
    if (localTime == nullptr) {
        throw LuzoNullPointerException(CLAZZ, __LINE__);
    }
    if (!handler_) {
        return;
    }
    _LUZOSLog(handler_.get(), CLAZZ, 0, __LINE__,
              "%04d/%02d/%02d %02d:%02d:%02d.%06llu, %llu, %llu, %llu, %llu, %llu, %u, %u, %f, %f, %f, %f",
              localTime->tm_year + 1900, localTime->tm_mon + 1, localTime->tm_mday, localTime->tm_hour,
              localTime->tm_min, localTime->tm_sec, static_cast<unsigned long long>(microseconds),
              static_cast<unsigned long long>(sample.txDiff()), static_cast<unsigned long long>(sample.rxDiff()),
              static_cast<unsigned long long>(sample.txAcquireDiff()),
              static_cast<unsigned long long>(sample.rxAcquireDiff()),
              static_cast<unsigned long long>(sample.tcp_cwnd()), sample.tcp_rtt(), sample.tcp_retrans(),
              static_cast<double>(rateOf(sample.txDiff(), elapsed)),
              static_cast<double>(rateOf(sample.rxDiff(), elapsed)),
              static_cast<double>(static_cast<float>(sample.mean_tx())),
              static_cast<double>(static_cast<float>(sample.mean_rx())));
}

void KivtSocketUtilStatisticsDefaultListener::exportViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter*) {
    _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
    throw ::_kiv::ipc::KivInterProcessException(CLAZZ, __LINE__);
}

void KivtSocketUtilStatisticsDefaultListener::importViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter*) {
    _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
    throw ::_kiv::ipc::KivInterProcessException(CLAZZ, __LINE__);
}

}  // namespace _kiv::transport
