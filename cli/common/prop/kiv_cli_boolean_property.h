#pragma once

#include <string>

#include "cli/common/prop/kiv_cli_property.h"

namespace _kiv::_cli::_common::prop {

// A yes/no value: only "yes" in any letter case reads as true.
class KivCLIBooleanProperty : public KivCLIPrimitiveProperty {
public:
    static constexpr const char* CLAZZ = "_kiv::_cli::_common::prop::KivCLIBooleanProperty";

    KivCLIBooleanProperty() = default;
    KivCLIBooleanProperty(const std::string& name, const std::string& id, bool value, bool given)
        : KivCLIPrimitiveProperty(name, id, given), value_(value) {}
    ~KivCLIBooleanProperty() override;

    static KivCLIBooleanProperty* createInstance(const std::string& name, bool value, bool hasDefault);
    static KivCLIBooleanProperty* createInstanceAsYesNo(const std::string& name, const std::string& text,
                                                        bool hasDefault);
    static bool parseYesNo(const std::string& text) { return _parseYesNo(text); }

    KivCLIBooleanProperty* createClone() const override;
    void update(const std::string& text) override;
    void setValue(bool value);
    bool getValue() const { return value_; }

protected:
    static bool _parseYesNo(const std::string& text);

private:
    bool value_ = false;
};

}  // namespace _kiv::_cli::_common::prop
