#include "cli/common/prop/kiv_cli_boolean_property.h"

#include "runtime/kiv_text.h"

namespace _kiv::_cli::_common::prop {

KivCLIBooleanProperty::~KivCLIBooleanProperty() = default;

KivCLIBooleanProperty* KivCLIBooleanProperty::createInstance(const std::string& name, bool value, bool hasDefault) {
    return _allocate<KivCLIBooleanProperty>(__LINE__, name, std::string(), value, !hasDefault).release();
}

KivCLIBooleanProperty* KivCLIBooleanProperty::createInstanceAsYesNo(const std::string& name, const std::string& text,
                                                                    bool hasDefault) {
    return createInstance(name, _parseYesNo(text), hasDefault);
}

bool KivCLIBooleanProperty::_parseYesNo(const std::string& text) {
    return _kiv::_rt::tcscasecmp(text.c_str(), "yes") == 0;
}

KivCLIBooleanProperty* KivCLIBooleanProperty::createClone() const {
    return _allocate<KivCLIBooleanProperty>(__LINE__, *this).release();
}

void KivCLIBooleanProperty::update(const std::string& text) {
    _onSetting();
    value_ = _parseYesNo(text);
    _onSet();
}

void KivCLIBooleanProperty::setValue(bool value) {
    _onSetting();
    value_ = value;
    _onSet();
}

}  // namespace _kiv::_cli::_common::prop
