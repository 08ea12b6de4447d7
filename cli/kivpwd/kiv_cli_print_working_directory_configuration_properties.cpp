#include "cli/kivpwd/kiv_cli_print_working_directory_configuration_properties.h"

#include <new>

#include "foundation/rt/exceptions.h"

namespace _kiv::_cli::kivpwd {

KivCLIPrintWorkingDirectoryConfigurationProperties* KivCLIPrintWorkingDirectoryConfigurationProperties::createInstance() {
    try {
        return new KivCLIPrintWorkingDirectoryConfigurationProperties();
    } catch (const std::bad_alloc& e) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

KivCLIPrintWorkingDirectoryConfigurationProperties::~KivCLIPrintWorkingDirectoryConfigurationProperties() = default;

}  // namespace _kiv::_cli::kivpwd
