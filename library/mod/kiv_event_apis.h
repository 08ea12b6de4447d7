#pragma once

#include <cstdint>
#include <string>

#include "library/evt/kiv_session_events.h"
#include "library/evt/kiv_transfer_events.h"

// The public event records with the one way of filling them, for the library's adapters.
namespace kiv::_mod::evt {

class KivConnectionEventAPI : public ::kiv::evt::session::KivConnectionEvent {
public:
    KivConnectionEventAPI() = default;
    ~KivConnectionEventAPI() override = default;

    void setValues(const std::string& hostname, uint16_t portNumber, int32_t errorNumber,
                   const std::string& wssCipherName, const std::string& wssCipherDescription);
};

class KivAuthenticationEventAPI : public ::kiv::evt::session::KivAuthenticationEvent {
public:
    static constexpr const char* CLAZZ = "kiv::_mod::evt::KivAuthenticationEventAPI";

    KivAuthenticationEventAPI() = default;
    ~KivAuthenticationEventAPI() override = default;

    // Keeps a copy of the pass phrase of its own (none for null). Whatever fails while copying,
    // the reason is stored and the record still goes out, at worst without a pass phrase.
    void setValues(const std::string& hostname, const std::string& username, const char* passphrase,
                   uint16_t reason) noexcept;
};

class KivSessionEventAPI : public ::kiv::evt::session::KivSessionEvent {
public:
    KivSessionEventAPI() = default;
    ~KivSessionEventAPI() override = default;

    void setValues(uint16_t reason, const std::string& serverKeyAlgorithm, const std::string& serverKeyFingerPrint,
                   const std::string& encryptionCipher);
};

class KivOperationEventAPI : public ::kiv::evt::session::KivOperationEvent {
public:
    KivOperationEventAPI() = default;
    ~KivOperationEventAPI() override = default;

    void setValues(uint16_t sequence, uint8_t type, int64_t payloadLength, uint64_t textLength,
                   uint16_t reason) noexcept;
};

class KivTransferEventAPI : public ::kiv::evt::transfer::KivTransferEvent {
public:
    KivTransferEventAPI() = default;
    ~KivTransferEventAPI() override = default;

    void setValues(uint16_t reason) noexcept { reason_ = reason; }
};

class KivTransferInitiatorFileEventAPI : public ::kiv::evt::transfer::KivTransferInitiatorFileEvent {
public:
    KivTransferInitiatorFileEventAPI() = default;
    ~KivTransferInitiatorFileEventAPI() override = default;

    void setValues(uint32_t sourceIndex, uint32_t sequence, uint8_t operationType, bool performAsLink,
                   uint8_t fileReferentType, const std::string& path, const std::string& sourcePath,
                   const std::string& destinationPath, uint16_t reason, int64_t size, int64_t sizeReadOrWritten,
                   int64_t resumePosition);
};

class KivTransferResponderFileEventAPI : public ::kiv::evt::transfer::KivTransferResponderFileEvent {
public:
    KivTransferResponderFileEventAPI() = default;
    ~KivTransferResponderFileEventAPI() override = default;

    void setValues(uint32_t sourceIndex, uint32_t sequence, uint8_t operationType, bool performAsLink,
                   uint8_t fileReferentType, const std::string& path, const std::string& sourcePath,
                   const std::string& destinationPath, uint16_t reason, int64_t size, int64_t sizeWritten,
                   int64_t resumePosition);
};

class KivTransferInitiatorFileSyncEventAPI : public ::kiv::evt::transfer::KivTransferInitiatorFileSyncEvent {
public:
    KivTransferInitiatorFileSyncEventAPI() = default;
    ~KivTransferInitiatorFileSyncEventAPI() override = default;

    void setValues(uint32_t sequence, const std::string& path, uint16_t reason);
};

class KivTransferResponderFileSyncEventAPI : public ::kiv::evt::transfer::KivTransferResponderFileSyncEvent {
public:
    KivTransferResponderFileSyncEventAPI() = default;
    ~KivTransferResponderFileSyncEventAPI() override = default;

    void setValues(uint32_t sequence, const std::string& path, bool deleted, uint16_t reason);
};

}  // namespace kiv::_mod::evt
