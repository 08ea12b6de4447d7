#pragma once

#include "foundation/rt/exceptions.h"

namespace luzo::util::zip {

// Compressed data that cannot be inflated. Its printed type name keeps the runtime
// namespace that log readers already know.
class LuzoDataFormatException : public ::luzo::_rt::LuzoException {
public:
    LUZO_EXCEPTION_ROOT_FORMS(LuzoDataFormatException, ::luzo::_rt::LuzoException)
    LUZO_EXCEPTION_COMMON(LuzoDataFormatException, "luzo::_rt::LuzoDataFormatException")
};

}  // namespace luzo::util::zip
