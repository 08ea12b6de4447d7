/*
 * Checks three small pieces of the session layer through their public calls. The exception tests
 * build a cause, wrap it, then compare reason, text and dynamic type on the wrapper and on its
 * clone. The string tests cover the two ways to get an empty value and the independence of copies.
 * The utility tests check a rounded-up base-two exponent and the bounds of a random fill. No
 * fixture is used, so the tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "protocol/messages/kivp_exception.h"
#include "protocol/messages/kivp_message_exception.h"
#include "protocol/messages/struct/kivp_struct_exception.h"
#include "protocol/session/kivp_session_utility.h"
#include "protocol/session/kivp_string.h"

namespace {

using _kiv::proto::KivpException;
using _kiv::proto::KivpSessionUtility;
using _kiv::proto::KivpString;

TEST(KivpExceptionTest, ReasonTravelsWithCopiesAndClones) {
    const luzo::_rt::LuzoIllegalStateException cause("c", 3, "inner");
    const KivpException e("_kiv::proto::KivpSessionHandler", 9, "outer", &cause, 0xBFFF);
    EXPECT_EQ(e.getReason(), 0xBFFF);
    // rfind with position 0 can match only at the start, so this is a prefix check; the cause's
    // own text after the separator is left open.
    EXPECT_EQ(std::string(e.what()).rfind("_kiv::proto::KivpException @ _kiv::proto::KivpSessionHandler:L9 : outer > ", 0),
              0U);
    std::unique_ptr<luzo::_rt::LuzoException> clone(e.createClone());
    auto* typed = dynamic_cast<KivpException*>(clone.get());
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(typed->getReason(), 0xBFFF);
    EXPECT_EQ(std::string(typed->what()), std::string(e.what()));
    EXPECT_EQ(KivpException().getReason(), 0);
}

TEST(KivpExceptionTest, MessageLayerExceptionsCarryReasonZeroAndTheirTypeNames) {
    const _kiv::proto::msg::_struct::KivpStructException inner("s", 1, "bad length");
    // No message is given here, so the expected text has nothing between the colon and the arrow,
    // which leaves two spaces in a row.
    const _kiv::proto::msg::KivpMessageException outer("m", 2, &inner);
    EXPECT_EQ(outer.getReason(), 0);
    EXPECT_EQ(std::string(outer.what()),
              "_kiv::proto::msg::KivpMessageException @ m:L2 :  > "
              "_kiv::proto::msg::_struct::KivpStructException @ s:L1 : bad length");
    std::unique_ptr<luzo::_rt::LuzoException> clone(outer.createClone());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(std::string(clone->what()), std::string(outer.what()));
    EXPECT_NE(dynamic_cast<const _kiv::proto::msg::_struct::KivpStructException*>(&clone->getCause()), nullptr);
}

TEST(KivpStringTest, EmptyFormsAndCopies) {
    const char text[] = "secret";
    const KivpString nullBytes(5, nullptr);
    const KivpString zeroLength(0, text);
    for (const KivpString* s : {&nullBytes, &zeroLength}) {
        EXPECT_EQ(s->getBytesPtr(), nullptr);
        EXPECT_EQ(s->getLength(), 0);
    }
    KivpString a(6, text);
    KivpString b(a);
    // Different pointers with equal bytes prove a deep copy; a shared buffer would be a double
    // release if both owned it.
    EXPECT_NE(a.getBytesPtr(), b.getBytesPtr());
    EXPECT_EQ(std::memcmp(b.getBytesPtr(), text, 6), 0);
    KivpString c;
    c = a;
    EXPECT_EQ(c.getLength(), 6);
    c = nullBytes;
    EXPECT_EQ(c.getLength(), 0);
    EXPECT_EQ(c.getBytesPtr(), nullptr);
}

}  // namespace

namespace {

TEST(KivpSessionUtilityTest, CeilExponent) {
    // The result is the smallest e with 2^e >= n: 5 lies above 4 and within 8, so it gives 3. Zero
    // has no logarithm and is pinned to 0. The last case needs 64, one more than the highest bit
    // position of the argument.
    const std::pair<uint64_t, uint64_t> cases[] = {{0, 0},  {1, 0},     {2, 1},     {3, 2},
                                                   {4, 2},  {5, 3},     {1024, 10}, {1025, 11},
                                                   {1ULL << 63, 63}, {(1ULL << 63) + 1, 64}};
    for (const auto& [n, e] : cases) {
        EXPECT_EQ(KivpSessionUtility::getCeilNumberExponential(n), e) << n;
    }
}

TEST(KivpSessionUtilityTest, RandomBytesFillExactlyTheCount) {
    uint8_t buffer[16];
    std::memset(buffer, 0xA5, sizeof(buffer));
    // Bytes 5 to 15 must keep the 0xA5 pattern, which exposes a write past the count.
    KivpSessionUtility::generateRandomBytes(buffer, 5);
    for (size_t i = 5; i < sizeof(buffer); ++i) {
        EXPECT_EQ(buffer[i], 0xA5) << i;
    }
    KivpSessionUtility::generateRandomBytes(buffer, 0);
    uint8_t a[32] = {};
    uint8_t b[32] = {};
    KivpSessionUtility::generateRandomBytes(a, sizeof(a));
    KivpSessionUtility::generateRandomBytes(b, sizeof(b));
    EXPECT_NE(std::memcmp(a, b, sizeof(a)), 0);
}

}  // namespace
