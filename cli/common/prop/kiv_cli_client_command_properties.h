#pragma once

#include <string>

namespace _kiv::_cli::_common::prop {

// The long options every client program shares; each program's option class derives from it.
// Declared here: the requests the command-line utilities read.
class KivCLIClientCommandProperties {
public:
    static constexpr const char* CLAZZ = "_kiv::_cli::_common::prop::KivCLIClientCommandProperties";

    virtual ~KivCLIClientCommandProperties();

    // The program's option lines of the configuration dump.
    virtual void print(const std::string& applicationLogPath) const = 0;

    bool isConfigtest() const;
    int getConfigTestCount() const;
    bool isVersion() const;
    int getVersionCount() const;
    int getSystemInfo() const;
    int getRunHostBenchmark() const;
    std::string getRunHostBenchmarkCategories() const;
    bool getRunLock() const;
    std::string getRunLockFile() const;
};

}  // namespace _kiv::_cli::_common::prop
