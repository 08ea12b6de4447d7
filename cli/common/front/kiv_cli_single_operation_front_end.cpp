/*
 * Runs a program that performs one operation, from its arguments to its exit status. run scans the
 * options, answers help and version, loads the configuration, starts the runtime, takes the
 * operands, fills the command, claims the output record and ends in _runCommand. The scanning and
 * loading steps return GO_ON to continue, or the exit status that ends the run. The program object
 * supplies texts, option table, operands and command; it reports a bad operand through
 * OperandReport, so it needs no knowledge of the command name. options_ and configuration_ are set
 * along the way, which fixes the order of the steps.
 */
#include "cli/common/front/kiv_cli_single_operation_front_end.h"

#include <strings.h>

#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

#include "cli/common/front/kiv_cli_single_operation_operand_program.h"
#include "cli/common/kiv_cli_target_file_path.h"
#include "cli/common/kiv_cli_utility.h"
#include "cli/common/prop/kiv_cli_client_command_properties.h"
#include "cli/common/prop/kiv_cli_including_configuration_properties.h"
#include "cli/common/prop/kiv_cli_property_exception.h"
#include "foundation/cutil/luzo_umask.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "foundation/rt/luzo_system.h"
#include "foundation/rt/reasons.h"
#include "foundation/rt/shown_text.h"
#include "node/kivn_failed_file_detail.h"
#include "runtime/log/kiv_cli_terminal_log.h"

namespace _kiv::_cli::_common {

using prop::KivCLIClientCommandProperties;

namespace {

constexpr int GO_ON = KivCLISingleOperationFrontEnd::GO_ON;

// The front end's side of an operand refusal: its lines begin with the command name.
class OperandReport : public KivCLIOperandReport {
public:
    OperandReport(const std::string& name, const std::string& component) : name_(name), component_(component) {}

