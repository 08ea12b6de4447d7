/*
 * Counts starts and stops of the layer under one mutex: the step from 0 to 1 starts the agent
 * registry and the step back to 0 cleans it up. Both run with the lock held, so a concurrent start
 * waits for a running cleanup.
 */
#include "pki/luzo_pki_utility.h"

#include <limits>
#include <mutex>

#include "foundation/log/luzo_log.h"
#include "pki/agent/luzo_agent_client.h"

namespace luzo::security::_pki {

namespace {

std::mutex& countMutex() {
    static std::mutex mutex;
    return mutex;
}

uint32_t count = 0;

}  // namespace

bool LuzoPKIUtility::startupPKI() {
    std::lock_guard<std::mutex> lock(countMutex());
    // At 4294967295 one more increment would wrap to 0 and make a started layer look stopped, so
    // the start is refused.
    if (count == std::numeric_limits<uint32_t>::max()) {
        return false;
    }
    if (++count == 1) {
        Luzo_agent_fd_registry_startup();
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "startup_pki done.");
    }
    return true;
}

void LuzoPKIUtility::cleanupPKI() {
    std::lock_guard<std::mutex> lock(countMutex());
    if (count == 0) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "cleanup_pki skipped [not_started].");
        return;
    }
    if (--count == 0) {
        // Pending agent queries are shut down and their threads joined before the layer ends.
        Luzo_agent_fd_registry_cleanup();
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "cleanup_pki done.");
    }
}

uint32_t LuzoPKIUtility::_startCount() {
    std::lock_guard<std::mutex> lock(countMutex());
    return count;
}

}  // namespace luzo::security::_pki
