#pragma once

// A recording double of the secondary channel for the cluster's tests: every call the cluster
// makes is written to one log as "<index>:<call>", and the serving side's binding answers
// from test-set choices.

#include <string>
#include <vector>

namespace kiv_testing {

struct SecondaryChannelDouble {
    std::vector<std::string> calls;
    // The index of the channel that accepts a binding (0: none) and those that report busy.
    unsigned short accepting = 0;
    std::vector<unsigned short> busy;
    bool established = true;
    void reset() { *this = SecondaryChannelDouble(); }
};
extern SecondaryChannelDouble secondaryChannelDouble;

}  // namespace kiv_testing
