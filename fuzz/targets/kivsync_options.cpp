// kivsync's configuration keys and option rules: lines beginning with "--" are options
// ("--name" or "--name=value") handed to the option object one by one, every other line is a
// configuration line, read both as a configuration file (which may Include itself or its
// neighbours) and as --config-option texts. Both objects are then dumped. Refusals are
// exceptions of the runtime or recorded configuration errors; anything else that leaves is a
// fault.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "cli/kivsync/kiv_cli_synchronize_command_properties.h"
#include "cli/kivsync/kiv_cli_synchronize_configuration_properties.h"
#include "foundation/rt/exceptions.h"
#include "fuzz/kiv_fuzz_options.h"

using _kiv::_cli::kivsync::KivCLISynchronizeCommandProperties;
using _kiv::_cli::kivsync::KivCLISynchronizeConfigurationProperties;
namespace lr = luzo::_rt;

namespace {

using kiv_fuzz::includesOutside;
using kiv_fuzz::QuietStdout;

void applyOption(KivCLISynchronizeCommandProperties& options, const std::string& line, const std::string& rules) {
    const size_t equals = line.find('=');
    const std::string name = line.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
    std::string value = equals == std::string::npos ? std::string() : line.substr(equals + 1);
    // Rule files are read at once; "-" would wait on standard input and other paths could block.
    if (name == "exclude-from" || name == "include-from") value = rules;
    try {
        options.update(name.c_str(), equals == std::string::npos ? nullptr : value.c_str());
    } catch (const lr::LuzoException&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The configuration file, which Includes may name, and the rule file the --exclude-from and
    // --include-from options read.
    static const kiv_fuzz::InputFiles files("kiv_fuzz_kivsync_options", {"kivsync.conf", "rules"});
    static const std::string config = files.path("kivsync.conf");
    static const std::string rules = files.path("rules");
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> optionLines;
    std::string configuration;
    kiv_fuzz::splitOptionLines(text, optionLines, configuration);
    QuietStdout quiet;

    if (!includesOutside(configuration)) {
        kiv_fuzz::InputFiles::write(config, configuration);
        std::unique_ptr<KivCLISynchronizeConfigurationProperties> fromFile(
            KivCLISynchronizeConfigurationProperties::createInstance());
        fromFile->parseConfiguration(config.c_str(), false, false, true);
        fromFile->getErrorCode();
        fromFile->getAutoRerunTrials();
        fromFile->getAutoRerunTrialInterval();
    }
    kiv_fuzz::applyConfigurationOptions<KivCLISynchronizeConfigurationProperties>(configuration);

    kiv_fuzz::InputFiles::write(rules, configuration);
    std::unique_ptr<KivCLISynchronizeCommandProperties> options(KivCLISynchronizeCommandProperties::createInstance());
    options->update("config-test", nullptr);
    options->update("config-test", nullptr);
    for (const std::string& line : optionLines) applyOption(*options, line, rules);
    options->setupSourceList();
    try {
        options->addSource("/src");
        options->setDestination("/dst");
        options->print("");
    } catch (const lr::LuzoException&) {
    }
    if (options->hasFilters()) {
        options->resetFiltersIterator();
        while (options->hasNextFilter()) options->getNextFilter();
    }
    return 0;
}
