#pragma once

#include <cstdint>
#include <string>

#include "runtime/kiv_exception.h"

namespace _kiv::proto {

// Exception of the protocol layer; carries a 16-bit reason code, 0 when none was given.
class KivpException : public ::_kiv::_rt::KivException {
public:
    KivpException() noexcept = default;
    KivpException(const std::string& component, int32_t line, uint16_t reason) noexcept
        : KivException(component, line), reason_(reason) {}
    KivpException(const std::string& component, int32_t line, const ::luzo::_rt::LuzoException* cause,
                  uint16_t reason) noexcept
        : KivException(component, line, cause), reason_(reason) {}
    KivpException(const std::string& component, int32_t line, const std::string& message, uint16_t reason) noexcept
        : KivException(component, line, message), reason_(reason) {}
    KivpException(const std::string& component, int32_t line, const std::string& message,
                  const ::luzo::_rt::LuzoException* cause, uint16_t reason) noexcept
        : KivException(component, line, message, cause), reason_(reason) {}
    KivpException(const KivpException& other) noexcept = default;
    KivpException& operator=(const KivpException& other) noexcept = default;
    ~KivpException() override;

    const char* what() const noexcept override;
    KivpException* createClone() const noexcept override;

    uint16_t getReason() const noexcept { return reason_; }

private:
    uint16_t reason_ = 0;
};

}  // namespace _kiv::proto
