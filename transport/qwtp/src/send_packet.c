#include "transport/qwtp/src/send_packet.h"

#include <errno.h>
#include <string.h>

#include "transport/qwtp/src/qwtp_env_func.h"
#include "transport/qwtp/src/qwtp_packet.h"

static struct qwtp_packet header(const struct qwtp_session* s, uint8_t type)
{
    struct qwtp_packet p;
    memset(&p, 0, sizeof(p));
    p.type = type;
    p.port = s->port;
    p.id = s->id;
    return p;
}

static int send_built(struct qwtp_env* env, struct qwtp_session* s, const struct qwtp_packet* p, int flags)
{
    size_t length = qwtp_packet_encode(p, env->scratch, sizeof(env->scratch));
    if (length == 0) {
        return -EMSGSIZE;
    }
    return env->send(env->cookie, s, env->scratch, length, flags);
}

int qwtp_send_data_packet(struct qwtp_env* env, struct qwtp_session* s, uint64_t seq, uint64_t length, int flags)
{
    if (length == 0 || length > sizeof(env->scratch) - QWTP_HEADER_LEN) {
        return -1;
    }
    struct qwtp_packet p = header(s, QWTP_DATA);
    p.f8 = seq;
    qwtp_packet_encode(&p, env->scratch, sizeof(env->scratch));
    int64_t got = qwtp_read_data_buf(&s->send_buf, env->scratch + QWTP_HEADER_LEN, seq, length);
    if (got <= 0) {
        return -1;
    }
    int result = env->send(env->cookie, s, env->scratch, QWTP_HEADER_LEN + (size_t)got, flags);
    if (result < 0) {
        if (result != -EAGAIN) {
            QWTP_LOG("qwtp_send_data_packet failed: errno = %d, data_len = %d, len = %d, max_payload_len = %d\n",
                     -result, (int)got, (int)(QWTP_HEADER_LEN + got), (int)s->mss);
        }
        return -1;
    }
    return result;
}

struct fragment_sink {
    struct qwtp_env* env;
    struct qwtp_session* s;
    int result;
};

static int emit_fragment(void* context, const uint8_t* datagram, size_t length)
{
    struct fragment_sink* sink = (struct fragment_sink*)context;
    sink->result = sink->env->send(sink->env->cookie, sink->s, datagram, length, QWTP_SEND_DONTWAIT);
    if (sink->result < 0) {
        QWTP_LOG("qwtp_send_control_main_packet failed: errno = %d, len = %d\n", -sink->result, (int)length);
        return 1;
    }
    return 0;
}

int qwtp_send_control_main_packet(struct qwtp_env* env, struct qwtp_session* s, uint64_t now)
{
    struct qwtp_data_buf* rb = &s->recv_buf;
    struct qwtp_packet p = header(s, QWTP_CONTROL_MAIN);
    p.f8 = rb->readable_seq;
    p.f16 = rb->write_head_seq;
    p.f24 = rb->grow_refused ? rb->buf_size : rb->buf_size_max;
    uint64_t elapsed = now - s->last_control_main_time;
    uint64_t throughput = elapsed != 0 && now > s->last_control_main_time
                              ? s->bytes_since_control_main * 1000000ULL / elapsed
                              : 0;
    p.f32 = (uint32_t)throughput;
    s->own_recv_throughput = throughput;
    s->bytes_since_control_main = 0;
    s->last_control_main_time = now;
    p.f36 = (uint32_t)s->lost_bytes_outstanding;
    s->report_counter++;
    p.report_number = (uint8_t)s->report_counter;
    p.mss = s->mss;
    qwtp_sort_ranges(rb->side, (size_t)s->gap_count);
    p.gaps = rb->side;
    p.gap_count = (size_t)s->gap_count;
    s->last_reported_write_head = rb->write_head_seq;
    if (p.gap_count == 0) {
        int result = send_built(env, s, &p, QWTP_SEND_DONTWAIT);
        if (result < 0) {
            QWTP_LOG("qwtp_send_control_main_packet failed: errno = %d\n", -result);
        }
        return result;
    }
    struct fragment_sink sink = {env, s, 0};
    uint8_t* scratch = env->scratch;
    qwtp_encode_control_main_report(&p, s->mss, scratch, sizeof(env->scratch), emit_fragment, &sink);
    return sink.result;
}

int qwtp_send_control_single_packet(struct qwtp_env* env, struct qwtp_session* s, uint64_t now, uint64_t echo)
{
    (void)now;
    struct qwtp_data_buf* rb = &s->recv_buf;
    if (echo == 0 && rb->write_head_seq == s->last_reported_write_head) {
        return 0;
    }
    struct qwtp_packet p = header(s, QWTP_CONTROL_SINGLE);
    p.f8 = rb->readable_seq;
    p.f16 = rb->write_head_seq;
    p.f24 = echo;
    p.f32 = (uint32_t)(s->window_peak * 8000ULL / 1000000ULL);
    s->window_peak = 0;
    s->last_reported_write_head = rb->write_head_seq;
    int result = send_built(env, s, &p, QWTP_SEND_DONTWAIT);
    if (result < 0) {
        QWTP_LOG("qwtp_send_control_single_packet failed: errno = %d\n", -result);
    }
    return result;
}

int qwtp_send_control_loss_packet(struct qwtp_env* env, struct qwtp_session* s, uint64_t first, uint64_t end)
{
    struct qwtp_packet p = header(s, QWTP_CONTROL_LOSS);
    p.f8 = s->recv_buf.readable_seq;
    p.f16 = s->recv_buf.write_head_seq;
    p.f24 = first;
    p.f32 = end;
    int result = send_built(env, s, &p, QWTP_SEND_DONTWAIT);
    if (result < 0) {
        QWTP_LOG("qwtp_send_control_single_packet failed: errno = %d\n", -result);
    }
    return result;
}

int qwtp_send_ping_packet(struct qwtp_env* env, struct qwtp_session* s, uint64_t now)
{
    struct qwtp_packet p = header(s, QWTP_PING);
    p.f8 = s->rtt_usec;
    p.f16 = now;
    int result = send_built(env, s, &p, QWTP_SEND_DONTWAIT);
    if (result < 0 && result != -EAGAIN) {
        QWTP_LOG("qwtp_send_ping_packet failed: errno = %d\n", -result);
    }
    return result;
}
