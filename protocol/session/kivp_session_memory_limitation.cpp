#include "protocol/session/kivp_session_memory_limitation.h"

#include <exception>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "runtime/kiv_system.h"

namespace _kiv::proto {

namespace lr = ::luzo::_rt;

KivpSessionMemoryLimitation::KivpSessionMemoryLimitation() { refusalsByName_.max_load_factor(1.0F); }

KivpSessionMemoryLimitation::~KivpSessionMemoryLimitation() { _m_destruct(); }

void KivpSessionMemoryLimitation::setMark(const char* mark) {
    if (mark == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    const std::lock_guard<std::mutex> guard(mutex_);
    mark_ = mark;
}

std::string KivpSessionMemoryLimitation::getMark() const {
    const std::lock_guard<std::mutex> guard(mutex_);
    return mark_;
}

void KivpSessionMemoryLimitation::setFactor(int factor) {
    if (factor > 62) {
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    factor_ = factor;
}

long long KivpSessionMemoryLimitation::getLimit() { return _getLimit(); }

long long KivpSessionMemoryLimitation::_getLimit() {
    // Set by the session's event thread while the queues' threads ask: read once.
    const int factor = factor_;
    if (factor < 0) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    const long long limit = ::_kiv::_rt::KivSystem::getMaxBufferSizeLimit(factor);
    // A budget that shifts to nothing still lets one entry through.
    return limit == 0 ? 1 : limit;
}

bool KivpSessionMemoryLimitation::moreThan(unsigned int count, const char* name) {
    return moreThan(static_cast<unsigned long long>(count), name);
}

bool KivpSessionMemoryLimitation::moreThan(unsigned long long count, const char* name) {
    const long long limit = _getLimit();
    if (limit < 0 || static_cast<unsigned long long>(limit) > count) {
        return true;
    }
    _countUnsatisfied(name);
    return false;
}

void KivpSessionMemoryLimitation::_countUnsatisfied(const char* name) {
    if (name == nullptr) {
        return;
    }
    try {
        std::lock_guard<std::mutex> guard(mutex_);
        ++refusals_;
        ++refusalsByName_[name];
    } catch (const lr::LuzoException&) {
    } catch (const std::exception& e) {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Unexpected std::exception was caught.%s", e.what());
    } catch (...) {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Unexpected something as exception was caught.");
    }
}

void KivpSessionMemoryLimitation::_dumpUnsatisfied() {
    try {
        std::lock_guard<std::mutex> guard(mutex_);
        if (refusals_ == 0) {
            return;
        }
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "max_buffer_size_limit_more_than[%s] not_satisfied (times %llu)",
                      mark_.c_str(), refusals_);
        for (const auto& entry : refusalsByName_) {
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "max_buffer_size_limit_more_than[%s.%s] not_satisfied (times %llu)",
                          mark_.c_str(), entry.first.c_str(), entry.second);
        }
    } catch (const lr::LuzoException&) {
    } catch (const std::exception& e) {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Unexpected std::exception was caught.%s", e.what());
    } catch (...) {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Unexpected something as exception was caught.");
    }
}

void KivpSessionMemoryLimitation::_m_destruct() {
    _dumpUnsatisfied();
    std::lock_guard<std::mutex> guard(mutex_);
    factor_ = 0;
    refusals_ = 0;
    refusalsByName_.clear();
}

}  // namespace _kiv::proto
