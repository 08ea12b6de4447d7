/*
 * Creates kivchmod's configuration on the heap and reports exhausted memory as a LuzoStdException
 * carrying this class's name.
 */
#include "cli/kivchmod/kiv_cli_change_mode_configuration_properties.h"

#include <new>

#include "foundation/rt/exceptions.h"

namespace _kiv::_cli::kivchmod {

KivCLIChangeModeConfigurationProperties* KivCLIChangeModeConfigurationProperties::createInstance() {
    try {
        return new KivCLIChangeModeConfigurationProperties();
    } catch (const std::bad_alloc& e) {
        // Only std::bad_alloc is translated; another exception from the constructor passes
        // unchanged.
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

KivCLIChangeModeConfigurationProperties::~KivCLIChangeModeConfigurationProperties() = default;

}  // namespace _kiv::_cli::kivchmod
