#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "protocol/messages/filter/kivp_message_security_stage.h"

namespace _kiv::proto::msg {
class KivpSecureMessage;
}

namespace _kiv::proto::msg::filter {

// The decryption stage: loaded with one received secure message, it checks and decrypts it
// at once (block size, MAC length, MAC, sequence) and only then serves the plaintext, from
// which the inner message is read as from a transport. A message that fails any check
// releases no byte and leaves the expected sequence where it was. One thread at a time.
class KivpMessageDecryptionFilter : public KivpMessageSecurityStage {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::msg::filter::KivpMessageDecryptionFilter";

    KivpMessageDecryptionFilter(uint8_t cipherId, const uint8_t* key, size_t keyLength, uint8_t digestId,
                                bool noDataIntegrityChecking, const uint8_t* aaData, size_t aaDataLength);
    ~KivpMessageDecryptionFilter() override;

    Kind getStageKind() const override { return Kind::DECRYPTION; }

    // Checks and decrypts the message, which stays the caller's.
    void setEncrypted(KivpSecureMessage* secure);

    void msg_header_start(KivpMessageHeader* header) override;
    void msg_header_end(bool endOfStream) override;
    void msg_header_end(const ::_kiv::_rt::KivException& e) override;
    void msg_payload_start(KivpMessage* message) override;
    size_t s_recv(void* buffer, size_t length, int flags, bool messageStart) override;
    void msg_payload_end() override;
    void msg_payload_end(const ::_kiv::_rt::KivException& e) override;
    // Sending into a decryption stage is refused.
    void s_send(const void* data, size_t length, int flags) override;

    uint64_t _get_deliverable() const noexcept override { return left_; }
    // The verified plaintext's block, when the bytes asked for are all that is left of it; the
    // next message decrypts into another block.
    void* _take_block(size_t length, size_t* capacity, size_t* offset) noexcept override;

    uint32_t _get_expected_sequence() const noexcept { return expected_; }
    size_t _get_remaining() const noexcept { return left_; }
    // The plaintext block the stage holds now and its capacity.
    const uint8_t* _get_plain_block() const noexcept { return plain_; }
    size_t _get_plain_capacity() const noexcept { return plainCapacity_; }

private:
    void _forget() noexcept;
    void _wipe_plaintext() noexcept;
    void _release_plain() noexcept;
    void _decrypt(KivpSecureMessage* secure, uint32_t sequence);
    void _checkpoint(int point, uint32_t expectedAtStart, uint32_t sequenceAtStart, uint32_t sequence) const;

    uint32_t expected_ = 0;
    const uint8_t* encrypted_ = nullptr;
    size_t encryptedLength_ = 0;
    const uint8_t* receivedMac_ = nullptr;
    uint16_t receivedMacLength_ = 0;
    // A block of the message buffer pool, which wipes it when it goes back.
    uint8_t* plain_ = nullptr;
    size_t plainCapacity_ = 0;
    // Bytes of the buffer that may hold plaintext, wiped before the next message.
    size_t plainDirty_ = 0;
    size_t position_ = 0;
    size_t left_ = 0;
    uint8_t* macComputed_ = nullptr;  // Owned (malloc): freed by the destructor.
    uint16_t macComputedLength_ = 0;
    uint32_t lastSeen_ = 0xFFFFFFFFU;
    uint8_t innerType_ = 0;
    KivpSecureMessage* secure_ = nullptr;
    KivpMessageHeader* innerHeader_ = nullptr;
    KivpMessage* innerMessage_ = nullptr;
};

}  // namespace _kiv::proto::msg::filter
