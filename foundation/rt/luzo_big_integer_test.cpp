/*
 * Checks that LuzoBigInteger copies are complete and independent, and that comparison follows
 * numeric value. The copy test compares stored bytes, including a leading zero, through bytesOf.
 * The two comparison tests work on values instead: first on unsigned magnitudes in both
 * directions, then on mixed signs and on copies of negative numbers.
 */
#include "foundation/rt/luzo_big_integer.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using luzo::_rt::LuzoBigInteger;

std::vector<unsigned char> bytesOf(const LuzoBigInteger& n) {
    return std::vector<unsigned char>(n.getBytes(), n.getBytes() + n.getLength());
}

TEST(LuzoBigIntegerTest, CopiesHoldTheSameBytes) {
    const unsigned char five[] = {0x00, 0x81, 0x02, 0xff, 0x10};
    const std::vector<unsigned char> expected(five, five + 5);
    LuzoBigInteger original(five, sizeof(five));
    std::unique_ptr<LuzoBigInteger> clone(original.createClone());
    LuzoBigInteger copied(original);
    // Starts with two bytes, so the assignment has to replace a shorter buffer and its length with
    // five bytes.
    LuzoBigInteger assigned(five, 2);
    assigned = original;
    // The reference names the object itself, so the next line is a self-assignment, which must
    // leave the bytes as they are.
    const LuzoBigInteger& self = assigned;
    assigned = self;
    EXPECT_EQ(bytesOf(original), expected);
    EXPECT_EQ(bytesOf(*clone), expected);
    EXPECT_EQ(bytesOf(copied), expected);
    EXPECT_EQ(bytesOf(assigned), expected);
    // Equal contents at different addresses show that the clone has a buffer of its own.
    EXPECT_NE(clone->getBytes(), original.getBytes());

    LuzoBigInteger empty;
    EXPECT_EQ(empty.getLength(), 0u);
    // Assigning an empty number over five bytes must bring the length back to 0.
    assigned = empty;
    EXPECT_EQ(assigned.getLength(), 0u);
}

TEST(LuzoBigIntegerTest, CompareToOrdersMagnitudes) {
    struct Case {
        std::vector<unsigned char> a, b;
        int expected;
    };
    // The row 01 00 00 against ff ff is 65536 against 65535: the longer magnitude wins although
    // its first byte is smaller. The row 80 against 7f would come out reversed if bytes were
    // compared as signed.
    const Case cases[] = {
        {{0x01, 0x02}, {0x01, 0x02}, 0},
        {{0x00, 0x00, 0x01, 0x02}, {0x01, 0x02}, 0},
        {{0x01, 0x03}, {0x01, 0x02}, 1},
        {{0x01, 0x02}, {0x01, 0x03}, -1},
        {{0x01, 0x00, 0x00}, {0xff, 0xff}, 1},
        {{0xff}, {0x01, 0x00}, -1},
        {{}, {0x00, 0x00}, 0},
        {{}, {0x01}, -1},
        {{0x80}, {0x7f}, 1},
    };
    for (const Case& c : cases) {
        LuzoBigInteger a(c.a.data(), c.a.size());
        LuzoBigInteger b(c.b.data(), c.b.size());
        EXPECT_EQ(a.compareTo(b), c.expected);
        // Swapping the operands must flip the sign of the result, and 0 must stay 0.
        EXPECT_EQ(b.compareTo(a), -c.expected);
    }
}

TEST(LuzoBigIntegerTest, CompareToHonoursSigns) {
    const unsigned char two[] = {0x02};
    const unsigned char three[] = {0x03};
    LuzoBigInteger minusTwo(two, 1, true);
    LuzoBigInteger minusThree(three, 1, true);
    LuzoBigInteger plusTwo(two, 1);
    LuzoBigInteger zero;
    EXPECT_EQ(minusTwo.compareTo(plusTwo), -1);
    EXPECT_EQ(plusTwo.compareTo(minusTwo), 1);
    EXPECT_EQ(minusThree.compareTo(minusTwo), -1);
    EXPECT_EQ(minusTwo.compareTo(minusThree), 1);
    EXPECT_EQ(minusTwo.compareTo(zero), -1);
    EXPECT_EQ(zero.compareTo(minusTwo), 1);

    // The sign goes with every copy; a negative zero is zero.
    EXPECT_EQ(minusTwo.signum(), -1);
    LuzoBigInteger copied(minusTwo);
    EXPECT_EQ(copied.signum(), -1);
    EXPECT_EQ(std::unique_ptr<LuzoBigInteger>(minusTwo.createClone())->compareTo(minusTwo), 0);
    // Assigning a positive number over a negative one shows that the sign is replaced together
    // with the bytes.
    copied = plusTwo;
    EXPECT_EQ(copied.signum(), 1);
    copied = minusThree;
    EXPECT_EQ(copied.compareTo(minusThree), 0);
    const unsigned char nothing[] = {0x00};
    EXPECT_EQ(LuzoBigInteger(nothing, 1, true).signum(), 0);
    EXPECT_EQ(LuzoBigInteger(nothing, 1, true).compareTo(zero), 0);
}

}  // namespace
