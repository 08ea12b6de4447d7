/*
 * Gives command line programs their common output and a run lock: version and configuration texts,
 * columns of option names, and one-line messages for failure reasons. initPrefix has to run before
 * the paths and version texts can reflect a relocated installation, since it fills the static
 * strings they read. Most texts are built as strings first and then sent to stdout by writeOut,
 * while failure lines and lock reports go to the terminal log functions. The run lock is a file
 * holding a process id, taken by retainRunLock and given back by releaseRunLock with the same
 * arguments.
 */
#include "cli/common/kiv_cli_utility.h"

#include <cryptopp/cryptlib.h>
#include <fcntl.h>
#include <openssl/crypto.h>
#include <strings.h>
#include <sys/stat.h>
#include <unicode/uversion.h>
#include <unistd.h>
#include <xxhash.h>
#include <zlib.h>

#include <algorithm>
#include <boost/version.hpp>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <optional>

#include "foundation/cutil/luzo_tty.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "foundation/rt/failure_detail.h"
#include "foundation/rt/luzo_system.h"
#include "foundation/rt/reasons.h"
#include "platform/kiv_platform.h"
#include "runtime/log/kiv_cli_terminal_log.h"
#include "transport/qwtp/qwtp.h"
#include "transport/websocket/ws_api.h"

