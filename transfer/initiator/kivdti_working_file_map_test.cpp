#include "transfer/initiator/kivdti_working_file_map.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "runtime/kiv_file.h"
#include "testing/kivp_log_capture.h"
#include "testing/temp_dir.h"
#include "transfer/initiator/kivdi_transfer_output_listener.h"
#include "transfer/initiator/kivdti_file.h"
#include "transfer/initiator/kivdti_file_sequence_generator.h"

namespace {

using _kiv::_rt::KivFile;
using _kiv::driver::transfer::KivdtFile;
using _kiv::driver::transfer::initiator::KivdiTransferOutputListener;
using _kiv::driver::transfer::initiator::KivdtiFile;
using _kiv::driver::transfer::initiator::KivdtiFileSequenceGenerator;
using _kiv::driver::transfer::initiator::KivdtiProperties;
using _kiv::driver::transfer::initiator::KivdtiWorkingFileMap;

struct Record {
    std::string call;
    uint32_t sequence;
    std::string result;
    uint16_t reason;
    std::string path;
    uint16_t mode;
    uint64_t count;
};

// Keeps the records the map reports.
class RecordingOutput : public KivdiTransferOutputListener {
public:
    std::vector<Record> records;

    void onNumberOfSourcesDetermined(uint32_t) override {}
    void onSourceDetermined(uint32_t, const std::string&, uint16_t, const std::string&) override {}
    void onDestinationDetermined(const std::string&, uint16_t, const std::string&) override {}
    void onParametersDetermined(KivdtiProperties&) override {}
    void onFilesListed() override {}
    void onFinished(bool, uint16_t) override {}
    void onFileDeleting(uint32_t, uint32_t, const std::string&, const std::string&, const std::string&,
                        uint16_t) override {}
    void onFileAccepted(uint32_t, uint32_t, const std::string&, const std::string&, const std::string&, bool, bool,
                        bool, bool, bool, bool, int64_t, int64_t) override {}
    void onFileReadFinished(uint32_t, uint32_t, const std::string&, const std::string&, const std::string&, bool,
                            bool) override {}
    void onFileWriteStarted(uint32_t, uint32_t, const std::string&, const std::string&, const std::string&, int64_t,
                            int64_t, uint16_t, uint32_t, uint32_t, int64_t) override {}
    void onFileWritePerformed(uint32_t, uint32_t, const std::string&, const std::string&, const std::string&,
                              int64_t, int64_t, int64_t, int64_t) override {}
    void onFileWriteFinished(uint32_t, uint32_t, const std::string&, const std::string&, const std::string&, int64_t,
                             int64_t, int64_t) override {}
    void onFileCompleted(uint32_t, uint32_t sequence, const std::string& result, uint16_t reason,
                         const std::string& path, const std::string&, const std::string&, const std::string&, bool,
                         bool, int64_t, int64_t, int64_t, bool, bool, bool, bool, uint16_t mode, uint32_t, uint32_t,
                         int64_t, const unsigned char*, unsigned short, unsigned char* itemChanges) override {
        records.push_back({itemChanges == nullptr ? "completed" : "completed+items", sequence, result, reason, path,
                           mode, 0});
    }
    void onFileRejected(uint32_t, uint32_t sequence, const std::string& result, uint16_t reason,
                        const std::string& path, const std::string&, const std::string&, const std::string&, bool,
                        bool) override {
        records.push_back({"rejected", sequence, result, reason, path, 0, 0});
    }
    void onFileError(uint32_t, uint32_t sequence, const std::string& result, uint16_t reason,
                     const std::string& path, const std::string&, const std::string&, const std::string&, bool,
                     bool) override {
        records.push_back({"error", sequence, result, reason, path, 0, 0});
    }
    void onFileWaiting(uint32_t, uint32_t sequence, const std::string& result, const std::string& path,
                       const std::string&, const std::string&, bool, bool) override {
        records.push_back({"waiting", sequence, result, 0, path, 0, 0});
    }
    void onFileTransfer(uint32_t, uint32_t, const std::string&, const std::string&, const std::string&,
                        const std::string&, bool, bool) override {}
    void onFileOmitted(uint64_t numberOfFiles) override { records.push_back({"omitted", 0, "", 0, "", 0, numberOfFiles}); }
    void onSyncFileCompleted(uint32_t, const std::string&, uint16_t, const std::string&, const std::string&,
                             const std::string&, bool, uint32_t) override {}
    void onSyncFileRejected(uint32_t, const std::string&, uint16_t, const std::string&, const std::string&,
                            const std::string&, bool, uint32_t) override {}
    void onSyncFileError(uint32_t, const std::string&, uint16_t, const std::string&, const std::string&,
                         const std::string&, bool, uint32_t) override {}

