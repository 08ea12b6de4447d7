#pragma once

// Collects the log lines written while it lives, through the log library's callback table.
// Header-only; the binary using it links the log library.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/log/luzo_log.h"

namespace kiv_testing {

class KivpLogCapture {
public:
    KivpLogCapture() {
        std::lock_guard<std::mutex> lock(mutex());
        lines().clear();
        active() = true;
        static const LUZOLogging table = {&record, &record, &record, &record, &record,
                                          &record, &record, &record, &record};
        LUZOLogSetCallbackLogging(&table);
        LUZOLogSetVerboseCallbackLogging(&table);
        LUZOLogSetLevel(LUZO_LOG_LEVEL_TRACE);
    }
    ~KivpLogCapture() {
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
