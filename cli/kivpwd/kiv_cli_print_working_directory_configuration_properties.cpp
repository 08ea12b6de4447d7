#include "cli/kivpwd/kiv_cli_print_working_directory_configuration_properties.h"

#include <new>

#include "cli/common/front/kiv_cli_configuration_command_setup.h"
#include "cli/common/prop/kiv_cli_property_exception.h"
#include "foundation/rt/exceptions.h"
#include "library/command/kiv_operation_command_properties.h"
#include "runtime/kiv_text.h"

namespace _kiv::_cli::kivpwd {

using ::_kiv::_cli::_common::prop::KivCLIPropertyException;
using Reader = ::_kiv::_cli::_common::prop::KivCLIClientConfigurationProperties;

KivCLIPrintWorkingDirectoryConfigurationProperties* KivCLIPrintWorkingDirectoryConfigurationProperties::createInstance() {
    try {
        return new KivCLIPrintWorkingDirectoryConfigurationProperties();
    } catch (const std::bad_alloc& e) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

KivCLIPrintWorkingDirectoryConfigurationProperties::KivCLIPrintWorkingDirectoryConfigurationProperties() = default;

KivCLIPrintWorkingDirectoryConfigurationProperties::~KivCLIPrintWorkingDirectoryConfigurationProperties() = default;

std::vector<std::string> KivCLIPrintWorkingDirectoryConfigurationProperties::getOptionNames() { return Reader::getOptionNames(); }

bool KivCLIPrintWorkingDirectoryConfigurationProperties::update(const char* key, const char** values) {
    if (_update(key, values)) return true;
    if (key == nullptr) throw ::luzo::_rt::LuzoNullPointerException(CLAZZ, __LINE__);
    if (::_kiv::_rt::tcscasecmp(key, INCLUDE_) != 0) {
        throw KivCLIPropertyException(CLAZZ, __LINE__, KivCLIPropertyException::UNKNOWN_KEY);
    }
    _updateNestedInclude(values);
    return true;
}

void KivCLIPrintWorkingDirectoryConfigurationProperties::validate() { _validate(); }

void KivCLIPrintWorkingDirectoryConfigurationProperties::print(int level) const {
    _onBeforePrint();
    _print(level, false);
    _onAfterPrint(level);
}

void KivCLIPrintWorkingDirectoryConfigurationProperties::setupCommandProperties(
    ::kiv::command::KivPrintWorkingDirectoryCommandProperties& properties) const {
    ::_kiv::_cli::_common::KivCLIConfigurationCommandSetup::loadSessionSettings(properties, *this, false, CLAZZ);
}

}  // namespace _kiv::_cli::kivpwd
