#pragma once

#include <cstdarg>
#include <string>

namespace _kiv::_rt {

// The text of format and args, whole however long (a line naming a long path keeps its end and
// its closing quote); false on a formatting error. Short texts take no allocation of their own.
bool formatWholeText(std::string& text, const char* format, va_list args);

}  // namespace _kiv::_rt
