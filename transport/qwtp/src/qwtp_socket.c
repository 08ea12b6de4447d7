/* The instance's batches use struct mmsghdr, a GNU extension of the socket headers. */
#define _GNU_SOURCE

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include "transport/qwtp/qwtp.h"
#include "transport/qwtp/src/qwtp_instance.h"

#define GRADATION_ATTEMPTS 6

static void sleep_usec(uint64_t usec)
{
    struct timespec t = {(time_t)(usec / 1000000ULL), (long)(usec % 1000000ULL) * 1000};
    nanosleep(&t, NULL);
}

static int send_mss_request(struct qwtp_instance* inst, struct qwtp_session_slot* slot, uint8_t* scratch,
                            size_t payload, uint64_t index)
{
    if (slot->s.state != QWTP_ESTABLISHED) {
        return -1;
    }
    struct qwtp_packet p;
    memset(&p, 0, sizeof(p));
    p.type = QWTP_MSS_DISCOVERY_REQUEST;
    p.port = slot->s.port;
    p.id = slot->s.id;
    p.f8 = index;
    p.payload = scratch + QWTP_HEADER_LEN;
    p.payload_len = payload;
    memset(scratch + QWTP_HEADER_LEN, 0, payload);
    size_t length = qwtp_packet_encode(&p, scratch, QWTP_DATAGRAM_MAX);
    int result = length != 0 ? qwtp_instance_sendto(inst, &slot->s, scratch, length, QWTP_SEND_DONTWAIT) : -EMSGSIZE;
    if (result < 0 && result != -EMSGSIZE) {
        QWTP_LOG("qwtp_send_mss_discovery_packet failed: errno = %d\n", -result);
    }
    return result;
}

/* The index of the largest of n sizes base + step * i answered both ways, or -1. */
static int gradation_mss_test(struct qwtp_instance* inst, struct qwtp_session_slot* slot, int base, int step, int n,
                              int pause)
{
    uint8_t scratch[QWTP_DATAGRAM_MAX];
    /* The session thread counts the answers and moves the session on under the slot lock. */
    for (int attempt = 0; attempt < GRADATION_ATTEMPTS; attempt++) {
        pthread_mutex_lock(&slot->mutex);
        memset(slot->s.mss_success, 0, sizeof(slot->s.mss_success));
        pthread_mutex_unlock(&slot->mutex);
        for (int round = 0; round < 2; round++) {
            for (int k = 0; k < n; k++) {
                int i = round == 0 ? n - 1 - k : k;
                send_mss_request(inst, slot, scratch, (size_t)(base + step * i), (uint64_t)i);
                if (pause) {
                    sleep_usec(10000);
                }
            }
        }
        pthread_mutex_lock(&slot->mutex);
        int32_t state = slot->s.state;
        uint64_t rtt_usec = slot->s.rtt_usec;
        pthread_mutex_unlock(&slot->mutex);
        if (state != QWTP_ESTABLISHED) {
            return -1;
        }
        sleep_usec((rtt_usec / 500) * 1000 + 100000);
        int found = -1;
        pthread_mutex_lock(&slot->mutex);
        for (int i = n - 1; i >= 0; i--) {
            uint32_t answered = slot->s.mss_success[i];
            if (answered == 2) {
                found = i;
                break;
            }
            if (answered != 0) {
                break;
            }
        }
        pthread_mutex_unlock(&slot->mutex);
        if (found >= 0) {
            return found;
        }
    }
    errno = EAGAIN;
    return -1;
}

static int mss_discovery(struct qwtp_instance* inst, struct qwtp_session_slot* slot, int print, int pause)
{
    const uint8_t* a = slot->s.peer.addr;
    if (!slot->s.peer.v6 && a[0] == 127 && a[1] == 0 && a[2] == 0 && a[3] == 1) {
        QWTP_LOG("skip mss discovery: loopback detected\n");
        return 0;
    }
    int sum = 0;
    static const int STEPS[4] = {1000, 100, 10, 1};
    for (int digit = 0; digit < 4; digit++) {
        int n = digit == 0 ? 9 : 10;
        int index = gradation_mss_test(inst, slot, sum, STEPS[digit], n, pause);
        if (index < 0) {
            return -1;
        }
        sum += STEPS[digit] * index;
    }
    if (sum == 0) {
        return -1;
    }
    /* Below 64 a fragment would hold no gap entry. */
    if (qwtp_check_mss(sum) != 0) {
        errno = EINVAL;
        return -1;
    }
    pthread_mutex_lock(&slot->mutex);
    slot->s.mss = (uint16_t)sum;
    pthread_mutex_unlock(&slot->mutex);
    QWTP_VLOG("mtu discovery: payload_len = %d\n", sum);
    if (print) {
        printf("MTU discovery:\n");
        printf("  MTU = %d\n", sum + 44);
        printf("  QwTP MSS = %d\n", sum);
    }
    return sum;
}

