#include "cli/common/front/kiv_cli_front_end.h"

#include <getopt.h>
#include <libwebsockets.h>
#include <netdb.h>
#include <openssl/crypto.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

#include "cli/common/kiv_cli_utility.h"
#include "cli/common/prop/kiv_cli_client_command_properties.h"
#include "cli/common/prop/kiv_cli_client_configuration_properties.h"
#include "cli/common/prop/kiv_cli_including_configuration_properties.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "foundation/rt/failure_detail.h"
#include "foundation/rt/luzo_system.h"
#include "foundation/rt/shown_text.h"
#include "library/kiv_log_rolling_configuration.h"
#include "runtime/log/kiv_cli_terminal_log.h"
#include "runtime/log/kiv_log.h"
#include "runtime/std/kiv_std_lws_log.h"
#include "runtime/std/kiv_std_signal.h"
#include "security/kivs_key_store.h"
#include "transfer/kivd_transfer_rsync_compatible_log.h"
#include "transport/kivt_socket_util.h"
#include "transport/websocket/ws_api.h"

namespace _kiv::_cli::_common {

namespace {

// Errors, warnings, notices, informational and user lines of the WebSocket library.
constexpr int LWS_LOG_MASK = LLL_ERR | LLL_WARN | LLL_NOTICE | LLL_INFO | LLL_USER;
static_assert(LWS_LOG_MASK == 1039);

// How long a stopped run may take to end in order (its operation aborted, the peer told); a peer
// that stopped answering, or a wait in the middle of a connect or a login, would hold it longer,
// so then the traffic of every connection is ended and each wait on it fails as stopped.
constexpr auto STOP_GRACE = std::chrono::milliseconds(300);
// How often the watch looks for a recorded stop: the handler may only store it.
constexpr auto STOP_LOOK = std::chrono::milliseconds(20);

// Detached and never destroyed, so that a process exiting while it looks finds it whole.
void watchForStop() {
    static std::mutex& mutex = *new std::mutex();
    static std::condition_variable& never = *new std::condition_variable();
    std::unique_lock<std::mutex> lock(mutex);
    while (_kiv_std_signal_manager_stop_reason() == 0) {
        never.wait_for(lock, STOP_LOOK);
    }
    const auto until = std::chrono::steady_clock::now() + STOP_GRACE;
    while (std::chrono::steady_clock::now() < until) {
        never.wait_until(lock, until);
    }
    ::_kiv::transport::KivtSocketUtil::_stopEveryConnection();
}

// Why a record file could not be written, without making it: 0 when it could.
int unwritableReason(const std::string& path) {
    struct stat status {};
    // The writer does not follow a link in the file's place (ELOOP).
    if (::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) return ELOOP;
    if (::stat(path.c_str(), &status) == 0) {
        if (S_ISDIR(status.st_mode)) return EISDIR;
        return ::access(path.c_str(), W_OK) == 0 ? 0 : errno;
    }
    if (errno != ENOENT) return errno;
    const std::string parent = std::filesystem::path(path).parent_path().string();
    return ::access(parent.empty() ? "." : parent.c_str(), W_OK | X_OK) == 0 ? 0 : errno;
}

// The cause of unwritableReason as the user reads it.
std::string unwritableCause(int reason) {
    if (reason == ELOOP) return "a symbolic link, which is not followed";
    return std::strerror(reason);
}

// As unwritableReason, for a file whose missing directories its writer makes: the nearest
// directory that exists must let them be made.
int unmakeableReason(const std::string& path) {
    std::filesystem::path parent = std::filesystem::path(path).parent_path();
    for (;;) {
        const std::string directory = parent.empty() ? std::string(".") : parent.string();
        struct stat status {};
        if (::stat(directory.c_str(), &status) == 0) {
            if (!S_ISDIR(status.st_mode)) return ENOTDIR;
            return ::access(directory.c_str(), W_OK | X_OK) == 0 ? 0 : errno;
        }
        if (errno != ENOENT) return errno;
        if (parent.empty() || parent == parent.root_path()) return ENOENT;
        parent = parent.parent_path();
    }
}

}  // namespace

KivCLIRuntime::~KivCLIRuntime() = default;

void KivCLIConnectionRecord::onConnecting(const std::string& hostname, uint16_t port) {
    const std::lock_guard<std::mutex> lock(mutex_);
    _remember(hostname, port);
}

void KivCLIConnectionRecord::_remember(const std::string& hostname, uint16_t port) {
    if (hostname.empty()) return;
    hostname_ = hostname;
    port_ = port;
}

void KivCLIConnectionRecord::onConnectFailed(const std::string& program, const std::string& hostname, uint16_t port,
                                             int32_t errorNumber) {
    std::string cause =
        errorNumber <= 0 ? std::string("Connection refused") : ::luzo::_rt::LuzoStdException::toErrorMessage(errorNumber);
    // A TLS connection whose server certificate was refused, or a peer that is no TLS or Kivp
    // server, fails with no telling error number.
    char refused[256];
    char peer[256];
    const bool certificateRefused = ws_take_server_verify_failure(refused, sizeof(refused)) > 0;
    const bool peerRefused = ws_take_connect_failure(peer, sizeof(peer)) > 0;
    const std::string unreadable =
        ::_kiv::security::KivsKeyStore::getTrustFileProblem(::_kiv::security::KivsKeyStore::TrustFile::WSS);
    if (certificateRefused && !unreadable.empty()) {
        cause = unreadable;
    } else if (certificateRefused) {
        cause = std::string("the server certificate could not be verified (") + refused + "); see WSSCACertificateFile";
    } else if (peerRefused) {
        cause = peer;
    } else if (const auto detail = ::_kiv::reason::peekFailureDetail();
               detail && isConnectionReason(detail->reason) && !detail->cause.empty()) {
        // What the transport saw of the peer, where the error number cannot say it.
        cause = detail->cause;
    }
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        _remember(hostname, port);
        cause_ = cause;
        if (!KIVRsyncCompatLogHandlerGetWorking()) return;
        failureReported_ = true;
    }
    _KIV_RsyncCompatLog(0, 0, 0, "%s: connect to host %s port %u: %s", program.c_str(), hostname.c_str(),
                        static_cast<unsigned>(port), cause.c_str());
    _KIV_RsyncCompatLog(0, 0, 0, "%s: connection unexpectedly closed (0 bytes received so far) [sender]",
                        program.c_str());
}

