#include "cli/common/prop/kiv_cli_scalar_properties.h"

#include <climits>
#include <cstring>

#include "cli/common/prop/kiv_cli_number_text.h"
#include "cli/common/prop/kiv_cli_property_exception.h"
#include "runtime/kiv_text.h"

namespace _kiv::_cli::_common::prop {

namespace {

const char* const UNSIGNED_OVER_RANGE = "The given unsigned integer value in string is over the range.";
const char* const SIGNED_OVER_RANGE = "The given integer value in string is over the range.";
const char* const NOT_A_NUMBER = "The given value in string is not a number.";

// A sign and decimal digits, nothing else: "abc" or "12x" read as 0 or 12 would stand for
// what nobody asked. Beyond 64 bits is over the range.
long long signedNumber(const char* clazz, int line, const std::string& text) {
    long long value = 0;
    if (KivCLINumberText::read(text.c_str(), LLONG_MIN, LLONG_MAX, value)) return value;
    const char* digits = (!text.empty() && (text[0] == '+' || text[0] == '-')) ? text.c_str() + 1 : text.c_str();
    const bool numeric = *digits != '\0' && std::strspn(digits, "0123456789") == std::strlen(digits);
    throw ::luzo::_rt::LuzoIllegalArgumentException(clazz, line, numeric ? SIGNED_OVER_RANGE : NOT_A_NUMBER);
}

unsigned long long unsignedNumber(const char* clazz, int line, const std::string& text) {
    // -1 has always stood for the largest number.
    if (text == "-1") return ULLONG_MAX;
    unsigned long long value = 0;
    if (KivCLINumberText::readUnsigned(text.c_str(), ULLONG_MAX, value)) return value;
    const char* digits = (!text.empty() && (text[0] == '+' || text[0] == '-')) ? text.c_str() + 1 : text.c_str();
    const bool numeric = *digits != '\0' && std::strspn(digits, "0123456789") == std::strlen(digits);
    throw ::luzo::_rt::LuzoIllegalArgumentException(clazz, line, numeric ? UNSIGNED_OVER_RANGE : NOT_A_NUMBER);
}

}  // namespace

KivCLISizeProperty::~KivCLISizeProperty() = default;

KivCLISizeProperty* KivCLISizeProperty::createInstance(const std::string& name, const std::string& text, bool hasDefault) {
    uint64_t value = _parseAsSizeString(text);
    return createInstance(name, value, hasDefault);
}

KivCLISizeProperty* KivCLISizeProperty::createInstance(const std::string& name, uint64_t value, bool hasDefault) {
    return _allocate<KivCLISizeProperty>(__LINE__, name, std::string(), value, !hasDefault).release();
}

uint64_t KivCLISizeProperty::_parseAsSizeString(const std::string& text) {
    // The signed result is taken as unsigned, so -1 stays the largest size.
    return static_cast<uint64_t>(signedNumber(CLAZZ, __LINE__, text));
}

KivCLISizeProperty* KivCLISizeProperty::createClone() const { return _allocate<KivCLISizeProperty>(__LINE__, *this).release(); }

void KivCLISizeProperty::update(const std::string& text) {
    _onSetting();
    value_ = _parseAsSizeString(text);
    _onSet();
}

void KivCLISizeProperty::setValue(uint64_t value) {
    _onSetting();
    value_ = value;
    _onSet();
}

KivCLIULongProperty::~KivCLIULongProperty() = default;

KivCLIULongProperty* KivCLIULongProperty::createInstance(const std::string& name, const std::string& text, bool hasDefault) {
    uint64_t value = _parseAsULongString(text);
    return createInstance(name, value, hasDefault);
}

KivCLIULongProperty* KivCLIULongProperty::createInstance(const std::string& name, uint64_t value, bool hasDefault) {
    return _allocate<KivCLIULongProperty>(__LINE__, name, std::string(), value, !hasDefault).release();
}

uint64_t KivCLIULongProperty::_parseAsULongString(const std::string& text) {
    return static_cast<uint64_t>(unsignedNumber(CLAZZ, __LINE__, text));
}

KivCLIULongProperty* KivCLIULongProperty::createClone() const { return _allocate<KivCLIULongProperty>(__LINE__, *this).release(); }

void KivCLIULongProperty::update(const std::string& text) {
    _onSetting();
    value_ = _parseAsULongString(text);
    _onSet();
}

void KivCLIULongProperty::setValue(uint64_t value) {
    _onSetting();
    value_ = value;
    _onSet();
}

KivCLILongProperty::~KivCLILongProperty() = default;

KivCLILongProperty* KivCLILongProperty::createInstance(const std::string& name, const std::string& text, bool hasDefault) {
    int64_t value = _parseLong(text);
    return createInstance(name, value, hasDefault);
}

KivCLILongProperty* KivCLILongProperty::createInstance(const std::string& name, int64_t value, bool hasDefault) {
    return _allocate<KivCLILongProperty>(__LINE__, name, std::string(), value, !hasDefault).release();
}

int64_t KivCLILongProperty::_parseLong(const std::string& text) {
    return static_cast<int64_t>(signedNumber(CLAZZ, __LINE__, text));
}

KivCLILongProperty* KivCLILongProperty::createClone() const { return _allocate<KivCLILongProperty>(__LINE__, *this).release(); }

void KivCLILongProperty::update(const std::string& text) {
    _onSetting();
    value_ = _parseLong(text);
    _onSet();
}

void KivCLILongProperty::setValue(int64_t value) {
    _onSetting();
    value_ = value;
    _onSet();
}

KivCLIUShortProperty::~KivCLIUShortProperty() = default;

KivCLIUShortProperty* KivCLIUShortProperty::createInstance(const std::string& name, const std::string& text, bool hasDefault) {
    uint16_t value = _parseAsUShortString(text);
    return createInstance(name, value, hasDefault);
}

KivCLIUShortProperty* KivCLIUShortProperty::createInstance(const std::string& name, uint16_t value, bool hasDefault) {
    return _allocate<KivCLIUShortProperty>(__LINE__, name, std::string(), value, !hasDefault).release();
}

uint16_t KivCLIUShortProperty::_parseAsUShortString(const std::string& text) {
    // Looked at as unsigned 64 bits, so a negative number is over the range too.
    uint64_t value = static_cast<uint64_t>(signedNumber(CLAZZ, __LINE__, text));
    if (value > UINT16_MAX) throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__, UNSIGNED_OVER_RANGE);
    return static_cast<uint16_t>(value);
}

