#include <memory>

#include "cli/common/front/kiv_cli_single_operation_front_end.h"
#include "cli/common/front/library/kiv_cli_library_runtime.h"
#include "cli/kiv-ls/kiv_cli_list_raw_program.h"
#include "foundation/rt/exceptions.h"
#include "library/command/kiv_command.h"
#include "library/spi/kiv_list_raw_spi_impl.h"

namespace {

using ::_kiv::_cli::_common::KivCLIConnectionEventListener;
using ::_kiv::_cli::_common::KivCLIConnectionRecord;
using ::_kiv::_cli::_common::KivCLILibraryRuntime;
using ::_kiv::_cli::_common::KivCLIRuntime;

// kiv-ls with the library's listing command; the listing itself reaches standard output from the
// operation's client half while the command runs.
class KivLsProgram : public ::_kiv::_cli::kiv_ls::KivCLIListRawProgram {
public:
    explicit KivLsProgram(KivCLILibraryRuntime& runtime) : runtime_(runtime) {}

    void createCommand(KivCLIRuntime&, KivCLIConnectionRecord& connection) override {
        if (getCommandProperties() == nullptr) throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__);
        listener_ = std::make_unique<KivCLIConnectionEventListener>(connection, getTexts().component);
        command_.reset(::kiv::command::KivListRawCommand::createInstance(*getCommandProperties(),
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
    ::kiv::command::KivListRawCommand& _command() const {
        if (!command_) throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__);
        return *command_;
    }

    KivCLILibraryRuntime& runtime_;
    std::unique_ptr<KivCLIConnectionEventListener> listener_;
    std::unique_ptr<::kiv::command::KivListRawCommand> command_;
};

// Process-wide, as the options and the record context must stay reachable after an early exit.
KivCLILibraryRuntime RUNTIME;
KivLsProgram PROGRAM(RUNTIME);

}  // namespace

int main(int argc, char** argv) {
    // This program's library creates listing commands only.
    ::kiv::command::KivListRawCommand::setProviderFactory(&::kiv::_spi::KivListRawSpiImpl::createProvider);
    ::_kiv::_cli::_common::KivCLISingleOperationFrontEnd frontEnd(PROGRAM, RUNTIME);
    return frontEnd.run(argc, argv);
}
