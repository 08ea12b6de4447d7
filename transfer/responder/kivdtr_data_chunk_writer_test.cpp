/*
 * Tests how received data chunks become files, directories and links below a destination, and how
 * each outcome is answered to the sending side. Two rule tests call static functions of the writer
 * directly; the others share a fixture that negotiates a session between two test peers, loads a
 * manager and connects the receiver's queue to the writer. A test sets the client's options first,
 * then calls load(), registers entries, hands chunks to the receiver, and either steps the writer
 * on its own thread of control or starts the writer's thread. Recorded answers are then compared
 * with what is on disk.
 */
#include "transfer/responder/kivdtr_data_chunk_writer.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/io/io_exceptions.h"
#include "foundation/rt/exceptions.h"
#include "protocol/session/records/kivd_exception.h"
#include "protocol/session/records/kivn_properties.h"
#include "runtime/util/kivu_hash_wrapper.h"
#include "testing/kiv_fork.h"
#include "testing/temp_dir.h"
#include "testing/transfer/initiator/kivdti_test_support.h"
#include "testing/transfer/kivdt_recording_listener.h"
#include "testing/transfer/kivdt_transfer_doubles.h"
#include "testing/transfer/responder/kivdtr_test_support.h"
#include "testing/transfer/responder/kivdtr_unnamed_files_probe.h"
#include "transfer/responder/kivdtr_data_chunk_receiver.h"
#include "transfer/responder/kivdtr_file.h"
#include "transfer/responder/kivdtr_manager.h"
#include "transfer/responder/kivdtr_properties.h"
#include "transfer/session/kivdt_session_driver.h"
#include "transfer/session/kivdt_session_negotiation_intercepter.h"
#include "transfer/session/kivp_session_responder.h"

