/*
 * Runs the file digest calculator against real temporary files and compares what it leaves on each
 * entry with a digest computed here over the expected bytes. The fixture joins a negotiated push,
 * a loaded manager, a requester with opened queues and the calculator. An entry goes in through
 * the requester's digest queue and comes back through its done queue, and most tests drive this on
 * their own thread with single perform() calls. One test starts the module's thread instead.
 * Client settings have to be changed before setUpCalculator(), because the negotiation there reads
 * them.
 */
#include "transfer/initiator/kivdti_file_digest_calculator.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "protocol/session/records/kivd_exception.h"
#include "runtime/kiv_file.h"
#include "runtime/util/kivu_hash_wrapper.h"
#include "testing/temp_dir.h"
#include "testing/transfer/initiator/kivdti_test_support.h"
#include "transfer/initiator/kivdti_file.h"
#include "transfer/initiator/kivdti_file_requester.h"
#include "transfer/initiator/kivdti_manager.h"
#include "transfer/session/kivp_session_initiator.h"

namespace {

namespace lr = ::luzo::_rt;
using _kiv::driver::KivdException;
using _kiv::driver::KivdModuleState;
using _kiv::driver::transfer::KivdtModuleState;
using _kiv::driver::transfer::initiator::KivdtiFile;
using _kiv::driver::transfer::initiator::KivdtiFileDigestCalculator;
using _kiv::driver::transfer::initiator::KivdtiFileDigestCalculatorStatistics;
using _kiv::driver::transfer::initiator::KivdtiFileRequester;
using _kiv::driver::transfer::initiator::KivdtiManager;
using _kiv::driver::transfer::session::KivpSessionInitiator_;
using _kiv::util::KivuHashWrapper;

// Byte i is (i * 131 + 7) % 251, so the content starts 7, 138, 18 and repeats after 251 bytes. As
// 65536 % 251 is 25, the second read block starts at another point of the cycle than the first,
// and a block that is skipped, repeated or swapped changes the digest.
std::string pattern(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((i * 131 + 7) % 251);
    }
    return bytes;
}

// Entries are counted by their holders, so the smart pointer gives up the test's hold through
// release() instead of deleting the object.
struct EntryRelease {
    void operator()(KivdtiFile* file) const { file->release(); }
};
using Entry = std::unique_ptr<KivdtiFile, EntryRelease>;

// The manager with an I/O alignment the test sets.
class TestManager : public KivdtiManager {
public:
    using KivdtiManager::_setFileIOAlignmentSize;
};

// The requester with its digest hand-over open: the test routes entries to the calculator as the
// requester's confirm step does and takes them back where the requester would.
class TestRequester : public KivdtiFileRequester {
public:
    using KivdtiFileRequester::_digestDoneQueue;
    using KivdtiFileRequester::_digestQueue;
};

// Members are destroyed in reverse order of declaration: the calculator goes first, while the
// requester, the manager and the states it points to still exist. Keep it last when adding
// members.
class KivdtiFileDigestCalculatorTest : public kiv_testing::TempDirTest {
protected:
    void SetUp() override {
        client = kivdti_test::pushing();
        node.setRateLimitationRead(-1);
    }

    // A loaded manager over a push negotiated from the client's settings, and the calculator set
    // up on it.
    void setUpCalculator() {
        sending = std::make_unique<kivdti_test::Sending>();
        // A failed ASSERT returns from this helper alone, which is why callers wrap it in
        // ASSERT_NO_FATAL_FAILURE; otherwise a test would go on with a half-built fixture.
        ASSERT_NO_FATAL_FAILURE(sending->negotiate(client));
        ASSERT_NE(sending->driver, nullptr);
        manager.bind(&adapter);
        manager.setDataChunkGeneratorState(&generator);
        manager.setDataChunkSupplierState(&supplier);
        manager.setFileFinderState(&finder);
        manager.setFileRequesterState(requester.getState());
        manager.setFileSyncResponderState(&syncResponder);
        // The manager gets the address of the calculator's own state, so both look at one object.
        // It is bound, like the other states, before the manager's setup.
        manager.setFileDigestCalculatorState(&calculator.getState());
        manager.setup(sending->driver.get(), node, nullptr);
        manager.notifyLoading();
        manager.notifyLoaded();
        requester.setSessionInitiator(&adapter);
        requester.setManager(&manager);
        requester.setFinderState(&finder);
        requester.setup();
        // The calculator comes last, since its setup needs a bound manager and takes over the
        // paused state that manager may ask for.
        calculator.setManager(&manager);
        calculator.setFileRequester(&requester);
        calculator.setup();
    }

