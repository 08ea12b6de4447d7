// Configuration files and --config-option texts: the input as a configuration file read the
// way the programs read theirs (with the common file of its directory), each line as an
// option text on an object of its own, both validated and dumped; and the ApplicationLog value.
// Problems are recorded in the error state or raised as exceptions of the runtime; anything
// else that leaves is a fault.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "cli/common/prop/kiv_cli_application_log_property.h"
#include "testing/cli/common/prop/kiv_cli_client_configuration_test_support.h"
#include "foundation/rt/exceptions.h"

using _kiv::_cli::_common::prop::KivCLIApplicationLogProperty;
using kiv_cli_testing::ProgramConfiguration;
namespace lr = luzo::_rt;

namespace {

// A directory of its own for the process, removed when it ends: the input file and a common
// file beside it, which an Include may also name.
struct InputDirectory {
    std::string dir;
    std::string path;
    std::string common;
    InputDirectory() {
        char name[] = "/tmp/kiv_fuzz_config_file.XXXXXX";
        if (mkdtemp(name) == nullptr) std::abort();
        dir = name;
        path = dir + "/input.conf";
        common = dir + "/kiv-common.conf";
        write(common, "TransportTimeout 30\nCompressLevel 6\n");
    }
    ~InputDirectory() {
        unlink(path.c_str());
        unlink(common.c_str());
        rmdir(dir.c_str());
    }
    static void write(const std::string& file, const std::string& text) {
        FILE* out = std::fopen(file.c_str(), "wb");
        if (out == nullptr) std::abort();
        if (!text.empty() && std::fwrite(text.data(), 1, text.size(), out) != text.size()) std::abort();
        std::fclose(out);
    }
};

// The dump goes to standard output: to /dev/null here, and back afterwards.
void printQuietly(const ProgramConfiguration& configuration) {
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    if (saved < 0 || null < 0) std::abort();
    dup2(null, STDOUT_FILENO);
    close(null);
    try {
        configuration.print(3);
    } catch (const lr::LuzoException&) {
    }
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
}

void validateAndPrint(ProgramConfiguration& configuration) {
    try {
        configuration.validate();
    } catch (const lr::LuzoException&) {
    }
    printQuietly(configuration);
}

// An Include names a file to read: one outside the input's directory (a device, a pipe) could
// block the run, so such inputs are left out; a plain name stays inside the directory.
bool includesOutside(const std::string& text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return lower.find("include") != std::string::npos && text.find_first_of("/~") != std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const InputDirectory files;
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (!includesOutside(text)) {
        InputDirectory::write(files.path, text);
        ProgramConfiguration configuration;
        configuration.parseConfiguration(files.path.c_str(), false, false, true);
        configuration.getErrorCode();
        configuration.getErrorMessage();
        validateAndPrint(configuration);
    }

    {
        ProgramConfiguration options;
        size_t start = 0;
        while (start <= text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            const std::string line = text.substr(start, end - start);  // stops at a NUL in c_str()
            if (!includesOutside(line)) options.updateOption(line.c_str());
            start = end + 1;
        }
        validateAndPrint(options);
    }

    try {
        std::unique_ptr<KivCLIApplicationLogProperty> log(KivCLIApplicationLogProperty::createInstance("l", text, true));
        log->update(text);
    } catch (const lr::LuzoException&) {
    }
    return 0;
}
