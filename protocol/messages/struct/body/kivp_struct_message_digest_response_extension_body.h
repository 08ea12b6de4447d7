#pragma once

#include <cstdint>

#include "protocol/messages/struct/body/kivp_struct_fixed_extension_body.h"

namespace _kiv::proto::msg::_struct::body {

// Body 15 of the response: the message digest the serving side chose, and its length.
class KivpStructMessageDigestResponseExtensionBody : public KivpStructFixedExtensionBody {
public:
    static constexpr const char* CLAZZ =
        "_kiv::proto::msg::_struct::body::KivpStructMessageDigestResponseExtensionBody";
    static constexpr uint8_t ID_ = 15;
    static constexpr uint16_t MEAN_LEN_ = 8;
    static constexpr uint16_t BODY_LEN_ = 8;

    KivpStructMessageDigestResponseExtensionBody() noexcept : KivpStructFixedExtensionBody(CLAZZ) {}
    ~KivpStructMessageDigestResponseExtensionBody() override;

    // lengthMinusOne: the digest's length in bytes minus one.
    void setDigest(uint8_t algorithm, uint8_t lengthMinusOne) noexcept { _set_digest(algorithm, lengthMinusOne); }
    void _set_digest(uint8_t algorithm, uint8_t lengthMinusOne) noexcept {
        algorithm_ = algorithm;
        digestLength_ = lengthMinusOne;
    }
    uint8_t getDigestAlgorithm() const noexcept { return algorithm_; }
    uint8_t getDigestLength() const noexcept { return digestLength_; }
    uint16_t getDigestLengthInBytes() const noexcept { return static_cast<uint16_t>(digestLength_ + 1); }
    uint32_t getDigestLengthInBits() const noexcept { return digestLength_ * 8u + 8u; }

    void s_send(filter::KivpMessageIOFilter* filter) override;
    size_t s_recv(filter::KivpMessageIOFilter* filter) override;
    uint16_t _mean_length() override { return MEAN_LEN_; }

private:
    uint8_t algorithm_ = 0;
    uint8_t digestLength_ = 0;
};

}  // namespace _kiv::proto::msg::_struct::body