KivCLIUShortProperty* KivCLIUShortProperty::createClone() const { return _allocate<KivCLIUShortProperty>(__LINE__, *this).release(); }

void KivCLIUShortProperty::update(const std::string& text) {
    _onSetting();
    value_ = _parseAsUShortString(text);
    _onSet();
}

void KivCLIUShortProperty::setValue(uint16_t value) {
    _onSetting();
    value_ = value;
    _onSet();
}

KivCLIIntegerProperty::~KivCLIIntegerProperty() = default;

KivCLIIntegerProperty* KivCLIIntegerProperty::createInstance(const std::string& name, const std::string& text, bool hasDefault) {
    int32_t value = _parseAsIntegerString(text);
    return createInstance(name, value, hasDefault);
}

KivCLIIntegerProperty* KivCLIIntegerProperty::createInstance(const std::string& name, int32_t value, bool hasDefault) {
    return _allocate<KivCLIIntegerProperty>(__LINE__, name, std::string(), value, !hasDefault).release();
}

int32_t KivCLIIntegerProperty::_parseAsIntegerString(const std::string& text) {
    int64_t value = static_cast<int64_t>(signedNumber(CLAZZ, __LINE__, text));
    if (value < INT32_MIN || value > INT32_MAX) {
        throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__, SIGNED_OVER_RANGE);
    }
    return static_cast<int32_t>(value);
}

KivCLIIntegerProperty* KivCLIIntegerProperty::createClone() const { return _allocate<KivCLIIntegerProperty>(__LINE__, *this).release(); }

void KivCLIIntegerProperty::update(const std::string& text) {
    _onSetting();
    value_ = _parseAsIntegerString(text);
    _onSet();
}

