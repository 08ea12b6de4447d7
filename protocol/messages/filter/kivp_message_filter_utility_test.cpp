/*
 * Checks the tables that turn negotiated cipher, digest and level ids into algorithm names, key
 * lengths and deflater levels. Accepted ids are compared row by row with the expected result, and
 * ids outside the tables must raise LuzoIllegalArgumentException instead of falling back to a
 * default. The functions under test are static and the cases share no state, so their order does
 * not matter.
 */
#include "protocol/messages/filter/kivp_message_filter_utility.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/rt/exceptions.h"

namespace {

using _kiv::proto::msg::filter::KivpMessageFilterUtility;
using luzo::_rt::LuzoIllegalArgumentException;

TEST(KivpMessageFilterUtilityTest, CipherIdsToTransformationsAndKeyLengths) {
    struct Row {
        uint8_t id;
        const char* transformation;
        uint16_t keyBytes;
    };
    const Row rows[] = {{2, "AES/CBC/PKCS5Padding", 16},  {4, "AES/CBC/PKCS5Padding", 24},
                        {8, "AES/CBC/PKCS5Padding", 32},  {21, "AES/CBC/PKCS5Padding", 16},
                        {22, "AES/CBC/PKCS5Padding", 24}, {23, "AES/CBC/PKCS5Padding", 32},
                        {25, "AES/CBC/PKCS5Padding", 16}, {27, "AES/CBC/PKCS5Padding", 32},
                        {29, "AES/CBC/PKCS5Padding", 16}, {31, "AES/CBC/PKCS5Padding", 32},
                        {37, "AES/CTR/NoPadding", 16},    {39, "AES/CTR/NoPadding", 32},
                        {41, "AES/CTR/NoPadding", 16},    {43, "AES/CTR/NoPadding", 32},
                        {45, "AES/CTR/NoPadding", 16},    {46, "AES/CTR/NoPadding", 24},
                        {47, "AES/CTR/NoPadding", 32},    {49, "AES/GCM/NoPadding", 16},
                        {50, "AES/GCM/NoPadding", 24},    {51, "AES/GCM/NoPadding", 32}};
    for (const Row& row : rows) {
        // The id is widened to int for the failure text, because a uint8_t would be streamed as a
        // character.
        EXPECT_EQ(KivpMessageFilterUtility::toLuzoCipherTransformation(row.id), row.transformation) << int(row.id);
        EXPECT_EQ(KivpMessageFilterUtility::toLuzoCipherKeyAlgorithm(row.id), "AES") << int(row.id);
        EXPECT_EQ(KivpMessageFilterUtility::toLuzoCipherKeyLength(row.id), row.keyBytes) << int(row.id);
    }
    // Transformation, key algorithm and key length must refuse the same ids, so a caller cannot
    // get a name for a cipher that has no key length.
    for (uint8_t id : {0, 1, 3, 24, 28, 52, 127}) {
        EXPECT_THROW(KivpMessageFilterUtility::toLuzoCipherTransformation(id), LuzoIllegalArgumentException) << int(id);
        EXPECT_THROW(KivpMessageFilterUtility::toLuzoCipherKeyAlgorithm(id), LuzoIllegalArgumentException) << int(id);
        EXPECT_THROW(KivpMessageFilterUtility::toLuzoCipherKeyLength(id), LuzoIllegalArgumentException) << int(id);
    }
}

TEST(KivpMessageFilterUtilityTest, MacAlgorithms) {
    struct Row {
        uint8_t cipher;
        uint8_t digest;
        const char* mac;
    };
    // For 25, 43, 29 and 47 the cipher id alone fixes a VMAC and the digest is ignored: 25 with
    // digest 9 still gives VmacAES. For the other ciphers here the digest selects the HMAC, and
    // digests 0, 2 and 13 land on HmacSHA256.
    const Row rows[] = {{2, 4, "HmacMD5"},     {2, 5, "HmacSHA1"},    {21, 6, "HmacSHA224"}, {8, 7, "HmacSHA256"},
                        {37, 8, "HmacSHA384"}, {39, 9, "HmacSHA512"}, {2, 2, "HmacSHA256"},  {23, 0, "HmacSHA256"},
                        {38, 13, "HmacSHA256"}, {25, 9, "VmacAES"},   {43, 4, "VmacAES"},    {29, 7, "VmacAES64"},
                        {47, 5, "VmacAES64"}};
    for (const Row& row : rows) {
        EXPECT_EQ(KivpMessageFilterUtility::toLuzoMacAlgorithm(row.cipher, row.digest), row.mac)
            << int(row.cipher) << "/" << int(row.digest);
    }
    // Digest 7 works with an HMAC cipher, so the refusal comes from the cipher id; 49 to 51 are
    // the GCM ids, which have no separate MAC.
    for (uint8_t id : {1, 49, 50, 51, 52}) {
        EXPECT_THROW(KivpMessageFilterUtility::toLuzoMacAlgorithm(id, 7), LuzoIllegalArgumentException) << int(id);
    }
}

TEST(KivpMessageFilterUtilityTest, DeflaterLevels) {
    EXPECT_EQ(KivpMessageFilterUtility::toLuzoDeflaterLevel(0x0001), -1);
    for (int level = 0; level <= 9; ++level) {
        // Level n is the single bit n + 1: level 0 is 0x0002 and level 9 is 0x0400.
        EXPECT_EQ(KivpMessageFilterUtility::toLuzoDeflaterLevel(static_cast<uint16_t>(1U << (level + 1))), level);
    }
    // Exactly one known bit must be set: 0x0003 and 0x0402 carry two, and 0x0800 lies one past
    // level 9.
    for (uint16_t flag : {0x0000, 0x0003, 0x0800, 0x0402, 0xFFFF}) {
        EXPECT_THROW(KivpMessageFilterUtility::toLuzoDeflaterLevel(flag), LuzoIllegalArgumentException) << flag;
    }
}

}  // namespace
