#include "runtime/std/kiv_std_lws_log.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "foundation/log/luzo_log.h"

namespace {

constexpr const char* CLAZZ = "_kiv::_std::websock";
constexpr size_t FIXED_BUFFER = 2049;
constexpr size_t FIXED_LINE_MAX = 2040;

char levelLetter(int level) {
    switch (level) {
        case 1:
            return 'E';
        case 2:
            return 'W';
        case 4:
            return 'N';
        case 8:
            return 'I';
        case 16:
            return 'D';
        case 1024:
            return 'U';
        default:
            return '?';
    }
}

}  // namespace

extern "C" {

void _kiv_std_lws_log_emit_callback(int level, const char* line) {
    if (line == nullptr || line[0] == '\0') {
        return;
    }
    const size_t length = strlen(line);
    char fixed[FIXED_BUFFER];
    std::unique_ptr<char[]> heap;
    char* text = fixed;
    size_t size = sizeof(fixed);
    if (length > FIXED_LINE_MAX) {
        size = length + sizeof("[lws] X:");
        heap.reset(new (std::nothrow) char[size]);
        if (!heap) {
            return;
        }
        text = heap.get();
    }
    const int n = snprintf(text, size, "[lws] %c:%s", levelLetter(level), line);
    if (n < 0) {
        return;
    }
    size_t end = strlen(text);
    while (end > 0 && (text[end - 1] == '\r' || text[end - 1] == '\n')) {
        text[--end] = '\0';
    }
    switch (level) {
        case 1:
            _LUZOLogErr(CLAZZ, 0, __LINE__, "%s", text);
            break;
        case 2:
            _LUZOLogWarn(CLAZZ, 0, __LINE__, "%s", text);
            break;
        case 4:
        case 1024:
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "%s", text);
            break;
        case 8:
        case 16:
            _LUZOLogTrace(CLAZZ, 0, __LINE__, "%s", text);
            break;
        default:
            break;
    }
}

}  // extern "C"
