// Stand-ins for the log library and the random source until their implementation is linked.
// They are weak, so the real ones take over as soon as the foundation library has them.

#include <sys/random.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>

#include "foundation/cutil/luzo_rand.h"
#include "foundation/log/luzo_log.h"

namespace {

// Null until a table is installed; messages are dropped meanwhile.
const LUZOLogging* g_table = nullptr;
const LUZOLogging* g_verboseTable = nullptr;
// One threshold for both tables.
uint8_t g_level = LUZO_LOG_LEVEL_INFO;

// Formats one message and passes it to the callback that entry selects in table. Nothing is
// formatted without a table or below g_level; a message at exactly g_level passes.
void emit(const LUZOLogging* table, LUZOLogFunction LUZOLogging::*entry, uint8_t level, const char* component,
          int32_t line, const char* format, va_list args) {
    if (table == nullptr || level < g_level) {
        return;
    }
    char text[LUZO_LOG_MESSAGE_MAX];
    // Text too long for the buffer is cut to LUZO_LOG_MESSAGE_MAX - 1 characters, still
    // terminated.
    std::vsnprintf(text, sizeof(text), format, args);
    LUZOLogFunction fn = table->*entry;
    // A table may leave a callback null; messages of that kind are then dropped.
    if (fn != nullptr) {
        fn(component, 0, line, text, 0);
    }
}

}  // namespace

// Defines one weak variadic log function. The table variable is read at each call, so a table
// installed later serves the next message. The intptr_t argument is ignored, and the callback gets
// 0 as its second argument.
#define KIV_LOG_DOUBLE(name, table, entry, level)                                                       \
    extern "C" __attribute__((weak)) void name(const char* component, intptr_t, int32_t line,            \
                                               const char* format, ...) {                                \
        va_list args;                                                                                    \
        va_start(args, format);                                                                          \
        emit(table, &LUZOLogging::entry, level, component, line, format, args);                          \
        va_end(args);                                                                                    \
    }

KIV_LOG_DOUBLE(_LUZOLogTrace, g_table, trace, LUZO_LOG_LEVEL_TRACE)
KIV_LOG_DOUBLE(_LUZOLogDebug, g_table, debug, LUZO_LOG_LEVEL_DEBUG)
KIV_LOG_DOUBLE(_LUZOLogInfo, g_table, info, LUZO_LOG_LEVEL_INFO)
KIV_LOG_DOUBLE(_LUZOLogWarn, g_table, warn, LUZO_LOG_LEVEL_WARN)
KIV_LOG_DOUBLE(_LUZOLogErr, g_table, err, LUZO_LOG_LEVEL_ERR)
KIV_LOG_DOUBLE(_LUZOLogUnexpected, g_table, crit, LUZO_LOG_LEVEL_CRIT)
KIV_LOG_DOUBLE(_LUZOVLogTrace, g_verboseTable, trace, LUZO_LOG_LEVEL_TRACE)
KIV_LOG_DOUBLE(_LUZOVLogDebug, g_verboseTable, debug, LUZO_LOG_LEVEL_DEBUG)
KIV_LOG_DOUBLE(_LUZOVLogInfo, g_verboseTable, info, LUZO_LOG_LEVEL_INFO)

extern "C" __attribute__((weak)) void LUZOLogSetCallbackLogging(const LUZOLogging* table) { g_table = table; }

// Passing null silences the verbose functions alone, as the others read g_table.
extern "C" __attribute__((weak)) void LUZOLogSetVerboseCallbackLogging(const LUZOLogging* table) {
    g_verboseTable = table;
}

extern "C" __attribute__((weak)) void LUZOLogSetLevel(uint8_t level) { g_level = level; }

// Fills value with random bytes from the kernel. Returns 0 on success, -1 for a null pointer and
// errno when getrandom fails.
extern "C" __attribute__((weak)) int _rand_s(unsigned int* value) {
    if (value == nullptr) {
        return -1;
    }
    return getrandom(value, sizeof(*value), 0) == static_cast<ssize_t>(sizeof(*value)) ? 0 : errno;
}
