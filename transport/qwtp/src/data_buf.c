#include "transport/qwtp/src/data_buf.h"

#include <string.h>
#include <sys/mman.h>

#include "transport/qwtp/src/qwtp_seq.h"

#define MEBIBYTE 1048576ULL

/* A ring's mapping spans its maximum from the start, and the ring grows inside it: pages never written are
   never resident, and growing needs no second ring beside the first. */
static uint64_t mapping_size(uint64_t maximum)
{
    return maximum > QWTP_DATA_BUF_INITIAL_SIZE ? maximum : QWTP_DATA_BUF_INITIAL_SIZE;
}

static uint8_t* ring_alloc(uint64_t size)
{
    if (size == 0 || size > (uint64_t)SIZE_MAX) {
        return NULL;
    }
    void* ring =
        mmap(NULL, (size_t)size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    return ring == MAP_FAILED ? NULL : (uint8_t*)ring;
}

#define PAGE 4096ULL

static void ring_free(uint8_t* ring, uint64_t size)
{
    if (ring != NULL) {
        munmap(ring, (size_t)size);
    }
}

uint64_t qwtp_data_buf_next_size(uint64_t size, uint64_t maximum, uint64_t need)
{
    uint64_t by_need = need + need / 4;
    uint64_t by_step = size + size / 2;
    uint64_t next = by_need > by_step ? by_need : by_step;
    next = (next + MEBIBYTE - 1) / MEBIBYTE * MEBIBYTE;
    return next < maximum ? next : maximum;
}

int qwtp_data_buf_init(struct qwtp_data_buf* buf, uint64_t maximum, uint64_t first_seq, int32_t kind, uint64_t now)
{
    memset(buf, 0, sizeof(*buf));
    buf->side = (struct qwtp_range*)qwtp_shm_malloc(sizeof(struct qwtp_range) * QWTP_DATA_BUF_SIDE_ENTRIES);
    buf->ring = ring_alloc(mapping_size(maximum));
    if (buf->side == NULL || buf->ring == NULL || qwtp_pthread_mutex_init_shared(&buf->mutex) != 0) {
        qwtp_shm_free(buf->side);
        ring_free(buf->ring, mapping_size(maximum));
        buf->side = NULL;
        buf->ring = NULL;
        QWTP_LOG("data_buf init failed\n");
        return -1;
    }
    buf->buf_size = QWTP_DATA_BUF_INITIAL_SIZE;
    buf->buf_size_max = maximum;
    buf->head_seq = buf->write_head_seq = buf->readable_seq = buf->first_seq = buf->handed_back_seq = first_seq;
    buf->grow_need_time = now;
    buf->kind = kind;
    buf->hold = mapping_size(maximum);
    buf->hold_time = now;
    return 0;
}

void qwtp_data_buf_set_hold(struct qwtp_data_buf* buf, uint64_t need, uint64_t now)
{
    need = need > QWTP_DATA_BUF_INITIAL_SIZE ? need : QWTP_DATA_BUF_INITIAL_SIZE;
    buf->hold_peak = need > buf->hold_peak ? need : buf->hold_peak;
    if (now - buf->hold_time >= QWTP_DATA_BUF_HOLD_KEEP_USEC) {
        buf->hold = buf->hold_peak;
        buf->hold_peak = need;
        buf->hold_time = now;
    } else if (need > buf->hold) {
        buf->hold = need;
    }
}

uint64_t qwtp_data_buf_room(const struct qwtp_data_buf* buf)
{
    uint64_t limit = buf->hold < buf->buf_size ? buf->hold : buf->buf_size;
    uint64_t held = buf->write_head_seq - buf->head_seq;
    return held < limit ? limit - held : 0;
}

static uint64_t ring_pos(const struct qwtp_data_buf* buf, uint64_t seq)
{
    return (buf->head_offset + (seq - buf->head_seq)) % buf->buf_size;
}

static void copy_out(const struct qwtp_data_buf* buf, uint8_t* dst, uint64_t seq, uint64_t length)
{
    uint64_t pos = ring_pos(buf, seq);
    uint64_t first = buf->buf_size - pos < length ? buf->buf_size - pos : length;
    memcpy(dst, buf->ring + pos, (size_t)first);
    memcpy(dst + first, buf->ring, (size_t)(length - first));
}

static void copy_in(struct qwtp_data_buf* buf, const uint8_t* src, uint64_t seq, uint64_t length)
{
    uint64_t pos = ring_pos(buf, seq);
    uint64_t first = buf->buf_size - pos < length ? buf->buf_size - pos : length;
    memcpy(buf->ring + pos, src, (size_t)first);
    memcpy(buf->ring, src + first, (size_t)(length - first));
}

int64_t qwtp_read_data_buf(struct qwtp_data_buf* buf, void* destination, uint64_t seq, uint64_t length)
{
    if (length > buf->buf_size_max) {
        QWTP_LOG("Unexpected length detected: len = %llu\n", (unsigned long long)length);
        return -4;
    }
    pthread_mutex_lock(&buf->mutex);
    int64_t result;
    if (qwtp_seq_lt(seq, buf->head_seq)) {
        result = -1;
    } else if (qwtp_seq_ge(seq, buf->readable_seq)) {
        result = -2;
    } else {
        uint64_t available = buf->readable_seq - seq;
        uint64_t count = length < available ? length : available;
        copy_out(buf, (uint8_t*)destination, seq, count);
        result = (int64_t)count;
    }
    pthread_mutex_unlock(&buf->mutex);
    return result;
}

/* Called with the buffer mutex held: the ring grows to hold need bytes from head_seq with room to
   spare. The first growth reserves the whole maximum in the accounts, so a session that started to
   grow may go on up to it. 0 grown or refused, -1 the new ring could not be had. */
static int grow(struct qwtp_buf_account* instance, int session_id, struct qwtp_data_buf* buf, uint64_t need)
{
    uint64_t size = qwtp_data_buf_next_size(buf->buf_size, buf->buf_size_max, need);
    if (buf->grown) {
        return qwtp_realloc_buf(buf, size);
    }
    struct qwtp_buf_account* global = &qwtp_g_buf_account;
    int result = 0;
    pthread_mutex_lock(&global->mutex);
    qwtp_buf_account_lock_polling(instance);
    if ((instance->limit != 0 && buf->buf_size_max + instance->bytes >= instance->limit) ||
        (global->limit != 0 && buf->buf_size_max + global->bytes >= global->limit)) {
        buf->grow_refused = 1;
        QWTP_LOG("reach total buffer limit: global [%llu/%llu], instance [%llu/%llu]\n",
                 (unsigned long long)global->bytes, (unsigned long long)global->limit,
                 (unsigned long long)instance->bytes, (unsigned long long)instance->limit);
    } else if (qwtp_realloc_buf(buf, size) != 0) {
        buf->grow_refused = 1;
        result = -1;
    } else {
        buf->grow_refused = 0;
        buf->grown = 1;
        instance->bytes += buf->buf_size_max;
        global->bytes += buf->buf_size_max;
        QWTP_VLOG("inc: instance->data_buf_limit_bytes = %llu, session->id = %d, seq = %llu\n",
                  (unsigned long long)instance->bytes, session_id,
                  (unsigned long long)(buf->head_seq - buf->first_seq));
    }
    pthread_mutex_unlock(&instance->mutex);
    pthread_mutex_unlock(&global->mutex);
    return result;
}

int qwtp_write_data_buf(struct qwtp_buf_account* instance, uint64_t now, int session_id, struct qwtp_data_buf* buf,
                        const void* source, uint64_t seq, uint64_t length)
{
    if (length > buf->buf_size_max) {
        QWTP_LOG("Unexpected length detected: len = %llu\n", (unsigned long long)length);
        return -4;
    }
    pthread_mutex_lock(&buf->mutex);
    int result = 0;
    uint64_t end = seq + length;
    if (qwtp_seq_lt(seq, buf->head_seq)) {
        result = -1;
        goto out;
    }
    if (qwtp_seq_gt(end, buf->head_seq + QWTP_DATA_BUF_GROWTH_NEED)) {
        buf->grow_need_time = now;
        /* A receiving ring grows once it is three quarters full, so what the peer may send within the window
           offered still fits; a sending ring grows by what its session keeps in flight. A maximum at or below
           the first size never grows: the ring would lose held bytes. */
        uint64_t need = end - buf->head_seq;
        if (buf->kind == QWTP_DATA_BUF_KIND_RECV && buf->buf_size_max > buf->buf_size &&
            need > buf->buf_size - buf->buf_size / 4 && grow(instance, session_id, buf, need) != 0) {
            result = -4;
            goto out;
        }
    }
    if (qwtp_seq_gt(end, buf->head_seq + buf->buf_size)) {
        result = -2;
        goto out;
    }
    copy_in(buf, (const uint8_t*)source, seq, length);
    if (seq == buf->readable_seq) {
        buf->readable_seq = end;
    }
    if (qwtp_seq_lt(buf->write_head_seq, end)) {
        buf->write_head_seq = end;
    }
out:
    pthread_mutex_unlock(&buf->mutex);
    return result;
}

int qwtp_data_buf_reserve(struct qwtp_buf_account* instance, int session_id, struct qwtp_data_buf* buf,
                          uint64_t need)
{
    pthread_mutex_lock(&buf->mutex);
    int result = 0;
    if (need > buf->buf_size && buf->buf_size_max > buf->buf_size) {
        result = grow(instance, session_id, buf, need);
    }
    pthread_mutex_unlock(&buf->mutex);
    return result;
}

/* Called with the mutex held, after the head moved: the free part of the ring stands for the sequence
   numbers [write_head_seq, head_seq + buf_size); its whole pages not handed back yet go back, once there is
   a step of them. A sending ring keeps the part its application may still fill (up to head_seq + hold): it
   would take those pages again at once. Pages never straddle the ring's end: the ring starts on a page and
   is whole mebibytes. */
static void hand_back(struct qwtp_data_buf* buf)
{
    if (buf->buf_size <= QWTP_DATA_BUF_HANDBACK_SIZE) {
        return;
    }
    uint64_t lo = qwtp_seq_gt(buf->handed_back_seq, buf->write_head_seq) ? buf->handed_back_seq : buf->write_head_seq;
    if (buf->kind == QWTP_DATA_BUF_KIND_SEND) {
        if (buf->hold >= buf->buf_size) {
            return;
        }
        uint64_t kept = buf->head_seq + buf->hold;
        lo = qwtp_seq_gt(kept, lo) ? kept : lo;
    }
    uint64_t hi = buf->head_seq + buf->buf_size;
    lo += (PAGE - ring_pos(buf, lo) % PAGE) % PAGE;
    hi -= ring_pos(buf, hi) % PAGE;
    if (!qwtp_seq_gt(hi, lo) || hi - lo < QWTP_DATA_BUF_HANDBACK_STEP) {
        return;
    }
    uint64_t pos = ring_pos(buf, lo);
    uint64_t length = hi - lo;
    uint64_t first = buf->buf_size - pos < length ? buf->buf_size - pos : length;
    madvise(buf->ring + pos, (size_t)first, MADV_DONTNEED);
    if (length > first) {
        madvise(buf->ring, (size_t)(length - first), MADV_DONTNEED);
    }
    buf->handed_back_seq = hi;
}

int qwtp_free_data_buf(struct qwtp_data_buf* buf, uint64_t seq)
{
    pthread_mutex_lock(&buf->mutex);
    int result = 0;
    if (qwtp_seq_le(seq, buf->head_seq)) {
        result = -1;
    } else if (qwtp_seq_gt(seq, buf->write_head_seq)) {
        result = -2;
    } else {
        buf->head_offset = (buf->head_offset + (seq - buf->head_seq)) % buf->buf_size;
        buf->head_seq = seq;
        /* Bytes released before they became readable are no longer held. */
        if (qwtp_seq_lt(buf->readable_seq, seq)) {
            buf->readable_seq = seq;
        }
        hand_back(buf);
    }
    pthread_mutex_unlock(&buf->mutex);
    return result;
}

int qwtp_realloc_buf(struct qwtp_data_buf* buf, uint64_t size)
{
    uint64_t held = buf->write_head_seq - buf->head_seq;
    uint64_t mapped = mapping_size(buf->buf_size_max);
    if (size < held || size == 0 || size > mapped) {
        return -1;
    }
    uint64_t old = buf->buf_size;
    uint64_t tail = old - buf->head_offset < held ? old - buf->head_offset : held;
    uint64_t wrapped = held - tail;
    QWTP_VLOG("shmid: %llu -> %llu\n", 0ULL, 0ULL);
    if (size >= old) {
        /* Held bytes that wrapped to the ring's start either follow its old end or, when that moves more,
           the bytes before the old end go to the new end. */
        if (wrapped != 0 && wrapped <= size - old) {
            memcpy(buf->ring + old, buf->ring, (size_t)wrapped);
        } else if (wrapped != 0) {
            memmove(buf->ring + size - tail, buf->ring + buf->head_offset, (size_t)tail);
            buf->head_offset = size - tail;
        }
    } else {
        uint8_t* ring = ring_alloc(mapped);
        if (ring == NULL) {
            return -1;
        }
        copy_out(buf, ring, buf->head_seq, held);
        ring_free(buf->ring, mapped);
        buf->ring = ring;
        buf->head_offset = 0;
    }
    buf->buf_size = size;
    buf->generation++;
    /* The positions moved: nothing of the new ring counts as handed back. */
    buf->handed_back_seq = buf->write_head_seq;
    return 0;
}

void qwtp_check_shrink_buf(struct qwtp_buf_account* instance, uint64_t now, int session_id,
                           struct qwtp_data_buf* buf)
{
    if (buf->ring == NULL) {
        return;
    }
    pthread_mutex_lock(&buf->mutex);
    int shrunk = 0;
    if (buf->grown && buf->buf_size > QWTP_DATA_BUF_INITIAL_SIZE &&
        buf->write_head_seq - buf->head_seq <= QWTP_DATA_BUF_INITIAL_SIZE &&
        now - buf->grow_need_time >= QWTP_DATA_BUF_SHRINK_IDLE_USEC &&
        qwtp_realloc_buf(buf, QWTP_DATA_BUF_INITIAL_SIZE) == 0) {
        buf->grown = 0;
        shrunk = 1;
    }
    uint64_t head = buf->head_seq - buf->first_seq;
    pthread_mutex_unlock(&buf->mutex);
    if (!shrunk) {
        return;
    }
    qwtp_buf_account_lock_polling(instance);
    instance->bytes -= buf->buf_size_max;
    uint64_t instance_bytes = instance->bytes;
    pthread_mutex_unlock(&instance->mutex);
    pthread_mutex_lock(&qwtp_g_buf_account.mutex);
    qwtp_g_buf_account.bytes -= buf->buf_size_max;
    pthread_mutex_unlock(&qwtp_g_buf_account.mutex);
    QWTP_VLOG("dec: instance->data_buf_limit_bytes = %llu, session->id = %d, seq = %llu\n",
              (unsigned long long)instance_bytes, session_id, (unsigned long long)head);
}

int qwtp_data_buf_delete(struct qwtp_buf_account* instance, struct qwtp_data_buf* buf)
{
    if (buf->ring == NULL) {
        return 0;
    }
    qwtp_shm_free(buf->side);
    ring_free(buf->ring, mapping_size(buf->buf_size_max));
    buf->side = NULL;
    buf->ring = NULL;
    if (buf->grown) {
        buf->grown = 0;
        qwtp_buf_account_lock_polling(instance);
        instance->bytes -= buf->buf_size_max;
        uint64_t instance_bytes = instance->bytes;
        pthread_mutex_unlock(&instance->mutex);
        pthread_mutex_lock(&qwtp_g_buf_account.mutex);
        qwtp_g_buf_account.bytes -= buf->buf_size_max;
        pthread_mutex_unlock(&qwtp_g_buf_account.mutex);
        QWTP_VLOG("dec: instance->data_buf_limit_bytes = %llu\n", (unsigned long long)instance_bytes);
    }
    if (pthread_mutex_destroy(&buf->mutex) != 0) {
        QWTP_LOG("lock delete error\n");
        return -1;
    }
    return 0;
}
