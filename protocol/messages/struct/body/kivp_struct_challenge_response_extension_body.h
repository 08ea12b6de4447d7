#pragma once

#include <cstdint>

#include "protocol/messages/struct/body/kivp_struct_token_pair_extension_body.h"

namespace _kiv::proto::msg::_struct::body {

// Body 9 of the hello and the request: the client's answer to a pre-challenge or a
// challenge, with its response token and a modifier.
class KivpStructChallengeResponseExtensionBody : public KivpStructTokenPairExtensionBody {
public:
    static constexpr const char* CLAZZ =
        "_kiv::proto::msg::_struct::body::KivpStructChallengeResponseExtensionBody";
    static constexpr uint8_t ID_ = 9;
    static constexpr uint8_t FLAGS_PRE_RESP_ = 0x01;
    static constexpr uint8_t FLAGS_RESP_ = 0x02;
    static constexpr uint8_t FLAGS_MOD_PROTECTED_ = 0x80;
    static constexpr uint16_t OPT_LHA_REQUESTED_ = 0x0001;

    KivpStructChallengeResponseExtensionBody() noexcept;
    ~KivpStructChallengeResponseExtensionBody() override;

    // Copies the bytes; a length of 0 keeps none.
    void setResponse(uint16_t length, const void* data) { _set_token_copy(length, data); }
    // Points at the caller's bytes.
    void _set_resp(uint16_t length, const void* data) noexcept { _set_token(length, data); }
    uint16_t getResponseLength() const noexcept { return _token_length(); }
    const uint8_t* getResponsePtr() const noexcept { return _token(); }

    void setModifier(uint16_t length, const void* data) { _set_second_copy(length, data); }
    void _set_modifier(uint16_t length, const void* data) noexcept { _set_second(length, data); }
    uint16_t getModifierLength() const noexcept { return _second_length(); }
    const uint8_t* getModifierPtr() const noexcept { return _second(); }
};

}  // namespace _kiv::proto::msg::_struct::body
