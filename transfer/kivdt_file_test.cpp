/*
 * Exercises transfer entries against real files, symlinks and in-memory peer records. A minimal
 * concrete entry stands in for a side's own class, so that the shared base behaviour can be tested
 * alone. The file-backed cases follow how size, link handling and attributes are derived from what
 * is on disk. The others cover the written position counter and the records received from the
 * peer, where presence, replacement and rejection of malformed input matter as much as the values.
 */
#include "transfer/kivdt_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "foundation/io/io_exceptions.h"
#include "foundation/rt/exceptions.h"
#include "protocol/session/records/kivd_exception.h"
#include "runtime/kiv_file.h"
#include "testing/kivp_log_capture.h"
#include "testing/temp_dir.h"
#include "transfer/session/kivd_transfer_file_analysis_info.h"

namespace {

using _kiv::_rt::KivFile;
using _kiv::driver::transfer::KivdtDirectory;
using _kiv::driver::transfer::KivdtFile;
using _kiv::driver::transfer::session::KivdTransferFileAnalysisInfo;

// The smallest side entry: state changes without a side's rules.
class Entry : public KivdtFile {
public:
    using KivdtFile::KivdtFile;
    uint8_t updateState(uint8_t state, uint8_t* previous) override { return _updateState(state, previous); }
    uint8_t updateState(uint8_t state, uint16_t reason, uint8_t* previous) override {
        return _updateState(state, reason, previous);
    }
};

class KivdtFileTest : public kiv_testing::TempDirTest {};

TEST_F(KivdtFileTest, SizeComesFromRegularFilesOnlyAndLinksKeptAsLinksHaveNone) {
    const std::string data = tmp.write("data.bin", std::string(1234, 'x'));
    const std::string link = tmp.file("link");
    ASSERT_EQ(::symlink(data.c_str(), link.c_str()), 0);
    const std::string dir = tmp.file("dir");
    ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);

    // keepLinks goes straight into the constructor, and the entry must report its negation as the
    // dereference setting.
    struct Case {
        std::string path;
        bool keepLinks;
        uint64_t size;
    };
    // The same link yields 1234 when followed to its target and 0 when kept as a link. The
    // directory and /dev/null also yield 0, because neither is a regular file whose length could
    // be sent.
    const Case cases[] = {{data, false, 1234}, {data, true, 1234}, {link, false, 1234},
                          {link, true, 0},     {dir, false, 0},    {"/dev/null", false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + (c.keepLinks ? " keepLinks" : ""));
        std::unique_ptr<KivFile> file(KivFile::createInstance(c.path));
        Entry entry("spec", file.get(), 7, 1, c.keepLinks, false, false, false);
        EXPECT_EQ(entry.getFileSize(), c.size);
        EXPECT_EQ(entry.isDereferenceSymlink(), !c.keepLinks);
        EXPECT_EQ(entry.getSequence(), 7U);
    }
    // This constructor reads the size from the file object, so a null one is refused at once.
    EXPECT_THROW(Entry("spec", nullptr, 1, 0, false, false, false, false), luzo::_rt::LuzoNullPointerException);

    // The other constructor has no file object: the size 99 is taken as given. Such an entry
    // refuses to be cloned.
    Entry given("remote/a", 99, 3, 0, true, false, true);
    EXPECT_EQ(given.length(), 99U);
    EXPECT_TRUE(given.isDirectoryEnter());
    EXPECT_TRUE(given.includesSourceDirectoryNameInSpecifier());
    EXPECT_THROW(given.createClone(), luzo::_rt::LuzoRuntimeException);
}

