#pragma once

#include <string>

#include "runtime/util/kivu_statistics_recorder.h"
#include "transport/kivt_socket_util_statistics.h"
#include "transport/kivt_util_statistics_recorder.h"

namespace _kiv::transport {

// Live counters of one WebSocket connection: those of TCP, with the WebSocket layer's socket id
// beside the TCP descriptor under it, which names the connection's addresses.
class KivtWebSocketUtilStatistics : public KivtSocketUtilStatistics {
public:
    static constexpr const char* CLAZZ = "_kiv::transport::KivtWebSocketUtilStatistics";

    KivtWebSocketUtilStatistics() = default;
    KivtWebSocketUtilStatistics(const KivtWebSocketUtilStatistics& other)
        : KivtSocketUtilStatistics(other), webSocket_(other.webSocket_) {}
    KivtWebSocketUtilStatistics& operator=(const KivtWebSocketUtilStatistics& other);
    ~KivtWebSocketUtilStatistics() override;

    void reset();
    // Also takes the TCP descriptor under the socket id.
    void setWebSocket(int handle);
    int getWebSocket() const { return webSocket_; }
    void query(KivtWebSocketUtilStatistics& destination) const;
    void printToStd() const;

private:
    int32_t webSocket_ = -1;
};

class KivtWebSocketUtilStatisticsListener : public KivtUtilStatisticsListenerOf<KivtWebSocketUtilStatistics> {};

struct KivtWebSocketUtilStatisticsProfile {
    using Sample = KivtWebSocketUtilStatistics;
    using Listener = KivtWebSocketUtilStatisticsListener;
    static constexpr const char* RECORDER_CLAZZ = "_kiv::transport::KivtWebSocketUtilStatisticsRecorder";
    static Listener* listenerOf(const ::_kiv::util::KivuStatisticsRecorderParameters& parameters) {
        return parameters.getWebSocketStatisticsListener();
    }
    static Listener* createDefaultListener();
};

using KivtWebSocketUtilStatisticsRecorder = KivtUtilStatisticsRecorder<KivtWebSocketUtilStatisticsProfile>;

}  // namespace _kiv::transport
