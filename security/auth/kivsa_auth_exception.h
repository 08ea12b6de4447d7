#pragma once

#include <cstdint>
#include <string>

#include "runtime/kiv_exception.h"

namespace _kiv::auth {

// An authentication failure: a token that cannot be read or answered, or an answer that is
// wrong.
class KivsaAuthException : public ::_kiv::_rt::KivException {
public:
    KivsaAuthException() noexcept = default;
    KivsaAuthException(const std::string& component, int32_t line) noexcept : KivException(component, line) {}
    KivsaAuthException(const std::string& component, int32_t line, const ::luzo::_rt::LuzoException* cause) noexcept
        : KivException(component, line, cause) {}
    KivsaAuthException(const std::string& component, int32_t line, const std::string& message) noexcept
        : KivException(component, line, message) {}
    KivsaAuthException(const std::string& component, int32_t line, const std::string& message,
                       const ::luzo::_rt::LuzoException* cause) noexcept
        : KivException(component, line, message, cause) {}
    KivsaAuthException(const KivsaAuthException& other) noexcept = default;
    KivsaAuthException& operator=(const KivsaAuthException& other) noexcept = default;
    ~KivsaAuthException() override;

    const char* what() const noexcept override;
    // Null when memory runs out.
    KivsaAuthException* createClone() const noexcept override;
};

// A key of a kind that the server does not take for public-key authentication.
class KivsaUnsupportedAuthKeyException : public KivsaAuthException {
public:
    KivsaUnsupportedAuthKeyException() noexcept = default;
    KivsaUnsupportedAuthKeyException(const std::string& component, int32_t line) noexcept
        : KivsaAuthException(component, line) {}
    KivsaUnsupportedAuthKeyException(const std::string& component, int32_t line,
                                     const ::luzo::_rt::LuzoException* cause) noexcept
        : KivsaAuthException(component, line, cause) {}
    KivsaUnsupportedAuthKeyException(const std::string& component, int32_t line, const std::string& message) noexcept
        : KivsaAuthException(component, line, message) {}
    KivsaUnsupportedAuthKeyException(const std::string& component, int32_t line, const std::string& message,
                                     const ::luzo::_rt::LuzoException* cause) noexcept
        : KivsaAuthException(component, line, message, cause) {}
    KivsaUnsupportedAuthKeyException(const KivsaUnsupportedAuthKeyException& other) noexcept = default;
    KivsaUnsupportedAuthKeyException& operator=(const KivsaUnsupportedAuthKeyException& other) noexcept = default;
    ~KivsaUnsupportedAuthKeyException() override;

    const char* what() const noexcept override;
    KivsaUnsupportedAuthKeyException* createClone() const noexcept override;
};

}  // namespace _kiv::auth
