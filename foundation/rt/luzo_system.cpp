#include "foundation/rt/luzo_system.h"

#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "foundation/cutil/luzo_env.h"
#include "foundation/cutil/luzo_user.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "foundation/rt/text.h"

namespace luzo::_rt {

namespace {

constexpr size_t PROFILE_BUFFER_SIZE = 2049;
constexpr size_t CWD_BUFFER_SIZE = 8192;

// Frees a getenv buffer; a secret's bytes are wiped first.
struct EnvBuffer {
    char* data = nullptr;
    size_t size = 0;
    ~EnvBuffer() {
        if (data != nullptr) {
            explicit_bzero(data, size);
            std::free(data);
        }
    }
};

}  // namespace

LuzoSystem::~LuzoSystem() = default;

LuzoSystem& LuzoSystem::getInstance() {
    static LuzoSystem instance;
    return instance;
}

bool LuzoSystem::isSecretVariable(const std::string& name) {
    std::string upper(name);
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    // Proxy settings may carry "user:password@" in their URL.
    static const char* const MARKS[] = {"PASSWORD", "PASSWD", "PASSPHRASE", "PASS_PHRASE", "SECRET",
                                        "TOKEN",    "ACCESS_HASH", "PROXY"};
    for (const char* mark : MARKS) {
        if (upper.find(mark) != std::string::npos) {
            return true;
        }
    }
    return false;
}

bool LuzoSystem::_readEnv(const std::string& name, std::string& value) {
    size_t required = 0;
    if (_getenv_s(&required, nullptr, 0, name.c_str()) != 0 || required == 0) {
        return false;
    }
    EnvBuffer buffer;
    buffer.data = static_cast<char*>(std::calloc(required, 1));
    if (buffer.data == nullptr) {
        std::bad_alloc failure;
        throw LuzoStdException(CLAZZ, __LINE__, failure);
    }
    buffer.size = required;
    size_t again = required;
    if (_getenv_s(&again, buffer.data, required, name.c_str()) != 0) {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
        throw LuzoStdException(CLAZZ, __LINE__);
    }
    try {
        value.assign(buffer.data, strnlen(buffer.data, required));
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
    return true;
}

bool LuzoSystem::getEnv(const std::string& name, std::string& value) {
    LuzoSystem& self = getInstance();
    std::lock_guard<std::mutex> guard(self.mutex_);
    if (isSecretVariable(name)) {
        return self._readEnv(name, value);
    }
    auto found = self.env_.find(name);
    if (found != self.env_.end()) {
        value = found->second;
        return true;
    }
    std::string read;
    if (!self._readEnv(name, read)) {
        return false;
    }
    try {
        auto inserted = self.env_.emplace(name, std::move(read)).first;
        value = inserted->second;
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
    return true;
}

bool LuzoSystem::getProperty(const std::string& key, std::string& value) {
    LuzoSystem& self = getInstance();
    std::lock_guard<std::mutex> guard(self.mutex_);
    auto found = self.properties_.find(key);
    if (found == self.properties_.end()) {
        return false;
    }
    value = found->second;
    return true;
}

void LuzoSystem::setProperty(const std::string& key, const std::string& value) {
    LuzoSystem& self = getInstance();
    std::lock_guard<std::mutex> guard(self.mutex_);
    self.properties_.emplace(key, value);
}

bool LuzoSystem::removeProperty(const std::string& key, std::string& value) {
    LuzoSystem& self = getInstance();
    std::lock_guard<std::mutex> guard(self.mutex_);
    auto found = self.properties_.find(key);
    if (found == self.properties_.end()) {
        return false;
    }
    value = std::move(found->second);
    self.properties_.erase(found);
    return true;
}

std::string LuzoSystem::getHomeDirectory(const char* userName) {
    char buffer[PROFILE_BUFFER_SIZE];
    std::memset(buffer, 0, sizeof(buffer));
    size_t size = sizeof(buffer);
    const bool named = userName != nullptr && userName[0] != '\0';
    if (Luzo_get_uprof_home_dir(named ? userName : nullptr, buffer, &size) == 0 && buffer[0] != '\0') {
        return std::string(buffer, strnlen(buffer, sizeof(buffer)));
    }
    if (named) {
        // Only the user the environment belongs to may borrow its HOME; names compare exactly.
        std::string envUser;
        if (!getEnv("USER", envUser) || envUser != userName) {
            return std::string();
        }
    }
    std::string home;
    if (getEnv("HOME", home) && !home.empty()) {
        return home;
    }
    return std::string();
}

std::string LuzoSystem::getCurrentDirectory() {
    char buffer[CWD_BUFFER_SIZE];
    std::memset(buffer, 0, sizeof(buffer));
    if (luzo::_std::tgetcwd(buffer, sizeof(buffer)) == nullptr) {
        throw LuzoStdException(CLAZZ, __LINE__, static_cast<int32_t>(errno));
    }
    return std::string(buffer);
}

std::string LuzoSystem::getCurrentUsername() {
    char buffer[PROFILE_BUFFER_SIZE];
    std::memset(buffer, 0, sizeof(buffer));
    size_t size = sizeof(buffer);
    if (Luzo_get_uprof_cur_uname(buffer, &size) == 0 && buffer[0] != '\0') {
        return std::string(buffer, strnlen(buffer, sizeof(buffer)));
    }
    std::string user;
    if (getEnv("USER", user) && !user.empty()) {
        return user;
    }
    return std::string();
}

void LuzoSystem::lockStdout() { ::flockfile(stdout); }

void LuzoSystem::unlockStdout() { ::funlockfile(stdout); }

}  // namespace luzo::_rt
