/*
 * Runs the kivsync client from argument scan to process exit status. run() goes through a fixed
 * chain of steps, each giving back either GO_ON or the status to exit with, so the first failure
 * ends the program with its message already written. The chain fills options_, configuration_ and
 * properties_ in that order, and the command loop then creates, executes and deletes one command
 * per pass. With --auto-rerun the loop tears the runtime down, moves the record file aside and
 * starts again, while the authentication listener keeps the accepted credentials in properties_
 * for the next pass. At the end the library's exit code and reason are turned into an rsync-style
 * status and its closing line.
 */
#include "cli/kivsync/kiv_cli_synchronize_front_end.h"

#include <fcntl.h>
#include <getopt.h>
#include <openssl/crypto.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "cli/common/kiv_cli_target_file_path.h"
#include "cli/common/kiv_cli_utility.h"
#include "cli/common/prop/kiv_cli_property_exception.h"
#include "cli/kivsync/kiv_cli_synchronize_command_properties.h"
#include "cli/kivsync/kiv_cli_synchronize_configuration_properties.h"
#include "driver/kivd_utility.h"
#include "foundation/cutil/luzo_umask.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "foundation/rt/failure_detail.h"
#include "foundation/rt/luzo_system.h"
#include "foundation/rt/reasons.h"
#include "foundation/rt/shown_text.h"
#include "library/command/kiv_transfer_command_properties.h"
#include "library/spi/kiv_spi_refused_exception.h"
#include "node/kivn_end_point_utility.h"
#include "platform/kiv_platform.h"
#include "runtime/kiv_file.h"
#include "runtime/kiv_text.h"
#include "runtime/log/kiv_cli_terminal_log.h"
#include "runtime/log/kiv_log.h"
#include "security/interaction/handler/kivp_event_default_handlers.h"
#include "transfer/initiator/kivdi_transfer_output_listener_impl.h"
#include "transfer/kivd_transfer_rsync_compatible_log.h"

