#pragma once

#include <string>

#include "protocol/messages/kivp_exception.h"

namespace _kiv::proto::version {

// No supported range holds the peer's protocol version. Reason code 0: the session decides the
// reason it reports for it.
class KivpIncompatibleProtocolVersionException : public ::_kiv::proto::KivpException {
public:
    KivpIncompatibleProtocolVersionException() noexcept = default;
    KivpIncompatibleProtocolVersionException(const std::string& clazzName, int32_t lineNumber) noexcept
        : KivpException(clazzName, lineNumber, 0) {}
    KivpIncompatibleProtocolVersionException(const std::string& clazzName, int32_t lineNumber,
                                             const ::luzo::_rt::LuzoException* cause) noexcept
        : KivpException(clazzName, lineNumber, cause, 0) {}
    KivpIncompatibleProtocolVersionException(const std::string& clazzName, int32_t lineNumber,
                                             const std::string& message) noexcept
        : KivpException(clazzName, lineNumber, message, 0) {}
    KivpIncompatibleProtocolVersionException(const std::string& clazzName, int32_t lineNumber,
                                             const std::string& message,
                                             const ::luzo::_rt::LuzoException* cause) noexcept
        : KivpException(clazzName, lineNumber, message, cause, 0) {}
    KivpIncompatibleProtocolVersionException(const KivpIncompatibleProtocolVersionException&) noexcept = default;
    KivpIncompatibleProtocolVersionException& operator=(const KivpIncompatibleProtocolVersionException&) noexcept =
        default;
    ~KivpIncompatibleProtocolVersionException() override = default;

    const char* what() const noexcept override {
        return _what("_kiv::proto::version::KivpIncompatibleProtocolVersionException");
    }
    KivpIncompatibleProtocolVersionException* createClone() const noexcept override { return _cloneOf(*this); }
};

}  // namespace _kiv::proto::version
