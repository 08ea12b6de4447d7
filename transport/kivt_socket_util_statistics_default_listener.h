#pragma once

#include <cstdint>
#include <ctime>
#include <list>
#include <memory>
#include <string>

#include "foundation/log/luzo_output_log.h"
#include "runtime/kiv_inter_process.h"
#include "transport/kivt_socket_util_statistics.h"

namespace _kiv::transport {

// One snapshot row held back until the listener writes its cache.
class KivtSocketUtilStatisticsCache {
public:
    static constexpr const char* CLAZZ = "_kiv::transport::KivtSocketUtilStatisticsCache";

    static KivtSocketUtilStatisticsCache* createInstance(const tm* localTime, int32_t microseconds, int64_t elapsed,
                                                         const KivtSocketUtilStatistics& sample);
    virtual ~KivtSocketUtilStatisticsCache();

    // Fills the six date and time members of localTime and leaves its other members as they are.
    void query(tm* localTime, int32_t& microseconds, int64_t& elapsed, KivtSocketUtilStatistics& sample) const;

private:
    KivtSocketUtilStatisticsCache(const tm& localTime, int32_t microseconds, int64_t elapsed,
                                  const KivtSocketUtilStatistics& sample);

    int32_t seconds_ = 0;
    int32_t minutes_ = 0;
    int32_t hours_ = 0;
    int32_t dayOfMonth_ = 0;
    int32_t month_ = 0;
    int32_t year_ = 0;
    int32_t microseconds_ = 0;
    int64_t elapsed_ = 0;
    KivtSocketUtilStatistics sample_;
};

// Appends the snapshots of one TCP connection as rows to the ".kiv.statistics.transport.tcp" file.
class KivtSocketUtilStatisticsDefaultListener : public KivtSocketUtilStatisticsListener,
                                                public ::_kiv::ipc::KivInterProcessSharedData {
public:
    static constexpr const char* CLAZZ = "_kiv::transport::KivtSocketUtilStatisticsDefaultListener";
    static constexpr const char* KIND_ = "transport.tcp";
    static constexpr const char* HEADER_ =
        "Date_Time, Tx (bytes), Rx (bytes), AcqTx (bytes), AcqRx (bytes), Cwnd (bytes), RTT (usec), Retrans, "
        "TpTx (bps), TpRx (bps), AvgTpTx (bps), AvgTpRx (bps)";

    static KivtSocketUtilStatisticsDefaultListener* createInstance();
    KivtSocketUtilStatisticsDefaultListener(const KivtSocketUtilStatisticsDefaultListener&) = delete;
    KivtSocketUtilStatisticsDefaultListener& operator=(const KivtSocketUtilStatisticsDefaultListener&) = delete;
    // Writes the rows still held back, then closes the file.
    ~KivtSocketUtilStatisticsDefaultListener() override;

    const std::string& getDestination() const override { return destination_; }
    bool onSetup(const ::_kiv::util::KivuStatisticsRecorderParameters& parameters,
                 const std::string& identifier) override;
    void onUpdate(const tm* localTime, int32_t microseconds, const KivtSocketUtilStatistics& current,
                  const KivtSocketUtilStatistics& previous, int64_t elapsed, bool final) override;

    void exportViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter* filter) override;
    void importViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter* filter) override;

    void _flushCache();
    void _print(const tm* localTime, int32_t microseconds, int64_t elapsed, const KivtSocketUtilStatistics& sample);

    size_t getCachedRows() const { return cache_.size(); }

private:
    KivtSocketUtilStatisticsDefaultListener() = default;

    struct HandlerRelease {
        void operator()(LUZOLogHandler* handler) const;
    };

    std::unique_ptr<LUZOLogHandler, HandlerRelease> handler_;
    std::string destination_;
    uint32_t amountOfCache_ = 0;
    std::list<std::unique_ptr<KivtSocketUtilStatisticsCache>> cache_;
};

}  // namespace _kiv::transport