void KivCLIConnectionRecord::onResolutionFailed(const std::string& program, const std::string& hostname,
                                                uint16_t port, int32_t resolverCode) {
    const std::string cause = resolverCode == EAI_SYSTEM && errno != 0
                                  ? ::luzo::_rt::LuzoStdException::toErrorMessage(errno)
                                  : std::string(::gai_strerror(resolverCode));
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        _remember(hostname, port);
        cause_ = cause;
        if (!KIVRsyncCompatLogHandlerGetWorking()) return;
        failureReported_ = true;
    }
    _KIV_RsyncCompatLog(0, 0, 0, "%s: connect to host %s port %u: %s", program.c_str(), hostname.c_str(),
                        static_cast<unsigned>(port), cause.c_str());
}

void KivCLIFrontEnd::logException(const char* component, const std::string& prefix,
                                  const ::luzo::_rt::LuzoException& e) {
    const uint8_t level = KIVLogGetLevel();
    if (level == LUZO_LOG_LEVEL_TRACE || level == LUZO_LOG_LEVEL_DEBUG) {
        _LUZOLogDebug(component, 0, __LINE__, "%s%s", prefix.c_str(), e.what());
    } else {
        _LUZOLogInfo(component, 0, __LINE__, "%s%s", prefix.c_str(), e.getMessages().c_str());
    }
}

void KivCLIFrontEnd::terminationHandler(int signum) { _kiv_std_signal_manager_record_signal(signum); }

