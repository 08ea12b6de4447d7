/*
 * Checks the text block alone, without a body around it: its byte layout, its setters, the
 * handover of its buffer and its refusals. The tests feed bytes to an in-memory filter or collect
 * what is sent there. Where a test looks at the stage's position, it shows how far the block read,
 * and so whether a refusal came before or after the 8-byte header was consumed.
 */
#include "protocol/messages/struct/body/kivp_struct_text_block.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "protocol/messages/struct/kivp_struct_exception.h"
#include "testing/kivp_memory_filter.h"
#include "transport/io/kivt_exceptions.h"

namespace {

using _kiv::proto::msg::_struct::KivpStructException;
using _kiv::proto::msg::_struct::body::KivpStructTextBlock;
using _kiv::transport::io::KivtIOException;
using Bytes = std::vector<uint8_t>;

TEST(KivpStructTextBlockTest, WireFormAndRoundTrip) {
    KivpStructTextBlock block;
    block.setText(2, "ab");
    block.setSequence(7);
    block.setFlags(0x40);
    block.setFooterSeparator(0x80);
    EXPECT_EQ(block._length(), 10u);
    kiv_testing::KivpMemoryFilter out;
    EXPECT_EQ(block.s_send(out.filter.get()), 10u);
    EXPECT_EQ(block.s_send(out.filter.get()), 0u);  // written once
    const Bytes wire = out.stage->sent;
    // In order: flags, a reserved zero, header separator, footer separator, sequence and text
    // length as big-endian 16-bit numbers, then the text. The sequence 7 thus becomes 00 07.
    EXPECT_EQ(wire, (Bytes{0x40, 0x00, 0x00, 0x80, 0x00, 0x07, 0x00, 0x02, 0x61, 0x62}));

    kiv_testing::KivpMemoryFilter in;
    Bytes withReserved = wire;
    withReserved[1] = 0xEE;  // reserved byte ignored
    withReserved[2] = 0x11;
    in.feed(withReserved);
    KivpStructTextBlock back;
    EXPECT_EQ(back.s_recv(in.filter.get()), 10u);
    EXPECT_EQ(back.s_recv(in.filter.get()), 0u);  // read once
    EXPECT_EQ(back.getSequence(), 7);
    EXPECT_TRUE(back.hasFlags(0x40));
    EXPECT_EQ(back.getHeaderSeparator(), 0x11);
    EXPECT_EQ(back.getFooterSeparator(), 0x80);
    EXPECT_TRUE(back.isEndOfLine());
    ASSERT_EQ(back.getTextLength(), 2);
    EXPECT_EQ(std::memcmp(back.getTextPtr(), "ab", 2), 0);
}

TEST(KivpStructTextBlockTest, FieldRules) {
    KivpStructTextBlock block;
    // The setter accepts 32 bits but the block keeps the low 16, so 0x12345 becomes 0x2345.
    block.setSequence(0x12345);
    EXPECT_EQ(block.getSequence(), 0x2345);
    block.setFlags(0x40);
    // Flag 0x40 with separator 0x7F, and below 0x80 without the flag, are both no line end; the
    // round trip above has the pair and is one.
    block.setFooterSeparator(0x7F);
    EXPECT_FALSE(block.isEndOfLine());  // the flag alone does not end a line
    block.clearFlags(0x40);
    block.setFooterSeparator(0x80);
    EXPECT_FALSE(block.isEndOfLine());
    // A nonzero length needs a buffer, whereas length 0 accepts null and leaves just the 8-byte
    // header.
    EXPECT_THROW(block.setText(3, nullptr), KivpStructException);
    block.setText(0, nullptr);
    EXPECT_EQ(block.getTextPtr(), nullptr);
    EXPECT_EQ(block._length(), 8u);
}

TEST(KivpStructTextBlockTest, EmptyTextReadsNoText) {
    kiv_testing::KivpMemoryFilter in;
    // The length field is 0, so the trailing 0x99 has to stay unread: the position ends at 8, not
    // 9.
    in.feed({0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x99});
    KivpStructTextBlock block;
    EXPECT_EQ(block.s_recv(in.filter.get()), 8u);
    EXPECT_EQ(in.stage->position, 8u);
    EXPECT_EQ(block.getTextLength(), 0);
    EXPECT_EQ(block.getTextPtr(), nullptr);
}

TEST(KivpStructTextBlockTest, TakeBufferPtrHandsTheTextOver) {
    KivpStructTextBlock block;
    block.setText(5, "hello");
    // The first take passes ownership to the caller; the second yields null because the block has
    // nothing left to give.
    void* taken = block.takeBufferPtr();
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(block.getTextPtr(), taken);  // still points at the text
    EXPECT_EQ(block.takeBufferPtr(), nullptr);
    std::free(taken);  // the block no longer frees it (the sanitizer would report a double free)
}

TEST(KivpStructTextBlockTest, ShortAndOverlongBlocksAreRefused) {
    {
        kiv_testing::KivpMemoryFilter in;
        // Five bytes stop inside the 8-byte header.
        in.feed({0x40, 0x00, 0x00, 0x80, 0x00});
        KivpStructTextBlock block;
        EXPECT_THROW(block.s_recv(in.filter.get()), KivtIOException);
    }
    {
        kiv_testing::KivpMemoryFilter in;
        // The header is complete and announces 4 text bytes, but 2 follow.
        in.feed({0x40, 0x00, 0x00, 0x80, 0x00, 0x01, 0x00, 0x04, 'a', 'b'});
        KivpStructTextBlock block;
        EXPECT_THROW(block.s_recv(in.filter.get()), KivtIOException);
    }
    {
        // The container declares 12 bytes; a text of 0xFFFF is refused before it is read.
        kiv_testing::KivpMemoryFilter in;
        in.feed({0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0xFF, 0xFF, 'a', 'b', 'c', 'd'});
        KivpStructTextBlock block;
        EXPECT_THROW(block.s_recv(in.filter.get(), 12), KivpStructException);
        EXPECT_EQ(in.stage->position, 8u);
        EXPECT_EQ(block.getTextPtr(), nullptr);
    }
    {
        // The body around it allows the text, but the message holds 4 more bytes: refused before
        // a buffer is made, and the block keeps no text.
        kiv_testing::KivpMemoryFilter in;
        in.feed({0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0xFF, 0xFF, 'a', 'b', 'c', 'd'});
        in.filter->_open_message_payload(12, 0);
        KivpStructTextBlock block;
        // The limit 0xFFFF + 8 equals header plus announced text, so it is not what refuses this
        // block. The 12-byte payload opened on the filter is, with 4 bytes left after the header.
        EXPECT_THROW(block.s_recv(in.filter.get(), 0xFFFF + 8), KivpStructException);
        EXPECT_EQ(in.stage->position, 8u);
        EXPECT_EQ(block.getTextPtr(), nullptr);
        EXPECT_EQ(block.getTextLength(), 0);
    }
    {
        kiv_testing::KivpMemoryFilter in;
        in.feed({0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x04, 'a', 'b', 'c', 'd'});
        KivpStructTextBlock block;
        // Header and text take 8 + 4 bytes, exactly the limit of 12, so the bound is inclusive.
        EXPECT_EQ(block.s_recv(in.filter.get(), 12), 12u);
        EXPECT_EQ(block.getTextLength(), 4);
        KivpStructTextBlock tooSmall;
        kiv_testing::KivpMemoryFilter none;
        none.feed({0x00});
        // A limit of 4 cannot hold the header, and the block throws without reading the one byte
        // available.
        EXPECT_THROW(tooSmall.s_recv(none.filter.get(), 4), KivpStructException);
        EXPECT_EQ(none.stage->position, 0u);
    }
}

}  // namespace
