#include "transport/kivt_websocket_util_statistics_default_listener.h"

#include "foundation/log/luzo_log.h"

namespace _kiv::transport {

KivtWebSocketUtilStatisticsListener* KivtWebSocketUtilStatisticsProfile::createDefaultListener() {
    return KivtWebSocketUtilStatisticsDefaultListener::createInstance();
}

void KivtWebSocketUtilStatisticsFileProfile::reportSetupFailure(const ::luzo::_rt::LuzoException& e) {
    _LUZOLogInfo(CLAZZ, 0, __LINE__,
                 "I/O exception occurred in setting up WebSocket transport statistics recording. So it is off in its "
                 "working. %s",
                 e.what());
}

}  // namespace _kiv::transport
