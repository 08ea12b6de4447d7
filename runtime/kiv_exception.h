/*
 * Gives engine errors one type to catch; the constructors forward component, line, message and
 * cause to the foundation base unchanged.
 */
#pragma once

#include <cstdint>
#include <string>

#include "foundation/rt/exceptions.h"

namespace _kiv::_rt {

// Root of the engine's own exceptions; adds nothing to the foundation root but its type.
class KivException : public ::luzo::_rt::LuzoException {
public:
    KivException() noexcept = default;
    KivException(const std::string& component, int32_t line) noexcept : LuzoException(component, line) {}
    KivException(const std::string& component, int32_t line, const ::luzo::_rt::LuzoException* cause) noexcept
        : LuzoException(component, line, cause) {}
    KivException(const std::string& component, int32_t line, const std::string& message) noexcept
        : LuzoException(component, line, message) {}
    KivException(const std::string& component, int32_t line, const std::string& message,
                 const ::luzo::_rt::LuzoException* cause) noexcept
        : LuzoException(component, line, message, cause) {}
    KivException(const KivException& other) noexcept = default;
    KivException& operator=(const KivException& other) noexcept = default;
    ~KivException() override;

    // A derived class that does not override this still prints the KivException name, since the
    // implementation passes a fixed string.
    const char* what() const noexcept override;
    // The caller owns the clone. A derived class needs its own override, or it is cloned as a
    // plain KivException.
    KivException* createClone() const noexcept override;
};

}  // namespace _kiv::_rt