    int refuse(const char* text, const std::string& operand, const ::luzo::_rt::LuzoException& cause,
               int status) override {
        _KIV_CLITerminalLog(true, "%s: %s : '%s'", name_.c_str(), text, ::luzo::_rt::shownText(operand).c_str());
        KivCLIFrontEnd::logException(component_.c_str(), name_ + ": " + text + " : '" + operand + "' ", cause);
        // The status is handed back unchanged, so a caller can report and leave in one return
        // statement.
        return status;
    }
    // For refusals without an operand to quote, such as a missing one. There is no exception
    // behind them, so a plain log line is written.
    int refuse(const char* text, int status) override {
        _KIV_CLITerminalLog(true, "%s: %s", name_.c_str(), text);
        _LUZOLogInfo(component_.c_str(), 0, __LINE__, "%s: %s", name_.c_str(), text);
        return status;
    }

private:
    // Both are references, so the strings must outlive the report; the front end passes its own
    // name and the program's component text.
    const std::string& name_;
    const std::string& component_;
};

// Set once, before the run, by showEachFailedFile, which alone hands showFailedFile on.
const KivCLISingleOperationProgram* SHOWING = nullptr;
// A copy, because the callback is a plain function that carries no state and runs after
// showEachFailedFile has returned.
std::string SHOWN_PROGRAM;

// Works on a copy of the detail, since the program may rewrite the name in it and the noted one is
// const. When the utility returns an empty line, nothing is printed.
void showFailedFile(const ::_kiv::reason::FailureDetail& noted) {
    ::_kiv::reason::FailureDetail detail = noted;
    std::string to;
    // The result is not looked at, because the line is built with or without a new name.
    SHOWING->renameFailedFile(detail, to);
    const std::string line = KivCLIUtility::getFailureDetailLine(SHOWN_PROGRAM, detail, to);
    if (!line.empty()) _KIV_CLITerminalLine(true, line.c_str());
}

}  // namespace

KivCLIOperandReport::~KivCLIOperandReport() = default;

int KivCLIOperandReport::refuseLocal(const std::string& noun, const std::string& operand) {
    // Nothing was thrown on the way here, so a cause is made up for the log entry that refuse
    // writes.
    const ::luzo::_rt::LuzoIllegalArgumentException cause(CLAZZ, __LINE__, "The path names no server.");
    return refuse((noun + " must be written [USER@]HOST[:PORT]:PATH").c_str(), operand, cause,
                  KivCLISingleOperationFrontEnd::STATUS_USAGE);
}

// Parses the operand on trial and tells whether it points to a server but has nothing after the
// colon. allowHost is false, so a bare word is not read as a host here.
bool KivCLIOperandReport::namesEmptyRemotePath(const std::string& operand) {
    try {
        const TargetFilePath path(operand, 0, false, true);
        return (path.isRemote() || path.isRemoteIndicated()) && path.GetTargetPath().empty();
    } catch (const ::luzo::_rt::LuzoException&) {
        // An operand that cannot be parsed is not called empty; the real parse in takeOperands
        // fails on it again and reports the cause.
        return false;
    }
}

int KivCLIOperandReport::refuseEmptyPath(const std::string& noun, const std::string& operand) {
    const ::luzo::_rt::LuzoIllegalArgumentException cause(CLAZZ, __LINE__, "The path names no file.");
    return refuse(("empty " + noun).c_str(), operand, cause, KivCLISingleOperationFrontEnd::STATUS_USAGE);
}

KivCLISingleOperationProgram::~KivCLISingleOperationProgram() = default;

bool KivCLISingleOperationProgram::renameFailedFile(::_kiv::reason::FailureDetail&, std::string&) const {
    // False tells _runCommand to leave the noted failure as it is.
    return false;
}

void KivCLISingleOperationProgram::showEachFailedFile(const std::string& program) {
    // The name and the program are stored before the callback is registered, because
    // showFailedFile dereferences SHOWING without a check. The program object must therefore live
    // as long as failures can be noted.
    SHOWN_PROGRAM = program;
    SHOWING = this;
    ::_kiv::node::kivnSetFailedFileLine(&showFailedFile);
}

const char* KivCLISingleOperationProgram::getNameOfLetter(int letter) const {
    // Short options are turned into long names, so updateOption has one kind of name to deal with.
    return KivCLIClientCommandProperties::findLongOptName(getLongOptions(), letter);
}

// Takes the operands from left to right and stops at the first one refused; sources taken before
// it stay in the program.
int KivCLISingleOperationProgram::takeOperands(const std::vector<std::string>& operands,
                                               KivCLIOperandReport& report) {
    const KivCLISingleOperationTexts& texts = getTexts();
    // An empty source word gives "path", and the word "source" gives "source path".
    const std::string sourceNoun = texts.sourceWord.empty() ? "path" : texts.sourceWord + " path";
    for (size_t i = 0; i < operands.size(); ++i) {
        // With a, b and c, the first two are sources and c is the destination. A lone operand
        // would count as the destination too, which is why _takeSourcesAndDestination handles that
        // case itself.
        const bool destination = texts.lastOperandIsDestination && i + 1 == operands.size();
        const std::string noun = destination ? "destination path" : sourceNoun;
        // Without --host a bare word may name a server; with it, the server is known and the word
        // is a path.
        const bool allowHost = !canApplyRemoteHost();
        // Where the last operand is the destination every operand names a file; else the first
        // may name the server alone.
        if ((i > 0 || texts.lastOperandIsDestination) && KivCLIOperandReport::namesEmptyRemotePath(operands[i])) {
            return report.refuseEmptyPath(noun, operands[i]);
        }
        try {
            if (destination) {
                setDestination(operands[i], allowHost);
            } else {
                addSource(operands[i], allowHost);
            }
        } catch (const ::luzo::_rt::LuzoIllegalArgumentException& e) {
            // A malformed operand is a usage error, other failures count as setup errors. This
            // handler has to stand before the general one, which would catch the exception as
            // well.
            return report.refuse(("invalid " + noun).c_str(), operands[i], e,
                                 KivCLISingleOperationFrontEnd::STATUS_USAGE);
        } catch (const ::luzo::_rt::LuzoException& e) {
            return report.refuse(("loading " + noun + " failed").c_str(), operands[i], e,
                                 KivCLISingleOperationFrontEnd::STATUS_SETUP);
        }
    }
    // The first source names the server of the run.
    if (!operands.empty() && !canApplyRemoteHost() && !isFirstSourceRemote()) {
        // This check waits until the loop is done, so a malformed operand is reported before a
        // missing server. With --host it does not apply, as plain paths are then expected.
        return report.refuseLocal(sourceNoun, operands.front());
    }
    return GO_ON;
}

int KivCLISingleOperationOperandProgram::_takeSourcesAndDestination(const std::vector<std::string>& operands,
                                                                     KivCLIOperandReport& report) {
    // Adds two rules to the general loop: a lone operand is a source, and without --host the
    // destination must lie on the first source's server.
    const KivCLISingleOperationTexts& texts = getTexts();
    if (operands.size() != 1) {
        // The qualified name picks the general loop even where a derived class overrides
        // takeOperands.
        const int status = KivCLISingleOperationProgram::takeOperands(operands, report);
        // With --host the operands get their server later, so there is nothing to compare. An
        // empty list passes as well, because run reports it through findMissingOperand.
        if (status != GO_ON || operands.empty() || canApplyRemoteHost()) return status;
        const TargetFilePath& first = _operandOptions().getFirstSource();
        const TargetFilePath& destination = _operandOptions().getDestination();
        if (destination.isLocalSpecified()) return GO_ON;
        // A bare word ("dir") reads as a host without a path: the ':' was left out.
        const bool elsewhere = destination.isRemote() && !destination.GetTargetPath().empty() &&
                               (::strcasecmp(destination.GetRemoteHost().c_str(), first.GetRemoteHost().c_str()) != 0 ||
                                destination.GetRemotePort() != first.GetRemotePort());
        // Two forms pass: :PATH, which takes the first source's host later on, and HOST:PATH that
        // agrees with that host and port. What is left is refused with one of the two texts below.
        if (destination.isRemoteIndicated() ||
            (destination.isRemote() && !destination.GetTargetPath().empty() && !elsewhere)) {
            return GO_ON;
        }
        const ::luzo::_rt::LuzoIllegalArgumentException cause(CLAZZ, __LINE__,
                                                              "The destination is not on the first source's host.");
        const std::string text = elsewhere ? "destination path is on another host than the " + texts.sourceWord
                                           : "destination path must be written :PATH on the host of the " +
                                                 texts.sourceWord;
        return report.refuse(text.c_str(), operands.back(), cause, KivCLISingleOperationFrontEnd::STATUS_USAGE);
    }
    // One operand alone names what to work on, never the destination.
    try {
        // The destination stays unset, so findMissingOperand can still name it as missing if the
        // program requires one.
        addSource(operands.front(), !canApplyRemoteHost());
    } catch (const ::luzo::_rt::LuzoIllegalArgumentException& e) {
        return report.refuse(("invalid " + texts.sourceWord + " path").c_str(), operands.front(), e,
                             KivCLISingleOperationFrontEnd::STATUS_USAGE);
    } catch (const ::luzo::_rt::LuzoException& e) {
        return report.refuse(("loading " + texts.sourceWord + " path failed").c_str(), operands.front(), e,
                             KivCLISingleOperationFrontEnd::STATUS_SETUP);
    }
    return GO_ON;
}

void KivCLISingleOperationProgram::addSource(const std::string&, bool) {
    // A program whose operands go through takeOperands has to override this and setDestination.
    // Reaching a default is an error in the program, not in the user's input.
    throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__);
}