namespace _kiv::_cli::_common {

namespace {

// Width shared by section headers and the separator line, so that both end in the same column.
constexpr size_t HEADER_WIDTH = 76;
constexpr const char* WSAPI_VERSION = "0.0.1.36";

// Writes by length, so a percent sign in the text is plain data, and flushes at once to keep the
// order with output that reaches the terminal by another way.
void writeOut(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

std::string linkedLibraries() {
    UVersionInfo icu;
    char icuText[U_MAX_VERSION_STRING_LENGTH] = {};
    u_getVersion(icu);
    u_versionToString(icu, icuText);
    // The number packs three parts as major * 10000 + minor * 100 + release, so 10203 is printed
    // as 1.2.3.
    const unsigned xxh = XXH_versionNumber();
    char buffer[1024];
    std::snprintf(buffer, sizeof buffer, "boost %s\ncryptopp %u\nxxhash %u.%u.%u\nicu %s\nzlib %s\n%s",
                  BOOST_LIB_VERSION, static_cast<unsigned>(CryptoPP::LibraryVersion()), xxh / 10000,
                  (xxh / 100) % 100, xxh % 100, icuText, zlibVersion(), OpenSSL_version(OPENSSL_VERSION));
    return buffer;
}

// True when the path itself exists, even as a link to nothing. lstat looks at the link and stat at
// its target; only ENOENT from the second makes the link dangling, so a target that cannot be
// examined for another reason is left to fail when it is read.
bool pathPresent(const std::string& path, bool& dangling) {
    struct stat st;
    dangling = false;
    if (::lstat(path.c_str(), &st) != 0) return false;
    if (S_ISLNK(st.st_mode) && ::stat(path.c_str(), &st) != 0 && errno == ENOENT) dangling = true;
    return true;
}

// Writes the process id in decimal, without a line break. With exclusive set the file must
// not exist yet, so two processes cannot both take a missing lock.
bool writePID(const std::string& path, bool exclusive) {
    // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link, so the id
    // is not written through a link into some other file. Without exclusive, old content is cut
    // off first, as a shorter id would otherwise leave digits of a longer one behind.
    const int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (exclusive ? O_EXCL : O_TRUNC);
    const int fd = ::open(path.c_str(), flags, 0644);
    if (fd < 0) return false;
    const std::string text = std::to_string(static_cast<unsigned long>(::getpid()));
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    // The descriptor is closed even after a short write, and a failed close counts as a failed
    // write because the system may report a write error only then.
    const bool closed = ::close(fd) == 0;
    return written && closed;
}

// An explicit file wins over the default below the home directory, so a home of "/home/u" gives
// "/home/u/.kiv/.run_lock". An empty result means that no home is known, and both callers stop on
// it.
std::string runLockPath(const std::string& runLockFile) {
    if (!runLockFile.empty()) return runLockFile;
    const std::string home = ::luzo::_rt::LuzoSystem::getHomeDirectory(nullptr);
    if (home.empty()) return std::string();
    return home + KivCLIUtility::DEFAULT_RUN_LOCK_PATH_SUFFIX_;
}

// The format is used twice, for the terminal and for the log, and must contain exactly one %s,
// which takes the path.
void reportRunLock(const char* format, const std::string& path) {
    _KIV_CLITerminalLog(true, format, path.c_str());
    _LUZOLogInfo(KivCLIUtility::CLAZZ, 0, __LINE__, format, path.c_str());
}

}  // namespace

std::string KivCLIUtility::PREFIX_;
std::string KivCLIUtility::DEFAULT_CMD_PATH_;
std::string KivCLIUtility::ACTUAL_CMD_PATH_;
const std::string KivCLIUtility::SYS_INFO_SEP_(HEADER_WIDTH, '-');
const std::string KivCLIUtility::DEFAULT_RUN_LOCK_PATH_SUFFIX_ = "/.kiv/.run_lock";
std::string KivCLIUtility::OS_RELEASE_PATH_ = KIV_PLATFORM_OS_RELEASE_PATH;
std::string KivCLIUtility::NET_CLASS_PATH_ = KIV_PLATFORM_NET_CLASS_PATH;

KivCLIUtility::~KivCLIUtility() = default;

// Fills up with dashes to HEADER_WIDTH. "Command Options" has 15 characters and the frame adds 6,
// so 55 dashes follow; a title too long for the width is kept whole and gets none.
std::string KivCLIUtility::_header(const std::string& title) {
    std::string line = "-- [" + title + "] ";
    if (line.size() < HEADER_WIDTH) line.append(HEADER_WIDTH - line.size(), '-');
    return line;
}

// Finds out under which directory the program was installed by comparing its real path with the
// expected one. With "/usr/bin/tool" expected and "/opt/pkg/usr/bin/tool" running, the match
// starts at 8 and the prefix is "/opt/pkg". In every case without such a match the prefix stays
// empty, and the stored paths still tell getApplicationVersion what was found.
void KivCLIUtility::initPrefix(const std::string& defaultCommandPath) {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "init_prefix def_cmd_path %s ...", defaultCommandPath.c_str());
    // Leaves before the statics are cleared, so the result of an earlier call survives an empty
    // argument.
    if (defaultCommandPath.empty()) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "init_prefix skipped [default_path_empty].");
        return;
    }
    DEFAULT_CMD_PATH_ = defaultCommandPath;
    PREFIX_.clear();
    ACTUAL_CMD_PATH_.clear();
    char buffer[2049] = {};
    if (kiv_platform_proc_pidpath(::getpid(), buffer, sizeof buffer) <= 0) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "init_prefix skipped [cannot_get_proc_pidpath].");
        return;
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "init_prefix detected %s", buffer);
    ACTUAL_CMD_PATH_ = buffer;
    // Ignores case, as getApplicationVersion does when it decides whether the command sits at an
    // unusual place.
    if (::strcasecmp(ACTUAL_CMD_PATH_.c_str(), DEFAULT_CMD_PATH_.c_str()) == 0) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "init_prefix skipped [default_path].");
        return;
    }
    // The last occurrence is the one that matters, since the expected path has to be the tail of
    // the real one. "/opt/usr/bin/tool-old" contains "/usr/bin/tool" but goes on after it and is
    // dropped by the length check below.
    const size_t at = ACTUAL_CMD_PATH_.rfind(DEFAULT_CMD_PATH_);
    if (at == std::string::npos) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "init_previx skipped [def_path_not_included].");
        return;
    }
    if (at + DEFAULT_CMD_PATH_.size() != ACTUAL_CMD_PATH_.size()) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "init_prefix skipped [not_ending_with_def_path].");
        return;
    }
    // The position cannot be 0 here, because a full match has already returned above, so the
    // prefix is not empty.
    PREFIX_ = ACTUAL_CMD_PATH_.substr(0, at);
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "init_prefix done (%s, %s).", PREFIX_.c_str(), DEFAULT_CMD_PATH_.c_str());
}

// Only absolute paths are moved below the prefix: with "/opt/pkg", "/etc/x" becomes
// "/opt/pkg/etc/x", while "x" and an empty path come back unchanged.
std::string KivCLIUtility::getPrefixedPath(const std::string& path) {
    if (hasPrefix() && !path.empty() && path[0] == '/') return PREFIX_ + path;
    return path;
}

