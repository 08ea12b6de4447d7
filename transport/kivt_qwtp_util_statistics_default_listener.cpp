/*
 * Supplies the QwTP parts of the shared statistics listener: creating the default listener,
 * logging a failed setup and writing one snapshot as a comma-separated row. The row has to keep
 * the column order of HEADER_ in the profile.
 */
#include "transport/kivt_qwtp_util_statistics_default_listener.h"

#include "foundation/log/luzo_log.h"

namespace _kiv::transport {

KivtQwtpUtilStatisticsListener* KivtQwtpUtilStatisticsProfile::createDefaultListener() {
    return KivtQwtpUtilStatisticsDefaultListener::createInstance();
}

// Only logs, with the exception's text at the end of the line; nothing is thrown on.
void KivtQwtpUtilStatisticsFileProfile::reportSetupFailure(const ::luzo::_rt::LuzoException& e) {
    _LUZOLogInfo(CLAZZ, 0, __LINE__,
                 "Exception occurred in setting up QwTP transport statistics recording. So it is off in its working. %s",
                 e.what());
}

void KivtQwtpUtilStatisticsFileProfile::printRow(LUZOLogHandler* handler, const char* clazz, const tm& localTime,
                                                 int32_t microseconds, int64_t elapsed, const Sample& sample) {
    using ull = unsigned long long;
    // Sixteen columns: the time, eleven whole numbers and four rates. tm counts years from 1900
    // and months from 0. The microseconds are padded to six digits, so 42 prints as .000042. The
    // maximum throughput is held in bytes and shown in bits, so 1250000 prints as 10000000.
    _LUZOSLog(handler, clazz, 0, __LINE__,
              "%04d/%02d/%02d %02d:%02d:%02d.%06llu, %llu, %llu, %llu, %llu, %llu, %llu, %llu, %llu, %llu, %llu, "
              "%llu, %f, %f, %f, %f",
              localTime.tm_year + 1900, localTime.tm_mon + 1, localTime.tm_mday, localTime.tm_hour, localTime.tm_min,
              localTime.tm_sec, static_cast<ull>(microseconds), static_cast<ull>(sample.txDiff()),
              static_cast<ull>(sample.rxDiff()), static_cast<ull>(sample.txAcquireDiff()),
              static_cast<ull>(sample.rxAcquireDiff()), static_cast<ull>(sample.qwtp_cwnd()),
              static_cast<ull>(sample.qwtp_rtt()), static_cast<ull>(sample.qwtp_retrans()),
              static_cast<ull>(sample.qwtp_cong()), static_cast<ull>(sample.qwtp_mss()),
              static_cast<ull>(sample.qwtp_maxThpInBytes() * 8ULL), static_cast<ull>(sample.qwtp_longCtxWait()),
              static_cast<double>(kivtRowRateOf(sample.txDiff(), elapsed)),
              static_cast<double>(kivtRowRateOf(sample.rxDiff(), elapsed)),
              static_cast<double>(static_cast<float>(sample.mean_tx())),
              static_cast<double>(static_cast<float>(sample.mean_rx())));
}

}  // namespace _kiv::transport
