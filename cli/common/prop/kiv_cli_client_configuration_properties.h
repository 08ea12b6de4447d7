#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace _kiv::_cli::_common::prop {

// The configuration reader every program's configuration object derives from.
// Declared here: the keys the command-line utilities read.
class KivCLIClientConfigurationProperties {
public:
    static constexpr const char* CLAZZ = "_kiv::_cli::_common::prop::KivCLIClientConfigurationProperties";

    virtual ~KivCLIClientConfigurationProperties();

    // The configuration key lines of the dump at a detail level.
    virtual void print(int level) const = 0;

    std::string getApplicationLogPath() const;

    int getDiskBenchmarkRunTime() const;
    std::string getDiskBenchmarkDirectory() const;
    std::string getDiskBenchmarkPreAllocation() const;
    int64_t getDiskBenchmarkPreAllocationSize() const;
    uint64_t getDiskBenchmarkDirectAlignmentSize() const;
    std::string getDiskBenchmarkDirectMalloc() const;
    bool getDiskBenchmarkAsyncNoWait() const;
    int getDiskBenchmarkAsyncMaxEvents() const;
    int getDiskBenchmarkAsyncMaxGetEvents() const;
    int64_t getDiskBenchmarkAsyncGetEventsTimeout() const;
    uint32_t getDiskBenchmarkAsyncRequestPoolSize() const;
    int64_t getDeepDiskBenchmarkFileSizes() const;
    uint64_t getDeepDiskBenchmarkFreeSpaceRequired() const;
    size_t getNumberOfDeepDiskBenchmarkBlockSizes() const;
    uint64_t getDeepDiskBenchmarkBlockSize(size_t index) const;
};

}  // namespace _kiv::_cli::_common::prop
