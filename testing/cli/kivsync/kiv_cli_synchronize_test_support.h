#pragma once

#include <getopt.h>

#include <string>
#include <vector>

#include "cli/kivsync/kiv_cli_synchronize_command_properties.h"
#include "foundation/rt/exceptions.h"

namespace kiv_testing {

// What the program's main does with its command line: every option, by its full long name or
// "-D"/"-P", to update. Returns the operands; a letter without a table entry is refused.
inline std::vector<std::string> parseKivsyncOptions(::_kiv::_cli::kivsync::KivCLISynchronizeCommandProperties& options,
                                                    std::vector<std::string> words) {
    using Options = ::_kiv::_cli::kivsync::KivCLISynchronizeCommandProperties;
    using ::_kiv::_cli::_common::prop::KivCLIClientCommandProperties;
    words.insert(words.begin(), "kivsync");
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    optind = 0;
    opterr = 0;
    const struct option* table = Options::getLongOptions();
    int index = -1;
    for (int c; (c = getopt_long(static_cast<int>(words.size()), argv.data(), Options::SHORT_OPTIONS_, table,
                                 &index)) != -1;
         index = -1) {
        if (c == '?' || c == ':') throw luzo::_rt::LuzoIllegalArgumentException("test", __LINE__, "getopt");
        const char* name = nullptr;
        if (c == 0) {
            name = KivCLIClientCommandProperties::findLongOptNameByIndex(table, index);
        } else if (c == 'D') {
            name = "-D";
        } else if (c == 'P') {
            name = "-P";
        } else {
            name = KivCLIClientCommandProperties::findLongOptName(table, c);
        }
        // No entry carries -s or -8: the option object gets no name.
        if (name == nullptr) throw luzo::_rt::LuzoIllegalArgumentException("test", __LINE__, "no name");
        options.update(name, optarg);
    }
    return std::vector<std::string>(words.begin() + optind, words.end());
}

}  // namespace kiv_testing
