#pragma once

#include <cstdint>
#include <string>

#include "foundation/rt/exceptions.h"

namespace kiv::_spi {

// A command refused as the user gave it: the message names the operand and the rule it breaks, and
// is said to the user as it stands.
class KivSpiRefusedException : public ::luzo::_rt::LuzoIllegalArgumentException {
public:
    static constexpr const char* CLAZZ = "kiv::_spi::KivSpiRefusedException";

    KivSpiRefusedException() noexcept = default;
    KivSpiRefusedException(const std::string& clazzName, int32_t lineNumber, const std::string& line) noexcept
        : LuzoIllegalArgumentException(clazzName, lineNumber, line) {}
    KivSpiRefusedException(const KivSpiRefusedException&) noexcept = default;
    KivSpiRefusedException& operator=(const KivSpiRefusedException&) noexcept = default;
    ~KivSpiRefusedException() override = default;

    // A clone is still a refusal, so that one handed on is said as it stands.
    const char* what() const noexcept override { return _what(CLAZZ); }
    KivSpiRefusedException* createClone() const noexcept override { return _cloneOf(*this); }
};

}  // namespace kiv::_spi
