#pragma once

#include <cstdint>

#include "protocol/messages/struct/body/kivp_struct_fixed_extension_body.h"

namespace _kiv::proto::msg::_struct::body {

// Body 13 of the response: the compression scheme the serving side chose.
class KivpStructCompressorResponseExtensionBody : public KivpStructFixedExtensionBody {
public:
    static constexpr const char* CLAZZ =
        "_kiv::proto::msg::_struct::body::KivpStructCompressorResponseExtensionBody";
    static constexpr uint8_t ID_ = 13;
    static constexpr uint16_t MEAN_LEN_ = 8;
    static constexpr uint16_t BODY_LEN_ = 8;

    KivpStructCompressorResponseExtensionBody() noexcept : KivpStructFixedExtensionBody(CLAZZ) {}
    ~KivpStructCompressorResponseExtensionBody() override;

    bool hasFlags(uint8_t bits) const noexcept { return (compressorFlags_ & bits) == bits; }
    void addFlags(uint8_t bits) noexcept { compressorFlags_ |= bits; }
    void clearFlags(uint8_t bits) noexcept { compressorFlags_ &= static_cast<uint8_t>(~bits); }
    uint8_t getFlags() const noexcept { return compressorFlags_; }
    // Checked against the deflate algorithm bit and the available level bits.
    void setScheme(uint8_t algorithm, uint16_t level);
    void _set_scheme(uint8_t algorithm, uint16_t level) noexcept {
        algorithm_ = algorithm;
        level_ = level;
    }
    uint8_t getSchemeAlgorithm() const noexcept { return algorithm_; }
    uint16_t getSchemeLevel() const noexcept { return level_; }

    void s_send(filter::KivpMessageIOFilter* filter) override;
    size_t s_recv(filter::KivpMessageIOFilter* filter) override;
    uint16_t _mean_length() override { return MEAN_LEN_; }

private:
    uint8_t compressorFlags_ = 0;
    uint8_t algorithm_ = 0;
    uint16_t level_ = 0;
};

}  // namespace _kiv::proto::msg::_struct::body