    Entry entry(const std::string& path, uint32_t sequence, unsigned long long resume = 0) {
        std::unique_ptr<_kiv::_rt::KivFile> file(_kiv::_rt::KivFile::createInstance(path));
        Entry created(KivdtiFile::createInstance(file.get(), sequence, "./f", "", false, true, false, false, false,
                                                 false, 0, false, false, false));
        // A resume position of 0 stands for no resume here, so such an entry takes the whole-file
        // pass; any other value takes the prefix pass.
        if (resume != 0) {
            created->setResume(resume, false);
        }
        return created;
    }

    // The digest of the bytes by the session's strict-comparison method.
    std::vector<unsigned char> digestOf(const std::string& bytes) {
        std::unique_ptr<KivuHashWrapper> hash(manager.createDiffStrictDigest(nullptr));
        hash->update(bytes.data(), static_cast<unsigned long>(bytes.size()));
        // The buffer starts larger than needed and is cut to the length hash() returns, so
        // comparing with digestOn() checks the length as well as the bytes.
        std::vector<unsigned char> out(256);
        out.resize(hash->hash(out.data(), static_cast<unsigned long>(out.size())));
        return out;
    }
    static std::vector<unsigned char> digestOn(const KivdtiFile& file) {
        return std::vector<unsigned char>(file.getDigestPtr(), file.getDigestPtr() + file.getDigestLength());
    }

    // Routes the entry to the calculator, runs one cycle on this thread and takes the entry back.
    void digestHere(KivdtiFile* file) {
        // Checks the hand-over and not the digest: the entry must leave the digest queue and be
        // the next one in the done queue. An entry that could not be read passes here too, so
        // callers look at the digest themselves.
        ASSERT_TRUE(requester._digestQueue().offer(file));
        ASSERT_EQ(calculator.perform(), KivdtiFileDigestCalculator::STATUS_DONE_);
        EXPECT_EQ(requester._digestQueue().size(), 0u);
        ASSERT_EQ(requester._digestDoneQueue().poll(), file);
    }
    // The finder and the requester have both ended: nothing more can come.
    void requesterEnded() {
        // Both states are taken through PERFORMING before FINISHED, the path a running module
        // follows.
        finder.notifyState(KivdModuleState::PERFORMING);
        finder.notifyState(KivdModuleState::FINISHED);
        requester.getState()->notifyState(KivdModuleState::PERFORMING);
        requester.getState()->notifyState(KivdModuleState::FINISHED);
    }

    kivdti_test::Node client;
    std::unique_ptr<kivdti_test::Sending> sending;
    _kiv::node::KivnProperties node;
    KivpSessionInitiator_ adapter {0, false, true};
    // Bare state objects take the place of four modules that these tests do not run; the manager
    // just needs their states.
    KivdtModuleState generator, supplier, finder, syncResponder;
    TestManager manager;
    TestRequester requester;
    KivdtiFileDigestCalculator calculator;
};

TEST_F(KivdtiFileDigestCalculatorTest, WholeFilesAndResumePrefixes) {
    ASSERT_NO_FATAL_FAILURE(setUpCalculator());
    // A resume equal to the size, as in {5, 5}, goes through the prefix pass yet must give the
    // whole file's digest. {65537, 65536} stops exactly at a block's end, {70000, 65537} needs one
    // byte of the second block, and {200000, 0} takes three full blocks and 3392 bytes more.
    struct Case {
        size_t size;
        unsigned long long resume;
    };
    // 65536 is the read buffer: sizes around it take one, two and several blocks.
    const Case cases[] = {{0, 0},         {5, 0},          {5, 2},           {5, 5},          {65536, 0},
                          {65537, 65536}, {70000, 0},      {70000, 65537},   {70000, 70000},  {200000, 1},
                          {200000, 0},    {200000, 131072}, {200000, 199999}};
    uint32_t sequence = 1;
    uint64_t bytes = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " bytes from " + std::to_string(c.resume));
        const std::string content = pattern(c.size);
        const std::string path = tmp.write("f" + std::to_string(sequence), content);
        Entry file = entry(path, sequence++, c.resume);
        ASSERT_NO_FATAL_FAILURE(digestHere(file.get()));
        // For 70000 bytes resumed at 65537, the first 65537 bytes count and the remaining 4463
        // must not reach the digest.
        const size_t covered = c.resume == 0 ? c.size : c.resume;
        EXPECT_EQ(digestOn(*file), digestOf(content.substr(0, covered)));
        EXPECT_FALSE(file->hasReader()) << "the reader is closed after the pass";
        EXPECT_EQ(file->getReadingCount(), 0);
        bytes += covered;
    }
    KivdtiFileDigestCalculatorStatistics statistics;
    calculator.query(statistics);
    // The empty file is counted as a calculation as well, giving 13, while it adds nothing to the
    // size; the covered bytes of all cases sum to 867693.
    EXPECT_EQ(statistics.getNumberOfCalculation(), std::size(cases));
    EXPECT_EQ(statistics.getCalculationSize(), bytes);
}

