#pragma once

#include <cstdint>

#include "foundation/rt/exceptions.h"

namespace _kiv::security {

// Logs a caught failure that is only reported: at INFO with its chained messages when the log
// threshold is above DEBUG, else at DEBUG with its what() text. format holds one "%s".
void kivsLogCaught(const char* clazz, int32_t line, const char* format, const ::luzo::_rt::LuzoException& e);

}  // namespace _kiv::security
