#include "cli/common/front/kiv_cli_single_operation_front_end.h"
#include "cli/common/front/library/kiv_cli_library_program.h"
#include "cli/common/front/library/kiv_cli_library_runtime.h"
#include "cli/kivmv/kiv_cli_rename_program.h"
#include "library/command/kiv_command.h"
#include "library/spi/kiv_rename_spi_impl.h"

namespace {

using ::_kiv::_cli::_common::KivCLILibraryRuntime;

// kivmv with the library's rename command.
using KivmvProgram = ::_kiv::_cli::_common::KivCLILibraryProgram<::_kiv::_cli::kivmv::KivCLIRenameProgram,
                                                                 ::kiv::command::KivRenameCommand>;

// Process-wide, as the options and the record context must stay reachable after an early exit.
KivCLILibraryRuntime RUNTIME;
KivmvProgram PROGRAM(RUNTIME);

}  // namespace

int main(int argc, char** argv) {
    // This program's library creates rename commands only.
    ::kiv::command::KivRenameCommand::setProviderFactory(&::kiv::_spi::KivRenameSpiImpl::createProvider);
    // Each refused operand is named, as it fails.
    PROGRAM.showEachFailedFile(argc > 0 && argv[0] != nullptr ? argv[0] : "kivmv");
    ::_kiv::_cli::_common::KivCLISingleOperationFrontEnd frontEnd(PROGRAM, RUNTIME);
    return frontEnd.run(argc, argv);
}
