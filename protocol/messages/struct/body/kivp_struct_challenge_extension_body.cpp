#include "protocol/messages/struct/body/kivp_struct_challenge_extension_body.h"

namespace _kiv::proto::msg::_struct::body {

namespace {
constexpr KivpStructTokenPairExtensionBody::Names NAMES = {
    KivpStructChallengeExtensionBody::CLAZZ,
    "The given length of challenge is over zero but the given buffer for that challenge is null.",
    "The given length of realm is over zero but the given buffer for that realm is null.",
    "Insufficient buffer length to read a challenge.",
    "Insufficient buffer length to read a realm.",
};
}  // namespace

KivpStructChallengeExtensionBody::KivpStructChallengeExtensionBody() noexcept
    : KivpStructTokenPairExtensionBody(NAMES) {}

KivpStructChallengeExtensionBody::~KivpStructChallengeExtensionBody() = default;

}  // namespace _kiv::proto::msg::_struct::body
