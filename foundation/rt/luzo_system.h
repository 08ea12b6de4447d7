#pragma once

#include <mutex>
#include <string>
#include <unordered_map>

namespace luzo::_rt {

// Process-wide facts: the environment (cached), a small property map, home and working
// directories, the user name, and the standard-output lock that keeps prompts whole.
class LuzoSystem {
public:
    virtual ~LuzoSystem();
    LuzoSystem(const LuzoSystem&) = delete;
    LuzoSystem& operator=(const LuzoSystem&) = delete;

    // True with the value when the variable is set (an empty value counts); false leaves value as it was.
    // The first value read is kept for the process's life, except for secret variables, which are
    // read afresh on every call and never kept.
    static bool getEnv(const std::string& name, std::string& value);

    static bool getProperty(const std::string& key, std::string& value);
    // A key already present keeps its first value until removeProperty takes it out.
    static void setProperty(const std::string& key, const std::string& value);
    static bool removeProperty(const std::string& key, std::string& value);

    // Null or empty name: the current user. Empty when the user is unknown.
    static std::string getHomeDirectory(const char* userName);
    static std::string getCurrentDirectory();
    // Empty when unknown.
    static std::string getCurrentUsername();

    static void lockStdout();
    static void unlockStdout();

    // Variables that hold credentials; their values never enter the cache.
    static bool isSecretVariable(const std::string& name);

private:
    static constexpr const char* CLAZZ = "luzo::_rt::LuzoSystem";

    LuzoSystem() = default;
    static LuzoSystem& getInstance();
    bool _readEnv(const std::string& name, std::string& value);

    std::mutex mutex_;
    std::unordered_map<std::string, std::string> env_;
    std::unordered_map<std::string, std::string> properties_;
};

}  // namespace luzo::_rt
