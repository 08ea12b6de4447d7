#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "protocol/messages/filter/kivp_message_security_stage.h"

namespace _kiv::proto::msg {
class KivpSecureMessage;
}

namespace _kiv::proto::msg::filter {

// The encryption stage: a message written to a filter holding it becomes one secure message
// (type 0x7F): a fresh random IV, the whole message encrypted as it is written, and a MAC
// over the sequence, the inner type and the plaintext unless the cipher authenticates by
// itself or integrity checking is off. One thread at a time.
class KivpMessageEncryptionFilter : public KivpMessageSecurityStage {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::msg::filter::KivpMessageEncryptionFilter";

    KivpMessageEncryptionFilter(uint8_t cipherId, const uint8_t* key, size_t keyLength, uint8_t digestId,
                                bool noDataIntegrityChecking, const uint8_t* aaData, size_t aaDataLength);
    ~KivpMessageEncryptionFilter() override;

    Kind getStageKind() const override { return Kind::ENCRYPTION; }

    void msg_header_start(KivpMessageHeader* header) override;
    void msg_header_end(bool endOfStream) override;
    void msg_header_end(const ::_kiv::_rt::KivException& e) override;
    void msg_payload_start(KivpMessage* message) override;
    void s_send(const void* data, size_t length, int flags) override;
    void msg_payload_end() override;
    void msg_payload_end(const ::_kiv::_rt::KivException& e) override;

    // The finished secure message, owned by the caller from here on, holding the message it
    // stands for (for a compressed message, the message that one held) as its source; null
    // when none was finished. A message whose writing fails stays its caller's.
    KivpSecureMessage* takeEncrypted() noexcept;

    // The sequence the next finished message carries. A message that fails does not use one
    // up, so the receiver's expected sequence stays in step.
    uint32_t _get_message_counter() const noexcept { return counter_; }

private:
    void _drop() noexcept;
    size_t _generate_iv(void* buffer, size_t capacity) const;

    uint32_t counter_ = 0;
    uint32_t sequence_ = 0;
    uint8_t* output_ = nullptr;
    size_t outputAllocated_ = 0;
    size_t outputCapacity_ = 0;
    size_t outputPosition_ = 0;
    uint64_t inputTaken_ = 0;
    uint8_t* macOutput_ = nullptr;  // Owned (malloc): freed by the destructor.
    uint16_t macLength_ = 0;
    KivpMessageHeader* innerHeader_ = nullptr;
    KivpMessage* innerMessage_ = nullptr;
    bool payloadStarted_ = false;
    std::unique_ptr<KivpMessageHeader> outerHeader_;
    std::unique_ptr<KivpSecureMessage> secure_;
    // Whether the finished secure message's source was taken from a compressed message (it
    // holds a reference of its own) rather than being the caller's.
    bool sourceTaken_ = false;
};

}  // namespace _kiv::proto::msg::filter
