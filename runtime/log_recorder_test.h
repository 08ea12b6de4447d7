#pragma once

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/log/luzo_log.h"

namespace kiv_runtime_testing {

struct LoggedLine {
    int level;  // 0 generic, 1 TRACE .. 8 EMERG
    std::string component;
    std::string message;
};

inline std::mutex g_logMutex;
inline std::vector<LoggedLine> g_logged;

#define KIV_RT_RECORDER(name, level)                                                          \
    inline void name(const char* c, intptr_t, int32_t, const char* m, uint8_t) {              \
        std::lock_guard<std::mutex> guard(g_logMutex);                                        \
        g_logged.push_back({level, c != nullptr ? c : "", m != nullptr ? m : ""});            \
    }
KIV_RT_RECORDER(recordGeneric, 0)
KIV_RT_RECORDER(recordTrace, 1)
KIV_RT_RECORDER(recordDebug, 2)
KIV_RT_RECORDER(recordInfo, 3)
KIV_RT_RECORDER(recordWarn, 4)
KIV_RT_RECORDER(recordErr, 5)
KIV_RT_RECORDER(recordCrit, 6)
KIV_RT_RECORDER(recordAlert, 7)
KIV_RT_RECORDER(recordEmerg, 8)
#undef KIV_RT_RECORDER

inline const LUZOLogging RECORDING_LOG = {recordGeneric, recordTrace, recordDebug, recordInfo, recordWarn,
                                          recordErr,     recordCrit,  recordAlert, recordEmerg};

// Records every log line from TRACE up while it lives, then puts the standard back ends back.
class LogRecorder {
public:
    LogRecorder() : level_(LUZOLogGetLevel()) {
        clear();
        LUZOLogSetCallbackLogging(&RECORDING_LOG);
        LUZOLogSetLevel(LUZO_LOG_LEVEL_TRACE);
    }
    ~LogRecorder() {
        LUZOLogSetCallbackLogging(&_STD_LOGGING);
        LUZOLogSetLevel(level_);
    }
    LogRecorder(const LogRecorder&) = delete;
    LogRecorder& operator=(const LogRecorder&) = delete;

    void clear() {
        std::lock_guard<std::mutex> guard(g_logMutex);
        g_logged.clear();
    }
    std::vector<LoggedLine> lines() const {
        std::lock_guard<std::mutex> guard(g_logMutex);
        return g_logged;
    }
    // Lines whose message contains text (at the given level, or any level for -1).
    size_t count(const std::string& text, int level = -1) const {
        std::lock_guard<std::mutex> guard(g_logMutex);
        return static_cast<size_t>(std::count_if(g_logged.begin(), g_logged.end(), [&](const LoggedLine& l) {
            return (level < 0 || l.level == level) && l.message.find(text) != std::string::npos;
        }));
    }

private:
    uint8_t level_;
};

}  // namespace kiv_runtime_testing