// The result comes from malloc, so the caller owns it and must release it with free, not delete.
// Running out of memory is thrown and does not show as a null pointer.
char* KivCLIUtility::createPrefixedPath(const std::string& path) {
    const std::string prefixed = getPrefixedPath(path);
    char* copy = static_cast<char*>(std::malloc(prefixed.size() + 1));
    if (copy == nullptr) {
        std::bad_alloc e;
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
    }
    std::memcpy(copy, prefixed.c_str(), prefixed.size() + 1);
    return copy;
}

// Returns the text without a final line break; the printing methods add it. A version count of 2
// or more appends the linked libraries, and the two flags leave out the location line and the
// blank line before the libraries.
std::string KivCLIUtility::getApplicationVersion(int versionCount, const std::string& title,
                                                 const std::string& version, const std::string& platform,
                                                 bool withoutLocation, bool withoutBlankLine) {
    char buffer[2048];
    std::snprintf(buffer, sizeof buffer, "%s %s / %s (QwTP2 %s WSAPI %s WS %s)", title.c_str(), version.c_str(),
                  platform.c_str(), qwtp_get_version(), WSAPI_VERSION, libwebsockets_version());
    std::string text = buffer;
    if (!withoutLocation) {
        if (hasPrefix()) {
            // A prefix and a displaced command exclude each other. When the real path could not be
            // found, neither line appears, since ACTUAL_CMD_PATH_ is then empty.
            text += "\nInstalled prefix : " + PREFIX_ + " (" + getPrefixedPath(DEFAULT_CMD_PATH_) + ")";
        } else if (!ACTUAL_CMD_PATH_.empty() && !DEFAULT_CMD_PATH_.empty() &&
                   ::strcasecmp(ACTUAL_CMD_PATH_.c_str(), DEFAULT_CMD_PATH_.c_str()) != 0) {
            text += "\nCommand placed at : " + ACTUAL_CMD_PATH_;
        }
    }
    if (versionCount >= 2) {
        if (!withoutBlankLine) text += "\n";
        text += "\n" + _header("Linked Libraries") + "\n" + linkedLibraries();
    }
    return text;
}

// True when the version is the whole output, with no configuration test, system information or
// benchmark to come after it.
bool KivCLIUtility::needsToPrintJustApplicationVersion(bool isVersion, bool isConfigtest, int systemInfoCount,
                                                       int runHostBenchmarkCount) {
    return isVersion && !isConfigtest && systemInfoCount <= 0 && runHostBenchmarkCount <= 0;
}

bool KivCLIUtility::needsToPrintSystemInformationOrRunHostBenchmark(int runHostBenchmarkCount, int systemInfoCount) {
    return runHostBenchmarkCount > 0 || systemInfoCount > 0;
}

void KivCLIUtility::printApplicationVersion(bool isVersion, int versionCount, bool isConfigtest,
                                            int systemInfoCount, int runHostBenchmarkCount,
                                            const std::string& title, const std::string& version,
                                            const std::string& platform) {
    std::string text = getApplicationVersion(versionCount, title, version, platform, false, false);
    if (versionCount >= 2) {
        const bool plain =
            needsToPrintJustApplicationVersion(isVersion, isConfigtest, systemInfoCount, runHostBenchmarkCount);
        // The separator closes the detailed form when nothing follows or when a benchmark does.
        // With system information alone it is left out.
        if (plain || runHostBenchmarkCount > 0) text += "\n" + SYS_INFO_SEP_;
    }
    writeOut(text + "\n");
}

// Prints the sections in a fixed order: version, system information, options, parameters and
// closing hints. The callbacks write their own part, and an empty one is skipped while the header
// above the parameters is still printed.
void KivCLIUtility::printRunConfiguration(int configTestCount, int versionCount, int systemInfoCount,
                                          int runHostBenchmarkCount, const std::function<void()>& printOptions,
                                          const std::function<void()>& printParameters, const std::string& title,
                                          const std::string& version, const std::string& platform) {
    if (configTestCount < 1) return;
    std::string text = getApplicationVersion(versionCount, title, version, platform, false, false) + "\n";
    // The short version text has no section of its own, so a blank line sets it off from what
    // follows.
    if (versionCount < 2) text += "\n";
    writeOut(text);
    if (systemInfoCount > 0) printSystemInformation(systemInfoCount, true);
    if (printOptions) printOptions();
    std::fflush(stdout);
    writeOut(_header("Configuration Parameters") + "\n");
    if (printParameters) printParameters();
    std::fflush(stdout);
    text = SYS_INFO_SEP_ + "\n";
    const char* ignored = "'--run-host-benchmark' was ignored since using '--config-test'.\n";
    // A single test ends with the hint about more detail, and the note on the ignored benchmark
    // follows it directly. From two tests on the hint is dropped, and the note brings its own
    // blank line.
    if (configTestCount == 1) {
        text += "\nPlease type '--config-test --config-test ...' for more details.\n";
        if (runHostBenchmarkCount > 0) text += ignored;
    } else if (runHostBenchmarkCount > 0) {
        text += std::string("\n") + ignored;
    }
    writeOut(text);
}

