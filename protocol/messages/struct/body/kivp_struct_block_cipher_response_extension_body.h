/*
 * Carries a single chosen cipher id with two flag bytes, all starting at zero. The setters only
 * change members, and s_send reads them when it runs, so they must be called before it.
 */
#pragma once

#include <cstdint>

#include "protocol/messages/struct/body/kivp_struct_fixed_extension_body.h"

namespace _kiv::proto::msg::_struct::body {

// Body 11 of the response: the block cipher the serving side chose.
class KivpStructBlockCipherResponseExtensionBody : public KivpStructFixedExtensionBody {
public:
    static constexpr const char* CLAZZ =
        "_kiv::proto::msg::_struct::body::KivpStructBlockCipherResponseExtensionBody";
    static constexpr uint8_t ID_ = 11;
    static constexpr uint16_t MEAN_LEN_ = 8;
    // This sizes the receive block and the value s_recv returns, while MEAN_LEN_ is what
    // _mean_length reports. A new field changes both constants, along with the count passed in
    // s_send.
    static constexpr uint16_t BODY_LEN_ = 8;

    KivpStructBlockCipherResponseExtensionBody() noexcept : KivpStructFixedExtensionBody(CLAZZ) {}
    ~KivpStructBlockCipherResponseExtensionBody() override;

    bool hasFlags(uint8_t bits) const noexcept { return (cipherFlags_ & bits) == bits; }
    void addFlags(uint8_t bits) noexcept { cipherFlags_ |= bits; }
    void clearFlags(uint8_t bits) noexcept { cipherFlags_ &= static_cast<uint8_t>(~bits); }
    uint8_t getFlags() const noexcept { return cipherFlags_; }
    bool hasFlagsExtension(uint8_t bits) const noexcept { return (flagsExtension_ & bits) == bits; }
    void addFlagsExtension(uint8_t bits) noexcept { flagsExtension_ |= bits; }
    void clearFlagsExtension(uint8_t bits) noexcept { flagsExtension_ &= static_cast<uint8_t>(~bits); }
    uint8_t getFlagsExtension() const noexcept { return flagsExtension_; }
    // The id is stored in 16 bits without a check, while the predicates of the offer body take 8.
    // A value above 255 is narrowed when passed to them: 277 becomes 21.
    void setTransformation(uint16_t id) noexcept { transformation_ = id; }
    uint16_t getTransformation() const noexcept { return transformation_; }

    void s_send(filter::KivpMessageIOFilter* filter) override;
    size_t s_recv(filter::KivpMessageIOFilter* filter) override;
    uint16_t _mean_length() override { return MEAN_LEN_; }

private:
    uint8_t cipherFlags_ = 0;
    uint8_t flagsExtension_ = 0;
    uint16_t transformation_ = 0;
};

}  // namespace _kiv::proto::msg::_struct::body
