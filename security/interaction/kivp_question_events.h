#pragma once

#include <string>

#include "foundation/util/interaction/luzo_interactive_event.h"

namespace _kiv::proto::interaction {

// Questions the engine puts to its user through a handler, and the answers a handler returns.
// Answers are made on the heap with createInstance; whoever receives one deletes it.

class KivpUsernameInputEvent : public ::luzo::util::interaction::LuzoInputEvent {
public:
    ~KivpUsernameInputEvent() override = default;
    virtual void setHostname(const std::string& hostname) { hostname_ = hostname; }
    virtual const std::string& getHostname() const { return hostname_; }

private:
    std::string hostname_;
};

class KivpPassphraseInputEvent : public ::luzo::util::interaction::LuzoInputEvent {
public:
    ~KivpPassphraseInputEvent() override = default;
    virtual void setHostname(const std::string& hostname) { hostname_ = hostname; }
    virtual const std::string& getHostname() const { return hostname_; }
    virtual void setUsername(const std::string& username) { username_ = username; }
    virtual const std::string& getUsername() const { return username_; }
    virtual void setPromptMessage(const std::string& message) { promptMessage_ = message; }
    virtual const std::string& getPromptMessage() const { return promptMessage_; }
    virtual void setPrePromptMessage(const std::string& message) { prePromptMessage_ = message; }
    virtual const std::string& getPrePromptMessage() const { return prePromptMessage_; }

private:
    std::string hostname_;
    std::string username_;
    std::string promptMessage_;
    std::string prePromptMessage_;
};

// Credentials for an HTTP proxy in front of a WebSocket server.
class KivpWebSocketProxyAuthenticationEvent : public ::luzo::util::interaction::LuzoInputEvent {
public:
    ~KivpWebSocketProxyAuthenticationEvent() override = default;
    virtual void setName(const std::string& name) { name_ = name; }
    virtual const std::string& getName() const { return name_; }
    virtual void setRealm(const std::string& realm) { realm_ = realm; }
    virtual const std::string& getRealm() const { return realm_; }

private:
    std::string name_;
    std::string realm_;
};

// Whether to trust a server key the known-hosts file lacks (new unknown host key) or holds
// with another key for the host (hit alternative known-host key).
class KivpKnownHostsKeyConfirmationEvent : public ::luzo::util::interaction::LuzoConfirmationEvent {
public:
    ~KivpKnownHostsKeyConfirmationEvent() override = default;
    virtual void setHostname(const std::string& hostname) { hostname_ = hostname; }
    virtual const std::string& getHostname() const { return hostname_; }
    // The digest name of the fingerprint, "SHA256" from the server key check.
    virtual void setFingerPrintAlgorithm(const std::string& algorithm) { fingerPrintAlgorithm_ = algorithm; }
    virtual const std::string& getFingerPrintAlgorithm() const { return fingerPrintAlgorithm_; }
    virtual void setFingerPrint(const std::string& fingerPrint) { fingerPrint_ = fingerPrint; }
    virtual const std::string& getFingerPrint() const { return fingerPrint_; }
    virtual void setNewUnknownHostKey(bool flag) { newUnknownHostKey_ = flag; }
    virtual bool isNewUnknownHostKey() const { return newUnknownHostKey_; }
    virtual void setHitAlternativeKnownHostKey(bool flag) { hitAlternativeKnownHostKey_ = flag; }
    virtual bool isHitAlternativeKnownHostKey() const { return hitAlternativeKnownHostKey_; }
    // The known-hosts file the key is judged against, for a line that cannot ask.
    virtual void setKnownHostsPath(const std::string& path) { knownHostsPath_ = path; }
    virtual const std::string& getKnownHostsPath() const { return knownHostsPath_; }

private:
    std::string hostname_;
    std::string knownHostsPath_;
    std::string fingerPrintAlgorithm_;
    std::string fingerPrint_;
    bool newUnknownHostKey_ = false;
    bool hitAlternativeKnownHostKey_ = false;
};

class KivpUsernameInputEventResponse : public ::luzo::util::interaction::LuzoInputEventResponse {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::interaction::KivpUsernameInputEventResponse";

    static KivpUsernameInputEventResponse* createInstance(const std::string& value);
    ~KivpUsernameInputEventResponse() override = default;
    std::string getValue() const override { return value_; }

protected:
    explicit KivpUsernameInputEventResponse(const std::string& value) : value_(value) {}

private:
    std::string value_;
};

// The pass phrase is wiped when the response goes.
class KivpPassphraseInputEventResponse : public ::luzo::util::interaction::LuzoInputEventResponse {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::interaction::KivpPassphraseInputEventResponse";

    static KivpPassphraseInputEventResponse* createInstance(const std::string& value);
    ~KivpPassphraseInputEventResponse() override;
    std::string getValue() const override { return value_; }

protected:
    explicit KivpPassphraseInputEventResponse(const std::string& value) : value_(value) {}

private:
    std::string value_;
};

class KivpKnownHostsKeyConfirmationEventResponse : public ::luzo::util::interaction::LuzoConfirmationEventResponse {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::interaction::KivpKnownHostsKeyConfirmationEventResponse";

    static KivpKnownHostsKeyConfirmationEventResponse* createInstance(bool value);
    ~KivpKnownHostsKeyConfirmationEventResponse() override = default;
    // True accepts the key.
    bool getValue() const override { return value_; }

protected:
    explicit KivpKnownHostsKeyConfirmationEventResponse(bool value) noexcept : value_(value) {}

private:
    bool value_;
};

// Two values; read them with getUsername and getPassphrase. The pass phrase is wiped when the
// response goes.
class KivpWebSocketProxyAuthenticationEventResponse : public ::luzo::util::interaction::LuzoInputEventResponse {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::interaction::KivpWebSocketProxyAuthenticationEventResponse";

    static KivpWebSocketProxyAuthenticationEventResponse* createInstance(const std::string& username,
                                                                         const std::string& passphrase);
    // A copy of its own, independent of this one.
    KivpWebSocketProxyAuthenticationEventResponse* createClone() const;
    ~KivpWebSocketProxyAuthenticationEventResponse() override;

    // Always raises LuzoRuntimeException: there is no single value.
    std::string getValue() const override;
    virtual const std::string& getUsername() const { return username_; }
    virtual const std::string& getPassphrase() const { return passphrase_; }

protected:
    KivpWebSocketProxyAuthenticationEventResponse(const std::string& username, const std::string& passphrase)
        : username_(username), passphrase_(passphrase) {}

private:
    std::string username_;
    std::string passphrase_;
};

}  // namespace _kiv::proto::interaction
