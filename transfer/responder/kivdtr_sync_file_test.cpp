/*
 * Checks the delayed deletion list from one record up to the whole file on disk. The first tests
 * fix the exact bytes of a record, its reading, its refusal when malformed and the state changes
 * of an entry. The fixture tests then run the list through its life: create, export, fixExport,
 * import to the end, close. They also cover two lists at once, several writing threads, file
 * modes, a planted link and homes that cannot be used. Short tests of the sequence generator and
 * the file result close the file. Each list test works in a temporary directory of its own.
 */
#include "transfer/responder/kivdtr_sync_file.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "driver/kivd_manager.h"
#include "foundation/io/io_exceptions.h"
#include "foundation/rt/exceptions.h"
#include "protocol/session/records/kivd_exception.h"
#include "runtime/kiv_file.h"
#include "testing/kiv_scoped_environment.h"
#include "testing/temp_dir.h"
#include "transfer/responder/kivdr_transfer_file_result.h"
#include "transfer/responder/kivdtr_delayed_deletion_list.h"
#include "transfer/responder/kivdtr_file_sequence_generator.h"

namespace {

using _kiv::driver::transfer::responder::KivdrTransferDelayedDeleteFiles;
using _kiv::driver::transfer::responder::KivdrTransferFileResult;
using _kiv::driver::transfer::responder::KivdtrFileSequenceGenerator;
using _kiv::driver::transfer::responder::KivdtrSyncFile;

// A manager that only answers whether a directory may be created.
class MkdirsManager : public _kiv::driver::KivdManager {
public:
    // The one answer that varies: true lets the list create its directory, false plays a refusal
    // by the access rules. The other overrides do nothing or return fixed values, just to make the
    // class concrete.
    explicit MkdirsManager(bool allowed) : allowed_(allowed) {}
    void notifyBegin() override {}
    void notifyCompleted() override {}
    void notifyFailure(unsigned short) override {}
    void onModuleFinished(unsigned char, unsigned char, _kiv::driver::KivdModuleState&) override {}
    uint64_t getInitialHeaderBlockSize() const override { return 0; }
    uint64_t getMaximumHeaderBlockSize() const override { return 0; }
    bool isAvailableForInteraction() const override { return false; }
    bool isUsingSessionSecurity() const override { return false; }
    bool isUsingPrivilegeSeparation() const override { return false; }
    // The reason argument is left untouched, so the reason the tests see in the exception does not
    // come from here.
    bool acquireMkdirs(_kiv::_rt::KivFile&, DOC_RJT_REASON&) override { return allowed_; }

protected:
    bool _abortRequestReset(unsigned short) override { return true; }
    void _onAbortCompleted() override {}
    void _onAbortSet() override {}

private:
    bool allowed_;
};

// Builds an entry in a given state without going through updateState, so any state and reason can
// be set up, even pairs a real run would not reach.
std::unique_ptr<KivdtrSyncFile> makeEntry(const std::string& path, uint32_t sequence, const std::string& specifier,
                                          uint8_t state, uint16_t reason) {
    // createInstance takes over the new file object, so nothing else here has to delete it.
    std::unique_ptr<KivdtrSyncFile> entry(
        KivdtrSyncFile::createInstance(_kiv::_rt::KivFile::createInstance(path), sequence, specifier));
    entry->_setStateAndReason(state, reason);
    return entry;
}

// A stream over the given text, closed on destruction.
struct Stream {
    explicit Stream(const std::string& text) : file(std::tmpfile()) {
        std::fputs(text.c_str(), file);
        // Needed between writing and reading on one stream; it also puts the position back to the
        // first line.
        std::rewind(file);
    }
    ~Stream() { std::fclose(file); }
    FILE* file;
};

TEST(KivdtrSyncFileTest, RecordIsThePackedBlockInOneBase64LineWithCrLf) {
    const std::string block = KivdtrSyncFile::encodeRecord(7, 2, 0xA001, "/d/x", "x");
    // Reads as sequence 7, state 2, the zero byte, reason 0xA001 as 01 A0, path length 4, "/d/x",
    // specifier length 1 and "x": 17 bytes. Comparing bytes and not decoded fields catches a
    // change of layout made on both sides at once.
    const unsigned char expected[] = {0x07, 0x00, 0x00, 0x00, 0x02, 0x00, 0x01, 0xA0, 0x04,
                                      0x00, '/',  'd',  '/',  'x',  0x01, 0x00, 'x'};
    ASSERT_EQ(block.size(), sizeof(expected));
    EXPECT_EQ(0, std::memcmp(block.data(), expected, sizeof(expected)));

    auto entry = makeEntry("/d/x", 7, "x", 2, 0xA001);
    FILE* out = std::tmpfile();
    entry->_export(out);
    std::rewind(out);
    // 24 Base64 characters, CR, LF and the terminator make 27 bytes, so the buffer holds the whole
    // line.
    char line[64] = {};
    ASSERT_NE(std::fgets(line, sizeof(line), out), nullptr);
    std::fclose(out);
    EXPECT_STREQ(line, "BwAAAAIAAaAEAC9kL3gBAHg=\r\n");
}

TEST(KivdtrSyncFileTest, ImportRestoresEveryFieldAndSkipsBlankLines) {
    // Starts with a CR LF line and a bare LF line and ends in another blank one: the first import
    // has to pass two blank lines, and the second finds only a blank line and then the end, which
    // gives null.
    Stream stream("\r\n\nBwAAAAIAAaAEAC9kL3gBAHg=\r\n\r\n");
    std::unique_ptr<KivdtrSyncFile> entry(KivdtrSyncFile::createInstanceByImport(stream.file));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->getSequence(), 7U);
    EXPECT_EQ(entry->getState(), 2);
    EXPECT_EQ(entry->getReason(), 0xA001);
    EXPECT_EQ(entry->getPath(), "/d/x");
    EXPECT_EQ(entry->getSpecifier(), "x");
    EXPECT_EQ(KivdtrSyncFile::createInstanceByImport(stream.file), nullptr);

