/*
 * Collects facts about the host, such as processor, memory, kernel and operating system, and
 * prints them, or passes control to the host benchmark when that is requested. Small getters each
 * return a piece of text, which is joined into one string and written in a single call. Where a
 * fact cannot be found, several getters put a placeholder in their line so that the report goes
 * on. Text from the platform helpers is picked apart with _grep and _value, while output of other
 * programs comes from _exec, which runs a child process and reads its output through a pipe.
 */
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wordexp.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#include "cli/common/kiv_cli_utility.h"
#include "crypto/luzo_cipher.h"
#include "foundation/rt/luzo_system.h"
#include "platform/kiv_platform.h"
#include "runtime/util/kivu_processor_affinity_manager.h"
#include "runtime/util/kivu_unique_file_generator.h"

namespace _kiv::_cli::_common {

namespace {

constexpr const char* NOT_DETECTED = "(not detected)";
constexpr const char* SCRATCH_FILE = ".kiv.perf.dat";

// Strips spaces and tabs at both ends but not line breaks; text made of blanks alone becomes
// empty.
std::string trimBlanks(const std::string& text) {
    const size_t b = text.find_first_not_of(" \t");
    if (b == std::string::npos) return std::string();
    const size_t e = text.find_last_not_of(" \t");
    return text.substr(b, e - b + 1);
}

// Takes ownership of the pointer and releases it with free, so it must come from malloc or be
// null. Null yields an empty string, which callers then treat as nothing found.
std::string takeHeapText(char* text) {
    if (text == nullptr) return std::string();
    std::string copy = text;
    std::free(text);
    return copy;
}

bool readUname(struct utsname& name) { return ::uname(&name) == 0; }

}  // namespace

void KivCLIUtility::printSystemInformationOrRunHostBenchmark(int versionCount, int systemInfoCount,
                                                             int benchmarkCount, uint64_t maxSendRate,
                                                             uint64_t maxReceiveRate,
                                                             const KivCLIDiskBenchmarkSettings& settings, bool secure,
                                                             bool integrity, bool disk, bool memory,
                                                             const std::string& title, const std::string& version,
                                                             const std::string& platform) {
    if (systemInfoCount <= 0 && benchmarkCount <= 0) return;
    // The benchmark takes precedence: system information is printed here only when no benchmark
    // was asked for.
    if (benchmarkCount <= 0) {
        if (versionCount > 0) {
            const std::string text = getApplicationVersion(versionCount, title, version, platform, false, false) + "\n";
            std::fwrite(text.data(), 1, text.size(), stdout);
            std::fflush(stdout);
        }
        printSystemInformation(systemInfoCount, false);
        return;
    }
    // A version count of exactly 1 stays 1 and anything else, 0 included, becomes 2. The system
    // information level is raised to at least 1, so 0 is passed as 1 and 3 stays 3.
    _printRunHostBenchmark(versionCount == 1 ? 1 : 2, systemInfoCount > 0 ? systemInfoCount : 1, benchmarkCount,
                           maxSendRate, maxReceiveRate, settings, secure, integrity, disk, memory, title, version,
                           platform);
}

void KivCLIUtility::printSystemInformation(int level, bool insideDump) {
    if (level <= 0) return;
    std::string text = _getDateAndTime() + _getSystemInformation(level, std::string());
    // Inside a dump the closing separator is left out, so the caller's own output can follow
    // directly.
    if (!insideDump) text += SYS_INFO_SEP_ + "\n";
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

std::string KivCLIUtility::_getDateAndTime() {
    return _header("Date and Time") + "\n" + ::_kiv::util::KivuDateTimeUtility::currentDateTimeAsString(' ', true) +
           "\n";
}

std::string KivCLIUtility::_getSystemInformation(int level, const std::string& extra) {
    std::string text = _header("System Information") + "\n";
    text += _getCPUInfo() + _getAESInfo() + _getRAMInfo() + _getKernelInfo() + _getOSInfo() + _getHostInfo();
    text += _getNICInfo() + _getFSInfo();
    // Only from level 2 on, as this part starts the df program and lists the network ports, which
    // level 1 avoids.
    if (level >= 2) {
        text += _header("File System Usage Information") + "\n" + _getDfInfo() + "\n";
        text += _header("Network Device Information") + "\n" + _getNmcliDeviceInfo() + "\n";
    }
    return text + extra;
}

std::string KivCLIUtility::_getCPUInfo() {
    char brand[1024] = {};
    size_t length = sizeof brand;
    std::string value;
    if (kiv_platform_sysctl_string("machdep.cpu.brand_string", brand, &length) == 0) {
        // Guarantees termination even if the call filled the whole buffer.
        brand[sizeof brand - 1] = '\0';
        value = brand;
        // Keeps the first line only; without a line break find_first_of gives npos and substr
        // takes the whole text.
        value = trimBlanks(value.substr(0, value.find_first_of("\r\n")));
    }
    if (value.empty()) value = NOT_DETECTED;
    return "CPU     : " + value + ", physical " +
           std::to_string(::_kiv::util::KivuProcessorAffinityManager::getNumberOfPhysicalProcessors()) +
           " / logical " + std::to_string(::_kiv::util::KivuProcessorAffinityManager::getNumberOfLogicalProcessors()) +
           "\n";
}

std::string KivCLIUtility::_getAESInfo() {
    ::luzo::crypto::LuzoCipherHardwareAvailability hardware;
    ::luzo::crypto::LuzoCipher::queryHardwareAvailability(hardware);
    struct utsname name;
    const std::string machine = readUname(name) ? std::string(name.machine) : std::string("(arch not detected)");
    auto onOff = [](bool on) { return std::string(on ? "ON" : "OFF"); };
    std::string text = hardware.isOnARM() ? "AES/SHA : " : "AES     : ";
    text += machine;
    if (hardware.isOnIntel()) {
        text += " AES-NI " + onOff(hardware.hasIntel_AES_NI());
    } else if (hardware.isOnARM()) {
        text += " ARM-AES " + onOff(hardware.hasARM_AES()) + " ARM-SHA2/3/512 " + onOff(hardware.hasARM_SHA2()) +
                "/" + onOff(hardware.hasARM_SHA3()) + "/" + onOff(hardware.hasARM_SHA512());
    } else {
        text += "(hardware acceleration not detected)";
    }
    return text + "\n";
}

std::string KivCLIUtility::_toRAMInfo(bool detected, int64_t memorySize) {
    if (!detected) return std::string("RAM     : ") + NOT_DETECTED + "\n";
    // Bytes to kB by integer division: 17179869184 becomes 16777216kB.
    return "RAM     : " + std::to_string(memorySize / 1024) + "kB\n";
}

std::string KivCLIUtility::_getRAMInfo() {
    int64_t size = 0;
    // Asked before the size is read: the order of a call's arguments is unspecified.
    const bool found = kiv_platform_sysctl_int64("hw.memsize", &size) == 0;
    return _toRAMInfo(found, size);
}

std::string KivCLIUtility::_getKernelInfo() {
    struct utsname name;
    if (!readUname(name)) return std::string("Kernel  : ") + NOT_DETECTED + "\n";
    return std::string("Kernel  : ") + name.sysname + " " + name.release + " " + name.version + "\n";
}

// Builds the line from whatever sw_vers-style fields are present. Without a product name the
// system counts as not detected; without a product version the extra and build fields are not
// looked up.
std::string KivCLIUtility::_getOSInfo() {
    const std::string swVers = takeHeapText(kiv_platform_sw_vers(OS_RELEASE_PATH_.c_str()));
    bool found = false;
    const std::string name = _value(_grep(swVers, "ProductName:"), found);
    if (!found) return std::string("OS      : ") + NOT_DETECTED + "\n";
    std::string text = "OS      : " + name;
    // The colon belongs to the key: without it, "ProductVersion" would also match the
    // ProductVersionExtra line.
    const std::string productVersion = _value(_grep(swVers, "ProductVersion:"), found);
    if (found) {
        text += " " + productVersion;
        const std::string extra = _value(_grep(swVers, "ProductVersionExtra:"), found);
        if (found) text += " " + extra;
        const std::string build = _value(_grep(swVers, "BuildVersion:"), found);
        if (found) text += " " + build;
    }
    return text + "\n";
}

std::string KivCLIUtility::_getHostInfo() {
    struct utsname name;
    if (!readUname(name)) return std::string("Host    : ") + NOT_DETECTED + "\n";
    return std::string("Host    : ") + name.nodename + "\n";
}

std::string KivCLIUtility::_getDfInfo() { return _exec("df -h"); }

std::string KivCLIUtility::_getNmcliDeviceInfo() {
    return takeHeapText(kiv_platform_list_hardware_ports(NET_CLASS_PATH_.c_str()));
}

// Splits the line with wordexp, so quotes, variables and wildcards are expanded, then runs the
// words. The result is empty if the split fails, gives no words or gives more than 1023.
std::string KivCLIUtility::_exec(const std::string& commandLine) {
    wordexp_t words;
    // Zeroed so that wordfree on the failure path finds defined fields even if wordexp filled
    // none.
    std::memset(&words, 0, sizeof words);
    // No command substitution: the line is split into words, never run by a shell.
    if (::wordexp(commandLine.c_str(), &words, WRDE_NOCMD) != 0) {
        ::wordfree(&words);
        return std::string();
    }
    std::vector<std::string> arguments;
    if (words.we_wordc >= 1 && words.we_wordc <= 1023) {
        for (size_t i = 0; i < words.we_wordc; ++i) arguments.emplace_back(words.we_wordv[i]);
    }
    ::wordfree(&words);
    if (arguments.empty()) return std::string();
    return _exec(arguments);
}

// Returns what the program wrote to standard output and standard error, mixed in order of arrival.
// The exit status is not passed on, so a program that cannot be started and one that prints
// nothing both give an empty string.
std::string KivCLIUtility::_exec(const std::vector<std::string>& arguments) {
    if (arguments.empty() || arguments.size() > 1023) return std::string();
    std::vector<char*> argv;
    // The pointers refer to the strings in arguments, which must stay unchanged until the child
    // has called execvp. The const_cast only satisfies execvp's signature.
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    int fds[2];
    if (::pipe(fds) != 0) return std::string();
    // Flushed before the fork so earlier output is not left waiting in buffers that the child
    // would copy.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return std::string();
    }
    // The child leaves only through execvp or _exit; a normal exit would run the parent's exit
    // handlers a second time.
    if (pid == 0) {
        ::close(fds[0]);
        if (::dup2(fds[1], STDOUT_FILENO) < 0 || ::dup2(fds[1], STDERR_FILENO) < 0) ::_exit(1);
        ::close(fds[1]);
        ::execvp(argv[0], argv.data());
        ::_exit(1);
    }
    ::close(fds[1]);
    // The parent has closed its write end by now; otherwise read would never see the end of the
    // stream, even after the child is gone.
    std::string output;
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n > 0) {
            output.append(buffer, static_cast<size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
    ::close(fds[0]);
    int status = 0;
    // Reaps the child so no zombie remains. This must follow the reading: a child with more output
    // than the pipe holds would block, and waiting first would then never end.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return output;
}

// Returns every line containing the key anywhere, joined by line breaks with none at the end. An
// empty key would match each line, so it is turned away first.
std::string KivCLIUtility::_grep(const std::string& text, const std::string& key) {
    if (key.empty()) return std::string();
    std::istringstream in(text);
    std::string line, result;
    bool first = true;
    while (std::getline(in, line)) {
        if (line.find(key) == std::string::npos) continue;
        if (!first) result += "\n";
        result += line;
        first = false;
    }
    return result;
}

// Returns the trimmed text after the first colon, so "ProductVersion: 14.5" gives "14.5" and later
// colons stay in the value. Without a colon, as with the empty result of a failed _grep, found is
// false and the line comes back unchanged.
std::string KivCLIUtility::_value(const std::string& line, bool& found) {
    const size_t colon = line.find(':');
    found = colon != std::string::npos;
    if (!found) return line;
    return trimBlanks(line.substr(colon + 1));
}

// Unlike _grep, stops at the first matching line. A file that cannot be opened gives an empty
// string, the same as no match.
std::string KivCLIUtility::_readFile(const std::string& path, const std::string& key) {
    if (key.empty()) return std::string();
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.find(key) != std::string::npos) return line;
    }
    return std::string();
}

uint64_t KivCLIUtility::_freeSpace(const std::string& path) {
    struct statvfs st;
    if (::statvfs(path.c_str(), &st) != 0) return 0;
    // f_bavail counts the blocks open to unprivileged users, in units of f_frsize. Both are
    // widened first: 3000000 blocks of 4096 bytes make 12288000000, more than 32 bits hold. A
    // result of 0 can also mean that statvfs failed.
    return static_cast<uint64_t>(st.f_bavail) * static_cast<uint64_t>(st.f_frsize);
}

std::string KivCLIUtility::_makeRWDir(const std::string& directory) {
    return directory.empty() ? ::luzo::_rt::LuzoSystem::getCurrentDirectory() : directory;
}

std::string KivCLIUtility::_makeRWPath(const std::string& directory) {
    // An empty directory gives a bare file name, resolved against the current directory, in line
    // with _makeRWDir. "/tmp" gives "/tmp/.kiv.perf.dat".
    return directory.empty() ? std::string(SCRATCH_FILE) : directory + "/" + SCRATCH_FILE;
}

}  // namespace _kiv::_cli::_common
