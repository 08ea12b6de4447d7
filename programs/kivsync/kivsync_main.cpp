/*
 * Runs the library's transfer command behind a synchronizing front end. main hands that front end
 * a command runner, the shared runtime and a function that waits between runs. The runner owns at
 * most one command, together with the connection listener the command points to, and forwards
 * calls to it. createCommand has to come before execute and the result getters, which throw while
 * there is no command.
 */
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <string>

#include "cli/common/front/library/kiv_cli_library_runtime.h"
#include "cli/kivsync/kiv_cli_synchronize_front_end.h"
#include "foundation/rt/exceptions.h"
#include "library/command/kiv_command.h"
#include "runtime/std/kiv_std_signal.h"

namespace {

using ::_kiv::_cli::_common::KivCLIConnectionEventListener;
using ::_kiv::_cli::_common::KivCLIConnectionRecord;
using ::_kiv::_cli::_common::KivCLILibraryRuntime;

// kivsync's runs on the library's transfer command.
class KivsyncCommandRunner : public ::_kiv::_cli::kivsync::KivCLISynchronizeCommandRunner {
public:
    static constexpr const char* CLAZZ = "KivsyncCommandRunner";

    explicit KivsyncCommandRunner(KivCLILibraryRuntime& runtime) : runtime_(runtime) {}

    void setProgramName(const std::string& name) { name_ = name; }

    void createCommand(const ::kiv::command::KivTransferCommandProperties& properties,
                       ::kiv::evt::session::KivAuthenticationEventListener* authentication,
                       KivCLIConnectionRecord& connection) override {
        // The old command goes first, since it still points at the listener that the next line
        // replaces.
        deleteCommand();
        listener_ = std::make_unique<KivCLIConnectionEventListener>(connection, name_);
        command_.reset(::kiv::command::KivTransferCommand::createInstance(properties, runtime_.getRecordContext()));
        command_->setAuthenticationEventListener(authentication);
        command_->setConnectionEventListener(listener_.get());
    }
    void execute() override { _command().execute(); }
    int getExitCode() const override { return _command().getExitCode(); }
    uint16_t getReason() const override { return _command().getReason(); }
    void abortCommand(uint16_t reason) override {
        // Without a command an abort is ignored, whereas execute and the getters throw.
        if (command_) command_->abort(reason);
    }
    void deleteCommand() override {
        command_.reset();
        listener_.reset();
    }

private:
    ::kiv::command::KivTransferCommand& _command() const {
        if (!command_) throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__);
        return *command_;
    }

    KivCLILibraryRuntime& runtime_;
    std::string name_ = "kivsync";
    // Declared before command_ so that it is destroyed after it: the command holds a plain pointer
    // to this listener.
    std::unique_ptr<KivCLIConnectionEventListener> listener_;
    std::unique_ptr<::kiv::command::KivTransferCommand> command_;
};

// The wait before a rerun; a caught signal ends it early, so an interrupt never sits out hours.
void waitBeforeRerun(uint32_t seconds) {
    unsigned int left = seconds;
    while (left > 0 && _kiv_std_signal_manager_stop_reason() == 0) {
        // sleep returns the seconds left when a signal handler cuts it short: of 3600, a signal
        // after 600 leaves 3000, which are slept too unless a stop reason is now set.
        left = ::sleep(left);
    }
}

// Process-wide, as the record context must stay reachable after an early exit.
KivCLILibraryRuntime RUNTIME;
KivsyncCommandRunner RUNNER(RUNTIME);

}  // namespace

int main(int argc, char** argv) {
    // Set before the run, as createCommand passes the name to each listener; without argv[0] it
    // stays kivsync.
    if (argc > 0 && argv[0] != nullptr) RUNNER.setProgramName(argv[0]);
    ::_kiv::_cli::kivsync::KivCLISynchronizeFrontEnd frontEnd(RUNNER, RUNTIME, &waitBeforeRerun);
    return frontEnd.run(argc, argv);
}
