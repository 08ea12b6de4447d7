#include <memory>

#include "cli/common/front/kiv_cli_single_operation_front_end.h"
#include "cli/common/front/library/kiv_cli_library_runtime.h"
#include "cli/kivpwd/kiv_cli_print_working_directory_program.h"
#include "foundation/rt/exceptions.h"
#include "library/command/kiv_command.h"
#include "library/spi/kiv_print_working_directory_spi_impl.h"

namespace {

using ::_kiv::_cli::_common::KivCLIConnectionEventListener;
using ::_kiv::_cli::_common::KivCLIConnectionRecord;
using ::_kiv::_cli::_common::KivCLILibraryRuntime;
using ::_kiv::_cli::_common::KivCLIRuntime;
using ::_kiv::_cli::kivpwd::KivCLIPrintWorkingDirectoryProgram;

// kivpwd with the library's working-directory command.
class KivpwdProgram : public KivCLIPrintWorkingDirectoryProgram {
public:
    explicit KivpwdProgram(KivCLILibraryRuntime& runtime) : runtime_(runtime) {}

    void createCommand(KivCLIRuntime&, KivCLIConnectionRecord& connection) override {
        if (getCommandProperties() == nullptr) throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__);
        listener_ = std::make_unique<KivCLIConnectionEventListener>(connection, getTexts().component);
        command_.reset(::kiv::command::KivPrintWorkingDirectoryCommand::createInstance(*getCommandProperties(),
                                                                                      runtime_.getRecordContext()));
        command_->setConnectionEventListener(listener_.get());
    }
    void execute() override { _command().execute(); }
    int getExitCode() const override { return _command().getExitCode(); }
    uint16_t getReason() const override { return _command().getReason(); }
    void abortCommand(uint16_t reason) override {
        if (command_) command_->abort(reason);
    }
    void deleteCommand() override {
        command_.reset();
        listener_.reset();
    }

private:
    ::kiv::command::KivPrintWorkingDirectoryCommand& _command() const {
        if (!command_) throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__);
        return *command_;
    }

    KivCLILibraryRuntime& runtime_;
    std::unique_ptr<KivCLIConnectionEventListener> listener_;
    std::unique_ptr<::kiv::command::KivPrintWorkingDirectoryCommand> command_;
};

// Process-wide, as the options and the record context must stay reachable after an early exit.
KivCLILibraryRuntime RUNTIME;
KivpwdProgram PROGRAM(RUNTIME);

}  // namespace

int main(int argc, char** argv) {
    // This program's library creates working-directory commands only.
    ::kiv::command::KivPrintWorkingDirectoryCommand::setProviderFactory(
        &::kiv::_spi::KivPrintWorkingDirectorySpiImpl::createProvider);
    return KivCLIPrintWorkingDirectoryProgram::run(PROGRAM, RUNTIME, argc, argv);
}
