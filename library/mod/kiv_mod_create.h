#pragma once

#include <cstdint>
#include <new>
#include <utility>

#include "foundation/rt/exceptions.h"

namespace kiv::_mod {

// A new adapter, a failed allocation reported as LuzoStdException naming the class.
template <class T, class... Args>
T* kivModCreate(const char* clazz, int32_t line, Args&&... args) {
    try {
        return new T(std::forward<Args>(args)...);
    } catch (const std::bad_alloc& e) {
        throw ::luzo::_rt::LuzoStdException(clazz, line, e);
    }
}

}  // namespace kiv::_mod
