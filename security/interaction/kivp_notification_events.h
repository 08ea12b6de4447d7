#pragma once

#include <cstdint>
#include <string>

#include "foundation/util/interaction/luzo_interactive_event.h"

namespace _kiv::proto::msg {
class KivpMessage;
}

namespace _kiv::proto::interaction {

// Notifications: a raiser fills one on its stack, hands it to a listener and drops it when the
// call returns; a listener copies what it wants to keep.

// A message about to be sent, sent, failed, received or delivered. The message is not owned.
class KivpMessageEvent : public ::luzo::util::interaction::LuzoNotificationEvent {
public:
    void setMessage(::_kiv::proto::msg::KivpMessage* message) noexcept { message_ = message; }
    ::_kiv::proto::msg::KivpMessage* getMessage() const noexcept { return message_; }

private:
    ::_kiv::proto::msg::KivpMessage* message_ = nullptr;
};

class KivpHostnameResolutionEvent : public ::luzo::util::interaction::LuzoNotificationEvent {
public:
    void setInput(const std::string& hostname, uint16_t portNumber) {
        hostname_ = hostname;
        portNumber_ = portNumber;
    }
    // The resolver's return code (0: resolved), not the C errno.
    void setResult(int32_t result) noexcept { result_ = result; }
    const std::string& getHostname() const noexcept { return hostname_; }
    uint16_t getPortNumber() const noexcept { return portNumber_; }
    int32_t getErrno() const noexcept { return result_; }

private:
    std::string hostname_;
    uint16_t portNumber_ = 0;
    int32_t result_ = 0;
};

class KivpSessionEvent : public ::luzo::util::interaction::LuzoNotificationEvent {
public:
    void setReason(uint16_t reason) noexcept { reason_ = reason; }
    uint16_t getReason() const noexcept { return reason_; }
    void setServerKeyAlgorithm(const std::string& algorithm) { serverKeyAlgorithm_ = algorithm; }
    const std::string& getServerKeyAlgorithm() const noexcept { return serverKeyAlgorithm_; }
    void setServerKeyFingerPrint(const std::string& fingerPrint) { serverKeyFingerPrint_ = fingerPrint; }
    const std::string& getServerKeyFingerPrint() const noexcept { return serverKeyFingerPrint_; }
    void setEncryptionCipher(const std::string& cipher) { encryptionCipher_ = cipher; }
    const std::string& getEncryptionCipher() const noexcept { return encryptionCipher_; }
    // Empties the texts before they are filled afresh; the reason is kept.
    void reset() noexcept;

private:
    uint16_t reason_ = 0;
    std::string serverKeyAlgorithm_;
    std::string serverKeyFingerPrint_;
    std::string encryptionCipher_;
};

class KivpConnectionEvent : public ::luzo::util::interaction::LuzoNotificationEvent {
public:
    void setHostname(const std::string& hostname) { hostname_ = hostname; }
    const std::string& getHostname() const noexcept { return hostname_; }
    void setPortNumber(uint16_t portNumber) noexcept { portNumber_ = portNumber; }
    uint16_t getPortNumber() const noexcept { return portNumber_; }
    void setErrno(int32_t error) noexcept { errno_ = error; }
    int32_t getErrno() const noexcept { return errno_; }
    void setWssCipherName(const std::string& name) { wssCipherName_ = name; }
    const std::string& getWssCipherName() const noexcept { return wssCipherName_; }
    void setWssCipherDescription(const std::string& description) { wssCipherDescription_ = description; }
    const std::string& getWssCipherDescription() const noexcept { return wssCipherDescription_; }

private:
    std::string hostname_;
    uint16_t portNumber_ = 0;
    int32_t errno_ = 0;
    std::string wssCipherName_;
    std::string wssCipherDescription_;
};

// Holds its own copy of a pass phrase, wiped when replaced or destroyed; not copyable, so the
// copy never spreads.
class KivpAuthenticationEvent : public ::luzo::util::interaction::LuzoNotificationEvent {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::interaction::KivpAuthenticationEvent";

    KivpAuthenticationEvent() noexcept = default;
    KivpAuthenticationEvent(const KivpAuthenticationEvent&) = delete;
    KivpAuthenticationEvent& operator=(const KivpAuthenticationEvent&) = delete;
    ~KivpAuthenticationEvent() override;

    void setHostname(const std::string& hostname) { hostname_ = hostname; }
    const std::string& getHostname() const noexcept { return hostname_; }
    void setUsername(const std::string& username) { username_ = username; }
    const std::string& getUsername() const noexcept { return username_; }
    // A null text changes nothing.
    void setPassphrase(const char* passphrase);
    // Null when none was set.
    const char* getPassphrase() const noexcept { return passphrase_; }
    void setReason(uint16_t reason) noexcept { reason_ = reason; }
    uint16_t getReason() const noexcept { return reason_; }

private:
    void _erasePassphrase() noexcept;

    std::string hostname_;
    std::string username_;
    char* passphrase_ = nullptr;  // Owned (calloc): wiped and freed by _erasePassphrase.
    uint16_t reason_ = 0;
};

class KivpOperationEvent : public ::luzo::util::interaction::LuzoNotificationEvent {
public:
    void setSequence(uint16_t sequence) noexcept { sequence_ = sequence; }
    uint16_t getSequence() const noexcept { return sequence_; }
    void setType(uint8_t type) noexcept { type_ = type; }
    uint8_t getType() const noexcept { return type_; }
    void setReason(uint16_t reason) noexcept { reason_ = reason; }
    uint16_t getReason() const noexcept { return reason_; }

private:
    uint16_t sequence_ = 0;
    uint8_t type_ = 0;
    uint16_t reason_ = 0;
};

class KivpLocalHashedAccessEvent : public ::luzo::util::interaction::LuzoNotificationEvent {
public:
    KivpLocalHashedAccessEvent() = default;
    KivpLocalHashedAccessEvent(const KivpLocalHashedAccessEvent& other) = default;
    KivpLocalHashedAccessEvent& operator=(const KivpLocalHashedAccessEvent& other) = default;
    ~KivpLocalHashedAccessEvent() override = default;

    void setType(int32_t type) noexcept { type_ = type; }
    int32_t getType() const noexcept { return type_; }
    void setHash(const std::string& hash) { hash_ = hash; }
    const std::string& getHash() const noexcept { return hash_; }
    void setUsername(const std::string& username) { username_ = username; }
    const std::string& getUsername() const noexcept { return username_; }

private:
    int32_t type_ = 0;
    std::string hash_;
    std::string username_;
};

}  // namespace _kiv::proto::interaction
