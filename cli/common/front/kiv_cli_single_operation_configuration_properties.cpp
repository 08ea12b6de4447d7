/*
 * Takes the keys of a configuration file, validates and prints them, and hands the session
 * settings to the command properties. A key is offered to the common set first; what that set does
 * not take must be the include key. The class name passed in by the derived class is the one that
 * exceptions raised here carry.
 */
#include "cli/common/front/kiv_cli_single_operation_configuration_properties.h"

#include "cli/common/front/kiv_cli_configuration_command_setup.h"
#include "cli/common/prop/kiv_cli_property_exception.h"
#include "foundation/rt/exceptions.h"
#include "library/command/kiv_command_properties.h"
#include "runtime/kiv_text.h"

namespace _kiv::_cli::_common {

using prop::KivCLIPropertyException;

KivCLISingleOperationConfigurationProperties::~KivCLISingleOperationConfigurationProperties() = default;

std::vector<std::string> KivCLISingleOperationConfigurationProperties::getOptionNames() {
    return prop::KivCLIClientConfigurationProperties::getOptionNames();
}

bool KivCLISingleOperationConfigurationProperties::update(const char* key, const char** values) {
    if (_update(key, values)) return true;
    if (key == nullptr) throw ::luzo::_rt::LuzoNullPointerException(clazz_, __LINE__);
    // The comparison ignores case, so a key that differs from INCLUDE_ in case alone still
    // matches; another key is refused as unknown.
    if (::_kiv::_rt::tcscasecmp(key, INCLUDE_) != 0) {
        throw KivCLIPropertyException(clazz_, __LINE__, KivCLIPropertyException::UNKNOWN_KEY);
    }
    _updateNestedInclude(values);
    return true;
}

void KivCLISingleOperationConfigurationProperties::validate() { _validate(); }

void KivCLISingleOperationConfigurationProperties::print(int level) const {
    _onBeforePrint();
    _print(level, false);
    _onAfterPrint(level);
}

void KivCLISingleOperationConfigurationProperties::setupCommandProperties(
    ::kiv::command::KivCommandProperties& properties) const {
    KivCLIConfigurationCommandSetup::loadSessionSettings(properties, *this, false, clazz_);
}

}  // namespace _kiv::_cli::_common