namespace {

namespace lr = ::luzo::_rt;
namespace lio = ::luzo::io;
using _kiv::driver::KivdException;
using _kiv::driver::KivdModuleState;
using _kiv::driver::transfer::KivdtDataChunk;
using _kiv::driver::transfer::responder::KivdtrDataChunkReceiver;
using _kiv::driver::transfer::responder::KivdtrDataChunkWriter;
using _kiv::driver::transfer::responder::KivdtrFile;
using _kiv::driver::transfer::responder::KivdtrManager;
using _kiv::driver::transfer::responder::KivdtrTimeServices;
using _kiv::driver::transfer::responder::KivdtrUnnamedFiles;
using _kiv::driver::transfer::session::KivdtSessionDriver;
using _kiv::driver::transfer::session::KivpSessionResponder_;
using kivdti_test::Node;

// Both peers are given this version before they negotiate, so the session under test runs with it
// on either side.
constexpr uint8_t VERSION_WITH_MODULE_CONTROL = 0x0C;
// The position a finished answer carries for an operation chunk, which makes a directory or a link
// and has no byte offset to report.
constexpr uint64_t ALL = std::numeric_limits<uint64_t>::max();

// Elapsed time is in microseconds and each limit is strict. The more data is waiting, the sooner
// an answer is due, and past the longest limit one is due even with nothing written.
TEST(KivdtrDataChunkWriterRulesTest, AcknowledgementsAreDueByTimeAndAmount) {
    struct Case {
        long long elapsed;
        uint64_t bytes;
        bool due;
    };
    // The rows straddle three steps: past 64000 us with more than 1 MiB, past 128000 us with more
    // than 512 KiB, and past 256000 us with any amount. So 64001 us with 0x100000 bytes is not
    // due, while one byte more is; 200000 us with 100 KiB falls between the last two steps and
    // must wait. A huge amount at 0 us is not due either, as time is needed in each step.
    const Case cases[] = {
        {70000, 2 * 1024 * 1024, true},  {130000, 600 * 1024, true}, {200000, 100 * 1024, false},
        {257000, 0, true},               {257000, 1, true},          {64000, 2 * 1024 * 1024, false},
        {64001, 0x100000, false},        {64001, 0x100001, true},    {128001, 0x80001, true},
        {128000, 0x80001, false},        {256000, 0, false},         {0, 1ULL << 40, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KivdtrDataChunkWriter::isAcknowledgementDue(c.elapsed, c.bytes), c.due)
            << c.elapsed << " us, " << c.bytes << " bytes";
    }
}

// The reason is looked for in the chain of causes first, then in the exception's own reason, and
// last falls back to 0xA005.
TEST(KivdtrDataChunkWriterRulesTest, WriteFailuresAnswerByTheirCause) {
    const char* clazz = "test";
    auto io = [&](int error) { return lio::LuzoIOException(clazz, 1, "write", error); };
    struct Case {
        std::string name;
        std::unique_ptr<lr::LuzoException> failure;
        uint16_t reason;
    };
    std::vector<Case> cases;
    // Wraps a low-level failure the way the writer meets it: as the cause of a driver exception,
    // with a reason of its own that may be 0 for none.
    auto driverWith = [&](const lr::LuzoException& cause, uint16_t reason) {
        return std::make_unique<KivdException>(clazz, 2, &cause, reason);
    };
    const lio::LuzoIOException noSpace = io(ENOSPC), quota = io(EDQUOT), tooLarge = io(EFBIG), perm = io(EPERM),
                               other = io(EIO);
    const lr::LuzoSecurityException security(clazz, 3);
    const lr::LuzoUnpermittedOperationException unpermitted(clazz, 4);
    cases.push_back({"ENOSPC", driverWith(noSpace, 0), 0xBFFD});
    cases.push_back({"EDQUOT", driverWith(quota, 0), 0xBFF1});
    cases.push_back({"EFBIG", driverWith(tooLarge, 0), 0xA01B});
    cases.push_back({"EPERM", driverWith(perm, 0), 0xB802});
    cases.push_back({"security", driverWith(security, 0), 0xA003});
    cases.push_back({"unpermitted", driverWith(unpermitted, 0), 0xB802});
    // A cause with a known answer wins over the wrapper's reason: ENOSPC gives 0xBFFD although the
    // wrapper says 0xA014.
    cases.push_back({"cause over reason", driverWith(noSpace, 0xA014), 0xBFFD});
    // EIO has no answer of its own, so the wrapper's reason stands; with reason 0 the next row
    // ends at the fallback.
    cases.push_back({"other errno keeps the reason", driverWith(other, 0xA014), 0xA014});
    cases.push_back({"other errno", driverWith(other, 0), 0xA005});
    cases.push_back({"plain", std::make_unique<KivdException>(clazz, 5, static_cast<uint16_t>(0)), 0xA005});
    cases.push_back({"reason only", std::make_unique<KivdException>(clazz, 6, static_cast<uint16_t>(0xA015)), 0xA015});
    // The entry wraps the file writer's failure once more.
    const KivdException inner(clazz, 7, &quota, 0);
    // Two wrappers deep: the outer cause is another driver exception, so the search must go on to
    // the quota failure inside it to reach 0xBFF1.
    cases.push_back({"nested", driverWith(inner, 0), 0xBFF1});
    for (const Case& c : cases) {
        EXPECT_EQ(KivdtrDataChunkWriter::reasonOfWriteFailure(*c.failure), c.reason) << c.name;
    }
}

// The child's exit status is a set of failed checks, named by meaning.
void expectChildPassed(pid_t child, const char* meaning) {
    int status = 0;
    // Waiting comes before any check of the status, which also reaps the child. These assertions
    // leave only this helper, not the test that called it.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child died by signal " << WTERMSIG(status);
    // The checks are bits, so a status of 5 means that checks 1 and 4 failed; the text lists what
    // each bit stands for.
    EXPECT_EQ(WEXITSTATUS(status), 0) << meaning;
}

// One received chunk: heap data the chunk frees.
class Chunk : public KivdtDataChunk {
public:
    // Copies the data to the heap because the chunk outlives the string it was built from: it
    // waits in the queue and may be written on another thread.
    Chunk(uint32_t sequence, uint64_t offset, const std::string& data) {
        setFileSequence(sequence);
        // malloc(0) may return null, so an empty chunk gets one byte and still carries a real
        // pointer; its length stays 0.
        void* bytes = std::malloc(data.empty() ? 1 : data.size());
        std::memcpy(bytes, data.data(), data.size());
        _setData(bytes, offset, data.size(), false, true, 0, false, 0);
    }
    // The last chunk of a file. The size is that of the whole file, not of this chunk: the data
    // "wxyz" at offset 8 ends a file of 12.
    static Chunk* fin(uint32_t sequence, uint64_t offset, const std::string& data, uint64_t size) {
        auto* chunk = new Chunk(sequence, offset, data);
        chunk->setFin(size);
        return chunk;
    }
    // An operation is a fin chunk without data at offset 0, marked so that the writer makes a
    // directory or link instead of writing bytes.
    static Chunk* operation(uint32_t sequence) {
        auto* chunk = fin(sequence, 0, "", 0);
        chunk->setOperation();
        return chunk;
    }
    // The chunk's digest, kept by the chunk.
    void digest(uint8_t algorithm, const std::string& bytes) {
        // The hash is set from the member, not from the argument: callers pass a temporary string
        // that is gone once this call returns, while the digest is checked later when the chunk is
        // written.
        digest_ = bytes;
        _setHash(algorithm, digest_.data(), digest_.size());
    }
    // A stretch of zeros sent as a length only. The chunk's own data is empty, so a hole adds
    // nothing to the payload count.
    static Chunk* hole(uint32_t sequence, uint64_t offset, uint32_t length) {
        auto* chunk = new Chunk(sequence, offset, "");
        chunk->setSparseHoleAndDataOffset(length, offset);
        return chunk;
    }

private:
    std::string digest_;
};

// Takes ownership of the hash it is given, so a call can pass the manager's new instance straight
// in. The result is the raw digest bytes, which may include zeros, hence the explicit length.
std::string digestOf(::_kiv::util::KivuHashWrapper* hash, const std::string& data) {
    std::unique_ptr<::_kiv::util::KivuHashWrapper> owned(hash);
    EXPECT_NE(owned, nullptr);
    unsigned char out[256] = {};
    owned->reset();
    owned->update(data.data(), data.size());
    const unsigned long length = owned->hash(out, sizeof(out));
    return std::string(reinterpret_cast<const char*>(out), length);
}

// One answer to the sender: write-started (or a later acknowledgement) when started is true,
// write-finished otherwise, with the position reached.
struct Answer {
    bool started;
    uint32_t sequence;
    uint16_t reason;
    uint64_t position;
    bool withAttributes;
    // withAttributes takes no part in the comparison, so the last false in the expected answers
    // below checks nothing.
    bool operator==(const Answer& o) const {
        return started == o.started && sequence == o.sequence && reason == o.reason && position == o.position;
    }
};

// Googletest prints answers with this when a comparison fails; sequence and reason come out in
// hex, as the tests write them, and the position in decimal.
std::ostream& operator<<(std::ostream& out, const Answer& a) {
    return out << (a.started ? "started " : "finished ") << std::hex << a.sequence << " " << a.reason << " "
               << std::dec << a.position;
}

// The writer with its answers recorded; they still reach the adapter.
class RecordingWriter : public KivdtrDataChunkWriter {
public:
    // In the order given. There is no lock here, so tests that start the writer's thread read this
    // only after join().
    std::vector<Answer> answers;
    // The thread each answer came from.
    std::vector<std::thread::id> threads;

protected:
    bool _respondWriteStarted(uint32_t sequence, uint16_t reason, uint64_t position) override {
        // Thread and answer are pushed as a pair, which keeps index i of both vectors about the
        // same answer. Recording comes before the base call, so an answer counts whatever that
        // call returns.
        threads.push_back(std::this_thread::get_id());
        answers.push_back({true, sequence, reason, position, false});
        return KivdtrDataChunkWriter::_respondWriteStarted(sequence, reason, position);
    }
    bool _respondWriteFinished(uint32_t sequence, uint16_t reason, uint64_t position,
                               ::luzo::io::LuzoFileAttributes* attributes,
                               ::_kiv::driver::transfer::session::KivdTransferFileAnalysisInfo* analysis) override {
        threads.push_back(std::this_thread::get_id());
        // Only the presence of attributes is kept, not the pointer, since nothing here says how
        // long they live.
        answers.push_back({false, sequence, reason, position, attributes != nullptr});
        return KivdtrDataChunkWriter::_respondWriteFinished(sequence, reason, position, attributes, analysis);
    }
};

// The client's session driver of a negotiated transfer.
class Receiving {
public:
    // The version is set on both peers before negotiate() builds them from it.
    explicit Receiving(uint8_t version) {
        peers.client.version(version);
        peers.server.version(version);
    }
    // The driver's initiator and responder are released by hand while the driver still exists to
    // name them. There is no driver if the negotiation failed or was not run.
    ~Receiving() {
        if (driver) {
            delete driver->getInitiator();
            delete driver->getResponder();
        }
    }
    // Runs the handshake between the two peers, then builds the client's driver on top of the
    // finished session. A failed handshake returns early and leaves driver null, which load()
    // checks.
    void negotiate(const Node& node) {
        peers.build(node, nullptr);
        ASSERT_NO_FATAL_FAILURE(peers.run());
        peers.client.session.addPrimaryChannel(new kivdti_test::PrimaryChannel);
        spare.reset(kivdt_test::Handler::createInstanceAsSession(false, &peers.client.properties, node, nullptr,
                                                                 nullptr));
        intercepter.reset(::_kiv::driver::transfer::session::KivdtSessionNegotiationIntercepter::createInstance(
            &peers.client.properties, spare.get(), node, nullptr));
        intercepter->setSessionHandler(&peers.client.session);
        driver.reset(KivdtSessionDriver::createInstance(intercepter.get(), peers.client.handler.get(),
                                                        &peers.client.properties, false, false, true, nullptr));
    }

    // Members are destroyed from the bottom up: the driver was given raw pointers to the
    // intercepter and to the peers' handler and properties, so it has to go before them and must
    // stay declared last.
    kivdt_test::Peers peers;
    std::unique_ptr<kivdt_test::Handler> spare;
    std::unique_ptr<::_kiv::driver::transfer::session::KivdtSessionNegotiationIntercepter> intercepter;
    std::unique_ptr<KivdtSessionDriver> driver;
};

// Time that moves only when a test moves it.
struct ManualTime {
    // Atomic because the writer's thread may read the clock while a test moves it.
    std::atomic<long long> micros {1700000000LL * 1000000};
    KivdtrTimeServices services;
    ManualTime() {
        // The lambdas hold this object's address, so it must stay where it was built for as long
        // as a manager uses the services.
        services.now = [this]() {
            // Read once, so that seconds and nanoseconds belong to the same moment. A start of
            // 1700000000 s moved by 70000 us gives tv_nsec 70000000.
            const long long m = micros.load();
            return timespec {static_cast<time_t>(m / 1000000), static_cast<long>(m % 1000000) * 1000};
        };
        // Sleeping moves the clock on and returns at once, so a wait timed by these services
        // passes without real delay.
        services.sleep = [this](uint64_t us) { micros += static_cast<long long>(us); };
    }
};

class KivdtrDataChunkWriterTest : public kiv_testing::TempDirTest {
protected:
    void SetUp() override {
        adapter.setSessionDriver(&driver);
        destination = tmp.file("D");
        ASSERT_EQ(::mkdir(destination.c_str(), 0755), 0);
        // The options are settled in the negotiation, so a test changes this node before load(); a
        // change after it would not reach the manager.
        client = kivdti_test::pushing();
        client.setDestination(destination);
        // A failed file is skipped and the run goes on, as kivsync runs.
        client.setSyncEx(true);
        client.setSyncExSparse(true);
    }

