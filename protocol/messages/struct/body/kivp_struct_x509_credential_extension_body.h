#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "protocol/messages/struct/body/kivp_struct_digital_signature.h"
#include "protocol/messages/struct/body/kivp_struct_extension_body.h"

namespace _kiv::proto::msg::_struct::body {

// Body 18: one credential of the serving side: a certificate or a bare public key, and for
// the first credential the signed message that proves the key.
class KivpStructX509CredentialExtensionBody : public KivpStructExtensionBody {
public:
    // The component this body has always logged under, spelling included.
    static constexpr const char* CLAZZ = "_kiv::proto::msg::_struct::body::KivpStructX509CerdentialExtensionBody";
    static constexpr uint8_t ID_ = 18;
    static constexpr uint16_t FIXED_LEN_ = 8;
    static constexpr uint8_t FLAGS_DIGITAL_SIGNATURE_ = 0x01;
    static constexpr uint8_t FLAGS_CERTIFICATE_ = 0x80;
    static constexpr uint8_t FLAGS_PUBLIC_KEY_ = 0x40;

    KivpStructX509CredentialExtensionBody() noexcept = default;
    ~KivpStructX509CredentialExtensionBody() override;
    KivpStructX509CredentialExtensionBody(const KivpStructX509CredentialExtensionBody&) = delete;
    KivpStructX509CredentialExtensionBody& operator=(const KivpStructX509CredentialExtensionBody&) = delete;

    bool hasFlags(uint8_t bits) const noexcept { return (credentialFlags_ & bits) == bits; }
    // Bit 0x01 follows the signature record alone and is not changed here.
    void setFlags(uint8_t bits) noexcept { credentialFlags_ |= static_cast<uint8_t>(bits & ~FLAGS_DIGITAL_SIGNATURE_); }
    void clearFlags(uint8_t bits) noexcept {
        credentialFlags_ &= static_cast<uint8_t>(~(bits & ~FLAGS_DIGITAL_SIGNATURE_));
    }
    uint8_t getFlags() const noexcept { return credentialFlags_; }

    // Copies the bytes; a length of 0 keeps none.
    void setEncoded(uint16_t length, const void* bytes);
    uint16_t getEncodedLength() const noexcept { return encodedLength_; }
    const uint8_t* getEncodedPtr() const noexcept { return encoded_; }

    bool hasDigitalSignature() const noexcept { return signature_ != nullptr; }
    // Replaces the record; nothing changes when an argument is refused.
    void setDigitalSignature(uint8_t algorithm, uint16_t messageLength, const void* message, uint16_t signatureLength,
                             const void* signature);
    uint8_t getDigitalSignatureAlgorithm() const noexcept { return signature_ ? signature_->getAlgorithm() : 0; }
    uint16_t getDigitalSignatureMessageLength() const noexcept {
        return signature_ ? signature_->getMessageLength() : 0;
    }
    const uint8_t* getDigitalSignatureMessagePtr() const noexcept {
        return signature_ ? signature_->getMessagePtr() : nullptr;
    }
    uint16_t getDigitalSignatureSignatureLength() const noexcept {
        return signature_ ? signature_->getSignatureLength() : 0;
    }
    const uint8_t* getDigitalSignatureSignaturePtr() const noexcept {
        return signature_ ? signature_->getSignaturePtr() : nullptr;
    }
    void clearDigitalSignature() noexcept;

    uint16_t _length() override { return _body_length(_mean_length()); }
    void _fix2send() override;
    void _validate4recv() override {}
    void s_send(filter::KivpMessageIOFilter* filter) override;
    size_t s_recv(filter::KivpMessageIOFilter* filter) override;
    uint16_t _mean_length() override { return static_cast<uint16_t>(_mean_length32()); }

private:
    uint32_t _mean_length32() const noexcept {
        return FIXED_LEN_ + static_cast<uint32_t>(encodedLength_) + (signature_ ? signature_->_length() : 0);
    }
    void _set_flags(uint8_t flags) noexcept { credentialFlags_ = flags; }
    void _set_encoded(uint16_t length, const uint8_t* bytes) noexcept {
        encodedLength_ = length;
        encoded_ = bytes;
    }

    uint8_t credentialFlags_ = 0;
    uint16_t encodedLength_ = 0;
    const uint8_t* encoded_ = nullptr;
    std::unique_ptr<KivpStructDigitalSignature> signature_;
    uint8_t* encodedCopy_ = nullptr;
    uint16_t encodedCopyLength_ = 0;
    uint8_t* recv_ = nullptr;
    size_t recvLength_ = 0;
};

}  // namespace _kiv::proto::msg::_struct::body
