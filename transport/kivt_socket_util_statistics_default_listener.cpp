/*
 * Supplies the TCP-specific parts of statistics recording: making the default listener, reporting
 * a set-up that failed, and printing one snapshot as a comma-separated row. A row takes its byte
 * differences, TCP figures and averages from the sample, while its time and elapsed span come from
 * the caller.
 */
#include "transport/kivt_socket_util_statistics_default_listener.h"

#include "foundation/log/luzo_log.h"
#include "runtime/log/kiv_cli_terminal_log.h"
#include "runtime/log/kiv_log.h"

namespace _kiv::transport {

namespace {

constexpr const char* SETUP_FAILED_ =
    "I/O exception occurred in setting up TCP transport statistics recording. So it is off in its working.";

}  // namespace

KivtSocketUtilStatisticsListener* KivtSocketUtilStatisticsProfile::createDefaultListener() {
    return KivtSocketUtilStatisticsDefaultListener::createInstance();
}

// The terminal gets just the fixed sentence; the exception's own text goes to the log, through
// getMessages() or what() depending on the current log level.
void KivtSocketUtilStatisticsFileProfile::reportSetupFailure(const ::luzo::_rt::LuzoException& e) {
    _KIV_CLITerminalLog(true, "%s", SETUP_FAILED_);
    if (KIVLogGetLevel() > LUZO_LOG_LEVEL_DEBUG) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "%s %s", SETUP_FAILED_, e.getMessages().c_str());
    } else {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "%s %s", SETUP_FAILED_, e.what());
    }
}

// The arguments must stay in the column order of HEADER_. TpTx and TpRx are rates over elapsed,
// AvgTpTx and AvgTpRx the sample's own means. tm counts years from 1900 and months from 0, so 124
// and 2 print as 2024/03, and %06llu pads 42 microseconds to .000042.
void kivtPrintTcpStatisticsRow(LUZOLogHandler* handler, const char* clazz, const tm& localTime, int32_t microseconds,
                               int64_t elapsed, const KivtSocketUtilStatistics& sample) {
    _LUZOSLog(handler, clazz, 0, __LINE__,
              "%04d/%02d/%02d %02d:%02d:%02d.%06llu, %llu, %llu, %llu, %llu, %llu, %u, %u, %f, %f, %f, %f",
              localTime.tm_year + 1900, localTime.tm_mon + 1, localTime.tm_mday, localTime.tm_hour, localTime.tm_min,
              localTime.tm_sec, static_cast<unsigned long long>(microseconds),
              static_cast<unsigned long long>(sample.txDiff()), static_cast<unsigned long long>(sample.rxDiff()),
              static_cast<unsigned long long>(sample.txAcquireDiff()),
              static_cast<unsigned long long>(sample.rxAcquireDiff()),
              static_cast<unsigned long long>(sample.tcp_cwnd()), sample.tcp_rtt(), sample.tcp_retrans(),
              static_cast<double>(kivtRowRateOf(sample.txDiff(), elapsed)),
              static_cast<double>(kivtRowRateOf(sample.rxDiff(), elapsed)),
              static_cast<double>(static_cast<float>(sample.mean_tx())),
              static_cast<double>(static_cast<float>(sample.mean_rx())));
}

}  // namespace _kiv::transport