    // A stream with no data at all must give null too, not an exception.
    Stream empty("");
    EXPECT_EQ(KivdtrSyncFile::createInstanceByImport(empty.file), nullptr);
}

TEST(KivdtrSyncFileTest, MalformedRecordsAreRefusedWithoutReadingPastTheBlock) {
    // The first two cases change only a length byte of the good record. After the path length 7
    // bytes remain, so 9 fails; after the specifier length 1 byte remains, so 5 fails. "BwAAAAI="
    // decodes to 5 bytes, which end after the state.
    const struct {
        const char* what;
        const char* line;
    } cases[] = {
        {"path length 9 passes the block", "BwAAAAIAAaAJAC9kL3gBAHg=\r\n"},
        {"specifier length 5 passes the block", "BwAAAAIAAaAEAC9kL3gFAHg=\r\n"},
        {"block ends inside the fixed fields", "BwAAAAI=\r\n"},
        {"not Base64", "Bw*AAAI=\r\n"},
        {"length not a multiple of four", "BwAAAAIAA\r\n"},
    };
    for (const auto& c : cases) {
        Stream stream(c.line);
        // The delete frees the entry should the import wrongly succeed, so a failing case does not
        // leak as well.
        EXPECT_THROW(delete KivdtrSyncFile::createInstanceByImport(stream.file), luzo::_rt::LuzoStdException)
            << c.what;
    }
}

TEST(KivdtrSyncFileTest, TextsOverSixteenBitsAreRefusedAndNothingIsWritten) {
    // The path is 3 + 65536 = 65539 bytes long, over the limit of 65535, while the specifier is
    // short, so the path alone causes the refusal.
    auto entry = makeEntry("/d/" + std::string(0x10000, 'a'), 1, "a", 0, 0);
    FILE* out = std::tmpfile();
    EXPECT_THROW(entry->_export(out), luzo::_rt::LuzoIllegalArgumentException);
    // The position is still 0 because the block is built, and refused, before the first write.
    EXPECT_EQ(std::ftell(out), 0);
    std::fclose(out);
    EXPECT_THROW(KivdtrSyncFile::createInstance(nullptr, 1, "a"), luzo::_rt::LuzoNullPointerException);
}

