#include "protocol/session/kivp_environment_variable_modifier.h"

#include <new>
#include <utility>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "foundation/rt/luzo_system.h"

namespace _kiv::proto {

namespace lr = ::luzo::_rt;

KivpEnvironmentVariableModifier::KivpEnvironmentVariableModifier(uint8_t command, bool overwrite,
                                                                 const std::string& name, const std::string& value,
                                                                 uint16_t errorCode)
    : command_(command), overwrite_(overwrite), name_(name), value_(value), errorCode_(errorCode) {}

KivpEnvironmentVariableModifier::~KivpEnvironmentVariableModifier() = default;

KivpEnvironmentVariableModifier* KivpEnvironmentVariableModifier::createInstance(uint8_t command, bool overwrite,
                                                                                 const std::string& name,
                                                                                 const std::string& value,
                                                                                 uint16_t errorCode) {
    try {
        return new KivpEnvironmentVariableModifier(command, overwrite, name, value, errorCode);
    } catch (const std::bad_alloc& e) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

KivpEnvironmentVariableModifier* KivpEnvironmentVariableModifier::createClone() const {
    try {
        return new KivpEnvironmentVariableModifier(*this);
    } catch (const std::bad_alloc& e) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

void KivpEnvironmentVariableModifier::exportViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter*) {
    _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
    throw ::_kiv::ipc::KivInterProcessException(CLAZZ, __LINE__);
}

void KivpEnvironmentVariableModifier::importViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter*) {
    _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
    throw ::_kiv::ipc::KivInterProcessException(CLAZZ, __LINE__);
}

KivpEnvironmentVariableModifierSet* KivpEnvironmentVariableModifierSet::createInstance() {
    auto* set = new (std::nothrow) KivpEnvironmentVariableModifierSet();
    if (set == nullptr) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    return set;
}

KivpEnvironmentVariableModifierSet::~KivpEnvironmentVariableModifierSet() { entries_.clear(); }

void KivpEnvironmentVariableModifierSet::init(bool response) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (initialized_) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__, "The set is already initialized.");
    }
    initialized_ = true;
    response_ = response;
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "init done.");
}

void KivpEnvironmentVariableModifierSet::add(uint8_t command, bool overwrite, const std::string& name,
                                             const std::string& value, uint16_t errorCode) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!initialized_) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__, "The set is not initialized.");
    }
    if (fixed_) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__, "The set is already fixed.");
    }
    std::unique_ptr<KivpEnvironmentVariableModifier> entry(
        KivpEnvironmentVariableModifier::createInstance(command, overwrite, name, value, errorCode));
    try {
        entries_.push_back(std::move(entry));
    } catch (const std::bad_alloc& e) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, e);
    }
    // A value that may hold a credential stays out of the log.
    const char* shown = lr::LuzoSystem::isSecretVariable(name) ? "********" : value.c_str();
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "add done cmd=%u, resp=%d, ow=%d, errorCode=%u, %s, %s", unsigned{command},
                  response_ ? 1 : 0, overwrite ? 1 : 0, unsigned{errorCode}, name.c_str(), shown);
}

void KivpEnvironmentVariableModifierSet::fix() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!initialized_) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__, "The set is not initialized.");
    }
    fixed_ = true;
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "fix done.");
}

bool KivpEnvironmentVariableModifierSet::isInitialized() {
    std::lock_guard<std::mutex> lock(mutex_);
    return initialized_;
}

bool KivpEnvironmentVariableModifierSet::isFixed() {
    std::lock_guard<std::mutex> lock(mutex_);
    return fixed_;
}

bool KivpEnvironmentVariableModifierSet::isResponse() {
    std::lock_guard<std::mutex> lock(mutex_);
    return response_;
}

bool KivpEnvironmentVariableModifierSet::hasModifiers() {
    std::lock_guard<std::mutex> lock(mutex_);
    return !entries_.empty();
}

void KivpEnvironmentVariableModifierSet::resetIterator() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!initialized_) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__, "The set is not initialized.");
    }
    cursor_ = entries_.begin();
}

bool KivpEnvironmentVariableModifierSet::hasNext() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!initialized_) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__, "The set is not initialized.");
    }
    return cursor_ != entries_.end();
}

void KivpEnvironmentVariableModifierSet::next(uint8_t& command, bool& overwrite, std::string& name,
                                              std::string& value, uint16_t& errorCode) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!initialized_) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__, "The set is not initialized.");
    }
    if (cursor_ == entries_.end()) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__, "No modifier is left.");
    }
    const KivpEnvironmentVariableModifier& entry = **cursor_;
    // Copies first, so that a failed one leaves the caller's variables as they were.
    std::string nameCopy;
    std::string valueCopy;
    try {
        nameCopy = entry.getName();
        valueCopy = entry.getValue();
    } catch (const std::bad_alloc& e) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, e);
    }
    command = entry.getCommand();
    overwrite = entry.isOverwrite();
    name.swap(nameCopy);
    value.swap(valueCopy);
    errorCode = entry.getErrorCode();
    ++cursor_;
}

void KivpEnvironmentVariableModifierSet::exportViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter*) {
    _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
    throw ::_kiv::ipc::KivInterProcessException(CLAZZ, __LINE__);
}

void KivpEnvironmentVariableModifierSet::importViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter*) {
    _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
    throw ::_kiv::ipc::KivInterProcessException(CLAZZ, __LINE__);
}

}  // namespace _kiv::proto
