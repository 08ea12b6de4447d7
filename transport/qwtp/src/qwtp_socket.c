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
    for (int attempt = 0; attempt < GRADATION_ATTEMPTS; attempt++) {
        memset(slot->s.mss_success, 0, sizeof(slot->s.mss_success));
        for (int round = 0; round < 2; round++) {
            for (int k = 0; k < n; k++) {
                int i = round == 0 ? n - 1 - k : k;
                send_mss_request(inst, slot, scratch, (size_t)(base + step * i), (uint64_t)i);
                if (pause) {
                    sleep_usec(10000);
                }
            }
        }
        if (slot->s.state != QWTP_ESTABLISHED) {
            return -1;
        }
        sleep_usec((slot->s.rtt_usec / 500) * 1000 + 100000);
        for (int i = n - 1; i >= 0; i--) {
            uint32_t answered = slot->s.mss_success[i];
            if (answered == 2) {
                return i;
            }
            if (answered != 0) {
                break;
            }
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