void KivCLISingleOperationProgram::setDestination(const std::string&, bool) {
    throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__);
}

// Returns a pointer into the program's texts, or null when the operands are complete. An empty
// missingDestinationOperand means that the program does not insist on a destination, so its
// absence is not reported.
const std::string* KivCLISingleOperationProgram::findMissingOperand() const {
    const KivCLISingleOperationTexts& texts = getTexts();
    if (getNumberOfSources() == 0) return &texts.missingOperand;
    if (!texts.missingDestinationOperand.empty() && !hasDestination()) return &texts.missingDestinationOperand;
    return nullptr;
}

KivCLISingleOperationFrontEnd::KivCLISingleOperationFrontEnd(KivCLISingleOperationProgram& program,
                                                             KivCLIRuntime& runtime)
    : program_(program), runtime_(runtime) {}

void KivCLISingleOperationFrontEnd::_errorLine(const char* text) const {
    _KIV_CLITerminalLog(true, "%s: %s", name_.c_str(), text);
}

void KivCLISingleOperationFrontEnd::_errorLineWithLog(const char* text, const ::luzo::_rt::LuzoException& e) const {
    // The terminal shows the text alone; the details of the exception go to the log.
    _errorLine(text);
    KivCLIFrontEnd::logException(program_.getTexts().component.c_str(), name_ + ": " + text + " ", e);
}

