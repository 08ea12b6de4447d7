#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cli/common/kiv_cli_benchmark.h"
#include "foundation/rt/failure_detail.h"

namespace luzo::_rt {
class LuzoException;
}

namespace _kiv::_cli::_common {

namespace prop {
class KivCLIClientCommandProperties;
class KivCLIClientConfigurationProperties;
}  // namespace prop

// What every program's main does around its work: the installation prefix, the version text,
// the configuration dump, the option-name lists, the run lock, the failure lines of reasons,
// the system information and the host benchmark. Main thread only, except the benchmark's
// own runner threads.
class KivCLIUtility {
public:
    static constexpr const char* CLAZZ = "_kiv::_cli::_common::KivCLIUtility";

    static std::string PREFIX_;
    static std::string DEFAULT_CMD_PATH_;
    static std::string ACTUAL_CMD_PATH_;
    static const std::string SYS_INFO_SEP_;
    static const std::string DEFAULT_RUN_LOCK_PATH_SUFFIX_;
    // Where the stand-ins of "sw_vers" and "networksetup" read the host's facts.
    static std::string OS_RELEASE_PATH_;
    static std::string NET_CLASS_PATH_;

    virtual ~KivCLIUtility();

    // Prefix and version.
    static void initPrefix(const std::string& defaultCommandPath);
    static const std::string& getPrefix() { return PREFIX_; }
    static bool hasPrefix() { return !PREFIX_.empty(); }
    static std::string getPrefixedPath(const std::string& path);
    // The caller frees the copy with free().
    static char* createPrefixedPath(const std::string& path);
    static std::string getApplicationVersion(int versionCount, const std::string& title, const std::string& version,
                                             const std::string& platform, bool withoutLocation,
                                             bool withoutBlankLine);
    static void printApplicationVersion(const prop::KivCLIClientCommandProperties& options, const std::string& title,
                                        const std::string& version, const std::string& platform);
    static void printApplicationVersion(bool isVersion, int versionCount, bool isConfigtest, int systemInfoCount,
                                        int runHostBenchmarkCount, const std::string& title,
                                        const std::string& version, const std::string& platform);
    static bool needsToPrintJustApplicationVersion(const prop::KivCLIClientCommandProperties& options);
    static bool needsToPrintJustApplicationVersion(bool isVersion, bool isConfigtest, int systemInfoCount,
                                                   int runHostBenchmarkCount);
    static bool needsToPrintSystemInformationOrRunHostBenchmark(const prop::KivCLIClientCommandProperties& options);
    static bool needsToPrintSystemInformationOrRunHostBenchmark(int runHostBenchmarkCount, int systemInfoCount);

    // The --config-test dump.
    static void printRunConfiguration(const prop::KivCLIClientCommandProperties& options,
                                      const prop::KivCLIClientConfigurationProperties& configuration,
                                      const std::string& title, const std::string& version,
                                      const std::string& platform);
    // printOptions writes the option lines, printParameters the configuration and environment
    // blocks, each at the dump's level.
    static void printRunConfiguration(int configTestCount, int versionCount, int systemInfoCount,
                                      int runHostBenchmarkCount, const std::function<void()>& printOptions,
                                      const std::function<void()>& printParameters, const std::string& title,
                                      const std::string& version, const std::string& platform);

    // Option-name columns.
    static void printConfigurationOptionNames(const std::vector<std::string>& names);
    static void printCommandOptionNames(const std::vector<std::string>& names);
    static void printOptionNames(const std::vector<std::string>& optionNames,
                                 const std::vector<std::string>& configurationNames);
    static std::string getOptionNameDescription(const std::vector<std::string>& names, bool commandOption);
    // The same for a given usable width (0: one name a line).
    static std::string _getOptionNameDescription(const std::vector<std::string>& names, bool commandOption,
                                                 int usableWidth);

    // Run lock.
    static bool retainRunLock(const prop::KivCLIClientCommandProperties& options);
    static void releaseRunLock(const prop::KivCLIClientCommandProperties& options);
    static bool retainRunLock(bool runLock, const std::string& runLockFile);
    static void releaseRunLock(bool runLock, const std::string& runLockFile);
    static bool _readPID(const std::string& path, bool& empty, unsigned long& pid);

