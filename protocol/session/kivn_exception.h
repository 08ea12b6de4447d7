#pragma once

#include <cstdint>
#include <string>

#include "runtime/kiv_exception.h"

namespace _kiv::node {

// Exception of the node layer. Carries no reason of its own: a caller takes the reason of the
// cause (a protocol or driver exception), or reason::SETUP_FAILURE when there is none.
class KivnException : public ::_kiv::_rt::KivException {
public:
    KivnException() noexcept = default;
    KivnException(const std::string& component, int32_t line) noexcept : KivException(component, line) {}
    KivnException(const std::string& component, int32_t line, const ::luzo::_rt::LuzoException* cause) noexcept
        : KivException(component, line, cause) {}
    KivnException(const std::string& component, int32_t line, const std::string& message) noexcept
        : KivException(component, line, message) {}
    KivnException(const std::string& component, int32_t line, const std::string& message,
                  const ::luzo::_rt::LuzoException* cause) noexcept
        : KivException(component, line, message, cause) {}
    KivnException(const KivnException& other) noexcept = default;
    KivnException& operator=(const KivnException& other) noexcept = default;
    ~KivnException() override;

    const char* what() const noexcept override;
    KivnException* createClone() const noexcept override;
};

}  // namespace _kiv::node