void KivCLIFrontEnd::setTerminationHandler() {
    _kiv_std_signal_manager_setup(&KivCLIFrontEnd::terminationHandler);
    static std::once_flag watching;
    std::call_once(watching, [] {
        // The watch takes no signal itself: a stop lands where a wait can be interrupted by it.
        sigset_t all;
        sigset_t before;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &before);
        std::thread(watchForStop).detach();
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
    });
}

std::string KivCLIFrontEnd::getDiagnosticLogPath(const prop::KivCLIClientCommandProperties& options,
                                                 const prop::KivCLIClientConfigurationProperties& configuration) {
    if (!configuration.isApplicationLogEnabled()) return std::string();
    std::string path;
    if (options.hasLogfile()) {
        path = options.getLogfile();
    } else {
        path = configuration.getApplicationLogPath();
    }
    if (path.empty()) path = prop::KivCLIClientCommandProperties::LOG_FILE_DEFAULT_;
    return path;
}

bool KivCLIFrontEnd::startupRuntime(KivCLIRuntime& runtime, const std::string& program,
                                    const prop::KivCLIClientCommandProperties& options,
                                    const prop::KivCLIClientConfigurationProperties& configuration,
                                    bool validateOutput) {
    lws_set_log_level(LWS_LOG_MASK, _kiv_std_lws_log_emit_callback);
    try {
        const std::string logPath = getDiagnosticLogPath(options, configuration);
        const bool kivOutGiven = !options.getKivOut().empty();
        // The record log writes nowhere when its file cannot be opened, the default one in the
        // working directory too: the run goes on, told so.
        if (!options.hasMultiRun()) {
            const std::string record = kivOutGiven ? options.getKivOut() : std::string(".kiv.out");
            const int reason = unwritableReason(record);
            if (reason != 0) {
                _KIV_CLITerminalLog(true, "%s: failed to open kiv-out file %s: %s; no results are recorded",
                                    program.c_str(), record.c_str(), unwritableCause(reason).c_str());
            }
        }
        // The diagnostic and statistics logs, like the record, write nothing to a file they cannot open.
        if (options.hasLogfile() && !logPath.empty() && logPath == options.getLogfile()) {
            const int reason = unwritableReason(logPath);
            if (reason != 0) {
                _KIV_CLITerminalLog(
                    true, "%s: failed to open diagnostic log file %s: %s; no diagnostic lines are written",
                    program.c_str(), ::luzo::_rt::shownText(logPath).c_str(), unwritableCause(reason).c_str());
            }
        }
        // The statistics files are the given path with the kind of statistics after it, in directories
        // their writer makes where they are missing.
        const bool statistics = configuration.isApplicationStatLog() || configuration.isTransportStatLog();
        if (statistics && options.hasStatlogfile() && !options.getStatlogfile().empty()) {
            const int reason = unmakeableReason(options.getStatlogfile() + ".application");
            if (reason != 0) {
                _KIV_CLITerminalLog(true, "%s: failed to open statistics log file %s: %s; no statistics are recorded",
                                    program.c_str(), ::luzo::_rt::shownText(options.getStatlogfile()).c_str(),
                                    std::strerror(reason));
            }
        }
        // The single-operation programs never resume, so no resume file can clash with the record.
        if (validateOutput) runtime.validateDisableOutputLogging(kivOutGiven, std::string());

        KivCLIRecordSettings record;
        record.multiRun = options.hasMultiRun();
        if (record.multiRun && options.hasMultiRunRecordPath()) record.multiRunRecordPath = options.getMultiRunRecordPath();
        if (record.multiRun && options.hasMultiRunOutputSwitch()) {
            record.multiRunOutputSwitch = options.getMultiRunOutputSwitch();
        }
        if (options.hasStatlogfile()) record.statLogPath = options.getStatlogfile();
        record.applicationStatLog = configuration.isApplicationStatLog();
        record.transportStatLog = configuration.isTransportStatLog();
        record.transportStatLogAmountOfCache = configuration.getTransportStatLogAmountOfCache();
        record.kivOutGiven = kivOutGiven;
        record.kivOutPath = options.getKivOut();
        record.kivOutTimestamp = configuration.getKivOutTimestamp();
        runtime.acquireRecordContext(record);

        std::unique_ptr<::kiv::KivLogRollingConfiguration> rolling;
        if (configuration.isApplicationLogRollingInFileSize()) {
            rolling.reset(::kiv::KivLogRollingConfiguration::createInstanceInFileSize(
                configuration.getApplicationLogRollingFileSize(),
                configuration.getApplicationLogRollingFileSizeNumberOfBackups()));
        } else if (configuration.isApplicationLogRollingInDatePattern()) {
            rolling.reset(::kiv::KivLogRollingConfiguration::createInstanceInDatePattern(
                configuration.getApplicationLogRollingDatePattern()));
        }
        KivCLILoggingSettings logging;
        logging.path = logPath;
        logging.level = configuration.getApplicationLogLevel();
        logging.rolling = rolling.get();
        logging.investigation = options.isInvestigation();
        if (options.hasMultiRun() && options.hasMultiRunOutputSwitch()) {
            logging.multiRunOutputSwitchThrough = options.isMultiRunOutputSwitchThroughOnApplicationLogging();
            logging.multiRunOutputSwitchSet = options.isMultiRunOutputSwitchSetOnApplicationLogging();
        }
        runtime.configureApplicationLogging(logging);

        KivCLIStartUpSettings startUp;
        startUp.maxConcurrentThread = configuration.getMaxConcurrentThread();
        startUp.assignThreadUDPTransport = configuration.isAssignThreadUDPTransport();
        startUp.qwtpVerboseLog = configuration.isQwtpVerboseLog();
        startUp.kivOutGiven = kivOutGiven;
        startUp.investigation = options.isInvestigation();
        startUp.logPath = logPath;
        startUp.getGrRMaxBufferSize = configuration.getGetGrRMaxBufferSize();
        startUp.getPwRMaxBufferSize = configuration.getGetPwRMaxBufferSize();
        runtime.startUp(startUp);
    } catch (const ::luzo::_rt::LuzoException& e) {
        _KIV_CLITerminalLog(true, "%s: %s: %s", program.c_str(), "runtime setup failed", e.getMessages().c_str());
        return false;
    }
    return true;
}

