#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "foundation/rt/reasons.h"

namespace luzo::_rt {
class LuzoException;
}

namespace kiv {
class KivLogRollingConfiguration;
}

struct option;

namespace _kiv::_cli::_common {

namespace prop {
class KivCLIClientCommandProperties;
class KivCLIClientConfigurationProperties;
class KivCLIIncludingConfigurationProperties;
}  // namespace prop

// What a front end hands the library when it acquires the run's record context.
struct KivCLIRecordSettings {
    bool multiRun = false;
    std::string multiRunRecordPath;
    std::string multiRunOutputSwitch;
    std::string statLogPath;
    bool applicationStatLog = false;
    bool transportStatLog = false;
    uint32_t transportStatLogAmountOfCache = 0;
    bool kivOutGiven = false;
    std::string kivOutPath;
    bool kivOutTimestamp = false;
};

// What a front end hands the library to configure its diagnostic log.
struct KivCLILoggingSettings {
    std::string path;
    int32_t level = 0;
    // Read only during the call; null for no rolling.
    const ::kiv::KivLogRollingConfiguration* rolling = nullptr;
    bool investigation = false;
    bool multiRunOutputSwitchThrough = false;
    bool multiRunOutputSwitchSet = false;
};

// What a front end hands the library's counted start-up.
struct KivCLIStartUpSettings {
    uint64_t maxConcurrentThread = 0;
    bool assignThreadUDPTransport = false;
    bool qwtpVerboseLog = false;
    bool kivOutGiven = false;
    bool investigation = false;
    std::string logPath;
    uint32_t getGrRMaxBufferSize = 0;
    uint32_t getPwRMaxBufferSize = 0;
};

// The library's lifecycle as the front ends call it; the program binds it to the library, tests
// to a recording double. The record context of the run lives behind it. The library's binding
// raises what KivLibrary raises (LuzoIllegalStateException before init, the resume-file conflict
// of validateDisableOutputLogging).
class KivCLIRuntime {
public:
    virtual ~KivCLIRuntime();
    virtual void init() = 0;
    virtual void validateDisableOutputLogging(bool kivOutGiven, const std::string& path) = 0;
    virtual void acquireRecordContext(const KivCLIRecordSettings& settings) = 0;
    virtual void configureApplicationLogging(const KivCLILoggingSettings& settings) = 0;
    virtual void startUp(const KivCLIStartUpSettings& settings) = 0;
    // Nothing when no record context is held.
    virtual void releaseRecordContext() = 0;
    virtual void cleanUp() = 0;
};

// The host and port of the last connection attempt of a command, which the failure line of a
// refused or busy server names, and the lines of a failed connect.
class KivCLIConnectionRecord {
public:
    // Each channel of a session connects on its own thread, and all of them tell the one record.
    std::string getHostname() const {
        const std::lock_guard<std::mutex> lock(mutex_);
        return hostname_;
    }
    uint16_t getPort() const {
        const std::lock_guard<std::mutex> lock(mutex_);
        return port_;
    }
    // A preparing or connecting connection: remembered when it names a host.
    void onConnecting(const std::string& hostname, uint16_t port);
    // Two lines while the compatible log is set up; errorNumber 0 or below reads "Connection refused".
    void onConnectFailed(const std::string& program, const std::string& hostname, uint16_t port,
                         int32_t errorNumber);
    // A name that does not resolve: no connection is tried, so the line names the host, the port
    // and the resolver's own text for resolverCode (a getaddrinfo result).
    void onResolutionFailed(const std::string& program, const std::string& hostname, uint16_t port,
                            int32_t resolverCode);
    // True once a failed connection or resolution has been named with its cause: the reason line of
    // a busy or refusing server would only repeat it, with a cause it does not know.
    bool isFailureReported() const {
        const std::lock_guard<std::mutex> lock(mutex_);
        return failureReported_;
    }
    // The cause of the last failed connection or resolution, empty while none failed.
    std::string getFailureCause() const {
        const std::lock_guard<std::mutex> lock(mutex_);
        return cause_;
    }
    static bool isConnectionReason(uint16_t reason) {
        return reason == reason::BUSY || reason == reason::CONNECTION_REFUSED;
    }

private:
    void _remember(const std::string& hostname, uint16_t port);

    mutable std::mutex mutex_;
    std::string hostname_;
    uint16_t port_ = 0;
    bool failureReported_ = false;
    std::string cause_;
};

// The pieces every program's front end shares: the exception rule, the termination handler,
// the diagnostic log path and the runtime start.
class KivCLIFrontEnd {
public:
    static constexpr const char* CLAZZ = "_kiv::_cli::_common::KivCLIFrontEnd";

    // The exception rule: one log line of the component, the full text at DEBUG while the log
    // threshold is TRACE or DEBUG, else the message text at INFO; prefix comes before it.
    static void logException(const char* component, const std::string& prefix, const ::luzo::_rt::LuzoException& e);
    // Stores the signal number for the end point to poll, and nothing else.
    static void terminationHandler(int signum);
    static void setTerminationHandler();

    // Empty unless the configuration enables the diagnostic log; then the option's path, the
    // configuration's, or the default.
    static std::string getDiagnosticLogPath(const prop::KivCLIClientCommandProperties& options,
                                            const prop::KivCLIClientConfigurationProperties& configuration);
    // The runtime of one run: the WebSocket library's log, the record context, the diagnostic log
    // and the library's start-up. validateOutput is the single-operation programs' check of the
    // output record. On failure the error line "runtime setup failed" is written and false returned.
    static bool startupRuntime(KivCLIRuntime& runtime, const std::string& program,
                               const prop::KivCLIClientCommandProperties& options,
                               const prop::KivCLIClientConfigurationProperties& configuration, bool validateOutput);

    // Why the working directory cannot be told (removed while the shell stood in it, say), as the
    // refusal line's cause; empty when it can. The record and the logs are written there, and paths
    // are resolved against it.
    static std::string workingDirectoryProblem();

    // Overwrites a secret option value where it stands in the argument vector.
    static void wipeArgument(char* value);
    // Overwrites what the process list must not show of an option's value where it stands in the
    // argument vector: all of a password or access hash, the password inside a proxy; nothing of
    // the other options.
    static void wipeSecretOf(const std::string& option, char* value);

    // The option scanner's complaint about the argument it just refused ('?' or ':'), in the
    // scanner's own words, with what the user typed shown as the terminal shows names; the
    // programs scan with opterr 0 so that the scanner itself writes nothing raw.
    static std::string scanComplaint(const std::string& program, int argc, char* const* argv,
                                     const struct option* table, const char* shortOptions);

    // What loading the configuration files came to; each program answers it with its own status.
    enum class ConfigurationLoad { LOADED, INVALID_INPUT, FAILED, REJECTED };
    // Creates the configuration, reads the installed file, the one under the home directory and the
    // one the options name (which must exist), then applies the options' configuration options and
    // validates. The failure lines are written here, and the error a configuration records is
    // written to stderr with its file (REJECTED).
    static ConfigurationLoad loadConfiguration(
        const std::string& program, const prop::KivCLIClientCommandProperties& options,
        const std::string& prefixedPath, const std::string& homePath,
        const std::function<prop::KivCLIIncludingConfigurationProperties&()>& create);
};

}  // namespace _kiv::_cli::_common
