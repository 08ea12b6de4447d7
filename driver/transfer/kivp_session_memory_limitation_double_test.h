#pragma once

// Test double of the session memory limitation for the driver's tests: the limit comes from the
// process budget that a test sets here (-1, no limit, unless set), shifted right by the factor.

namespace kiv_testing {

void setSessionMemoryBudget(long long bytes);
// Refusals counted under "mark.name".
unsigned long long sessionMemoryRefusals(const char* markDotName);

// Sets a budget while it lives and restores "no limit" after.
class SessionMemoryBudget {
public:
    explicit SessionMemoryBudget(long long bytes) { setSessionMemoryBudget(bytes); }
    ~SessionMemoryBudget() { setSessionMemoryBudget(-1); }
    SessionMemoryBudget(const SessionMemoryBudget&) = delete;
    SessionMemoryBudget& operator=(const SessionMemoryBudget&) = delete;
};

}  // namespace kiv_testing