// Lays out the names in as many equal columns as fit, filled row by row, or one to a line when
// fewer than two fit. If the widest shown name has 9 characters, a column takes 10, so a usable
// width of 79 gives 7 names in a row, and a width of 19 gives the plain list.
std::string KivCLIUtility::_getOptionNameDescription(const std::vector<std::string>& names, bool commandOption,
                                                     int usableWidth) {
    // Command options get two dashes unless they already start with one: "help" turns into
    // "--help", while "-v" stays.
    auto shown = [commandOption](const std::string& name) {
        return commandOption && (name.empty() || name[0] != '-') ? "--" + name : name;
    };
    // Holds the shown forms in the order of the input; the sorting happens in the index vector
    // below, which leads back to both forms of a name.
    std::vector<std::string> sorted;
    sorted.reserve(names.size());
    size_t widest = 0;
    for (const auto& name : names) {
        sorted.push_back(shown(name));
        widest = std::max(widest, sorted.back().size());
    }
    // Byte order of the names as given, not of their shown forms.
    std::vector<size_t> order(names.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&names](size_t a, size_t b) { return names[a] < names[b]; });

    const size_t column = widest + 1;
    std::string text;
    // The test for a positive width has to come first, since a negative one would turn into a huge
    // number in the cast.
    if (usableWidth > 0 && static_cast<size_t>(usableWidth) >= 2 * column) {
        const size_t columns = static_cast<size_t>(usableWidth) / column;
        for (size_t i = 0; i < order.size(); ++i) {
            std::string cell = sorted[order[i]];
            // A column is one wider than the widest name, so the count of blanks is at least 1 and
            // the subtraction cannot wrap around.
            cell.append(column - cell.size(), ' ');
            text += cell;
            if ((i + 1) % columns == 0 && i + 1 < order.size()) text += "\n";
        }
    } else {
        for (size_t i : order) text += sorted[i] + "\n";
    }
    return text;
}

std::string KivCLIUtility::getOptionNameDescription(const std::vector<std::string>& names, bool commandOption) {
    const int width = luzo_term_get_width();
    // One column of the terminal stays free, so that a full row does not touch the edge and wrap.
    // An unknown width becomes 0, which selects one name per line.
    return _getOptionNameDescription(names, commandOption, width > 0 ? width - 1 : 0);
}

void KivCLIUtility::printConfigurationOptionNames(const std::vector<std::string>& names) {
    writeOut(getOptionNameDescription(names, false) + "\n");
}

void KivCLIUtility::printCommandOptionNames(const std::vector<std::string>& names) {
    writeOut(getOptionNameDescription(names, true) + "\n");
}

void KivCLIUtility::printOptionNames(const std::vector<std::string>& optionNames,
                                     const std::vector<std::string>& configurationNames) {
    writeOut(_header("Command Options") + "\n\n");
    printCommandOptionNames(optionNames);
    writeOut(_header("Configuration Options") + "\n\n");
    printConfigurationOptionNames(configurationNames);
    writeOut(SYS_INFO_SEP_ + "\n");
}

