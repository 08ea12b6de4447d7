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

// A directory of its own for the process: the configuration file, which Includes may name,
// and the rule file the --exclude-from and --include-from options read.
struct InputDirectory {
    std::string dir;
    std::string config;
    std::string rules;
    InputDirectory() {
        char name[] = "/tmp/kiv_fuzz_kivsync_options.XXXXXX";
        if (mkdtemp(name) == nullptr) std::abort();
        dir = name;
        config = dir + "/kivsync.conf";
        rules = dir + "/rules";
    }
    ~InputDirectory() {
        unlink(config.c_str());
        unlink(rules.c_str());
        rmdir(dir.c_str());
    }
    static void write(const std::string& file, const std::string& text) {
        FILE* out = std::fopen(file.c_str(), "wb");
        if (out == nullptr) std::abort();
        if (!text.empty() && std::fwrite(text.data(), 1, text.size(), out) != text.size()) std::abort();
        std::fclose(out);
    }
};

void applyOption(KivCLISynchronizeCommandProperties& options, const std::string& line, const InputDirectory& files) {
    const size_t equals = line.find('=');
    const std::string name = line.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
    std::string value = equals == std::string::npos ? std::string() : line.substr(equals + 1);
    // Rule files are read at once; "-" would wait on standard input and other paths could block.
    if (name == "exclude-from" || name == "include-from") value = files.rules;
    try {
        options.update(name.c_str(), equals == std::string::npos ? nullptr : value.c_str());
    } catch (const lr::LuzoException&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const InputDirectory files;
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> optionLines;
    std::string configuration;
    kiv_fuzz::splitOptionLines(text, optionLines, configuration);
    QuietStdout quiet;

    if (!includesOutside(configuration)) {
        InputDirectory::write(files.config, configuration);
        std::unique_ptr<KivCLISynchronizeConfigurationProperties> fromFile(
            KivCLISynchronizeConfigurationProperties::createInstance());
        fromFile->parseConfiguration(files.config.c_str(), false, false, true);
        fromFile->getErrorCode();
        fromFile->getAutoRerunTrials();
        fromFile->getAutoRerunTrialInterval();
    }
    {
        std::unique_ptr<KivCLISynchronizeConfigurationProperties> fromOptions(
            KivCLISynchronizeConfigurationProperties::createInstance());
        size_t start = 0;
        while (start < configuration.size()) {
            const size_t end = configuration.find('\n', start);
            const std::string line = configuration.substr(start, end - start);
            if (!includesOutside(line)) fromOptions->updateOption(line.c_str());
            start = end + 1;
        }
        try {
            fromOptions->validate();
        } catch (const lr::LuzoException&) {
        }
        try {
            fromOptions->print(3);
        } catch (const lr::LuzoException&) {
        }
    }

    InputDirectory::write(files.rules, configuration);
    std::unique_ptr<KivCLISynchronizeCommandProperties> options(KivCLISynchronizeCommandProperties::createInstance());
    options->update("config-test", nullptr);
    options->update("config-test", nullptr);
    for (const std::string& line : optionLines) applyOption(*options, line, files);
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
