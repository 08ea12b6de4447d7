// The end point's statistics row and the serving side's callback script.

#include <grp.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "driver/kivd_utility.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "foundation/rt/shown_text.h"
#include "node/kivn_end_point.h"
#include "runtime/kiv_file.h"
#include "runtime/kiv_system.h"
#include "runtime/log/kiv_cli_terminal_log.h"
#include "runtime/log/kiv_log.h"
#include "runtime/util/kivu_statistics_recorder.h"

namespace _kiv::node {

namespace {

// A peer's application name or a user name must not break the row into several lines.
std::string oneLine(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) {
            c = '?';
        }
    }
    return out;
}

void logCaught(const char* clazz, int line, const ::luzo::_rt::LuzoException& e) {
    if (LUZOLogGetLevel() > LUZO_LOG_LEVEL_DEBUG) {
        _LUZOLogInfo(clazz, 0, line, "%s", e.getMessages().c_str());
    } else {
        _LUZOLogDebug(clazz, 0, line, "%s", e.what());
    }
}

// A handler made here is released after use; the process-wide one never is.
struct RowHandler {
    LUZOLogHandler* handler = nullptr;
    bool owned = false;
    ~RowHandler() {
        if (owned && handler != nullptr) {
            KIVLogHandlerRelease(handler);
        }
    }
};

}  // namespace

const char* const KivnEndPoint::APPLICATION_STATISTICS_HEADER_ =
    "Start Date_Time, End Date_Time, Exit, Remote Host, User, Application, Total (bytes), Payload (bytes), Files, "
    "Directories, Average Throughput (bps), Encoding, Security, Compression, Proto, Local, Foreign, PID";

std::string KivnEndPoint::formatApplicationStatisticsRow(
    const struct tm& start, const struct tm& end, int64_t elapsed, uint16_t exitCode, const std::string& remoteHost,
    const std::string& user, const std::string& operationName, uint8_t versionNumber, uint8_t versionRevision,
    uint64_t totalBytes, uint64_t payloadBytes, uint64_t files, uint64_t directories, const std::string& encoding,
    const std::string& security, const std::string& compression, const std::string& proto, const std::string& local,
    const std::string& foreign, int pid, bool noPrintVersion) {
    float throughput = 0.0F;
    if (elapsed >= 1) {
        throughput = static_cast<float>(static_cast<double>(payloadBytes) * 8.0 * 1000.0 /
                                        (static_cast<double>(elapsed) / 1000.0));
    }
    std::string application = oneLine(operationName);
    if (!noPrintVersion) {
        char version[16];
        std::snprintf(version, sizeof(version), " [%u.%u]", static_cast<unsigned>(versionNumber),
                      static_cast<unsigned>(versionRevision));
        application += version;
    }
    const std::string remote = oneLine(remoteHost);
    const std::string who = oneLine(user);
    const std::string enc = oneLine(encoding);
    const std::string sec = oneLine(security);
    const std::string comp = oneLine(compression);
    const std::string pro = oneLine(proto);
    const std::string loc = oneLine(local);
    const std::string frn = oneLine(foreign);
    const char* format =
        "%04d/%02d/%02d %02d:%02d:%02d, %04d/%02d/%02d %02d:%02d:%02d, %04X, %s, %s, %s, %llu, %llu, %llu, %llu, "
        "%f, %s, %s, %s, %s, %s, %s, %d";
    const auto print = [&](char* buffer, size_t size) {
        return std::snprintf(buffer, size, format, start.tm_year + 1900, start.tm_mon + 1, start.tm_mday,
                             start.tm_hour, start.tm_min, start.tm_sec, end.tm_year + 1900, end.tm_mon + 1,
                             end.tm_mday, end.tm_hour, end.tm_min, end.tm_sec, static_cast<unsigned>(exitCode),
                             remote.c_str(), who.c_str(), application.c_str(),
                             static_cast<unsigned long long>(totalBytes), static_cast<unsigned long long>(payloadBytes),
                             static_cast<unsigned long long>(files), static_cast<unsigned long long>(directories),
                             static_cast<double>(throughput), enc.c_str(), sec.c_str(), comp.c_str(), pro.c_str(),
                             loc.c_str(), frn.c_str(), pid);
    };
    const int n = print(nullptr, 0);
    if (n < 0) {
        return std::string();
    }
    std::vector<char> buffer(static_cast<size_t>(n) + 1);
    print(buffer.data(), buffer.size());
    return std::string(buffer.data(), static_cast<size_t>(n));
}

