#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "protocol/messages/struct/body/kivp_struct_x509_credential_extension_body.h"

namespace _kiv::proto::msg::_struct::body {

// The run of credential bodies (id 18) one message holds: the serving side's certificate or
// public key with its signature first, then the certificates of its chain. Setters work on
// the current entry, created on first use; fix() appends it; only appended entries travel.
class KivpStructX509CredentialExtensionBundle : public KivpStructExtensionBodyChainElement {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::msg::_struct::body::KivpStructX509CredentialExtensionBundle";
    using Entry = KivpStructX509CredentialExtensionBody;
    static constexpr uint8_t ID_ = Entry::ID_;

    KivpStructX509CredentialExtensionBundle() = default;
    ~KivpStructX509CredentialExtensionBundle() override;
    KivpStructX509CredentialExtensionBundle(const KivpStructX509CredentialExtensionBundle&) = delete;
    KivpStructX509CredentialExtensionBundle& operator=(const KivpStructX509CredentialExtensionBundle&) = delete;

    void setNextMessageBody(uint8_t id) override;
    uint8_t getNextMessageBody() const noexcept override { return nmb_ & Entry::NEXT_ID_MASK_; }
    bool isMustUnderstand() const noexcept override { return (nmb_ & Entry::MUST_UNDERSTAND_) != 0; }
    void setMustUnderstand() noexcept override { nmb_ |= Entry::MUST_UNDERSTAND_; }
    void clearMustUnderstand() noexcept override { nmb_ &= Entry::NEXT_ID_MASK_; }

    size_t size() const noexcept { return entries_.size(); }
    void fix();
    void resetIterator() noexcept { cursor_ = 0; }
    bool hasNext() const noexcept { return cursor_ < entries_.size(); }
    void next();

    bool hasFlags(uint8_t bits) const noexcept { return current_ != nullptr && current_->hasFlags(bits); }
    void setFlags(uint8_t bits) { _current()->setFlags(bits); }
    void clearFlags(uint8_t bits) { _current()->clearFlags(bits); }
    void setEncoded(uint16_t length, const void* bytes) { _current()->setEncoded(length, bytes); }
    uint16_t getEncodedLength() const noexcept { return current_ ? current_->getEncodedLength() : 0; }
    const uint8_t* getEncodedPtr() const noexcept { return current_ ? current_->getEncodedPtr() : nullptr; }
    bool hasDigitalSignature() const noexcept { return current_ != nullptr && current_->hasDigitalSignature(); }
    void setDigitalSignature(uint8_t algorithm, uint16_t messageLength, const void* message, uint16_t signatureLength,
                             const void* signature) {
        _current()->setDigitalSignature(algorithm, messageLength, message, signatureLength, signature);
    }
    uint8_t getDigitalSignatureAlgorithm() const noexcept {
        return current_ ? current_->getDigitalSignatureAlgorithm() : 0;
    }
    uint16_t getDigitalSignatureMessageLength() const noexcept {
        return current_ ? current_->getDigitalSignatureMessageLength() : 0;
    }
    const uint8_t* getDigitalSignatureMessagePtr() const noexcept {
        return current_ ? current_->getDigitalSignatureMessagePtr() : nullptr;
    }
    uint16_t getDigitalSignatureSignatureLength() const noexcept {
        return current_ ? current_->getDigitalSignatureSignatureLength() : 0;
    }
    const uint8_t* getDigitalSignatureSignaturePtr() const noexcept {
        return current_ ? current_->getDigitalSignatureSignaturePtr() : nullptr;
    }
    void clearDigitalSignature() { _current()->clearDigitalSignature(); }

    uint32_t _length();
    void _fix2send();
    void _validate4recv() noexcept {}
    void s_send(filter::KivpMessageIOFilter* filter);
    size_t s_recv(filter::KivpMessageIOFilter* filter);

private:
    Entry* _current();
    void _destructX509Credentials() noexcept;
    void _destruct() noexcept;

    uint8_t nmb_ = 0;
    std::vector<std::unique_ptr<Entry>> entries_;
    // The entry under construction, owned until fix() appends it.
    std::unique_ptr<Entry> building_;
    // The entry the accessors work on: the one under construction or the one next() reached.
    Entry* current_ = nullptr;
    size_t cursor_ = SIZE_MAX;
    Entry* last_ = nullptr;
};

}  // namespace _kiv::proto::msg::_struct::body
