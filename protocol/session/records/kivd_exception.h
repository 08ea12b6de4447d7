#pragma once

#include <cstdint>
#include <string>
#include <type_traits>

#include "runtime/kiv_exception.h"

namespace _kiv::driver {

// The driver framework's exception: a 16-bit reason for the manager (0 none) and whether it was
// raised only because the operation is already failing for another reason. Copies and clones
// keep both.
class KivdException : public ::_kiv::_rt::KivException {
public:
    KivdException() noexcept = default;
    // Any integer type names the reason; a bool names the thrown-by-another-reason flag.
    template <class R, std::enable_if_t<std::is_integral_v<R> && !std::is_same_v<R, bool>, int> = 0>
    KivdException(const std::string& clazzName, int32_t line, R reason) noexcept
        : KivException(clazzName, line), reason_(static_cast<uint16_t>(reason)) {}
    KivdException(const std::string& clazzName, int32_t line, const ::luzo::_rt::LuzoException* cause,
                  uint16_t reason) noexcept
        : KivException(clazzName, line, cause), reason_(reason) {}
    KivdException(const std::string& clazzName, int32_t line, const std::string& message,
                  const ::luzo::_rt::LuzoException* cause, uint16_t reason) noexcept
        : KivException(clazzName, line, message, cause), reason_(reason) {}
    KivdException(const std::string& clazzName, int32_t line, const std::string& message, uint16_t reason) noexcept
        : KivException(clazzName, line, message), reason_(reason) {}
    KivdException(const std::string& clazzName, int32_t line, bool thrownByAnotherReason) noexcept
        : KivException(clazzName, line), thrownByAnotherReason_(thrownByAnotherReason) {}
    KivdException(const KivdException& other) noexcept = default;
    KivdException& operator=(const KivdException& other) noexcept = default;
    ~KivdException() override;

    const char* what() const noexcept override;
    KivdException* createClone() const noexcept override;

    uint16_t getReason() const noexcept { return reason_; }
    bool isThrownByAnotherReason() const noexcept { return thrownByAnotherReason_; }

private:
    uint16_t reason_ = 0;
    bool thrownByAnotherReason_ = false;
};

}  // namespace _kiv::driver