TEST_F(KivdtiFileDigestCalculatorTest, AnEmptyFileGivesTheDigestOfNoInputAndCountsNothing) {
    ASSERT_NO_FATAL_FAILURE(setUpCalculator());
    Entry file = entry(tmp.write("empty", ""), 1);
    ASSERT_NO_FATAL_FAILURE(digestHere(file.get()));
    // An entry with the digest of no input differs from one that failed: it has a digest, whereas
    // a file that cannot be read comes back with digest length 0.
    EXPECT_TRUE(file->hasDigest());
    EXPECT_EQ(digestOn(*file), digestOf(""));
    KivdtiFileDigestCalculatorStatistics statistics;
    calculator.query(statistics);
    EXPECT_EQ(statistics.getNumberOfCalculation(), 1u);
    EXPECT_EQ(statistics.getCalculationSize(), 0u);
}

// A file of data, a hole of a mebibyte, data, and a trailing hole; false when the file system
// keeps no holes.
bool writeSparse(const std::string& path, const std::string& head, const std::string& tail) {
    const int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
    if (fd < 0) {
        return false;
    }
    // The tail starts at 1048576 and the file is extended to 2097152, so one hole lies between
    // head and tail and another runs from the tail to the end. A short write makes the result
    // false.
    bool ok = ::pwrite(fd, head.data(), head.size(), 0) == static_cast<ssize_t>(head.size()) &&
              ::pwrite(fd, tail.data(), tail.size(), 1 << 20) == static_cast<ssize_t>(tail.size()) &&
              ::ftruncate(fd, (2 << 20)) == 0;
    // SEEK_HOLE reports the first hole at or after offset 0. Where the file system keeps none, it
    // answers with the end of the file, 2097152, which is not below the tail's offset.
    ok = ok && ::lseek(fd, 0, SEEK_HOLE) < (1 << 20);
    ::close(fd);
    return ok;
}

TEST_F(KivdtiFileDigestCalculatorTest, ASparseFileIsDigestedOverItsDataOnly) {
    // Set on the client before the negotiation; the check after setup proves that the option
    // reached the manager's properties, without which the holes would be digested as zeros.
    client.setSyncExSparse(true);
    ASSERT_NO_FATAL_FAILURE(setUpCalculator());
    ASSERT_TRUE(manager.getProperties().isSyncExSparse());
    const std::string head = pattern(8192);
    // Whole pages: the file system keeps data by the page.
    const std::string tail = pattern(4100).substr(4);
    const std::string path = tmp.file("sparse");
    if (!writeSparse(path, head, tail)) {
        GTEST_SKIP() << "the temporary directory's file system keeps no holes";
    }
    struct Case {
        unsigned long long resume;
        std::string covered;
    };
    // Resume positions count holes but the digest does not: position 500000 covers just the 8192
    // bytes of the head, and 1048586 covers the head and 10 bytes of the tail. The five cases add
    // up to 45066 counted bytes.
    const Case cases[] = {
        {0, head + tail},                               // whole file: holes skipped
        {4096, head.substr(0, 4096)},                   // inside the first data
        {500000, head},                                 // inside the hole
        {(1 << 20) + 10, head + tail.substr(0, 10)},    // inside the second data
        {2 << 20, head + tail},                         // the whole size, through the prefix pass
    };
    uint32_t sequence = 1;
    uint64_t bytes = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE("from " + std::to_string(c.resume));
        Entry file = entry(path, sequence++, c.resume);
        ASSERT_NO_FATAL_FAILURE(digestHere(file.get()));
        EXPECT_EQ(digestOn(*file), digestOf(c.covered));
        bytes += c.covered.size();
    }
    KivdtiFileDigestCalculatorStatistics statistics;
    calculator.query(statistics);
    EXPECT_EQ(statistics.getCalculationSize(), bytes) << "holes are not counted";
}

