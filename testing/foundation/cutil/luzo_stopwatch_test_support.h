#pragma once

// Reads the timing statistics back through their print functions, for tests.

#include "foundation/cutil/luzo_stopwatch.h"
#include "testing/capture_output.h"

#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>

namespace luzo_test {

struct SlotStats {
    uint32_t period[16] = {};
    uint32_t times[16] = {};
    uint32_t max[16] = {};
};

inline std::string printStopwatchStats()
{
    std::fflush(stdout);
    kiv_testing::CaptureFd out(1);
    Luzo_sw_print_stat();
    return out.finish();
}

inline std::string printSleepStats()
{
    std::fflush(stdout);
    kiv_testing::CaptureFd out(1);
    Luzo_usleep_print_stat();
    return out.finish();
}

inline SlotStats parse(const std::string& text, const char* prefix)
{
    SlotStats s;
    std::istringstream in(text);
    std::string line;
    std::string format = std::string(prefix) + "[%d]:%u usec / %u times (%*f, max=%u)";
    while (std::getline(in, line)) {
        int slot = -1;
        unsigned period = 0, times = 0, max = 0;
        if (std::sscanf(line.c_str(), format.c_str(), &slot, &period, &times, &max) >= 3 && slot >= 0 &&
            slot < 16) {
            s.period[slot] = period;
            s.times[slot] = times;
            s.max[slot] = max;
        }
    }
    return s;
}

inline SlotStats readStopwatchStats() { return parse(printStopwatchStats(), "SW_STAT"); }
inline SlotStats readSleepStats() { return parse(printSleepStats(), "USLEEP_STAT"); }

}  // namespace luzo_test
