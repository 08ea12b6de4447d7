#include "cli/common/front/kiv_cli_single_operation_front_end.h"
#include "cli/common/front/library/kiv_cli_library_program.h"
#include "cli/common/front/library/kiv_cli_library_runtime.h"
#include "cli/kivln/kiv_cli_link_program.h"
#include "library/command/kiv_command.h"
#include "library/spi/kiv_link_spi_impl.h"

namespace {

using ::_kiv::_cli::_common::KivCLILibraryRuntime;

// kivln with the library's link command.
using KivlnProgram =
    ::_kiv::_cli::_common::KivCLILibraryProgram<::_kiv::_cli::kivln::KivCLILinkProgram, ::kiv::command::KivLinkCommand>;

// Process-wide, as the options and the record context must stay reachable after an early exit.
KivCLILibraryRuntime RUNTIME;
KivlnProgram PROGRAM(RUNTIME);

}  // namespace

int main(int argc, char** argv) {
    // This program's library creates link commands only.
    ::kiv::command::KivLinkCommand::setProviderFactory(&::kiv::_spi::KivLinkSpiImpl::createProvider);
    // Each refused operand is named, as it fails.
    PROGRAM.showEachFailedFile(argc > 0 && argv[0] != nullptr ? argv[0] : "kivln");
    ::_kiv::_cli::_common::KivCLISingleOperationFrontEnd frontEnd(PROGRAM, RUNTIME);
    return frontEnd.run(argc, argv);
}
