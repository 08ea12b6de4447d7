// Stands in for the session runtime's memory limitation until it is part of the build.

#include <atomic>
#include <map>
#include <mutex>
#include <string>

#include "driver/transfer/kivp_session_memory_limitation_double_test.h"
#include "foundation/rt/exceptions.h"
#include "protocol/session/kivp_session_memory_limitation.h"

namespace {

// Negative means no limit. Atomic because a test may set it while other threads ask for the limit.
std::atomic<long long> g_budget {-1};
std::mutex g_refusalsMutex;
// Shared by all limitation objects in the process and never cleared here, so a test that needs its
// own count compares the values before and after.
std::map<std::string, unsigned long long> g_refusals;

}  // namespace

namespace kiv_testing {

void setSessionMemoryBudget(long long bytes) { g_budget.store(bytes); }

unsigned long long sessionMemoryRefusals(const char* markDotName) {
    std::lock_guard<std::mutex> guard(g_refusalsMutex);
    // Uses find, since operator[] would insert an entry for a key that was never refused.
    auto found = g_refusals.find(markDotName);
    return found == g_refusals.end() ? 0 : found->second;
}

}  // namespace kiv_testing

namespace _kiv::proto {

KivpSessionMemoryLimitation::KivpSessionMemoryLimitation() = default;
KivpSessionMemoryLimitation::~KivpSessionMemoryLimitation() = default;

void KivpSessionMemoryLimitation::setMark(const char* mark) {
    if (mark == nullptr) {
        throw ::luzo::_rt::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    mark_ = mark;
}

void KivpSessionMemoryLimitation::setFactor(int factor) {
    // A long long has 63 value bits, so 62 is the largest shift that can still leave a nonzero
    // budget. Negative factors are accepted here, but _getLimit then raises
    // LuzoIllegalStateException.
    if (factor > 62) {
        throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    factor_ = factor;
}

long long KivpSessionMemoryLimitation::getLimit() { return _getLimit(); }

long long KivpSessionMemoryLimitation::_getLimit() {
    if (factor_ < 0) {
        throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    const long long budget = g_budget.load();
    if (budget < 0) {
        return budget;
    }
    const long long limit = budget >> factor_;
    // A small budget must not shift down to 0: budget 3 with factor 2 gives 1, so a count of 0
    // still fits.
    return limit == 0 ? 1 : limit;
}

bool KivpSessionMemoryLimitation::moreThan(unsigned int count, const char* name) {
    return moreThan(static_cast<unsigned long long>(count), name);
}

bool KivpSessionMemoryLimitation::moreThan(unsigned long long count, const char* name) {
    const long long limit = _getLimit();
    // True means the count fits, and the limit itself is already refused: budget 4096 with factor
    // 2 gives 1024, so 1023 passes and 1024 does not.
    if (limit < 0 || static_cast<unsigned long long>(limit) > count) {
        return true;
    }
    _countUnsatisfied(name);
    return false;
}

void KivpSessionMemoryLimitation::_countUnsatisfied(const char* name) {
    // A refusal without a name still returns false from moreThan but is not counted anywhere.
    if (name == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> guard(mutex_);
    ++refusals_;
    ++refusalsByName_[name];
    // Taken while mutex_ is held; keep this order wherever both locks are needed, or two threads
    // can deadlock.
    std::lock_guard<std::mutex> global(g_refusalsMutex);
    ++g_refusals[mark_ + "." + name];
}

void KivpSessionMemoryLimitation::_dumpUnsatisfied() {}
void KivpSessionMemoryLimitation::_m_destruct() {}

}  // namespace _kiv::proto
