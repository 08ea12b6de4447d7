/*
 * Drives the digest calculator against real temporary files, with a stub manager, settings object,
 * digest queue and entries in place of the receiving session. A test queues entries and calls
 * perform() once per entry, or lets the worker thread do so. The calculator takes an entry from
 * the provider, reads through the reader that entry opens, stores the digest or an unreadable mark
 * in it, and hands it back. Results are compared with a digest the test computes itself through
 * the same manager. The manager also records how the module ended.
 */
#include "transfer/responder/kivdtr_file_digest_calculator.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/io/luzo_file.h"
#include "foundation/rt/exceptions.h"
#include "runtime/util/kivu_hash_wrapper.h"
#include "testing/temp_dir.h"
#include "transfer/kivdt_file_reader.h"
#include "transfer/kivdt_manager.h"
#include "transfer/kivdt_properties.h"

namespace {

namespace lr = ::luzo::_rt;
using _kiv::driver::KivdModuleState;
using _kiv::driver::transfer::KivdtFileReader;
using _kiv::driver::transfer::KivdtManager;
using _kiv::driver::transfer::KivdtProperties;
using _kiv::driver::transfer::responder::KivdtrDigestEntry;
using _kiv::driver::transfer::responder::KivdtrDigestProvider;
using _kiv::driver::transfer::responder::KivdtrDigestReading;
using _kiv::driver::transfer::responder::KivdtrFileDigestCalculator;
using _kiv::driver::transfer::responder::KivdtrFileDigestCalculatorStatistics;
using Bytes = std::vector<unsigned char>;

// The receiving manager as far as the calculator uses it: the digest method of the session,
// loaded, and marking a finished module.
class TestManager : public KivdtManager {
public:
    TestManager() {
        // The same name as getDigestMethod() returns; keep the two equal, so that the hash set up
        // here is the one the manager reports.
        _setupHashManager("SHA256");
        notifyLoading();
        notifyLoaded();
    }
    bool isVerifyPayload() const override { return false; }
    std::string getDigestMethod() const override { return "SHA256"; }
    bool useFileLock() const override { return false; }
    int32_t getFileLockRetries() const override { return 0; }
    int32_t getFileLockRetryInterval() const override { return 0; }
    bool requestConfirmUI(const std::string&, const std::string&, long long, const struct tm*, const std::string&,
                          long long, const struct tm*) override {
        return false;
    }
    bool requestConfirmFF(bool, bool, bool, bool, unsigned int, const std::string&, long long, const struct tm*, bool,
                          bool, bool, bool, const std::string&, long long, const struct tm*) override {
        return false;
    }
    void notifyBegin() override {}
    void notifyCompleted() override {}
    void notifyFailure(unsigned short) override {}
    // Stands in for the manager's end-of-module handling. The state becomes FINISHED here whatever
    // the status is, after an abort too, and the tests that ask isFinished() rely on it.
    void onModuleFinished(unsigned char module, unsigned char status, KivdModuleState& state) override {
        finished.emplace_back(module, status);
        state.notifyState(KivdModuleState::FINISHED);
    }
    uint64_t getInitialHeaderBlockSize() const override { return 0; }
    uint64_t getMaximumHeaderBlockSize() const override { return 0; }
    bool isAvailableForInteraction() const override { return false; }
    bool isUsingSessionSecurity() const override { return false; }
    bool isUsingPrivilegeSeparation() const override { return false; }