int qwtp_mss_discovery(int handle)
{
    struct qwtp_instance* inst = NULL;
    void* token = NULL;
    struct qwtp_session_slot* slot = qwtp_acquire_session(handle, &inst, &token);
    if (slot == NULL) {
        return -1;
    }
    int result = -1;
    if (slot->s.state == QWTP_ESTABLISHED) {
        result = mss_discovery(inst, slot, 0, 0);
    } else {
        errno = ENOTCONN;
    }
    qwtp_release_session(token);
    return result;
}

/* ---- Network test ---- */

#include <math.h>
#include <stdlib.h>

const char* toString_DigitGrouping(unsigned long long value)
{
    static char text[128];
    char digits[32];
    int n = snprintf(digits, sizeof(digits), "%llu", value);
    int out = 0;
    for (int i = 0; i < n; i++) {
        if (i != 0 && (n - i) % 3 == 0) {
            text[out++] = ',';
        }
        text[out++] = digits[i];
    }
    text[out] = '\0';
    return text;
}

struct test_outcome {
    double rtt_ms;
    double jitter_min_ms;
    double jitter_max_ms;
    double jitter_ave_ms;
    double bandwidth_bps;
    int queue; /* -1 none */
};

static void print_received_list(const struct qwtp_probe_results* r)
{
    printf("  received packet list:");
    for (uint32_t i = 0; i < r->count; i++) {
        if (i % 64 == 0) {
            printf("\n  %04d:", (int)i);
        }
        putchar(r->answered[i] ? 'o' : '-');
    }
    printf("\n");
}

/* The split after which probes were lost markedly more often: the queue the path holds. */
static int estimate_queue(const struct qwtp_probe_results* r, int print)
{
    int count = (int)r->count;
    int first_loss = count;
    int lost_total = 0;
    for (int i = 0; i < count; i++) {
        if (!r->answered[i]) {
            lost_total++;
            if (first_loss == count) {
                first_loss = i;
            }
        }
    }
    int best = -1;
    double score = -1e9;
    for (int split = 10; split <= count - 11; split++) {
        int before = 0;
        for (int i = 0; i < split; i++) {
            before += !r->answered[i];
        }
        double value = (double)(lost_total - before) / (count - split) - (double)before / split;
        if (value >= score) {
            score = value;
            best = split;
        }
    }
    if (best < first_loss + 1) {
        score = 1;
    }
    double loss_fraction = count != 0 ? (double)lost_total / count : 0;
    if (loss_fraction < 0.2 || score > 0.2) {
        int estimate = best > first_loss + 1 ? best : first_loss + 1;
        if (print) {
            printf("  estimate packet queue size = %d (estimate score %.2lf > 0.2)\n", estimate, score);
        }
        return estimate;
    }
    if (print) {
        printf("  estimate packet queue size = none (estimate score %.2lf < 0.2)\n", score);
    }
    return -1;
}