int KivCLISingleOperationFrontEnd::run(int argc, char** argv) {
    const KivCLISingleOperationTexts& texts = program_.getTexts();
    // A caller may pass an empty argument vector or a null first entry; messages then begin with
    // the component name.
    name_ = argc > 0 && argv[0] != nullptr ? argv[0] : texts.component;
    KIVCLITerminalLogSetProgramName(name_.c_str());
    Luzo_umask_save();
    KIVCLITerminalLogHandlerSetup();
    // Standard output carries the operation's result alone (dir=$(kivpwd H)).
    KIVCLITerminalLogHandlerSetNoticesToStderr(true);
    runtime_.init();
    KivCLIUtility::initPrefix(texts.defaultCommandPath);
    // Has to come before the scan, whose updateOption calls need the options to exist.
    options_ = &program_.createOptions();

    int status = _scanOptions(argc, argv);
    if (status != GO_ON) return status;

    // Help, version and the list of configuration keys are answered before the configuration is
    // read, so a broken configuration file cannot block them.
    if (options_->isHelp()) {
        std::puts(program_.getHelpText(options_->getHelpCount() >= 2).c_str());
        return STATUS_DONE;
    }
    if (KivCLIUtility::needsToPrintJustApplicationVersion(*options_)) {
        KivCLIUtility::printApplicationVersion(*options_, texts.title, texts.version, texts.platform);
        return STATUS_DONE;
    }
    if (options_->getShowConfigOptions() > 0) {
        KivCLIUtility::printConfigurationOptionNames(program_.getConfigurationOptionNames());
        return STATUS_DONE;
    }
    if (const std::string problem = KivCLIFrontEnd::workingDirectoryProblem(); !problem.empty()) {
        _errorLine(problem.c_str());
        return texts.setupFailureStatus;
    }

    status = _loadConfiguration();
    if (status != GO_ON) return status;

    if (!KivCLIFrontEnd::startupRuntime(runtime_, name_, *options_, *configuration_, true)) return STATUS_RUNTIME;

    status = _loadOperands(argc, argv);
    if (status != GO_ON) return status;

    // The test ends the run after the operands were parsed, so a malformed operand is still
    // reported. A missing one is not, since that check comes further down.
    if (options_->isConfigtest()) {
        KivCLIUtility::printRunConfiguration(*options_, *configuration_, texts.title, texts.version, texts.platform);
        return STATUS_DONE;
    }
    if (KivCLIUtility::needsToPrintSystemInformationOrRunHostBenchmark(*options_)) {
        KivCLIUtility::printSystemInformationOrRunHostBenchmark(
            *options_, *configuration_, configuration_->getMaxSendRate(), configuration_->getMaxReceiveRate(),
            texts.title, texts.version, texts.platform);
        return STATUS_DONE;
    }

    // Stands below the modes that work without operands, such as the configuration test and the
    // host benchmark.
    if (const std::string* missing = program_.findMissingOperand()) {
        return OperandReport(name_, texts.component).refuse(missing->c_str(), STATUS_USAGE);
    }

    try {
        program_.setupCommandProperties();
    } catch (const ::luzo::_rt::LuzoIllegalArgumentException& e) {
        _errorLineWithLog("setup input properties : Invalid input", e);
        // The setup may have stopped halfway, so what it created is released on the failing paths
        // too.
        program_.deleteCommandProperties();
        return STATUS_USAGE;
    } catch (const ::luzo::_rt::LuzoException& e) {
        _errorLineWithLog("setting up input properties failed", e);
        program_.deleteCommandProperties();
        return texts.setupFailureStatus;
    }

    // Held until the process ends: the record is the run's own from its first line to its EXIT.
    const std::string refusal = recordClaim_.claimRecordOf(*options_, program_.getLongOptions());
    // The text is filled when another run holds the lock. A record that could not be opened or
    // locked for another reason gives an empty text, and the run goes on without the claim.
    if (!refusal.empty()) {
        program_.deleteCommandProperties();
        return OperandReport(name_, texts.component).refuse(refusal.c_str(), STATUS_USAGE);
    }

    KivCLIFrontEnd::setTerminationHandler();
    return _runCommand();
}

