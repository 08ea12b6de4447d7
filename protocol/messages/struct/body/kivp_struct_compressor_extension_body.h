#pragma once

#include <cstdint>

#include "protocol/messages/struct/body/kivp_struct_fixed_extension_body.h"

namespace _kiv::proto::msg::_struct::body {

// Body 12 of the hello: the compression algorithms and levels the client offers.
class KivpStructCompressorExtensionBody : public KivpStructFixedExtensionBody {
public:
    // The component name this body has always logged under.
    static constexpr const char* CLAZZ = "_kiv::proto:msg::_struct::body::KivpStructCompressorExtensionBody";
    static constexpr uint8_t ID_ = 12;
    static constexpr uint16_t MEAN_LEN_ = 8;

    static constexpr uint8_t FLAG_ALG_DEFLATE_ = 0x80;
    static constexpr uint8_t FLAGS_ALG_AVAILABLE_ = 0x80;
    static constexpr uint16_t FLAG_LEVEL_DEF_ = 0x0001;
    static constexpr uint16_t FLAG_LEVEL_0_ = 0x0002;
    static constexpr uint16_t FLAG_LEVEL_1_ = 0x0004;
    static constexpr uint16_t FLAG_LEVEL_2_ = 0x0008;
    static constexpr uint16_t FLAG_LEVEL_3_ = 0x0010;
    static constexpr uint16_t FLAG_LEVEL_4_ = 0x0020;
    static constexpr uint16_t FLAG_LEVEL_5_ = 0x0040;
    static constexpr uint16_t FLAG_LEVEL_6_ = 0x0080;
    static constexpr uint16_t FLAG_LEVEL_7_ = 0x0100;
    static constexpr uint16_t FLAG_LEVEL_8_ = 0x0200;
    static constexpr uint16_t FLAG_LEVEL_9_ = 0x0400;
    static constexpr uint16_t FLAGS_LEVEL_AVAILABLE_ = 0x07FF;

    KivpStructCompressorExtensionBody() noexcept : KivpStructFixedExtensionBody(CLAZZ) {}
    ~KivpStructCompressorExtensionBody() override;

    bool hasFlags(uint8_t bits) const noexcept { return (compressorFlags_ & bits) == bits; }
    void addFlags(uint8_t bits) noexcept { compressorFlags_ |= bits; }
    void clearFlags(uint8_t bits) noexcept { compressorFlags_ &= static_cast<uint8_t>(~bits); }
    uint8_t getFlags() const noexcept { return compressorFlags_; }
    // Refuses bits outside the available algorithm and level masks; stores nothing then.
    void setFlags(uint8_t algorithm, uint16_t levels);
    uint8_t getFlagsAlgorithm() const noexcept { return algorithm_; }
    uint16_t getFlagsLevel() const noexcept { return levels_; }

    void s_send(filter::KivpMessageIOFilter* filter) override;
    size_t s_recv(filter::KivpMessageIOFilter* filter) override;
    uint16_t _mean_length() override { return MEAN_LEN_; }

private:
    uint8_t compressorFlags_ = 0;
    uint8_t algorithm_ = 0;
    uint16_t levels_ = 0;
};

}  // namespace _kiv::proto::msg::_struct::body
