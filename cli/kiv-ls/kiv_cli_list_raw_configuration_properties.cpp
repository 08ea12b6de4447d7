#include "cli/kiv-ls/kiv_cli_list_raw_configuration_properties.h"

#include <new>

#include "foundation/rt/exceptions.h"

namespace _kiv::_cli::kiv_ls {

KivCLIListRawConfigurationProperties* KivCLIListRawConfigurationProperties::createInstance() {
    try {
        return new KivCLIListRawConfigurationProperties();
    } catch (const std::bad_alloc& e) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

KivCLIListRawConfigurationProperties::~KivCLIListRawConfigurationProperties() = default;

}  // namespace _kiv::_cli::kiv_ls
