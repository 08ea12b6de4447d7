/*
 * Holds a client's cipher offer as two independent flag bytes plus the id list kept by the base
 * class, and answers questions about any cipher id through static functions that need no object.
 * The transformation accessors forward to the base list, while the flag bytes live here and are
 * written ahead of the ids.
 */
#pragma once

#include <cstdint>
#include "protocol/messages/struct/body/kivp_struct_id_list_extension_body.h"

namespace _kiv::proto::msg::_struct::body {

// Body 10 of the hello: the block ciphers the client offers. Its static predicates are the
// table of block cipher ids the whole system reads.
class KivpStructBlockCipherExtensionBody : public KivpStructIdListExtensionBody {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::msg::_struct::body::KivpStructBlockCipherExtensionBody";
    static constexpr uint8_t ID_ = 10;
    // Must equal the number of values in the definition of SUPPORTED_, since
    // supportedTransformation searches the whole array.
    static constexpr int NUMBER_OF_SUPPORTED_ = 25;
    static const uint8_t SUPPORTED_[NUMBER_OF_SUPPORTED_];

    KivpStructBlockCipherExtensionBody() noexcept;
    ~KivpStructBlockCipherExtensionBody() override;

    static bool isUndefined(uint8_t id) noexcept { return id == 0; }
    static bool isDefined(uint8_t id) noexcept { return id != 0; }
    static bool isCryptographicTransformation(uint8_t id) noexcept;
    // The ciphers whose MAC is an HMAC chosen by the negotiated message digest.
    static bool isCryptographicTransformationRequiringCryptographicDigest(uint8_t id) noexcept;
    static bool isAES_CBC_PKCS5(uint8_t id) noexcept;
    static bool isAES_CTR_NOPAD(uint8_t id) noexcept;
    static bool isAES_GCM_NOPAD(uint8_t id) noexcept;
    static bool isGCM_AEAD(uint8_t id) noexcept { return isAES_GCM_NOPAD(id); }
    static bool isAES_VMAC(uint8_t id) noexcept;
    static bool isAES_VMAC64(uint8_t id) noexcept;
    // Being supported is wider than encrypting: id 1 is in the list, yet
    // isCryptographicTransformation(1) is false and its key length is 0.
    static bool supportedTransformation(uint8_t id) noexcept;
    // Key bits (128, 192 or 256) of an encrypting id, 0 for every other id.
    static uint16_t getAES_KeyLength(uint8_t id) noexcept;

    // True only when every asked bit is set: with flags 0x05, asking 0x04 is true and 0x06 is
    // false. Asking 0 is true for any flags.
    bool hasFlags(uint8_t bits) const noexcept { return (cipherFlags_ & bits) == bits; }
    void addFlags(uint8_t bits) noexcept { cipherFlags_ |= bits; }
    // The complement is computed as an int, so the cast brings it back to 8 bits before the mask
    // is applied.
    void clearFlags(uint8_t bits) noexcept { cipherFlags_ &= static_cast<uint8_t>(~bits); }
    uint8_t getFlags() const noexcept { return cipherFlags_; }
    bool hasFlagsExtension(uint8_t bits) const noexcept { return (flagsExtension_ & bits) == bits; }
    void addFlagsExtension(uint8_t bits) noexcept { flagsExtension_ |= bits; }
    void clearFlagsExtension(uint8_t bits) noexcept { flagsExtension_ &= static_cast<uint8_t>(~bits); }
    uint8_t getFlagsExtension() const noexcept { return flagsExtension_; }

    bool hasTransformation(uint8_t id) const noexcept { return _has_id(id); }
    void addTransformation(uint8_t id) { _add_counted_id(id); }
    void _add_transformation(uint8_t id) { _add_id(id); }
    uint16_t getNumberOfTransformations() const noexcept { return numberOfIds_; }
    uint8_t getTransformation(uint16_t index) const { return _get_id(index); }

    void s_send(filter::KivpMessageIOFilter* filter) override;
    size_t s_recv(filter::KivpMessageIOFilter* filter) override;
    uint16_t _mean_length() override;

private:
    uint8_t cipherFlags_ = 0;
    uint8_t flagsExtension_ = 0;
};

}  // namespace _kiv::proto::msg::_struct::body
