/*
 * Builds analysis blocks from their parts, compares them byte by byte with the wire form, and
 * reads blocks back through createInstance. The sixteen-byte block expected by the first test is
 * also the valid starting point that the last test damages in one way after another. The factories
 * return raw pointers the caller owns, so each result goes straight into a unique_ptr.
 */
#include "transfer/session/kivd_transfer_file_analysis_info.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/io/io_exceptions.h"
#include "foundation/rt/exceptions.h"

namespace {

using _kiv::driver::transfer::session::KivdTransferFileAnalysisInfo;

// The first value travels as a whole byte and may use its top bit; the other eleven get four bits
// each and all differ, so a swapped nibble would show.
const unsigned char kValues[12] = {0x80, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};

// Copies the bytes out, because the buffer belongs to the object and lasts only until its next
// load.
std::vector<unsigned char> bytesOf(const KivdTransferFileAnalysisInfo& info) {
    return std::vector<unsigned char>(info.getBufferPtr(), info.getBufferPtr() + info.getLength());
}

TEST(KivdTransferFileAnalysisInfoTest, ItemChangesOnlyPackAndUnpackToTheSameValues) {
    std::unique_ptr<KivdTransferFileAnalysisInfo> built(
        KivdTransferFileAnalysisInfo::createByLoadAnalysisInfo(0x40000000U, kValues, nullptr, 0));
    // 00 10 is the block length 16 and 40 00 00 00 the flags. 0x80 stands alone, values 1 and 2
    // share 0x12, 9 and 10 share 0x9A, and 11 fills the high half of 0xB0; the last byte is left
    // over.
    const std::vector<unsigned char> expected = {0x00, 0xFF, 0x00, 0x10, 0x40, 0x00, 0x00, 0x00,
                                                 0x80, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xB0, 0x00};
    EXPECT_EQ(bytesOf(*built), expected);
    EXPECT_FALSE(built->empty());
    EXPECT_EQ(built->getType(), 0xFF);

    std::unique_ptr<KivdTransferFileAnalysisInfo> read(
        KivdTransferFileAnalysisInfo::createInstance(0x01, expected.data(), expected.size()));
    EXPECT_EQ(read->getType(), 0xFF);  // the block's own type, not the one it came with
    EXPECT_TRUE(read->hasAnalysisInfo(0x40000000U));
    // The mask must match in full: 0x40000000 & 0x80000000 is 0, not the mask.
    EXPECT_FALSE(read->hasAnalysisInfo(0x80000000U));
    unsigned char values[12] = {};
    read->queryItemChanges(values);
    EXPECT_EQ(std::vector<unsigned char>(values, values + 12), std::vector<unsigned char>(kValues, kValues + 12));
    EXPECT_EQ(read->getChecksumPtr(), nullptr);
    EXPECT_EQ(read->getChecksumLength(), 0);
}

TEST(KivdTransferFileAnalysisInfoTest, ChecksumTravelsWithItsLength) {
    const unsigned char checksum[4] = {0xDE, 0xAD, 0xBE, 0xEF};
    // 0xC0000000 is both flags together, 0x80000000 and 0x40000000.
    std::unique_ptr<KivdTransferFileAnalysisInfo> built(
        KivdTransferFileAnalysisInfo::createByLoadAnalysisInfo(0xC0000000U, kValues, checksum, 4));
    const std::vector<unsigned char> bytes = bytesOf(*built);
    // 16 fixed bytes, 2 for the checksum length and 4 of checksum. Asserted, as the indexes below
    // would otherwise run past a shorter vector.
    ASSERT_EQ(bytes.size(), 22U);
    EXPECT_EQ(bytes[2], 0x00);
    // 0x16 is 22: the block length covers the checksum too.
    EXPECT_EQ(bytes[3], 0x16);
    EXPECT_EQ(bytes[16], 0x00);
    EXPECT_EQ(bytes[17], 0x04);
    EXPECT_EQ(std::vector<unsigned char>(bytes.begin() + 18, bytes.end()),
              std::vector<unsigned char>(checksum, checksum + 4));

    std::unique_ptr<KivdTransferFileAnalysisInfo> read(
        KivdTransferFileAnalysisInfo::createInstance(0xFF, bytes.data(), bytes.size()));
    // Asserted before the pointer is used, since the next check reads four bytes from it.
    ASSERT_EQ(read->getChecksumLength(), 4);
    EXPECT_EQ(std::vector<unsigned char>(read->getChecksumPtr(), read->getChecksumPtr() + 4),
              std::vector<unsigned char>(checksum, checksum + 4));

    // The flag promises a checksum, so a null pointer is refused while building.
    EXPECT_THROW(KivdTransferFileAnalysisInfo::createByLoadAnalysisInfo(0x80000000U, kValues, nullptr, 0),
                 luzo::_rt::LuzoNullPointerException);
}

TEST(KivdTransferFileAnalysisInfoTest, OnlyTheLowNibbleOfTheSmallValuesIsKept) {
    // The high halves are there to be lost: 0x1F becomes 0x0F, 0xF2 becomes 0x02 and 0x3C becomes
    // 0x0C.
    const unsigned char wide[12] = {0xFF, 0x1F, 0xF2, 0, 0, 0, 0, 0, 0, 0, 0, 0x3C};
    std::unique_ptr<KivdTransferFileAnalysisInfo> built(
        KivdTransferFileAnalysisInfo::createByLoadAnalysisInfo(0x40000000U, wide, nullptr, 0));
    unsigned char values[12] = {};
    // No second object is needed: the built one keeps eight packed bytes, not the twelve it was
    // given, so the cut already shows here.
    built->queryItemChanges(values);
    EXPECT_EQ(values[0], 0xFF);
    EXPECT_EQ(values[1], 0x0F);
    EXPECT_EQ(values[2], 0x02);
    EXPECT_EQ(values[11], 0x0C);
    EXPECT_TRUE(KivdTransferFileAnalysisInfo().empty());
}

TEST(KivdTransferFileAnalysisInfoTest, MalformedBlocksAreRefusedEachWithItsMessage) {
    const std::vector<unsigned char> good = {0x00, 0xFF, 0x00, 0x10, 0x40, 0x00, 0x00, 0x00,
                                             0x80, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xB0, 0x00};
    // name labels a failure in the test output; message is the text the exception must contain.
    struct Case {
        const char* name;
        std::vector<unsigned char> block;
        const char* message;
    };
    std::vector<Case> cases;
    cases.push_back({"15 bytes", std::vector<unsigned char>(good.begin(), good.end() - 1),
                     "Unexpected length of analysis information."});
    std::vector<unsigned char> revision = good;
    revision[0] = 1;
    cases.push_back({"revision 1", revision, "Unexpected revision of analysis information."});
    std::vector<unsigned char> type = good;
    type[1] = 0xFE;
    cases.push_back({"type FE", type, "Unexpected type of analysis information."});
    std::vector<unsigned char> lengthField = good;
    // 0x0010 becomes 0x000F: all 16 bytes arrived, but the block claims fewer than the minimum.
    lengthField[3] = 0x0F;
    cases.push_back({"length field 15", lengthField, "Unexpected length of analysis information."});
    std::vector<unsigned char> checksum16 = good;
    // 0x40 becomes 0xC0, which adds bit 31, yet the block ends where the checksum length should
    // start.
    checksum16[4] = 0xC0;
    cases.push_back({"bit 31, 16 bytes", checksum16, "Unexpected length of analysis invormation for size field."});
    std::vector<unsigned char> checksum17 = checksum16;
    checksum17.push_back(0x00);
    cases.push_back({"bit 31, 17 bytes", checksum17, "Unexpected length of analysis invormation for size field."});
    std::vector<unsigned char> checksumLong = checksum16;
    // The checksum claims 5 bytes and 4 follow: it would end at 23 of 22.
    checksumLong.insert(checksumLong.end(), {0x00, 0x05, 1, 2, 3, 4});
    cases.push_back({"checksum past the end", checksumLong,
                     "Unexpected length of analysis invormation for size field."});
    // The peer's own length is believed only as far as its bytes arrived.
    std::vector<unsigned char> declaredLonger = good;
    declaredLonger[3] = 0x40;
    cases.push_back({"length field 64, 16 bytes", declaredLonger, "Unexpected length of analysis information."});
    std::vector<unsigned char> declaredMax = good;
    declaredMax[2] = 0xFF;
    declaredMax[3] = 0xFF;
    cases.push_back({"length field 65535, 16 bytes", declaredMax, "Unexpected length of analysis information."});
    // A checksum flag with a zero-length checksum, which could never be packed again.
    std::vector<unsigned char> checksumEmpty = checksum16;
    // 18 is 16 plus the length field, so the block length agrees and only the empty checksum is
    // left to refuse.
    checksumEmpty[3] = 18;
    checksumEmpty.insert(checksumEmpty.end(), {0x00, 0x00});
    cases.push_back({"bit 31, checksum length 0", checksumEmpty,
                     "Unexpected length of analysis invormation for size field."});
    // A checksum that runs past the block's own length, into bytes after it.
    std::vector<unsigned char> checksumPastBlock = checksum16;
    // With length 20 the block has room for 2 checksum bytes after offset 18, not the 4 claimed,
    // though all 4 arrived.
    checksumPastBlock[3] = 20;
    checksumPastBlock.insert(checksumPastBlock.end(), {0x00, 0x04, 1, 2, 3, 4});
    cases.push_back({"checksum past the block's length", checksumPastBlock,
                     "Unexpected length of analysis invormation for size field."});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            std::unique_ptr<KivdTransferFileAnalysisInfo> info(
                KivdTransferFileAnalysisInfo::createInstance(0xFF, c.block.data(), c.block.size()));
            ADD_FAILURE() << "accepted";
        } catch (const luzo::io::LuzoIOException& e) {
            // Many cases end in the same exception type, so the text tells which check refused the
            // block.
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }

    // A null pointer with a length is a caller's mistake and not a malformed block, hence the
    // other exception type.
    EXPECT_THROW(KivdTransferFileAnalysisInfo::createInstance(0xFF, nullptr, 16), luzo::_rt::LuzoIllegalStateException);

    // Bytes after the block are ignored without a checksum.
    std::vector<unsigned char> longer = good;
    longer.insert(longer.end(), {9, 9, 9, 9});
    std::unique_ptr<KivdTransferFileAnalysisInfo> accepted(
        KivdTransferFileAnalysisInfo::createInstance(0xFF, longer.data(), longer.size()));
    // The length reported is that of the 20 bytes handed in, not the 16 the block declares.
    EXPECT_EQ(accepted->getLength(), 20U);
    EXPECT_EQ(accepted->getChecksumPtr(), nullptr);
}

}  // namespace
