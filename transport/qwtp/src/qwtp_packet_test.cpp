/*
 * Checks the packet codec and its helpers from the outside: records are built, encoded to bytes,
 * and then compared with literal bytes or decoded back into a record. The cases vary type, length,
 * MSS or sequence position around the limits the header states. A decoded record borrows the
 * memory of its datagram, so payload and gap entries are read while the bytes behind them are
 * still intact. The cases share no state and can run in any order.
 */
#include "transport/qwtp/src/qwtp_packet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "transport/qwtp/src/qwtp_seq.h"
#include "testing/transport/qwtp/src/qwtp_test_support.h"

namespace {

using qwtp_test::encode;
using qwtp_test::make;

// Compares against literal bytes because a round trip would also pass if encoder and decoder
// agreed on a wrong byte order. The type word is the tag with the type in its low byte,
// 0xF1AC2E07, so it goes out as 07 2E AC F1.
TEST(QwtpPacket, DataPacketStartsWithItsTypeWordInLittleEndianOrder)
{
    const uint8_t payload[3] = {9, 8, 7};
    qwtp_packet p = make(QWTP_DATA, 0x1234, 0xBEEF, 0x0102030405060708ULL);
    p.payload = payload;
    p.payload_len = 3;
    const auto bytes = encode(p);
    const std::vector<uint8_t> expected = {0x07, 0x2E, 0xAC, 0xF1, 0x34, 0x12, 0xEF, 0xBE, 0x08, 0x07,
                                           0x06, 0x05, 0x04, 0x03, 0x02, 0x01, 9,    8,    7};
    EXPECT_EQ(bytes, expected);

    // A SYN has no payload: the 16 header bytes plus f16 and f24 at 8 bytes each give 32.
    const auto syn = encode(make(QWTP_SYN, 1, 2));
    ASSERT_EQ(syn.size(), 32u);
    EXPECT_EQ(syn[0], 0x01);
    EXPECT_EQ(syn[3], 0xF1);
}

TEST(QwtpPacket, EveryTypeDecodesToTheRecordItWasEncodedFrom)
{
    const uint8_t payload[5] = {1, 2, 3, 4, 5};
    // The second gap crosses the wrap: 256 bytes up to 2^64 and 5 after it, 261 in all, although
    // its end is numerically below its first.
    const qwtp_range gaps[2] = {{100, 200}, {0xFFFFFFFFFFFFFF00ULL, 5}};
    // The has flags say which words a type puts on the wire. A word the type lacks stays 0 in the
    // input, so the comparison also requires the decoder to report 0 for it.
    struct Case {
        uint8_t type;
        size_t length;
        bool hasF16;
        bool hasF24;
        bool hasF32;
        bool carriesPayload;
    };
    const Case cases[] = {
        {QWTP_SYN, 32, true, true, false, false},
        {QWTP_SYNACK, 32, true, true, false, false},
        {QWTP_SYNACKACK, 32, true, true, false, false},
        {QWTP_FIN, 32, true, true, false, false},
        {QWTP_FINACK, 32, true, true, false, false},
        {QWTP_FINACKACK, 32, true, true, false, false},
        {QWTP_DATA, 16 + 5, false, false, false, true},
        {QWTP_CONTROL_MAIN, 44 + 2 * 16, true, true, true, false},
        {QWTP_CONTROL_SINGLE, 36, true, true, true, false},
        {QWTP_CONTROL_LOSS, 40, true, true, true, false},
        {QWTP_PING, 24, true, false, false, false},
        {QWTP_MSS_DISCOVERY_REQUEST, 16 + 5, false, false, false, true},
        {QWTP_MSS_DISCOVERY_REPLY, 16 + 5, false, false, false, true},
        {QWTP_RESET, 32, true, true, false, false},
        {QWTP_PROBE_REQUEST, 32 + 5, true, true, false, true},
        {QWTP_PROBE_REPLY, 32 + 5, true, true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        qwtp_packet in = make(c.type, 0xA1B2, 0xC3D4, 0x1111222233334444ULL, c.hasF16 ? 0x5555666677778888ULL : 0,
                              c.hasF24 ? 0x99990000AAAABBBBULL : 0);
        // Control loss has eight bytes at offset 32 (40 in all), while the other two have four
        // there, so their test value must fit 32 bits to survive the round trip.
        if (c.hasF32) {
            in.f32 = c.type == QWTP_CONTROL_LOSS ? 0xDEADBEEFCAFEF00DULL : 0x89ABCDEFu;
        }
        if (c.type == QWTP_CONTROL_MAIN) {
            in.f36 = 0x01020304u;
            in.fragment_index = 3;
            in.report_number = 0xFE;
            in.mss = 1452;
            in.gaps = gaps;
            in.gap_count = 2;
        }
        if (c.carriesPayload) {
            in.payload = payload;
            in.payload_len = sizeof(payload);
        }
        const auto bytes = encode(in);
        ASSERT_EQ(bytes.size(), c.length);
        // The record starts with indeterminate contents, so the comparisons below need the decoder
        // to write each compared field, including those the type does not carry.
        qwtp_packet out;
        ASSERT_EQ(qwtp_packet_decode(bytes.data(), bytes.size(), &out), 0);
        EXPECT_EQ(out.type, in.type);
        EXPECT_EQ(out.port, in.port);
        EXPECT_EQ(out.id, in.id);
        EXPECT_EQ(out.f8, in.f8);
        EXPECT_EQ(out.f16, in.f16);
        EXPECT_EQ(out.f24, in.f24);
        EXPECT_EQ(out.f32, in.f32);
        EXPECT_EQ(out.f36, in.f36);
        EXPECT_EQ(out.fragment_index, in.fragment_index);
        EXPECT_EQ(out.report_number, in.report_number);
        EXPECT_EQ(out.mss, in.mss);
        EXPECT_EQ(out.gap_count, in.gap_count);
        for (size_t i = 0; i < out.gap_count; i++) {
            EXPECT_EQ(qwtp_packet_gap(&out, i).first, gaps[i].first);
            EXPECT_EQ(qwtp_packet_gap(&out, i).end, gaps[i].end);
        }
        // A wrong length has to stop the test here, since the comparison below reads five bytes
        // through out.payload.
        ASSERT_EQ(out.payload_len, in.payload_len);
        if (c.carriesPayload) {
            EXPECT_TRUE(std::equal(payload, payload + sizeof(payload), out.payload));
        }
    }
}

TEST(QwtpPacket, TruncatedDatagramsOfEveryTypeAreRefusedAndForeignOnesAreNotQwtp)
{
    for (uint8_t type = QWTP_SYN; type <= QWTP_PROBE_REPLY; type++) {
        SCOPED_TRACE(static_cast<int>(type));
        const size_t fixed = qwtp_packet_fixed_len(type);
        const auto full = encode(make(type, 1, 2, 3, 4, 5));
        ASSERT_EQ(full.size(), fixed);
        qwtp_packet p;
        // Lengths 0 to 3 cannot even hold the type word, yet they too are expected as -2, so the
        // length is judged before the tag.
        for (size_t length = 0; length < fixed; length++) {
            // Decoding from a copy of exactly length bytes lets the sanitizer see any read beyond.
            std::vector<uint8_t> cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(length));
            EXPECT_EQ(qwtp_packet_decode(cut.data(), cut.size(), &p), -2) << length;
        }
        EXPECT_EQ(qwtp_packet_decode(full.data(), full.size(), &p), 0);
    }
    auto main = encode(make(QWTP_CONTROL_MAIN, 1, 2));
    // The fixed part is complete, but only 15 of the 16 bytes of a gap entry follow it.
    main.resize(44 + 15);
    qwtp_packet p;
    EXPECT_EQ(qwtp_packet_decode(main.data(), main.size(), &p), -2) << "a partial gap entry";

    auto bad = encode(make(QWTP_SYN, 1, 2));
    // 0 and 0x11 lie just outside the valid types 0x01 to 0x10. The tag is still intact, so the
    // type alone causes the refusal.
    for (uint8_t type : {uint8_t{0}, uint8_t{0x11}, uint8_t{0xFF}}) {
        bad[0] = type;
        EXPECT_EQ(qwtp_packet_decode(bad.data(), bad.size(), &p), -1);
    }
    bad[0] = QWTP_SYN;
    // The type is valid again and one tag byte is off by one, so now the tag alone causes the
    // refusal.
    bad[2] = 0xAD;
    EXPECT_EQ(qwtp_packet_decode(bad.data(), bad.size(), &p), -1);
}

// Decodes one fragment and appends its record to the vector in context. The stored gap_wire still
// points into the datagram, so it holds good only until the next fragment overwrites scratch; the
// plain fields stay valid. The -7 differs from the splitter's own -1, which tells the two failures
// apart.
int collect(void* context, const uint8_t* datagram, size_t length)
{
    auto* out = static_cast<std::vector<qwtp_packet>*>(context);
    qwtp_packet p;
    if (qwtp_packet_decode(datagram, length, &p) != 0) {
        return -7;
    }
    out->push_back(p);
    return 0;
}

TEST(QwtpPacket, AReportSplitsIntoFragmentsThatFitTheMss)
{
    std::vector<qwtp_range> gaps(200);
    // The entries all differ, so a dropped, repeated or swapped one shows in the final comparison.
    for (size_t i = 0; i < gaps.size(); i++) {
        gaps[i] = {i * 100, i * 100 + 50};
    }
    // The expected sizes follow (mss - 44) / 16 rounded down, with 80 as the ceiling: 1236 gives
    // 74, 1324 gives exactly 80, 9000 would give 559 but stops at 80, and 64 gives 1. The last
    // fragment takes what remains, 200 - 2 * 74 = 52.
    struct Case {
        uint16_t mss;
        std::vector<size_t> sizes;
    } cases[] = {
        {1236, {74, 74, 52}},
        {1324, {80, 80, 40}},
        {9000, {80, 80, 40}},
        {64, std::vector<size_t>(200, 1)},
    };
    std::vector<uint8_t> scratch(QWTP_DATAGRAM_MAX);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mss);
        qwtp_packet report = make(QWTP_CONTROL_MAIN, 5, 6, 10, 20, 30);
        report.report_number = 9;
        report.gaps = gaps.data();
        report.gap_count = gaps.size();
        // Decoded fragments point into scratch, so each is checked as it comes.
        std::vector<qwtp_packet> got;
        std::vector<qwtp_range> seen;
        // A lambda converts to the C callback type only when it captures nothing, so both vectors
        // travel through context as a pair.
        auto check = [](void* context, const uint8_t* datagram, size_t length) -> int {
            auto* pair = static_cast<std::pair<std::vector<qwtp_packet>*, std::vector<qwtp_range>*>*>(context);
            if (collect(pair->first, datagram, length) != 0) {
                return -7;
            }
            for (size_t i = 0; i < pair->first->back().gap_count; i++) {
                pair->second->push_back(qwtp_packet_gap(&pair->first->back(), i));
            }
            return 0;
        };
        std::pair<std::vector<qwtp_packet>*, std::vector<qwtp_range>*> context{&got, &seen};
        ASSERT_EQ(qwtp_encode_control_main_report(&report, c.mss, scratch.data(), scratch.size(), check, &context), 0);
        ASSERT_EQ(got.size(), c.sizes.size());
        for (size_t i = 0; i < got.size(); i++) {
            EXPECT_EQ(got[i].gap_count, c.sizes[i]);
            EXPECT_EQ(got[i].fragment_index, static_cast<uint8_t>(i));
            EXPECT_EQ(got[i].report_number, 9);
        }
        ASSERT_EQ(seen.size(), gaps.size());
        EXPECT_TRUE(std::equal(seen.begin(), seen.end(), gaps.begin(), [](const qwtp_range& a, const qwtp_range& b) {
            return a.first == b.first && a.end == b.end;
        }));
    }

    qwtp_packet empty = make(QWTP_CONTROL_MAIN, 5, 6);
    std::vector<size_t> lengths;
    auto length = [](void* context, const uint8_t*, size_t n) -> int {
        static_cast<std::vector<size_t>*>(context)->push_back(n);
        return 0;
    };
    ASSERT_EQ(qwtp_encode_control_main_report(&empty, 1236, scratch.data(), scratch.size(), length, &lengths), 0);
    EXPECT_EQ(lengths, std::vector<size_t>{44}) << "a report without gaps is one 44-byte datagram";
}

