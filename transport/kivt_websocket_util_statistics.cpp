#include "transport/kivt_websocket_util_statistics.h"

#include "transport/websocket/ws_api.h"

namespace _kiv::transport {

KivtWebSocketUtilStatistics::~KivtWebSocketUtilStatistics() = default;

KivtWebSocketUtilStatistics& KivtWebSocketUtilStatistics::operator=(const KivtWebSocketUtilStatistics& other) {
    if (this != &other) {
        KivtSocketUtilStatistics::operator=(other);
        webSocket_ = other.webSocket_;
    }
    return *this;
}

void KivtWebSocketUtilStatistics::reset() {
    KivtSocketUtilStatistics::reset();
    webSocket_ = -1;
}

void KivtWebSocketUtilStatistics::setWebSocket(int handle) {
    webSocket_ = handle;
    setSocket(handle == -1 ? -1 : ws_get_tcp_sock(handle));
}

void KivtWebSocketUtilStatistics::query(KivtWebSocketUtilStatistics& destination) const {
    if (&destination != this) {
        destination = *this;
    }
}

void KivtWebSocketUtilStatistics::printToStd() const {
    _printToStd("Socket " + std::to_string(webSocket_) + "(tcp=" + std::to_string(getSocket()) + ")");
}

}  // namespace _kiv::transport