TEST_F(KivdtiFileDigestCalculatorTest, ARejectedEntryEndsTheWholeFilePassWithADriverFailure) {
    ASSERT_NO_FATAL_FAILURE(setUpCalculator());
    Entry before = entry(tmp.write("before", "x"), 1);
    // The entry is rejected before it is queued and has no resume position, so the refusal meets
    // the whole-file pass. Unlike a file that cannot be opened, it leaves perform() as an
    // exception.
    before->updateState(KivdtiFile::STATE_REJECTED_, nullptr);
    ASSERT_TRUE(requester._digestQueue().offer(before.get()));
    EXPECT_THROW(calculator.perform(), KivdException) << "reading a rejected entry is refused";
    // The reading count has to return to zero on the exception path too, or the entry would look
    // as if it were still being read.
    EXPECT_EQ(before->getReadingCount(), 0);
    EXPECT_EQ(requester._digestDoneQueue().size(), 0u) << "a failed entry is not handed back";
}

// A file that cannot be opened (here gone since it was listed) fails alone: it goes back to the
// requester without a digest, which fails it at the peer, and the next file is digested.
TEST_F(KivdtiFileDigestCalculatorTest, AFileThatCannotBeReadGoesBackWithoutADigestAndTheModuleGoesOn) {
    ASSERT_NO_FATAL_FAILURE(setUpCalculator());
    const std::string path = tmp.write("gone", "x");
    Entry gone = entry(path, 1);
    // Removed after the entry was made, so the failure comes when the calculator opens the file.
    ASSERT_EQ(::unlink(path.c_str()), 0);
    ASSERT_NO_FATAL_FAILURE(digestHere(gone.get()));
    EXPECT_EQ(gone->getDigestLength(), 0u);
    EXPECT_EQ(gone->getReadingCount(), 0);
    // No abort reason may be set: the failure concerns this entry, and the same calculator must
    // digest the next one.
    EXPECT_EQ(manager.getAbortReason(), 0);

    Entry next = entry(tmp.write("next", pattern(3000)), 2);
    ASSERT_NO_FATAL_FAILURE(digestHere(next.get()));
    EXPECT_EQ(digestOn(*next), digestOf(pattern(3000)));
}

TEST_F(KivdtiFileDigestCalculatorTest, TheModuleHandsEveryEntryBackAndEndsAfterTheRequester) {
    ASSERT_NO_FATAL_FAILURE(setUpCalculator());
    // The requester is put to work before the thread starts, because a calculator whose finder and
    // requester have both ended finishes by itself.
    requester.getState()->notifyState(KivdModuleState::PERFORMING);
    calculator.start();
    std::vector<Entry> files;
    // Twenty files of 1000 to 20000 bytes; even sequences resume at half their size, so number 4
    // has 4000 bytes and covers 2000, while number 5 covers all its 5000.
    for (uint32_t sequence = 1; sequence <= 20; ++sequence) {
        files.push_back(entry(tmp.write("f" + std::to_string(sequence), pattern(sequence * 1000)), sequence,
                              sequence % 2 == 0 ? sequence * 500 : 0));
    }
    size_t offered = 0;
    size_t back = 0;
    // The deadline turns a lost entry into a failed count below instead of an endless loop.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (back < files.size() && std::chrono::steady_clock::now() < deadline) {
        // A few at a time, as the requester's confirm step routes them.
        if (offered < files.size() && offered - back < 3) {
            ASSERT_TRUE(requester._digestQueue().offer(files[offered].get()));
            ++offered;
            continue;
        }
        requester._digestDoneQueue().waitForPoll(1000);
        while (auto* file = static_cast<KivdtiFile*>(requester._digestDoneQueue().poll())) {
            EXPECT_EQ(file, files[back].get()) << "entries come back in their order";
            ++back;
        }
    }
    ASSERT_EQ(back, files.size());
    EXPECT_EQ(requester._digestQueue().size(), 0u);
    EXPECT_FALSE(calculator.getState().isFinished()) << "the requester still runs";
    // Digests are read after every entry has come back through the done queue, when the module's
    // thread is finished with them.
    for (const Entry& file : files) {
        const uint32_t n = file->getSequence();
        const std::string content = pattern(n * 1000);
        EXPECT_EQ(digestOn(*file), digestOf(n % 2 == 0 ? content.substr(0, n * 500) : content)) << n;
        EXPECT_EQ(file->getNumberOfHolders(), 1) << "the hand-over takes no hold of its own";
    }
    // Must come before join(), which would otherwise wait for a thread that still expects entries.
    requesterEnded();
    calculator.join();
    EXPECT_TRUE(calculator.getState().isFinished());
    EXPECT_TRUE(calculator.isFinished());
}

