#pragma once

// What the QwTP util stand-in of the transport tests was told.

#include <cstddef>
#include <cstdint>
#include <string>

namespace kiv_testing {

struct KivtQwtpStandInRecord {
    int handle = -1;
    long long target = 0;
    uint16_t flags = 0;
    std::string mode;
    size_t sent = 0;
};

extern KivtQwtpStandInRecord qwtpStandIn;

}  // namespace kiv_testing
