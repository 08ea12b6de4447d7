#include "library/command/kiv_command_properties.h"

#include <cstddef>

#include "foundation/rt/exceptions.h"

namespace kiv::command {

namespace lr = luzo::_rt;

namespace {

struct MethodName {
    const char* name;
    int32_t id;
};

// Compared in this order; the first equal name wins.
constexpr MethodName CRYPT_METHODS[] = {
    {"PLAIN", 0},
    {"AES128/CBC", 2},        {"AES128/CBC/HMAC", 2},     {"AES192/CBC", 3},        {"AES192/CBC/HMAC", 3},
    {"AES256/CBC", 1},        {"AES256/CBC/HMAC", 1},     {"AES128/CBC/VMAC", 5},   {"AES192/CBC/VMAC", 6},
    {"AES256/CBC/VMAC", 4},   {"AES128/CBC/VMAC64", 8},   {"AES192/CBC/VMAC64", 9}, {"AES256/CBC/VMAC64", 7},
    {"AES128/CTR/HMAC", 11},  {"AES192/CTR/HMAC", 12},    {"AES256/CTR/HMAC", 10},  {"AES128/CTR/VMAC", 14},
    {"AES192/CTR/VMAC", 15},  {"AES256/CTR/VMAC", 13},    {"AES128/CTR/VMAC64", 17}, {"AES192/CTR/VMAC64", 18},
    {"AES256/CTR/VMAC64", 16}, {"AES128/GCM", 20},        {"AES192/GCM", 21},       {"AES256/GCM", 19},
};

constexpr MethodName DIGEST_METHODS[] = {
    {"SHA512", 3}, {"SHA384", 4}, {"SHA256", 1},  {"SHA224", 5},  {"SHA160", 2},  {"MD5", 6},  {"MM32", 7},
    {"MM128", 8},  {"XXH3", 9},   {"XXH128", 10}, {"XXH64", 11}, {"XXH32", 12}, {"NONE", 0},
};

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

KivCommandProperties::KivCommandProperties(::kiv::_prop::KivOperationProperties* operationProps)
    : operationProps_(operationProps) {}

KivCommandProperties::~KivCommandProperties() { _destruct(); }

void KivCommandProperties::_copyInDeep(const KivCommandProperties& other,
                                       ::kiv::_prop::KivOperationProperties* ownOperationProps) {
    hostProps_ = other.hostProps_;
    sessionProps_ = other.sessionProps_;
    operationProps_ = ownOperationProps;
}

void KivCommandProperties::_destruct() { operationProps_ = nullptr; }

void KivCommandProperties::_checkOperationProps() const {
    if (operationProps_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
}

::kiv::_prop::KivOperationProperties& KivCommandProperties::_operationProps() {
    _checkOperationProps();
    return *operationProps_;
}

const ::kiv::_prop::KivOperationProperties& KivCommandProperties::_operationProps() const {
    _checkOperationProps();
    return *operationProps_;
}

// strcasecmp would follow the C locale and stop at an embedded NUL; names are ASCII and whole.
bool KivCommandProperties::_sameName(const std::string& text, const char* name) {
    size_t i = 0;
    for (; i < text.size(); ++i) {
        if (name[i] == '\0' || asciiLower(text[i]) != asciiLower(name[i])) {
            return false;
        }
    }
    return name[i] == '\0';
}

int32_t KivCommandProperties::toCryptMethod(const std::string& name) {
    for (const MethodName& entry : CRYPT_METHODS) {
        if (_sameName(name, entry.name)) {
            return entry.id;
        }
    }
    throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__);
}

int32_t KivCommandProperties::toDigestMethod(const std::string& name) {
    for (const MethodName& entry : DIGEST_METHODS) {
        if (_sameName(name, entry.name)) {
            return entry.id;
        }
    }
    throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__);
}

}  // namespace kiv::command
