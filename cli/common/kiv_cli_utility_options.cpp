// The forms of the utilities that read the option and configuration objects; each hands the
// values to the form that takes them as arguments.
#include "cli/common/kiv_cli_utility.h"
#include "cli/common/prop/kiv_cli_client_command_properties.h"
#include "cli/common/prop/kiv_cli_client_configuration_properties.h"
#include "cli/common/prop/kiv_cli_client_environment_variables.h"

namespace _kiv::_cli::_common {

void KivCLIUtility::printApplicationVersion(const prop::KivCLIClientCommandProperties& options,
                                            const std::string& title, const std::string& version,
                                            const std::string& platform) {
    // This call is not recursion: the argument list picks the overload, and plain values select
    // the form that takes them one by one. The version option is handed over twice, as a yes/no
    // flag and as a count.
    printApplicationVersion(options.isVersion(), options.getVersionCount(), options.isConfigtest(),
                            options.getSystemInfo(), options.getRunHostBenchmark(), title, version, platform);
}

bool KivCLIUtility::needsToPrintJustApplicationVersion(const prop::KivCLIClientCommandProperties& options) {
    return needsToPrintJustApplicationVersion(options.isVersion(), options.isConfigtest(), options.getSystemInfo(),
                                              options.getRunHostBenchmark());
}

bool KivCLIUtility::needsToPrintSystemInformationOrRunHostBenchmark(
    const prop::KivCLIClientCommandProperties& options) {
    // Benchmark first, system information second, the reverse of the order used for
    // needsToPrintJustApplicationVersion. Follow the parameter list of the form being called when
    // editing, not the neighbouring call.
    return needsToPrintSystemInformationOrRunHostBenchmark(options.getRunHostBenchmark(), options.getSystemInfo());
}

void KivCLIUtility::printRunConfiguration(const prop::KivCLIClientCommandProperties& options,
                                          const prop::KivCLIClientConfigurationProperties& configuration,
                                          const std::string& title, const std::string& version,
                                          const std::string& platform) {
    // One count serves as the level argument and as the detail given to the configuration and
    // environment printers, so those two are printed at the same level.
    const int level = options.getConfigTestCount();
    // Both callbacks capture by reference, level included, so they are valid only while this call
    // runs and must not be kept for later. The form called decides when each one runs; within the
    // second, configuration comes before environment variables.
    printRunConfiguration(
        level, options.getVersionCount(), options.getSystemInfo(), options.getRunHostBenchmark(),
        [&] { options.print(configuration.getApplicationLogPath()); },
        [&] {
            configuration.print(level);
            prop::KivCLIClientEnvironmentVariables::print(level);
        },
        title, version, platform);
}

// The switch and the file name are read from the options again on release, so releaseRunLock must
// be given options holding the same two values, or it would address a different lock.
bool KivCLIUtility::retainRunLock(const prop::KivCLIClientCommandProperties& options) {
    return retainRunLock(options.getRunLock(), options.getRunLockFile());
}

void KivCLIUtility::releaseRunLock(const prop::KivCLIClientCommandProperties& options) {
    releaseRunLock(options.getRunLock(), options.getRunLockFile());
}

void KivCLIUtility::printSystemInformationOrRunHostBenchmark(
    const prop::KivCLIClientCommandProperties& options, const prop::KivCLIClientConfigurationProperties& configuration,
    uint64_t maxSendRate, uint64_t maxReceiveRate, const std::string& title, const std::string& version,
    const std::string& platform) {
    KivCLIDiskBenchmarkSettings settings;
    // Copied one by one in index order; with a count of zero the list simply stays empty.
    for (size_t i = 0; i < configuration.getNumberOfDeepDiskBenchmarkBlockSizes(); ++i) {
        settings.deepBlockSizes.push_back(configuration.getDeepDiskBenchmarkBlockSize(i));
    }
    // These start as false because the call below reports through references: a category it leaves
    // untouched stays off. The four flags share one type, so a swapped pair would still compile.
    bool secure = false, integrity = false, disk = false, memory = false;
    getRunHostBenchmarkCategories(options.getRunHostBenchmarkCategories(), secure, integrity, disk, memory);
    settings.runTime = configuration.getDiskBenchmarkRunTime();
    settings.directory = configuration.getDiskBenchmarkDirectory();
    settings.preAllocation = configuration.getDiskBenchmarkPreAllocation();
    settings.preAllocationSize = configuration.getDiskBenchmarkPreAllocationSize();
    settings.directAlignmentSize = configuration.getDiskBenchmarkDirectAlignmentSize();
    settings.directMalloc = configuration.getDiskBenchmarkDirectMalloc();
    settings.asyncNoWait = configuration.getDiskBenchmarkAsyncNoWait();
    settings.asyncMaxEvents = configuration.getDiskBenchmarkAsyncMaxEvents();
    settings.asyncMaxGetEvents = configuration.getDiskBenchmarkAsyncMaxGetEvents();
    settings.asyncGetEventsTimeout = configuration.getDiskBenchmarkAsyncGetEventsTimeout();
    settings.asyncRequestPoolSize = configuration.getDiskBenchmarkAsyncRequestPoolSize();
    settings.deepFileSize = configuration.getDeepDiskBenchmarkFileSizes();
    settings.deepFreeSpaceRequired = configuration.getDeepDiskBenchmarkFreeSpaceRequired();
    // The first three arguments are int in the form called: version, system information,
    // benchmark. With system information 1 and benchmark 0 only the information is printed;
    // swapped, the same values would start the benchmark.
    printSystemInformationOrRunHostBenchmark(options.getVersionCount(), options.getSystemInfo(),
                                             options.getRunHostBenchmark(), maxSendRate, maxReceiveRate, settings,
                                             secure, integrity, disk, memory, title, version, platform);
}

}  // namespace _kiv::_cli::_common
