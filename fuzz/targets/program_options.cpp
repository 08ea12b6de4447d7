// The option and configuration readers of kivln, kivmv, kivchown, kivchmod, kiv-ls and kivpwd.
// The first byte picks the program (modulo six); in the rest, lines beginning with "--" are
// options ("--name" or "--name=value") handed to the program's command properties one by one,
// every other line is a configuration line, read both as the program's configuration file and
// as --config-option texts; both are then printed. Refusals are exceptions of the runtime or
// recorded configuration errors; anything else that leaves is a fault.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "cli/kiv-ls/kiv_cli_list_raw_command_properties.h"
#include "cli/kiv-ls/kiv_cli_list_raw_configuration_properties.h"
#include "cli/kivchmod/kiv_cli_change_mode_command_properties.h"
#include "cli/kivchmod/kiv_cli_change_mode_configuration_properties.h"
#include "cli/kivchown/kiv_cli_change_owner_command_properties.h"
#include "cli/kivchown/kiv_cli_change_owner_configuration_properties.h"
#include "cli/kivln/kiv_cli_link_command_properties.h"
#include "cli/kivln/kiv_cli_link_configuration_properties.h"
#include "cli/kivmv/kiv_cli_rename_command_properties.h"
#include "cli/kivmv/kiv_cli_rename_configuration_properties.h"
#include "cli/kivpwd/kiv_cli_print_working_directory_command_properties.h"
#include "cli/kivpwd/kiv_cli_print_working_directory_configuration_properties.h"
#include "foundation/rt/exceptions.h"
#include "fuzz/kiv_fuzz_options.h"

namespace lr = luzo::_rt;
namespace cli = _kiv::_cli;

namespace {

using kiv_fuzz::includesOutside;
using kiv_fuzz::QuietStdout;

// Takes one program's pair of classes through three stages: the configuration as a file, the same
// lines as option texts, then the command options and their printout. The classes need only share
// these member names, not a base class.
template <class Command, class Configuration>
void run(const std::vector<std::string>& optionLines, const std::string& configuration, const std::string& config) {
    // Only the file stage depends on this test; a configuration held back here still goes through
    // applyConfigurationOptions.
    if (!includesOutside(configuration)) {
        kiv_fuzz::InputFiles::write(config, configuration);
        std::unique_ptr<Configuration> fromFile(Configuration::createInstance());
        // The file has to be written first, since the parser is given just its path. No try
        // surrounds this stage: configuration errors are expected to be recorded in the object, so
        // an exception would leave the target and count as a fault.
        fromFile->parseConfiguration(config.c_str(), false, false, true);
        fromFile->getErrorCode();
    }
    kiv_fuzz::applyConfigurationOptions<Configuration>(configuration);
    // One object takes all the option lines in order, so a later option meets the state left by
    // earlier ones.
    std::unique_ptr<Command> options(Command::createInstance());
    for (const std::string& line : optionLines) {
        const size_t equals = line.find('=');
        // Relies on the line beginning with "--". For "--name=value" the sign is at 6, so 4
        // characters from position 2 give "name". Only the first sign splits: "--a=b=c" gives "a"
        // and "b=c".
        const std::string name = line.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
        const std::string value = equals == std::string::npos ? std::string() : line.substr(equals + 1);
        try {
            // A null value marks an option without "=", while "--name=" passes an empty string.
            // The try is inside the loop, so a refused option does not stop those after it.
            options->update(name.c_str(), equals == std::string::npos ? nullptr : value.c_str());
        } catch (const lr::LuzoException&) {
        }
    }
    try {
        options->print("");
    } catch (const lr::LuzoException&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The files are set up once for the process, and the path is taken from them, so this order of
    // the two statics matters.
    static const kiv_fuzz::InputFiles files("kiv_fuzz_program_options", {"program.conf"});
    static const std::string config = files.path("program.conf");
    if (size < 1) {
        return 0;
    }
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    std::vector<std::string> optionLines;
    std::string configuration;
    kiv_fuzz::splitOptionLines(text, optionLines, configuration);
    // Has to be a named object: it lives until the function returns and so spans everything run()
    // prints.
    QuietStdout quiet;
    // The remainder is 0 to 5, so a byte of 13 picks case 1 and only 5 reaches the default. A
    // further program needs both a new case and a larger divisor, which also changes the program
    // that saved inputs select.
    switch (data[0] % 6) {
    case 0:
        run<cli::kivln::KivCLILinkCommandProperties, cli::kivln::KivCLILinkConfigurationProperties>(optionLines,
                                                                                                     configuration, config);
        break;
    case 1:
        run<cli::kivmv::KivCLIRenameCommandProperties, cli::kivmv::KivCLIRenameConfigurationProperties>(
            optionLines, configuration, config);
        break;
    case 2:
        run<cli::kivchown::KivCLIChangeOwnerCommandProperties, cli::kivchown::KivCLIChangeOwnerConfigurationProperties>(
            optionLines, configuration, config);
        break;
    case 3:
        run<cli::kivchmod::KivCLIChangeModeCommandProperties, cli::kivchmod::KivCLIChangeModeConfigurationProperties>(
            optionLines, configuration, config);
        break;
    case 4:
        run<cli::kiv_ls::KivCLIListRawCommandProperties, cli::kiv_ls::KivCLIListRawConfigurationProperties>(
            optionLines, configuration, config);
        break;
    default:
        run<cli::kivpwd::KivCLIPrintWorkingDirectoryCommandProperties,
            cli::kivpwd::KivCLIPrintWorkingDirectoryConfigurationProperties>(optionLines, configuration, config);
        break;
    }
    return 0;
}
