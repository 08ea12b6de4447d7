#pragma once

#include "foundation/rt/exceptions.h"
#include "transport/kivt_socket_util_statistics_default_listener.h"
#include "transport/kivt_websocket_util_statistics.h"

namespace _kiv::transport {

// Appends the snapshots of one WebSocket connection as rows to the ".kiv.statistics.transport.ws" file.
// Header and rows are those of TCP.
struct KivtWebSocketUtilStatisticsFileProfile : KivtSocketUtilStatisticsFileProfile {
    using Sample = KivtWebSocketUtilStatistics;
    using Listener = KivtWebSocketUtilStatisticsListener;
    static constexpr const char* CLAZZ = "_kiv::transport::KivtWebSocketUtilStatisticsDefaultListener";
    static constexpr const char* CACHE_CLAZZ = "_kiv::transport::KivtWebSocketUtilStatisticsCache";
    static constexpr const char* KIND_ = "transport.ws";
    static constexpr const char* HANDLER_FAILED_ =
        "Creating a logging handler for WebSocket transport statistics at %s (absolute=%s) was failed. So this file "
        "transfer will go without its logging.";
    static void reportSetupFailure(const ::luzo::_rt::LuzoException& e);
};

using KivtWebSocketUtilStatisticsCache = KivtUtilStatisticsCache<KivtWebSocketUtilStatisticsFileProfile>;
using KivtWebSocketUtilStatisticsDefaultListener =
    KivtUtilStatisticsDefaultListener<KivtWebSocketUtilStatisticsFileProfile>;

}  // namespace _kiv::transport