TEST(QwtpPacket, ConnectionIdsSkipZero)
{
    uint16_t counter = 65534;
    EXPECT_EQ(qwtp_next_connection_id(&counter), 65534);
    EXPECT_EQ(qwtp_next_connection_id(&counter), 65535);
    EXPECT_EQ(qwtp_next_connection_id(&counter), 1) << "the id after 65535";
    // A counter that holds 0 must hand out 1 and then go on from 2, so a zero-initialised counter
    // works without setup.
    counter = 0;
    EXPECT_EQ(qwtp_next_connection_id(&counter), 1);
    EXPECT_EQ(qwtp_next_connection_id(&counter), 2);
}

TEST(QwtpPacket, MssBounds)
{
    struct Case {
        long long mss;
        int expected;
    } cases[] = {{63, -1}, {64, 0}, {1236, 0}, {10000, 0}, {10001, -1}, {0, -1}, {-1, -1}, {1LL << 33, -1}};
    for (const auto& c : cases) {
        EXPECT_EQ(qwtp_check_mss(c.mss), c.expected) << c.mss;
    }
    // The largest data packet and the largest fragment both fit the transmit scratch buffer.
    EXPECT_LE(QWTP_HEADER_LEN + QWTP_MSS_MAX, QWTP_DATAGRAM_MAX);
    // With 80 entries the fragment is 44 + 1280 = 1324 bytes, so the data packet, at 16 + 10000 =
    // 10016, comes closer to the limit of 10240.
    EXPECT_LE(QWTP_CONTROL_MAIN_LEN + qwtp_gaps_per_fragment(QWTP_MSS_MAX) * QWTP_GAP_ENTRY_LEN, QWTP_DATAGRAM_MAX);
}

