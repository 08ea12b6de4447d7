// A serving QwTP session after its handshake, fed the datagrams of anyone who can reach the UDP
// port, as the instance thread dispatches them, with the application writing, reading and
// closing in between. What must hold after every step: the rings and gap lists within their bounds, the
// instance's accounts within their limit, every sent datagram decodable; after the teardown every
// accounted byte returned.

#include <cstddef>
#include <cstdint>

#include "fuzz/kiv_fuzz_qwtp.h"
#include "transport/qwtp/src/qwtp_seq.h"

namespace {

using namespace kiv_fuzz::qwtp;

void quiet(const char*, void*) {}

void checkRing(const qwtp_data_buf& b) {
    if (b.buf_size > b.buf_size_max && b.buf_size != QWTP_DATA_BUF_INITIAL_SIZE) __builtin_trap();
    if (!qwtp_seq_le(b.head_seq, b.readable_seq) || !qwtp_seq_le(b.readable_seq, b.write_head_seq)) __builtin_trap();
    if (b.write_head_seq - b.head_seq > b.buf_size) __builtin_trap();
}

void check(const Server& server) {
    const qwtp_session& s = server.session;
    if (server.sentUndecodable) __builtin_trap();
    // At most the two rings grown to their maximum.
    if (server.account.bytes > 2 * BUFFER_MAX) __builtin_trap();
    if (s.quick_loss_count > QWTP_QUICK_LOSS_MAX) __builtin_trap();
    if (!s.buffers_ready) {
        return;
    }
    checkRing(s.send_buf);
    checkRing(s.recv_buf);
    if (s.gap_count > QWTP_DATA_BUF_SIDE_ENTRIES) __builtin_trap();
    if (s.resend_next > s.resend_end || s.resend_end > QWTP_DATA_BUF_SIDE_ENTRIES) __builtin_trap();
    if (s.mss < QWTP_MSS_MIN || s.mss > QWTP_MSS_MAX) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool hooked = (qwtp_set_log_hook(&quiet, nullptr), true);
    (void)hooked;
    const uint64_t globalBefore = qwtp_g_buf_account.bytes;
    {
        Server server;
        if (!server.handshake()) __builtin_trap();
        server.appWrite(64 * 1024);
        size_t at = 0;
        while (at < size) {
            const uint8_t step = data[at++];
            clockNow() += advanceUsec(static_cast<uint8_t>(step >> 2));
            bool alive = true;
            switch (step & 3) {
            case DATAGRAM: {
                if (size - at < 2) {
                    at = size;
                    break;
                }
                size_t length = (static_cast<size_t>(data[at]) << 8) | data[at + 1];
                at += 2;
                length = length < size - at ? length : size - at;
                alive = server.datagram(data + at, length);
                at += length;
                break;
            }
            case APP_WRITE:
                server.appWrite(static_cast<size_t>(step >> 2) * 4096);
                break;
            case APP_READ:
                server.appRead();
                if ((step & CLOSE_AFTER_READ) != 0) {
                    server.appClose();
                }
                break;
            default:
                server.timer();
                break;
            }
            check(server);
            if (!alive) {
                break;
            }
        }
    }
    if (qwtp_g_buf_account.bytes != globalBefore) __builtin_trap();
    return 0;
}
