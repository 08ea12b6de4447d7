#pragma once

#include "foundation/rt/exceptions.h"

namespace luzo::util::interaction {

// A prompt that failed or was refused. Its printed type name keeps the security
// namespace that log readers already know.
class LuzoInteractionException : public ::luzo::_rt::LuzoException {
public:
    LUZO_EXCEPTION_ROOT_FORMS(LuzoInteractionException, ::luzo::_rt::LuzoException)
    LUZO_EXCEPTION_COMMON(LuzoInteractionException, "luzo::security::LuzoInteractionException")
};

}  // namespace luzo::util::interaction