    using KivdtManager::_setFileIOAlignmentSize;
    // Reports in order of arrival as (module, status). Tests compare the whole vector, so a second
    // report from the same module would fail them as well.
    std::vector<std::pair<unsigned char, unsigned char>> finished;

protected:
    bool _abortRequestReset(unsigned short) override { return true; }
    void _onAbortCompleted() override {}
    void _onAbortSet() override {}
};

// Settings with sparse reading and direct I/O as the test sets them.
class TestProperties : public KivdtProperties {
public:
    // Both are off by default; a test that needs one sets it before calling setup().
    bool sparse = false;
    bool direct = false;
    bool isSyncExSparse() const override { return sparse; }
    bool getFileIOExtensionDirect() const override { return direct; }
    int64_t getRateLimitationRead() const override { return -1; }
};

// A destination file as the receiving entry offers it.
class Entry : public KivdtrDigestEntry {
public:
    Entry(const std::string& path, uint32_t sequence, uint64_t resume)
        : file_(path), sequence_(sequence), resume_(resume) {}
    uint32_t getDigestSequence() const override { return sequence_; }
    uint64_t getDigestResumePosition() const override { return resume_; }
    // Keeps the request for the test to inspect, then builds a reader over the whole file. Sparse
    // reading and the rate limit are taken from the request, while the other settings are fixed.
    // The entry keeps ownership: the returned pointer is valid until closeDigestReader() or the
    // next open.
    KivdtFileReader* openDigestReader(const KivdtrDigestReading& reading) override {
        asked = reading;
        reader_ = std::make_unique<KivdtFileReader>(file_, nullptr, false, 0, 0, 0, false, 0, 0, 0, reading.sparse,
                                                    reading.readRateLimit, false, false, false, false, false,
                                                    static_cast<int64_t>(file_.length()), nullptr, 0, 0);
        return reader_.get();
    }
    void closeDigestReader() override {
        // True only if a reader was open at this call. A second close without a new open would
        // turn it back to false, so the flag also shows that the reader was closed just once.
        closed = reader_ != nullptr;
        reader_.reset();
    }
    void setDigestCalculated(const void* bytes, uint16_t length, uint8_t) override {
        // Copies the bytes, so the digest stays valid whatever the caller does with its buffer
        // afterwards.
        digest.assign(static_cast<const unsigned char*>(bytes), static_cast<const unsigned char*>(bytes) + length);
    }
    void setDigestUnreadable() override { unreadable = true; }

    KivdtrDigestReading asked;
    bool closed = false;
    bool unreadable = false;
    Bytes digest;

private:
    ::luzo::io::LuzoFile file_;
    uint32_t sequence_;
    uint64_t resume_;
    std::unique_ptr<KivdtFileReader> reader_;
};

// The file responder's digest queue: hands out its entries in order, then none.
class Provider : public KivdtrDigestProvider {
public:
    // Returns null at once when the queue is empty, where the interface allows waiting. A test on
    // a single thread therefore reaches the end of the run instead of blocking.
    KivdtrDigestEntry* getNextFileCalculatingDigest() override {
        if (queue.empty()) {
            return nullptr;
        }
        current = queue.front();
        queue.pop_front();
        return current;
    }
    void notifyFileDigestCalculationFinished() override {
        // Records the entry handed out last, so done lists entries in the order they were
        // completed.
        done.push_back(current);
        current = nullptr;
    }
    std::deque<KivdtrDigestEntry*> queue;
    std::vector<KivdtrDigestEntry*> done;
    KivdtrDigestEntry* current = nullptr;
};

// Deterministic bytes: index 0 gives 11, index 1 gives 48, index 7 gives 270 % 253 = 17. The
// sequence repeats after 253 bytes, which does not divide 4096, so neighbouring blocks differ and
// a swapped or repeated block changes the digest. A shorter pattern is a prefix of a longer one.
std::string pattern(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((i * 37 + 11) % 253);
    }
    return bytes;
}

class KivdtrFileDigestCalculatorTest : public kiv_testing::TempDirTest {
protected:
    void SetUp() override {
        calculator.setManager(&manager, &properties);
        calculator.setFileResponder(&provider);
    }
    Bytes digestOf(const std::string& bytes) {
        std::unique_ptr<_kiv::util::KivuHashWrapper> hash(manager.createDiffStrictDigest(nullptr));
        hash->update(bytes.data(), static_cast<unsigned long>(bytes.size()));
        // The buffer starts larger than the digest and is cut to the length hash() returns, so the
        // comparison covers exactly the digest bytes.
        Bytes out(256);
        out.resize(hash->hash(out.data(), static_cast<unsigned long>(out.size())));
        return out;
    }