TEST(KivdtrSyncFileTest, UpdateStateKeepsReasonAndReportsPrevious) {
    auto entry = makeEntry("/d/x", 3, "x", 0, 0);
    // Starts at a value the entry does not have, so the check below proves that updateState wrote
    // it.
    uint8_t previous = 0xFF;
    EXPECT_EQ(entry->updateState(1, &previous), 1);
    EXPECT_EQ(previous, 0);
    // The second form sets the state and the reason together and again reports the state it
    // replaced, here the 1 set above.
    EXPECT_EQ(entry->updateState(254, 0xA00C, &previous), 254);
    EXPECT_EQ(previous, 1);
    EXPECT_EQ(entry->getReason(), 0xA00C);
}

class KivdrTransferDelayedDeleteFilesTest : public kiv_testing::TempDirTest {};

TEST_F(KivdrTransferDelayedDeleteFilesTest, EntriesComeBackInOrderWithStateAndReasonAndCloseRemovesTheList) {
    MkdirsManager manager(true);
    // The directory does not exist yet, nor does its parent "home", so creating the list has to
    // make both.
    const std::string directory = tmp.file("home/.kiv");
    std::unique_ptr<KivdrTransferDelayedDeleteFiles> list(
        KivdrTransferDelayedDeleteFiles::createInstance(directory, manager));
    const std::string path = list->getPath();
    EXPECT_EQ(path, directory + "/.sync.delayed_delete." + std::to_string(getpid()));

    // States and reasons differ between the two entries, and the second name holds a space, so
    // mixed-up fields or a path split at a blank would show.
    auto first = makeEntry(tmp.file("dst/a"), 0x80000001, "a", 18, 0x2C0C);
    auto second = makeEntry(tmp.file("dst/b c"), 0x80000002, "b c", 33, 0);
    list->_export(first.get());
    list->_export(second.get());
    EXPECT_THROW(list->_export(nullptr), luzo::_rt::LuzoNullPointerException);
    // The list has two phases, writing and reading. Importing before fixExport is an error, as is
    // exporting after it, which is tested below.
    EXPECT_THROW(list->createByImport(), luzo::_rt::LuzoIllegalStateException);

    list->fixExport();
    EXPECT_TRUE(list->isImporting());
    EXPECT_THROW(list->_export(first.get()), luzo::_rt::LuzoIllegalStateException);
    // Goes through the entries in the order of their export: the list is read from front to back
    // and does not sort.
    for (const auto* expected : {first.get(), second.get()}) {
        std::unique_ptr<KivdtrSyncFile> back(list->createByImport());
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->getSequence(), expected->getSequence());
        EXPECT_EQ(back->getState(), expected->getState());
        EXPECT_EQ(back->getReason(), expected->getReason());
        EXPECT_EQ(back->getPath(), expected->getPath());
        EXPECT_EQ(back->getSpecifier(), expected->getSpecifier());
    }
    // Null marks the end of the list, not an error; the list is still open at this point and close
    // is a step of its own.
    EXPECT_EQ(list->createByImport(), nullptr);

    list->close();
    EXPECT_TRUE(list->isClosed());
    struct stat st {};
    // lstat fails once the name is gone; unlike stat it would also find a dangling link left
    // there.
    EXPECT_NE(::lstat(path.c_str(), &st), 0);
    EXPECT_THROW(list->createByImport(), luzo::_rt::LuzoIllegalStateException);
}

TEST_F(KivdrTransferDelayedDeleteFilesTest, ListNotReadToItsEndStaysOnDisk) {
    MkdirsManager manager(true);
    std::string path;
    {
        // The inner block destroys the list with neither fixExport nor close, so the file can be
        // examined once its stream is finished.
        std::unique_ptr<KivdrTransferDelayedDeleteFiles> list(
            KivdrTransferDelayedDeleteFiles::createInstance(tmp.path(), manager));
        path = list->getPath();
        auto entry = makeEntry(tmp.file("x"), 5, "x", 0, 0);
        list->_export(entry.get());
    }
    // 12 fixed bytes, the path and the one-byte specifier. Base64 turns each started group of 3
    // bytes into 4 characters, and CR LF adds 2: a 17-byte block would give 19 / 3 * 4 + 2 = 26.
    const size_t block = 12 + tmp.file("x").size() + 1;
    EXPECT_EQ(kiv_testing::TempDir::read(path).size(), (block + 2) / 3 * 4 + 2);
}