static int burst_probe_test(struct qwtp_instance* inst, struct qwtp_session_slot* slot, struct qwtp_probe_results* r,
                            uint32_t probes, uint32_t probe_size, int print, unsigned timeout_sec,
                            struct test_outcome* out)
{
    uint8_t scratch[QWTP_DATAGRAM_MAX];
    size_t payload = probe_size > 16 ? probe_size - 16 : 0;
    pthread_mutex_lock(&slot->mutex);
    memset(r, 0, sizeof(*r));
    r->count = probes;
    slot->s.probe = r;
    pthread_mutex_unlock(&slot->mutex);
    uint64_t start = qwtp_get_usec_time();
    for (uint32_t i = 0; i < probes; i++) {
        struct qwtp_packet p;
        memset(&p, 0, sizeof(p));
        p.type = QWTP_PROBE_REQUEST;
        p.port = slot->s.port;
        p.id = slot->s.id;
        p.f8 = i;
        uint64_t now = qwtp_get_usec_time();
        p.f16 = now - start;
        memset(scratch + 32, 0, payload);
        p.payload = scratch + 32;
        p.payload_len = payload;
        r->sent[i] = now;
        size_t length = qwtp_packet_encode(&p, scratch, sizeof(scratch));
        if (slot->s.state != QWTP_ESTABLISHED || length == 0) {
            break;
        }
        qwtp_instance_sendto(inst, &slot->s, scratch, length, QWTP_SEND_DONTWAIT);
    }
    /* Waits for the answers to stop arriving, but never longer than the transport time-out. */
    uint64_t limit = (uint64_t)timeout_sec * 1000000ULL;
    int timed_out = 0;
    for (;;) {
        sleep_usec(100000);
        uint64_t now = qwtp_get_usec_time();
        pthread_mutex_lock(&slot->mutex);
        int quiet = r->received != 0 && now - r->last_arrival >= 100000;
        pthread_mutex_unlock(&slot->mutex);
        if (quiet) {
            break;
        }
        if (now - start >= limit) {
            timed_out = 1;
            break;
        }
    }
    pthread_mutex_lock(&slot->mutex);
    slot->s.probe = NULL;
    pthread_mutex_unlock(&slot->mutex);
    if (timed_out) {
        errno = ETIMEDOUT;
        return -1;
    }
    int first = -1, last = -1;
    double rtt_sum = 0, gap_min = 1e18, gap_max = 0, gap_sum = 0;
    int gaps = 0;
    for (uint32_t i = 0; i < probes; i++) {
        if (!r->answered[i]) {
            continue;
        }
        rtt_sum += (double)(r->arrival[i] - r->sent[i]);
        if (last >= 0) {
            double gap = (double)(int64_t)(r->peer_time[i] - r->peer_time[last]);
            gap_min = gap < gap_min ? gap : gap_min;
            gap_max = gap > gap_max ? gap : gap_max;
            gap_sum += gap;
            gaps++;
        } else {
            first = (int)i;
        }
        last = (int)i;
    }
    if (r->received < 2 || r->peer_time[last] == r->peer_time[first]) {
        QWTP_LOG("burst_probe_test failed\n");
        errno = EIO;
        return -1;
    }
    uint64_t span = r->peer_time[last] - r->peer_time[first];
    out->bandwidth_bps = (double)(r->received - 1) * probe_size * 1000000.0 / (double)span * 8;
    out->rtt_ms = rtt_sum / r->received / 1000.0;
    out->jitter_min_ms = gap_min / 1000.0;
    out->jitter_max_ms = gap_max / 1000.0;
    out->jitter_ave_ms = gaps != 0 ? gap_sum / gaps / 1000.0 : 0;
    if (print) {
        printf("  test packet received = %llu/%llu\n", (unsigned long long)r->received, (unsigned long long)probes);
        printf("  received throughput = %s bps\n", toString_DigitGrouping((unsigned long long)out->bandwidth_bps));
        printf("  RTT = %.2lf ms\n", out->rtt_ms);
        printf("  jitter: min = %.2lf ms, max = %.2lf ms, ave = %.2lf ms\n", out->jitter_min_ms, out->jitter_max_ms,
               out->jitter_ave_ms);
        print_received_list(r);
    }
    out->queue = estimate_queue(r, print);
    return 0;
}

static void print_spread(const char* title, const double* values, int n, const char* unit, int grouped)
{
    double lo = 1e300, hi = -1e300, sum = 0, square = 0;
    for (int i = 0; i < n; i++) {
        lo = values[i] < lo ? values[i] : lo;
        hi = values[i] > hi ? values[i] : hi;
        sum += values[i];
    }
    double ave = n != 0 ? sum / n : 0;
    for (int i = 0; i < n; i++) {
        square += (values[i] - ave) * (values[i] - ave);
    }
    printf("%s\n", title);
    if (grouped) {
        printf("  %-10s = %s bps\n", "min", toString_DigitGrouping((unsigned long long)lo));
        printf("  %-10s = %s bps\n", "max", toString_DigitGrouping((unsigned long long)hi));
        printf("  %-10s = %s bps\n", "average", toString_DigitGrouping((unsigned long long)ave));
        printf("  %-10s = %s bps\n", "variance", toString_DigitGrouping((unsigned long long)(n ? square / n : 0)));
    } else {
        printf("  %-10s = %.2lf %s\n", "min", lo, unit);
        printf("  %-10s = %.2lf %s\n", "max", hi, unit);
        printf("  %-10s = %.2lf %s\n", "average", ave, unit);
        printf("  %-10s = %.2lf\n", "variance", n ? square / n : 0);
    }
}