void KivnEndPoint::recordApplicationStatistics(
    const ::_kiv::util::KivuStatisticsRecorderDefaultParameters& parameters, const std::string& operationName,
    const struct tm* start, const struct tm* end, int64_t elapsed, uint16_t exitCode, const std::string& remoteHost,
    const std::string& user, uint8_t versionNumber, uint8_t versionRevision, uint64_t totalBytes,
    uint64_t payloadBytes, uint64_t files, uint64_t directories, const std::string& encoding,
    const std::string& security, const std::string& compression, const std::string& proto, const std::string& local,
    const std::string& foreign, int pid, bool noPrintVersion) {
    if (start == nullptr || end == nullptr) {
        return;
    }
    if (KivnApplicationStatisticsListener* listener = parameters.getApplicationStatisticsListener()) {
        listener->onRecord(start, end, elapsed, operationName, exitCode, remoteHost, user, totalBytes, payloadBytes,
                           files, directories, encoding, security, compression, proto, local, foreign, pid,
                           noPrintVersion, versionNumber, versionRevision);
        return;
    }
    RowHandler row;
    row.handler = ::_kiv::_rt::KivSystem::s_getApplicationStatisticsLogHandler();
    if (row.handler != nullptr) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "record_app_stat system_log_handler_used.");
    } else {
        std::string path;
        try {
            path = parameters.makeDestination("application", true, false);
        } catch (const ::luzo::_rt::LuzoException& e) {
            _LUZOLogInfo(CLAZZ, 0, __LINE__,
                         "Exception occurred in creating destination for application statistics. So its recording "
                         "will be skipped. %s",
                         e.what());
            return;
        }
        LUZOLogRollingConf conf {};
        const LUZOLogRollingConf* rolling = nullptr;
        int32_t kind = 0;
        if (parameters.isRecordApplicationStatisticsRollingInFileSize()) {
            kind = LUZO_LOG_ROLLING_FILE_SIZE;
        } else if (parameters.isRecordApplicationStatisticsRollingInDatePattern()) {
            kind = LUZO_LOG_ROLLING_DATE_PATTERN;
        }
        if (kind != 0) {
            if (!KIVLogLoadRollingConf(&conf, kind, parameters.getRecordApplicationStatisticsRollingFileSize(),
                                       parameters.getRecordApplicationStatisticsRollingFileSizeNumberOfBackups(),
                                       parameters.getRecordApplicationStatisticsRollingDatePattern().c_str())) {
                return;
            }
            rolling = &conf;
        }
        row.handler = KIVLogHandlerCreate(path.c_str(), rolling, 0, 0, 1, 0);
        row.owned = true;
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "record_app_stat instant_log_handler_used.");
        if (row.handler == nullptr) {
            // The run itself went well; only the row in the working directory it started in is lost.
            const std::unique_ptr<char, decltype(&std::free)> directory(::getcwd(nullptr, 0), &std::free);
            const int lost = directory ? 0 : errno;
            struct stat status {};
            if (::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
                // The writer does not follow a link in the file's place: said as the record's file is.
                _KIV_CLITerminalNamedError("failed to open statistics log file %s: a symbolic link, which is not "
                                           "followed; no statistics are recorded",
                                           ::luzo::_rt::shownText(path).c_str());
            } else if (lost == ENOENT && !std::filesystem::path(path).is_absolute()) {
                _KIV_CLITerminalNamedError("the working directory was removed during the run (%s): its statistics "
                                           "row is not recorded in %s",
                                           std::strerror(ENOENT), ::luzo::_rt::shownText(path).c_str());
            }
            std::unique_ptr<::_kiv::_rt::KivFile> file(::_kiv::_rt::KivFile::createInstance(path));
            _LUZOLogInfo(CLAZZ, 0, __LINE__,
                         "Creating a logging handler for application statistics at %s (absolute=%s) was failed. So "
                         "this file transfer will go without its logging.",
                         path.c_str(), file ? file->getAbsolutePath().c_str() : path.c_str());
        }
    }
    if (row.handler == nullptr || !KIVLogHandlerLock(row.handler)) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Lock operation before logging application statistics was failed.");
        return;
    }
    const int64_t length = KIVLogHandlerGetLength(row.handler);
    if (length < 0) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Invalid file length was returned (%lld).", static_cast<long long>(length));
    } else {
        if (length == 0) {
            _LUZOSLog(row.handler, CLAZZ, 0, __LINE__, "%s", APPLICATION_STATISTICS_HEADER_);
        }
        const std::string text = formatApplicationStatisticsRow(
            *start, *end, elapsed, exitCode, remoteHost, user, operationName, versionNumber, versionRevision,
            totalBytes, payloadBytes, files, directories, encoding, security, compression, proto, local, foreign, pid,
            noPrintVersion);
        _LUZOSLog(row.handler, CLAZZ, 0, __LINE__, "%s", text.c_str());
    }
    if (!KIVLogHandlerUnlock(row.handler)) {
        _LUZOLogWarn(CLAZZ, 0, __LINE__, "Unlock operation after logging application statistics was failed.");
    }
}