int KivCLISingleOperationFrontEnd::_scanOptions(int argc, char** argv) {
    const KivCLISingleOperationTexts& texts = program_.getTexts();
    const struct option* table = program_.getLongOptions();
    // The options' values, their secrets overwritten once the scan no longer reads them.
    std::vector<std::pair<std::string, char*>> given;
    // The destructor does the wiping, so it happens on the error returns as well. It must be
    // declared after given, which then still exists when the destructor runs. The pointers lead
    // into argv itself, so an option value needed later has to be copied by updateOption.
    struct WipeSecrets {
        std::vector<std::pair<std::string, char*>>& values;
        ~WipeSecrets() {
            for (const auto& [option, value] : values) KivCLIFrontEnd::wipeSecretOf(option, value);
        }
    } wipe{given};

    optind = 0;  // a full restart of the scanner, also for a second run in one process
    opterr = 0;  // its complaints are written here, with what the user typed shown safely
    int index = -1;
    for (;;) {
        const int result = getopt_long(argc, argv, texts.shortOptions.c_str(), table, &index);
        if (result == -1) break;
        const int longIndex = index;
        // getopt_long writes the index for a long option and leaves it alone for a short one. The
        // reset keeps the index of an earlier option from being taken for the current one.
        index = -1;
        // A long option whose table entry holds 0 as its value arrives here; one that holds a
        // letter comes back as that letter and takes the path at the end of the loop.
        if (result == 0) {
            const char* name = KivCLIClientCommandProperties::findLongOptNameByIndex(table, longIndex);
            if (name == nullptr) {
                _KIV_CLITerminalLog(true, "%s: %s -- %s", name_.c_str(), "invalid option.", "");
                return STATUS_USAGE;
            }
            const std::string option = name;
            if (optarg != nullptr) given.emplace_back(option, optarg);
            try {
                program_.updateOption(name, optarg);
            } catch (const ::luzo::_rt::LuzoException& e) {
                // The message of a refused value may quote what was typed. For the password and
                // the access hash it is therefore held back, and the general line names just the
                // option.
                const auto* refused = dynamic_cast<const prop::KivCLIRefusedValueException*>(&e);
                if (refused != nullptr && option != KivCLIClientCommandProperties::PASSWORD_ &&
                    option != KivCLIClientCommandProperties::ACC_HASH_) {
                    _KIV_CLITerminalLog(true, "%s: %s", name_.c_str(),
                                        ::luzo::_rt::shownText(refused->getMessage()).c_str());
                } else {
                    _KIV_CLITerminalLog(true, "%s: %s -- %s", name_.c_str(), "invalid value of option", name);
                }
                return STATUS_USAGE;
            }
            continue;
        }
        // getopt_long reports a missing argument as ':' instead of '?' when the short option
        // string begins with a colon, so both are handled alike.
        if (result == '?' || result == ':') {
            _KIV_CLITerminalLog(
                true, "%s",
                KivCLIFrontEnd::scanComplaint(name_, argc, argv, table, texts.shortOptions.c_str()).c_str());
            return STATUS_USAGE;
        }
        const char* name = program_.getNameOfLetter(result);
        if (name == nullptr) return STATUS_USAGE;
        try {
            program_.updateOption(name, optarg);
        } catch (const ::luzo::_rt::LuzoException&) {
            return STATUS_USAGE;
        }
    }
    return GO_ON;
}