    // The failure line of a reason on standard error; nothing for reasons below 0x8000.
    static void logReason(const std::string& program, const std::string& host, uint16_t port, uint16_t reason,
                          const std::string& to = std::string());
    // That line's text; empty where no line is written.
    static std::string getReasonLine(const std::string& program, const std::string& host, uint16_t port,
                                     uint16_t reason);
    // The same line for the end of a run: where the failure noted a file or a cause for this reason
    // (reason::noteFailureDetail), the file follows the text in quotes and the cause after ": "; a
    // connection's line gives the noted cause in place of the reason's text; to, a second file the
    // failure concerns (escaped), after the first as ` to "TO"`.
    static std::string getReasonLineWithDetail(const std::string& program, const std::string& host, uint16_t port,
                                               uint16_t reason, const std::string& to = std::string());
    // The line of a noted failure detail, in the same form, whatever the run's reason.
    static std::string getFailureDetailLine(const std::string& program, const ::_kiv::reason::FailureDetail& detail,
                                            const std::string& to = std::string());
    // The line of one file's failure, in the same form: the reason's text, the file in quotes
    // (name as the terminal shows it, whole however long), the cause; empty where the reason
    // writes no line.
    static std::string getFileFailureLine(const std::string& program, uint16_t reason, const std::string& name,
                                          const std::string& cause);
    // The text with the detail's file and cause added; the cause is left out where it only repeats
    // the text.
    static std::string withDetail(const std::string& text, const std::string& name, const std::string& cause,
                                  const std::string& to = std::string());

    // Section header of exactly 76 characters, and the closing rule.
    static std::string _header(const std::string& title);

    // System information and host benchmark.
    static void printSystemInformationOrRunHostBenchmark(const prop::KivCLIClientCommandProperties& options,
                                                         const prop::KivCLIClientConfigurationProperties& configuration,
                                                         uint64_t maxSendRate, uint64_t maxReceiveRate,
                                                         const std::string& title, const std::string& version,
                                                         const std::string& platform);
    static void printSystemInformationOrRunHostBenchmark(int versionCount, int systemInfoCount, int benchmarkCount,
                                                         uint64_t maxSendRate, uint64_t maxReceiveRate,
                                                         const KivCLIDiskBenchmarkSettings& settings, bool secure,
                                                         bool integrity, bool disk, bool memory,
                                                         const std::string& title, const std::string& version,
                                                         const std::string& platform);
    static void printSystemInformation(int level, bool insideDump);
    static std::string _getDateAndTime();
    static std::string _getSystemInformation(int level, const std::string& extra);
    static std::string _getSystemInformationFooter() { return SYS_INFO_SEP_; }
    static std::string _getCPUInfo();
    static std::string _getAESInfo();
    static std::string _getRAMInfo();
    static std::string _toRAMInfo(bool detected, int64_t memorySize);
    static std::string _getKernelInfo();
    static std::string _getOSInfo();
    static std::string _getHostInfo();
    static std::string _getNICInfo() { return std::string(); }
    static std::string _getFSInfo() { return std::string(); }
    static std::string _getDfInfo();
    static std::string _getNmcliDeviceInfo();
    static std::string _exec(const std::string& commandLine);
    static std::string _exec(const std::vector<std::string>& arguments);
    static std::string _grep(const std::string& text, const std::string& key);
    static std::string _value(const std::string& line, bool& found);
    static std::string _readFile(const std::string& path, const std::string& key);
    static uint64_t _freeSpace(const std::string& path);
    static std::string _makeRWDir(const std::string& directory);
    static std::string _makeRWPath(const std::string& directory);

