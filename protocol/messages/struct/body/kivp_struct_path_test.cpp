/*
 * Checks the path record and the bodies that carry one path or a list of paths, byte by byte,
 * against an in-memory filter. Sending collects bytes in stage->sent, which are compared with
 * hand-written arrays; receiving reads what feed() supplied, and stage->position tells how much
 * was consumed. The expected bytes fix a four-byte body head: next body, padding count, then the
 * total length as a 16-bit number of 8-byte units. Refusals fall into two kinds:
 * KivpStructException for lengths or arguments that contradict each other, KivtIOException for a
 * stream that ends early.
 */
#include "protocol/messages/struct/body/kivp_struct_path.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "protocol/messages/struct/kivp_struct_exception.h"
#include "testing/kivp_memory_filter.h"
#include "transport/io/kivt_exceptions.h"

namespace {

using _kiv::proto::msg::_struct::KivpStructException;
using _kiv::proto::msg::_struct::body::KivpStructDestinationExtensionBody;
using _kiv::proto::msg::_struct::body::KivpStructDestinationListExtensionBody;
using _kiv::proto::msg::_struct::body::KivpStructPath;
using _kiv::proto::msg::_struct::body::KivpStructPathExtensionBody;
using _kiv::proto::msg::_struct::body::KivpStructSourceExtensionBody;
using _kiv::transport::io::KivtIOException;
using Bytes = std::vector<uint8_t>;

// Runs the order a sender has to follow: _fix2send() settles length and padding, then s_send()
// writes them. The second send must add nothing, since a repeated body would double the returned
// bytes and fail the caller's comparison.
template <class Body>
Bytes sendFixed(Body& body) {
    body._fix2send();
    kiv_testing::KivpMemoryFilter out;
    body.s_send(out.filter.get());
    body.s_send(out.filter.get());  // written once
    return out.stage->sent;
}

// Takes the length explicitly because a path has no terminator on the wire.
std::string pathAt(const uint8_t* p, uint16_t n) { return std::string(reinterpret_cast<const char*>(p), n); }

TEST(KivpStructPathTest, RecordWireFormAndRules) {
    KivpStructPath path;
    path.setPath(2, "ab");
    path.setFlags(KivpStructPath::FLAGS_NEXT_);
    EXPECT_EQ(path._length(), 6u);
    // The record is four bytes of head (flags, reserved, 16-bit length) plus the path, so "ab"
    // gives 4 + 2 = 6. The second send returns 0 because the object counts itself as already sent.
    kiv_testing::KivpMemoryFilter out;
    EXPECT_EQ(path.s_send(out.filter.get()), 6u);
    EXPECT_EQ(path.s_send(out.filter.get()), 0u);
    EXPECT_EQ(out.stage->sent, (Bytes{0x01, 0x00, 0x00, 0x02, 'a', 'b'}));

    kiv_testing::KivpMemoryFilter in;
    in.feed({0x01, 0x77, 0x00, 0x02, 'a', 'b'});  // the reserved byte is ignored
    KivpStructPath back;
    EXPECT_EQ(back.s_recv(in.filter.get()), 6u);
    EXPECT_TRUE(back.hasFlags(KivpStructPath::FLAGS_NEXT_));
    EXPECT_EQ(pathAt(back.getPathPtr(), back.getPathLength()), "ab");

    try {
        path.setPath(3, nullptr);
        FAIL();
    } catch (const KivpStructException& e) {
        EXPECT_EQ(e.getMessage(), "The given length of a path is over zero, but the given buffer for that is null.");
    }
    // The refused call must not touch the stored path, so the length is still that of "ab". A null
    // buffer is acceptable only together with length 0, which empties the record.
    EXPECT_EQ(path.getPathLength(), 2);  // unchanged
    path.setPath(0, nullptr);
    EXPECT_EQ(path.getPathLength(), 0);
    EXPECT_EQ(path.getPathPtr(), nullptr);
    // A length beyond 16 bits is refused, never cut.
    std::string big(70000, 'p');
    // The length parameter has to be wider than the 16-bit wire field for this to work: 70000
    // narrowed to 16 bits would arrive as 4464 and pass unnoticed.
    EXPECT_THROW(path.setPath(big.size(), big.data()), KivpStructException);
}

TEST(KivpStructPathTest, RecordShortReads) {
    kiv_testing::KivpMemoryFilter head;
    // Three bytes cannot fill the four-byte record head. The second stream below completes the
    // head but delivers only two of the four path bytes announced; both count as a broken stream,
    // not as a malformed structure.
    head.feed({0x00, 0x00, 0x00});
    KivpStructPath a;
    EXPECT_THROW(a.s_recv(head.filter.get()), KivtIOException);
    kiv_testing::KivpMemoryFilter bytes;
    bytes.feed({0x00, 0x00, 0x00, 0x04, 'a', 'b'});
    KivpStructPath b;
    EXPECT_THROW(b.s_recv(bytes.filter.get()), KivtIOException);
}

TEST(KivpStructPathTest, DestinationBody) {
    KivpStructDestinationExtensionBody body;
    body.setPath(5, "a/b/c");
    body.setNextMessageBody(6);
    const Bytes wire = sendFixed(body);
    // Mean length is the content without padding: 4 head + 4 record head + 5 path = 13. Three
    // padding bytes bring it to 16, which the head states as 2 units.
    EXPECT_EQ(body._mean_length(), 13);
    EXPECT_EQ(body.getLength(), 2);
    EXPECT_EQ(body._get_pad_length(), 3);
    EXPECT_EQ(body._length(), 16);
    EXPECT_EQ(wire, (Bytes{0x06, 0x03, 0x00, 0x02, 0x00, 0x00, 0x00, 0x05, 'a', '/', 'b', '/', 'c', 0, 0, 0}));

    kiv_testing::KivpMemoryFilter in;
    in.feed(wire);
    KivpStructDestinationExtensionBody back;
    EXPECT_EQ(back.s_recv(in.filter.get()), 16u);
    EXPECT_EQ(back.getNextMessageBody(), 6);
    EXPECT_EQ(pathAt(back.getPathPtr(), back.getPathLength()), "a/b/c");
    // A body object receives once; the repeated call returns 0 without reading.
    EXPECT_EQ(back.s_recv(in.filter.get()), 0u);

    EXPECT_THROW(body.setPath(3, nullptr), KivpStructException);
}

TEST(KivpStructPathTest, DestinationBodyRefusals) {
    struct Case {
        const char* name;
        Bytes wire;
    };
    const Case cases[] = {
        // 8 bytes declared, the record announces 4 path bytes: they would belong to the next body.
        {"record past the body", {0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x04, 'a', 'b', 'c', 'd'}},
        // 16 bytes declared for a 1-byte path: 8 bytes too many to be padding.
        {"rest of 8 or more", {0x00, 0x07, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 'a', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                               0, 0, 0, 0}},
        {"declared length 0", {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        kiv_testing::KivpMemoryFilter in;
        in.feed(c.wire);
        KivpStructDestinationExtensionBody body;
        // Every case has to end in the same exception and text. ADD_FAILURE is used instead of
        // FAIL so that one accepted case does not stop the remaining ones from running.
        try {
            body.s_recv(in.filter.get());
            ADD_FAILURE() << c.name;
        } catch (const KivpStructException& e) {
            EXPECT_EQ(e.getMessage(), "Insufficient length to read at a structure of destination extention body.")
                << c.name;
        }
    }
}

TEST(KivpStructPathTest, PathBody) {
    KivpStructPathExtensionBody body;
    body.setPath('/', 3, "x/y");
    const Bytes wire = sendFixed(body);
    // This body puts four more bytes before the record, with the separator in the second of them:
    // 4 + 4 + 4 + 3 = 15, so one padding byte follows.
    EXPECT_EQ(body._mean_length(), 15);
    EXPECT_EQ(wire, (Bytes{0x00, 0x01, 0x00, 0x02, 0x00, '/', 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 'x', '/', 'y', 0}));

    Bytes received = wire;
    received[4] = 0x5A;  // reserved byte, kept as received
    kiv_testing::KivpMemoryFilter in;
    in.feed(received);
    KivpStructPathExtensionBody back;
    EXPECT_EQ(back.s_recv(in.filter.get()), 16u);
    EXPECT_EQ(back.getPathSeparator(), '/');
    EXPECT_EQ(back._get_reserved(), 0x5A);
    EXPECT_EQ(pathAt(back.getPathPtr(), back.getPathLength()), "x/y");

    kiv_testing::KivpMemoryFilter bad;
    // 16 bytes are declared and 12 go to the heads and the separator block, leaving 4 for a path
    // that claims 9. The expected type shows that the length is judged against the body, not
    // discovered by running out of stream.
    bad.feed({0x00, 0x00, 0x00, 0x02, 0x00, '/', 0x00, 0x00, 0x00, 0x00, 0x00, 0x09, 'a', 'b', 'c', 'd'});
    KivpStructPathExtensionBody refused;
    try {
        refused.s_recv(bad.filter.get());
        FAIL();
    } catch (const KivpStructException& e) {
        EXPECT_EQ(e.getMessage(), "Insufficient length to read at a structure of path extention body.");
    }
    EXPECT_THROW(body.setPath('/', 3, nullptr), KivpStructException);
}

TEST(KivpStructPathTest, SinglePathBodiesRefuseWhatTheirLengthCannotHold) {
    // The limit is 65528 (0xFFF8), the largest multiple of 8 that fits in 16 bits. One byte more,
    // 8 + 65521 = 65529, would be padded to 65536 and wrap to 0.
    std::string path(65521, 'd');
    KivpStructDestinationExtensionBody destination;
    EXPECT_THROW(destination.setPath(path.size(), path.data()), KivpStructException);
    destination.setPath(65520, path.data());  // 8 + 65520 is the last mean length that fits
    destination._fix2send();
    EXPECT_EQ(destination._length(), 65528);

    // Four more fixed bytes than the destination body lower the largest path by four: 12 + 65516 =
    // 65528.
    KivpStructPathExtensionBody pathBody;
    EXPECT_THROW(pathBody.setPath('/', 65517, path.data()), KivpStructException);
    pathBody.setPath('/', 65516, path.data());
    pathBody._fix2send();
    EXPECT_EQ(pathBody._length(), 65528);
}

// Both list bodies share one wire layout and one set of rules, so each typed test below runs once
// for either type. A change to one of them that the other lacks shows up here.
template <class Body>
class KivpStructPathListTest : public ::testing::Test {};
using PathListBodies = ::testing::Types<KivpStructSourceExtensionBody, KivpStructDestinationListExtensionBody>;
TYPED_TEST_SUITE(KivpStructPathListTest, PathListBodies);

TYPED_TEST(KivpStructPathListTest, TwoPaths) {
    TypeParam body;
    body.addPath(1, "x");
    body.addPath(2, "yz");
    body.setFlags(0x80);
    const Bytes wire = sendFixed(body);
    // 8 fixed bytes, then 4 + 1 and 4 + 2 for the records, make 19; 5 bytes of padding reach 24,
    // or 3 units.
    EXPECT_EQ(body._mean_length(), 19);
    EXPECT_EQ(body._length(), 24);
    EXPECT_EQ(body._get_pad_length(), 5);
    // Only 0x80 was set by the test. The body adds 0x01 itself when it holds paths, and in the
    // same way each record but the last carries 0x01 to announce a successor.
    EXPECT_TRUE(body.hasFlags(0x81));
    EXPECT_EQ(wire, (Bytes{0x00, 0x05, 0x00, 0x03, 0x81, 0, 0, 0, 0x01, 0x00, 0x00, 0x01, 'x', 0x00, 0x00, 0x00,
                           0x02, 'y', 'z', 0, 0, 0, 0, 0}));

    kiv_testing::KivpMemoryFilter in;
    in.feed(wire);
    TypeParam back;
    EXPECT_EQ(back.s_recv(in.filter.get()), 24u);
    ASSERT_EQ(back.getNumberOfPaths(), 2);
    EXPECT_EQ(pathAt(back.getPathPtr(0), back.getPathLength(0)), "x");
    EXPECT_EQ(pathAt(back.getPathPtr(1), back.getPathLength(1)), "yz");
    EXPECT_TRUE(back.hasFlags(0x80));
    // The padding has to be consumed as well, or the next body would start in the middle of it.
    EXPECT_EQ(in.stage->position, wire.size());
}

TYPED_TEST(KivpStructPathListTest, EmptyListIsEightBytes) {
    TypeParam body;
    body.setFlags(0x80);
    const Bytes wire = sendFixed(body);
    EXPECT_EQ(wire, (Bytes{0x00, 0x00, 0x00, 0x01, 0x80, 0, 0, 0}));
    // Without paths the 0x01 bit stays clear, which tells a receiver to read no record at all. The
    // bytes appended below look like a valid record, so a receiver ignoring the bit would move
    // past position 8.
    EXPECT_FALSE(body.hasFlags(0x01));

    kiv_testing::KivpMemoryFilter in;
    Bytes followed = wire;
    followed.insert(followed.end(), {0x01, 0x00, 0x00, 0x01, 'q'});  // not part of this body
    in.feed(followed);
    TypeParam back;
    EXPECT_EQ(back.s_recv(in.filter.get()), 8u);
    EXPECT_EQ(back.getNumberOfPaths(), 0);
    EXPECT_EQ(in.stage->position, 8u);
}

TYPED_TEST(KivpStructPathListTest, OverfillingIsRefusedAndKeepsEarlierPaths) {
    TypeParam body;
    std::string chunk(30000, 'c');
    // Each chunk takes 30004 bytes with its record head, so two fill 8 + 60008 = 60016. A third
    // would need 90020, far over 65528.
    body.addPath(chunk.size(), chunk.data());
    body.addPath(chunk.size(), chunk.data());
    try {
        body.addPath(chunk.size(), chunk.data());
        FAIL();
    } catch (const KivpStructException& e) {
        EXPECT_EQ(e.getMessage(), "The length of source is over the limit each container.");
    }
    EXPECT_EQ(body.getNumberOfPaths(), 2);
    // The largest path that still fits leaves a padded length within 16 bits.
    const size_t room = 0xFFF8 - body._mean_length() - 4;
    EXPECT_THROW(body.addPath(room + 1, chunk.data()), KivpStructException);
    body.addPath(room, chunk.data());
    body._fix2send();
    EXPECT_EQ(body._length(), 0xFFF8);

    EXPECT_THROW(body.addPath(3, nullptr), KivpStructException);
    EXPECT_EQ(body.getNumberOfPaths(), 3);
}

TYPED_TEST(KivpStructPathListTest, IndexChecks) {
    TypeParam body;
    body.addPath(1, "x");
    try {
        body.getPathLength(1);
        FAIL();
    } catch (const KivpStructException& e) {
        EXPECT_EQ(e.getMessage(), "The given index of a path is over the number of paths saved.");
    }
    // The pointer getter is held to std::out_of_range, whereas the length getter above raises
    // KivpStructException with a text of its own.
    EXPECT_THROW(body.getPathPtr(1), std::out_of_range);
    body._destructPaths();
    EXPECT_EQ(body.getNumberOfPaths(), 0);
}

TYPED_TEST(KivpStructPathListTest, ReceivedRecordsStayWithinTheBody) {
    // Declares 16 bytes, but the first record keeps announcing more records.
    Bytes wire{0x00, 0x00, 0x00, 0x02, 0x01, 0, 0, 0, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,
               0x00, 0x00, 0x00, 0x00};
    kiv_testing::KivpMemoryFilter in;
    in.feed(wire);
    TypeParam body;
    EXPECT_THROW(body.s_recv(in.filter.get()), KivpStructException);
    // 8 fixed bytes and two empty records use up the 16 declared, yet the second record announces
    // a third. The four bytes still in the stream belong to whatever follows and must stay unread.
    EXPECT_LE(in.stage->position, 16u);

    // A rest of 8 bytes or more after the records.
    kiv_testing::KivpMemoryFilter rest;
    // 24 bytes are declared, but the fixed part and the single empty record take 12. The other 12
    // cannot be padding, which is at most 7.
    rest.feed({0x00, 0x00, 0x00, 0x03, 0x01, 0, 0, 0, 0x00, 0x00, 0x00, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    TypeParam other;
    EXPECT_THROW(other.s_recv(rest.filter.get()), KivpStructException);

    kiv_testing::KivpMemoryFilter shortHead;
    // Only six of the eight fixed bytes arrive, so this is a short stream, not a wrong length.
    shortHead.feed({0x00, 0x00, 0x00, 0x01, 0x80, 0});
    TypeParam third;
    EXPECT_THROW(third.s_recv(shortHead.filter.get()), KivtIOException);
}

// The count of paths is 16 bits. A received body may declare up to eight times what a sender
// can fill, room for 131,068 empty records: 65535 are taken, one more is refused rather than
// reported as a count of 0.
TYPED_TEST(KivpStructPathListTest, ReceivedRecordsStayWithinTheirCount) {
    // Builds a body of empty four-byte records, more than addPath() would allow. For 65535 records
    // the content is 8 + 262140 = 262148, the padding 4 and the length 32769 units.
    auto forged = [](size_t records) {
        const size_t content = 8 + 4 * records;
        // The outer remainder turns 8 into 0 when the content is already aligned, as it is with
        // 65536 records.
        const size_t pad = (8 - content % 8) % 8;
        const size_t units = (content + pad) / 8;
        Bytes wire{0x00, static_cast<uint8_t>(pad), static_cast<uint8_t>(units >> 8), static_cast<uint8_t>(units),
                   0x01, 0, 0, 0};
        for (size_t i = 0; i < records; ++i) {
            wire.insert(wire.end(), {static_cast<uint8_t>(i + 1 < records ? 0x01 : 0x00), 0, 0, 0});
        }
        wire.insert(wire.end(), pad, 0);
        return wire;
    };
    {
        const Bytes wire = forged(0xFFFF);
        kiv_testing::KivpMemoryFilter in;
        in.feed(wire);
        TypeParam back;
        EXPECT_EQ(back.s_recv(in.filter.get()), wire.size());
        EXPECT_EQ(back.getNumberOfPaths(), 0xFFFF);
        EXPECT_EQ(back.getPathLength(0xFFFE), 0);
    }
    {
        kiv_testing::KivpMemoryFilter in;
        in.feed(forged(0x10000));
        TypeParam back;
        EXPECT_THROW(back.s_recv(in.filter.get()), KivpStructException);
        // Exactly 65535 records were read when the refusal came; the head of the next one is left
        // in the stream.
        EXPECT_EQ(in.stage->position, 8 + 4 * 0xFFFFu);
    }
}

}  // namespace
