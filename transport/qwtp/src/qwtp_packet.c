/*
 * Translates between struct qwtp_packet and its little-endian datagram, splits long gap reports
 * over several datagrams, and makes connection ids and keys. Decode and encode share one layout:
 * type word, port, id, then 64-bit fields as far as the type's fixed length reaches, then gap
 * entries or a payload. A decoded packet's payload and gap pointers lead into the datagram, which
 * must outlive it. No state is kept between calls; the id counter belongs to the caller.
 */
#include "transport/qwtp/src/qwtp_packet.h"

#include <string.h>

#include "transport/qwtp/src/qwtp_seq.h"

/* Writing single bytes makes the result independent of the host's byte order and alignment: 0x1234
   becomes 34 12. */
static void put16(uint8_t* p, uint16_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}

static void put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; i++) {
        p[i] = (uint8_t)(v >> (8 * i));
    }
}

static void put64(uint8_t* p, uint64_t v)
{
    for (int i = 0; i < 8; i++) {
        p[i] = (uint8_t)(v >> (8 * i));
    }
}

static uint16_t get16(const uint8_t* p) { return (uint16_t)(p[0] | (p[1] << 8)); }

static uint32_t get32(const uint8_t* p)
{
    /* Each byte is widened before its shift, since a byte of 0x80 or more shifted by 24 would
       overflow an int. */
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

static uint64_t get64(const uint8_t* p) { return (uint64_t)get32(p) | ((uint64_t)get32(p + 4) << 32); }

/* Zero means an unknown type, which decode and encode both refuse. The length also decides which
   fields travel: 24 includes f16, 32 adds f24, so a ping carries f16 but no f24. */
size_t qwtp_packet_fixed_len(uint8_t type)
{
    switch (type) {
    case QWTP_SYN:
    case QWTP_SYNACK:
    case QWTP_SYNACKACK:
    case QWTP_FIN:
    case QWTP_FINACK:
    case QWTP_FINACKACK:
    case QWTP_RESET:
    case QWTP_PROBE_REQUEST:
    case QWTP_PROBE_REPLY:
        return 32;
    case QWTP_DATA:
    case QWTP_MSS_DISCOVERY_REQUEST:
    case QWTP_MSS_DISCOVERY_REPLY:
        return QWTP_HEADER_LEN;
    case QWTP_CONTROL_MAIN:
        return QWTP_CONTROL_MAIN_LEN;
    case QWTP_CONTROL_SINGLE:
        return 36;
    case QWTP_CONTROL_LOSS:
        return 40;
    case QWTP_PING:
        return 24;
    default:
        return 0;
    }
}

/* For types not listed here decode ignores bytes after the fixed part, except in the main control
   packet, where they are gap entries. */
static int has_payload(uint8_t type)
{
    return type == QWTP_DATA || type == QWTP_MSS_DISCOVERY_REQUEST || type == QWTP_MSS_DISCOVERY_REPLY ||
           type == QWTP_PROBE_REQUEST || type == QWTP_PROBE_REPLY;
}

/* Returns 0, -1 for a foreign tag or unknown type, or -2 for a bad length. Fields that the type
   does not carry read as zero. */
int qwtp_packet_decode(const uint8_t* datagram, size_t length, struct qwtp_packet* packet)
{
    memset(packet, 0, sizeof(*packet));
    if (length < 4) {
        return -2;
    }
    uint32_t word = get32(datagram);
    if ((word & 0xFFFFFF00u) != QWTP_TYPE_WORD_TAG) {
        return -1;
    }
    uint8_t type = (uint8_t)word;
    size_t fixed = qwtp_packet_fixed_len(type);
    if (fixed == 0) {
        return -1;
    }
    /* Set before the length check, so a caller that gets -2 for a truncated packet can still see
       its type. */
    packet->type = type;
    if (length < fixed) {
        return -2;
    }
    packet->port = get16(datagram + 4);
    packet->id = get16(datagram + 6);
    packet->f8 = get64(datagram + 8);
    if (fixed >= 24) {
        packet->f16 = get64(datagram + 16);
    }
    if (fixed >= 32) {
        packet->f24 = get64(datagram + 24);
    }
    switch (type) {
    case QWTP_CONTROL_MAIN:
        packet->f32 = get32(datagram + 32);
        packet->f36 = get32(datagram + 36);
        packet->fragment_index = datagram[40];
        packet->report_number = datagram[41];
        packet->mss = get16(datagram + 42);
        /* A tail that is not a whole number of entries rejects the packet; the partial entry is
           not just dropped. */
        if ((length - fixed) % QWTP_GAP_ENTRY_LEN != 0) {
            return -2;
        }
        packet->gap_count = (length - fixed) / QWTP_GAP_ENTRY_LEN;
        packet->gap_wire = packet->gap_count != 0 ? datagram + fixed : NULL;
        break;
    case QWTP_CONTROL_SINGLE:
        packet->f32 = get32(datagram + 32);
        break;
    case QWTP_CONTROL_LOSS:
        /* This type carries 64 bits here, where the other two control types carry 32. */
        packet->f32 = get64(datagram + 32);
        break;
    default:
        break;
    }
    if (has_payload(type)) {
        packet->payload_len = length - fixed;
        packet->payload = packet->payload_len != 0 ? datagram + fixed : NULL;
    }
    return 0;
}

/* Reads the wire form only, so it serves decoded packets; an index past the count gives the empty
   range {0, 0}. */
struct qwtp_range qwtp_packet_gap(const struct qwtp_packet* packet, size_t index)
{
    struct qwtp_range range = {0, 0};
    if (index < packet->gap_count) {
        const uint8_t* entry = packet->gap_wire + index * QWTP_GAP_ENTRY_LEN;
        range.first = get64(entry);
        range.end = get64(entry + 8);
    }
    return range;
}

/* Returns the bytes written, or 0 for an unknown type, too little room or a gap count without
   gaps. Those checks come before the first write, so out is untouched on 0. */
size_t qwtp_packet_encode(const struct qwtp_packet* packet, uint8_t* out, size_t capacity)
{
    size_t fixed = qwtp_packet_fixed_len(packet->type);
    if (fixed == 0) {
        return 0;
    }
    size_t extra = 0;
    if (packet->type == QWTP_CONTROL_MAIN) {
        extra = packet->gap_count * QWTP_GAP_ENTRY_LEN;
    } else if (has_payload(packet->type)) {
        extra = packet->payload_len;
    }
    /* Comparing with the room left avoids the sum fixed + extra, which could wrap for a huge
       payload_len; the first test keeps the subtraction from going below zero. */
    if (fixed > capacity || extra > capacity - fixed) {
        return 0;
    }
    if (packet->type == QWTP_CONTROL_MAIN && packet->gap_count != 0 && packet->gaps == NULL &&
        packet->gap_wire == NULL) {
        return 0;
    }
    /* Bytes of the fixed part that no field covers go out as zero, not as leftovers from the
       buffer's last use. */
    memset(out, 0, fixed);
    put32(out, QWTP_TYPE_WORD_TAG | packet->type);
    put16(out + 4, packet->port);
    put16(out + 6, packet->id);
    put64(out + 8, packet->f8);
    if (fixed >= 24) {
        put64(out + 16, packet->f16);
    }
    if (fixed >= 32) {
        put64(out + 24, packet->f24);
    }
    switch (packet->type) {
    case QWTP_CONTROL_MAIN:
        put32(out + 32, (uint32_t)packet->f32);
        put32(out + 36, packet->f36);
        out[40] = packet->fragment_index;
        out[41] = packet->report_number;
        put16(out + 42, packet->mss);
        for (size_t i = 0; i < packet->gap_count; i++) {
            /* An in-memory list wins over the wire form; the latter lets a decoded report be
               encoded again without unpacking its gaps. */
            struct qwtp_range gap = packet->gaps != NULL ? packet->gaps[i] : qwtp_packet_gap(packet, i);
            put64(out + fixed + i * QWTP_GAP_ENTRY_LEN, gap.first);
            put64(out + fixed + i * QWTP_GAP_ENTRY_LEN + 8, gap.end);
        }
        break;
    case QWTP_CONTROL_SINGLE:
        put32(out + 32, (uint32_t)packet->f32);
        break;
    case QWTP_CONTROL_LOSS:
        put64(out + 32, packet->f32);
        break;
    default:
        /* An empty payload may have a null pointer, as decode leaves it, and memcpy must not be
           given one. */
        if (extra != 0) {
            memcpy(out + fixed, packet->payload, extra);
        }
        break;
    }
    return fixed + extra;
}

size_t qwtp_gaps_per_fragment(uint16_t mss)
{
    /* At least 1 even when no entry fits the mss, because the report loop advances by this number
       and would never end with 0. */
    if (mss < QWTP_CONTROL_MAIN_LEN + QWTP_GAP_ENTRY_LEN) {
        return 1;
    }
    size_t fit = (size_t)(mss - QWTP_CONTROL_MAIN_LEN) / QWTP_GAP_ENTRY_LEN;
    return fit < QWTP_GAPS_PER_FRAGMENT_MAX ? fit : QWTP_GAPS_PER_FRAGMENT_MAX;
}

/* Restores the heap order (largest first at the root) below start, provided both subtrees under it
   already are heaps. */
static void sift_down(struct qwtp_range* r, size_t start, size_t count)
{
    size_t root = start;
    for (;;) {
        size_t child = 2 * root + 1;
        if (child >= count) {
            return;
        }
        if (child + 1 < count && qwtp_seq_lt(r[child].first, r[child + 1].first)) {
            child++;
        }
        if (!qwtp_seq_lt(r[root].first, r[child].first)) {
            return;
        }
        struct qwtp_range t = r[root];
        r[root] = r[child];
        r[child] = t;
        root = child;
    }
}

/* Heap sort, ascending by first, in place and without allocation; ranges with equal first may
   change their order. Starts 5, 9, 7 become the heap 9, 5, 7, then 7, 5, 9 and finally 5, 7, 9. */
void qwtp_sort_ranges(struct qwtp_range* ranges, size_t count)
{
    if (count < 2) {
        return;
    }
    for (size_t i = count / 2; i-- > 0;) {
        sift_down(ranges, i, count);
    }
    for (size_t end = count - 1; end > 0; end--) {
        struct qwtp_range t = ranges[0];
        ranges[0] = ranges[end];
        ranges[end] = t;
        sift_down(ranges, 0, end);
    }
}

/* With room for 10 gaps per fragment, 23 gaps go out as 10, 10 and 3 with indexes 0, 1 and 2. Each
   fragment overwrites scratch, so emit must be done with the bytes when it returns. A nonzero
   result from emit ends the report and is passed on; fragments emitted earlier are not taken back. */
int qwtp_encode_control_main_report(const struct qwtp_packet* report, uint16_t mss, uint8_t* scratch,
                                    size_t capacity, qwtp_emit_fn emit, void* context)
{
    size_t per = qwtp_gaps_per_fragment(mss);
    /* The copy gives the fragments the same report number and other fields; only the gaps and the
       index differ. */
    struct qwtp_packet fragment = *report;
    size_t done = 0;
    uint8_t index = 0;
    /* The test comes last so that a report without gaps still sends one fragment. */
    do {
        size_t n = report->gap_count - done < per ? report->gap_count - done : per;
        fragment.gaps = report->gaps + done;
        fragment.gap_count = n;
        fragment.fragment_index = index++;
        size_t length = qwtp_packet_encode(&fragment, scratch, capacity);
        if (length == 0) {
            return -1;
        }
        int result = emit(context, scratch, length);
        if (result != 0) {
            return result;
        }
        done += n;
    } while (done < report->gap_count);
    return 0;
}

/* Takes a wide type so that an oversized value is refused before anything narrows it to 16 bits. */
int qwtp_check_mss(long long mss) { return mss >= QWTP_MSS_MIN && mss <= QWTP_MSS_MAX ? 0 : -1; }

/* Ids run from 1 to 65535 and then start again at 1, so 0 is never handed out and a zeroed counter
   is a valid start. */
uint16_t qwtp_next_connection_id(uint16_t* counter)
{
    if (*counter == 0) {
        *counter = 1;
    }
    uint16_t id = *counter;
    *counter = id == 65535 ? 1 : (uint16_t)(id + 1);
    return id;
}

/* Bytes 0 to 15 hold the address, then come port, id and UDP port with two bytes each. Clearing
   the key first makes a null address sixteen zero bytes. */
struct qwtp_conn_key qwtp_conn_key_make(const uint8_t* address16, uint16_t port, uint16_t id, uint16_t udp_port)
{
    struct qwtp_conn_key key;
    memset(&key, 0, sizeof(key));
    if (address16 != NULL) {
        memcpy(key.bytes, address16, 16);
    }
    put16(key.bytes + 16, port);
    put16(key.bytes + 18, id);
    put16(key.bytes + 20, udp_port);
    return key;
}