std::string KivCLIFrontEnd::workingDirectoryProblem() {
    const std::unique_ptr<char, decltype(&std::free)> directory(::getcwd(nullptr, 0), &std::free);
    if (directory) return std::string();
    return std::string("cannot read the working directory: ") + std::strerror(errno);
}

void KivCLIFrontEnd::wipeArgument(char* value) {
    if (value != nullptr) OPENSSL_cleanse(value, std::strlen(value));
}

void KivCLIFrontEnd::wipeSecretOf(const std::string& option, char* value) {
    if (value == nullptr) return;
    if (option == prop::KivCLIClientCommandProperties::PASSWORD_ ||
        option == prop::KivCLIClientCommandProperties::ACC_HASH_) {
        wipeArgument(value);
    } else if (option == prop::KivCLIClientCommandProperties::WS_PROXY_) {
        const ::luzo::_rt::ProxyPasswordRange range = ::luzo::_rt::proxyPasswordRange(value);
        if (range.length > 0) OPENSSL_cleanse(value + range.at, range.length);
    }
}

KivCLIFrontEnd::ConfigurationLoad KivCLIFrontEnd::loadConfiguration(
    const std::string& program, const prop::KivCLIClientCommandProperties& options, const std::string& prefixedPath,
    const std::string& homePath, const std::function<prop::KivCLIIncludingConfigurationProperties&()>& create) {
    prop::KivCLIIncludingConfigurationProperties* configuration = nullptr;
    try {
        const std::string first = KivCLIUtility::getPrefixedPath(prefixedPath);
        const std::string home = ::luzo::_rt::LuzoSystem::getHomeDirectory(nullptr);
        configuration = &create();
        const bool fromCwd = options.getIncludeConfFromCwd();
        // Read because they are there, not because the user named them: only if nobody else wrote them.
        configuration->setProtectionRequired(true);
        configuration->parseConfiguration(first.c_str(), false, fromCwd, false);
        if (!home.empty()) {
            const std::string second = home + homePath;
            configuration->parseConfiguration(second.c_str(), false, fromCwd, false);
        }
        configuration->setProtectionRequired(false);
        if (options.hasConfigfile()) {
            const std::string given = options.getConfigfile();
            configuration->parseConfiguration(given.c_str(), false, fromCwd, true);
        }
        options.applyConfigOptions(*configuration);
        configuration->validate();
    } catch (const ::luzo::_rt::LuzoIllegalArgumentException& e) {
        _KIV_CLITerminalLog(true, "%s: %s: %s", program.c_str(), "loading configuration failed : Invalid input",
                            e.getMessages().c_str());
        return ConfigurationLoad::INVALID_INPUT;
    } catch (const ::luzo::_rt::LuzoException& e) {
        _KIV_CLITerminalLog(true, "%s: %s: %s", program.c_str(), "loading configuration failed",
                            e.getMessages().c_str());
        return ConfigurationLoad::FAILED;
    }
    for (const std::string& notice : configuration->getNotices()) std::fprintf(stderr, "%s\n", notice.c_str());
    const int code = configuration->getErrorCode();
    if (code > 0) {
        if (configuration->getErrorMessage() != nullptr) {
            const char* path = configuration->getErrorConfigPath();
            std::fprintf(stderr, "%s: [%03u] %s\n", path != nullptr ? path : "", static_cast<unsigned>(code),
                         configuration->getErrorMessage());
        }
        return ConfigurationLoad::REJECTED;
    }
    return ConfigurationLoad::LOADED;
}

