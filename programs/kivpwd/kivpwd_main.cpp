#include "cli/common/front/kiv_cli_single_operation_front_end.h"
#include "cli/common/front/library/kiv_cli_library_program.h"
#include "cli/common/front/library/kiv_cli_library_runtime.h"
#include "cli/kivpwd/kiv_cli_print_working_directory_program.h"
#include "library/command/kiv_command.h"
#include "library/spi/kiv_print_working_directory_spi_impl.h"

namespace {

using ::_kiv::_cli::_common::KivCLILibraryRuntime;
using ::_kiv::_cli::kivpwd::KivCLIPrintWorkingDirectoryProgram;

// kivpwd with the library's working-directory command.
using KivpwdProgram = ::_kiv::_cli::_common::KivCLILibraryProgram<KivCLIPrintWorkingDirectoryProgram,
                                                                  ::kiv::command::KivPrintWorkingDirectoryCommand>;

// Process-wide, as the options and the record context must stay reachable after an early exit.
KivCLILibraryRuntime RUNTIME;
KivpwdProgram PROGRAM(RUNTIME);

}  // namespace

int main(int argc, char** argv) {
    // This program's library creates working-directory commands only.
    ::kiv::command::KivPrintWorkingDirectoryCommand::setProviderFactory(
        &::kiv::_spi::KivPrintWorkingDirectorySpiImpl::createProvider);
    ::_kiv::_cli::_common::KivCLISingleOperationFrontEnd frontEnd(PROGRAM, RUNTIME);
    return frontEnd.run(argc, argv);
}