namespace _kiv::_cli::kivsync {

using ::_kiv::_cli::_common::KivCLIConnectionRecord;
using ::_kiv::_cli::_common::KivCLIFrontEnd;
using ::_kiv::_cli::_common::KivCLIRuntime;
using ::_kiv::_cli::_common::KivCLIUtility;
using ::_kiv::_cli::_common::prop::KivCLIClientCommandProperties;

namespace {

// Says that a step of run() succeeded and the next one may start. It must differ from every status
// a step can return, 0 included, since 0 means "done, exit with success", as after printing the
// help.
constexpr int GO_ON = -1;
// The component of every log line of the front end.
constexpr const char* COMPONENT = "kivsync";

// The first path goes to initPrefix and the next two to the configuration loader. HOME_CONF_PATH
// begins with a slash and names no home directory itself, so it is not usable as a path on its
// own.
constexpr const char* DEFAULT_COMMAND_PATH = "/usr/local/bin/kivsync";
constexpr const char* PREFIXED_CONF_PATH = "/usr/local/etc/kiv/kivsync.conf";
constexpr const char* HOME_CONF_PATH = "/.kiv/kivsync.conf";
constexpr const char* TITLE = "kivsync client (kivsync)";
constexpr const char* VERSION = "1.6.2_18";

// The number 1 is written into the text here and has to agree with STATUS_USAGE, which _usage()
// returns beside it. UNEXPLAINED_LINE instead takes its number through %d.
constexpr const char* USAGE_LINE = "kivsync error: syntax or usage error (code 1) [protocol=2.4.0]";
constexpr const char* UNEXPLAINED_LINE = "kivsync error: unexplained error (code %d) [client=1.6.2, protocol=2.4.0]";

// Both names are relative, so _prepareRerun() finds them in the working directory of the process.
constexpr const char* DEFAULT_OUTPUT = ".kiv.out";
constexpr const char* DEFAULT_PREVIOUS = ".kiv.prev";

// The first three reasons are the ones --auto-rerun acts on, through isRerunReason().
// REASON_ABORT_BY_FRONT_END is handed to the runner when execute() ends in an exception.
constexpr uint16_t REASON_SERVER_BUSY = ::_kiv::reason::BUSY;
constexpr uint16_t REASON_CONNECTION_REFUSED = ::_kiv::reason::CONNECTION_REFUSED;
constexpr uint16_t REASON_CONNECTION_UNAVAILABLE = ::_kiv::reason::NET_UNAVAIL;
constexpr uint16_t REASON_PROTOCOL_INCOMPATIBLE = ::_kiv::reason::INCOMPATIBLE_VERSION;
constexpr uint16_t REASON_ABORT_BY_FRONT_END = ::_kiv::reason::GENERAL_ERROR;

// Treated like EXIT_USAGE at the end of a run: the usage line is printed and the process exits
// with 1, not with 182.
constexpr int EXIT_CONFIGURATION = 182;
// The library's exit code of a run whose only result besides success is reason::FILE_SIZE_OVER_LIMIT.
constexpr int EXIT_SIZE_LIMIT_SKIPPED = 21;
// The library's exit code of a run whose only shortfall is deletions the --max-delete limit left
// undone; kivsync exits with the same number.
constexpr int EXIT_DELETION_LIMIT = 25;
// Statuses of the process itself, as opposed to the EXIT_ values, which are the library's codes
// and still pass through toRsyncExitCodeLogging().
constexpr int STATUS_USAGE = 1;
constexpr int STATUS_UNEXPLAINED = 255;

// Decides whether a finished run may be tried again. Success and all other failures answer false,
// which ends the command loop. Of the three, only the unavailable connection is counted against
// the trial limit later on.
bool isRerunReason(uint16_t reason) {
    return reason == REASON_SERVER_BUSY || reason == REASON_CONNECTION_REFUSED ||
           reason == REASON_CONNECTION_UNAVAILABLE;
}

// Reasons whose line the transfer writes as it goes, naming the entry: not repeated at the end,
// unless no line was written (a run that ended before it could name anything).
bool isSilentAtExit(uint16_t reason) {
    // The error line count matters for the four named reasons alone; wasFailureShown() is asked
    // for whatever reason is given. A denied file with 2 lines written is silent here, while the
    // same reason with 0 lines still gets its closing line unless it was shown already.
    return ((reason == reason::FILE_ACCESS_DENIED || reason == reason::DELETE_ERROR ||
             reason == reason::DIRECTORY_NOT_EMPTY || reason == reason::OPERATION_NOT_PERMITTED) &&
            KIVRsyncCompatLogHandlerGetErrorLines() > 0) ||
           ::_kiv::reason::wasFailureShown(reason);
}

}  // namespace

KivCLISynchronizeCommandRunner::~KivCLISynchronizeCommandRunner() = default;

// Drops the pointer without freeing anything: the properties belong to the front end, which has to
// keep them alive as long as this listener.
KivCLITransferAuthenticationEventListener::~KivCLITransferAuthenticationEventListener() { properties_ = nullptr; }

// Keeps the username and passphrase of a completed authentication in the command properties, so
// that the next pass of --auto-rerun builds its command with them and need not ask again. Without
// --auto-rerun nothing is stored, since no later run would use it.
void KivCLITransferAuthenticationEventListener::authenticationCompleted(
    const ::kiv::evt::session::KivAuthenticationEvent& event) {
    _LUZOLogDebug(COMPONENT, 0, __LINE__, "auth_evt::completed ...");
    const bool autoRerun = options_ != nullptr && options_->getAutoRerun();
    // An event without a username is passed over too, so credentials set earlier are not replaced
    // by an empty name. A missing passphrase does not stop the saving; it is taken as an empty
    // string below.
    if (properties_ == nullptr || options_ == nullptr || !autoRerun || event.getUsername().empty()) {
        _LUZOLogDebug(COMPONENT, 0, __LINE__,
                      "auth_evt::completed skipped [no_need_to_save] (props=%p, auto-rerun=%d, username_empty=%d, "
                      "passphrase=%d).",
                      static_cast<const void*>(options_), autoRerun ? 1 : 0, event.getUsername().empty() ? 1 : 0,
                      event.getPassphrase() != nullptr ? 1 : 0);
        return;
    }
    std::string passphrase = event.getPassphrase() != nullptr ? event.getPassphrase() : "";
    // Overwrites the local copy of the passphrase on every way out, the early return and an
    // exception included. It is declared after the string, so it is destroyed first, while the
    // buffer still exists. OPENSSL_cleanse is used because a plain memset before the end of a
    // lifetime may be optimised away.
    struct Wipe {
        std::string& text;
        ~Wipe() {
            if (!text.empty()) OPENSSL_cleanse(text.data(), text.size());
        }
    } wipe{passphrase};
    // Both parts have to match for the saving to be skipped; a new passphrase for the same user is
    // still stored.
    if (::_kiv::_rt::tcscmp(passphrase.c_str(), properties_->getPassphrase().c_str()) == 0 &&
        ::_kiv::_rt::tcscmp(event.getUsername().c_str(), properties_->getUsername().c_str()) == 0) {
        _LUZOLogDebug(COMPONENT, 0, __LINE__, "auth_evt::completed skipped [already_saved].");
        return;
    }
    // No exception leaves this callback. Failing to remember the credentials must not turn an
    // authentication that has succeeded into a failed run.
    try {
        properties_->setUsername(event.getUsername());
        properties_->setPassphrase(passphrase);
        _LUZOLogDebug(COMPONENT, 0, __LINE__, "auth_evt::completed saved.");
    } catch (const ::luzo::_rt::LuzoException&) {
        // The rerun then asks again, as the first run did.
    } catch (const std::exception& e) {
        _LUZOLogDebug(COMPONENT, 0, __LINE__, "Unexpected std::exception was caught.%s", e.what());
    } catch (...) {
        _LUZOLogDebug(COMPONENT, 0, __LINE__, "Unexpected something as exception was caught.");
    }
}

// name_ holds the component name until run() replaces it with argv[0]. The sleep callable is what
// the command loop waits with between reruns.
KivCLISynchronizeFrontEnd::KivCLISynchronizeFrontEnd(KivCLISynchronizeCommandRunner& runner, KivCLIRuntime& runtime,
                                                     Sleep sleep)
    : runner_(runner), runtime_(runtime), sleep_(std::move(sleep)), name_(COMPONENT) {}

KivCLISynchronizeFrontEnd::~KivCLISynchronizeFrontEnd() = default;

// An empty answer from claimRecordOf() means the claim succeeded; any other text is the refusal,
// and it is reported here. The caller adds the usage line and status.
bool KivCLISynchronizeFrontEnd::_claimRecord() {
    const std::string refusal =
        recordClaim_.claimRecordOf(*options_, KivCLISynchronizeCommandProperties::getLongOptions());
    if (refusal.empty()) {
        return true;
    }
    _refuse(refusal.c_str());
    return false;
}

// Writes to the terminal alone. Where the log should have the message as well, _refuse() or
// _errorLineWithLog() is used.
void KivCLISynchronizeFrontEnd::_errorLine(const char* text) const {
    _KIV_CLITerminalLog(true, "%s: %s", name_.c_str(), text);
}

// The user sees the short text, while the details of the exception go to the log through
// logException().
void KivCLISynchronizeFrontEnd::_errorLineWithLog(const char* text, const ::luzo::_rt::LuzoException& e) const {
    _errorLine(text);
    KivCLIFrontEnd::logException(COMPONENT, name_ + ": " + text + " ", e);
}

// Returns the status together with printing its line, so that callers can write "return _usage();"
// and the two cannot drift apart. The cause has to be written before, as this line names none.
int KivCLISynchronizeFrontEnd::_usage() const {
    _KIV_CLITerminalLog(true, "%s", USAGE_LINE);
    return STATUS_USAGE;
}

// The counterpart of _usage() for failures that are not the user's input; it prints and returns
// 255.
int KivCLISynchronizeFrontEnd::_unexplained() const {
    _KIV_CLITerminalLog(true, UNEXPLAINED_LINE, STATUS_UNEXPLAINED);
    return STATUS_UNEXPLAINED;
}

// Reports a refusal on the terminal and in the log. It neither stops anything nor sets a status:
// the caller still has to return.
void KivCLISynchronizeFrontEnd::_refuse(const char* text) const {
    _errorLine(text);
    _LUZOLogInfo(COMPONENT, 0, __LINE__, "%s: %s", name_.c_str(), text);
}

// Two requests for help give the long text. The two counts are tested separately and not added up;
// "-h -h", for example, brings mightBeShortHelpCount_ to 2.
void KivCLISynchronizeFrontEnd::_printUsage() const {
    const bool detailed = options_->getHelpCount() >= 2 || mightBeShortHelpCount_ >= 2;
    std::puts(KivCLISynchronizeCommandProperties::getHelpText(detailed).c_str());
}

namespace {

// The program name of the failed files' lines: set once before any transfer thread runs.
std::string& failedFileProgram() {
    // A function-local static, because the callback registered with the output listener is a plain
    // function and has no front end object to take name_ from.
    static std::string name;
    return name;
}

// The signature is the one setReasonLine() expects. It is called for files that fail during a
// transfer, and so depends on failedFileProgram() having been filled by run().
std::string failedFileReasonLine(uint16_t reason, const std::string& name, const std::string& cause) {
    return KivCLIUtility::getFileFailureLine(failedFileProgram(), reason, name, cause);
}

}  // namespace

// The order of the steps matters: options choose the configuration, the configuration is needed to
// start the runtime, and operands are read after that. Help, version, configuration test and
// system information leave before _checkOperandsAndOptions(), so they work without a source and a
// destination.
int KivCLISynchronizeFrontEnd::run(int argc, char** argv) {
    // A program may be started with an empty argument vector, so argv[0] is not taken for granted.
    name_ = argc > 0 && argv[0] != nullptr ? argv[0] : COMPONENT;
    KIVCLITerminalLogSetProgramName(name_.c_str());
    failedFileProgram() = name_;
    ::_kiv::driver::transfer::initiator::KivdiTransferOutputListenerImpl::setReasonLine(&failedFileReasonLine);
    Luzo_umask_save();
    KIVCLITerminalLogHandlerSetup();
    runtime_.init();
    KivCLIUtility::initPrefix(DEFAULT_COMMAND_PATH);
    options_.reset(KivCLISynchronizeCommandProperties::createInstance());

    int status = _scanOptions(argc, argv);
    if (status != GO_ON) return status;

    // Looked at after the whole command line has been scanned: a bad option next to --help gives
    // the usage error, not the help.
    if (options_->isHelp()) {
        _printUsage();
        return 0;
    }
    if (KivCLIUtility::needsToPrintJustApplicationVersion(*options_)) {
        KivCLIUtility::printApplicationVersion(*options_, TITLE, VERSION, kiv_platform_name());
        return 0;
    }
    if (options_->getShowConfigOptions() > 0) {
        KivCLIUtility::printConfigurationOptionNames(KivCLISynchronizeConfigurationProperties::getOptionNames());
        return 0;
    }
    // Takes effect from here on; complaints of the option scan were written before quiet mode
    // could be known.
    KIVCLITerminalLogHandlerSetQuiet(options_->getQuiet());
    if (const std::string problem = KivCLIFrontEnd::workingDirectoryProblem(); !problem.empty()) {
        _errorLine(problem.c_str());
        return _usage();
    }

    status = _loadConfiguration();
    if (status != GO_ON) return status;

    if (!_startupRuntime()) return _unexplained();

    status = _loadOperands(argc, argv);
    if (status != GO_ON) return status;

    if (options_->isConfigtest()) {
        KivCLIUtility::printRunConfiguration(*options_, *configuration_, TITLE, VERSION, kiv_platform_name());
        return 0;
    }
    if (KivCLIUtility::needsToPrintSystemInformationOrRunHostBenchmark(*options_)) {
        KivCLIUtility::printSystemInformationOrRunHostBenchmark(*options_, *configuration_,
                                                                configuration_->getMaxSendRate(),
                                                                configuration_->getMaxReceiveRate(), TITLE, VERSION,
                                                                kiv_platform_name());
        return 0;
    }

    status = _checkOperandsAndOptions();
    if (status != GO_ON) return status;
    // A list read from standard input is no password typed there.
    if (options_->getFilesFrom() == "-") {
        ::_kiv::proto::interaction::handler::KivpPassphraseInputEventDefaultHandler::setStandardInputCarriesData(true);
    }
    // Needs both the options and the configuration in their checked state, and gives properties_,
    // from which each command of the loop is created.
    status = _setupProperties();
    if (status != GO_ON) return status;

    if (!_claimRecord()) {
        return _usage();
    }

    // Installed before the loop, which asks checkReasonBySignal() whether a signal has arrived
    // before it prepares a rerun and again after the wait.
    KivCLIFrontEnd::setTerminationHandler();

    int exitCode = 0;
    uint16_t reason = 0;
    {
        // The listener holds bare pointers to properties_ and options_. The enclosing block ends
        // its life before properties_ is reset below; widening its scope would leave it with a
        // dangling pointer.
        KivCLITransferAuthenticationEventListener authentication(properties_.get(), options_.get());
        _commandLoop(authentication, exitCode, reason);
    }
    properties_.reset();
    try {
        runtime_.releaseRecordContext();
    } catch (const ::luzo::_rt::LuzoException&) {
        // The runs are over; a record context that cannot be released changes nothing of their result.
    }
    // False when the loop ended while preparing a rerun: the runtime was cleaned up there already
    // and did not come up again, so a second cleanUp() is avoided.
    if (started_) {
        runtime_.cleanUp();
        started_ = false;
    }
    return toRsyncExitCodeLogging(exitCode, reason);
}

// Feeds the options one by one to options_ and leaves the number of remaining arguments in
// operands_. For a refused value there are three ways to report it: the message of the refusal, a
// line naming the option, or a log entry alone. All of them end in the usage line.
int KivCLISynchronizeFrontEnd::_scanOptions(int argc, char** argv) {
    const struct option* table = KivCLISynchronizeCommandProperties::getLongOptions();
    optind = 0;  // a full restart of the scanner, also for a second run in one process
    opterr = 0;  // its complaints are written here, with what the user typed shown safely
    int index = -1;
    for (;;) {
        const int result = getopt_long(argc, argv, KivCLISynchronizeCommandProperties::SHORT_OPTIONS_, table, &index);
        if (result == -1) break;
        // getopt_long sets the index only for long options. It is copied and put back to -1 at
        // once, so that a short option cannot be taken for the long one scanned before it.
        const int longIndex = index;
        index = -1;
        const char* name = nullptr;
        // What the value-refused line names; none for the letters that only get the usage line.
        std::string shown;
        bool logged = false;
        switch (result) {
            case 0:
                // Options sharing the result 0 can be told apart only by their position in the
                // table, hence the lookup by index instead of by letter.
                name = KivCLIClientCommandProperties::findLongOptNameByIndex(table, longIndex);
                if (name == nullptr) {
                    _KIV_CLITerminalLog(true, "%s: %s -- %s", name_.c_str(), "invalid option.", "");
                    return _usage();
                }
                shown = name;
                break;
            case 'T':
                // For these letters the name passed to the option object and the text shown to the
                // user differ: "-T" is updated under its long name but reported as "-T or
                // --temp-dir".
                name = KivCLIClientCommandProperties::findLongOptName(table, 'T');
                shown = "-T or --temp-dir";
                break;
            case '@':
                name = "modify-window";
                shown = "-@ or --modify-window";
                break;
            case 'f':
                name = "filter";
                shown = "-f or --filter";
                break;
            case 'D':
                // The letter form itself is the name given to the option object here. With shown
                // empty and logged false, a refusal without a message of its own prints just the
                // usage line.
                name = "-D";
                break;
            case 'P':
                name = "-P";
                break;
            case '?':
            case ':':
                _KIV_CLITerminalLog(true, "%s",
                                    KivCLIFrontEnd::scanComplaint(name_, argc, argv, table,
                                                                  KivCLISynchronizeCommandProperties::SHORT_OPTIONS_)
                                        .c_str());
                return _usage();
            case 'h':
                // Noted apart from the option object, as -h is settled later: with no operands it
                // prints the help, and with operands the run goes on.
                mightBeShortHelp_ = true;
                ++mightBeShortHelpCount_;
                name = KivCLIClientCommandProperties::findLongOptName(table, 'h');
                logged = true;
                break;
            default:
                // -s and -8 carry no entry: the option object gets no name and refuses it.
                name = KivCLIClientCommandProperties::findLongOptName(table, result);
                logged = true;
                break;
        }
        // For the password and the account hash, the message of a refusal is held back, since it
        // could repeat the value. The line then names the option and nothing of what was typed.
        const bool secret = result == 0 && (shown == KivCLIClientCommandProperties::PASSWORD_ ||
                                             shown == KivCLIClientCommandProperties::ACC_HASH_);
        try {
            options_->update(name, optarg);
        } catch (const ::luzo::_rt::LuzoException& e) {
            // The failing path has to wipe the argument too, because it returns before reaching
            // the wipe after the try block.
            if (result == 0) KivCLIFrontEnd::wipeSecretOf(name, optarg);
            const auto* refused = dynamic_cast<const ::_kiv::_cli::_common::prop::KivCLIRefusedValueException*>(&e);
            if (refused != nullptr && !secret) {
                _errorLine(::luzo::_rt::shownText(refused->getMessage()).c_str());
            } else if (!shown.empty()) {
                _KIV_CLITerminalLog(true, "%s: %s -- %s", name_.c_str(), "invalid value of option", shown.c_str());
            } else if (logged) {
                KivCLIFrontEnd::logException(COMPONENT, std::string(), e);
            }
            return _usage();
        }
        // The option object holds its own copy now; the process list must not show its secrets.
        if (result == 0) KivCLIFrontEnd::wipeSecretOf(name, optarg);
    }
    // The operands are the last arguments of argv now, and _loadOperands() counts back from argc.
    // With argc 5 and optind 3 there are 2, read from indexes 3 and 4.
    operands_ = argc - optind;
    return GO_ON;
}

// Maps the loader's four results to statuses: input the user can correct gives the usage status 1,
// a failure of the loading itself gives 255. The lambda creates configuration_ when the loader
// asks for it, so the object exists for the later steps once LOADED is returned.
int KivCLISynchronizeFrontEnd::_loadConfiguration() {
    switch (KivCLIFrontEnd::loadConfiguration(
        name_, *options_, PREFIXED_CONF_PATH, HOME_CONF_PATH,
        [this]() -> ::_kiv::_cli::_common::prop::KivCLIIncludingConfigurationProperties& {
            configuration_.reset(KivCLISynchronizeConfigurationProperties::createInstance());
            return *configuration_;
        })) {
        case KivCLIFrontEnd::ConfigurationLoad::LOADED:
            return GO_ON;
        case KivCLIFrontEnd::ConfigurationLoad::FAILED:
            return _unexplained();
        case KivCLIFrontEnd::ConfigurationLoad::INVALID_INPUT:
        case KivCLIFrontEnd::ConfigurationLoad::REJECTED:
            break;
    }
    return _usage();
}

// Keeps started_ in step with the runtime, which run() relies on to decide about cleanUp(). It is
// used for the first start and again by _prepareRerun().
bool KivCLISynchronizeFrontEnd::_startupRuntime() {
    if (!KivCLIFrontEnd::startupRuntime(runtime_, name_, *options_, *configuration_, false)) return false;
    started_ = true;
    return true;
}

// The last operand is the destination and those before it are sources. Besides filling options_,
// the loop remembers what later messages need: the name of the first source, the path on the
// server and whether the destination is remote.
int KivCLISynchronizeFrontEnd::_loadOperands(int argc, char** argv) {
    try {
        options_->setupSourceList();
    } catch (const ::luzo::_rt::LuzoException& e) {
        _errorLineWithLog("setting up source list failed", e);
        return _usage();
    }
    for (int i = argc - operands_; i < argc; ++i) {
        // A single operand therefore counts as the destination. _checkOperandsAndOptions() refuses
        // that case afterwards.
        const bool last = i == argc - 1;
        const std::string operand = argv[i];
        const char* invalid = last ? "invalid destination path" : "invalid source path";
        const char* failed = last ? "loading destination path failed" : "loading source path failed";
        // Stored before the operand is parsed, as typed; it serves the message about a missing
        // destination and the search for a local temporary directory.
        if (last) lastOperand_ = operand;
        // Read as a path, "rsync://HOST/..." would name the host "rsync"; there is no rsync daemon to reach.
        if (::strncasecmp(operand.c_str(), "rsync://", 8) == 0) {
            const std::string line = std::string(invalid) + " : '" + ::luzo::_rt::shownText(operand) +
                                     "': the rsync:// URL form is not supported; use [USER@]HOST[:PORT]:PATH";
            _refuse(line.c_str());
            return _usage();
        }
        try {
            if (last) {
                options_->setDestination(operand);
            } else {
                options_->addSource(operand);
            }
            const ::_kiv::_cli::_common::TargetFilePath parsed(operand, 0, false, true);
            if (parsed.isRemote() && parsed.isDefaultPort()) options_->checkDefaultPort();
            // Takes the last component of the path: "docs/a" gives "a", "a" stays "a", and
            // "docs/a/" gives "." because a trailing slash stands for the directory's contents.
            if (!last && firstSourceName_.empty()) {
                const std::string& path = parsed.GetTargetPath();
                const size_t slash = path.find_last_of('/');
                firstSourceName_ = slash == std::string::npos ? path
                                   : slash + 1 == path.size() ? std::string(".")
                                                              : path.substr(slash + 1);
            }
            // A remote destination wins over any source, and among sources the first remote one is
            // kept. From HOST:/a HOST:/b out the value is "/a"; a local destination does not
            // overwrite it.
            if ((parsed.isRemote() || parsed.isRemoteIndicated()) && (last || remotePath_.empty())) {
                remotePath_ = parsed.GetTargetPath();
            }
            if (last) destinationRemote_ = parsed.isRemote() || parsed.isRemoteIndicated();
        } catch (const ::_kiv::_cli::_common::prop::KivCLIRefusedValueException& e) {
            _refuse(::luzo::_rt::shownText(e.getMessage()).c_str());
            return _usage();
        } catch (const ::luzo::_rt::LuzoIllegalArgumentException& e) {
            // Handlers are tried from top to bottom, so the general LuzoException has to stay
            // last. The terminal gets the operand through shownText(). A malformed path ends with
            // the usage status, any other failure with 255.
            _KIV_CLITerminalLog(true, "%s: %s : '%s'", name_.c_str(), invalid, ::luzo::_rt::shownText(operand).c_str());
            KivCLIFrontEnd::logException(COMPONENT, name_ + ": " + invalid + " : '" + operand + "' ", e);
            return _usage();
        } catch (const ::luzo::_rt::LuzoException& e) {
            _errorLineWithLog(failed, e);
            return _unexplained();
        }
    }
    return GO_ON;
}

// Gathers the checks that need options, operands and configuration together, before anything is
// set up for a transfer. Most findings refuse the run; unknown mapped names and the warning about
// cyclic reruns are just reported.
int KivCLISynchronizeFrontEnd::_checkOperandsAndOptions() {
    if (operands_ == 0) {
        // A lone -h is a request for help and succeeds with 0, though the operands are missing.
        if (mightBeShortHelp_) {
            _printUsage();
            return 0;
        }
        _refuse("missing operands of sources and destination");
        return _usage();
    }
    if (operands_ == 1) {
        // The one operand is read as the destination; it is the source the user gave.
        _refuse(("missing destination operand after '" + ::luzo::_rt::shownText(lastOperand_) + "'").c_str());
        return _usage();
    }
    // The receiving side refuses such names one by one, after the directories above them are made.
    const std::string climbing = options_->sourceClimbingOutOfItsBase();
    if (!climbing.empty()) {
        _refuse(("found \"..\" dir in relative path: " + ::luzo::_rt::shownText(climbing)).c_str());
        return _usage();
    }
    // A list of this side that cannot be read is bad input, named here rather than failing the
    // set-up later without a name; ":list" lives on the serving side, "-" is standard input.
    const std::string list = options_->getFilesFrom();
    if (!list.empty() && list[0] != ':' && list != "-") {
        std::FILE* opened = std::fopen(list.c_str(), "r");
        // Saved right after fopen() since later calls may change errno. It has a meaning only if
        // the open failed; otherwise the value is replaced below.
        int error = errno;
        if (opened != nullptr) {
            // A directory opens for reading too; named here, as a list that is not there.
            struct stat status {};
            // Only a confirmed directory becomes an error. If fstat() itself fails, the result is
            // 0 and the list is not refused at this point.
            error = ::fstat(::fileno(opened), &status) == 0 && S_ISDIR(status.st_mode) ? EISDIR : 0;
            std::fclose(opened);
        }
        if (error != 0) {
            _refuse(("failed to open files-from file " + ::luzo::_rt::shownText(list) + ": " + std::strerror(error))
                        .c_str());
            return _usage();
        }
    }
    // A temporary directory of this side that is not there would fail every file, one line each;
    // said once here, as rsync says it.
    const std::string temporary = options_->getTempDir();
    // An empty result means there is nothing to check here: no --temp-dir was given, it lies on
    // the server's side, or its place could not be worked out.
    const std::string localTemporary =
        destinationRemote_ || temporary.empty() ? std::string() : _localTemporaryDirectory(temporary);
    if (!localTemporary.empty()) {
        const std::string& path = localTemporary;
        struct stat status {};
        // stat() follows symbolic links, so a link to a directory is accepted. The message below
        // shows the directory as the user typed it, not the path it was joined to.
        const char* problem = ::stat(path.c_str(), &status) != 0 ? "The temp-dir does not exist: "
                              : !S_ISDIR(status.st_mode)          ? "The temp-dir is not a directory: "
                                                                  : nullptr;
        if (problem != nullptr) {
            _refuse((problem + ::luzo::_rt::shownText(temporary)).c_str());
            return _usage();
        }
    }
    // The run goes on, as rsync's does; the names would otherwise fall back to the files' ids unsaid.
    for (const auto& [option, name] : options_->unknownMappedNamesOnReceiver()) {
        const std::string line = "Unknown --" + option + " name on receiver: " + ::luzo::_rt::shownText(name);
        _KIV_CLITerminalLog(true, "%s", line.c_str());
        _LUZOLogInfo(COMPONENT, 0, __LINE__, "%s", line.c_str());
    }
    // --checksum is refused if the configuration accepts either method, even when it lists
    // stronger ones beside it.
    if (options_->getChecksum() &&
        (configuration_->hasAcceptableDigestMethod("MM32") || configuration_->hasAcceptableDigestMethod("MM128"))) {
        _refuse(
            "MM32 or MM128 digest algorithms are found with --checksum option. Please remove them that are "
            "deprecated. You can use XXH3 instead for fast digest algorithms");
        return _usage();
    }
    if (options_->getAutoRerun()) {
        const int32_t trials = configuration_->getAutoRerunTrials();
        // A negative AutoRerunTrials means no limit. With -1 the combination is refused; with 5 it
        // is allowed, as the number of counted retries then has an end.
        if (options_->getIgnoreTimes() && trials < 0) {
            _refuse("you cannot use --auto-rerun with --ignore-times and unlimited trials set on AutoRerunTrials");
            return _usage();
        }
        // --partial counts only together with a --partial-dir; alone it does not make the run
        // resumable here.
        const bool resumable = options_->getInplace() ||
                               (options_->getPartial() && !options_->getPartialDir().empty()) ||
                               options_->getDelayUpdates();
        // This is a notice, not a refusal. --whole-file triggers it even with a limit: 3 trials
        // with --whole-file warn, 3 trials without it do not, and -1 warns unless one of the
        // resumable settings is on.
        if (options_->getWholeFile() || (!resumable && trials < 0)) {
            for (const char* line : {"You might encounter cyclic re-running on huge files since resuming partial "
                                     "files is disabled.",
                                     "Please use --inplace or --partial with --partial-dir or set AutoRerunTrials to "
                                     "avoid it."}) {
                _KIV_CLITerminalNotice("%s", line);
                _LUZOLogInfo(COMPONENT, 0, __LINE__, "%s", line);
            }
        }
    }
    return GO_ON;
}

// Builds the properties for the commands of all passes. Every failure resets properties_, so a
// half-filled object is not left behind.
int KivCLISynchronizeFrontEnd::_setupProperties() {
    try {
        properties_.reset(::kiv::command::KivTransferCommandProperties::createInstance());
        // The order counts from here on: -1 is the starting value, the configuration may replace
        // it, and the command line is applied last, so that what it sets stands over the
        // configuration.
        properties_->setBandwidthLimitationSend(-1);
        properties_->setBandwidthLimitationRecv(-1);
        configuration_->setupCommandProperties(*properties_);
        options_->setupCommandProperties(*properties_);
    } catch (const ::_kiv::_cli::_common::prop::KivCLIRefusedValueException& e) {
        // A refusal that names its cause is said as it stands.
        properties_.reset();
        _refuse(::luzo::_rt::shownText(e.getMessage()).c_str());
        return _usage();
    } catch (const ::luzo::_rt::LuzoIllegalArgumentException& e) {
        properties_.reset();
        _errorLine("setup input properties : Invalid input");
        KivCLIFrontEnd::logException(COMPONENT, std::string(), e);
        return _usage();
    } catch (const ::luzo::_rt::LuzoException& e) {
        properties_.reset();
        _errorLine("setting up input properties failed");
        KivCLIFrontEnd::logException(COMPONENT, std::string(), e);
        return _unexplained();
    }
    return GO_ON;
}

// Runs the command until it needs no rerun or may not have one, and leaves the result of the last
// run in exitCode and reason. Each pass pairs createCommand() with deleteCommand(), on the failing
// paths too. The failure detail is cleared before each execution, so what the final report reads
// cannot stem from an earlier pass.
void KivCLISynchronizeFrontEnd::_commandLoop(KivCLITransferAuthenticationEventListener& authentication, int& exitCode,
                                             uint16_t& reason) {
    const int32_t trials = configuration_->getAutoRerunTrials();
    const uint32_t interval = configuration_->getAutoRerunTrialInterval();
    // Counts the retries after an unavailable connection. With 3 trials, an unreachable server is
    // tried once plus 3 times, because 3 <= 3 then ends the loop. With -1 the limit becomes
    // 4294967295 as unsigned, while this count stops growing at 2147483647.
    int64_t retries = 0;
    for (;;) {
        try {
            runner_.createCommand(*properties_, &authentication, connection_);
        } catch (const ::kiv::_spi::KivSpiRefusedException& e) {
            // A refusal that names its operand and rule is said as it stands.
            _errorLineWithLog(("application setup failed : " + e.getMessage()).c_str(), e);
            runner_.deleteCommand();
            exitCode = EXIT_USAGE;
            reason = 0;
            return;
        } catch (const ::luzo::_rt::LuzoIllegalArgumentException& e) {
            _errorLineWithLog("application setup failed : Invalid input", e);
            runner_.deleteCommand();
            exitCode = EXIT_USAGE;
            reason = 0;
            return;
        } catch (const ::luzo::_rt::LuzoException& e) {
            _errorLineWithLog("application setup failed", e);
            runner_.deleteCommand();
            exitCode = EXIT_SETUP;
            reason = 0;
            return;
        }
        ::_kiv::reason::clearFailureDetail();
        try {
            runner_.execute();
            // Keeps the low eight bits, the range of a process exit status: 256 becomes 0 and -1
            // becomes 255.
            exitCode = runner_.getExitCode() & 0xFF;
            reason = runner_.getReason();
        } catch (const ::luzo::_rt::LuzoException& e) {
            _errorLineWithLog("application unexpectedly stopped", e);
            // The command is aborted before it is deleted below. Resetting the reason matters
            // because it outlives a pass: a busy reason left from the run before would otherwise
            // start another rerun after this failure.
            runner_.abortCommand(REASON_ABORT_BY_FRONT_END);
            exitCode = EXIT_EXECUTION_FAILED;
            reason = 0;
        }
        runner_.deleteCommand();

        if (!options_->getAutoRerun() || !isRerunReason(reason)) return;
        // A signal that came during the run takes precedence over the rerun and replaces the run's
        // own result.
        uint16_t signalled = ::_kiv::node::KivnEndPointUtility::checkReasonBySignal();
        if (signalled != 0) {
            exitCode = EXIT_SIGNALED;
            reason = signalled;
            return;
        }
        // A negative limit, taken unsigned, is never reached.
        if (static_cast<uint32_t>(trials) <= retries) return;

        // The record context is released before the runtime is cleaned up, the same order as at
        // the end of run().
        try {
            runtime_.releaseRecordContext();
        } catch (const ::luzo::_rt::LuzoException&) {
            // The next run acquires a context of its own.
        }
        // The runtime has to be down before _prepareRerun() renames the record file and starts it
        // anew. With started_ cleared, a return from here on does not make run() clean up twice.
        runtime_.cleanUp();
        started_ = false;
        KIVLogEnableOutput(0);
        if (!_prepareRerun()) return;

        if (interval != 0) {
            _KIV_CLITerminalNotice("Waiting for starting a retry by --auto-rerun about %lu seconds ...",
                                   static_cast<unsigned long>(interval));
            _LUZOLogInfo(COMPONENT, 0, __LINE__, "Waiting for starting a retry by --auto-rerun about %lu seconds ...",
                         static_cast<unsigned long>(interval));
        }
        // Called with an interval of 0 as well; that case merely omits the notice. The signal is
        // checked again afterwards, as it may have arrived during the wait.
        sleep_(interval);
        signalled = ::_kiv::node::KivnEndPointUtility::checkReasonBySignal();
        if (signalled != 0) {
            exitCode = EXIT_SIGNALED;
            reason = signalled;
            return;
        }
        // Only an unavailable connection uses up a trial; a busy or refusing server is waited out.
        if (reason == REASON_CONNECTION_UNAVAILABLE && retries < INT32_MAX) ++retries;
        // The notices show the count after the increase, so a retry caused by a busy server
        // repeats the number of the one before.
        if (trials < 0) {
            _KIV_CLITerminalNotice("Retrying by --auto-rerun (retries=%ld, max=unlimited) ...",
                                   static_cast<long>(retries));
            _LUZOLogInfo(COMPONENT, 0, __LINE__, "Retrying by --auto-rerun (retries=%ld, max=unlimited) ...",
                         static_cast<long>(retries));
        } else {
            _KIV_CLITerminalNotice("Retrying by --auto-rerun (retries=%ld, max=%ld) ...", static_cast<long>(retries),
                                   static_cast<long>(trials));
            _LUZOLogInfo(COMPONENT, 0, __LINE__, "Retrying by --auto-rerun (retries=%ld, max=%ld) ...",
                         static_cast<long>(retries), static_cast<long>(trials));
        }
    }
}

// Moves the record file of the last run to the name for the previous run and restarts the runtime.
// On false the loop ends, and the result of the run already made stays the result of the program.
bool KivCLISynchronizeFrontEnd::_prepareRerun() {
    // The rerun resumes from the working directory's record file, whatever --kiv-out named: a run that wrote its
    // records elsewhere has none here and is not rerun.
    const std::string current(DEFAULT_OUTPUT);
    const std::string previous(DEFAULT_PREVIOUS);
    bool moved = false;
    try {
        ::_kiv::_rt::KivFile previousFile(previous);
        // An old previous file is removed first to make room for the rename. If it cannot be
        // removed, the current file stays untouched under its own name.
        if (previousFile.exists(true) && !previousFile._delete()) {
            const char* text = "Could not remove the .kiv.in before renaming from .kiv.out to setup an auto resuming.";
            _refuse(text);
            return false;
        }
        ::_kiv::_rt::KivFile currentFile(current);
        // A missing current file and a failed rename both give false and share the refusal below.
        // An exception joins them there after its details are logged.
        moved = currentFile.exists(false) && currentFile.renameTo(previousFile);
    } catch (const ::luzo::_rt::LuzoException& e) {
        KivCLIFrontEnd::logException(COMPONENT, std::string(), e);
        moved = false;
    }
    if (!moved) {
        _refuse(".kiv.out dose not exist or could not rename the .kiv.out to .kiv.in to setup an auto resuming.");
        return false;
    }
    KIVLogDisableOutput(nullptr, 1, nullptr, 0);
    return _startupRuntime();
}

namespace {

// Whether a path given to a server may lead out of the session's directory: absolute, from a
// home, or climbing with "..".
bool mayLeave(const std::string& path) {
    // An empty path stands for an option that was not given, so there is nothing that could leave.
    if (path.empty()) return false;
    if (path[0] == '/' || path[0] == '~') return true;
    size_t start = 0;
    // Looks at one component at a time and by text alone. "a/../b" answers true although it ends
    // up inside, while "a..b/c" and "..." are ordinary names. The bound includes the size itself,
    // so a path ending in a slash finishes with one empty component.
    while (start <= path.size()) {
        const size_t slash = path.find('/', start);
        const size_t end = slash == std::string::npos ? path.size() : slash;
        if (path.compare(start, end - start, "..") == 0 && end - start == 2) return true;
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return false;
}

}  // namespace

// Works out where a --temp-dir on this side would lie, without creating or requiring it. The
// caller has excluded an empty argument, as the first character is read at once. An empty result
// tells it to skip the check.
std::string KivCLISynchronizeFrontEnd::_localTemporaryDirectory(const std::string& temporary) const {
    if (temporary[0] == '/') return temporary;
    // A relative one lies in the destination directory (the destination's own parent for a file),
    // as the receiving side places it.
    std::string destination;
    try {
        destination = ::_kiv::_cli::_common::TargetFilePath(lastOperand_, 0, false, true).GetTargetPath();
    } catch (const ::luzo::_rt::LuzoException&) {
        // A destination that cannot be parsed is no finding about the temporary directory, so
        // nothing is reported from here.
        return std::string();
    }
    if (destination.empty()) destination = ".";
    struct stat status {};
    const bool exists = ::stat(destination.c_str(), &status) == 0;
    std::string base = destination;
    // The destination is itself the base if it is an existing directory or a missing one written
    // with a trailing slash. Otherwise its parent is taken: "d/f" gives "d", "f" gives ".", and
    // "/f" gives "/", for which one character is kept instead of none.
    if (!((exists && S_ISDIR(status.st_mode)) || (!exists && destination.back() == '/'))) {
        const size_t slash = destination.find_last_of('/');
        base = slash == std::string::npos ? std::string(".") : destination.substr(0, slash == 0 ? 1 : slash);
    }
    if (::stat(base.c_str(), &status) != 0) {
        // The destination directory the run is still to make holds nothing yet: a temporary
        // directory named in it is not there, one that climbs out lies where the climb leads, and
        // only the directory itself ("--temp-dir=.") will be there.
        const auto normal = [](const std::filesystem::path& path) {
            // Works on the text without touching the file system, which is needed as the path does
            // not exist yet. "a/b/../c/" becomes "a/c"; a lone "/" keeps its slash.
            std::string text = path.lexically_normal().string();
            while (text.size() > 1 && text.back() == '/') text.pop_back();
            return text;
        };
        // For a missing "new/" the base becomes "new". A temporary directory "tmp" then gives
        // "new/tmp", which the caller finds absent, "../tmp" gives "tmp", and "." gives "new"
        // again, for which the empty result skips the check.
        const std::string made = normal(base);
        const std::string named = normal(std::filesystem::path(made) / temporary);
        return named == made ? std::string() : named;
    }
    // The slash is added only where the base does not end in one, so "/" and "tmp" give "/tmp".
    return base + (base.back() == '/' ? "" : "/") + temporary;
}

// Picks the path most likely meant when the server refuses one without naming it. The first part
// of the pair is the option it came from; an empty first part means the remote operand itself.
std::pair<std::string, std::string> KivCLISynchronizeFrontEnd::_refusedServerDirectory() const {
    // The server judges the destination first, then the backup, temporary and partial directories.
    if (!destinationRemote_ || mayLeave(remotePath_)) return {std::string(), remotePath_};
    // The order of the entries follows the order of the server's checks and decides which one is
    // named if several could leave the area.
    const std::pair<const char*, std::string> directories[] = {
        {"--backup-dir", options_->getBackupDir()},
        {"--temp-dir", options_->getTempDir()},
        {"--partial-dir", options_->getPartialDir()},
    };
    for (const auto& [option, path] : directories) {
        if (mayLeave(path)) return {option, path};
    }
    // None of the directories looks like leaving, so the operand is named after all.
    return {std::string(), remotePath_};
}

// Turns the library's exit code and reason into the status of the process and writes the closing
// lines. The missing detail of a refusal is filled in first, then the line of the reason is
// written, and the line with the status comes last.
int KivCLISynchronizeFrontEnd::toRsyncExitCodeLogging(int exitCode, uint16_t reason) const {
    // A directory source without -r or -d is left out, not failed, and named as rsync names it.
    const std::optional<::_kiv::reason::FailureDetail> skipped = ::_kiv::reason::peekFailureDetail();
    if (exitCode == 0 && skipped.has_value() && skipped->reason == reason::DIRECTORIES_OMITTED &&
        !firstSourceName_.empty()) {
        _KIV_CLITerminalLog(false, "skipping directory %s",
                            ::_kiv::driver::KivdUtility::escaped(firstSourceName_).c_str());
    }
    // Files left out by --max-size or --min-size were skipped, not failed.
    if (exitCode == 0 || exitCode == EXIT_SIZE_LIMIT_SKIPPED) return 0;
    if (reason == reason::FILE_OUT_OF_DOC_ROOT && !::_kiv::reason::peekFailureDetail().has_value() &&
        !remotePath_.empty()) {
        // The server refuses without a name; the client knows which of its operands it sent there,
        // and which of the directories a push names beside its destination may leave the area.
        const std::pair<std::string, std::string> refused = _refusedServerDirectory();
        // With an option as the culprit the standard text of the reason is extended, for example
        // by " for --temp-dir". For the operand the text stays empty.
        const std::string text = refused.first.empty() ? std::string()
                                                        : std::string(::_kiv::reason::rowOf(reason)->text) + " for " +
                                                              refused.first;
        ::_kiv::reason::noteFailureDetail({reason, text, ::_kiv::driver::KivdUtility::escaped(refused.second), ""});
    }
    // Applies to a push alone, and only if nothing has been named yet: a recorded detail, a
    // failure already shown or a written error line would mean that some other path is the cause.
    if ((reason == reason::FILE_NOT_FOUND || reason == reason::NOT_DIRECTORY) && destinationRemote_ &&
        !::_kiv::reason::peekFailureDetail().has_value() && !::_kiv::reason::wasFailureShown(reason) &&
        KIVRsyncCompatLogHandlerGetErrorLines() == 0) {
        // The server refused the destination before naming anything: it is the operand the client sent.
        ::_kiv::reason::noteFailureDetail({reason, "", ::_kiv::driver::KivdUtility::escaped(remotePath_), ""});
    }
    // Printed unless the user has seen the cause already, be it during the transfer or through
    // connection_, which reports failures of the connection itself.
    if (reason::isFailure(reason) && !isSilentAtExit(reason) &&
        !(KivCLIConnectionRecord::isConnectionReason(reason) && connection_.isFailureReported())) {
        const std::string line =
            KivCLIUtility::getReasonLineWithDetail(name_, connection_.getHostname(), connection_.getPort(), reason);
        if (!line.empty()) _KIV_RsyncCompatLog(0, 0, 0, "%s", line.c_str());
    }
    // The reason decides ahead of the exit code here, so an incompatible version gives status 2
    // whatever code the library ended with, apart from the two usage codes.
    if (reason == REASON_PROTOCOL_INCOMPATIBLE) {
        if (exitCode == EXIT_USAGE || exitCode == EXIT_CONFIGURATION) return _usage();
        _KIV_CLITerminalLog(true, "%s", "kivsync error: incompatible protocol version error (code 2) [protocol=2.4.0]");
        return 2;
    }
    if (exitCode == EXIT_USAGE || exitCode == EXIT_CONFIGURATION) return _usage();
    // Codes not listed below keep this default and exit with 255. Otherwise 71 and 73 give 10, 79
    // gives 4, a failed execution gives 23, and the deletion limit stays 25.
    int status = STATUS_UNEXPLAINED;
    const char* format = UNEXPLAINED_LINE;
    if (exitCode == 71 || exitCode == 73) {
        status = 10;
        format = "kivsync error: error in socket IO (code %d) [protocol=2.4.0]";
    } else if (exitCode == 79) {
        status = 4;
        format = "kivsync error: client-server negotiation error (code %d) [protocol=2.4.0]";
    } else if (exitCode == EXIT_EXECUTION_FAILED) {
        status = 23;
        format = "kivsync error: some files/attrs were not transfered (see previous errors) (code %d) [protocol=2.4.0]";
    } else if (exitCode == EXIT_DELETION_LIMIT) {
        status = 25;
        format = "kivsync error: the --max-delete limit stopped deletions (code %d) [protocol=2.4.0]";
    }
    // The same number is printed and returned. Every text assigned to format therefore needs
    // exactly one %d.
    _KIV_CLITerminalLog(true, format, status);
    return status;
}

}  // namespace _kiv::_cli::kivsync
