#pragma once

#include <cstdint>
#include <string>

#include "cli/common/prop/kiv_cli_property.h"

namespace _kiv::_cli::_common::prop {

// Numbers are read without units: a sign and decimal digits and nothing else, so "10M", "abc"
// and "" are refused.
// A size in bytes read as a decimal number; a negative number wraps to unsigned.
class KivCLISizeProperty : public KivCLIPrimitiveProperty {
public:
    static constexpr const char* CLAZZ = "_kiv::_cli::_common::prop::KivCLISizeProperty";

    KivCLISizeProperty() = default;
    KivCLISizeProperty(const std::string& name, const std::string& id, uint64_t value, bool given)
        : KivCLIPrimitiveProperty(name, id, given), value_(value) {}
    ~KivCLISizeProperty() override;

    static KivCLISizeProperty* createInstance(const std::string& name, const std::string& text, bool hasDefault);
    static KivCLISizeProperty* createInstance(const std::string& name, uint64_t value, bool hasDefault);
    static uint64_t _parseAsSizeString(const std::string& text);

    KivCLISizeProperty* createClone() const override;
    void update(const std::string& text) override;
    void setValue(uint64_t value);
    uint64_t getValue() const { return value_; }

private:
    uint64_t value_ = 0;
};

// An unsigned 64-bit number; a sign other than "+" is refused.
class KivCLIULongProperty : public KivCLIPrimitiveProperty {
public:
    static constexpr const char* CLAZZ = "_kiv::_cli::_common::prop::KivCLIULongProperty";

    KivCLIULongProperty() = default;
    KivCLIULongProperty(const std::string& name, const std::string& id, uint64_t value, bool given)
        : KivCLIPrimitiveProperty(name, id, given), value_(value) {}
    ~KivCLIULongProperty() override;

    static KivCLIULongProperty* createInstance(const std::string& name, const std::string& text, bool hasDefault);
    static KivCLIULongProperty* createInstance(const std::string& name, uint64_t value, bool hasDefault);
    static uint64_t _parseAsULongString(const std::string& text);

    KivCLIULongProperty* createClone() const override;
    void update(const std::string& text) override;
    void setValue(uint64_t value);
    uint64_t getValue() const { return value_; }

private:
    uint64_t value_ = 0;
};

// A signed 64-bit number.
class KivCLILongProperty : public KivCLIPrimitiveProperty {
public:
    static constexpr const char* CLAZZ = "_kiv::_cli::_common::prop::KivCLILongProperty";

    KivCLILongProperty() = default;
    KivCLILongProperty(const std::string& name, const std::string& id, int64_t value, bool given)
        : KivCLIPrimitiveProperty(name, id, given), value_(value) {}
    ~KivCLILongProperty() override;

    static KivCLILongProperty* createInstance(const std::string& name, const std::string& text, bool hasDefault);
    static KivCLILongProperty* createInstance(const std::string& name, int64_t value, bool hasDefault);
    static int64_t _parseLong(const std::string& text);

    KivCLILongProperty* createClone() const override;
    void update(const std::string& text) override;
    void setValue(int64_t value);
    int64_t getValue() const { return value_; }

private:
    int64_t value_ = 0;
};

// An unsigned 16-bit number; a text beyond 65535, or negative, is refused.
class KivCLIUShortProperty : public KivCLIPrimitiveProperty {
public:
    static constexpr const char* CLAZZ = "_kiv::_cli::_common::prop::KivCLIUShortProperty";

    KivCLIUShortProperty() = default;
    KivCLIUShortProperty(const std::string& name, const std::string& id, uint16_t value, bool given)
        : KivCLIPrimitiveProperty(name, id, given), value_(value) {}
    ~KivCLIUShortProperty() override;

    static KivCLIUShortProperty* createInstance(const std::string& name, const std::string& text, bool hasDefault);
    static KivCLIUShortProperty* createInstance(const std::string& name, uint16_t value, bool hasDefault);
    static uint16_t _parseAsUShortString(const std::string& text);

