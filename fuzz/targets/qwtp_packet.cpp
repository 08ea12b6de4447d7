// QwTP datagrams: the packet decoder and the dispatch's decode, then the gap entries of a
// control main, and a decoded packet written again must decode to the same header.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "transport/qwtp/src/qwtp_env_func.h"
#include "transport/qwtp/src/qwtp_packet.h"
#include "transport/qwtp/src/qwtp_session.h"

namespace {

void quiet(const char*, void*) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The comma expression sets the hook and yields true; being a static's initialiser, it runs
    // once per process, on the first input, before any decoding.
    static const bool hooked = (qwtp_set_log_hook(&quiet, nullptr), true);
    (void)hooked;
    qwtp_packet dispatched {};
    const int viaDispatch = qwtp_decode_datagram(data, size, &dispatched);
    qwtp_packet packet {};
    const int result = qwtp_packet_decode(data, size, &packet);
    // Only acceptance is compared: the two results may be different nonzero codes, but one may not
    // be zero alone.
    if ((result == 0) != (viaDispatch == 0)) __builtin_trap();
    if (result != 0) {
        return 0;
    }
    if (packet.payload_len > size) __builtin_trap();
    if (packet.type == QWTP_CONTROL_MAIN) {
        // This bound comes before the loop, so every index passed on belongs to an entry that fits
        // in the input by size.
        if (packet.gap_count * QWTP_GAP_ENTRY_LEN > size) __builtin_trap();
        for (size_t i = 0; i < packet.gap_count; ++i) {
            qwtp_packet_gap(&packet, i);
        }
    }
    std::vector<uint8_t> again(size + QWTP_DATAGRAM_MAX);
    const size_t length = qwtp_packet_encode(&packet, again.data(), again.size());
    // A length of zero means nothing was encoded, which ends the input without a trap.
    if (length == 0) {
        return 0;
    }
    qwtp_packet back {};
    if (qwtp_packet_decode(again.data(), length, &back) != 0) __builtin_trap();
    // Payload bytes and gap entries are not compared, only their counts.
    if (back.type != packet.type || back.port != packet.port || back.id != packet.id || back.f8 != packet.f8 ||
        back.payload_len != packet.payload_len || back.gap_count != packet.gap_count) {
        __builtin_trap();
    }
    return 0;
}
