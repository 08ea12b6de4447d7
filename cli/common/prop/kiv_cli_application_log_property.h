#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "cli/common/prop/kiv_cli_boolean_property.h"
#include "cli/common/prop/kiv_cli_log_properties.h"
#include "cli/common/prop/kiv_cli_scalar_properties.h"

namespace _kiv::_cli::_common::prop {

// The diagnostic log: "LEVEL [yes|no] [FileSize SIZE COUNT | DatePattern PATTERN] [PATH]",
// words separated by single blanks. A level word other than EMERG, ALERT, CRIT, ERR, WARNING
// or DEBUG (any case) means INFO. Parts the text does not name keep their values.
class KivCLIApplicationLogProperty : public KivCLIRollingSupportedLogProperty {
public:
    static constexpr const char* CLAZZ = "_kiv::_cli::_common::prop::KivCLIApplicationLogProperty";

    static constexpr const char* VALUE_ = "value";
    static constexpr const char* VALUE_AS_STRING_ = "valueAsString";
    static constexpr const char* ENABLED_ = "enabled";
    static constexpr const char* PATH_ = "path";
    static constexpr const char* DEFAULT_PATH_ = ".kiv.diag";

    static constexpr int32_t LEVEL_EMERG = 8;
    static constexpr int32_t LEVEL_ALERT = 7;
    static constexpr int32_t LEVEL_CRIT = 6;
    static constexpr int32_t LEVEL_ERR = 5;
    static constexpr int32_t LEVEL_WARNING = 4;
    static constexpr int32_t LEVEL_INFO = 3;
    static constexpr int32_t LEVEL_DEBUG = 2;

    // Without a name: the path starts as ".kiv.diag".
    KivCLIApplicationLogProperty();
    KivCLIApplicationLogProperty(const std::string& name, const std::string& id, bool given);
    ~KivCLIApplicationLogProperty() override;

    static KivCLIApplicationLogProperty* createInstance(const std::string& name, const std::string& text,
                                                        bool hasDefault);

    KivCLIApplicationLogProperty* createClone() const override;
    void update(const std::string& text) override;

    int32_t getLevel() const;
    const std::string& getLevelAsString() const;
    bool isEnabled() const;
    const std::string& getPath() const;

protected:
    void _parse(const std::string& text);
    void _copyInDeep(const KivCLIApplicationLogProperty& other);

private:
    void _updateLevel(const std::string& word);

    std::unique_ptr<KivCLIIntegerProperty> level_;
    std::unique_ptr<KivCLIStringProperty> levelText_;
    std::unique_ptr<KivCLIBooleanProperty> enabled_;
    std::unique_ptr<KivCLIStringProperty> path_;
};

}  // namespace _kiv::_cli::_common::prop