void KivnEndPoint::_callback(const std::string& user, const std::string& home, const std::string& workingDirectory) {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "callback ...");
    try {
        const KivnCallbackParameters& p = callbackParameters_;
        std::string path = p.getScriptPath();
        if (path.empty()) {
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "callback skipped [script_path_empty].");
            return;
        }
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "callback check %s [no_symlink=%d, home_iso=%d(logical=%d)]", path.c_str(),
                      p.getNoSymbolicLink() ? 1 : 0, p.getHomeIsolation() ? 1 : 0,
                      p.getHomeIsolationLogical() ? 1 : 0);
        std::unique_ptr<::_kiv::_rt::KivFile> script(::_kiv::_rt::KivFile::createInstance(path));
        if (!script->exists(false)) {
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "callback skipped [script_not_found].");
            return;
        }
        if (script->isSymlink()) {
            if (p.getNoSymbolicLink()) {
                _LUZOLogDebug(CLAZZ, 0, __LINE__, "callback skipped [symlink].");
                return;
            }
            if (!(p.getHomeIsolation() && p.getHomeIsolationLogical())) {
                path = script->getCanonicalPath();
                script.reset(::_kiv::_rt::KivFile::createInstance(path));
                _LUZOLogDebug(CLAZZ, 0, __LINE__, "callback check (deref) %s", path.c_str());
            }
        }
        if (p.getHomeIsolation() && !::_kiv::driver::KivdUtility::includesPathUnderDirectoryTree(path, home, false)) {
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "callback skipped [out_of_home].");
            return;
        }
        // access() follows links, which is what the check needs.
        if (!script->canExecute(false)) {
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "callback skipped [script_not_executable].");
            return;
        }
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "callback %s, user=%s, home=%s, pwd=%s", path.c_str(), user.c_str(),
                      home.c_str(), workingDirectory.c_str());

        // Everything the child needs is made here: after fork it may not allocate (another thread may
        // hold the allocator's lock) and only changes directory and identity before execve.
        std::string exitCode;
        std::string start;
        std::string end;
        p.queryExitCode(exitCode);
        p.queryStartDateAndTime(start);
        p.queryEndDateAndTime(end);
        const std::vector<std::string> arguments = {path,          exitCode,
                                                    start,         end,
                                                    p.getForeign(), p.getUsername(),
                                                    p.getOperationName(), p.getParametersSavedPath(),
                                                    p.getOutputSavedPath()};
        const std::vector<std::string> environment = {"HOME=" + home, "USER=" + user, "USERNAME=" + user,
                                                      "LOGNAME=" + user};
        std::vector<char*> argv;
        for (const std::string& a : arguments) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (const std::string& e : environment) {
            envp.push_back(const_cast<char*>(e.c_str()));
        }
        envp.push_back(nullptr);
        const char* directory = workingDirectory.c_str();
        const char* program = path.c_str();
        const bool makePermanent = ::getuid() == 0 && ::geteuid() != 0;
        const uid_t uid = ::geteuid();
        const gid_t gid = ::getegid();

        const pid_t child = ::fork();
        if (child < 0) {
            throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, static_cast<int32_t>(errno));
        }
        if (child == 0) {
            if (::chdir(directory) != 0) {
                ::_exit(201);
            }
            if (makePermanent) {
                if (::seteuid(0) != 0 || ::setgroups(1, &gid) != 0 || ::setresgid(gid, gid, gid) != 0 ||
                    ::setresuid(uid, uid, uid) != 0) {
                    ::_exit(201);
                }
            }
            ::execve(program, argv.data(), envp.data());
            ::_exit(201);
        }
        int status = 0;
        pid_t waited = -1;
        do {
            waited = ::waitpid(child, &status, 0);
        } while (waited < 0 && errno == EINTR);
        if (waited != child) {
            std::printf("Unexpected termination of callback script (PID %u != %u).\n", static_cast<unsigned>(child),
                        static_cast<unsigned>(waited));
        } else if (WIFSIGNALED(status)) {
            _LUZOLogInfo(CLAZZ, 0, __LINE__,
                         "Child process terminated with a signal on calling callback script (signal=%d).",
                         WTERMSIG(status));
        } else if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
            _LUZOLogInfo(CLAZZ, 0, __LINE__,
                         "Child process terminated with a status not successful on calling callback script (%d).",
                         WEXITSTATUS(status));
        } else if (WIFSTOPPED(status)) {
            _LUZOLogInfo(CLAZZ, 0, __LINE__, "Child process stopped on calling callback script (signal=%d).",
                         WSTOPSIG(status));
        }
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "callback done.");
    } catch (const ::luzo::_rt::LuzoException& e) {
        logCaught(CLAZZ, __LINE__, e);
    } catch (const std::exception& e) {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Unexpected std::exception was caught.%s", e.what());
    } catch (...) {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Unexpected something as exception was caught.");
    }
}

}  // namespace _kiv::node
