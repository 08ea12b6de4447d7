/*
 * Describes the TCP statistics file to the shared listener and cache templates. The profile struct
 * hands them the sample and listener types, the file kind, the head line and the hooks for a
 * failed set-up and for a row; the aliases at the end bind the templates to it. Its members are
 * static, so it holds no state.
 */
#pragma once

#include <cstdint>
#include <ctime>

#include "foundation/log/luzo_output_log.h"
#include "foundation/rt/exceptions.h"
#include "transport/kivt_socket_util_statistics.h"
#include "transport/kivt_util_statistics_default_listener.h"

namespace _kiv::transport {

// The row of a TCP-shaped sample (TCP and WebSocket): twelve columns.
void kivtPrintTcpStatisticsRow(LUZOLogHandler* handler, const char* clazz, const tm& localTime, int32_t microseconds,
                               int64_t elapsed, const KivtSocketUtilStatistics& sample);

// Appends the snapshots of one TCP connection as rows to the ".kiv.statistics.transport.tcp" file.
struct KivtSocketUtilStatisticsFileProfile {
    using Sample = KivtSocketUtilStatistics;
    using Listener = KivtSocketUtilStatisticsListener;
    static constexpr const char* CLAZZ = "_kiv::transport::KivtSocketUtilStatisticsDefaultListener";
    static constexpr const char* CACHE_CLAZZ = "_kiv::transport::KivtSocketUtilStatisticsCache";
    // Ends the file name: a base of "run" records to run.transport.tcp, and to run.transport.tcp2
    // for channel index 2.
    static constexpr const char* KIND_ = "transport.tcp";
    // The names must keep the order in which kivtPrintTcpStatisticsRow prints its values, since
    // nothing else ties a value to its column.
    static constexpr const char* HEADER_ =
        "Date_Time, Tx (bytes), Rx (bytes), AcqTx (bytes), AcqRx (bytes), Cwnd (bytes), RTT (usec), Retrans, "
        "TpTx (bps), TpRx (bps), AvgTpTx (bps), AvgTpRx (bps)";
    // Both placeholders take strings, so the absolute flag has to be passed as text.
    static constexpr const char* HANDLER_FAILED_ =
        "Creating a logging handler for TCP transport statistics at %s (absolute=%s) was failed. So this file "
        "transfer will go without its logging.";
    static void reportSetupFailure(const ::luzo::_rt::LuzoException& e);
    static void printRow(LUZOLogHandler* handler, const char* clazz, const tm& localTime, int32_t microseconds,
                         int64_t elapsed, const Sample& sample) {
        kivtPrintTcpStatisticsRow(handler, clazz, localTime, microseconds, elapsed, sample);
    }
};

using KivtSocketUtilStatisticsCache = KivtUtilStatisticsCache<KivtSocketUtilStatisticsFileProfile>;
using KivtSocketUtilStatisticsDefaultListener = KivtUtilStatisticsDefaultListener<KivtSocketUtilStatisticsFileProfile>;

}  // namespace _kiv::transport
