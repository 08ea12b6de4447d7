/*
 * Checks the byte count, the final report and the type check of the working map with real entries
 * in a temporary directory. The fixture builds entries directly in a wanted state, the tests put
 * them into a map, and a recording listener turns the report's calls into text lines to compare.
 * Entries still in a map when a test ends are released by the map's destructor, so a test releases
 * only what it has removed.
 */
#include "transfer/responder/kivdtr_working_file_map.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "testing/temp_dir.h"
#include "testing/transfer/responder/kivdtr_test_support.h"
#include "transfer/responder/kivdtr_destination_tree.h"
#include "transfer/responder/kivdtr_file.h"

namespace {

using ::_kiv::driver::transfer::responder::KivdtrDestinationTree;
using ::_kiv::driver::transfer::responder::KivdtrFile;
using ::_kiv::driver::transfer::responder::KivdtrWorkingFileMap;

// Shares one destination tree among the entries of a test and records the listener's calls in
// output_, which has to be cleared between two reports whose lines are compared.
class KivdtrWorkingFileMapTest : public kiv_testing::TempDirTest {
protected:
    // A new entry for "<name>" under the tree, with one hold (the map's once put).
    KivdtrFile* entry(unsigned int sequence, const std::string& name, uint64_t size, uint8_t state) {
        KivdtrFile* file = KivdtrFile::createInstance(name, size, sequence, "", "~", "", false, nullptr, 0, false,
                                                      false, true, false, false, 0, tree_, nullptr);
        file->setPath(tmp.path() + "/" + name, "", true, 0, true, 0, false, false, false, false, "", false);
        // Sets the state directly, so a test can start from any state without a transfer that
        // leads there. The reason is 0 until a test sets another.
        file->_setStateAndReason(state, 0);
        return file;
    }