    size_t count(const std::string& call, const std::string& result) const {
        size_t n = 0;
        for (const Record& r : records) {
            n += r.call == call && r.result == result ? 1 : 0;
        }
        return n;
    }
};

class KivdtiWorkingFileMapTest : public kiv_testing::TempDirTest {
protected:
    void SetUp() override {
        data_ = tmp.write("data", std::string(1000, 'w'));
        file_.reset(KivFile::createInstance(data_));
        map_.setMark("working");
        map_.setCapacity(~0ULL);
    }

    // An entry in the given state, held by the map.
    KivdtiFile* add(unsigned int sequence, uint8_t state, uint16_t reason = 0) {
        KivdtiFile* entry = KivdtiFile::createInstance(file_.get(), sequence, "data", "", false, true, false, false,
                                                       false, false, 0, false, false, false);
        entry->updateState(state, reason, nullptr);
        EXPECT_TRUE(map_.put(sequence, entry, nullptr));
        return entry;
    }

    std::string data_;
    std::unique_ptr<KivFile> file_;
    KivdtiWorkingFileMap map_;
    RecordingOutput output_;
};

TEST_F(KivdtiWorkingFileMapTest, CountsOnlyTheBytesStillToSend) {
    kiv_testing::KivpLogCapture log;
    KivdtiFile* entry = add(1, KivdtiFile::STATE_ACCEPTED_);
    EXPECT_EQ(map_.getCurrentBytes(), 1000U);
    entry->setResume(400, true);
    map_.removeAmount(400);  // the head that will not be sent
    EXPECT_EQ(map_.getCurrentBytes(), 600U);
    map_.removeAmount(entry->addAmountSentInFileSize(100));
    EXPECT_EQ(map_.getCurrentBytes(), 500U);

    add(2, KivdtiFile::STATE_ACCEPTED_);
    EXPECT_EQ(map_.getCurrentBytes(), 1500U);
    EXPECT_EQ(map_.remove(1), entry);
    EXPECT_EQ(map_.getCurrentBytes(), 1000U);  // its 500 pending bytes, not its size
    entry->release();

    map_.removeAmount(5000);
    EXPECT_EQ(map_.getCurrentBytes(), 0U);
    EXPECT_TRUE(log.contains("remove_amount skipped [cur_amount_under_given] (current=1000, removing=5000)."));
    EXPECT_EQ(map_.remove(3), nullptr);
}

TEST_F(KivdtiWorkingFileMapTest, RefusesOtherEntriesAndReplacesInTheOrderedIndex) {
    class Foreign : public KivdtFile {
    public:
        Foreign() : KivdtFile("x", 1, 1, 0, false, false, false) {}
        uint8_t updateState(uint8_t s, uint8_t* p) override { return _updateState(s, p); }
        uint8_t updateState(uint8_t s, uint16_t r, uint8_t* p) override { return _updateState(s, r, p); }
    } foreign;
    EXPECT_THROW(map_.put(1, &foreign, nullptr), luzo::_rt::LuzoIllegalArgumentException);
    EXPECT_THROW(map_.put(1, nullptr, nullptr), luzo::_rt::LuzoNullPointerException);

    KivdtiFile* first = add(5, KivdtiFile::STATE_ACCEPTED_);
    std::unique_ptr<KivFile> other(KivFile::createInstance(tmp.write("other", "o")));
    KivdtiFile* second = KivdtiFile::createInstance(other.get(), 5, "other", "", false, true, false, false, false,
                                                    false, 0, false, false, false);
    second->updateState(KivdtiFile::STATE_ERROR_, 0xA001, nullptr);
    KivdtFile* previous = nullptr;
    ASSERT_TRUE(map_.put(5, second, &previous));
    EXPECT_EQ(previous, first);
    first->release();

    map_.dumpFilesRemaining(0x8001, &output_);
    ASSERT_EQ(output_.records.size(), 1U);
    EXPECT_EQ(output_.records[0].call, "error");
    EXPECT_EQ(output_.records[0].path, tmp.file("other"));
}

TEST_F(KivdtiWorkingFileMapTest, DumpOfOneUnstartedEntry) {
    struct Case {
        uint16_t reason;
        uint16_t expected;
        bool logged;
    };
    const Case cases[] = {{0, 0x9FFC, true}, {0xA001, 0xA001, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        kiv_testing::KivpLogCapture log;
        KivdtiWorkingFileMap map;
        map.setCapacity(~0ULL);
        KivdtiFile* entry = KivdtiFile::createInstance(file_.get(), 77, "data", "", false, true, false, false, false,
                                                       false, 0, false, false, false);
        entry->updateState(KivdtiFile::STATE_ACCEPTED_, 0, nullptr);
        ASSERT_TRUE(map.put(77, entry, nullptr));
        RecordingOutput output;
        EXPECT_EQ(map.dumpFilesRemaining(c.reason, &output), c.expected);
        ASSERT_EQ(output.records.size(), 1U);
        EXPECT_EQ(output.records[0].call, "waiting");
        EXPECT_EQ(output.records[0].result, "SW");
        EXPECT_EQ(output.records[0].sequence, 77U);
        EXPECT_EQ(log.contains("Unexpected termination was found (seq=77, state=18)."), c.logged);
        EXPECT_EQ(map.size(), 1U);  // the report leaves the entries where they are
    }
}

TEST_F(KivdtiWorkingFileMapTest, DumpShowsAtMostOneThousandUnstartedEntries) {
    kiv_testing::KivpLogCapture log;
    for (unsigned int sequence = 1; sequence <= 1500; sequence++) {
        add(sequence, KivdtiFile::STATE_ACCEPTED_);
    }
    EXPECT_EQ(map_.dumpFilesRemaining(0, &output_), 0x9FFC);
    EXPECT_EQ(output_.count("waiting", "SW"), 1000U);
    ASSERT_EQ(output_.records.back().call, "omitted");
    EXPECT_EQ(output_.records.back().count, 500U);
    EXPECT_EQ(output_.records.front().sequence, 1U);
    EXPECT_EQ(output_.records[999].sequence, 1000U);
    size_t unexpected = 0;
    for (const std::string& line : log.taken()) {
        unexpected += line.find("Unexpected termination") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(unexpected, 1U);
}

TEST_F(KivdtiWorkingFileMapTest, DumpRecordsEveryStateInSequenceOrder) {
    KivdtiFile* completed = add(40, KivdtiFile::STATE_COMPLETED_);
    completed->readFileAttributes(0);
    add(10, KivdtiFile::STATE_REJECTED_, 0x2C0A);
    add(20, KivdtiFile::STATE_REJECTED_, 0xA013);
    add(30, KivdtiFile::STATE_ERROR_, 0xA003);
    add(35, KivdtiFile::STATE_PRE_CONFIRMING_);  // not yet accepted: no record
    KivdtiFile* acknowledged = add(50, KivdtiFile::STATE_READING_);
    acknowledged->setAcknowledgeSequence(4096);
    add(60, KivdtiFile::STATE_WFIN_RECEIVED_);
    add(60 + 1, KivdtiFile::STATE_SUPPLY_FINISHED_);

    EXPECT_EQ(map_.dumpFilesRemaining(0, &output_), 0x9FFC);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"rejected", "OK"}, {"rejected", "NG"}, {"error", "NG"}, {"completed", "OK"},
        {"waiting", "ST"},  {"waiting", "SW"},  {"waiting", "SW"}};
    ASSERT_EQ(output_.records.size(), expected.size());
    for (size_t i = 0; i < expected.size(); i++) {
        EXPECT_EQ(output_.records[i].call, expected[i].first) << i;
        EXPECT_EQ(output_.records[i].result, expected[i].second) << i;
    }
    EXPECT_EQ(output_.records[0].reason, 0x2C0A);
    EXPECT_EQ(output_.records[3].path, data_);
    EXPECT_NE(output_.records[3].mode, 0);  // read from the entry's attributes
}

TEST_F(KivdtiWorkingFileMapTest, DumpOfFinishedEntriesKeepsASuccessfulReason) {
    add(1, KivdtiFile::STATE_COMPLETED_);
    add(2, KivdtiFile::STATE_REJECTED_, 0x2C0A);
    EXPECT_EQ(map_.dumpFilesRemaining(0, &output_), 0);
    EXPECT_EQ(output_.records.size(), 2U);

    KivdtiWorkingFileMap empty;
    EXPECT_EQ(empty.dumpFilesRemaining(0x1234, &output_), 0x1234);
    EXPECT_THROW(empty.dumpFilesRemaining(0, nullptr), luzo::_rt::LuzoNullPointerException);
}

// After an abort the peer's last answers still complete entries while the report runs: the one
// completed here, between the report's first and second entry, is taken out and freed.
TEST_F(KivdtiWorkingFileMapTest, DumpOutlivesAnEntryCompletedWhileItRuns) {
    class CompletingOutput : public RecordingOutput {
    public:
        std::function<void()> onFirst;
        void onFileWaiting(uint32_t index, uint32_t sequence, const std::string& result, const std::string& path,
                           const std::string& normalized, const std::string& specifier, bool enter,
                           bool exit) override {
            RecordingOutput::onFileWaiting(index, sequence, result, path, normalized, specifier, enter, exit);
            if (sequence == 1 && onFirst) {
                onFirst();
            }
        }
    } output;
    kiv_testing::KivpLogCapture log;
    add(1, KivdtiFile::STATE_ACCEPTED_);
    add(2, KivdtiFile::STATE_ACCEPTED_);
    output.onFirst = [this] {
        KivdtFile* completed = map_.remove(2);
        ASSERT_NE(completed, nullptr);
        static_cast<KivdtiFile*>(completed)->release();
    };
    EXPECT_EQ(map_.dumpFilesRemaining(0, &output), 0x9FFC);
    ASSERT_EQ(output.records.size(), 2U);
    EXPECT_EQ(output.records[1].sequence, 2U);
    EXPECT_EQ(map_.size(), 1U);
}

TEST(KivdtiFileSequenceGeneratorTest, SequencesStayBelowBit31AndWrapToOne) {
    KivdtiFileSequenceGenerator generator;
    EXPECT_EQ(generator.next(), 1U);
    EXPECT_EQ(generator.next(), 2U);
    EXPECT_EQ(KivdtiFileSequenceGenerator::MAXIMUM_, 2147483647U);
    std::unique_ptr<KivdtiFileSequenceGenerator> clone(generator.createClone());
    EXPECT_EQ(clone->next(), 3U);

    // The same wrap rule over a short range: the maximum is the last value before 1.
    generator.reset(3, KivdtiFileSequenceGenerator::PREFIX_);
    const unsigned int expected[] = {1, 2, 3, 1, 2};
    for (unsigned int value : expected) {
        EXPECT_EQ(generator.next(), value);
    }
}

}  // namespace
