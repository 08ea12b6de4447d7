// What a negotiated session does with every message its peer sends on a channel: the receiver
// reads each from the connection (kiv_fuzz::receive), routes it to the decryption stage, the
// decompression stage or the session handler, and the stages check, open and hand on what they
// get. The first byte is the selector (which kinds are protected and compressed, and whether
// the rest is the peer's stream as sent or clear messages the target seals and compresses with
// the fixed key so that mutations reach behind the MAC and the deflate stream). Refusals end the
// channel as a peer's fault does; a fault of the product's is the sanitizer's or a hang.

#include <cstddef>
#include <cstdint>

#include "fuzz/kiv_fuzz_receive.h"

using namespace kiv_fuzz::receive;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 0x10000) {
        return 0;
    }
    const uint8_t selector = data[0];
    const kiv_fuzz::Bytes stream = (selector & SEAL_HERE) != 0 ? sealedStream(selector, data + 1, size - 1)
                                                               : kiv_fuzz::Bytes(data + 1, data + size);
    receiveStream(selector, stream);
    return 0;
}
