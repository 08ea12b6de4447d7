/*
 * Defines two refusals that share the illegal-argument base: one carries an 8-bit code for
 * configuration values, the other a finished line for option values. A handler for the base takes
 * both, but they are siblings, so a handler for one does not take the other. Each overrides what
 * and createClone so that its own type survives when it is handled through a base reference.
 */
#pragma once

#include <cstdint>
#include <string>

#include "foundation/rt/exceptions.h"

namespace _kiv::_cli::_common::prop {

// An option or configuration value that is refused, with the 8-bit code that the
// configuration reader reports as its error code.
class KivCLIPropertyException : public ::luzo::_rt::LuzoIllegalArgumentException {
public:
    static constexpr const char* CLAZZ = "_kiv::_cli::_common::prop::KivCLIPropertyException";

    // KivCLINumberText raises INVALID_VALUE for a key whose number is malformed or out of range.
    // The numbers are visible through getErrorCode, so changing one changes what callers compare
    // against.
    static constexpr uint8_t NO_KEY = 50;
    static constexpr uint8_t EMPTY_KEY = 51;
    static constexpr uint8_t UNKNOWN_KEY = 52;
    static constexpr uint8_t INVALID_VALUE = 54;
    static constexpr uint8_t UNBALANCED_QUOTE = 61;
    static constexpr uint8_t WRONG_NUMBER_OF_VALUES = 71;
    static constexpr uint8_t TOO_MANY_VALUES = 79;

    KivCLIPropertyException() noexcept = default;
    // The code is stored unchecked: a value without a constant above, such as 255, is kept as it
    // is. Without a message argument getMessage returns an empty text.
    KivCLIPropertyException(const std::string& clazzName, int32_t lineNumber, uint8_t code) noexcept
        : LuzoIllegalArgumentException(clazzName, lineNumber), code_(code) {}
    KivCLIPropertyException(const std::string& clazzName, int32_t lineNumber, const ::luzo::_rt::LuzoException* cause,
                            uint8_t code) noexcept
        : LuzoIllegalArgumentException(clazzName, lineNumber, cause), code_(code) {}
    KivCLIPropertyException(const std::string& clazzName, int32_t lineNumber, const std::string& message,
                            uint8_t code) noexcept
        : LuzoIllegalArgumentException(clazzName, lineNumber, message), code_(code) {}
    KivCLIPropertyException(const std::string& clazzName, int32_t lineNumber, const std::string& message,
                            const ::luzo::_rt::LuzoException* cause, uint8_t code) noexcept
        : LuzoIllegalArgumentException(clazzName, lineNumber, message, cause), code_(code) {}
    KivCLIPropertyException(const KivCLIPropertyException&) noexcept = default;
    KivCLIPropertyException& operator=(const KivCLIPropertyException&) noexcept = default;
    ~KivCLIPropertyException() override = default;

    // CLAZZ is static and bound at compile time, so a subclass without its own override would
    // report this class's name.
    const char* what() const noexcept override { return _what(CLAZZ); }
    // Returns a new object that the caller must delete. Copying as this type keeps code_, which a
    // copy made as the base class would lose.
    KivCLIPropertyException* createClone() const noexcept override { return _cloneOf(*this); }

    uint8_t getErrorCode() const noexcept { return code_; }

private:
    // Zero, the value after default construction, matches none of the codes above.
    uint8_t code_ = 0;
};

// A refused option value whose message is the whole line the user reads after the program's
// name: it names the option and the text, such as "--port=abc: not a port number".
class KivCLIRefusedValueException : public ::luzo::_rt::LuzoIllegalArgumentException {
public:
    static constexpr const char* CLAZZ = "_kiv::_cli::_common::prop::KivCLIRefusedValueException";

    KivCLIRefusedValueException() noexcept = default;
    // The line becomes the message unchanged, so the caller must pass it complete, as
    // KivCLINumberText::optionLine builds it.
    KivCLIRefusedValueException(const std::string& clazzName, int32_t lineNumber, const std::string& line) noexcept
        : LuzoIllegalArgumentException(clazzName, lineNumber, line) {}
    KivCLIRefusedValueException(const KivCLIRefusedValueException&) noexcept = default;
    KivCLIRefusedValueException& operator=(const KivCLIRefusedValueException&) noexcept = default;
    ~KivCLIRefusedValueException() override = default;

    const char* what() const noexcept override { return _what(CLAZZ); }
    // There is no extra field to copy, but without this override a clone would no longer be caught
    // as this type.
    KivCLIRefusedValueException* createClone() const noexcept override { return _cloneOf(*this); }
};

}  // namespace _kiv::_cli::_common::prop