TEST(QwtpPacket, SequenceOrderAndRangeSortHoldAcrossTheWrap)
{
    // top is 6 below the wrap, so 3 lies 9 bytes after it although it is the smaller number.
    const uint64_t top = UINT64_MAX - 5;
    EXPECT_TRUE(qwtp_seq_lt(top, 3));
    EXPECT_TRUE(qwtp_seq_gt(3, top));
    EXPECT_TRUE(qwtp_seq_le(top, top));
    EXPECT_EQ(qwtp_seq_ahead(3, top), 9u);
    EXPECT_EQ(qwtp_seq_ahead(top, 3), 0u);
    EXPECT_EQ(qwtp_seq_max(top, 3), 3u);

    // Plain numeric order would put 0 first. Modulo order puts the two values near the top first,
    // which is well defined because all starts lie within 2^63 of one another.
    std::vector<qwtp_range> ranges = {{20, 30}, {top, 0}, {5, 10}, {top - 100, top - 50}, {0, 2}};
    qwtp_sort_ranges(ranges.data(), ranges.size());
    const std::vector<uint64_t> order = {top - 100, top, 0, 5, 20};
    for (size_t i = 0; i < order.size(); i++) {
        EXPECT_EQ(ranges[i].first, order[i]) << i;
    }
}

