/*
 * Implements the list-valued properties, which match names against fixed tables without regard to
 * case and store the table's spelling. Creation and the public add methods meet in a private add
 * method, which hands the list, its adding flag and the right table to appendCanonical. The public
 * add methods wrap that step in _onSetting and _onSet; creation passes the given state to the
 * constructor instead. Template members are defined here and instantiated explicitly, so a further
 * method-list key needs its own MethodNames specialization and instantiation line in this place.
 */
#include "cli/common/prop/kiv_cli_method_list_properties.h"

#include "cli/common/prop/kiv_cli_property_exception.h"
#include "runtime/kiv_text.h"

namespace _kiv::_cli::_common::prop {

namespace {

// The spelling in these tables is what callers read back. Names are compared whole, so "AES128"
// without a mode matches nothing.
const char* const CRYPT_METHODS[] = {
    "PLAIN",           "AES128/CBC",        "AES192/CBC",        "AES256/CBC",        "AES128/CBC/HMAC",
    "AES192/CBC/HMAC", "AES256/CBC/HMAC",   "AES128/CBC/VMAC",   "AES192/CBC/VMAC",   "AES256/CBC/VMAC",
    "AES128/CBC/VMAC64", "AES192/CBC/VMAC64", "AES256/CBC/VMAC64", "AES128/CTR/HMAC",   "AES192/CTR/HMAC",
    "AES256/CTR/HMAC", "AES128/CTR/VMAC",   "AES192/CTR/VMAC",   "AES256/CTR/VMAC",   "AES128/CTR/VMAC64",
    "AES192/CTR/VMAC64", "AES256/CTR/VMAC64", "AES128/GCM",        "AES192/GCM",        "AES256/GCM"};
const char* const DIGEST_METHODS[] = {"NONE", "SHA160", "SHA224", "SHA256", "SHA384", "SHA512", "MD5",
                                      "MM32", "MM128",  "XXH3",   "XXH128", "XXH64",  "XXH32"};
// Hyphens count: "us-ascii" is found, "UTF-8" is not.
const char* const CHAR_ENCODINGS[] = {"US-ASCII", "UTF8", "UTF16", "UTF32"};

// Appends the canonical spelling of each value; the first unknown value raises code 54.
template <size_t N>
void appendCanonical(std::vector<std::string>& list, bool& adding, const char** values,
                     const char* const (&names)[N], const char* clazz, int line) {
    // Runs before the values are looked at, so even a null or empty list clears the old names
    // after a reset and makes the next add append.
    if (!adding) {
        list.clear();
        adding = true;
    }
    if (values == nullptr) return;
    // The loop stops at a null entry only; an array without one would be read past its end.
    for (const char** value = values; *value != nullptr; ++value) {
        const char* match = nullptr;
        for (const char* name : names) {
            if (_kiv::_rt::tcscasecmp(*value, name) == 0) {
                match = name;
                break;
            }
        }
        // Nothing is rolled back and the adding flag stays set. After {"md5", "SHA1"} fails, MD5
        // is in the list, and adding "md5" again stores it twice.
        if (match == nullptr) throw KivCLIPropertyException(clazz, line, KivCLIPropertyException::INVALID_VALUE);
        list.emplace_back(match);
    }
}

// Compares without regard to case, so the caller need not know the stored spelling. An unknown
// name gives false, not an error.
bool hasName(const std::vector<std::string>& list, const std::string& name) {
    for (const std::string& entry : list) {
        if (_kiv::_rt::tcscasecmp(entry.c_str(), name.c_str()) == 0) return true;
    }
    return false;
}

}  // namespace

// The canonical names each method-list key accepts.
template <class Derived>
struct MethodNames;
// The primary template has no definition, so a key without a specialization fails to compile as
// soon as its add method is instantiated.
template <>
struct MethodNames<KivCLIAcceptableCryptMethodProperty> {
    // A reference to the array keeps its length in the type, from which appendCanonical deduces N;
    // a plain pointer would lose it.
    static constexpr const auto& names = CRYPT_METHODS;
};
template <>
struct MethodNames<KivCLIAcceptableDigestMethodProperty> {
    static constexpr const auto& names = DIGEST_METHODS;
};

template <class Derived>
Derived* KivCLIMethodListProperty<Derived>::createInstance(const std::string& name, const char** values,
                                                           bool hasDefault) {
    // The smart pointer frees the property if a name is refused; release hands it to the caller
    // only after the whole list is in. The add step also sets the adding flag, so a later
    // addMethods appends to these names.
    auto property = _allocate<Derived>(__LINE__, name, std::string(), !hasDefault);
    property->_addMethods(values);
    return property.release();
}

template <class Derived>
void KivCLIMethodListProperty<Derived>::update(const std::string&) {
    throw ::luzo::_rt::LuzoRuntimeException(Derived::CLAZZ, __LINE__);
}

template <class Derived>
void KivCLIMethodListProperty<Derived>::clearMethods() {
    // Leaves the adding flag alone and skips the _onSetting and _onSet hooks, so emptying the list
    // does not count as a new setting.
    methods_.clear();
}

template <class Derived>
void KivCLIMethodListProperty<Derived>::addMethods(const char** values) {
    // When a name is refused, _onSet is not reached: the property keeps its default mark although
    // earlier names of the call may already be stored.
    _onSetting();
    _addMethods(values);
    _onSet();
}

template <class Derived>
void KivCLIMethodListProperty<Derived>::_addMethods(const char** values) {
    appendCanonical(methods_, adding_, values, MethodNames<Derived>::names, Derived::CLAZZ, __LINE__);
}

template <class Derived>
bool KivCLIMethodListProperty<Derived>::hasMethod(const std::string& name) const {
    return hasName(methods_, name);
}

// The header declares these instantiations extern, so other sources link against the ones made
// here. They have to come after the specializations and member definitions above.
template class KivCLIMethodListProperty<KivCLIAcceptableCryptMethodProperty>;
template class KivCLIMethodListProperty<KivCLIAcceptableDigestMethodProperty>;

KivCLIAcceptableCryptMethodProperty::~KivCLIAcceptableCryptMethodProperty() = default;

KivCLIAcceptableCryptMethodProperty* KivCLIAcceptableCryptMethodProperty::createClone() const {
    // The copy constructor duplicates the list and also carries the adding flag, so the clone
    // appends or replaces just as its source would.
    return _allocate<KivCLIAcceptableCryptMethodProperty>(__LINE__, *this).release();
}

KivCLIAcceptableDigestMethodProperty::~KivCLIAcceptableDigestMethodProperty() = default;

KivCLIAcceptableDigestMethodProperty* KivCLIAcceptableDigestMethodProperty::createClone() const {
    return _allocate<KivCLIAcceptableDigestMethodProperty>(__LINE__, *this).release();
}

KivCLITransportCharEncodingProperty::~KivCLITransportCharEncodingProperty() = default;

KivCLITransportCharEncodingProperty* KivCLITransportCharEncodingProperty::createInstance(const std::string& name,
                                                                                         const char** values,
                                                                                         bool hasDefault) {
    auto property = _allocate<KivCLITransportCharEncodingProperty>(__LINE__, name, std::string(), !hasDefault);
    property->_addEncodings(values);
    return property.release();
}

KivCLITransportCharEncodingProperty* KivCLITransportCharEncodingProperty::createClone() const {
    return _allocate<KivCLITransportCharEncodingProperty>(__LINE__, *this).release();
}

void KivCLITransportCharEncodingProperty::update(const std::string&) {
    throw ::luzo::_rt::LuzoRuntimeException(CLAZZ, __LINE__);
}

void KivCLITransportCharEncodingProperty::clearEncodings() { encodings_.clear(); }

void KivCLITransportCharEncodingProperty::addEncodings(const char** values) {
    // Same hook order as addMethods, with the same effect when an encoding is refused.
    _onSetting();
    _addEncodings(values);
    _onSet();
}

void KivCLITransportCharEncodingProperty::_addEncodings(const char** values) {
    appendCanonical(encodings_, adding_, values, CHAR_ENCODINGS, CLAZZ, __LINE__);
}

}  // namespace _kiv::_cli::_common::prop
