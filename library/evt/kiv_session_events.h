#pragma once

#include <cstdint>
#include <string>

#include "library/evt/kiv_event.h"

// What a caller sees of a session: its connection, authentication, negotiation and the
// operations and messages it carries. The library's adapters fill the records; each lives for
// one listener call.
namespace kiv::evt::session {

class KivConnectionEvent : public ::kiv::evt::KivEvent {
public:
    KivConnectionEvent() = default;
    ~KivConnectionEvent() override = default;

    const std::string& getHostname() const { return hostname_; }
    uint16_t getPortNumber() const { return portNumber_; }
    // The error number of a failed step, 0 otherwise.
    int32_t getErrno() const { return errno_; }
    const std::string& getWssCipherName() const { return wssCipherName_; }
    const std::string& getWssCipherDescription() const { return wssCipherDescription_; }

protected:
    // Filled through the library's fillable subclasses.
    std::string hostname_;
    uint16_t portNumber_ = 0;
    int32_t errno_ = 0;
    std::string wssCipherName_;
    std::string wssCipherDescription_;
};

// Owns its copy of the pass phrase and wipes it when it goes.
class KivAuthenticationEvent : public ::kiv::evt::KivEvent {
public:
    KivAuthenticationEvent() = default;
    // One owner of the pass phrase buffer only.
    KivAuthenticationEvent(const KivAuthenticationEvent&) = delete;
    KivAuthenticationEvent& operator=(const KivAuthenticationEvent&) = delete;
    ~KivAuthenticationEvent() override;

    const std::string& getHostname() const { return hostname_; }
    const std::string& getUsername() const { return username_; }
    // Null when there is none.
    const char* getPassphrase() const { return passphrase_; }
    uint16_t getReason() const { return reason_; }

protected:
    // Filled through the library's fillable subclasses.
    void _erasePassphrase() noexcept;

    std::string hostname_;
    std::string username_;
    char* passphrase_ = nullptr;  // Owned: wiped and freed by _erasePassphrase.
    uint16_t reason_ = 0;
};

class KivSessionEvent : public ::kiv::evt::KivEvent {
public:
    KivSessionEvent() = default;
    ~KivSessionEvent() override = default;

    uint16_t getReason() const { return reason_; }
    const std::string& getServerKeyAlgorithm() const { return serverKeyAlgorithm_; }
    const std::string& getServerKeyFingerPrint() const { return serverKeyFingerPrint_; }
    const std::string& getEncryptionCipher() const { return encryptionCipher_; }

protected:
    // Filled through the library's fillable subclasses.
    uint16_t reason_ = 0;
    std::string serverKeyAlgorithm_;
    std::string serverKeyFingerPrint_;
    std::string encryptionCipher_;
};

class KivOperationEvent : public ::kiv::evt::KivEvent {
public:
    KivOperationEvent() = default;
    ~KivOperationEvent() override = default;

    uint16_t getSequence() const { return sequence_; }
    uint8_t getType() const { return type_; }
    // Bytes of data of a data-chunk message.
    int64_t getPayloadLength() const { return payloadLength_; }
    // Bytes of text of a text-block message.
    uint64_t getTextLength() const { return textLength_; }
    uint16_t getReason() const { return reason_; }

protected:
    // Filled through the library's fillable subclasses.
    uint16_t sequence_ = 0;
    uint8_t type_ = 0;
    int64_t payloadLength_ = 0;
    uint64_t textLength_ = 0;
    uint16_t reason_ = 0;
};

class KivConnectionEventListener : public ::kiv::evt::KivEventListener {
public:
    ~KivConnectionEventListener() override = default;
    virtual void hostnameResolving(const KivConnectionEvent& event) = 0;
    virtual void hostnameResolved(const KivConnectionEvent& event) = 0;
    virtual void hostnameResolutionFailed(const KivConnectionEvent& event) = 0;
    virtual void connectionPreparing(const KivConnectionEvent& event) = 0;
    virtual void connectionPrepared(const KivConnectionEvent& event) = 0;
    virtual void connectionConnecting(const KivConnectionEvent& event) = 0;
    virtual void connectionConnected(const KivConnectionEvent& event) = 0;
    virtual void connectionConnectFailed(const KivConnectionEvent& event) = 0;
    virtual void connectionClosed(const KivConnectionEvent& event) = 0;
    virtual void connectionAborted(const KivConnectionEvent& event) = 0;
};

class KivAuthenticationEventListener : public ::kiv::evt::KivEventListener {
public:
    ~KivAuthenticationEventListener() override = default;
    virtual void authenticationStarted(const KivAuthenticationEvent& event) = 0;
    virtual void authenticationCompleted(const KivAuthenticationEvent& event) = 0;
    virtual void authenticationFailed(const KivAuthenticationEvent& event) = 0;
};

class KivSessionEventListener : public ::kiv::evt::KivEventListener {
public:
    ~KivSessionEventListener() override = default;
    virtual void sessionNegotiating(const KivSessionEvent& event) = 0;
    virtual void sessionNegotiated(const KivSessionEvent& event) = 0;
    virtual void sessionNegotiationFailed(const KivSessionEvent& event) = 0;
    virtual void sessionClosed(const KivSessionEvent& event) = 0;
    virtual void sessionAborted(const KivSessionEvent& event) = 0;
};

class KivOperationEventListener : public ::kiv::evt::KivEventListener {
public:
    ~KivOperationEventListener() override = default;
    virtual void operationNegotiating(const KivOperationEvent& event) = 0;
    virtual void operationNegotiated(const KivOperationEvent& event) = 0;
    virtual void operationNegotiationFailed(const KivOperationEvent& event) = 0;
    virtual void operationLoaded(const KivOperationEvent& event) = 0;
    virtual void operationFinished(const KivOperationEvent& event) = 0;
    virtual void operationUnloaded(const KivOperationEvent& event) = 0;
    virtual void dataChunkMessageTaken(const KivOperationEvent& event) = 0;
    virtual void dataChunkMessageSent(const KivOperationEvent& event) = 0;
    virtual void dataChunkMessageSendingFailed(const KivOperationEvent& event) = 0;
    virtual void dataChunkMessageReceived(const KivOperationEvent& event) = 0;
    virtual void dataChunkMessageNotified(const KivOperationEvent& event) = 0;
    virtual void textBlockMessageTaken(const KivOperationEvent& event) = 0;
    virtual void textBlockMessageSent(const KivOperationEvent& event) = 0;
    virtual void textBlockMessageSendingFailed(const KivOperationEvent& event) = 0;
    virtual void textBlockMessageReceived(const KivOperationEvent& event) = 0;
    virtual void textBlockMessageNotified(const KivOperationEvent& event) = 0;
};

}  // namespace kiv::evt::session
