// The proof a joining secondary channel sends in its Hello, as the serving side validates it:
// the channel index (two bytes, least significant first), the MAC's length and bytes, then the
// vector and the ciphertext. Refusals are exceptions of the runtime's families; anything else
// that leaves, or a read past the input, is a fault.

#include <cstddef>
#include <cstdint>

#include "foundation/rt/exceptions.h"
#include "fuzz/kiv_fuzz_fixed_keys.h"
#include "protocol/session/kivp_session_secondary_channel_authentication_handler.h"

namespace lr = luzo::_rt;

namespace {

// The Hello carries the proof in a field of 16-bit length.
constexpr size_t MAX_PROOF = 0xFFFF;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static _kiv::proto::KivpSessionSecondaryChannelAuthenticationHandler* handler = [] {
        auto* made = new _kiv::proto::KivpSessionSecondaryChannelAuthenticationHandler;
        made->setup(kiv_fuzz::FIXED_SESSION_KEY, sizeof(kiv_fuzz::FIXED_SESSION_KEY), 128);
        return made;
    }();
    if (size < 3 || size > MAX_PROOF) {
        return 0;
    }
    const uint16_t index = static_cast<uint16_t>(data[0] | (data[1] << 8));
    const size_t macLength = data[2];
    if (size - 3 < macLength) {
        return 0;
    }
    const uint8_t* mac = data + 3;
    const uint8_t* proof = mac + macLength;
    const size_t proofLength = size - 3 - macLength;
    try {
        handler->validateMessageAuthenticationCode(index, proof, proofLength, mac, macLength);
    } catch (const lr::LuzoException&) {
    }
    return 0;
}