    // The calculator is declared last and so destroyed first, while the manager, properties and
    // provider it points to still exist.
    TestManager manager;
    TestProperties properties;
    Provider provider;
    KivdtrFileDigestCalculator calculator;
};

TEST_F(KivdtrFileDigestCalculatorTest, DestinationDataWholeOrUpToTheResumePosition) {
    calculator.setup(false);
    struct Case {
        // covered is the number of bytes expected in the digest: the whole size for resume 0,
        // otherwise the smaller of size and resume. {100000, 65536} covers 65536 bytes, {10, 4096}
        // covers 10.
        size_t size;
        uint64_t resume;
        size_t covered;
    };
    // A destination shorter than the resume position is digested to its end.
    const Case cases[] = {{0, 0, 0},           {3, 0, 3},           {100000, 0, 100000}, {100000, 65536, 65536},
                          {100000, 100000, 100000}, {10, 4096, 10}, {0, 1, 0}};
    std::vector<std::unique_ptr<Entry>> entries;
    uint32_t sequence = 0x80000001;
    for (const Case& c : cases) {
        const std::string path = tmp.write("d" + std::to_string(sequence), pattern(c.size));
        entries.push_back(std::make_unique<Entry>(path, sequence++, c.resume));
        provider.queue.push_back(entries.back().get());
    }
    for (size_t i = 0; i < std::size(cases); ++i) {
        ASSERT_EQ(calculator.perform(), KivdtrFileDigestCalculator::STATUS_DONE_);
    }
    // All seven entries are used up, so this further cycle gets null from the provider and ends
    // the module.
    EXPECT_EQ(calculator.perform(), KivdtrFileDigestCalculator::STATUS_FINISHED_);
    EXPECT_EQ(manager.finished, (std::vector<std::pair<unsigned char, unsigned char>> {{3, 127}}));
    EXPECT_TRUE(calculator.getState().isFinished());
    ASSERT_EQ(provider.done.size(), std::size(cases));
    uint64_t bytes = 0;
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(entries[i]->digest, digestOf(pattern(cases[i].size).substr(0, cases[i].covered)));
        EXPECT_TRUE(entries[i]->closed);
        EXPECT_EQ(entries[i]->asked.readRateLimit, -1);
        bytes += cases[i].covered;
    }
    KivdtrFileDigestCalculatorStatistics statistics;
    calculator.query(statistics);
    // The statistic counts bytes digested, not file sizes: 3 + 100000 + 65536 + 100000 + 10 =
    // 265549 over the seven cases.
    EXPECT_EQ(statistics.getCalculationSize(), bytes);
}

// Destination data that cannot be read (here gone since it was judged) marks the entry so that it
// compares as different, and the next entry is digested: one such file no longer ends the run.
TEST_F(KivdtrFileDigestCalculatorTest, DataThatCannotBeReadComparesAsDifferentAndTheNextIsDigested) {
    calculator.setup(false);
    const std::string gonePath = tmp.write("gone", "x");
    Entry gone(gonePath, 0x80000001, 0);
    // Removed after the entry was made but before its reader is opened, which happens inside
    // perform().
    ASSERT_EQ(::unlink(gonePath.c_str()), 0);
    Entry next(tmp.write("next", pattern(5000)), 0x80000002, 0);
    provider.queue = {&gone, &next};
    ASSERT_EQ(calculator.perform(), KivdtrFileDigestCalculator::STATUS_DONE_);
    ASSERT_EQ(calculator.perform(), KivdtrFileDigestCalculator::STATUS_DONE_);
    // The unreadable entry is handed back as well; otherwise the responder would keep waiting for
    // its result.
    ASSERT_EQ(provider.done.size(), 2U);
    EXPECT_TRUE(gone.unreadable);
    EXPECT_TRUE(gone.digest.empty());
    EXPECT_FALSE(next.unreadable);
    EXPECT_EQ(next.digest, digestOf(pattern(5000)));
}

