#include "runtime/log/kiv_log_text.h"

#include <cstdio>

#include "foundation/log/luzo_log.h"

namespace _kiv::_rt {

bool formatWholeText(std::string& text, const char* format, va_list args) {
    if (format == nullptr) {
        return false;
    }
    char buffer[LUZO_LOG_MESSAGE_MAX + 1];
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(buffer, sizeof(buffer), format, args);
    bool formatted = length >= 0;
    if (formatted && static_cast<size_t>(length) < sizeof(buffer)) {
        text.assign(buffer, static_cast<size_t>(length));
    } else if (formatted) {
        text.resize(static_cast<size_t>(length));
        formatted = std::vsnprintf(text.data(), text.size() + 1, format, again) == length;
    }
    va_end(again);
    return formatted;
}

}  // namespace _kiv::_rt
