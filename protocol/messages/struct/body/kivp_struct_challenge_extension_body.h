#pragma once

#include <cstdint>

#include "protocol/messages/struct/body/kivp_struct_token_pair_extension_body.h"

namespace _kiv::proto::msg::_struct::body {

// Body 8 of the welcome and the response: a pre-challenge announcing the authentication
// that follows, or a challenge with a token and a realm.
class KivpStructChallengeExtensionBody : public KivpStructTokenPairExtensionBody {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::msg::_struct::body::KivpStructChallengeExtensionBody";
    static constexpr uint8_t ID_ = 8;
    static constexpr uint8_t FLAGS_PRE_CHG_ = 0x01;
    static constexpr uint8_t FLAGS_CHG_ = 0x02;
    static constexpr uint16_t OPT_AUTH_REQUIRED_ = 0x0001;
    static constexpr uint16_t OPT_LHA_AVAILABLE_ = 0x0002;

    KivpStructChallengeExtensionBody() noexcept;
    ~KivpStructChallengeExtensionBody() override;

    // Copies the bytes; a length of 0 keeps none.
    void setChallenge(uint16_t length, const void* data) { _set_token_copy(length, data); }
    // Points at the caller's bytes.
    void _set_challenge(uint16_t length, const void* data) noexcept { _set_token(length, data); }
    uint16_t getChallengeLength() const noexcept { return _token_length(); }
    const uint8_t* getChallengePtr() const noexcept { return _token(); }

    void setRealm(uint16_t length, const void* data) { _set_second_copy(length, data); }
    void _set_realm(uint16_t length, const void* data) noexcept { _set_second(length, data); }
    uint16_t getRealmLength() const noexcept { return _second_length(); }
    const uint8_t* getRealmPtr() const noexcept { return _second(); }
};

}  // namespace _kiv::proto::msg::_struct::body
