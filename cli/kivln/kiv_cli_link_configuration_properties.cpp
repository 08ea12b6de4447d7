/*
 * Builds the configuration object and turns a failed allocation into the LuzoStdException that
 * callers of the run-time library handle, tagged with class and line.
 */
#include "cli/kivln/kiv_cli_link_configuration_properties.h"

#include <new>

#include "foundation/rt/exceptions.h"

namespace _kiv::_cli::kivln {

KivCLILinkConfigurationProperties* KivCLILinkConfigurationProperties::createInstance() {
    try {
        return new KivCLILinkConfigurationProperties();
    } catch (const std::bad_alloc& e) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

KivCLILinkConfigurationProperties::~KivCLILinkConfigurationProperties() = default;

}  // namespace _kiv::_cli::kivln
