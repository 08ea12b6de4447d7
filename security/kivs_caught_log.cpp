#include "security/kivs_caught_log.h"

#include "foundation/log/luzo_log.h"
#include "runtime/log/kiv_log.h"

namespace _kiv::security {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
void kivsLogCaught(const char* clazz, int32_t line, const char* format, const ::luzo::_rt::LuzoException& e) {
    if (KIVLogGetLevel() > LUZO_LOG_LEVEL_DEBUG) {
        _LUZOLogInfo(clazz, 0, line, format, e.getMessages().c_str());
    } else {
        _LUZOLogDebug(clazz, 0, line, format, e.what());
    }
}
#pragma GCC diagnostic pop

}  // namespace _kiv::security
