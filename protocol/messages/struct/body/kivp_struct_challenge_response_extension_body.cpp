#include "protocol/messages/struct/body/kivp_struct_challenge_response_extension_body.h"

namespace _kiv::proto::msg::_struct::body {

namespace {
constexpr KivpStructTokenPairExtensionBody::Names NAMES = {
    KivpStructChallengeResponseExtensionBody::CLAZZ,
    "The given length of response is over zero but the given buffer for that response is null.",
    "The given length of modifier is over zero but the given buffer for that modifier is null.",
    "Insufficient buffer length to read a response.",
    "Insufficient buffer length to read a modifier.",
};
}  // namespace

KivpStructChallengeResponseExtensionBody::KivpStructChallengeResponseExtensionBody() noexcept
    : KivpStructTokenPairExtensionBody(NAMES) {}

KivpStructChallengeResponseExtensionBody::~KivpStructChallengeResponseExtensionBody() = default;

}  // namespace _kiv::proto::msg::_struct::body
