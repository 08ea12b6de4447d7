#pragma once

#include <cstdint>
#include <string>

#include "foundation/io/io_exceptions.h"
#include "foundation/rt/exceptions.h"
#include "runtime/kiv_exception.h"

namespace kiv::terminal {

// A failure of a terminal's work with the exit code and the reason it ended with. Copies and clones
// keep both, so a copied failure never reads as success.
class KivTerminalException : public ::_kiv::_rt::KivException {
public:
    KivTerminalException() noexcept = default;
    KivTerminalException(const KivTerminalException& other) noexcept = default;
    KivTerminalException(const std::string& clazzName, int32_t lineNumber, uint8_t exitCode,
                         uint16_t reason) noexcept;
    KivTerminalException(const std::string& clazzName, int32_t lineNumber, const ::luzo::_rt::LuzoException* cause,
                         uint8_t exitCode, uint16_t reason) noexcept;
    KivTerminalException(const std::string& clazzName, int32_t lineNumber, const std::string& message,
                         uint8_t exitCode, uint16_t reason) noexcept;
    KivTerminalException(const std::string& clazzName, int32_t lineNumber, const std::string& message,
                         const ::luzo::_rt::LuzoException* cause, uint8_t exitCode, uint16_t reason) noexcept;
    KivTerminalException& operator=(const KivTerminalException& other) noexcept = default;
    ~KivTerminalException() override;

    const char* what() const noexcept override;
    // Null when the copy cannot be allocated.
    KivTerminalException* createClone() const noexcept override;
    virtual uint8_t getExitCode() const noexcept { return exitCode_; }
    virtual uint16_t getReason() const noexcept { return reason_; }

private:
    uint8_t exitCode_ = 0;
    uint16_t reason_ = 0;
};

// An input/output failure of a terminal's work with its exit code and reason; its error number is
// always 0. Copies and clones keep the exit code and the reason.
class KivTerminalIOException : public ::luzo::io::LuzoIOException {
public:
    KivTerminalIOException() noexcept = default;
    KivTerminalIOException(const KivTerminalIOException& other) noexcept = default;
    KivTerminalIOException(const std::string& clazzName, int32_t lineNumber, uint8_t exitCode,
                           uint16_t reason) noexcept;
    KivTerminalIOException(const std::string& clazzName, int32_t lineNumber, const ::luzo::_rt::LuzoException* cause,
                           uint8_t exitCode, uint16_t reason) noexcept;
    KivTerminalIOException(const std::string& clazzName, int32_t lineNumber, const std::string& message,
                           uint8_t exitCode, uint16_t reason) noexcept;
    KivTerminalIOException(const std::string& clazzName, int32_t lineNumber, const std::string& message,
                           const ::luzo::_rt::LuzoException* cause, uint8_t exitCode, uint16_t reason) noexcept;
    KivTerminalIOException& operator=(const KivTerminalIOException& other) noexcept = default;
    ~KivTerminalIOException() override;

    const char* what() const noexcept override;
    // Null when the copy cannot be allocated.
    KivTerminalIOException* createClone() const noexcept override;
    virtual uint8_t getExitCode() const noexcept { return exitCode_; }
    virtual uint16_t getReason() const noexcept { return reason_; }

private:
    uint8_t exitCode_ = 0;
    uint16_t reason_ = 0;
};

}  // namespace kiv::terminal