    // Manager, receiver and writer wired as the facade wires them, the manager loaded.
    void load() {
        // Call this through ASSERT_NO_FATAL_FAILURE: an assertion that fails in here ends only
        // load(), and the test would go on with a manager that is half set up.
        manager = std::make_unique<KivdtrManager>(&time.services, &unnamed);
        manager->bind(&adapter);
        // The manager is given the states of all three modules before it is set up. The file
        // responder is a bare state object here; entry() and operationEntry() do its work.
        manager->setDataChunkReceiverState(&receiver.getState());
        manager->setDataChunkWriterState(&writer.getState());
        manager->setFileResponderState(&responder);
        manager->setEventListener(&events);
        manager->setOutputListener(&output);
        receiving = std::make_unique<Receiving>(VERSION_WITH_MODULE_CONTROL);
        receiving->negotiate(client);
        // negotiate() gives up without a driver when the handshake fails, and the next line would
        // then pass null on.
        ASSERT_NE(receiving->driver, nullptr);
        manager->setup(receiving->driver.get(), node, nullptr);
        receiver.setSessionResponder(&adapter);
        receiver.setManager(manager.get());
        receiver.setup();
        writer.setSessionResponder(&adapter);
        writer.setManager(manager.get());
        // This joins the two stages: the writer takes chunks from the receiver's queue, and the
        // receiver's state tells it whether an empty queue means a pause or the end.
        writer.setDataChunkQueueOnPreviousStage(&receiver.getDataChunkQueue(), &receiver.getState());
        writer.setup();
        manager->notifyLoading();
        manager->notifyLoaded();
        responder.notifyState(KivdModuleState::PERFORMING);
    }

