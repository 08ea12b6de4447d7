#pragma once

#include <ctime>
#include <string>

namespace _kiv::_cli::_common::prop {

// Reads the "--stop-at" text into a local date and time that lies in the future:
// [DATE]T[HOUR]:[MINUTE], DATE alone or [HOUR]:[MINUTE] alone, where DATE is
// [[YEAR-]MONTH-]DAY ("/" also separates). Keeps no value of its own.
class KivCLIDateAndTimeProperty {
public:
    static constexpr const char* CLAZZ = "_kiv::_cli::_common::prop::KivCLIDateAndTimeProperty";

    // Where "now" comes from; returns 0 or an error number, like _tm_current.
    using CurrentTimeFunction = int (*)(struct tm* out);

    virtual ~KivCLIDateAndTimeProperty();

    // Raises LuzoIllegalArgumentException for a refused text or a time not in the future,
    // LuzoNullPointerException for a null out, LuzoStdException when "now" cannot be read.
    static void load(const std::string& text, struct tm* out);
    static void validate(const std::string& text);
    static void _parse(const std::string& text, struct tm* out);

    // Null restores _tm_current.
    static void _setCurrentTimeFunction(CurrentTimeFunction function);
};

}  // namespace _kiv::_cli::_common::prop