void KivCLIIntegerProperty::setValue(int32_t value) {
    _onSetting();
    value_ = value;
    _onSet();
}

KivCLIUIntegerProperty::~KivCLIUIntegerProperty() = default;

KivCLIUIntegerProperty* KivCLIUIntegerProperty::createInstance(const std::string& name, const std::string& text, bool hasDefault) {
    uint32_t value = _parseAsUIntegerString(text);
    return createInstance(name, value, hasDefault);
}

KivCLIUIntegerProperty* KivCLIUIntegerProperty::createInstance(const std::string& name, uint32_t value, bool hasDefault) {
    return _allocate<KivCLIUIntegerProperty>(__LINE__, name, std::string(), value, !hasDefault).release();
}

uint32_t KivCLIUIntegerProperty::_parseAsUIntegerString(const std::string& text) {
    uint64_t value = static_cast<uint64_t>(signedNumber(CLAZZ, __LINE__, text));
    if (value > UINT32_MAX) throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__, UNSIGNED_OVER_RANGE);
    return static_cast<uint32_t>(value);
}

KivCLIUIntegerProperty* KivCLIUIntegerProperty::createClone() const { return _allocate<KivCLIUIntegerProperty>(__LINE__, *this).release(); }

void KivCLIUIntegerProperty::update(const std::string& text) {
    _onSetting();
    value_ = _parseAsUIntegerString(text);
    _onSet();
}

void KivCLIUIntegerProperty::setValue(uint32_t value) {
    _onSetting();
    value_ = value;
    _onSet();
}

KivCLIStringProperty::~KivCLIStringProperty() = default;

KivCLIStringProperty* KivCLIStringProperty::createInstance(const std::string& name, const std::string& value,
                                                           bool hasDefault) {
    return _allocate<KivCLIStringProperty>(__LINE__, name, std::string(), value, !hasDefault).release();
}

KivCLIStringProperty* KivCLIStringProperty::createClone() const {
    return _allocate<KivCLIStringProperty>(__LINE__, *this).release();
}

void KivCLIStringProperty::update(const std::string& text) {
    _onSetting();
    value_ = text;
    _onSet();
}

KivCLIStrictHostKeyCheckingProperty::~KivCLIStrictHostKeyCheckingProperty() = default;

KivCLIStrictHostKeyCheckingProperty* KivCLIStrictHostKeyCheckingProperty::createInstance(const std::string& name,
                                                                                         const std::string& value,
                                                                                         bool hasDefault) {
    _validate(value);
    return _allocate<KivCLIStrictHostKeyCheckingProperty>(__LINE__, name, std::string(), value, !hasDefault)
        .release();
}

void KivCLIStrictHostKeyCheckingProperty::_validate(const std::string& text) {
    const char* t = text.c_str();
    if (_kiv::_rt::tcscasecmp(t, "yes") != 0 && _kiv::_rt::tcscasecmp(t, "no") != 0 &&
        _kiv::_rt::tcscasecmp(t, "ask") != 0) {
        throw KivCLIPropertyException(CLAZZ, __LINE__, KivCLIPropertyException::INVALID_VALUE);
    }
}

KivCLIStrictHostKeyCheckingProperty* KivCLIStrictHostKeyCheckingProperty::createClone() const {
    return _allocate<KivCLIStrictHostKeyCheckingProperty>(__LINE__, *this).release();
}

void KivCLIStrictHostKeyCheckingProperty::update(const std::string& text) {
    _onSetting();
    _validate(text);
    value_ = text;
    _onSet();
}

bool KivCLIStrictHostKeyCheckingProperty::isYes() const { return _kiv::_rt::tcscasecmp(value_.c_str(), "yes") == 0; }
bool KivCLIStrictHostKeyCheckingProperty::isNo() const { return _kiv::_rt::tcscasecmp(value_.c_str(), "no") == 0; }
bool KivCLIStrictHostKeyCheckingProperty::isAsk() const { return _kiv::_rt::tcscasecmp(value_.c_str(), "ask") == 0; }

}  // namespace _kiv::_cli::_common::prop