std::string KivCLIFrontEnd::scanComplaint(const std::string& program, int argc, char* const* argv,
                                          const struct option* table, const char* shortOptions) {
    const std::string head = program + ": ";
    const char* argument = optind >= 1 && optind <= argc ? argv[optind - 1] : nullptr;
    if (argument != nullptr && std::strncmp(argument, "--", 2) == 0 && argument[2] != '\0') {
        const std::string given = argument + 2;
        const size_t equals = given.find('=');
        const std::string name = given.substr(0, equals);
        const struct option* found = nullptr;
        int prefixed = 0;
        for (const struct option* entry = table; entry != nullptr && entry->name != nullptr; ++entry) {
            if (name == entry->name) {
                found = entry;
                prefixed = 1;
                break;
            }
            if (!name.empty() && std::strncmp(entry->name, name.c_str(), name.size()) == 0) {
                found = entry;
                ++prefixed;
            }
        }
        // Within a cluster of letters ("-vZ") the argument before is not the one refused.
        const bool longOne = optopt == 0 || (found != nullptr && found->flag == nullptr && found->val == optopt);
        if (longOne && prefixed > 1) {
            return head + "option '--" + ::luzo::_rt::shownText(name) + "' is ambiguous";
        }
        if (longOne && found == nullptr) {
            return head + "unrecognized option '" + ::luzo::_rt::shownText(argument) + "'";
        }
        if (longOne) {
            const bool unwanted = found->has_arg == no_argument && equals != std::string::npos;
            return head + "option '--" + found->name +
                   (unwanted ? "' doesn't allow an argument" : "' requires an argument");
        }
    }
    const char letter[2] = {static_cast<char>(optopt), '\0'};
    const std::string shownLetter = ::luzo::_rt::shownText(letter);
    const char* at = optopt != 0 && optopt != ':' ? std::strchr(shortOptions, optopt) : nullptr;
    if (at != nullptr && at[1] == ':') return head + "option requires an argument -- '" + shownLetter + "'";
    return head + "invalid option -- '" + shownLetter + "'";
}

}  // namespace _kiv::_cli::_common
