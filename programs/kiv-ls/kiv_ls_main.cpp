#include "cli/common/front/kiv_cli_single_operation_front_end.h"
#include "cli/common/front/library/kiv_cli_library_program.h"
#include "cli/common/front/library/kiv_cli_library_runtime.h"
#include "cli/kiv-ls/kiv_cli_list_raw_program.h"
#include "library/command/kiv_command.h"
#include "library/spi/kiv_list_raw_spi_impl.h"
#include "operations/listraw/responder/kivdr_listraw_manager.h"

namespace {

using ::_kiv::_cli::_common::KivCLILibraryRuntime;

// kiv-ls with the library's listing command; the listing itself reaches standard output from the
// operation's client half while the command runs.
using KivLsProgram = ::_kiv::_cli::_common::KivCLILibraryProgram<::_kiv::_cli::kiv_ls::KivCLIListRawProgram,
                                                                 ::kiv::command::KivListRawCommand>;

// Process-wide, as the options and the record context must stay reachable after an early exit.
KivCLILibraryRuntime RUNTIME;
KivLsProgram PROGRAM(RUNTIME);

}  // namespace

int main(int argc, char** argv) {
    // The lines naming refused paths begin with the name every other line of the program does.
    ::_kiv::driver::listraw::responder::KivdrListRawOutputListenerImpl::setProgramName(argc > 0 ? argv[0] : "kiv-ls");
    // This program's library creates listing commands only.
    ::kiv::command::KivListRawCommand::setProviderFactory(&::kiv::_spi::KivListRawSpiImpl::createProvider);
    ::_kiv::_cli::_common::KivCLISingleOperationFrontEnd frontEnd(PROGRAM, RUNTIME);
    return frontEnd.run(argc, argv);
}
