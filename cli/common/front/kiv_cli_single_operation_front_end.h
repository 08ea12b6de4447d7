#pragma once

#include <getopt.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cli/common/front/kiv_cli_front_end.h"
#include "cli/common/front/kiv_cli_record_claim.h"
#include "foundation/rt/failure_detail.h"

namespace _kiv::_cli::_common {

namespace prop {
class KivCLIClientCommandProperties;
class KivCLIIncludingConfigurationProperties;
}  // namespace prop

// The fixed texts of one single-operation program.
struct KivCLISingleOperationTexts {
    std::string defaultCommandPath;   // "/usr/local/bin/kivln"
    std::string prefixedConfPath;     // "/usr/local/etc/kiv/kivln.conf"
    std::string homeConfPath;         // "/.kiv/kivln.conf", after the home directory
    std::string title;                // "kivln client (kivln)"
    std::string version;
    std::string platform;
    std::string shortOptions;
    std::string component;            // of the front end's log lines
    // "target": "invalid target path", "loading target path failed"; empty: "invalid path".
    std::string sourceWord;
    // Whether the last operand is the destination; without one every operand is a source.
    bool lastOperandIsDestination = true;
    std::string missingOperand;       // "missing target operand"
    // Checked after the sources when not empty: "missing destination operand".
    std::string missingDestinationOperand;
    // The status of a failure other than invalid input while the command properties are filled.
    int setupFailureStatus = 189;
};

// How a program's operand step reports a refusal; each call writes the line and its log line
// and gives back the status to end the run with.
class KivCLIOperandReport {
public:
    static constexpr const char* CLAZZ = "_kiv::_cli::_common::KivCLIOperandReport";

    virtual ~KivCLIOperandReport();

    // "<name>: <text> : '<operand>'", logged with the cause.
    virtual int refuse(const char* text, const std::string& operand, const ::luzo::_rt::LuzoException& cause,
                       int status) = 0;
    // "<name>: <text>", logged at INFO level.
    virtual int refuse(const char* text, int status) = 0;
    // A path written as a local one where the run needs it on a server:
    // "<name>: <noun> must be written [USER@]HOST[:PORT]:PATH : '<operand>'", with the usage status.
    int refuseLocal(const std::string& noun, const std::string& operand);
    // A remote operand that names no file (":", "HOST:"): "<name>: empty <noun> : '<operand>'",
    // with the usage status, rather than dropped or sent. False for every other operand, those
    // that do not parse too (their own refusal follows).
    static bool namesEmptyRemotePath(const std::string& operand);
    int refuseEmptyPath(const std::string& noun, const std::string& operand);
};

// One program's part in the single-operation front end: its options, configuration, operands
// and command. The front end calls it on the main thread only.
class KivCLISingleOperationProgram {
public:
    static constexpr const char* CLAZZ = "_kiv::_cli::_common::KivCLISingleOperationProgram";

    virtual ~KivCLISingleOperationProgram();

    virtual const KivCLISingleOperationTexts& getTexts() const = 0;
    virtual const struct option* getLongOptions() const = 0;
    // The option name a short letter stands for; null when none.
    virtual const char* getNameOfLetter(int letter) const;
    virtual const std::string& getHelpText(bool detailed) const = 0;
    virtual std::vector<std::string> getConfigurationOptionNames() const = 0;

    // The program keeps what it creates until it is destroyed.
    virtual prop::KivCLIClientCommandProperties& createOptions() = 0;
    virtual void updateOption(const char* name, const char* value) = 0;
    virtual prop::KivCLIIncludingConfigurationProperties& createConfiguration() = 0;

    virtual void setupSourceList() = 0;
    virtual bool canApplyRemoteHost() const = 0;
    // The operands from the first one getopt_long left, in command-line order; -1 to go on, else
    // the exit status after a refusal reported through report. By default each goes to
    // addSource, the last to setDestination when the program has one, and a refusal reads
    // "invalid <source word> path" (181) or "loading <source word> path failed" (189), with
    // "destination" for the last; a first source written as a local one, where no host is given,
    // is refused through refuseLocal.
    virtual int takeOperands(const std::vector<std::string>& operands, KivCLIOperandReport& report);
    // Only reached through the default operand step: LuzoIllegalStateException unless the
    // program takes the operand.
    virtual void addSource(const std::string& operand, bool allowHost);
    virtual void setDestination(const std::string& operand, bool allowHost);
    virtual size_t getNumberOfSources() const = 0;
    virtual bool hasDestination() const = 0;
    // The text of a missing operand, null when none is missing: by default the missing operand
    // without a source, else the missing destination operand where the program asks for one.
    virtual const std::string* findMissingOperand() const;
    virtual bool isFirstSourceRemote() const = 0;
    virtual void applySourceHostAndPort() = 0;
    virtual void applyRemoteHostAndPort() = 0;

    // The public command properties, from the configuration and then the options.
    virtual void setupCommandProperties() = 0;
    virtual void deleteCommandProperties() = 0;
    // The command of the run, bound to the runtime's record context and reporting its
    // connection attempts to the record.
    virtual void createCommand(KivCLIRuntime& runtime, KivCLIConnectionRecord& connection) = 0;
    virtual void execute() = 0;
    virtual int getExitCode() const = 0;
    virtual uint16_t getReason() const = 0;
    virtual void abortCommand(uint16_t reason) = 0;
    virtual void deleteCommand() = 0;

    // The run's failure line as the program names its file: the serving side's answer names the
    // one path the request carried, where a link or a rename concerns two (the detail's name is
    // that path, escaped); to is a second file named after it. False keeps the detail as noted.
    // A failure that named no file comes with an empty name, which the program may fill.
    virtual bool renameFailedFile(::_kiv::reason::FailureDetail& detail, std::string& to) const;
    // Each failed file the run's last line does not name gets its own line as it fails, named as
    // renameFailedFile names it and beginning with program; for the program's one run in the process.
    void showEachFailedFile(const std::string& program);
};

// The start-up every single-operation program runs, from the command line to the exit status:
// options, help, version and option names, configuration, runtime, operands, configuration test
// and system information, the command properties, one command run and the clean-up.
class KivCLISingleOperationFrontEnd {
public:
    static constexpr const char* CLAZZ = "_kiv::_cli::_common::KivCLISingleOperationFrontEnd";

    // What an operand step returns to go on.
    static constexpr int GO_ON = -1;
    static constexpr int STATUS_DONE = 0;
    static constexpr int STATUS_EXECUTION_FAILED = 90;
    static constexpr int STATUS_USAGE = 181;
    static constexpr int STATUS_CONFIGURATION = 182;
    static constexpr int STATUS_SETUP = 189;
    static constexpr int STATUS_RUNTIME = 201;

    KivCLISingleOperationFrontEnd(KivCLISingleOperationProgram& program, KivCLIRuntime& runtime);

    // The process exit status. Secret option values are overwritten in argv after the scan.
    int run(int argc, char** argv);

private:
    // -1 to go on, else the exit status.
    int _scanOptions(int argc, char** argv);
    int _loadConfiguration();
    int _loadOperands(int argc, char** argv);
    int _runCommand();
    void _errorLine(const char* text) const;
    void _errorLineWithLog(const char* text, const ::luzo::_rt::LuzoException& e) const;

    KivCLISingleOperationProgram& program_;
    KivCLIRuntime& runtime_;
    std::string name_;
    prop::KivCLIClientCommandProperties* options_ = nullptr;
    prop::KivCLIIncludingConfigurationProperties* configuration_ = nullptr;
    KivCLIRecordClaim recordClaim_;
};

}  // namespace _kiv::_cli::_common