int qwtp_network_test(int handle, int print, int interval_ms, int tests, unsigned timeout_sec)
{
    struct qwtp_instance* inst = NULL;
    void* token = NULL;
    struct qwtp_session_slot* slot = qwtp_acquire_session(handle, &inst, &token);
    if (slot == NULL) {
        return -1;
    }
    if (slot->s.state <= QWTP_SYN_RECEIVED) {
        qwtp_release_session(token);
        errno = ENOTCONN;
        return -1;
    }
    if (mss_discovery(inst, slot, print, 1) < 0) {
        /* The test still runs at the configured MSS. */
    }
    sleep_usec(200000);
    struct qwtp_probe_results* results = (struct qwtp_probe_results*)calloc(1, sizeof(*results));
    struct test_outcome* outcomes = (struct test_outcome*)calloc((size_t)(tests > 0 ? tests : 1), sizeof(*outcomes));
    int result = 0;
    int done = 0;
    uint64_t start = qwtp_get_usec_time();
    for (int t = 0; results != NULL && outcomes != NULL && t < tests; t++) {
        uint32_t probe_size = slot->s.mss;
        if (print) {
            time_t wall = time(NULL);
            struct tm local;
            localtime_r(&wall, &local);
            printf("\n_________________________ %d: %d/%02d/%02d %02d:%02d:%02d _________________________\n", t + 1,
                   local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
            printf("  send %llu UDP packets\n", (unsigned long long)QWTP_PROBE_MAX);
            printf("  total payload = %s bytes (%llu x %llu)\n",
                   toString_DigitGrouping((unsigned long long)QWTP_PROBE_MAX * probe_size),
                   (unsigned long long)QWTP_PROBE_MAX, (unsigned long long)probe_size);
        }
        if (burst_probe_test(inst, slot, results, QWTP_PROBE_MAX, probe_size, print, timeout_sec, &outcomes[t]) != 0) {
            result = -1;
            break;
        }
        done++;
        uint64_t due = start + (uint64_t)interval_ms * 1000ULL * (uint64_t)done;
        uint64_t now = qwtp_get_usec_time();
        if (t + 1 < tests && due > now) {
            sleep_usec(due - now);
        }
    }
    if (result == 0 && print && done > 0) {
        int mss = slot->s.mss;
        printf("\n_____________________________ total %d tests _____________________________\n", done);
        printf("MTU:\n");
        printf("  %-10s = %d\n", "IP MTU", mss + 44);
        printf("  %-10s = %d\n", "TCP MSS", mss + 4);
        printf("  %-10s = %d\n", "QwTP MSS", mss);
        double* v = (double*)calloc((size_t)done, sizeof(double));
        if (v != NULL) {
            for (int i = 0; i < done; i++) {
                v[i] = outcomes[i].rtt_ms;
            }
            print_spread("RTT:", v, done, "ms", 0);
            for (int i = 0; i < done; i++) {
                v[i] = outcomes[i].jitter_ave_ms;
            }
            print_spread("Jitter:", v, done, "ms", 0);
            for (int i = 0; i < done; i++) {
                v[i] = outcomes[i].bandwidth_bps;
            }
            print_spread("total bandwidth:", v, done, "", 1);
            int qmin = -1, qmax = -1;
            for (int i = 0; i < done; i++) {
                int q = outcomes[i].queue;
                if (q >= 0 && (qmin < 0 || q < qmin)) {
                    qmin = q;
                }
                qmax = q > qmax ? q : qmax;
            }
            printf("estimate packet queue size:\n");
            printf("  %-10s = %d\n", "min", qmin);
            printf("  %-10s = %d\n", "max", qmax);
            free(v);
        }
    }
    free(outcomes);
    free(results);
    qwtp_release_session(token);
    return result;
}
