// The log library is linked in by its own layer; until it is there, the few calls this
// library makes on internal errors end here in the tests. A real definition wins.
#include <cstdarg>
#include <cstdint>

#include "foundation/log/luzo_log.h"

extern "C" __attribute__((weak)) void _LUZOLogUnexpected(const char*, intptr_t, int32_t, const char*, ...) {}