// Sessions of one serving process run at once: two lists in one home, written side by side, each
// read back only its own entries (one name for both truncated and mixed them).
TEST_F(KivdrTransferDelayedDeleteFilesTest, TwoListsOpenAtOnceInOneProcessKeepTheirOwnEntries) {
    MkdirsManager manager(true);
    const std::string directory = tmp.file("home/.kiv");
    const std::string plain = directory + "/.sync.delayed_delete." + std::to_string(getpid());
    std::unique_ptr<KivdrTransferDelayedDeleteFiles> first(
        KivdrTransferDelayedDeleteFiles::createInstance(directory, manager));
    std::unique_ptr<KivdrTransferDelayedDeleteFiles> second(
        KivdrTransferDelayedDeleteFiles::createInstance(directory, manager));
    EXPECT_EQ(first->getPath(), plain);
    // The process id alone would give both lists the same name, so the second one open at the same
    // time gets a number added.
    EXPECT_EQ(second->getPath(), plain + ".1");
    auto a = makeEntry(tmp.file("dst/a"), 1, "a", 0, 0);
    auto b = makeEntry(tmp.file("dst/b"), 2, "b", 0, 0);
    // Both lists are open and written before either is read; done one after the other, the test
    // could not show that they share a file.
    first->_export(a.get());
    second->_export(b.get());
    first->fixExport();
    second->fixExport();
    for (const auto& [list, expected] :
         {std::pair{first.get(), std::string("a")}, std::pair{second.get(), std::string("b")}}) {
        std::unique_ptr<KivdtrSyncFile> back(list->createByImport());
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->getSpecifier(), expected);
        // The end after one record shows that the other list's entry did not land here as well.
        EXPECT_EQ(list->createByImport(), nullptr);
    }
    // A closed list gives its name back.
    first->close();
    std::unique_ptr<KivdrTransferDelayedDeleteFiles> third(
        KivdrTransferDelayedDeleteFiles::createInstance(directory, manager));
    // The plain name is free again although the second list is still open under ".1", so a name is
    // given back list by list.
    EXPECT_EQ(third->getPath(), plain);
    second->close();
    third->close();
}

// The answers that put entries on the list come from several threads at once: every record comes
// back whole (two writers interleaved a record and its line end, and the list read as not Base64).
TEST_F(KivdrTransferDelayedDeleteFilesTest, RecordsAppendedFromSeveralThreadsAtOnceComeBackWhole) {
    MkdirsManager manager(true);
    std::unique_ptr<KivdrTransferDelayedDeleteFiles> list(
        KivdrTransferDelayedDeleteFiles::createInstance(tmp.file("home/.kiv"), manager));
    constexpr uint32_t THREADS = 8;
    constexpr uint32_t EACH = 400;
    std::vector<std::thread> writers;
    for (uint32_t t = 0; t < THREADS; ++t) {
        // The thread number is captured by value, since the loop changes t while the threads run;
        // list is captured by reference and outlives them because they are joined below.
        writers.emplace_back([&, t] {
            for (uint32_t i = 0; i < EACH; ++i) {
                // Gives each record a number of its own from 1 to 3200: the last thread ends at 7
                // * 400 + 399 + 1. The name is built from it, so a record made of two halves would
                // not match itself.
                const uint32_t sequence = t * EACH + i + 1;
                const std::string name = "e" + std::to_string(sequence);
                auto entry = makeEntry(tmp.file("dst/" + name), sequence, name, 0, 0);
                list->_export(entry.get());
            }
        });
    }
    // The writers must have finished before fixExport, as an export after it throws.
    for (std::thread& writer : writers) writer.join();
    list->fixExport();
    std::set<uint32_t> seen;
    for (;;) {
        std::unique_ptr<KivdtrSyncFile> back;
        // Says how many records were read before a broken line, which helps find where two writers
        // met.
        ASSERT_NO_THROW(back.reset(list->createByImport())) << "after " << seen.size() << " records";
        if (back == nullptr) break;
        EXPECT_EQ(back->getSpecifier(), "e" + std::to_string(back->getSequence()));
        seen.insert(back->getSequence());
    }
    // A set drops repeated numbers, so the full size means that no record was lost or replaced by
    // a copy of another.
    EXPECT_EQ(seen.size(), THREADS * EACH);
    // exportUnlessReading answers false here, where _export would throw IllegalState.
    EXPECT_FALSE(list->exportUnlessReading(makeEntry(tmp.file("dst/late"), 9999, "late", 0, 0).get()))
        << "a list being read takes no more";
    list->close();
}

