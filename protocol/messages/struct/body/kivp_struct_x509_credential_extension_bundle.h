#pragma once

#include <cstddef>
#include <cstdint>

#include "protocol/messages/struct/body/kivp_struct_entry_list.h"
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

    size_t size() const noexcept { return list_.size(); }
    void fix() { list_.fix(CLAZZ, __LINE__); }
    void resetIterator() noexcept { list_.resetIterator(); }
    bool hasNext() const noexcept { return list_.hasNext(); }
    void next() { list_.next(CLAZZ, __LINE__); }

    bool hasFlags(uint8_t bits) const noexcept { return _peek() != nullptr && _peek()->hasFlags(bits); }
    void setFlags(uint8_t bits) { _current()->setFlags(bits); }
    void clearFlags(uint8_t bits) { _current()->clearFlags(bits); }
    void setEncoded(uint16_t length, const void* bytes) { _current()->setEncoded(length, bytes); }
    uint16_t getEncodedLength() const noexcept { return _peek() ? _peek()->getEncodedLength() : 0; }
    const uint8_t* getEncodedPtr() const noexcept { return _peek() ? _peek()->getEncodedPtr() : nullptr; }
    bool hasDigitalSignature() const noexcept { return _peek() != nullptr && _peek()->hasDigitalSignature(); }
    void setDigitalSignature(uint8_t algorithm, uint16_t messageLength, const void* message, uint16_t signatureLength,
                             const void* signature) {
        _current()->setDigitalSignature(algorithm, messageLength, message, signatureLength, signature);
    }
    uint8_t getDigitalSignatureAlgorithm() const noexcept {
        return _peek() ? _peek()->getDigitalSignatureAlgorithm() : 0;
    }
    uint16_t getDigitalSignatureMessageLength() const noexcept {
        return _peek() ? _peek()->getDigitalSignatureMessageLength() : 0;
    }
    const uint8_t* getDigitalSignatureMessagePtr() const noexcept {
        return _peek() ? _peek()->getDigitalSignatureMessagePtr() : nullptr;
    }
    uint16_t getDigitalSignatureSignatureLength() const noexcept {
        return _peek() ? _peek()->getDigitalSignatureSignatureLength() : 0;
    }
    const uint8_t* getDigitalSignatureSignaturePtr() const noexcept {
        return _peek() ? _peek()->getDigitalSignatureSignaturePtr() : nullptr;
    }
    void clearDigitalSignature() { _current()->clearDigitalSignature(); }

    uint32_t _length();
    void _fix2send();
    void _validate4recv() noexcept {}
    void s_send(filter::KivpMessageIOFilter* filter);
    size_t s_recv(filter::KivpMessageIOFilter* filter);

private:
    Entry* _current() { return list_.ensureCurrent(CLAZZ, __LINE__); }
    Entry* _peek() const noexcept { return list_.current(); }
    void _destructX509Credentials() noexcept;
    void _destruct() noexcept;

    uint8_t nmb_ = 0;
    // The entry the accessors work on is the one under construction or the one next() reached.
    KivpStructEntryList<Entry> list_{KivpStructEntryList<Entry>::Walk::AFTER_ANY_RESET};
    Entry* last_ = nullptr;
};

}  // namespace _kiv::proto::msg::_struct::body
