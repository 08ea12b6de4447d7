#pragma once

#include <cstdint>
#include <string>

#include "protocol/messages/kivp_exception.h"

namespace _kiv::proto::msg::_struct {

// Failure of header, body and record serialisation; reason code 0.
class KivpStructException : public ::_kiv::proto::KivpException {
public:
    KivpStructException() noexcept = default;
    KivpStructException(const std::string& component, int32_t line) noexcept : KivpException(component, line, 0) {}
    KivpStructException(const std::string& component, int32_t line, const ::luzo::_rt::LuzoException* cause) noexcept
        : KivpException(component, line, cause, 0) {}
    KivpStructException(const std::string& component, int32_t line, const std::string& message,
                        const ::luzo::_rt::LuzoException* cause) noexcept
        : KivpException(component, line, message, cause, 0) {}
    KivpStructException(const std::string& component, int32_t line, const std::string& message) noexcept
        : KivpException(component, line, message, 0) {}
    KivpStructException(const KivpStructException& other) noexcept = default;
    KivpStructException& operator=(const KivpStructException& other) noexcept = default;
    ~KivpStructException() override;

    const char* what() const noexcept override;
    KivpStructException* createClone() const noexcept override;
};

}  // namespace _kiv::proto::msg::_struct
