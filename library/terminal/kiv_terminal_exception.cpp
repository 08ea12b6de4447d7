#include "library/terminal/kiv_terminal_exception.h"

namespace kiv::terminal {

KivTerminalException::KivTerminalException(const std::string& clazzName, int32_t lineNumber, uint8_t exitCode,
                                           uint16_t reason) noexcept
    : KivException(clazzName, lineNumber), exitCode_(exitCode), reason_(reason) {}

KivTerminalException::KivTerminalException(const std::string& clazzName, int32_t lineNumber,
                                           const ::luzo::_rt::LuzoException* cause, uint8_t exitCode,
                                           uint16_t reason) noexcept
    : KivException(clazzName, lineNumber, cause), exitCode_(exitCode), reason_(reason) {}

KivTerminalException::KivTerminalException(const std::string& clazzName, int32_t lineNumber,
                                           const std::string& message, uint8_t exitCode, uint16_t reason) noexcept
    : KivException(clazzName, lineNumber, message), exitCode_(exitCode), reason_(reason) {}

KivTerminalException::KivTerminalException(const std::string& clazzName, int32_t lineNumber,
                                           const std::string& message, const ::luzo::_rt::LuzoException* cause,
                                           uint8_t exitCode, uint16_t reason) noexcept
    : KivException(clazzName, lineNumber, message, cause), exitCode_(exitCode), reason_(reason) {}

KivTerminalException::~KivTerminalException() = default;

const char* KivTerminalException::what() const noexcept { return _what("kiv::terminal::KivTerminalException"); }

KivTerminalException* KivTerminalException::createClone() const noexcept { return _cloneOf(*this); }

KivTerminalIOException::KivTerminalIOException(const std::string& clazzName, int32_t lineNumber, uint8_t exitCode,
                                               uint16_t reason) noexcept
    : LuzoIOException(clazzName, lineNumber), exitCode_(exitCode), reason_(reason) {}

KivTerminalIOException::KivTerminalIOException(const std::string& clazzName, int32_t lineNumber,
                                               const ::luzo::_rt::LuzoException* cause, uint8_t exitCode,
                                               uint16_t reason) noexcept
    : LuzoIOException(clazzName, lineNumber, cause), exitCode_(exitCode), reason_(reason) {}

KivTerminalIOException::KivTerminalIOException(const std::string& clazzName, int32_t lineNumber,
                                               const std::string& message, uint8_t exitCode,
                                               uint16_t reason) noexcept
    : LuzoIOException(clazzName, lineNumber, message), exitCode_(exitCode), reason_(reason) {}

KivTerminalIOException::KivTerminalIOException(const std::string& clazzName, int32_t lineNumber,
                                               const std::string& message, const ::luzo::_rt::LuzoException* cause,
                                               uint8_t exitCode, uint16_t reason) noexcept
    : LuzoIOException(clazzName, lineNumber, message, cause), exitCode_(exitCode), reason_(reason) {}

KivTerminalIOException::~KivTerminalIOException() = default;

const char* KivTerminalIOException::what() const noexcept {
    return _what("kiv::terminal::KivTerminalIOException");
}

KivTerminalIOException* KivTerminalIOException::createClone() const noexcept { return _cloneOf(*this); }

}  // namespace kiv::terminal
