#pragma once

#include <cstdint>
#include <string>

#include "protocol/messages/kivp_exception.h"

namespace _kiv::proto::msg {

// Failure of message building, sending and parsing; carries a struct failure as its cause.
class KivpMessageException : public ::_kiv::proto::KivpException {
public:
    KivpMessageException() noexcept = default;
    KivpMessageException(const std::string& component, int32_t line) noexcept : KivpException(component, line, 0) {}
    KivpMessageException(const std::string& component, int32_t line, const ::luzo::_rt::LuzoException* cause) noexcept
        : KivpException(component, line, cause, 0) {}
    KivpMessageException(const std::string& component, int32_t line, const std::string& message,
                         const ::luzo::_rt::LuzoException* cause) noexcept
        : KivpException(component, line, message, cause, 0) {}
    KivpMessageException(const std::string& component, int32_t line, const std::string& message) noexcept
        : KivpException(component, line, message, 0) {}
    KivpMessageException(const KivpMessageException& other) noexcept = default;
    KivpMessageException& operator=(const KivpMessageException& other) noexcept = default;
    ~KivpMessageException() override;

    const char* what() const noexcept override;
    KivpMessageException* createClone() const noexcept override;
};

}  // namespace _kiv::proto::msg
