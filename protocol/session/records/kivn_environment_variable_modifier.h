#pragma once

#include <cstdint>
#include <string>

namespace _kiv::node {

// One request to change an environment variable on the serving side. The command code is the
// one the session layer carries to the peer; it is stored unchanged.
class KivnEnvironmentVariableModifier {
public:
    static constexpr const char* CLAZZ = "_kiv::node::KivnEnvironmentVariableModifier";

    static KivnEnvironmentVariableModifier* createInstance(uint8_t command, bool overwrite, const std::string& name,
                                                           const std::string& value);
    KivnEnvironmentVariableModifier() = default;
    KivnEnvironmentVariableModifier(uint8_t command, bool overwrite, const std::string& name,
                                    const std::string& value);
    KivnEnvironmentVariableModifier(const KivnEnvironmentVariableModifier&) = default;
    KivnEnvironmentVariableModifier& operator=(const KivnEnvironmentVariableModifier&) = default;
    virtual ~KivnEnvironmentVariableModifier();

    KivnEnvironmentVariableModifier* createClone() const;

    uint8_t getCommand() const { return command_; }
    bool isOverwrite() const { return overwrite_; }
    const std::string& getName() const { return name_; }
    const std::string& getValue() const { return value_; }

private:
    uint8_t command_ = 0;
    bool overwrite_ = false;
    std::string name_;
    std::string value_;
};

}  // namespace _kiv::node
