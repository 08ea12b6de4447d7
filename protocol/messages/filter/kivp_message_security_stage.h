#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "crypto/key/luzo_secret_key.h"
#include "protocol/messages/filter/kivp_message_io_stage.h"
#include "runtime/kiv_inter_process.h"

namespace luzo::crypto {
class LuzoCipher;
class LuzoMac;
}  // namespace luzo::crypto

namespace _kiv::proto::msg::filter {

// What the encryption and decryption stages share: the cipher of the negotiated id, its key
// (the first key-length bytes of the session's data key), the MAC when one is in force, the
// IV of the current message and, for an authenticating cipher, the 16 bytes of additional
// data. Neither stage can move to another process.
class KivpMessageSecurityStage : public KivpMessageIOStage, public ::_kiv::ipc::KivInterProcessSharedData {
public:
    static constexpr size_t AAD_LENGTH_ = 16;
    static constexpr size_t SESSION_AAD_LENGTH_ = 8;
    static constexpr const char* AEAD_ = "AEAD";
    // Input goes to the cipher in slices of at most this, so that a cipher that queues its
    // output internally never holds a whole large message at once.
    static constexpr size_t CIPHER_SLICE_ = 32 * 1024;

    ~KivpMessageSecurityStage() override;
    KivpMessageSecurityStage(const KivpMessageSecurityStage&) = delete;
    KivpMessageSecurityStage& operator=(const KivpMessageSecurityStage&) = delete;

    std::string getCipherAlgorithm() const override;
    bool hasMac() const override;
    std::string getMacAlgorithm() const override;

    void exportViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter* filter) override;
    void importViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter* filter) override;

protected:
    KivpMessageSecurityStage(const char* clazz, const char* disablingWarning, uint8_t cipherId, const uint8_t* key,
                             size_t keyLength, uint8_t digestId, bool noDataIntegrityChecking, const uint8_t* aaData,
                             size_t aaDataLength);

    void _check_cipher(int32_t line) const;
    // Bytes 10 to 15 of the additional data: the IV's first two bytes and the sequence.
    void _update_aad(uint32_t sequence);
    // A MAC that is not an HMAC takes the message's IV as its nonce.
    void _key_mac_for_message();
    // Initialises the cipher for this message in the given mode.
    void _init_cipher(int mode);
    void _feed_sequence_and_type(uint32_t sequence, uint8_t type);

    const char* clazz_;
    uint8_t cipherId_ = 0;
    uint16_t keyLength_ = 0;
    std::unique_ptr<::luzo::crypto::LuzoCipher> cipher_;
    ::luzo::crypto::key::LuzoSecretKey key_;
    std::unique_ptr<::luzo::crypto::LuzoMac> mac_;
    bool macKeyedPerMessage_ = false;
    std::unique_ptr<uint8_t[]> iv_;
    size_t ivLength_ = 0;
    uint8_t aad_[AAD_LENGTH_] = {};
    size_t aadLength_ = 0;
};

}  // namespace _kiv::proto::msg::filter
