#pragma once

#include <memory>

#include "cli/common/front/kiv_cli_front_end.h"
#include "cli/common/front/library/kiv_cli_library_runtime.h"
#include "foundation/rt/exceptions.h"

namespace _kiv::_cli::_common {

// A single-operation program run with the library's command of its operation: Program is the
// program's front-end part (it offers getCommandProperties), Command the library's command.
template <class Program, class Command>
class KivCLILibraryProgram : public Program {
public:
    explicit KivCLILibraryProgram(KivCLILibraryRuntime& runtime) : runtime_(runtime) {}

    void createCommand(KivCLIRuntime&, KivCLIConnectionRecord& connection) override {
        if (this->getCommandProperties() == nullptr) {
            throw ::luzo::_rt::LuzoIllegalStateException(Program::CLAZZ, __LINE__);
        }
        listener_ = std::make_unique<KivCLIConnectionEventListener>(connection, this->getTexts().component);
        command_.reset(Command::createInstance(*this->getCommandProperties(), runtime_.getRecordContext()));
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
    Command& _command() const {
        if (!command_) throw ::luzo::_rt::LuzoIllegalStateException(Program::CLAZZ, __LINE__);
        return *command_;
    }

    KivCLILibraryRuntime& runtime_;
    std::unique_ptr<KivCLIConnectionEventListener> listener_;
    std::unique_ptr<Command> command_;
};

}  // namespace _kiv::_cli::_common
