// Link stand-in for the session memory limitation, which lands with the filter stages: the count
// limit from the process's memory budget (unlimited in a client), refusals counted by name.

#include <mutex>
#include <string>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/session/kivp_session_memory_limitation.h"
#include "runtime/kiv_system.h"

namespace _kiv::proto {

KivpSessionMemoryLimitation::KivpSessionMemoryLimitation() = default;
// The refusals are reported once, when the object goes away, and nothing is logged if there were
// none.
KivpSessionMemoryLimitation::~KivpSessionMemoryLimitation() { _dumpUnsatisfied(); }

void KivpSessionMemoryLimitation::setMark(const char* mark) {
    if (mark == nullptr) {
        throw ::luzo::_rt::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    mark_ = mark;
}

void KivpSessionMemoryLimitation::setFactor(int factor) {
    // Only the upper bound is checked here; a negative factor is stored and makes _getLimit()
    // raise an illegal state.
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
    const long long limit = ::_kiv::_rt::KivSystem::getMaxBufferSizeLimit(factor_);
    // A limit of 0 becomes 1, so a count of 0 still passes while a count of 1 is refused.
    return limit == 0 ? 1 : limit;
}

bool KivpSessionMemoryLimitation::moreThan(unsigned int count, const char* name) {
    // The cast selects the wider overload; without it this method would call itself without end.
    return moreThan(static_cast<unsigned long long>(count), name);
}

bool KivpSessionMemoryLimitation::moreThan(unsigned long long count, const char* name) {
    const long long limit = _getLimit();
    // A negative limit means no bound. Otherwise the limit must be strictly greater: with a limit
    // of 4, a count of 3 passes, and 4 is refused and counted.
    if (limit < 0 || static_cast<unsigned long long>(limit) > count) {
        return true;
    }
    _countUnsatisfied(name);
    return false;
}

void KivpSessionMemoryLimitation::_countUnsatisfied(const char* name) {
    std::lock_guard<std::mutex> guard(mutex_);
    ++refusals_;
    // A null name is counted under the empty string, since a std::string must not be built from
    // null.
    ++refusalsByName_[name != nullptr ? name : ""];
}

void KivpSessionMemoryLimitation::_dumpUnsatisfied() {
    std::lock_guard<std::mutex> guard(mutex_);
    if (refusals_ == 0) {
        return;
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "max_buffer_size_limit_more_than[%s] not_satisfied (times %llu)", mark_.c_str(),
                  refusals_);
    for (const auto& entry : refusalsByName_) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "max_buffer_size_limit_more_than[%s.%s] not_satisfied (times %llu)",
                      mark_.c_str(), entry.first.c_str(), entry.second);
    }
}

void KivpSessionMemoryLimitation::_m_destruct() {}

}  // namespace _kiv::proto