    KivCLIUShortProperty* createClone() const override;
    void update(const std::string& text) override;
    void setValue(uint16_t value);
    uint16_t getValue() const { return value_; }

private:
    uint16_t value_ = 0;
};

// A signed 32-bit number; a text outside its range is refused.
class KivCLIIntegerProperty : public KivCLIPrimitiveProperty {
public:
    static constexpr const char* CLAZZ = "_kiv::_cli::_common::prop::KivCLIIntegerProperty";

    KivCLIIntegerProperty() = default;
    KivCLIIntegerProperty(const std::string& name, const std::string& id, int32_t value, bool given)
        : KivCLIPrimitiveProperty(name, id, given), value_(value) {}
    ~KivCLIIntegerProperty() override;

    static KivCLIIntegerProperty* createInstance(const std::string& name, const std::string& text, bool hasDefault);
    static KivCLIIntegerProperty* createInstance(const std::string& name, int32_t value, bool hasDefault);
    static int32_t _parseAsIntegerString(const std::string& text);

    KivCLIIntegerProperty* createClone() const override;
    void update(const std::string& text) override;
    void setValue(int32_t value);
    int32_t getValue() const { return value_; }

private:
    int32_t value_ = 0;
};

// An unsigned 32-bit number; a text beyond 4294967295, or negative, is refused.
class KivCLIUIntegerProperty : public KivCLIPrimitiveProperty {
public:
    static constexpr const char* CLAZZ = "_kiv::_cli::_common::prop::KivCLIUIntegerProperty";

    KivCLIUIntegerProperty() = default;
    KivCLIUIntegerProperty(const std::string& name, const std::string& id, uint32_t value, bool given)
        : KivCLIPrimitiveProperty(name, id, given), value_(value) {}
    ~KivCLIUIntegerProperty() override;

    static KivCLIUIntegerProperty* createInstance(const std::string& name, const std::string& text, bool hasDefault);
    static KivCLIUIntegerProperty* createInstance(const std::string& name, uint32_t value, bool hasDefault);
    static uint32_t _parseAsUIntegerString(const std::string& text);

    KivCLIUIntegerProperty* createClone() const override;
    void update(const std::string& text) override;
    void setValue(uint32_t value);
    uint32_t getValue() const { return value_; }

private:
    uint32_t value_ = 0;
};

// A text taken as it stands; the empty text is a value too.
class KivCLIStringProperty : public KivCLIPrimitiveProperty {
public:
    static constexpr const char* CLAZZ = "_kiv::_cli::_common::prop::KivCLIStringProperty";

    KivCLIStringProperty() = default;
    KivCLIStringProperty(const std::string& name, const std::string& id, const std::string& value, bool given)
        : KivCLIPrimitiveProperty(name, id, given), value_(value) {}
    ~KivCLIStringProperty() override;

    static KivCLIStringProperty* createInstance(const std::string& name, const std::string& value, bool hasDefault);

    KivCLIStringProperty* createClone() const override;
    void update(const std::string& text) override;
    const std::string& getValue() const { return value_; }

private:
    std::string value_;
};

// "yes", "no" or "ask" in any letter case, kept as typed.
class KivCLIStrictHostKeyCheckingProperty : public KivCLIPrimitiveProperty {
public:
    static constexpr const char* CLAZZ = "_kiv::_cli::_common::prop::KivCLIStrictHostKeyCheckingProperty";

    KivCLIStrictHostKeyCheckingProperty() = default;
    KivCLIStrictHostKeyCheckingProperty(const std::string& name, const std::string& id, const std::string& value,
                                        bool given)
        : KivCLIPrimitiveProperty(name, id, given), value_(value) {}
    ~KivCLIStrictHostKeyCheckingProperty() override;

    static KivCLIStrictHostKeyCheckingProperty* createInstance(const std::string& name, const std::string& value,
                                                               bool hasDefault);
    // Raises KivCLIPropertyException with code 54 for any other word.
    static void _validate(const std::string& text);

    KivCLIStrictHostKeyCheckingProperty* createClone() const override;
    void update(const std::string& text) override;
    const std::string& getValue() const { return value_; }
    bool isYes() const;
    bool isNo() const;
    bool isAsk() const;

private:
    std::string value_;
};

}  // namespace _kiv::_cli::_common::prop
