/*
 * Gives the shared cache and file listener templates what is particular to QwTP: the sample and
 * listener types, the names and texts they use, and the function that prints a row. The two
 * aliases at the end are the finished types.
 */
#pragma once

#include "foundation/rt/exceptions.h"
#include "transport/kivt_qwtp_util_statistics.h"
#include "transport/kivt_util_statistics_default_listener.h"

namespace _kiv::transport {

// Appends the snapshots of one QwTP connection as rows to the ".kiv.statistics.transport.qwtp" file.
struct KivtQwtpUtilStatisticsFileProfile {
    using Sample = KivtQwtpUtilStatistics;
    using Listener = KivtQwtpUtilStatisticsListener;
    // This is the name of the listener alias below, not of this struct, and reportSetupFailure
    // logs under it.
    static constexpr const char* CLAZZ = "_kiv::transport::KivtQwtpUtilStatisticsDefaultListener";
    static constexpr const char* CACHE_CLAZZ = "_kiv::transport::KivtQwtpUtilStatisticsCache";
    static constexpr const char* KIND_ = "transport.qwtp";
    // One title for each value that printRow writes, in the same order.
    static constexpr const char* HEADER_ =
        "Date_Time, Tx (bytes), Rx (bytes), TxAcq (bytes), RxAcq (bytes), Cwnd (bytes), RTT (usec), Retrans (bytes), "
        "Congestion, MSS (bytes), MaxTp (bps), LongCtxWait, TpTx (bps), TpRx (bps), AvgTpTx (bps), AvgTpRx (bps)";
    // A format text: it needs two strings, in the order of its two %s.
    static constexpr const char* HANDLER_FAILED_ =
        "Creating a logging handler for QwTP transport statistics at %s (absolute=%s) was failed. So this file "
        "transfer will go without its logging.";
    static void reportSetupFailure(const ::luzo::_rt::LuzoException& e);
    static void printRow(LUZOLogHandler* handler, const char* clazz, const tm& localTime, int32_t microseconds,
                         int64_t elapsed, const Sample& sample);
};

using KivtQwtpUtilStatisticsCache = KivtUtilStatisticsCache<KivtQwtpUtilStatisticsFileProfile>;
using KivtQwtpUtilStatisticsDefaultListener = KivtUtilStatisticsDefaultListener<KivtQwtpUtilStatisticsFileProfile>;

}  // namespace _kiv::transport
