/*
 * Judges from the name of a filter's cipher algorithm whether a session is bound to the port, and
 * reports a port forward failure on both terminal and log.
 */
#include "protocol/session/kivp_session_port_binding.h"

#include <string>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "runtime/log/kiv_cli_terminal_log.h"

namespace _kiv::proto {

bool kivpSessionBindsPort(const msg::filter::KivpMessageIOFilter* filter) noexcept {
    if (filter == nullptr || !filter->hasCipher()) {
        return false;
    }
    try {
        return filter->getCipherAlgorithm().find("GCM") != std::string::npos;
    } catch (const ::luzo::_rt::LuzoException&) {
        // A LuzoException leaving this noexcept function would terminate the process.
        return false;
    }
}

void kivpTellPortForwardFailure(const char* clazz, int line, const char* text) {
    _KIV_CLITerminalLog(true, "%s", text);
    _LUZOLogInfo(clazz, 0, line, "%s", text);
}

}  // namespace _kiv::proto