int KivCLISingleOperationFrontEnd::_loadConfiguration() {
    const KivCLISingleOperationTexts& texts = program_.getTexts();
    switch (KivCLIFrontEnd::loadConfiguration(name_, *options_, texts.prefixedConfPath, texts.homeConfPath,
                                              [this]() -> prop::KivCLIIncludingConfigurationProperties& {
                                                  // The object is created from within
                                                  // loadConfiguration, and its address is kept for the
                                                  // later steps. run dereferences configuration_ after
                                                  // GO_ON, which is returned for LOADED alone.
                                                  configuration_ = &program_.createConfiguration();
                                                  return *configuration_;
                                              })) {
        case KivCLIFrontEnd::ConfigurationLoad::LOADED:
            return GO_ON;
        case KivCLIFrontEnd::ConfigurationLoad::FAILED:
            return STATUS_SETUP;
        case KivCLIFrontEnd::ConfigurationLoad::INVALID_INPUT:
        case KivCLIFrontEnd::ConfigurationLoad::REJECTED:
            break;
    }
    // Invalid input and rejected settings share this status, while a load that failed counts as a
    // setup error.
    return STATUS_CONFIGURATION;
}

int KivCLISingleOperationFrontEnd::_loadOperands(int argc, char** argv) {
    const KivCLISingleOperationTexts& texts = program_.getTexts();
    try {
        // Must precede takeOperands, because adding a source to the single-operation options
        // without a list raises an illegal-state exception.
        program_.setupSourceList();
    } catch (const ::luzo::_rt::LuzoException&) {
        _errorLine("setting up source list failed");
        return STATUS_USAGE;
    }

    // optind was left by _scanOptions at the first operand, so no other getopt scan may run in
    // between.
    const std::vector<std::string> operands(argv + optind, argv + argc);
    OperandReport report(name_, texts.component);
    const int status = program_.takeOperands(operands, report);
    if (status != GO_ON) return status;

    // Every run reaches a server; one whose operands name no port goes to the default port, which
    // a bad environment variable would silently turn into the built-in one.
    bool portNamed = false;
    for (const std::string& operand : operands) {
        try {
            // Parsed a second time, with 0 as the default port, just to see whether a port was
            // written: h:2222:/a sets portNamed, h:/a does not. One such operand is enough to skip
            // the check of the default port.
            const TargetFilePath parsed(operand, 0, true, true);
            portNamed = portNamed || (parsed.isRemote() && !parsed.isDefaultPort());
        } catch (const ::luzo::_rt::LuzoException&) {
            // The program has taken its operands; this one only looks for a port.
        }
    }
    try {
        if (!portNamed) options_->checkDefaultPort();
    } catch (const prop::KivCLIRefusedValueException& e) {
        _errorLineWithLog(::luzo::_rt::shownText(e.getMessage()).c_str(), e);
        return STATUS_USAGE;
    }

    // Incomplete operands are passed over here without a message; run reports them through
    // findMissingOperand after the modes that need none.
    if (program_.getNumberOfSources() > 0 && (!texts.lastOperandIsDestination || program_.hasDestination())) {
        try {
            // The two lines are not alternatives. With --host and a first source that names its
            // server, both run, and the option is applied second.
            if (program_.isFirstSourceRemote()) program_.applySourceHostAndPort();
            if (program_.canApplyRemoteHost()) program_.applyRemoteHostAndPort();
        } catch (const ::luzo::_rt::LuzoException& e) {
            _errorLineWithLog("application of host and port failed", e);
            return STATUS_USAGE;
        }
    }
    return GO_ON;
}

