#include "cli/kiv-ls/kiv_cli_list_raw_configuration_properties.h"

#include <new>

#include "cli/common/front/kiv_cli_configuration_command_setup.h"
#include "cli/common/prop/kiv_cli_property_exception.h"
#include "foundation/rt/exceptions.h"
#include "library/command/kiv_operation_command_properties.h"
#include "runtime/kiv_text.h"

namespace _kiv::_cli::kiv_ls {

using ::_kiv::_cli::_common::prop::KivCLIPropertyException;
using Reader = ::_kiv::_cli::_common::prop::KivCLIClientConfigurationProperties;

KivCLIListRawConfigurationProperties* KivCLIListRawConfigurationProperties::createInstance() {
    try {
        return new KivCLIListRawConfigurationProperties();
    } catch (const std::bad_alloc& e) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

KivCLIListRawConfigurationProperties::KivCLIListRawConfigurationProperties() = default;

KivCLIListRawConfigurationProperties::~KivCLIListRawConfigurationProperties() = default;

std::vector<std::string> KivCLIListRawConfigurationProperties::getOptionNames() { return Reader::getOptionNames(); }

bool KivCLIListRawConfigurationProperties::update(const char* key, const char** values) {
    if (_update(key, values)) return true;
    if (key == nullptr) throw ::luzo::_rt::LuzoNullPointerException(CLAZZ, __LINE__);
    if (::_kiv::_rt::tcscasecmp(key, INCLUDE_) != 0) {
        throw KivCLIPropertyException(CLAZZ, __LINE__, KivCLIPropertyException::UNKNOWN_KEY);
    }
    _updateNestedInclude(values);
    return true;
}

void KivCLIListRawConfigurationProperties::validate() { _validate(); }

void KivCLIListRawConfigurationProperties::print(int level) const {
    _onBeforePrint();
    _print(level, false);
    _onAfterPrint(level);
}

void KivCLIListRawConfigurationProperties::setupCommandProperties(
    ::kiv::command::KivListRawCommandProperties& properties) const {
    ::_kiv::_cli::_common::KivCLIConfigurationCommandSetup::loadSessionSettings(properties, *this, false, CLAZZ);
}

}  // namespace _kiv::_cli::kiv_ls
