/*
 * Checks the padding lookup, the size rounding, the transformation names and the error texts of
 * the filter utility with fixed inputs and exact expected results. The tests share no state and
 * need no cipher.
 */
#include "crypto/filter/luzo_filter_utility.h"

#include <crypto++/cryptlib.h>
#include <gtest/gtest.h>

#include "crypto/crypto_exceptions.h"

namespace {

using luzo::crypto::_filter::impl::LuzoFilterUtility;

TEST(LuzoFilterUtilityTest, PaddingNamesInAnyCase) {
    EXPECT_EQ(LuzoFilterUtility::lookupPadding("PKCS5Padding"), 2);
    EXPECT_EQ(LuzoFilterUtility::lookupPadding("pkcs5PADDING"), 2);
    EXPECT_EQ(LuzoFilterUtility::lookupPadding("nopadding"), 0);
    // None of these may be accepted: the empty name, the RSA padding, a PKCS7 spelling that is not
    // treated as an alias, and a name with a space inside.
    for (const char* bad : {"", "PKCS1Padding", "PKCS7Padding", "No Padding"}) {
        try {
            LuzoFilterUtility::lookupPadding(bad);
            // Reached only if the lookup did not throw; the streamed name shows which entry was
            // accepted.
            ADD_FAILURE() << bad;
        } catch (const luzo::crypto::LuzoNoSuchPaddingException& e) {
            EXPECT_EQ(e.getMessage(), "The given padding is not supported.");
        }
    }
}

TEST(LuzoFilterUtilityTest, RoundingAndNames) {
    // The sums 0, 15, 16 and 17 cover the edges of a 16-byte block: nothing, one short, exact and
    // one over.
    EXPECT_EQ(LuzoFilterUtility::getOutputSize(0, 0, 16), 0u);
    EXPECT_EQ(LuzoFilterUtility::getOutputSize(10, 5, 16), 16u);
    EXPECT_EQ(LuzoFilterUtility::getOutputSize(10, 6, 16), 16u);
    EXPECT_EQ(LuzoFilterUtility::getOutputSize(10, 7, 16), 32u);
    EXPECT_EQ(LuzoFilterUtility::toAlgorithmName("AES", "CBC", 2), "AES/CBC/PKCS5Padding");
    EXPECT_EQ(LuzoFilterUtility::toAlgorithmName("AES", "CBC", 0), "AES/CBC/NoPadding");
    // Scheme 1 lies between the two accepted numbers, so a range check in place of the two
    // comparisons would fail here.
    EXPECT_THROW(LuzoFilterUtility::toAlgorithmName("AES", "CBC", 1), luzo::crypto::LuzoNoSuchPaddingException);
    EXPECT_EQ(LuzoFilterUtility::toAlgorithmName("RSA", "ECB", std::string("PKCS1Padding")), "RSA/ECB/PKCS1Padding");
}

TEST(LuzoFilterUtilityTest, ExceptionMessageNamesTheErrorType) {
    struct Case {
        CryptoPP::Exception::ErrorType type;
        const char* word;
    } cases[] = {
        {CryptoPP::Exception::NOT_IMPLEMENTED, "NOT_IMPLEMENTED"},
        {CryptoPP::Exception::INVALID_ARGUMENT, "INVALID_ARGUMENT"},
        {CryptoPP::Exception::CANNOT_FLUSH, "CANNOT_FLUSH"},
        {CryptoPP::Exception::DATA_INTEGRITY_CHECK_FAILED, "DATA_INTEGRITY_CHECK_FAILED"},
        {CryptoPP::Exception::INVALID_DATA_FORMAT, "INVALID_DATA_FORMAT"},
        {CryptoPP::Exception::IO_ERROR, "IO_ERROR"},
        {CryptoPP::Exception::OTHER_ERROR, "OTHER_ERROR"},
    };
    // The exception text contains a space itself, which shows that it is appended whole after the
    // type word. A new word in the translation needs a new row in the table.
    for (const Case& c : cases) {
        CryptoPP::Exception e(c.type, "text here");
        EXPECT_EQ(LuzoFilterUtility::toExceptionMessage(e), std::string("CryptoPP::Exception ") + c.word + " text here");
    }
}

}  // namespace
