#pragma once

#include <cstddef>
#include <cstdint>

#include "protocol/messages/struct/body/kivp_struct_extension_body.h"

namespace _kiv::proto::msg::_struct::body {

// Body 17 of the hello and the response: one protected key with its slot and the digest
// that goes with it. The key hash length does not travel: it is what the declared length
// leaves after the key.
class KivpStructKeyExchangeResponseExtensionBody : public KivpStructExtensionBody {
public:
    // The component this body has always logged under.
    static constexpr const char* CLAZZ =
        "_kiv::proto::msg::_struct::body::KivpStructKeyExchangeRequestExtensionBody";
    static constexpr uint8_t ID_ = 17;
    static constexpr uint16_t FIXED_LEN_ = 12;
    static constexpr uint8_t KEY_FORMAT_PROTECTED_SHARED_KEY_ = 0x80;
    static constexpr uint8_t KEY_FORMAT_PROTECTED_DATA_KEY_ = 0x40;

    KivpStructKeyExchangeResponseExtensionBody() noexcept = default;
    ~KivpStructKeyExchangeResponseExtensionBody() override;
    KivpStructKeyExchangeResponseExtensionBody(const KivpStructKeyExchangeResponseExtensionBody&) = delete;
    KivpStructKeyExchangeResponseExtensionBody& operator=(const KivpStructKeyExchangeResponseExtensionBody&) = delete;

    // Copy the bytes; a length of 0 keeps none.
    void setKey(uint8_t format, uint16_t slot, uint16_t length, const void* bytes);
    void setKeyHash(uint8_t algorithm, uint16_t length, const void* bytes);

    uint8_t getKeyFormat() const noexcept { return keyFormat_; }
    uint16_t getKeySlot() const noexcept { return keySlot_; }
    uint16_t getKeyLength() const noexcept { return keyLength_; }
    const uint8_t* getKeyBytesPtr() const noexcept { return key_; }
    uint8_t getKeyHashAlgorithm() const noexcept { return keyHashAlgorithm_; }
    uint16_t getKeyHashLength() const noexcept { return keyHashLength_; }
    const uint8_t* getKeyHashPtr() const noexcept { return keyHash_; }

    uint16_t _length() override { return _body_length(_mean_length()); }
    void _fix2send() override;
    void _validate4recv() override {}
    void s_send(filter::KivpMessageIOFilter* filter) override;
    size_t s_recv(filter::KivpMessageIOFilter* filter) override;
    uint16_t _mean_length() override { return static_cast<uint16_t>(_mean_length32()); }

private:
    uint32_t _mean_length32() const noexcept {
        return FIXED_LEN_ + static_cast<uint32_t>(keyLength_) + keyHashLength_;
    }
    void _set_key_bytes(uint8_t format, uint16_t slot, uint16_t length, const uint8_t* bytes) noexcept;
    void _set_key_hash(uint8_t algorithm, uint16_t length, const uint8_t* bytes) noexcept;

    uint8_t keyFormat_ = 0;
    uint8_t keyHashAlgorithm_ = 0;
    uint16_t keyLength_ = 0;
    uint16_t keySlot_ = 0;
    const uint8_t* key_ = nullptr;
    uint16_t keyHashLength_ = 0;
    const uint8_t* keyHash_ = nullptr;
    uint8_t* keyCopy_ = nullptr;
    uint16_t keyCopyLength_ = 0;
    uint8_t* keyHashCopy_ = nullptr;
    uint16_t keyHashCopyLength_ = 0;
    uint8_t* recv_ = nullptr;
    size_t recvLength_ = 0;
};

}  // namespace _kiv::proto::msg::_struct::body
