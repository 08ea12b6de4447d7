#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "cli/common/front/kiv_cli_front_end.h"
#include "cli/common/front/kiv_cli_record_claim.h"
#include "library/evt/kiv_session_events.h"

namespace kiv::command {
class KivTransferCommandProperties;
}

namespace _kiv::_cli::kivsync {

class KivCLISynchronizeCommandProperties;
class KivCLISynchronizeConfigurationProperties;

// The transfer command of one run as the front end drives it: the program binds it to the
// library's transfer command, tests to scripted results. Main thread only.
class KivCLISynchronizeCommandRunner {
public:
    virtual ~KivCLISynchronizeCommandRunner();
    // A command on the properties and the runtime's record context of this run, with the
    // authentication listener attached and its connection attempts reported to the record.
    virtual void createCommand(const ::kiv::command::KivTransferCommandProperties& properties,
                               ::kiv::evt::session::KivAuthenticationEventListener* authentication,
                               ::_kiv::_cli::_common::KivCLIConnectionRecord& connection) = 0;
    virtual void execute() = 0;
    virtual int getExitCode() const = 0;
    virtual uint16_t getReason() const = 0;
    virtual void abortCommand(uint16_t reason) = 0;
    // Nothing when no command exists.
    virtual void deleteCommand() = 0;
};

// Keeps the user name and pass phrase of a successful login in the transfer properties, so an
// automatic rerun logs in again without asking.
class KivCLITransferAuthenticationEventListener : public ::kiv::evt::session::KivAuthenticationEventListener {
public:
    static constexpr const char* CLAZZ = "_kiv::_cli::kivsync::KivCLITransferAuthenticationEventListener";

    // Neither is owned; options may be null.
    KivCLITransferAuthenticationEventListener(::kiv::command::KivTransferCommandProperties* properties,
                                              const KivCLISynchronizeCommandProperties* options)
        : properties_(properties), options_(options) {}
    ~KivCLITransferAuthenticationEventListener() override;

    void authenticationStarted(const ::kiv::evt::session::KivAuthenticationEvent&) override {}
    void authenticationCompleted(const ::kiv::evt::session::KivAuthenticationEvent& event) override;
    void authenticationFailed(const ::kiv::evt::session::KivAuthenticationEvent&) override {}

private:
    ::kiv::command::KivTransferCommandProperties* properties_;
    const KivCLISynchronizeCommandProperties* options_;
};

// kivsync from the command line to the exit status: options, early exits, configuration, the
// runtime, operands and checks, the transfer properties, the command loop with its automatic
// rerun, and the mapping of exit code and reason to the status.
class KivCLISynchronizeFrontEnd {
public:
    static constexpr const char* CLAZZ = "_kiv::_cli::kivsync::KivCLISynchronizeFrontEnd";
    // Seconds to wait before a rerun.
    using Sleep = std::function<void(uint32_t seconds)>;

    static constexpr int EXIT_USAGE = 181;
    static constexpr int EXIT_SETUP = 189;
    static constexpr int EXIT_EXECUTION_FAILED = 90;
    static constexpr int EXIT_SIGNALED = 99;

    KivCLISynchronizeFrontEnd(KivCLISynchronizeCommandRunner& runner, ::_kiv::_cli::_common::KivCLIRuntime& runtime,
                              Sleep sleep);
    ~KivCLISynchronizeFrontEnd();
    KivCLISynchronizeFrontEnd(const KivCLISynchronizeFrontEnd&) = delete;
    KivCLISynchronizeFrontEnd& operator=(const KivCLISynchronizeFrontEnd&) = delete;

    // The process exit status. Secret option values are overwritten in argv once held.
    int run(int argc, char** argv);

    // The reason line and the summary line of a run's end; the status.
    int toRsyncExitCodeLogging(int exitCode, uint16_t reason) const;

    ::_kiv::_cli::_common::KivCLIConnectionRecord& getConnectionRecord() { return connection_; }

private:
    // -1 to go on, else the exit status.
    int _scanOptions(int argc, char** argv);
    int _loadConfiguration();
    int _loadOperands(int argc, char** argv);
    int _checkOperandsAndOptions();
    int _setupProperties();
    void _commandLoop(KivCLITransferAuthenticationEventListener& authentication, int& exitCode, uint16_t& reason);
    bool _startupRuntime();
    // False when the loop is to end.
    bool _prepareRerun();
    void _printUsage() const;
    int _usage() const;
    int _unexplained() const;
    void _errorLine(const char* text) const;
    void _errorLineWithLog(const char* text, const ::luzo::_rt::LuzoException& e) const;
    void _refuse(const char* text) const;
    // Holds the run's output record file against a second run in the same directory; false,
    // with the refusal printed, when another run holds it. Multi-run records are each a run's own.
    bool _claimRecord();
    // For a push refused out of the server's area: the option ("--temp-dir", ...) and path of the
    // directory the refusal most likely concerns, or no option and the destination.
    std::pair<std::string, std::string> _refusedServerDirectory() const;
    // Where the receiving side of this host puts the files of --temp-dir; empty where that
    // cannot be judged before the run.
    std::string _localTemporaryDirectory(const std::string& temporary) const;

    KivCLISynchronizeCommandRunner& runner_;
    ::_kiv::_cli::_common::KivCLIRuntime& runtime_;
    Sleep sleep_;
    std::string name_;
    // The path of the remote operand a refusal of the server's document area concerns: the
    // destination's when it is on a server, else the first remote source's.
    std::string remotePath_;
    // The first source as a skipped directory is named: its last component, "." after a "/".
    std::string firstSourceName_;
    std::unique_ptr<KivCLISynchronizeCommandProperties> options_;
    std::unique_ptr<KivCLISynchronizeConfigurationProperties> configuration_;
    std::unique_ptr<::kiv::command::KivTransferCommandProperties> properties_;
    ::_kiv::_cli::_common::KivCLIConnectionRecord connection_;
    int operands_ = 0;
    // The last operand as typed: the destination, or the source a lone operand is.
    std::string lastOperand_;
    // Whether the destination is on a server (a push).
    bool destinationRemote_ = false;
    bool mightBeShortHelp_ = false;
    int mightBeShortHelpCount_ = 0;
    // A library start-up that no clean-up has undone yet.
    bool started_ = false;
    ::_kiv::_cli::_common::KivCLIRecordClaim recordClaim_;
};

}  // namespace _kiv::_cli::kivsync
