#include "cli/kivmv/kiv_cli_rename_configuration_properties.h"

#include <new>

#include "foundation/rt/exceptions.h"

namespace _kiv::_cli::kivmv {

KivCLIRenameConfigurationProperties* KivCLIRenameConfigurationProperties::createInstance() {
    try {
        return new KivCLIRenameConfigurationProperties();
    } catch (const std::bad_alloc& e) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

KivCLIRenameConfigurationProperties::~KivCLIRenameConfigurationProperties() = default;

}  // namespace _kiv::_cli::kivmv
