#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "runtime/kiv_inter_process.h"

namespace luzo::crypto {
class LuzoCipher;
class LuzoMac;
namespace key {
class LuzoSecretKey;
}  // namespace key
}  // namespace luzo::crypto

namespace _kiv::proto {

// Proves that a connection joining a bonded session belongs to a peer that holds the session's
// key: random data drawn at set-up, encrypted with AES-256-CBC under a fresh initialisation
// vector, and an HMAC-SHA256 over the channel index and that data, both keyed from the session key.
class KivpSessionSecondaryChannelAuthenticationHandler : public ::_kiv::ipc::KivInterProcessSharedData {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::KivpSessionSecondaryChannelAuthenticationHandler";
    static constexpr size_t KEY_LENGTH_ = 32;

    KivpSessionSecondaryChannelAuthenticationHandler();
    KivpSessionSecondaryChannelAuthenticationHandler(const KivpSessionSecondaryChannelAuthenticationHandler&) = delete;
    KivpSessionSecondaryChannelAuthenticationHandler& operator=(
        const KivpSessionSecondaryChannelAuthenticationHandler&) = delete;
    ~KivpSessionSecondaryChannelAuthenticationHandler() override;

    void exportViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter* filter) override;
    void importViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter* filter) override;

    // Keys from the first 32 bytes of the session key (a shorter key raises
    // LuzoIllegalArgumentException) and draws dataLength random bytes.
    void setup(const void* key, size_t keyLength, size_t dataLength);
    // The pair for the channel index: the vector and the ciphertext into out, the MAC into mac.
    // Lengths are the buffers' sizes on entry and what was written on return; both come back 0
    // when no key was loaded. Too small buffers raise LuzoInsufficientBufferException after both
    // lengths were set to what is needed.
    void queryMessageAuthenticationCode(uint16_t channelIndex, void* out, size_t* outLength, void* mac,
                                        size_t* macLength);
    // Returns when the pair was made with the session key for that channel index; otherwise
    // KivpException "MAC is invalid.".
    void validateMessageAuthenticationCode(uint16_t channelIndex, const void* in, size_t inLength, const void* mac,
                                           size_t macLength);
    // Waits until a running query or validation has finished.
    void teardown();
    bool isReady() const;

private:
    // Heap bytes wiped before they are freed.
    struct WipedBytes {
        std::vector<unsigned char> bytes;
        WipedBytes() = default;
        WipedBytes(const WipedBytes&) = delete;
        WipedBytes& operator=(const WipedBytes&) = delete;
        ~WipedBytes() { wipe(); }
        void wipe();
        void resize(size_t length);
        unsigned char* data() { return bytes.data(); }
        size_t size() const { return bytes.size(); }
    };

    size_t _macOver(uint16_t channelIndex, const unsigned char* data, size_t length, unsigned char* out,
                    size_t capacity);
    void _checkCrypto(int line) const;

    mutable std::mutex lock_;
    WipedBytes data_;
    std::unique_ptr<::luzo::crypto::LuzoCipher> cipher_;
    std::unique_ptr<::luzo::crypto::key::LuzoSecretKey> key_;
    std::unique_ptr<::luzo::crypto::LuzoMac> mac_;
    WipedBytes iv_;
    WipedBytes decrypted_;
    WipedBytes calculatedMac_;
    bool ready_ = false;
};

}  // namespace _kiv::proto
