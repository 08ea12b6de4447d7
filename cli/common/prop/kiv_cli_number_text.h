#pragma once

#include <string>

namespace _kiv::_cli::_common::prop {

// The number texts of options and configuration keys: an optional sign and decimal digits and
// nothing else, inside the range the value may take. "abc", "12x" and "" are no numbers: read
// as 0 or 12 they would quietly stand for what the user never asked.
class KivCLINumberText {
public:
    static constexpr const char* CLAZZ = "_kiv::_cli::_common::prop::KivCLINumberText";

    static bool read(const char* text, long long minimum, long long maximum, long long& value);
    static bool readUnsigned(const char* text, unsigned long long maximum, unsigned long long& value);
    // The leading number of a stored configuration value, as such files have always been read:
    // blanks, a sign and digits, up to the first other character, which starts the ignored text
    // ("180s" is 180, "s" ignored). A text that does not start with a number is none.
    static bool readLeading(const char* text, long long minimum, long long maximum, long long& value,
                            std::string& ignored);
    static bool readLeadingUnsigned(const char* text, unsigned long long maximum, unsigned long long& value,
                                    std::string& ignored);

    // The number of option NAME, or a KivCLIRefusedValueException whose line is
    // "--NAME=TEXT: WHAT".
    static long long option(const std::string& name, const char* text, long long minimum, long long maximum,
                            const std::string& what);
    // The same for a configuration key: a KivCLIPropertyException of a refused value, whose message
    // is "KEY TEXT: WHAT". Given ignored, the value's leading number is taken and the text after it
    // left in ignored; without it the whole text must be the number.
    static long long key(const std::string& key, const char* text, long long minimum, long long maximum,
                         const std::string& what, std::string* ignored = nullptr);
    static unsigned long long keyUnsigned(const std::string& key, const char* text, unsigned long long maximum,
                                          const std::string& what, std::string* ignored = nullptr);

    // "not a number from MINIMUM to MAXIMUM".
    static std::string range(long long minimum, long long maximum);
    // "--NAME=TEXT: WHAT", the line of a refused option value.
    static std::string optionLine(const std::string& name, const char* text, const std::string& what);
};

}  // namespace _kiv::_cli::_common::prop