TEST_F(KivdtiFileDigestCalculatorTest, WithoutARequesterTheModuleIsInAnIllegalState) {
    ASSERT_NO_FATAL_FAILURE(setUpCalculator());
    KivdtiFileDigestCalculator unbound;
    unbound.setManager(&manager);
    // Setup asks for a manager alone; the absent requester is noticed in the first cycle.
    unbound.setup();
    EXPECT_THROW(unbound.perform(), lr::LuzoIllegalStateException);
}

TEST_F(KivdtiFileDigestCalculatorTest, CyclesByManagerStateAndAbort) {
    ASSERT_NO_FATAL_FAILURE(setUpCalculator());
    requesterEnded();
    EXPECT_EQ(calculator.perform(), KivdtiFileDigestCalculator::STATUS_FINISHED_)
        << "nothing more can come once the finder and the requester ended";
    EXPECT_TRUE(calculator.getState().isFinished());

    KivdtiFileDigestCalculator aborted;
    aborted.setManager(&manager);
    aborted.setFileRequester(&requester);
    aborted.setup();
    // The finder and the requester have already ended at this point, so STATUS_ABORTED_ also shows
    // that an abort takes precedence over the normal end.
    ASSERT_TRUE(manager.abort(0x9FFD));
    EXPECT_EQ(aborted.perform(), KivdtiFileDigestCalculator::STATUS_ABORTED_);
    EXPECT_TRUE(aborted.getState().isFinished());

    KivdtiFileDigestCalculator unbound;
    EXPECT_THROW(unbound.setup(), lr::LuzoIllegalStateException);
}

TEST_F(KivdtiFileDigestCalculatorTest, UnderCompatibilityDeleteBeforeTheModuleWaitsPaused) {
    client.setSyncEx(true);
    client.setSyncExRsyncCompatible(true);
    client.setSyncExDeleteExtraneousFromDestination(true);
    client.setSyncExDeleteBefore(true);
    client.setSyncExUseChecksum(true);
    ASSERT_NO_FATAL_FAILURE(setUpCalculator());
    // Confirms that this combination of options makes the manager pause its modules; the
    // calculator must have picked that up in its own setup.
    ASSERT_TRUE(manager.pausesTransferModulesAtSetup());
    EXPECT_TRUE(calculator.getState().isPaused());
    EXPECT_EQ(calculator.perform(), KivdtiFileDigestCalculator::STATUS_PAUSED_);
    ASSERT_TRUE(manager.abort(0x9FFD));
    EXPECT_EQ(calculator.perform(), KivdtiFileDigestCalculator::STATUS_ABORTED_) << "an abort ends a paused module";
    EXPECT_TRUE(calculator.getState().isFinished());
}

TEST_F(KivdtiFileDigestCalculatorTest, DirectIOThatCanBeAlignedFailsEveryDigest) {
    client.setFileIOExtensionDirect(true);
    ASSERT_NO_FATAL_FAILURE(setUpCalculator());
    ASSERT_TRUE(manager.getProperties().getFileIOExtensionDirect());
    Entry plain = entry(tmp.write("plain", "abc"), 1);
    ASSERT_NO_FATAL_FAILURE(digestHere(plain.get())) << "without an alignment the plain buffer serves";
    // Raised after the first entry was digested: the direct option alone does no harm, and it is
    // the option together with an alignment that makes perform() throw.
    manager._setFileIOAlignmentSize(4096);
    Entry aligned = entry(tmp.write("aligned", "abc"), 2);
    ASSERT_TRUE(requester._digestQueue().offer(aligned.get()));
    EXPECT_THROW(calculator.perform(), lr::LuzoUnsupportedOperationException);
    EXPECT_EQ(aligned->getReadingCount(), 0);
}

}  // namespace