    std::shared_ptr<KivdtrDestinationTree> tree_ = std::make_shared<KivdtrDestinationTree>(tmp.path());
    kivdtr_test::RecordingOutputListener output_;
};

TEST_F(KivdtrWorkingFileMapTest, RemovalTakesOutTheBytesStillToReceive) {
    KivdtrWorkingFileMap map;
    map.setCapacity(10000);
    KivdtrFile* file = entry(0x80000001, "a", 1000, KivdtrFile::STATE_WRITE_STARTED_);
    // The map counts the full size at this point, since nothing has been received yet.
    ASSERT_TRUE(map.put(file->getSequence(), file, nullptr));
    EXPECT_EQ(map.getCurrentBytes(), 1000U);
    EXPECT_EQ(file->addAmountReceivedInFileSize(300), 300U);
    // 1000 less 300 leaves 700 remaining, and remove takes out exactly that part.
    ASSERT_EQ(map.remove(file->getSequence()), file);
    EXPECT_EQ(map.getCurrentBytes(), 300U);  // the 700 bytes that will not come any more are gone
    map.removeAmount(1000);                   // more than is counted: clamped at 0
    EXPECT_EQ(map.getCurrentBytes(), 0U);
    // remove handed over the map's hold, so the test must give it back; the map's destructor no
    // longer knows this entry.
    file->release();

    // Null is refused with its own exception, ahead of the check for the kind of entry.
    EXPECT_THROW(map.put(1, nullptr, nullptr), luzo::_rt::LuzoNullPointerException);
}

// One entry for each branch of the report, put in sequence order so that the expected lines follow
// the same order.
TEST_F(KivdtrWorkingFileMapTest, DumpWritesOneRecordPerStateAndTheUnexpectedTerminationReason) {
    KivdtrWorkingFileMap map;
    map.setCapacity(~0ULL);
    struct Case {
        unsigned int sequence;
        uint8_t state;
        uint64_t acknowledged;
    };
    const Case cases[] = {
        {1, KivdtrFile::STATE_CONFIRMING_, 0},     // not yet answered: nothing
        {2, KivdtrFile::STATE_FINISHED_, 0},       // OK
        {3, KivdtrFile::STATE_REJECTED_, 0},       // OK or NG by its reason
        {4, KivdtrFile::STATE_ERROR_, 0},          // NG
        {5, KivdtrFile::STATE_WRITE_STARTED_, 7},  // acknowledged by the peer: ST
        {6, KivdtrFile::STATE_ACCEPTED_, 0},       // SW
    };
    for (const Case& c : cases) {
        KivdtrFile* file = entry(c.sequence, "f" + std::to_string(c.sequence), 10, c.state);
        file->setAcknowledgeSequence(c.acknowledged);
        // entry() leaves the reason at 0, which would be reported as OK; a failure reason is
        // needed to reach the NG branch.
        if (c.state == KivdtrFile::STATE_REJECTED_) {
            file->_setStateAndReason(c.state, 0x8001);
        }
        ASSERT_TRUE(map.put(c.sequence, file, nullptr));
    }
    // The reason becomes 0x9FFC at the first entry already, as one still confirming is unfinished
    // although it writes no line.
    EXPECT_EQ(map.dumpFilesRemaining(0, &output_), 0x9FFC);
    const std::string p = tmp.path() + "/f";
    EXPECT_EQ(output_.lines(), (std::vector<std::string>{
                                   "completed OK 0 2 " + p + "2",
                                   "rejected NG 8001 3 " + p + "3",
                                   "error NG 0 4 " + p + "4",
                                   "waiting ST 5 " + p + "5",
                                   "waiting SW 6 " + p + "6",
                               }));
    // The report leaves the entries in the map, so the second call walks the same six again.
    output_.clear();
    // A reason of the run's own is kept.
    EXPECT_EQ(map.dumpFilesRemaining(0xA003, &output_), 0xA003);
    EXPECT_THROW(map.dumpFilesRemaining(0, nullptr), luzo::_rt::LuzoNullPointerException);

    KivdtrWorkingFileMap empty;
    // With no entries the given reason comes back as it is.
    EXPECT_EQ(empty.dumpFilesRemaining(0x1234, &output_), 0x1234);
}

// After an abort the last chunks still finish entries while the report runs: the one finished
// here, between the report's first and second entry, is taken out and freed.
TEST_F(KivdtrWorkingFileMapTest, DumpOutlivesAnEntryFinishedWhileItRuns) {
    // Lets the test act in the middle of a report, at a point where exactly one record has been
    // written.
    class FinishingOutput : public kivdtr_test::RecordingOutputListener {
    public:
        std::function<void()> onFirst;
        void onFileWaiting(uint32_t index, uint32_t sequence, const std::string& result, const std::string& path,
                           const std::string& normalized, const std::string& specifier, bool enter,
                           bool exit) override {
            RecordingOutputListener::onFileWaiting(index, sequence, result, path, normalized, specifier, enter, exit);
            // Fires for the first entry only, so the second is removed before the report reaches
            // it.
            if (sequence == 1 && onFirst) {
                onFirst();
            }
        }
    } output;
    KivdtrWorkingFileMap map;
    map.setCapacity(~0ULL);
    for (unsigned int sequence : {1U, 2U}) {
        ASSERT_TRUE(map.put(sequence, entry(sequence, "f" + std::to_string(sequence), 10, KivdtrFile::STATE_ACCEPTED_),
                            nullptr));
    }
    // remove takes the map's lock, so this works only because the report does not hold it while
    // calling the listener. The release gives back the map's hold, and the report's own hold keeps
    // the entry alive.
    output.onFirst = [&map] {
        ::_kiv::driver::transfer::KivdtFile* finished = map.remove(2);
        // A failure here leaves only the lambda, not the whole test, but it keeps the release
        // below from using null.
        ASSERT_NE(finished, nullptr);
        static_cast<KivdtrFile*>(finished)->release();
    };
    EXPECT_EQ(map.dumpFilesRemaining(0, &output), 0x9FFC);
    // Both entries are reported, because the list was taken before the first record.
    EXPECT_EQ(output.count("waiting SW "), 2U);
}

TEST_F(KivdtrWorkingFileMapTest, SuppressedDumpWritesNothingButCountsTheOmittedFiles) {
    KivdtrWorkingFileMap map;
    map.setCapacity(~0ULL);
    // Leaves room for the 1200 entries put below, as nothing takes any out meanwhile.
    map.setCapacityInCount(100000);
    map.setDumpConfiguration(2, true);
    EXPECT_TRUE(map.isSuppressingDumpRecords());
    for (unsigned int sequence = 1; sequence <= 1200; ++sequence) {
        KivdtrFile* file = entry(sequence, "f" + std::to_string(sequence), 1, KivdtrFile::STATE_WRITE_STARTED_);
        ASSERT_TRUE(map.put(sequence, file, nullptr));
    }
    EXPECT_EQ(map.dumpFilesRemaining(0, &output_), 0x9FFC);
    // The first 1000 count as shown although nothing is written for them, so 1200 less 1000 leaves
    // 200.
    EXPECT_EQ(output_.lines(), (std::vector<std::string>{"omitted 200"}));

    // Without the suppression the first 1000 get their SW record.
    map.setDumpConfiguration(2, false);
    output_.clear();
    EXPECT_EQ(map.dumpFilesRemaining(0, &output_), 0x9FFC);
    EXPECT_EQ(output_.count("waiting SW "), 1000U);
    // The omitted number comes after the loop over the entries, so it is the last line.
    EXPECT_EQ(output_.lines().back(), "omitted 200");
}

// The refused object lives on the stack, so the map must not keep it: its destructor would release
// an entry it was never given.
TEST_F(KivdtrWorkingFileMapTest, OnlyReceivingEntriesAreTaken) {
    // A sending-side kind of entry is refused before it is put.
    class Other : public ::_kiv::driver::transfer::KivdtFile {
    public:
        Other() : KivdtFile("x", 1, 1, 0, false, false, false) {}
        uint8_t updateState(uint8_t, uint8_t*) override { return 0; }
        uint8_t updateState(uint8_t, uint16_t, uint8_t*) override { return 0; }
    } other;
    KivdtrWorkingFileMap map;
    map.setCapacity(100);
    EXPECT_THROW(map.put(1, &other, nullptr), luzo::_rt::LuzoIllegalArgumentException);
    EXPECT_EQ(map.size(), 0U);
}

}  // namespace