// The list names the user's files: only its owner reads it, and a link planted where it goes is
// refused with a word, never written through.
TEST_F(KivdrTransferDelayedDeleteFilesTest, TheListIsTheOwnersAndAPlantedLinkIsNotFollowed) {
    MkdirsManager manager(true);
    const std::string directory = tmp.file("home/.kiv");
    {
        std::unique_ptr<KivdrTransferDelayedDeleteFiles> list(
            KivdrTransferDelayedDeleteFiles::createInstance(directory, manager));
        struct stat st {};
        // Read while the list is open, because close removes the file.
        ASSERT_EQ(::lstat(list->getPath().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        // Frees the plain name, so the link below is planted exactly where the next list will go.
        list->close();
    }
    const std::string target = tmp.write("elsewhere/victim", "keep me\n");
    const std::string planted = directory + "/.sync.delayed_delete." + std::to_string(getpid());
    ASSERT_EQ(::symlink(target.c_str(), planted.c_str()), 0);
    try {
        // The delete only matters if the call wrongly returns a list.
        delete KivdrTransferDelayedDeleteFiles::createInstance(directory, manager);
        FAIL() << "the list was opened through the link";
    } catch (const luzo::io::LuzoFileNotFoundException& e) {
        EXPECT_NE(std::string(e.what()).find("symbolic link"), std::string::npos) << e.what();
    }
    // The link's target must be unchanged: opening it for writing with truncation would already
    // have emptied it.
    EXPECT_EQ(kiv_testing::TempDir::read(target), "keep me\n");
}

TEST_F(KivdrTransferDelayedDeleteFilesTest, DirectoryRefusedByTheAccessRulesIsNotCreated) {
    MkdirsManager manager(false);
    const std::string directory = tmp.file("refused/.kiv");
    try {
        delete KivdrTransferDelayedDeleteFiles::createInstance(directory, manager);
        FAIL() << "the list was created";
    } catch (const _kiv::driver::KivdException& e) {
        // The same reason is expected here and for the blocked directory below, so this code does
        // not tell the two causes apart.
        EXPECT_EQ(e.getReason(), 0xBFFB);
    }
    struct stat st {};
    // Looks at the parent, not at the list's directory, so a directory made before the refusal
    // would be noticed.
    EXPECT_NE(::lstat(tmp.file("refused").c_str(), &st), 0);

    // A directory that cannot be made (a file is in the way) fails the same way.
    MkdirsManager allowing(true);
    tmp.write("plain", "");
    try {
        delete KivdrTransferDelayedDeleteFiles::createInstance(tmp.file("plain/.kiv"), allowing);
        FAIL() << "the list was created";
    } catch (const _kiv::driver::KivdException& e) {
        EXPECT_EQ(e.getReason(), 0xBFFB);
    }
}

// A user without a usable home (a service account whose home does not exist, a home that is
// a file) still gets delayed deletions: the list goes to a private directory of its own under
// TMPDIR, which leaves with the list. A refusal by the access rules still fails.
TEST_F(KivdrTransferDelayedDeleteFilesTest, AHomeThatCannotHoldTheListGivesWayToAPrivateDirectory) {
    const std::string temporary = tmp.file("tmp");
    ASSERT_EQ(::mkdir(temporary.c_str(), 0755), 0);
    // The trailing slash is deliberate: the prefix checked below has a single slash, so the code
    // must not simply join the two. ScopedEnvironment limits the setting to this test.
    const kiv_testing::ScopedEnvironment tmpdir("TMPDIR", temporary + "/");
    tmp.write("plain", "");
    // Names in a directory without "." and ".."; a directory that cannot be opened also gives an
    // empty result, so the test makes the directory first with an ASSERT.
    const auto entriesOf = [](const std::string& path) {
        std::vector<std::string> names;
        if (DIR* directory = ::opendir(path.c_str())) {
            while (const dirent* e = ::readdir(directory)) {
                if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") {
                    names.push_back(e->d_name);
                }
            }
            ::closedir(directory);
        }
        return names;
    };
    // An empty home, a home below a plain file, and one that is merely missing. Only the last can
    // be created, so only it must hold the list itself.
    std::vector<std::string> homes {std::string(), tmp.file("plain/.kiv"), tmp.file("missing/.kiv")};
    // A home the user may not write to; root writes everywhere.
    if (::geteuid() != 0) {
        ASSERT_EQ(::mkdir(tmp.file("locked").c_str(), 0555), 0);
        homes.push_back(tmp.file("locked/home/.kiv"));
    }
    MkdirsManager allowing(true);
    for (const std::string& home : homes) {
        SCOPED_TRACE(home);
        const bool usable = home == tmp.file("missing/.kiv");
        std::unique_ptr<KivdrTransferDelayedDeleteFiles> list(
            KivdrTransferDelayedDeleteFiles::createInstanceOrPrivate(home, allowing));
        const std::string path = list->getPath();
        const std::string directory = path.substr(0, path.rfind('/'));
        if (usable) {
            EXPECT_EQ(directory, home);
            EXPECT_TRUE(entriesOf(temporary).empty());
        } else {
            // rfind with position 0 tests for a prefix: the rest of the private directory's name
            // is not fixed, so only its beginning can be compared.
            EXPECT_EQ(directory.rfind(temporary + "/kiv-delayed-delete.", 0), 0U) << directory;
            struct stat st {};
            ASSERT_EQ(::lstat(directory.c_str(), &st), 0);
            // Only the owner may enter the private directory, matching the 0600 of the list file.
            EXPECT_EQ(st.st_mode & 0777, 0700u);
        }
        // The list must work the same in either place, so every home goes through the full export
        // and import.
        auto entry = makeEntry(tmp.file("dst/a"), 0x80000001, "a", 18, 0x2C0C);
        list->_export(entry.get());
        list->fixExport();
        std::unique_ptr<KivdtrSyncFile> back(list->createByImport());
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->getSpecifier(), "a");
        list->close();
        // After close neither the list nor its private directory may remain under TMPDIR.
        EXPECT_TRUE(entriesOf(temporary).empty());
    }
    MkdirsManager refusing(false);
    // A refusal by the access rules must not be sidestepped by the private directory, so it still
    // throws and, as the next check shows, leaves nothing behind.
    EXPECT_THROW(delete KivdrTransferDelayedDeleteFiles::createInstanceOrPrivate(tmp.file("refused/.kiv"), refusing),
                 _kiv::driver::KivdException);
    EXPECT_TRUE(entriesOf(temporary).empty());
}

