#pragma once

// Collects the log lines written while it lives, through the log library's callback table, and
// then gives the log back as it found it, unless the log was configured anew meanwhile: the log
// is the process's, and the next test in the process must find it as the last one left it.
// Header-only; the binary using it links the log library.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/log/luzo_log.h"

namespace kiv_testing {

class KivpLogCapture {
public:
    KivpLogCapture()
        : table_(LUZOLogGetCallbackLogging()),
          verboseTable_(LUZOLogGetVerboseCallbackLogging()),
          level_(LUZOLogGetLevel()),
          verboseLevel_(LUZOLogGetVerboseLevel()) {
        std::lock_guard<std::mutex> lock(mutex());
        lines().clear();
        active() = true;
        LUZOLogSetCallbackLogging(&recording());
        LUZOLogSetVerboseCallbackLogging(&recording());
        LUZOLogSetLevel(LUZO_LOG_LEVEL_TRACE);
    }
    ~KivpLogCapture() {
        if (LUZOLogGetCallbackLogging() == &recording()) {
            LUZOLogSetCallbackLogging(table_);
            LUZOLogSetLevel(level_);
        }
        if (LUZOLogGetVerboseCallbackLogging() == &recording()) {
            LUZOLogSetVerboseCallbackLogging(verboseTable_);
            LUZOLogSetVerboseLevel(verboseLevel_);
        }
        std::lock_guard<std::mutex> lock(mutex());
        active() = false;
    }
    KivpLogCapture(const KivpLogCapture&) = delete;
    KivpLogCapture& operator=(const KivpLogCapture&) = delete;

    std::vector<std::string> taken() const {
        std::lock_guard<std::mutex> lock(mutex());
        return lines();
    }
    bool contains(const std::string& text) const {
        for (const std::string& line : taken()) {
            if (line.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

private:
    const LUZOLogging* const table_;
    const LUZOLogging* const verboseTable_;
    const uint8_t level_;
    const uint8_t verboseLevel_;

    static const LUZOLogging& recording() {
        static const LUZOLogging table = {&record, &record, &record, &record, &record,
                                          &record, &record, &record, &record};
        return table;
    }

    static void record(const char*, intptr_t, int32_t, const char* message, uint8_t) {
        std::lock_guard<std::mutex> lock(mutex());
        if (active() && message != nullptr) {
            lines().emplace_back(message);
        }
    }
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static std::vector<std::string>& lines() {
        static std::vector<std::string> v;
        return v;
    }
    static bool& active() {
        static bool on = false;
        return on;
    }
};

}  // namespace kiv_testing