TEST_F(KivdtrFileDigestCalculatorTest, ASparseDestinationIsDigestedOverItsDataOnly) {
    properties.sparse = true;
    calculator.setup(false);
    const std::string head = pattern(4096);
    const std::string tail = pattern(8192);
    const std::string path = tmp.file("sparse");
    const int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, head.data(), head.size(), 0), static_cast<ssize_t>(head.size()));
    // The tail starts at 1048576, leaving a gap of 1044480 unwritten bytes after the 4096-byte
    // head.
    ASSERT_EQ(::pwrite(fd, tail.data(), tail.size(), 1 << 20), static_cast<ssize_t>(tail.size()));
    // Without hole support the first hole is reported at the end of the file, 1056768, which lies
    // past the tail's start, and the test is skipped.
    const bool holes = ::lseek(fd, 0, SEEK_HOLE) < (1 << 20);
    ::close(fd);
    if (!holes) {
        GTEST_SKIP() << "the temporary directory's file system keeps no holes";
    }
    Entry whole(path, 1, 0);
    // The resume position is an offset in the file, hole included, not a count of data bytes. Here
    // it ends 100 bytes into the tail, so 4096 + 100 = 4196 bytes are digested.
    Entry prefix(path, 2, (1 << 20) + 100);
    provider.queue = {&whole, &prefix};
    ASSERT_EQ(calculator.perform(), KivdtrFileDigestCalculator::STATUS_DONE_);
    ASSERT_EQ(calculator.perform(), KivdtrFileDigestCalculator::STATUS_DONE_);
    EXPECT_TRUE(whole.asked.sparse) << "the entry is asked for a sparse reader";
    // No zero bytes stand in for the hole: the digest equals that of head and tail joined, 12288
    // bytes.
    EXPECT_EQ(whole.digest, digestOf(head + tail));
    EXPECT_EQ(prefix.digest, digestOf(head + tail.substr(0, 100)));
}

TEST_F(KivdtrFileDigestCalculatorTest, AlignedDirectIOFailsAndPausedOrAbortedCyclesDoNoWork) {
    properties.direct = true;
    calculator.setup(true);
    Entry file(tmp.write("f", "abc"), 1, 0);
    provider.queue = {&file};
    EXPECT_EQ(calculator.perform(), KivdtrFileDigestCalculator::STATUS_PAUSED_);
    // Takes the manager's part in resuming a module that was set up paused; without it the next
    // cycle would not reach the reading settings.
    calculator.getState().notifyState(KivdModuleState::PERFORMING);
    manager._setFileIOAlignmentSize(4096);
    EXPECT_THROW(calculator.perform(), lr::LuzoUnsupportedOperationException);
    EXPECT_TRUE(file.digest.empty());
    ASSERT_TRUE(manager.abort(0x9FFD));
    EXPECT_EQ(calculator.perform(), KivdtrFileDigestCalculator::STATUS_ABORTED_);
    // A single report, made by the aborted cycle: neither the paused cycle nor the one that threw
    // told the manager that the module had ended.
    EXPECT_EQ(manager.finished, (std::vector<std::pair<unsigned char, unsigned char>> {{3, 254}}));

    // A separate calculator, because SetUp() has already given the fixture's one its manager.
    KivdtrFileDigestCalculator unbound;
    EXPECT_THROW(unbound.setup(false), lr::LuzoIllegalStateException);
}

TEST_F(KivdtrFileDigestCalculatorTest, TheThreadEndsWhenTheResponderHasNothingLeft) {
    calculator.setup(false);
    Entry a(tmp.write("a", pattern(70000)), 1, 0);
    Entry b(tmp.write("b", pattern(5000)), 2, 1000);
    // Filled before start() and inspected after join(): the provider and the entries have no
    // locking, so the test must not touch them while the thread runs.
    provider.queue = {&a, &b};
    calculator.start();
    calculator.join();
    EXPECT_TRUE(calculator.getState().isFinished());
    EXPECT_EQ(a.digest, digestOf(pattern(70000)));
    // The resume position applies on the thread as well: 1000 of the 5000 bytes are digested.
    EXPECT_EQ(b.digest, digestOf(pattern(1000)));
}

}  // namespace
