#include "foundation/rt/luzo_brief_lock.h"

#include <sched.h>

namespace luzo::_rt {

namespace {

long processorsOfThisProcess() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) != 0) {
        // Unknown: spin as on a machine of several.
        return 2;
    }
    return CPU_COUNT(&set);
}

}  // namespace

int LuzoBriefLock::spins() {
    static const int spins = spinsFor(processorsOfThisProcess());
    return spins;
}

}  // namespace luzo::_rt
