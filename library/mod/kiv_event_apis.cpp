#include "library/mod/kiv_event_apis.h"

#include <cstdlib>
#include <cstring>
#include <exception>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"

namespace kiv::_mod::evt {

void KivConnectionEventAPI::setValues(const std::string& hostname, uint16_t portNumber, int32_t errorNumber,
                                      const std::string& wssCipherName, const std::string& wssCipherDescription) {
    hostname_ = hostname;
    portNumber_ = portNumber;
    errno_ = errorNumber;
    wssCipherName_ = wssCipherName;
    wssCipherDescription_ = wssCipherDescription;
}

void KivAuthenticationEventAPI::setValues(const std::string& hostname, const std::string& username,
                                          const char* passphrase, uint16_t reason) noexcept {
    reason_ = reason;
    try {
        hostname_ = hostname;
        username_ = username;
        _erasePassphrase();
        if (passphrase != nullptr) {
            const size_t length = std::strlen(passphrase);
            // Zeroed first, so the copy is terminated whatever is copied into it.
            auto* copy = static_cast<char*>(std::calloc(length + 1, 1));
            if (copy != nullptr) {
                std::memcpy(copy, passphrase, length);
                passphrase_ = copy;
            }
        }
    } catch (const ::luzo::_rt::LuzoException&) {
        // The engine's own failures are reported where they arise.
    } catch (const std::exception& e) {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Unexpected std::exception was caught.%s", e.what());
    } catch (...) {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Unexpected something as exception was caught.");
    }
}

void KivSessionEventAPI::setValues(uint16_t reason, const std::string& serverKeyAlgorithm,
                                   const std::string& serverKeyFingerPrint, const std::string& encryptionCipher) {
    reason_ = reason;
    serverKeyAlgorithm_ = serverKeyAlgorithm;
    serverKeyFingerPrint_ = serverKeyFingerPrint;
    encryptionCipher_ = encryptionCipher;
}

void KivOperationEventAPI::setValues(uint16_t sequence, uint8_t type, int64_t payloadLength, uint64_t textLength,
                                     uint16_t reason) noexcept {
    sequence_ = sequence;
    type_ = type;
    payloadLength_ = payloadLength;
    textLength_ = textLength;
    reason_ = reason;
}

void KivTransferInitiatorFileEventAPI::setValues(uint32_t sourceIndex, uint32_t sequence, uint8_t operationType,
                                                 bool performAsLink, uint8_t fileReferentType,
                                                 const std::string& path, const std::string& sourcePath,
                                                 const std::string& destinationPath, uint16_t reason, int64_t size,
                                                 int64_t sizeReadOrWritten, int64_t resumePosition) {
    sourceIndex_ = sourceIndex;
    sequence_ = sequence;
    operationType_ = operationType;
    performAsLink_ = performAsLink;
    fileReferentType_ = fileReferentType;
    path_ = path;
    sourcePath_ = sourcePath;
    destinationPath_ = destinationPath;
    reason_ = reason;
    size_ = size;
    sizeReadOrWritten_ = sizeReadOrWritten;
    resumePosition_ = resumePosition;
}

void KivTransferResponderFileEventAPI::setValues(uint32_t sourceIndex, uint32_t sequence, uint8_t operationType,
                                                 bool performAsLink, uint8_t fileReferentType,
                                                 const std::string& path, const std::string& sourcePath,
                                                 const std::string& destinationPath, uint16_t reason, int64_t size,
                                                 int64_t sizeWritten, int64_t resumePosition) {
    sourceIndex_ = sourceIndex;
    sequence_ = sequence;
    operationType_ = operationType;
    performAsLink_ = performAsLink;
    fileReferentType_ = fileReferentType;
    path_ = path;
    sourcePath_ = sourcePath;
    destinationPath_ = destinationPath;
    reason_ = reason;
    size_ = size;
    sizeWritten_ = sizeWritten;
    resumePosition_ = resumePosition;
}

void KivTransferInitiatorFileSyncEventAPI::setValues(uint32_t sequence, const std::string& path, uint16_t reason) {
    sequence_ = sequence;
    path_ = path;
    reason_ = reason;
}

void KivTransferResponderFileSyncEventAPI::setValues(uint32_t sequence, const std::string& path, bool deleted,
                                                     uint16_t reason) {
    sequence_ = sequence;
    path_ = path;
    deleted_ = deleted;
    reason_ = reason;
}

}  // namespace kiv::_mod::evt
