#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "cli/common/prop/kiv_cli_boolean_property.h"
#include "cli/common/prop/kiv_cli_property.h"
#include "cli/common/prop/kiv_cli_scalar_properties.h"

namespace _kiv::_cli::_common::prop {

// How a log rolls: "FileSize SIZE BACKUPS" or "DatePattern PATTERN" (keywords and units in
// any letter case). Until the first such text it does not roll.
class KivCLIRollingSupportedLogProperty : public KivCLICompositeProperty {
public:
    static constexpr const char* CLAZZ = "_kiv::_cli::_common::prop::KivCLIRollingSupportedLogProperty";

    static constexpr const char* ROLLING_IN_FILE_SIZE_ = "rollingInFileSize";
    static constexpr const char* ROLLING_IN_DATE_PATTERN_ = "rollingInDatePattern";
    static constexpr const char* ROLLING_FILE_SIZE_ = "rollingFileSize";
    static constexpr const char* ROLLING_FILE_SIZE_NUMBER_OF_BACKUPS_ = "rollingFileSizeNumberOfBackups";
    static constexpr const char* ROLLING_DATE_PATTERN_ = "rollingDatePattern";

    KivCLIRollingSupportedLogProperty();
    KivCLIRollingSupportedLogProperty(const std::string& name, const std::string& id, bool given);
    ~KivCLIRollingSupportedLogProperty() override;

    static KivCLIRollingSupportedLogProperty* createInstance(const std::string& name, const std::string& text,
                                                             bool hasDefault);

    KivCLIRollingSupportedLogProperty* createClone() const override;
    void update(const std::string& text) override;

    bool isRollingInFileSize() const;
    bool isRollingInDatePattern() const;
    int64_t getRollingFileSize() const;
    int32_t getRollingFileSizeNumberOfBackups() const;
    const std::string& getRollingDatePattern() const;

protected:
    // The rolling syntax; code 54 for a refused text. Parts written before a failure keep
    // their new values.
    void _parse(const std::string& text);
    void _copyInDeep(const KivCLIRollingSupportedLogProperty& other);

private:
    void _updateRollingFileSize(const std::string& text, bool zeroAllowed);
    void _updateRollingFileSizeNumberOfBackups(const std::string& text);
    void _updateRollingDatePattern(const std::string& text);

    std::unique_ptr<KivCLIBooleanProperty> rollingInFileSize_;
    std::unique_ptr<KivCLIBooleanProperty> rollingInDatePattern_;
    std::unique_ptr<KivCLILongProperty> rollingFileSize_;
    std::unique_ptr<KivCLIIntegerProperty> rollingFileSizeNumberOfBackups_;
    std::unique_ptr<KivCLIStringProperty> rollingDatePattern_;
};

// A statistics log: "ENABLED [ROLLING]", where ENABLED is true only for "yes" in any letter
// case and ROLLING follows the rolling syntax.
class KivCLIStatLogPropertyBase : public KivCLIRollingSupportedLogProperty {
public:
    static constexpr const char* ENABLED_ = "enabled";

    ~KivCLIStatLogPropertyBase() override;

    void update(const std::string& text) override;
    bool isEnabled() const;

protected:
    KivCLIStatLogPropertyBase() = default;
    KivCLIStatLogPropertyBase(const std::string& name, const std::string& id, bool given)
        : KivCLIRollingSupportedLogProperty(name, id, given) {}

    // The enabled word that an empty text stands for.
    virtual const char* _enabledWhenEmpty() const = 0;
    virtual const char* _clazz() const = 0;
    void _parse(const std::string& text);
    void _copyInDeep(const KivCLIStatLogPropertyBase& other);

private:
    void _updateEnabled(const std::string& text);

    std::unique_ptr<KivCLIBooleanProperty> enabled_;
};

// The configuration key ApplicationStatLog; an empty text enables it.
class KivCLIApplicationStatLogProperty : public KivCLIStatLogPropertyBase {
public:
    static constexpr const char* CLAZZ = "_kiv::_cli::_common::prop::KivCLIApplicationStatLogProperty";

    KivCLIApplicationStatLogProperty() = default;
    KivCLIApplicationStatLogProperty(const std::string& name, const std::string& id, bool given)
        : KivCLIStatLogPropertyBase(name, id, given) {}
    ~KivCLIApplicationStatLogProperty() override;

    static KivCLIApplicationStatLogProperty* createInstance(const std::string& name, const std::string& text,
                                                            bool hasDefault);

    KivCLIApplicationStatLogProperty* createClone() const override;

protected:
    const char* _enabledWhenEmpty() const override { return "yes"; }
    const char* _clazz() const override { return CLAZZ; }
};

// The configuration key TransportStatLog; an empty text disables it. No text sets the
// amount of cache, which stays absent.
class KivCLITransportStatLogProperty : public KivCLIStatLogPropertyBase {
public:
    static constexpr const char* CLAZZ = "_kiv::_cli::_common::prop::KivCLITransportStatLogProperty";

    static constexpr const char* AMOUNT_OF_CACHE_ = "AmountOfCache";

    KivCLITransportStatLogProperty() = default;
    KivCLITransportStatLogProperty(const std::string& name, const std::string& id, bool given)
        : KivCLIStatLogPropertyBase(name, id, given) {}
    ~KivCLITransportStatLogProperty() override;

    static KivCLITransportStatLogProperty* createInstance(const std::string& name, const std::string& text,
                                                          bool hasDefault);

    KivCLITransportStatLogProperty* createClone() const override;

    bool hasAmountOfCache() const { return amountOfCache_ != nullptr; }
    uint32_t getAmountOfCache() const;

protected:
    const char* _enabledWhenEmpty() const override { return "no"; }
    const char* _clazz() const override { return CLAZZ; }

private:
    std::unique_ptr<KivCLIUIntegerProperty> amountOfCache_;
};

}  // namespace _kiv::_cli::_common::prop