// Accepts a file with at most one non-empty line, which must be a decimal number that fits in 32
// bits. True with empty set means that the file holds no id. After false the two outputs must not
// be used, since a second line is noticed only when the first has already been stored.
bool KivCLIUtility::_readPID(const std::string& path, bool& empty, unsigned long& pid) {
    empty = true;
    pid = 0;
    std::ifstream in(path);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        if (!empty) return false;
        // Ten digits are enough for 4294967295 and few enough that strtoull cannot overflow; a
        // larger value such as 4294967296 is caught below. A leading zero is refused, though "0"
        // alone passes.
        if (line.size() > 10 || (line.size() > 1 && line[0] == '0')) return false;
        for (unsigned char c : line) {
            if (c < '0' || c > '9') return false;
        }
        const unsigned long long value = std::strtoull(line.c_str(), nullptr, 10);
        if (value > 0xFFFFFFFFULL) return false;
        pid = static_cast<unsigned long>(value);
        empty = false;
    }
    // The loop ends at the end of the file and on a read error alike; only the latter sets the bad
    // state.
    return !in.bad();
}

// Returns true when the lock is held or was not asked for. A missing file is created and an empty
// one filled, a file with this process's own id counts as already held, and all else is refused.
bool KivCLIUtility::retainRunLock(bool runLock, const std::string& runLockFile) {
    if (!runLock) return true;
    const std::string path = runLockPath(runLockFile);
    if (path.empty()) return false;
    const unsigned long own = static_cast<unsigned long>(::getpid());
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "retain_run_lock %s pid=%u ...", path.c_str(), static_cast<unsigned>(own));
    bool dangling = false;
    if (!pathPresent(path, dangling)) {
        // Exclusive creation settles a race: if another process makes the file after the check
        // above, this open fails and the lock is refused.
        if (!writePID(path, true)) {
            reportRunLock("Taking a run lock was failed. Writing a PID of the current process to a file of '%s' was "
                          "failed.",
                          path);
            return false;
        }
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "retain_run_lock done (success, pid_file_not_found).");
        return true;
    }
    if (dangling) {
        reportRunLock("Taking a run lock was failed. A file of '%s' to save a PID of the current process is a "
                      "dead-link.",
                      path);
        return false;
    }
    bool empty = true;
    unsigned long pid = 0;
    if (!_readPID(path, empty, pid)) {
        reportRunLock("Taking a run lock was failed. Reading a PID from a file of '%s' was failed.", path);
        return false;
    }
    if (empty) {
        if (!writePID(path, false)) {
            reportRunLock("Taking a run lock was failed. Writing a PID of the current process to a file of '%s' was "
                          "failed.",
                          path);
            return false;
        }
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "retain_run_lock done (success, pid_file_empty).");
        return true;
    }
    // The number alone decides, without asking whether that process still runs, so a file left
    // behind keeps refusing others until it is emptied or removed.
    if (pid != own) {
        reportRunLock("Taking a run lock was failed. Another process already have it on a file of '%s' on which you "
                      "also make a request to acquire.",
                      path);
        return false;
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "retain_run_lock done (success=%d, pid_on_file=%u).", 1,
                  static_cast<unsigned>(pid));
    return true;
}

// Removes the lock file if it is empty or holds this process's id. Problems are reported but not
// returned, and a file that is already gone is no problem.
void KivCLIUtility::releaseRunLock(bool runLock, const std::string& runLockFile) {
    if (!runLock) return;
    const std::string path = runLockPath(runLockFile);
    if (path.empty()) return;
    bool dangling = false;
    if (!pathPresent(path, dangling)) return;
    if (dangling) {
        reportRunLock("Unexpected detaching a run lock. A file of '%s' where you should have the lock is a dead-link.",
                      path);
        return;
    }
    bool empty = true;
    unsigned long pid = 0;
    if (!_readPID(path, empty, pid)) {
        reportRunLock("Unexpected detaching a run lock. Reading a PID from a file of '%s' was failed.", path);
        return;
    }
    // Another process's lock stays in place without a message, so a program that failed to get the
    // lock can still call this on its way out.
    if (!empty && pid != static_cast<unsigned long>(::getpid())) return;
    if (::unlink(path.c_str()) != 0) {
        reportRunLock("Unexpected detaching a run lock. Deleting a file of '%s' including a PID for the lock was "
                      "failed.",
                      path);
    }
}

