#include "library/prop/kiv_session_properties.h"

#include <algorithm>
#include <new>

#include "foundation/rt/exceptions.h"
#include "runtime/kiv_text.h"

namespace kiv::_prop {

namespace lr = luzo::_rt;

namespace {

// Appends the id unless the list holds it already.
void addUnique(std::vector<int32_t>& list, int32_t id) {
    if (std::find(list.begin(), list.end(), id) == list.end()) {
        list.push_back(id);
    }
}

template <class T>
std::vector<std::unique_ptr<T>> clonesOf(const std::vector<std::unique_ptr<T>>& list) {
    std::vector<std::unique_ptr<T>> copies;
    copies.reserve(list.size());
    for (const std::unique_ptr<T>& entry : list) {
        copies.emplace_back(entry->createClone());
    }
    return copies;
}

}  // namespace

// Environment-variable modifier.

KivEnvironmentVariableModifierProperty* KivEnvironmentVariableModifierProperty::createInstance(
    uint8_t command, bool overwrite, const std::string& name, const std::string& value) {
    try {
        return new KivEnvironmentVariableModifierProperty(command, overwrite, name, value);
    } catch (const std::bad_alloc& e) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

KivEnvironmentVariableModifierProperty::KivEnvironmentVariableModifierProperty(uint8_t command, bool overwrite,
                                                                               const std::string& name,
                                                                               const std::string& value)
    : command_(command), overwrite_(overwrite), name_(name), value_(value) {}

KivEnvironmentVariableModifierProperty* KivEnvironmentVariableModifierProperty::createClone() const {
    return createInstance(command_, overwrite_, name_, value_);
}

// UNC authentication request.

KivUNCAuthenticationRequestProperty* KivUNCAuthenticationRequestProperty::createInstance(const std::string& path,
                                                                                         const std::string& username,
                                                                                         const std::string& password,
                                                                                         uint32_t flags) {
    try {
        return new KivUNCAuthenticationRequestProperty(path, username, password, flags);
    } catch (const std::bad_alloc& e) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

KivUNCAuthenticationRequestProperty::KivUNCAuthenticationRequestProperty(const std::string& path,
                                                                         const std::string& username,
                                                                         const std::string& password, uint32_t flags)
    : path_(path), username_(username), password_(password), flags_(flags) {}

KivUNCAuthenticationRequestProperty::KivUNCAuthenticationRequestProperty(
    const KivUNCAuthenticationRequestProperty& other)
    : path_(other.path_), username_(other.username_), password_(other.password_), flags_(other.flags_) {}

KivUNCAuthenticationRequestProperty& KivUNCAuthenticationRequestProperty::operator=(
    const KivUNCAuthenticationRequestProperty& other) {
    // Wiping first would destroy the password of a request assigned to itself.
    if (this != &other) {
        _wipe();
        path_ = other.path_;
        username_ = other.username_;
        password_ = other.password_;
        flags_ = other.flags_;
    }
    return *this;
}

KivUNCAuthenticationRequestProperty::~KivUNCAuthenticationRequestProperty() { _wipe(); }

KivUNCAuthenticationRequestProperty* KivUNCAuthenticationRequestProperty::createClone() const {
    return createInstance(path_, username_, password_, flags_);
}

void KivUNCAuthenticationRequestProperty::_wipe() {
    _kiv::_rt::tsclear(password_);
    flags_ = 0;
}

// Session record.

KivSessionProperties::KivSessionProperties() = default;

KivSessionProperties::KivSessionProperties(const KivSessionProperties& other) { _copyInDeep(other); }

KivSessionProperties& KivSessionProperties::operator=(const KivSessionProperties& other) {
    if (this != &other) {
        _copyInDeep(other);
    }
    return *this;
}

KivSessionProperties::~KivSessionProperties() { KIV_PROP_WIPE_SECRETS(KIV_SESSION_PROPERTIES_TABLE) }

KivSessionProperties* KivSessionProperties::createClone() const {
    try {
        return new KivSessionProperties(*this);
    } catch (const std::bad_alloc& e) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

void KivSessionProperties::_copyInDeep(const KivSessionProperties& other) {
    // The owned entries are cloned before anything changes, so a failed clone leaves the record whole.
    std::vector<std::unique_ptr<KivEnvironmentVariableModifierProperty>> modifiers =
        clonesOf(other.environmentVariableModifiers_);
    std::vector<std::unique_ptr<KivUNCAuthenticationRequestProperty>> requests =
        clonesOf(other.uncAuthenticationRequests_);

    KIV_PROP_COPY_MEMBERS(KIV_SESSION_PROPERTIES_TABLE)
    transportCharacterEncodings_ = other.transportCharacterEncodings_;
    digestMethods_ = other.digestMethods_;
    cryptMethods_ = other.cryptMethods_;
    privateKeyFiles_ = other.privateKeyFiles_;
    environmentVariableModifiers_.swap(modifiers);
    uncAuthenticationRequests_.swap(requests);
}

bool KivSessionProperties::_supportedTransportCharacterEncoding(int32_t id) { return id >= 1 && id <= 4; }
bool KivSessionProperties::_supportedDigestMethod(int32_t id) { return id >= 0 && id <= 12; }
bool KivSessionProperties::_supportedCryptMethod(int32_t id) { return id >= 0 && id <= 21; }
bool KivSessionProperties::_supportedStrictHostKeyChecking(int32_t value) { return value >= 0 && value <= 2; }
bool KivSessionProperties::_supportedTransportProtocol(int32_t value) { return value >= 1 && value <= 3; }

void KivSessionProperties::setHost(const std::string& host, uint16_t port) {
    host_ = host;
    port_ = port;
}

void KivSessionProperties::addTransportCharacterEncoding(int32_t id) {
    if (!_supportedTransportCharacterEncoding(id)) {
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    addUnique(transportCharacterEncodings_, id);
}

uint64_t KivSessionProperties::getNumberOfTransportCharacterEncodings() const {
    return transportCharacterEncodings_.size();
}

int32_t KivSessionProperties::getTransportCharacterEncoding(uint64_t index) const {
    return kivPropertyAt(transportCharacterEncodings_, index, CLAZZ, __LINE__);
}

void KivSessionProperties::clearTransportCharacterEncodings() { transportCharacterEncodings_.clear(); }

void KivSessionProperties::addDigestMethod(int32_t id) {
    if (!_supportedDigestMethod(id)) {
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    addUnique(digestMethods_, id);
}

uint64_t KivSessionProperties::getNumberOfDigestMethods() const { return digestMethods_.size(); }

int32_t KivSessionProperties::getDigestMethod(uint64_t index) const {
    return kivPropertyAt(digestMethods_, index, CLAZZ, __LINE__);
}

bool KivSessionProperties::removeDigestMethod(int32_t id) {
    const auto removed = std::remove(digestMethods_.begin(), digestMethods_.end(), id);
    const bool found = removed != digestMethods_.end();
    digestMethods_.erase(removed, digestMethods_.end());
    return found;
}

void KivSessionProperties::clearDigestMethods() { digestMethods_.clear(); }

void KivSessionProperties::addCryptMethod(int32_t id) {
    if (!_supportedCryptMethod(id)) {
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    addUnique(cryptMethods_, id);
}

uint64_t KivSessionProperties::getNumberOfCryptMethods() const { return cryptMethods_.size(); }

int32_t KivSessionProperties::getCryptMethod(uint64_t index) const {
    return kivPropertyAt(cryptMethods_, index, CLAZZ, __LINE__);
}

void KivSessionProperties::clearCryptMethods() { cryptMethods_.clear(); }

void KivSessionProperties::setStrictHostKeyChecking(int32_t value) {
    if (!_supportedStrictHostKeyChecking(value)) {
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    strictHostKeyChecking_ = value;
}

void KivSessionProperties::setTransportProtocol(int32_t value) {
    if (!_supportedTransportProtocol(value)) {
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    transportProtocol_ = value;
}

void KivSessionProperties::addPrivateKeyFile(const std::string& path) {
    if (std::find(privateKeyFiles_.begin(), privateKeyFiles_.end(), path) == privateKeyFiles_.end()) {
        privateKeyFiles_.push_back(path);
    }
}

bool KivSessionProperties::hasPrivateKeyFiles() const { return !privateKeyFiles_.empty(); }

void KivSessionProperties::resetPrivateKeyFileIterator() const { privateKeyFileCursor_ = 0; }

bool KivSessionProperties::hasNextPrivateKeyFile() const { return privateKeyFileCursor_ < privateKeyFiles_.size(); }

std::string KivSessionProperties::nextPrivateKeyfile() const {
    if (!hasNextPrivateKeyFile()) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return privateKeyFiles_[privateKeyFileCursor_++];
}

void KivSessionProperties::addEnvironmentVariableModifier(uint8_t command, bool overwrite, const std::string& name,
                                                          const std::string& value) {
    std::unique_ptr<KivEnvironmentVariableModifierProperty> modifier(
        KivEnvironmentVariableModifierProperty::createInstance(command, overwrite, name, value));
    environmentVariableModifiers_.push_back(std::move(modifier));
}

bool KivSessionProperties::hasEnvironmentVariableModifiers() const { return !environmentVariableModifiers_.empty(); }

void KivSessionProperties::resetEnvironmentVariableModifierIterator() const { environmentVariableModifierCursor_ = 0; }

bool KivSessionProperties::hasNextEnvironmentVariableModifier() const {
    return environmentVariableModifierCursor_ < environmentVariableModifiers_.size();
}

void KivSessionProperties::nextEnvironmentVariableModifier(uint8_t& command, bool& overwrite, std::string& name,
                                                           std::string& value) const {
    if (!hasNextEnvironmentVariableModifier()) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    const KivEnvironmentVariableModifierProperty& modifier =
        *environmentVariableModifiers_[environmentVariableModifierCursor_];
    name = modifier.getName();
    value = modifier.getValue();
    command = modifier.getCommand();
    overwrite = modifier.isOverwrite();
    ++environmentVariableModifierCursor_;
}

void KivSessionProperties::addUNCAuthenticationRequest(const std::string& path, const std::string& username,
                                                       const std::string& password, uint32_t flags) {
    std::unique_ptr<KivUNCAuthenticationRequestProperty> request(
        KivUNCAuthenticationRequestProperty::createInstance(path, username, password, flags));
    uncAuthenticationRequests_.push_back(std::move(request));
}

bool KivSessionProperties::hasUNCAuthenticationRequests() const { return !uncAuthenticationRequests_.empty(); }

void KivSessionProperties::resetUNCAuthenticationRequestIterator() const { uncAuthenticationRequestCursor_ = 0; }

bool KivSessionProperties::hasNextUNCAuthenticationRequest() const {
    return uncAuthenticationRequestCursor_ < uncAuthenticationRequests_.size();
}

void KivSessionProperties::nextUNCAuthenticationRequest(std::string& path, std::string& username,
                                                        std::string& password, uint32_t& flags) const {
    if (!hasNextUNCAuthenticationRequest()) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    const KivUNCAuthenticationRequestProperty& request = *uncAuthenticationRequests_[uncAuthenticationRequestCursor_];
    path = request.getPath();
    username = request.getUsername();
    password = request.getPassword();
    flags = request.getFlags();
    ++uncAuthenticationRequestCursor_;
}

}  // namespace kiv::_prop