    // Host benchmark driver.
    static void getRunHostBenchmarkCategories(const std::string& text, bool& secure, bool& integrity, bool& disk,
                                              bool& memory);
    static void _printRunHostBenchmark(int versionMode, int informationLevel, int benchmarkCount,
                                       uint64_t maxSendRate, uint64_t maxReceiveRate,
                                       const KivCLIDiskBenchmarkSettings& settings, bool secure, bool integrity,
                                       bool disk, bool memory, const std::string& title, const std::string& version,
                                       const std::string& platform);
    static std::string _runHostBenchmark(int benchmarkCount, uint64_t maxSendRate, uint64_t maxReceiveRate,
                                         const KivCLIDiskBenchmarkSettings& settings, bool secure, bool integrity,
                                         bool disk, bool memory);
    static std::string _appendSimpleResult(std::string& line, uint64_t figure, bool noNewline, bool preAllocationForm,
                                           int preAllocationKind, int64_t increment, int64_t fileSize);
    // A MAC line: the smaller figure, naming the cipher when it is the slower one.
    static void _appendCombinedResult(std::string& line, uint64_t aesFigure, uint64_t macFigure,
                                      const std::string& aesName, const std::string& macName);
    static std::string _rateForm(uint64_t bytesPerSecond);

    // Cipher, MAC, hash and parity runs (bits per second, 0 when not available).
    static uint64_t _runAES256GCM(uint64_t dataSize);
    static uint64_t _runAES256CTR(uint64_t dataSize);
    static uint64_t _runAES256CBC(uint64_t dataSize);
    static uint64_t _runAES256CTR4Concur(uint64_t dataSize);
    static uint64_t _runAES256CTR8Concur(uint64_t dataSize);
    static uint64_t _runAES256CTR16Concur(uint64_t dataSize);
    static uint64_t _runAES256CBC4Concur(uint64_t dataSize);
    static uint64_t _runAES256CBC8Concur(uint64_t dataSize);
    static uint64_t _runAES256CBC16Concur(uint64_t dataSize);
    static uint64_t _runVmacAES();
    static uint64_t _runMD5();
    static uint64_t _runSHA1();
    static uint64_t _runSHA256();
    static uint64_t _runXXH3();
    static uint64_t _runParity();
    static uint64_t _runParity3();
    static uint64_t _runParity4();

    // Disk and memory runs.
    static uint64_t _runFwrite(const std::string& name, int runTime, const std::string& directory, int64_t fileSize,
                               uint64_t freeSpaceRequired, int openFlags, uint64_t blockSize, int preAllocationKind,
                               int64_t preAllocationSize, int bufferAllocationKind, uint64_t& freeSpaceFound,
                               float& averageCallTime, uint64_t& preAllocatedFigure);
    static uint64_t _runFread(const std::string& name, int runTime, const std::string& directory, int64_t fileSize,
                              int openFlags, uint64_t blockSize, int bufferAllocationKind, int64_t& fileSizeFound,
                              float& averageCallTime);
    static void _unlinkFwriteAndRead(const std::string& directory);
    static uint64_t _runMemcpy(uint64_t& firstBytesSum);
    static uint64_t _runMemcpy4Concur();
    static uint64_t _runMemcpy8Concur();
    static uint64_t _runMemcpy16Concur();

    // The measuring scheme of the timed runs: passes until ten seconds have passed or the
    // bytes counted reach the cap (0: none); bits per second, 0 when under a millisecond or
    // when the clock fails. Errors of a pass are raised to the caller.
    static uint64_t _measure(uint64_t bytesPerPass, uint64_t cap, const std::function<void()>& pass);
    // The benchmark's clock; null puts the system clock back. Returns the one it replaces.
    static KivCLIBenchmarkClock* _setBenchmarkClock(KivCLIBenchmarkClock* clock);
    static KivCLIBenchmarkClock& _getBenchmarkClock();
    // The failure lines of a run: "label :" on standard error and the log record.
    static void _logRunFailure(const char* label, const ::luzo::_rt::LuzoException& e);

private:
    template <class Runner>
    static uint64_t _runConcurrently(unsigned count, uint64_t dataSize);
    static uint64_t _runMac(const char* name, const char* label, bool keyed);
    static uint64_t _runParityOf(unsigned count, const char* label);
    static uint64_t _runMemcpyConcur(uint32_t workers);
    static bool _testBenchmarkDirectory(const std::string& name, const std::string& directory, std::string& tested);
};

}  // namespace _kiv::_cli::_common