    // The entries "large" (8 KiB) and "small" (2 bytes), then a fork: in the child, writes past
    // 4 KiB fail with EFBIG instead of raising a signal.
    pid_t forkWithLargeAndSmallEntries() {
        // The entries are made before the fork, so parent and child each hold them; only the child
        // writes them.
        entry(0x80000001, "large", 8192);
        entry(0x80000002, "small", 2);
        // Must come before writer.start(): a forked child has just the thread that called fork, so
        // a writer already running would be missing there.
        const pid_t child = kiv_testing::forkQuietly();
        if (child == 0) {
            ::signal(SIGXFSZ, SIG_IGN);
            // Set in the child alone, so the limit does not touch the test process and its later
            // tests. The 2 bytes of "small" stay well below it, while the 8192 of "large" do not.
            struct rlimit limit {4096, 4096};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        return child;
    }

    // A regular file entry bound to D/<name>, accepted.
    KivdtrFile* entry(unsigned int sequence, const std::string& name, uint64_t size) {
        // The entry must exist before its first chunk is handed to the receiver; a chunk whose
        // sequence has no entry is dropped instead of queued.
        KivdtrFile* file = manager->ensureFile(name, sequence, 0, size, false, false);
        EXPECT_NE(file, nullptr);
        file->setPath(destination + "/" + name, "", false, 0100644, true, 0, false, false, false, false, "", false);
        return file;
    }
    // An entry without data: a directory, or a link when link is not empty. In compatibility mode
    // a directory takes two entries under two sequences, one to enter it and one to leave it.
    KivdtrFile* operationEntry(unsigned int sequence, const std::string& name, bool directory, bool enter, bool exit,
                               const std::string& link = "") {
        KivdtrFile* file = manager->ensureFile(name, sequence, 0, 0, enter, exit);
        EXPECT_NE(file, nullptr);
        // The file type is part of the mode: 040755 is a directory and 0120777 a symbolic link.
        // The target goes in as given, beside the path of the link itself.
        file->setPath(destination + "/" + name, link, false, directory ? 040755 : 0120777, true, 0, directory,
                      !link.empty(), false, false, "", false);
        return file;
    }

    // Every chunk queued is written: the writer steps until its queue is empty.
    void drain() {
        // The queue's size decides, not the writer's status, so this ends without an end of data
        // having been announced. Use it only while the writer's thread is not running.
        while (receiver.getDataChunkQueue().size() != 0) {
            // A chunk of a failed file also counts as done; other statuses mean that the run ended
            // or that the writer found nothing to do.
            ASSERT_EQ(writer.perform(), KivdtrDataChunkWriter::STATUS_DONE_);
        }
    }
    // A missing file reads as an empty string, so tests that care about the difference ask lstat
    // as well.
    std::string read(const std::string& name) {
        std::ifstream in(destination + "/" + name, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::string destination;
    Node client;
    ManualTime time;
    // This test's own: its first new file is named at once, as a process's first is.
    KivdtrUnnamedFiles unnamed;
    _kiv::node::KivnProperties node;
    kiv_testing::KivdtResponderDouble driver;
    KivpSessionResponder_ adapter {false, false};
    KivdtrDataChunkReceiver receiver;
    RecordingWriter writer;
    _kiv::driver::transfer::KivdtModuleState responder;
    kiv_testing::KivdtrRecordingListener events;
    kivdtr_test::RecordingOutputListener output;
    std::unique_ptr<Receiving> receiving;
    // Declared last and so destroyed first, while the session, listeners, clock, receiver and
    // writer whose addresses it was given still exist.
    std::unique_ptr<KivdtrManager> manager;
};

TEST_F(KivdtrDataChunkWriterTest, ChunksAndHolesLandInTheFileAndTheLastAnswersWithItsPosition) {
    ASSERT_NO_FATAL_FAILURE(load());
    entry(0x80000001, "f", 12);
    receiver.notifyDataChunk(new Chunk(0x80000001, 0, "abcd"));
    // Covers bytes 4 to 7. The next data starts at 8, so the zeros in the result come from this
    // chunk and not from data.
    receiver.notifyDataChunk(Chunk::hole(0x80000001, 4, 4));
    receiver.notifyDataChunk(Chunk::fin(0x80000001, 8, "wxyz", 12));
    ASSERT_NO_FATAL_FAILURE(drain());
    // The length is spelled out because the text holds zero bytes; without it the string would
    // stop after "abcd".
    EXPECT_EQ(read("f"), std::string("abcd\0\0\0\0wxyz", 12));
    // The first chunk always gets a write-started answer; the last one the write-finished one.
    const std::vector<Answer> expected {{true, 0x80000001, 0, 4, false}, {false, 0x80000001, 0, 12, false}};
    EXPECT_EQ(writer.answers, expected);
    // 4 bytes from each of the two data chunks; the hole's 4 bytes are not payload.
    EXPECT_EQ(manager->getNumberOfPayloadBytes(), 8u);

    // An empty file is made by its one fin chunk.
    entry(0x80000002, "empty", 0);
    // One chunk is both first and last here, and it gets only the finished answer, with position
    // 0.
    receiver.notifyDataChunk(Chunk::fin(0x80000002, 0, "", 0));
    ASSERT_NO_FATAL_FAILURE(drain());
    struct stat status {};
    ASSERT_EQ(::lstat((destination + "/empty").c_str(), &status), 0);
    EXPECT_EQ(status.st_size, 0);
    EXPECT_EQ(writer.answers.back(), (Answer {false, 0x80000002, 0, 0, false}));
}

TEST_F(KivdtrDataChunkWriterTest, AChunkOfAnUnknownFileIsAnsweredAndDropped) {
    ASSERT_NO_FATAL_FAILURE(load());
    // No entry was made for this sequence, so the receiver turns the chunk away itself and the
    // writer gets nothing to do.
    receiver.notifyDataChunk(new Chunk(0x80000042, 0, "data"));
    EXPECT_EQ(receiver.getDataChunkQueue().size(), 0u);
    EXPECT_EQ(manager->getNumberOfPayloadBytes(), 0u);
    // A null chunk is a fault of the caller and throws, unlike a chunk for an unknown file.
    EXPECT_THROW(receiver.notifyDataChunk(nullptr), lr::LuzoNullPointerException);
}

TEST_F(KivdtrDataChunkWriterTest, AFullQueueHoldsTheSessionThreadUntilTheRunAborts) {
    ASSERT_NO_FATAL_FAILURE(load());
    entry(0x80000001, "f", 8);
    receiver.getDataChunkQueue().setCapacity(1);
    receiver.notifyDataChunk(new Chunk(0x80000001, 0, "1234"));
    // The abort comes before the second chunk because nobody drains the queue in this test: with
    // room for one chunk, the call would otherwise wait for space that never comes.
    manager->abort(0xA005);
    try {
        receiver.notifyDataChunk(new Chunk(0x80000001, 4, "5678"));
        ADD_FAILURE() << "the chunk was queued past the capacity";
    } catch (const KivdException& e) {
        // The exception is marked as caused by something else, so whoever catches it can tell the
        // end of the run from a failure of this chunk.
        EXPECT_TRUE(e.isThrownByAnotherReason());
    }
    EXPECT_EQ(receiver.getDataChunkQueue().size(), 1u);
}

TEST_F(KivdtrDataChunkWriterTest, TheEndOfDataIsReportedOnceAndTheWriterFinishesWhenDrained) {
    ASSERT_NO_FATAL_FAILURE(load());
    entry(0x80000001, "f", 3);
    receiver.notifyDataChunk(Chunk::fin(0x80000001, 0, "abc", 3));
    EXPECT_EQ(writer.perform(), KivdtrDataChunkWriter::STATUS_DONE_);
    // An empty queue alone is not the end: until the receiver reports the end of data, the writer
    // is only idle.
    EXPECT_EQ(writer.perform(), KivdtrDataChunkWriter::STATUS_IDLE_);
    receiver.notifyFin();
    // The second notice must change nothing.
    receiver.notifyFin();
    EXPECT_TRUE(receiver.getState().isFinished());
    EXPECT_EQ(writer.perform(), KivdtrDataChunkWriter::STATUS_FINISHED_);
    EXPECT_TRUE(writer.getState().isFinished());
}

TEST_F(KivdtrDataChunkWriterTest, AFailedFileSkipsItsOtherChunksUntilTheNextFileRemovesIt) {
    ASSERT_NO_FATAL_FAILURE(load());
    // A directory where the file should be: the write fails after acceptance.
    ASSERT_EQ(::mkdir((destination + "/bad").c_str(), 0755), 0);
    // The inner directory keeps "bad" from being empty, so it cannot simply be replaced by the
    // file.
    ASSERT_EQ(::mkdir((destination + "/bad/inner").c_str(), 0755), 0);
    entry(0x80000001, "bad", 8);
    entry(0x80000002, "good", 2);
    receiver.notifyDataChunk(new Chunk(0x80000001, 0, "1234"));
    receiver.notifyDataChunk(Chunk::fin(0x80000001, 4, "5678", 8));
    receiver.notifyDataChunk(Chunk::fin(0x80000002, 0, "ok", 2));
    ASSERT_NO_FATAL_FAILURE(drain());
    // Three chunks but two answers: the first chunk of "bad" fails and is answered, its second is
    // skipped in silence, and "good" is answered as usual.
    ASSERT_EQ(writer.answers.size(), 2u);
    EXPECT_FALSE(writer.answers[0].started);
    EXPECT_EQ(writer.answers[0].sequence, 0x80000001u);
    // Only the top bit is checked. The failure reasons expected elsewhere here have it, such as
    // 0xA015, while 0x2C0E for an entry that is already there does not.
    EXPECT_NE(writer.answers[0].reason & 0x8000, 0);
    EXPECT_EQ(writer.answers[1], (Answer {false, 0x80000002, 0, 2, false}));
    EXPECT_EQ(read("good"), "ok");
    // The failed entry left the maps when the next file's chunk came.
    EXPECT_EQ(manager->queryFile(0x80000001), nullptr);
    struct stat status {};
    EXPECT_EQ(::lstat((destination + "/bad/inner").c_str(), &status), 0);
}

TEST_F(KivdtrDataChunkWriterTest, AcknowledgementsFollowTheInjectedClock) {
    client.setNotifyAckSeq(true);
    ASSERT_NO_FATAL_FAILURE(load());
    const uint32_t seq = 0x80000001;
    entry(seq, "big", 1ULL << 30);
    const std::string kib(1024, 'k');
    auto block = [&](size_t kibs) {
        std::string data;
        for (size_t i = 0; i < kibs; ++i) {
            data += kib;
        }
        return data;
    };
    uint64_t offset = 0;
    // Moves the clock, sends one chunk and returns how many answers it caused. A drain() that
    // fails is not caught here, since an assertion that returns nothing cannot stand in a lambda
    // that returns a count.
    auto send = [&](size_t kibs, long long afterMicros) {
        time.micros += afterMicros;
        const size_t before = writer.answers.size();
        receiver.notifyDataChunk(new Chunk(seq, offset, block(kibs)));
        offset += kibs * 1024;
        drain();
        return writer.answers.size() - before;
    };
    // Offset 0 always answers, whatever the timing.
    EXPECT_EQ(send(1, 0), 1u);
    // 70000 us is past the first step of 64000 and 2 MiB is more than its 1 MiB.
    EXPECT_EQ(send(2048, 70000), 1u);
    // 600 KiB would be too little for the first step but passes the second, more than 512 KiB
    // after more than 128000 us.
    EXPECT_EQ(send(600, 130000), 1u);
    // Too little data for the second step and too early for the third, so nothing is sent and the
    // time keeps running from the previous answer.
    EXPECT_EQ(send(100, 200000), 0u);
    // The last acknowledgement's time stays, so the next small chunk is due.
    EXPECT_EQ(send(1, 57001), 1u);
    EXPECT_EQ(send(1, 257000), 1u);
    // The position is the end of the chunk just written: 2751 KiB in all, or 2817024 bytes.
    EXPECT_EQ(writer.answers.back(), (Answer {true, seq, 0, offset, false}));
}

TEST_F(KivdtrDataChunkWriterTest, DirectoriesAndLinksAreMadeThroughTheTree) {
    ASSERT_NO_FATAL_FAILURE(load());
    // Neither "a" nor "a/b" exists, so making "a/b/c" has to make its parents too, and the link
    // "a/l" relies on "a" being there by then.
    operationEntry(0x80000001, "a/b/c", true, false, false);
    operationEntry(0x80000002, "a/l", false, false, false, "../../outside/target");
    receiver.notifyDataChunk(Chunk::operation(0x80000001));
    receiver.notifyDataChunk(Chunk::operation(0x80000002));
    ASSERT_NO_FATAL_FAILURE(drain());
    struct stat status {};
    ASSERT_EQ(::lstat((destination + "/a/b/c").c_str(), &status), 0);
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    // readlink adds no terminating zero; the zeroed buffer, read one byte short, supplies it.
    char target[256] = {};
    ASSERT_GT(::readlink((destination + "/a/l").c_str(), target, sizeof(target) - 1), 0);
    // Stored as given, never resolved.
    EXPECT_STREQ(target, "../../outside/target");
    ASSERT_EQ(writer.answers.size(), 2u);
    EXPECT_EQ(writer.answers[0], (Answer {false, 0x80000001, 0, ALL, false}));
    EXPECT_EQ(writer.answers[1], (Answer {false, 0x80000002, 0, ALL, false}));

    // The same link again is left alone; a directory that exists is fine.
    operationEntry(0x80000003, "a/l", false, false, false, "../../outside/target");
    operationEntry(0x80000004, "a/b", true, false, false);
    receiver.notifyDataChunk(Chunk::operation(0x80000003));
    receiver.notifyDataChunk(Chunk::operation(0x80000004));
    ASSERT_NO_FATAL_FAILURE(drain());
    EXPECT_EQ(writer.answers[2], (Answer {false, 0x80000003, 0, ALL, false}));
    EXPECT_EQ(writer.answers[3], (Answer {false, 0x80000004, 0, ALL, false}));
}

TEST_F(KivdtrDataChunkWriterTest, NothingIsMadeThroughALinkToOutside) {
    ASSERT_NO_FATAL_FAILURE(load());
    const std::string outside = tmp.file("outside");
    ASSERT_EQ(::mkdir(outside.c_str(), 0755), 0);
    // The entries below the link are bound before the link's own chunk makes it.
    operationEntry(0x80000001, "l", false, false, false, outside);
    operationEntry(0x80000002, "l/d", true, false, false);
    operationEntry(0x80000003, "l/x", false, false, false, "anything");
    entry(0x80000004, "l/f", 2);
    entry(0x80000005, "fine", 2);
    for (uint32_t seq = 0x80000001; seq <= 0x80000003; ++seq) {
        receiver.notifyDataChunk(Chunk::operation(seq));
    }
    receiver.notifyDataChunk(Chunk::fin(0x80000004, 0, "no", 2));
    receiver.notifyDataChunk(Chunk::fin(0x80000005, 0, "ok", 2));
    ASSERT_NO_FATAL_FAILURE(drain());
    // rmdir succeeds only on an empty directory, so its success proves that neither the directory,
    // the link nor the file went through.
    EXPECT_EQ(::rmdir(outside.c_str()), 0) << "the outside directory was written to";
    ASSERT_EQ(writer.answers.size(), 5u);
    EXPECT_EQ(writer.answers[0], (Answer {false, 0x80000001, 0, ALL, false}));
    // The three entries below the link, one of each kind, are refused with the same reason, while
    // the link itself and the unrelated "fine" succeed.
    for (int i = 1; i < 4; ++i) {
        EXPECT_EQ(writer.answers[i].reason, 0xA003) << writer.answers[i];
    }
    EXPECT_EQ(writer.answers[4], (Answer {false, 0x80000005, 0, 2, false}));
    EXPECT_EQ(read("fine"), "ok");
    // Each refusal costs its own file only, because the client was set up to go on after a
    // failure.
    EXPECT_FALSE(_kiv::driver::KivdRunner::hasAbort(manager.get()));
}

TEST_F(KivdtrDataChunkWriterTest, CompatibilityModeRemovesOnlyTheEmptyDirectoriesItMade) {
    client.setSyncExRsyncCompatible(true);
    client.setNoCopyEmptyDirectory(true);
    ASSERT_NO_FATAL_FAILURE(load());
    // Makes sure that the option survived the negotiation; without it the steps below would test
    // nothing.
    ASSERT_TRUE(manager->getProperties().isNoCopyEmptyDirectory());
    ASSERT_EQ(::mkdir((destination + "/old").c_str(), 0755), 0);
    ASSERT_EQ(::symlink("t", (destination + "/same").c_str()), 0);
    uint32_t seq = 0x80000001;
    struct Step {
        std::string name;
        bool enter, exit;
        uint16_t reason;
    };
    // Entering "old" is answered 0x2C0E because it exists, and that also marks it as not made
    // here, so leaving it removes nothing. "new" is made and left empty, and goes; "full" is made
    // too but holds a file when it is left, and stays.
    const Step steps[] = {
        {"old", true, false, 0x2C0E}, {"old", false, true, 0},  {"new", true, false, 0},
        {"new", false, true, 0},      {"full", true, false, 0}, {"full/x", false, false, 0},
        {"full", false, true, 0},
    };
    for (const Step& step : steps) {
        // The one regular file among the steps; it has data and goes through entry(), while the
        // others are directory operations.
        if (step.name == "full/x") {
            entry(seq, step.name, 1);
            receiver.notifyDataChunk(Chunk::fin(seq, 0, "x", 1));
        } else {
            operationEntry(seq, step.name, true, step.enter, step.exit);
            receiver.notifyDataChunk(Chunk::operation(seq));
        }
        ASSERT_NO_FATAL_FAILURE(drain());
        ASSERT_FALSE(writer.answers.empty());
        EXPECT_EQ(writer.answers.back().sequence, seq) << step.name;
        EXPECT_EQ(writer.answers.back().reason, step.reason) << step.name;
        ++seq;
    }
    struct stat status {};
    EXPECT_EQ(::lstat((destination + "/old").c_str(), &status), 0) << "a directory that existed stays";
    EXPECT_EQ(::lstat((destination + "/new").c_str(), &status), -1) << "an empty directory made here goes";
    EXPECT_EQ(::lstat((destination + "/full/x").c_str(), &status), 0);

    // An identical link is answered as already there and left alone.
    operationEntry(seq, "same", false, false, false, "t");
    receiver.notifyDataChunk(Chunk::operation(seq));
    ASSERT_NO_FATAL_FAILURE(drain());
    EXPECT_EQ(writer.answers.back(), (Answer {false, seq, 0x2C0E, ALL, false}));
    ++seq;

    // Leaving a directory that was never entered here (its enter was turned down) is passed over.
    operationEntry(seq, "other", true, false, true);
    receiver.notifyDataChunk(Chunk::operation(seq));
    ASSERT_NO_FATAL_FAILURE(drain());
    EXPECT_EQ(writer.answers.back().sequence, seq);
    ++seq;

    // Leaving an entered directory before the one entered after it is a fault of the run.
    for (const char* name : {"outer", "outer/inner"}) {
        operationEntry(seq, name, true, true, false);
        receiver.notifyDataChunk(Chunk::operation(seq));
        ASSERT_NO_FATAL_FAILURE(drain());
        ++seq;
    }
    operationEntry(seq, "outer", true, false, true);
    receiver.notifyDataChunk(Chunk::operation(seq));
    // perform() is called directly because the exception is the expected result; it is no failure
    // of a single file, so it is not turned into an answer.
    EXPECT_THROW(writer.perform(), lr::LuzoIllegalStateException);
}

// The file responder puts an entry in the way of a directory that may be pruned aside; the
// writer gives it its name back when the directory goes again, also when the run ends inside it,
// and removes it when the directory receives a file.
TEST_F(KivdtrDataChunkWriterTest, AnEntryPutAsideForAPrunableDirectoryComesBackUnlessTheDirectoryStays) {
    client.setSyncExRsyncCompatible(true);
    client.setNoCopyEmptyDirectory(true);
    ASSERT_NO_FATAL_FAILURE(load());
    uint32_t seq = 0x80000001;
    auto putAside = [&](const std::string& name) {
        // The stream is a temporary, closed at the end of the statement, so the content is on disk
        // before the writer moves the file.
        std::ofstream(destination + "/." + name + ".aside") << "kept " << name;
        KivdtrFile* enter = operationEntry(seq, name, true, true, false);
        // This path is how the writer learns that something was put aside; only the entry that
        // enters the directory carries it.
        enter->setConflictAsidePath(destination + "/." + name + ".aside");
        receiver.notifyDataChunk(Chunk::operation(seq++));
    };
    auto leave = [&](const std::string& name) {
        operationEntry(seq, name, true, false, true);
        receiver.notifyDataChunk(Chunk::operation(seq++));
    };
    struct stat status {};

    // Entered and left with nothing inside: the directory is pruned, and the old file moves back
    // from its aside name to "pruned".
    putAside("pruned");
    leave("pruned");
    putAside("filled");
    // A file inside keeps the directory, so there is no name to give back and the entry put aside
    // is deleted.
    entry(seq, "filled/x", 1);
    receiver.notifyDataChunk(Chunk::fin(seq++, 0, "x", 1));
    leave("filled");
    ASSERT_NO_FATAL_FAILURE(drain());
    EXPECT_EQ(read("pruned"), "kept pruned");
    EXPECT_EQ(::lstat((destination + "/.pruned.aside").c_str(), &status), -1);
    EXPECT_EQ(read("filled/x"), "x");
    EXPECT_EQ(::lstat((destination + "/.filled.aside").c_str(), &status), -1) << "the replaced entry goes";

    putAside("open");
    ASSERT_NO_FATAL_FAILURE(drain());
    // The comma makes lstat fill the status before its mode is read.
    ASSERT_TRUE(S_ISDIR((::lstat((destination + "/open").c_str(), &status), status.st_mode)));
    // The directory was entered but not left, so no later chunk can bring the old file back; the
    // aborted step has to do it.
    manager->abort(0xA000);
    EXPECT_EQ(writer.perform(), KivdtrDataChunkWriter::STATUS_ABORTED_);
    EXPECT_EQ(read("open"), "kept open") << "a run ended inside the directory";
    EXPECT_EQ(::lstat((destination + "/.open.aside").c_str(), &status), -1);
}

TEST_F(KivdtrDataChunkWriterTest, AfterAFailureAHaltingRunAborts) {
    client.setSyncEx(false);
    ASSERT_NO_FATAL_FAILURE(load());
    ASSERT_TRUE(manager->isHaltInFailure());
    ASSERT_EQ(::mkdir((destination + "/bad").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((destination + "/bad/inner").c_str(), 0755), 0);
    entry(0x80000001, "bad", 2);
    receiver.notifyDataChunk(Chunk::fin(0x80000001, 0, "no", 2));
    // The failing step itself still ends as done, with its answer sent; the abort it raised shows
    // only in the next step.
    EXPECT_EQ(writer.perform(), KivdtrDataChunkWriter::STATUS_DONE_);
    ASSERT_EQ(writer.answers.size(), 1u);
    EXPECT_NE(writer.answers[0].reason & 0x8000, 0);
    EXPECT_TRUE(_kiv::driver::KivdRunner::hasAbort(manager.get()));
    EXPECT_EQ(writer.perform(), KivdtrDataChunkWriter::STATUS_ABORTED_);
    // An aborted writer also counts as finished, so nobody waits for it forever.
    EXPECT_TRUE(writer.getState().isFinished());
}

TEST_F(KivdtrDataChunkWriterTest, AWriteBeyondTheFileSizeLimitAnswersFileTooLargeAndTheRunGoesOn) {
    ASSERT_NO_FATAL_FAILURE(load());
    const pid_t child = forkWithLargeAndSmallEntries();
    ASSERT_GE(child, 0);
    if (child == 0) {
        receiver.notifyDataChunk(Chunk::fin(0x80000001, 0, std::string(8192, 'L'), 8192));
        receiver.notifyDataChunk(Chunk::fin(0x80000002, 0, "ok", 2));
        // Steps by hand instead of using drain(): a test failure recorded in the child would not
        // reach the parent, which sees only the exit status.
        while (receiver.getDataChunkQueue().size() != 0) {
            writer.perform();
        }
        const bool large = writer.answers.size() == 2 && writer.answers[0].sequence == 0x80000001 &&
                           writer.answers[0].reason == 0xA01B;
        const bool small = writer.answers.size() == 2 && writer.answers[1] == (Answer {false, 0x80000002, 0, 2, false});
        ::_exit((large ? 0 : 1) | (small ? 0 : 2) | (read("small") == "ok" ? 0 : 4));
    }
    // The child left through _exit, which runs no destructors, so the fixture and its temporary
    // directory are cleaned up by the parent alone.
    expectChildPassed(child, "1: no 0xA01B answer, 2: the next file failed, 4: its content");
}

TEST_F(KivdtrDataChunkWriterTest, TheWriterThreadDrainsTheQueueAndEndsAfterTheEndOfData) {
    ASSERT_NO_FATAL_FAILURE(load());
    // All entries are registered before the thread starts; from then on the test only hands over
    // chunks.
    for (uint32_t i = 0; i < 20; ++i) {
        entry(0x80000001 + i, "f" + std::to_string(i), 3);
    }
    writer.start();
    for (uint32_t i = 0; i < 20; ++i) {
        receiver.notifyDataChunk(Chunk::fin(0x80000001 + i, 0, "abc", 3));
    }
    // Has to come before join(): without the end of data the writer's thread would stay idle on an
    // empty queue and not return.
    receiver.notifyFin();
    writer.join();
    EXPECT_TRUE(writer.getState().isFinished());
    EXPECT_TRUE(writer.isFinished());
    ASSERT_EQ(writer.answers.size(), 20u);
    for (uint32_t i = 0; i < 20; ++i) {
        EXPECT_EQ(writer.answers[i], (Answer {false, 0x80000001 + i, 0, 3, false}));
        EXPECT_EQ(read("f" + std::to_string(i)), "abc");
    }
}

TEST_F(KivdtrDataChunkWriterTest, AfterADigestMismatchTheFilesOtherChunksAreDroppedUntilTheNextFile) {
    client.setSyncExUseChecksum(true);
    // Through a temporary file, so a file that fails its digest never takes its final name.
    client.setAtomicLikeSaving(true, true, ".", "RAND", 0, 6, "", "", 0, false, false, false);
    ASSERT_NO_FATAL_FAILURE(load());
    ASSERT_TRUE(writer.isUsingFileIntegrity());
    // Chunk digests depend on the negotiated session, so the test asks the writer and later runs
    // its second half only if they are in use.
    const bool chunkDigests = writer.isUsingDataChunkIntegrity();
    uint8_t chunkMethod = 0, fileMethod = 0;
    // These two calls are made for the method numbers they write through the pointer; the hash
    // objects themselves are not used, and probe frees both.
    std::unique_ptr<::_kiv::util::KivuHashWrapper> probe(manager->createDataChunkIntegrity(&chunkMethod));
    probe.reset(manager->createFileIntegrity(&fileMethod));
    entry(0x80000001, "bad", 8);
    entry(0x80000002, "good", 4);
    auto* first = new Chunk(0x80000001, 0, "1234");
    auto* second = Chunk::fin(0x80000001, 4, "5678", 8);
    auto* good = Chunk::fin(0x80000002, 0, "good", 4);
    if (chunkDigests) {
        // The chunk digests are right, so the mismatch can only come from the digest of the whole
        // file.
        first->digest(chunkMethod, digestOf(manager->createDataChunkIntegrity(nullptr), "1234"));
        second->digest(chunkMethod, digestOf(manager->createDataChunkIntegrity(nullptr), "5678"));
        good->digest(chunkMethod, digestOf(manager->createDataChunkIntegrity(nullptr), "good"));
    }
    // The first file's whole-file digest is wrong; the second's right.
    const std::string wrong = digestOf(manager->createFileIntegrity(nullptr), "12345679");
    second->setFileHash(fileMethod, wrong.data(), wrong.size());
    const std::string right = digestOf(manager->createFileIntegrity(nullptr), "good");
    good->setFileHash(fileMethod, right.data(), right.size());
    receiver.notifyDataChunk(first);
    receiver.notifyDataChunk(second);
    receiver.notifyDataChunk(good);
    ASSERT_NO_FATAL_FAILURE(drain());
    // The first chunk is acknowledged at 4, then the fin chunk finds the mismatch and answers
    // 0xA004 with position 0, although all 8 bytes had arrived. The second file is not affected.
    const std::vector<Answer> expected {{true, 0x80000001, 0, 4, false},
                                        {false, 0x80000001, 0xA004, 0, false},
                                        {false, 0x80000002, 0, 4, false}};
    EXPECT_EQ(writer.answers, expected);
    EXPECT_EQ(manager->queryFile(0x80000001), nullptr);
    EXPECT_EQ(read("good"), "good");
    EXPECT_EQ(::access((destination + "/bad").c_str(), F_OK), -1) << "a file that failed its digest took its name";

    if (!chunkDigests) {
        // The checks above have already run at this point; the test is reported as skipped for its
        // second half.
        GTEST_SKIP() << "the negotiated session secures its messages, so chunks carry no digest";
    }
    // A chunk digest that does not match drops the file's later chunks without an answer.
    entry(0x80000003, "chunk", 8);
    entry(0x80000004, "next", 4);
    auto* broken = new Chunk(0x80000003, 0, "abcd");
    // The digest belongs to "abce" while the data is "abcd". As this is the file's first chunk, it
    // fails before any write-started answer.
    broken->digest(chunkMethod, digestOf(manager->createDataChunkIntegrity(nullptr), "abce"));
    auto* rest = Chunk::fin(0x80000003, 4, "efgh", 8);
    rest->digest(chunkMethod, digestOf(manager->createDataChunkIntegrity(nullptr), "efgh"));
    auto* next = Chunk::fin(0x80000004, 0, "next", 4);
    next->digest(chunkMethod, digestOf(manager->createDataChunkIntegrity(nullptr), "next"));
    const std::string nextDigest = digestOf(manager->createFileIntegrity(nullptr), "next");
    next->setFileHash(fileMethod, nextDigest.data(), nextDigest.size());
    receiver.notifyDataChunk(broken);
    receiver.notifyDataChunk(rest);
    receiver.notifyDataChunk(next);
    ASSERT_NO_FATAL_FAILURE(drain());
    // Three answers from the first half and two here: one for the broken chunk and one for "next";
    // the chunk "rest" adds none.
    ASSERT_EQ(writer.answers.size(), 5u);
    EXPECT_EQ(writer.answers[3], (Answer {false, 0x80000003, 0xA004, 0, false}));
    EXPECT_EQ(writer.answers[4], (Answer {false, 0x80000004, 0, 4, false}));
}

// The first new file of a process is named at once as its temporary file; a later one has no
// name until it is placed. Either way an aborted entry leaves nothing behind.
class KivdtrDataChunkWriterNamingTest : public KivdtrDataChunkWriterTest,
                                        public ::testing::WithParamInterface<KivdtrUnnamedFiles::Namable> {};

TEST_P(KivdtrDataChunkWriterNamingTest, AnEntryEndedWhileWrittenTakesItsTemporaryFileWithIt) {
    unnamed.learn(GetParam());
    // Only when unnamed files are known to work for the process, and the file system of the
    // destination supports them, does the file have no name while it is written.
    const bool namedWhileWritten =
        GetParam() != KivdtrUnnamedFiles::Namable::YES || !kivdtr_test::unnamedFilesWorkIn(destination);
    client.setAtomicLikeSaving(true, true, ".", "RAND", 0, 6, "", "", 0, false, false, false);
    ASSERT_NO_FATAL_FAILURE(load());
    ASSERT_TRUE(manager->useAtomicLikeSaving());
    KivdtrFile* file = entry(0x80000001, "f", 8);
    receiver.notifyDataChunk(new Chunk(0x80000001, 0, "1234"));
    ASSERT_NO_FATAL_FAILURE(drain());
    ASSERT_NE(file->getWriter(), nullptr);
    // Copied while the entry is still held, because the writer it comes from goes away with the
    // rejection below. The path is set in both cases, even when no file has that name yet.
    const std::string temporary = file->getWriter()->getTemporaryPath();
    ASSERT_FALSE(temporary.empty());
    EXPECT_EQ(::access(temporary.c_str(), F_OK), namedWhileWritten ? 0 : -1);
    // The peer aborts the entry: its hold goes, and the writer drops what still comes for it.
    manager->notifyFileRejected(file, 0x2FFF);
    receiver.notifyDataChunk(Chunk::fin(0x80000001, 4, "5678", 8));
    ASSERT_NO_FATAL_FAILURE(drain());
    EXPECT_EQ(::access(temporary.c_str(), F_OK), -1);
    EXPECT_EQ(::access((destination + "/f").c_str(), F_OK), -1);
    // Just the write-started answer of the first chunk; the peer gave the entry up itself, so the
    // late fin chunk gets none.
    EXPECT_EQ(writer.answers.size(), 1u);
    EXPECT_TRUE(std::filesystem::is_empty(destination));
}

INSTANTIATE_TEST_SUITE_P(FileOfAProcess, KivdtrDataChunkWriterNamingTest,
                         ::testing::Values(KivdtrUnnamedFiles::Namable::UNKNOWN, KivdtrUnnamedFiles::Namable::YES),
                         [](const ::testing::TestParamInfo<KivdtrUnnamedFiles::Namable>& info) {
                             // The suffix names the two cases: nothing learned yet stands for the
                             // first file of a process, a known yes for the later ones.
                             return info.param == KivdtrUnnamedFiles::Namable::UNKNOWN ? "First" : "Later";
                         });

// Files placed through a temporary file: stepped, everything runs on the calling thread; on the
// writer's thread, the notices, answers and placing of a file run on a stage of their own while
// the next file is written. Both must answer and place alike.
class KivdtrDataChunkWriterStageTest : public KivdtrDataChunkWriterTest, public ::testing::WithParamInterface<bool> {
protected:
    // Sends the chunks in either mode and returns when each has been dealt with. The receiver's
    // end of data is announced only in threaded mode, where join() depends on it; stepped, the
    // empty queue is enough.
    void run(const std::vector<KivdtDataChunk*>& chunks) {
        if (!GetParam()) {
            for (KivdtDataChunk* chunk : chunks) {
                receiver.notifyDataChunk(chunk);
            }
            ASSERT_NO_FATAL_FAILURE(drain());
            return;
        }
        writer.start();
        for (KivdtDataChunk* chunk : chunks) {
            receiver.notifyDataChunk(chunk);
        }
        receiver.notifyFin();
        writer.join();
        EXPECT_TRUE(writer.getState().isFinished());
    }
};

TEST_P(KivdtrDataChunkWriterStageTest, FilesAnswerInOrderAndAFailedPlacingSkipsOnlyItsFile) {
    client.setAtomicLikeSaving(true, true, ".", "RAND", 0, 6, "", "", 0, false, false, false);
    ASSERT_NO_FATAL_FAILURE(load());
    ASSERT_TRUE(manager->useAtomicLikeSaving());
    // A directory with content where "bad" should go: its temporary file is written, but it
    // cannot take its name.
    ASSERT_EQ(::mkdir((destination + "/bad").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((destination + "/bad/inner").c_str(), 0755), 0);
    // Each file goes out as a data chunk and an empty fin chunk, so it gets two answers. "a" comes
    // twice, with "bad" and "b" between, to show that the later one waits for the earlier to take
    // its name.
    const std::vector<std::pair<std::string, std::string>> files {
        {"a", "first"}, {"bad", "lost"}, {"b", "second"}, {"a", "again"}, {"c", "third"}};
    std::vector<KivdtDataChunk*> chunks;
    for (uint32_t i = 0; i < files.size(); ++i) {
        entry(0x80000001 + i, files[i].first, files[i].second.size());
        chunks.push_back(new Chunk(0x80000001 + i, 0, files[i].second));
        chunks.push_back(Chunk::fin(0x80000001 + i, files[i].second.size(), "", files[i].second.size()));
    }
    // Whole in one chunk: written and answered by the writer itself, after the others.
    entry(0x80000006, "whole", 3);
    chunks.push_back(Chunk::fin(0x80000006, 0, "one", 3));
    ASSERT_NO_FATAL_FAILURE(run(chunks));
    // "bad" is acknowledged at 4 because its temporary file was written in full; only the renaming
    // fails, hence 0xA015 in the finished answer. That makes 5 times 2 answers plus one for
    // "whole", whose single chunk gets no started answer.
    const std::vector<Answer> expected {
        {true, 0x80000001, 0, 5, false},  {false, 0x80000001, 0, 5, false}, {true, 0x80000002, 0, 4, false},
        {false, 0x80000002, 0xA015, 0, false}, {true, 0x80000003, 0, 6, false},  {false, 0x80000003, 0, 6, false},
        {true, 0x80000004, 0, 5, false},  {false, 0x80000004, 0, 5, false}, {true, 0x80000005, 0, 5, false},
        {false, 0x80000005, 0, 5, false}, {false, 0x80000006, 0, 3, false}};
    EXPECT_EQ(writer.answers, expected);
    // The notices too come in the order of the files; the second "a" found the first in place.
    const std::string d = destination + "/";
    const std::vector<std::string> lines {"parameters",
                                          "destination " + destination,
                                          "write-started 80000001 0",
                                          "written 80000001 5 5",
                                          "write-finished 80000001",
                                          "completed OK 0 80000001 " + d + "a",
                                          "write-started 80000002 0",
                                          "written 80000002 4 4",
                                          "error NG A015 80000002 " + d + "bad",
                                          "write-started 80000003 0",
                                          "written 80000003 6 6",
                                          "write-finished 80000003",
                                          "completed OK 0 80000003 " + d + "b",
                                          "write-started 80000004 0",
                                          "written 80000004 5 5",
                                          "write-finished 80000004",
                                          "completed OK 0 80000004 " + d + "a [0,0,0,0,0,0,0,0,0,0,0,0]",
                                          "write-started 80000005 0",
                                          "written 80000005 5 5",
                                          "write-finished 80000005",
                                          "completed OK 0 80000005 " + d + "c",
                                          "write-started 80000006 0",
                                          "written 80000006 3 3",
                                          "write-finished 80000006",
                                          "completed OK 0 80000006 " + d + "whole"};
    EXPECT_EQ(output.lines(), lines);
    // The later file of the same name was written after the earlier one took it.
    EXPECT_EQ(read("a"), "again");
    EXPECT_EQ(read("b"), "second");
    EXPECT_EQ(read("c"), "third");
    EXPECT_EQ(read("whole"), "one");
    struct stat status {};
    EXPECT_EQ(::lstat((destination + "/bad/inner").c_str(), &status), 0);
    // The failed entry left the maps once later files went through.
    EXPECT_EQ(manager->queryFile(0x80000002), nullptr);
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(destination)) {
        names.push_back(item.path().filename().string());
    }
    // A directory listing comes in no fixed order, so it is sorted before the comparison.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string> {"a", "b", "bad", "c", "whole"})) << "a temporary file was left";
    ASSERT_EQ(writer.threads.size(), expected.size());
    // Threaded, the staged files were answered beside the writer; stepped, all on one thread.
    EXPECT_EQ(writer.threads.front() != writer.threads.back(), GetParam());
}

TEST_P(KivdtrDataChunkWriterStageTest, AFailedWriteIsToldAfterTheFileStartedAndTheNextFileGoesOn) {
    client.setAtomicLikeSaving(true, true, ".", "RAND", 0, 6, "", "", 0, false, false, false);
    ASSERT_NO_FATAL_FAILURE(load());
    const pid_t child = forkWithLargeAndSmallEntries();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The first chunk's write fails.
        run({new Chunk(0x80000001, 0, std::string(8192, 'L')), Chunk::fin(0x80000001, 8192, "", 8192),
             new Chunk(0x80000002, 0, "ok"), Chunk::fin(0x80000002, 2, "", 2)});
        // The failed first chunk gets no started answer, its fin chunk is skipped, and "small"
        // gets both of its answers.
        const std::vector<Answer> answers {
            {false, 0x80000001, 0xA01B, 0, false}, {true, 0x80000002, 0, 2, false}, {false, 0x80000002, 0, 2, false}};
        std::vector<std::string> lines = output.lines();
        // Drops the two opening lines about the parameters and the destination, which leaves the
        // notices of the two files.
        lines.erase(lines.begin(), lines.begin() + 2);
        const std::vector<std::string> expected {"write-started 80000001 0",
                                                 "error NG A01B 80000001 " + destination + "/large",
                                                 "write-started 80000002 0",
                                                 "written 80000002 2 2",
                                                 "write-finished 80000002",
                                                 "completed OK 0 80000002 " + destination + "/small"};
        ::_exit((writer.answers == answers ? 0 : 1) | (lines == expected ? 0 : 2) | (read("small") == "ok" ? 0 : 4));
    }
    expectChildPassed(child, "1: the answers, 2: the notices, 4: the next file's content");
}

// The stage's wake-up is held while the writer works through a burst; with no next file
// coming, a file must still take its name and be answered while the run goes on.
TEST_F(KivdtrDataChunkWriterTest, TheLastFileBeforeAPauseIsPlacedAndAnsweredWithoutWaitingForTheEnd) {
    client.setAtomicLikeSaving(true, true, ".", "RAND", 0, 6, "", "", 0, false, false, false);
    ASSERT_NO_FATAL_FAILURE(load());
    entry(0x80000001, "a", 5);
    entry(0x80000002, "b", 6);
    writer.start();
    // Polls for the final name for up to 500 times 10 ms, 5 s of real time, not of the manual
    // clock. It looks at the disk and not at the recorded answers, which the other threads may be
    // changing.
    const auto placed = [&](const std::string& name) {
        struct stat status {};
        for (int i = 0; i < 500; ++i) {
            if (::lstat((destination + "/" + name).c_str(), &status) == 0) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    };
    receiver.notifyDataChunk(new Chunk(0x80000001, 0, "first"));
    receiver.notifyDataChunk(Chunk::fin(0x80000001, 5, "", 5));
    // The second file is sent only after this returns, so the first cannot be carried along by it.
    // The result is kept and checked after join(), because leaving the test early would leave the
    // writer's thread running.
    const bool firstPlaced = placed("a");
    receiver.notifyDataChunk(new Chunk(0x80000002, 0, "second"));
    receiver.notifyDataChunk(Chunk::fin(0x80000002, 6, "", 6));
    // The end of data has not been announced yet, so a file seen here was placed during the pause.
    const bool secondPlaced = placed("b");
    receiver.notifyFin();
    writer.join();
    EXPECT_TRUE(firstPlaced) << "the first file waited for the next";
    EXPECT_TRUE(secondPlaced) << "the last file waited for the end";
    const std::vector<Answer> expected {{true, 0x80000001, 0, 5, false},
                                        {false, 0x80000001, 0, 5, false},
                                        {true, 0x80000002, 0, 6, false},
                                        {false, 0x80000002, 0, 6, false}};
    EXPECT_EQ(writer.answers, expected);
    EXPECT_EQ(read("a"), "first");
    EXPECT_EQ(read("b"), "second");
}

// Runs each stage test twice, with false for stepping on the test's thread and true for the
// writer's own thread.
INSTANTIATE_TEST_SUITE_P(SteppedAndThreaded, KivdtrDataChunkWriterStageTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "threaded" : "stepped";
                         });

}  // namespace