TEST(KivdtrFileSequenceGeneratorTest, SequencesHaveBit31SetAndWrapToTheFirst) {
    KivdtrFileSequenceGenerator generator;
    EXPECT_EQ(generator.next(), 0x80000001U);
    EXPECT_EQ(generator.next(), 0x80000002U);
    // The clone goes on from the count reached, not from the start: after two values it gives the
    // third.
    std::unique_ptr<KivdtrFileSequenceGenerator> clone(generator.createClone());
    EXPECT_EQ(clone->next(), 0x80000003U);

    // The wrap rule over a short counter range: after the maximum comes the first value again.
    generator.reset(3, KivdtrFileSequenceGenerator::PREFIX_);
    const unsigned int expected[] = {0x80000001, 0x80000002, 0x80000003, 0x80000001};
    for (unsigned int value : expected) {
        EXPECT_EQ(generator.next(), value);
    }
}

TEST(KivdrTransferFileResultTest, MatchesByteForByteAndCopiesBothFields) {
    KivdrTransferFileResult result("a/b", 0x2C0C);
    EXPECT_TRUE(result.matches("a/b"));
    // Neither a trailing slash nor a change of case is smoothed over; the specifier must be the
    // same text.
    EXPECT_FALSE(result.matches("a/b/"));
    EXPECT_FALSE(result.matches("A/b"));
    KivdrTransferFileResult copy;
    // A default result carries reason 0, so the later check proves that the assignment copied the
    // reason.
    EXPECT_EQ(copy.getReason(), 0);
    copy = result;
    EXPECT_EQ(copy.getSpecifier(), "a/b");
    EXPECT_EQ(copy.getReason(), 0x2C0C);
}

}  // namespace