TEST_F(KivdtFileTest, DanglingLinkWithDereferenceIsReadAsTheLinkItself) {
    const std::string link = tmp.file("dangling");
    ASSERT_EQ(::symlink(tmp.file("nowhere").c_str(), link.c_str()), 0);
    std::unique_ptr<KivFile> file(KivFile::createInstance(link));
    Entry entry("dangling", file.get(), 1, 0, false, false, false, false);
    // Construction does not settle the missing target: the dereference setting stays on until the
    // attributes are read.
    ASSERT_TRUE(entry.isDereferenceSymlink());

    // Nothing read yet: the record cannot answer.
    try {
        entry.getMode();
        ADD_FAILURE() << "no failure";
    } catch (const _kiv::driver::KivdException& e) {
        EXPECT_EQ(e.getReason(), 0);
    }

    // Following the link fails because its target is absent, so the read falls back to the link's
    // own attributes and turns dereferencing off. The mode then describes a symlink.
    entry.readFileAttributes(0);
    EXPECT_FALSE(entry.isDereferenceSymlink());
    EXPECT_TRUE(entry.hasFileAttributes());
    EXPECT_TRUE(S_ISLNK(entry.getMode()));

    std::unique_ptr<KivFile> missing(KivFile::createInstance(tmp.file("missing")));
    Entry absent("missing", missing.get(), 2, 0, false, false, false, false);
    // With no link to fall back on, the failure reaches the caller and the dereference setting
    // keeps its value.
    EXPECT_THROW(absent.readFileAttributes(0), luzo::io::LuzoFileNotFoundException);
    EXPECT_TRUE(absent.isDereferenceSymlink());
}

TEST(KivdtFileWrittenPositionTest, SaturatesAtTheMaximumAndSaysSoOnce) {
    // The capture has to exist before the additions, since the report is made while they run.
    kiv_testing::KivpLogCapture log;
    Entry entry("big/file", 0, 1, 0, false, false, false);
    entry.addWrittenPosition(0x7FFFFFFFFFFFFF00LL);
    // The room left is 0xFF, so adding 0x200 would pass the signed 64-bit maximum by 0x101. The
    // position stops at the maximum instead of wrapping to a negative value.
    entry.addWrittenPosition(0x200);
    EXPECT_EQ(entry.getWrittenPosition(), 0x7FFFFFFFFFFFFFFFLL);
    // Further additions at the maximum, even of zero, must neither move the position nor log
    // again.
    entry.addWrittenPosition(1);
    entry.addWrittenPosition(0);
    EXPECT_EQ(entry.getWrittenPosition(), 0x7FFFFFFFFFFFFFFFLL);
    int reports = 0;
    for (const std::string& line : log.taken()) {
        if (line.find("A written position of a file 'big/file' is reached to the maximum.") != std::string::npos) {
            ++reports;
        }
    }
    EXPECT_EQ(reports, 1);

    Entry small("s", 0, 2, 0, false, false, false);
    small.addWrittenPosition(10);
    // A negative amount is refused before the position is touched, so it stays at 10.
    EXPECT_THROW(small.addWrittenPosition(-1), luzo::_rt::LuzoIllegalArgumentException);
    EXPECT_EQ(small.getWrittenPosition(), 10);
}