// Turns a reason into one line, or into an empty string when there is nothing to say: the reason
// is no failure, or its table row is marked silent. A reason without a row is shown as four
// hexadecimal digits, so 0xAB reads "(00AB)". Only the connection form uses host and port.
std::string KivCLIUtility::getReasonLine(const std::string& program, const std::string& host, uint16_t port,
                                         uint16_t reason) {
    if (!::_kiv::reason::isFailure(reason)) return std::string();
    char line[1024];
    const ::_kiv::reason::Row* row = ::_kiv::reason::rowOf(reason);
    if (row == nullptr) {
        std::snprintf(line, sizeof(line), "%s: Unexplained failure (%04X)", program.c_str(),
                      static_cast<unsigned>(reason));
        return line;
    }
    switch (row->form) {
        case ::_kiv::reason::Form::SILENT:
            return std::string();
        case ::_kiv::reason::Form::CONNECTION:
            std::snprintf(line, sizeof(line), "%s: %s%s port %u %s", program.c_str(), "connect to host ", host.c_str(),
                          static_cast<unsigned>(port), row->text);
            return line;
        case ::_kiv::reason::Form::PLAIN:
            break;
    }
    std::snprintf(line, sizeof(line), "%s: %s", program.c_str(), row->text);
    return line;
}

// Adds the parts that are not empty in a fixed order: text "File missing", name "/a", target "/b"
// and cause "denied" give: File missing "/a" to "/b": denied. A cause equal to the text is
// dropped, so the same words do not appear twice.
std::string KivCLIUtility::withDetail(const std::string& text, const std::string& name, const std::string& cause,
                                      const std::string& to) {
    std::string line = text;
    if (!name.empty()) line += " \"" + name + "\"";
    if (!to.empty()) line += " to \"" + to + "\"";
    if (!cause.empty() && cause != text) line += ": " + cause;
    return line;
}

// Extends the plain line with the recorded failure detail, if there is one.
std::string KivCLIUtility::getReasonLineWithDetail(const std::string& program, const std::string& host, uint16_t port,
                                                   uint16_t reason, const std::string& to) {
    const std::string line = getReasonLine(program, host, port, reason);
    const std::optional<::_kiv::reason::FailureDetail> detail = ::_kiv::reason::peekFailureDetail();
    // The detail counts only when it was recorded for this very reason; one left from a different
    // failure must not colour this message. An empty line stays empty, so a silent reason is not
    // made visible by its detail.
    if (line.empty() || !detail.has_value() || detail->reason != reason) return line;
    const ::_kiv::reason::Row* row = ::_kiv::reason::rowOf(reason);
    if (row != nullptr && row->form == ::_kiv::reason::Form::CONNECTION && !detail->cause.empty()) {
        // A server that was not reached for a cause the table does not know: the cause instead of its text.
        return program + ": connect to host " + host + " port " + std::to_string(port) + " : " + detail->cause;
    }
    if (row == nullptr || row->form != ::_kiv::reason::Form::PLAIN) return line;
    return getFailureDetailLine(program, *detail, to);
}

// The detail's own text takes precedence over the table's. Reasons without a plain row fall back
// to the ordinary line, with an empty host and port 0.
std::string KivCLIUtility::getFailureDetailLine(const std::string& program,
                                                const ::_kiv::reason::FailureDetail& detail, const std::string& to) {
    const ::_kiv::reason::Row* row = ::_kiv::reason::rowOf(detail.reason);
    if (row == nullptr || row->form != ::_kiv::reason::Form::PLAIN) {
        return getReasonLine(program, std::string(), 0, detail.reason);
    }
    return program + ": " + withDetail(detail.text.empty() ? row->text : detail.text, detail.name, detail.cause, to);
}

std::string KivCLIUtility::getFileFailureLine(const std::string& program, uint16_t reason, const std::string& name,
                                              const std::string& cause) {
    const std::string line = getReasonLine(program, std::string(), 0, reason);
    if (line.empty()) return line;
    const ::_kiv::reason::Row* row = ::_kiv::reason::rowOf(reason);
    // This line already carries the program name, so the detail goes behind the whole of it. The
    // plain case below starts from the bare table text instead, which lets withDetail recognise a
    // cause that only repeats it.
    if (row == nullptr || row->form != ::_kiv::reason::Form::PLAIN) return withDetail(line, name, cause);
    return program + ": " + withDetail(row->text, name, cause);
}

void KivCLIUtility::logReason(const std::string& program, const std::string& host, uint16_t port, uint16_t reason,
                              const std::string& to) {
    const std::string line = getReasonLineWithDetail(program, host, port, reason, to);
    // An empty line means that the reason is not to be shown, so not even a blank line is printed.
    if (!line.empty()) _KIV_CLITerminalLine(true, line.c_str());
}

}  // namespace _kiv::_cli::_common