int KivCLISingleOperationFrontEnd::_runCommand() {
    // Handed to createCommand and read again after the run. As a local of this method it outlives
    // the command, which is deleted before the return.
    KivCLIConnectionRecord connection;
    int result = STATUS_DONE;
    uint16_t reason = 0;
    // Separates a setup failure, which has already been reported, from a run whose reason still
    // needs a line.
    bool ran = false;
    try {
        program_.createCommand(runtime_, connection);
    } catch (const ::luzo::_rt::LuzoIllegalArgumentException& e) {
        _errorLineWithLog("application setup failed : Invalid input", e);
        result = STATUS_USAGE;
    } catch (const ::luzo::_rt::LuzoException& e) {
        _errorLineWithLog("application setup failed", e);
        result = STATUS_SETUP;
    }
    // STATUS_DONE is still in place when createCommand did not throw.
    if (result == STATUS_DONE) {
        ran = true;
        try {
            program_.execute();
            // Exit code and reason are fetched while the command exists, as deleteCommand further
            // down ends it.
            result = program_.getExitCode();
            reason = program_.getReason();
        } catch (const ::luzo::_rt::LuzoException& e) {
            _errorLineWithLog("application unexpectedly stopped", e);
            program_.abortCommand(reason::GENERAL_ERROR);
            result = STATUS_EXECUTION_FAILED;
            reason = 0;
        }
    }
    // A noted cause takes the place of the general text for a connection reason. If the failure
    // was already reported, this branch prints nothing and the other one is skipped too, so the
    // user does not read it twice.
    if (ran && KivCLIConnectionRecord::isConnectionReason(reason) && !connection.getFailureCause().empty()) {
        // The real cause (a name that does not resolve, an unreachable network), not the table's.
        if (!connection.isFailureReported()) {
            _KIV_CLITerminalLog(true, "%s: connect to host %s port %u : %s", name_.c_str(),
                                connection.getHostname().c_str(), static_cast<unsigned>(connection.getPort()),
                                connection.getFailureCause().c_str());
        }
    } else if (ran) {
        // A failed file already named on its own line is not named again.
        const bool shown = ::_kiv::reason::wasFailureShown(reason);
        // The detail is edited as a local value; clearing and noting it anew puts the renamed one
        // in place of the stored one.
        std::optional<::_kiv::reason::FailureDetail> detail = ::_kiv::reason::peekFailureDetail();
        std::string to;
        // The detail must belong to the reason of this run and carry a name. One noted for a
        // different reason would put the wrong file into the message.
        if (detail.has_value() && detail->reason == reason && !detail->name.empty() &&
            program_.renameFailedFile(*detail, to)) {
            ::_kiv::reason::clearFailureDetail();
            ::_kiv::reason::noteFailureDetail(*detail);
        } else if (::_kiv::reason::isFailure(reason) && !detail.has_value()) {
            // A failure that named no file: the program may know the operand it concerns.
            ::_kiv::reason::FailureDetail unnamed;
            // The reason is filled in so that the program can choose the operand by it. If the
            // name stays empty, nothing is noted.
            unnamed.reason = reason;
            if (program_.renameFailedFile(unnamed, to) && !unnamed.name.empty()) {
                ::_kiv::reason::clearFailureDetail();
                ::_kiv::reason::noteFailureDetail(unnamed);
            }
        }
        // The renaming above takes place even when the failure was already shown; just the line is
        // left out. to is empty unless renameFailedFile filled it.
        if (!shown) {
            KivCLIUtility::logReason(name_, connection.getHostname(), connection.getPort(), reason, to);
        }
    }

    // The command goes before the properties it was set up with, and both go before the runtime is
    // cleaned up. This point is also reached after createCommand has thrown, so deleteCommand must
    // cope with a command that was not completed.
    program_.deleteCommand();
    program_.deleteCommandProperties();
    try {
        runtime_.releaseRecordContext();
    } catch (const ::luzo::_rt::LuzoException&) {
        // The run is over; a record context that cannot be released changes nothing of its result.
    }
    runtime_.cleanUp();
    return result;
}

}  // namespace _kiv::_cli::_common
