// A serving QwTP session reading an ICMP port-unreachable message: the quoted start of the refused
// datagram comes off the network, so any bytes may stand there. What must hold: only a quote that
// names the session's port and id ends it; an ended session is closed, its buffers gone and the
// refusal its error; one not ended is left established; every accounted byte comes back.

#include <cerrno>
#include <cstddef>
#include <cstdint>

#include "fuzz/kiv_fuzz_qwtp.h"

namespace {

using namespace kiv_fuzz::qwtp;

void quiet(const char*, void*) {}

uint16_t quoted16(const uint8_t* bytes) { return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool hooked = (qwtp_set_log_hook(&quiet, nullptr), true);
    (void)hooked;
    const uint64_t globalBefore = qwtp_g_buf_account.bytes;
    {
        Server server;
        if (!server.handshake()) __builtin_trap();
        // Data written and sent, so that quotes of data packets have a stream to fall in.
        server.appWrite(64 * 1024);
        server.timer();
        const qwtp_event event = qwtp_session_refused(&server.env, &server.session, clockNow(), data, size);
        const qwtp_session& s = server.session;
        if (event == QWTP_EV_TORN_DOWN) {
            if (size < QWTP_HEADER_LEN || quoted16(data + 4) != PORT || quoted16(data + 6) != ID) __builtin_trap();
            if (s.state != QWTP_CLOSED || s.buffers_ready || s.peer_error != ECONNREFUSED) __builtin_trap();
        } else if (event != QWTP_EV_DROPPED || s.state != QWTP_ESTABLISHED || s.peer_error != 0) {
            __builtin_trap();
        }
    }
    if (qwtp_g_buf_account.bytes != globalBefore) __builtin_trap();
    return 0;
}
