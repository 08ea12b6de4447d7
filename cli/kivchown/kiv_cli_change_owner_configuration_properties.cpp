#include "cli/kivchown/kiv_cli_change_owner_configuration_properties.h"

#include <new>

#include "foundation/rt/exceptions.h"

namespace _kiv::_cli::kivchown {

KivCLIChangeOwnerConfigurationProperties* KivCLIChangeOwnerConfigurationProperties::createInstance() {
    try {
        return new KivCLIChangeOwnerConfigurationProperties();
    } catch (const std::bad_alloc& e) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

KivCLIChangeOwnerConfigurationProperties::~KivCLIChangeOwnerConfigurationProperties() = default;

}  // namespace _kiv::_cli::kivchown
