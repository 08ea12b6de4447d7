#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "library/prop/kiv_property_table.h"
#include "library/prop/kiv_session_properties_table.h"

namespace kiv::_prop {

// One environment-variable change the serving side applies; the command code passes on unchanged.
class KivEnvironmentVariableModifierProperty {
public:
    static constexpr const char* CLAZZ = "kiv::_prop::KivEnvironmentVariableModifierProperty";

    static KivEnvironmentVariableModifierProperty* createInstance(uint8_t command, bool overwrite,
                                                                  const std::string& name, const std::string& value);

    KivEnvironmentVariableModifierProperty() = default;
    KivEnvironmentVariableModifierProperty(uint8_t command, bool overwrite, const std::string& name,
                                           const std::string& value);
    virtual ~KivEnvironmentVariableModifierProperty() = default;

    KivEnvironmentVariableModifierProperty* createClone() const;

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

// Credentials for one UNC resource on the serving side; the flags are the WNet connection flags.
class KivUNCAuthenticationRequestProperty {
public:
    static constexpr const char* CLAZZ = "kiv::_prop::KivUNCAuthenticationRequestProperty";

    static KivUNCAuthenticationRequestProperty* createInstance(const std::string& path, const std::string& username,
                                                               const std::string& password, uint32_t flags);

    KivUNCAuthenticationRequestProperty() = default;
    KivUNCAuthenticationRequestProperty(const std::string& path, const std::string& username,
                                        const std::string& password, uint32_t flags);
    KivUNCAuthenticationRequestProperty(const KivUNCAuthenticationRequestProperty& other);
    KivUNCAuthenticationRequestProperty& operator=(const KivUNCAuthenticationRequestProperty& other);
    virtual ~KivUNCAuthenticationRequestProperty();

    KivUNCAuthenticationRequestProperty* createClone() const;

    const std::string& getPath() const { return path_; }
    const std::string& getUsername() const { return username_; }
    const std::string& getPassword() const { return password_; }
    uint32_t getFlags() const { return flags_; }

private:
    void _wipe();

    std::string path_;
    std::string username_;
    std::string password_;
    uint32_t flags_ = 0;
};

// Every setting of one session a program gives through the public interface. A plain value record:
// setters check and keep, getters hand back. Copies are deep; the three cursors are not copied.
class KivSessionProperties {
public:
    static constexpr const char* CLAZZ = "kiv::_prop::KivSessionProperties";

    KivSessionProperties();
    KivSessionProperties(const KivSessionProperties& other);
    KivSessionProperties& operator=(const KivSessionProperties& other);

    virtual ~KivSessionProperties();
    virtual KivSessionProperties* createClone() const;

    KIV_PROP_DECLARE_ACCESSORS(KIV_SESSION_PROPERTIES_TABLE)

private:
    static bool _supportedTransportCharacterEncoding(int32_t id);
    static bool _supportedDigestMethod(int32_t id);
    static bool _supportedCryptMethod(int32_t id);
    static bool _supportedStrictHostKeyChecking(int32_t value);
    static bool _supportedTransportProtocol(int32_t value);

    void _copyInDeep(const KivSessionProperties& other);

    KIV_PROP_DECLARE_MEMBERS(KIV_SESSION_PROPERTIES_TABLE)

    std::vector<int32_t> transportCharacterEncodings_{1};
    std::vector<int32_t> digestMethods_{1, 2};
    std::vector<int32_t> cryptMethods_{1, 2};
    std::vector<std::string> privateKeyFiles_;
    std::vector<std::unique_ptr<KivEnvironmentVariableModifierProperty>> environmentVariableModifiers_;
    std::vector<std::unique_ptr<KivUNCAuthenticationRequestProperty>> uncAuthenticationRequests_;

    // Iteration state, not settings.
    mutable size_t privateKeyFileCursor_ = 0;
    mutable size_t environmentVariableModifierCursor_ = 0;
    mutable size_t uncAuthenticationRequestCursor_ = 0;
};

}  // namespace kiv::_prop