TEST(QwtpPacket, RandomDatagramsNeverReadBeyondWhatArrived)
{
    // The fixed seed makes each run see the same datagrams, so a failure can be repeated.
    std::mt19937 random(20261219);
    qwtp_packet p;
    size_t accepted = 0;
    for (int round = 0; round < 20000; round++) {
        size_t length = random() % 200;
        std::vector<uint8_t> bytes(length);
        for (auto& b : bytes) {
            b = static_cast<uint8_t>(random());
        }
        // Half the rounds carry a valid tag, so the type-specific paths are reached.
        if (length >= 4 && (round & 1) != 0) {
            bytes[1] = 0x2E;
            bytes[2] = 0xAC;
            bytes[3] = 0xF1;
            // The remainder runs from 0 to 0x11, which covers the valid types and the invalid one
            // on either side.
            bytes[0] = static_cast<uint8_t>(random() % 0x12);
        }
        if (qwtp_packet_decode(bytes.data(), bytes.size(), &p) == 0) {
            accepted++;
            ASSERT_GE(length, qwtp_packet_fixed_len(p.type));
            for (size_t i = 0; i < p.gap_count; i++) {
                (void)qwtp_packet_gap(&p, i);
            }
            // The payload pointer is checked only when there is a payload, since it need not point
            // into the datagram otherwise.
            if (p.payload_len != 0) {
                ASSERT_EQ(p.payload + p.payload_len, bytes.data() + length);
            }
            std::vector<uint8_t> again(QWTP_DATAGRAM_MAX);
            // Bytes after a fixed-length type's end are ignored; everything else is carried.
            ASSERT_EQ(qwtp_packet_encode(&p, again.data(), again.size()),
                      qwtp_packet_fixed_len(p.type) + p.payload_len + p.gap_count * QWTP_GAP_ENTRY_LEN);
        }
    }
    // About half of the 20000 rounds carry the tag, so this floor keeps the test from passing with
    // the checks above hardly ever reached.
    EXPECT_GT(accepted, 1000u);
}

}  // namespace
