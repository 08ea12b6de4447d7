#pragma once

// The default statistics listener shared by the TCP, WebSocket and QwTP transports: it appends a
// connection's snapshots as rows to a transport statistics file, holding up to a configured number
// of rows back. A profile names the transport's classes, file kind, header line, row and the
// reports of a failed set-up.

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <list>
#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <typeinfo>

#include "foundation/log/luzo_log.h"
#include "foundation/log/luzo_output_log.h"
#include "foundation/rt/exceptions.h"
#include "runtime/kiv_inter_process.h"
#include "runtime/kiv_system.h"
#include "runtime/log/kiv_log.h"
#include "runtime/util/kivu_statistics_recorder.h"
#include "transport/kivt_util_statistics_recorder.h"

namespace _kiv::transport {

// One snapshot row held back until the listener writes its cache.
template <class Profile>
class KivtUtilStatisticsCache {
public:
    using Sample = typename Profile::Sample;
    static constexpr const char* CLAZZ = Profile::CACHE_CLAZZ;

    static KivtUtilStatisticsCache* createInstance(const tm* localTime, int32_t microseconds, int64_t elapsed,
                                                   const Sample& sample) {
        if (localTime == nullptr) {
            throw ::luzo::_rt::LuzoNullPointerException(CLAZZ, __LINE__);
        }
        try {
            return new KivtUtilStatisticsCache(*localTime, microseconds, elapsed, sample);
        } catch (const std::bad_alloc& e) {
            throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
        }
    }

    virtual ~KivtUtilStatisticsCache() {
        seconds_ = minutes_ = hours_ = dayOfMonth_ = month_ = year_ = microseconds_ = 0;
        elapsed_ = 0;
    }

    // Fills the six date and time members of localTime and leaves its other members as they are.
    void query(tm* localTime, int32_t& microseconds, int64_t& elapsed, Sample& sample) const {
        if (localTime == nullptr) {
            throw ::luzo::_rt::LuzoNullPointerException(CLAZZ, __LINE__);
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

private:
    KivtUtilStatisticsCache(const tm& localTime, int32_t microseconds, int64_t elapsed, const Sample& sample)
        : seconds_(localTime.tm_sec),
          minutes_(localTime.tm_min),
          hours_(localTime.tm_hour),
          dayOfMonth_(localTime.tm_mday),
          month_(localTime.tm_mon),
          year_(localTime.tm_year),
          microseconds_(microseconds),
          elapsed_(elapsed),
          sample_(sample) {}

    int32_t seconds_ = 0;
    int32_t minutes_ = 0;
    int32_t hours_ = 0;
    int32_t dayOfMonth_ = 0;
    int32_t month_ = 0;
    int32_t year_ = 0;
    int32_t microseconds_ = 0;
    int64_t elapsed_ = 0;
    Sample sample_;
};

// Bits per second over elapsed microseconds, in single precision as the rows show it; 0 without time.
inline float kivtRowRateOf(uint64_t bytes, int64_t elapsed) {
    if (elapsed <= 0) {
        return 0.0F;
    }
    return static_cast<float>(static_cast<double>(bytes * 8ULL) * 1000.0 / (static_cast<double>(elapsed) / 1000.0));
}

template <class Profile>
class KivtUtilStatisticsDefaultListener : public Profile::Listener, public ::_kiv::ipc::KivInterProcessSharedData {
public:
    using Sample = typename Profile::Sample;
    using Cache = KivtUtilStatisticsCache<Profile>;
    static constexpr const char* CLAZZ = Profile::CLAZZ;
    static constexpr const char* KIND_ = Profile::KIND_;
    static constexpr const char* HEADER_ = Profile::HEADER_;

    static KivtUtilStatisticsDefaultListener* createInstance() {
        try {
            return new KivtUtilStatisticsDefaultListener();
        } catch (const std::bad_alloc& e) {
            throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
        }
    }
    KivtUtilStatisticsDefaultListener(const KivtUtilStatisticsDefaultListener&) = delete;
    KivtUtilStatisticsDefaultListener& operator=(const KivtUtilStatisticsDefaultListener&) = delete;

    // Writes the rows still held back, then closes the file: rows held back would otherwise be
    // lost when the connection ends without a final snapshot.
    ~KivtUtilStatisticsDefaultListener() override {
        try {
            _flushCache();
        } catch (...) {
            _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Unexpected something as exception was caught.");
        }
        cache_.clear();
        handler_.reset();
    }

    const std::string& getDestination() const override { return destination_; }

    bool onSetup(const ::_kiv::util::KivuStatisticsRecorderParameters& parameters,
                 const std::string& identifier) override {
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
            Profile::reportSetupFailure(e);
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
        handler_.reset(
            KIVLogHandlerCreate(path.c_str(), rollingInUse, 0, rollingAllowed ? 1 : 0, shared ? 1 : 0, 0));
        if (!handler_) {
            std::error_code ec;
            const std::string absolute = std::filesystem::absolute(path, ec).string();
            _LUZOLogInfo(CLAZZ, 0, __LINE__, Profile::HANDLER_FAILED_, path.c_str(),
                         ec ? path.c_str() : absolute.c_str());
        }
        destination_ = path;
        _LUZOSLog(handler_.get(), CLAZZ, 0, __LINE__, "--");
        if (!identifier.empty()) {
            _LUZOSLog(handler_.get(), CLAZZ, 0, __LINE__, "%s", identifier.c_str());
        }
        _LUZOSLog(handler_.get(), CLAZZ, 0, __LINE__, "%s", HEADER_);
        return true;
    }

    void onUpdate(const tm* localTime, int32_t microseconds, const Sample& current, const Sample& /*previous*/,
                  int64_t elapsed, bool final) override {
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
            cache_.emplace_back(Cache::createInstance(localTime, microseconds, elapsed, current));
        }
    }

    void exportViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter*) override {
        kivtRefuseInterProcess(CLAZZ, __LINE__);
    }
    void importViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter*) override {
        kivtRefuseInterProcess(CLAZZ, __LINE__);
    }

    void _flushCache() {
        while (!cache_.empty()) {
            tm localTime {};
            int32_t microseconds = 0;
            int64_t elapsed = 0;
            Sample sample;
            cache_.front()->query(&localTime, microseconds, elapsed, sample);
            cache_.pop_front();
            _print(&localTime, microseconds, elapsed, sample);
        }
    }

    void _print(const tm* localTime, int32_t microseconds, int64_t elapsed, const Sample& sample) {
        if (localTime == nullptr) {
            throw ::luzo::_rt::LuzoNullPointerException(CLAZZ, __LINE__);
        }
        if (handler_) {
            Profile::printRow(handler_.get(), CLAZZ, *localTime, microseconds, elapsed, sample);
        }
    }

    size_t getCachedRows() const { return cache_.size(); }

private:
    KivtUtilStatisticsDefaultListener() = default;

    struct HandlerRelease {
        void operator()(LUZOLogHandler* handler) const { KIVLogHandlerRelease(handler); }
    };

    std::unique_ptr<LUZOLogHandler, HandlerRelease> handler_;
    std::string destination_;
    uint32_t amountOfCache_ = 0;
    std::list<std::unique_ptr<Cache>> cache_;
};

}  // namespace _kiv::transport
