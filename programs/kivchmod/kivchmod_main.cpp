#include "cli/common/front/kiv_cli_single_operation_front_end.h"
#include "cli/common/front/library/kiv_cli_library_program.h"
#include "cli/common/front/library/kiv_cli_library_runtime.h"
#include "cli/kivchmod/kiv_cli_change_mode_program.h"
#include "library/command/kiv_command.h"
#include "library/spi/kiv_change_attribute_spi_impl.h"

namespace {

using ::_kiv::_cli::_common::KivCLILibraryRuntime;

// kivchmod with the library's change-attribute command.
using KivchmodProgram = ::_kiv::_cli::_common::KivCLILibraryProgram<::_kiv::_cli::kivchmod::KivCLIChangeModeProgram,
                                                                    ::kiv::command::KivChangeAttributeCommand>;

// Process-wide, as the options and the record context must stay reachable after an early exit.
KivCLILibraryRuntime RUNTIME;
KivchmodProgram PROGRAM(RUNTIME);

}  // namespace

int main(int argc, char** argv) {
    // This program's library creates change-attribute commands only.
    ::kiv::command::KivChangeAttributeCommand::setProviderFactory(
        &::kiv::_spi::KivChangeAttributeSpiImpl::createProvider);
    // A recursive run names each file it could not change, as it fails.
    PROGRAM.showEachFailedFile(argc > 0 && argv[0] != nullptr ? argv[0] : "kivchmod");
    ::_kiv::_cli::_common::KivCLISingleOperationFrontEnd frontEnd(PROGRAM, RUNTIME);
    return frontEnd.run(argc, argv);
}