TEST(KivdtFileCounterpartTest, PeerRecordsAreRequiredAndReplacedWhole) {
    Entry entry("a", 10, 1, 0, false, false, false);
    EXPECT_FALSE(entry.hasCounterFileAttributes());
    EXPECT_THROW(entry.getCounterFileMode(), luzo::_rt::LuzoIllegalStateException);
    EXPECT_THROW(entry.getCounterFileAnalysisInformationChecksumLength(), luzo::_rt::LuzoIllegalStateException);

    // A size of -1 is stored as it comes. Presence is therefore asked through hasCounterFileStat,
    // not read from the value.
    entry.setCounterFileStat(-1, 1700000000);
    EXPECT_TRUE(entry.hasCounterFileStat());
    EXPECT_EQ(entry.getCounterSize(), -1);

    const unsigned char values[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const unsigned char digest[3] = {7, 8, 9};
    std::unique_ptr<KivdTransferFileAnalysisInfo> block(
        KivdTransferFileAnalysisInfo::createByLoadAnalysisInfo(0xC0000000U, values, digest, 3));
    // The block travels as type, length and raw bytes, the form in which the setter parses it. The
    // three digest bytes and twelve item bytes must come out unchanged.
    entry.setCounterFileAnalysisInformation(block->getType(), static_cast<uint16_t>(block->getLength()),
                                            block->getBufferPtr());
    ASSERT_EQ(entry.getCounterFileAnalysisInformationChecksumLength(), 3);
    EXPECT_EQ(entry.getCounterFileAnalysisInformationChecksumPtr()[2], 9);
    unsigned char out[12] = {};
    entry.queryCounterFileAnalysisInformationItemChanges(out);
    EXPECT_EQ(out[11], 12);

    // A malformed block leaves no block behind, not the previous one.
    const unsigned char bad[4] = {0, 0xFF, 0, 4};
    EXPECT_THROW(entry.setCounterFileAnalysisInformation(0xFF, 4, bad), luzo::io::LuzoIOException);
    EXPECT_FALSE(entry.hasCounterFileAnalysisInformation());

    // The peer's attribute record is read back whole-second, from its bytes or from a record read.
    using luzo::io::LuzoFileAttributes;
    // The 999 nanoseconds are there to be lost: the checks below expect tv_nsec to be 0.
    const struct timespec modified {1600000000, 999};
    std::unique_ptr<LuzoFileAttributes> record(LuzoFileAttributes::createByLoadAttributes(
        LuzoFileAttributes::FLAG_MODE | LuzoFileAttributes::FLAG_UID | LuzoFileAttributes::FLAG_GID |
            LuzoFileAttributes::FLAG_MTIME,
        0100640, 1001, 1002, nullptr, &modified, nullptr, 0, 0, false, nullptr, 0, nullptr, 0));
    for (int fromBytes = 0; fromBytes < 2; ++fromBytes) {
        Entry peer("p", 1, 1, 0, false, false, false);
        if (fromBytes != 0) {
            peer.setCounterFileAttributes(record->getType(), static_cast<uint16_t>(record->getLength()),
                                          record->getBufferPtr());
        } else {
            peer.setCounterFileAttributes(*record);
        }
        ASSERT_TRUE(peer.hasCounterFileAttributes());
        EXPECT_EQ(peer.getCounterFileMode(), 0100640);
        EXPECT_EQ(peer.getCounterFileUID(), 1001u);
        EXPECT_EQ(peer.getCounterFileGID(), 1002u);
        // Both fields start at 1, so the checks fail if either is left unwritten.
        struct timespec time {1, 1};
        EXPECT_EQ(peer.getCounterFileMTime(&time), 1600000000);
        EXPECT_EQ(time.tv_sec, 1600000000);
        EXPECT_EQ(time.tv_nsec, 0);
        EXPECT_THROW(peer.getCounterFileMTime(nullptr), luzo::_rt::LuzoIllegalArgumentException);
        // A malformed record raises and leaves the values that were there.
        EXPECT_THROW(peer.setCounterFileAttributes(0xFF, 4, bad), luzo::io::LuzoIOException);
        EXPECT_EQ(peer.getCounterFileUID(), 1001u);
    }
    // A record that carries no attributes is refused, and the entry still reports having none.
    LuzoFileAttributes none;
    EXPECT_THROW(entry.setCounterFileAttributes(none), luzo::_rt::LuzoIllegalStateException);
    EXPECT_FALSE(entry.hasCounterFileAttributes());
}

TEST_F(KivdtFileTest, DirectoryClonesAreIndependent) {
    std::unique_ptr<KivdtDirectory> original(new KivdtDirectory(tmp.path()));
    std::unique_ptr<KivdtDirectory> clone(original->createClone());
    // The original goes first, so a clone that borrowed its path or state would fail the checks
    // below.
    original.reset();
    EXPECT_EQ(clone->getPath(), tmp.path());
    EXPECT_TRUE(clone->isDirectory(false));
}

}  // namespace
