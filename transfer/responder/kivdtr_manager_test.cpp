#include "transfer/responder/kivdtr_manager.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "foundation/io/luzo_file.h"
#include "foundation/io/luzo_file_attributes.h"
#include "foundation/rt/exceptions.h"
#include "protocol/session/records/kivd_exception.h"
#include "protocol/session/records/kivn_properties.h"
#include "runtime/kiv_file.h"
#include "testing/kivp_log_capture.h"
#include "testing/temp_dir.h"
#include "testing/transfer/initiator/kivdti_test_support.h"
#include "testing/transfer/kivdt_recording_listener.h"
#include "testing/transfer/kivdt_transfer_doubles.h"
#include "testing/transfer/responder/kivdtr_test_support.h"
#include "transfer/kivdt_file_map.h"
#include "transfer/responder/kivdtr_destination.h"
#include "transfer/responder/kivdtr_destination_tree.h"
#include "transfer/responder/kivdtr_directory.h"
#include "transfer/responder/kivdtr_file.h"
#include "transfer/responder/kivdtr_sync_file.h"
#include "transfer/session/kivd_transfer_file_analysis_info.h"
#include "transfer/session/kivp_session_responder.h"

namespace {

namespace lr = ::luzo::_rt;
using _kiv::driver::KivdException;
using _kiv::driver::KivdModuleState;
using _kiv::driver::transfer::KivdtModuleState;
using _kiv::driver::transfer::responder::KivdtrFile;
using _kiv::driver::transfer::responder::KivdtrManager;
using _kiv::driver::transfer::responder::KivdtrSyncFile;
using _kiv::driver::transfer::responder::KivdtrTimeServices;
using _kiv::driver::transfer::session::KivdtSessionDriver;
using _kiv::driver::transfer::session::KivpSessionResponder_;
using kivdti_test::Node;
using Events = std::vector<std::pair<std::string, uint16_t>>;

constexpr uint8_t VERSION_WITH_MODULE_CONTROL = 0x0C;     // 1.4
constexpr uint8_t VERSION_WITHOUT_MODULE_CONTROL = 0x0A;  // 1.2

// The client's session driver of a negotiated transfer, made as a loop-back copy's when asked.
class Receiving {
public:
    using Driver = KivdtSessionDriver;

    explicit Receiving(uint8_t version) {
        peers.client.version(version);
        peers.server.version(version);
    }
    ~Receiving() {
        if (driver) {
            delete driver->getInitiator();
            delete driver->getResponder();
        }
    }
    void negotiate(const Node& node, bool loopback) {
        peers.build(node, nullptr);
        ASSERT_NO_FATAL_FAILURE(peers.run());
        peers.client.session.addPrimaryChannel(new kivdti_test::PrimaryChannel);
        spare.reset(kivdt_test::Handler::createInstanceAsSession(false, &peers.client.properties, node, nullptr,
                                                                 nullptr));
        intercepter.reset(::_kiv::driver::transfer::session::KivdtSessionNegotiationIntercepter::createInstance(
            &peers.client.properties, spare.get(), node, nullptr));
        intercepter->setSessionHandler(&peers.client.session);
        driver.reset(Driver::createInstance(intercepter.get(), peers.client.handler.get(), &peers.client.properties,
                                            loopback, false, true, nullptr));
    }

    kivdt_test::Peers peers;
    std::unique_ptr<kivdt_test::Handler> spare;
    std::unique_ptr<::_kiv::driver::transfer::session::KivdtSessionNegotiationIntercepter> intercepter;
    std::unique_ptr<Driver> driver;
};

// Time that moves only by the sleeps asked for.
struct SteppedTime {
    std::atomic<long long> micros {1700000000LL * 1000000};
    std::vector<uint64_t> sleeps;
    KivdtrTimeServices services;
    SteppedTime() {
        services.now = [this]() {
            const long long m = micros.load();
            return timespec {static_cast<time_t>(m / 1000000), static_cast<long>(m % 1000000) * 1000};
        };
        services.sleep = [this](uint64_t us) {
            sleeps.push_back(us);
            micros += static_cast<long long>(us);
        };
    }
};

// An adapter that records the pauses asked of the peer.
class PausingAdapter : public KivpSessionResponder_ {
public:
    PausingAdapter() : KivpSessionResponder_(false, false) {}
    bool requestPause(bool pause) override {
        pauses.push_back(pause);
        return true;
    }
    std::vector<bool> pauses;
};

class KivdtrManagerTest : public kiv_testing::TempDirTest {
protected:
    void SetUp() override {
        adapter.setSessionDriver(&driver);
        destination = tmp.file("D");
        ASSERT_EQ(::mkdir(destination.c_str(), 0755), 0);
        client = kivdti_test::pushing();
        client.setDestination(destination);
    }

    KivdtSessionDriver* session(uint8_t version = VERSION_WITH_MODULE_CONTROL, bool loopback = false) {
        receivings.push_back(std::make_unique<Receiving>(version));
        receivings.back()->negotiate(client, loopback);
        EXPECT_NE(receivings.back()->driver, nullptr) << "the transfer was not negotiated";
        return receivings.back()->driver.get();
    }

    // Bound, the three modules that always exist registered, the recording listeners in, set up.
    void setUp(KivdtrManager& manager, uint8_t version = VERSION_WITH_MODULE_CONTROL, bool loopback = false,
               KivpSessionResponder_* bound = nullptr) {
        manager.bind(bound != nullptr ? bound : &adapter);
        manager.setDataChunkReceiverState(&receiver);
        manager.setDataChunkWriterState(&writer);
        manager.setFileResponderState(&responder);
        manager.setEventListener(&events);
        manager.setOutputListener(&output);
        manager.setup(session(version, loopback), node, nullptr);
    }

    // An entry bound to D/<name>, in the manager's map.
    KivdtrFile* entry(KivdtrManager& manager, unsigned int sequence, const std::string& name, uint64_t size = 10,
                      bool directoryEnter = false) {
        KivdtrFile* file = manager.ensureFile(name, sequence, 0, size, directoryEnter, false);
        EXPECT_NE(file, nullptr);
        file->setPath(destination + "/" + name, "", true, 0, true, 0, directoryEnter, false, false, false, "",
                      false);
        return file;
    }

    static void perform(KivdModuleState& state) { state.notifyState(KivdModuleState::PERFORMING); }

    std::string destination;
    Node client;
    std::vector<std::unique_ptr<Receiving>> receivings;
    _kiv::node::KivnProperties node;
    kiv_testing::KivdtResponderDouble driver;
    KivpSessionResponder_ adapter {false, false};
    KivdtModuleState receiver, writer, responder, digests, finder, requester, deleter, supplier;
    kiv_testing::KivdtrRecordingListener events;
    kivdtr_test::RecordingOutputListener output;
};

TEST_F(KivdtrManagerTest, SetUpLoadsTheDestinationAndNamesItToTheListener) {
    {
        kiv_testing::KivpLogCapture log;
        KivdtrManager manager;
        setUp(manager);
        EXPECT_TRUE(log.contains("setup buffering_capacity_in_session 104857600"));
        EXPECT_TRUE(log.contains("load_dest " + destination));
        EXPECT_TRUE(manager.getDestinationExists());
        ASSERT_NE(manager.getDestination(), nullptr);
        EXPECT_EQ(manager.getDestination()->getPath(), destination);
        ASSERT_NE(manager.getTree(), nullptr);
        EXPECT_EQ(output.lines(), (std::vector<std::string>{"parameters", "destination " + destination}));
        EXPECT_EQ(manager.getDirectoryModifier().getNumberOfRecords(), 0U);
    }
    {
        // A missing destination gets a record, so that it is made with its attributes.
        client.setDestination(tmp.file("missing/D"));
        KivdtrManager manager;
        setUp(manager);
        EXPECT_FALSE(manager.getDestinationExists());
        EXPECT_EQ(manager.getDirectoryModifier().getNumberOfRecords(), 1U);
    }
    KivdtrManager unbound;
    EXPECT_THROW(unbound.bind(nullptr), lr::LuzoNullPointerException);
    unbound.bind(&adapter);
    EXPECT_THROW(unbound.bind(&adapter), lr::LuzoIllegalStateException);
    EXPECT_THROW(unbound.setup(nullptr, node, nullptr), lr::LuzoNullPointerException);
    EXPECT_THROW(unbound.setDataChunkWriterState(nullptr), lr::LuzoNullPointerException);
    unbound.setDataChunkWriterState(&writer);
    EXPECT_THROW(unbound.setDataChunkWriterState(&writer), lr::LuzoIllegalStateException);
}

TEST_F(KivdtrManagerTest, EntriesAreMadeOnceAndWaitInTheListingMapWithAheadListing) {
    {
        KivdtrManager manager;
        setUp(manager);
        KivdtrFile* first = entry(manager, 0x80000001, "a");
        EXPECT_EQ(manager.ensureFile("other", 0x80000001, 0, 99, false, false), first);
        EXPECT_EQ(manager.queryFile(0x80000001), first);
        EXPECT_EQ(manager.queryFile(0x80000002), nullptr);
        EXPECT_THROW(manager.moveListingToWorking(0x80000001), lr::LuzoIllegalStateException);
        EXPECT_EQ(manager.removeFile(0x80000001), first);
        first->release();
        EXPECT_EQ(manager.nextSequence(), 0x80000001U);
    }
    client.setAheadListing(true);
    KivdtrManager manager;
    setUp(manager);
    // One entry larger than the room is still taken by the working map, which is then full.
    KivdtrFile* big = entry(manager, 1, "big", 3ULL << 30);
    KivdtrFile* next = entry(manager, 2, "next");
    EXPECT_TRUE(manager.moveListingToWorking(1));
    EXPECT_FALSE(manager.moveListingToWorking(2));
    EXPECT_EQ(manager.queryFile(2), next);
    EXPECT_EQ(manager.queryFile(1), big);
    EXPECT_THROW(manager.moveListingToWorking(1), lr::LuzoIllegalStateException);  // no longer listed
}

TEST_F(KivdtrManagerTest, AnEntryCompletesOnceWithTheReasonOfTheLaterFinishingNotification) {
    struct Case {
        const char* name;
        bool endOfDataFirst;
        const char* record;
    };
    const Case cases[] = {
        {"end of data, then write finished", true, "completed OK 2C0D 80000001 "},
        {"write finished, then end of data", false, "completed OK 0 80000001 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        output.clear();
        KivdtrManager manager;
        KivdtModuleState r, w, f;
        KivpSessionResponder_ bound(false, false);
        bound.setSessionDriver(&driver);
        manager.bind(&bound);
        manager.setDataChunkReceiverState(&r);
        manager.setDataChunkWriterState(&w);
        manager.setFileResponderState(&f);
        kiv_testing::KivdtrRecordingListener listener;
        manager.setEventListener(&listener);
        manager.setOutputListener(&output);
        manager.setup(session(), node, nullptr);
        KivdtrFile* file = entry(manager, 0x80000001, "a");
        file->retain();  // the chunk writer's hold: the entry outlives its completion
        if (c.endOfDataFirst) {
            manager.notifyFileFinReceived(file);
            manager.notifyFileWriteFinished(file, 0x2C0D, nullptr, nullptr, true);
        } else {
            manager.notifyFileWriteFinished(file, 0x2C0D, nullptr, nullptr, true);
            manager.notifyFileFinReceived(file);
        }
        EXPECT_EQ(output.count("completed "), 1U);
        EXPECT_EQ(output.count(c.record + destination + "/a"), 1U) << output.lines().back();
        EXPECT_EQ(file->getState(), KivdtrFile::STATE_FINISHED_);
        EXPECT_EQ(manager.queryFile(0x80000001), nullptr);
        EXPECT_EQ(manager.getNumberOfFilesFinReceived(), 1U);
        EXPECT_EQ(manager.getNumberOfFilesWriteFinished(), 1U);
        EXPECT_EQ(manager.getNumberOfFilesCompleted(), c.endOfDataFirst ? 0U : 1U);  // only reason 0 counts
        EXPECT_TRUE(file->release());  // the last hold deletes it
    }
}

TEST_F(KivdtrManagerTest, RacingFinishingNotificationsCompleteEachEntryExactlyOnce) {
    KivdtrManager manager;
    setUp(manager);
    output.clear();
    constexpr unsigned int COUNT = 200;
    std::vector<KivdtrFile*> files;
    for (unsigned int i = 1; i <= COUNT; ++i) {
        KivdtrFile* file = entry(manager, i, "f" + std::to_string(i));
        file->retain();  // each thread's own hold
        file->retain();
        files.push_back(file);
    }
    std::thread receiving([&]() {
        for (KivdtrFile* file : files) {
            manager.notifyFileFinReceived(file);
            file->release();
        }
    });
    std::thread writing([&]() {
        for (KivdtrFile* file : files) {
            manager.notifyFileWriteFinished(file, 0, nullptr, nullptr, true);
            file->release();
        }
    });
    receiving.join();
    writing.join();
    EXPECT_EQ(output.count("completed OK 0 "), COUNT);
    EXPECT_EQ(manager.getNumberOfFilesCompleted(), COUNT);
    for (unsigned int i = 1; i <= COUNT; ++i) {
        EXPECT_EQ(manager.queryFile(i), nullptr);
    }
}

TEST_F(KivdtrManagerTest, RejectionAndErrorRecordsByReason) {
    KivdtrManager manager;
    setUp(manager);
    struct Case {
        uint16_t reason;
        bool error;
        const char* record;  // null: no record
    };
    const Case cases[] = {
        {0x2C0A, false, "rejected OK 2C0A "},
        {0x7FFF, false, "rejected OK 7FFF "},
        {0x8000, false, "rejected NG 8000 "},
        {0xAFFE, false, nullptr},
        {0xA003, true, "error NG A003 "},
        {0xAFFE, true, nullptr},
    };
    unsigned int sequence = 1;
    for (const Case& c : cases) {
        output.clear();
        KivdtrFile* file = entry(manager, sequence, "f" + std::to_string(sequence));
        if (c.error) {
            manager.notifyFileError(file, c.reason, false);
        } else {
            manager.notifyFileRejected(file, c.reason);
        }
        EXPECT_EQ(manager.queryFile(sequence), nullptr);
        if (c.record == nullptr) {
            EXPECT_TRUE(output.lines().empty()) << output.lines().front();
        } else {
            ASSERT_EQ(output.lines().size(), 1U);
            EXPECT_EQ(output.lines()[0].rfind(c.record, 0), 0U) << output.lines()[0];
        }
        ++sequence;
    }
    EXPECT_EQ(manager.getNumberOfFilesRejected(), 4U);
    EXPECT_EQ(manager.getNumberOfFilesError(), 2U);

    // An entry kept after its error is reported once.
    output.clear();
    KivdtrFile* kept = entry(manager, 100, "kept");
    manager.notifyFileError(kept, 0xA001, true);
    manager.notifyFileError(kept, 0xA001, true);
    EXPECT_EQ(output.count("error NG A001 64 "), 1U);
    EXPECT_EQ(manager.queryFile(100), kept);
    EXPECT_THROW(manager.notifyFileRejected(nullptr, 0), lr::LuzoNullPointerException);
}

TEST_F(KivdtrManagerTest, LoopbackCopyWritesNoResultButTheEventListenerHearsEveryStep) {
    KivdtrManager manager;
    setUp(manager, VERSION_WITH_MODULE_CONTROL, true);
    output.clear();
    KivdtrFile* done = entry(manager, 1, "a");
    manager.notifyFileAccepted(done);
    manager.notifyFileWriteStarted(done);
    manager.notifyFileWritten(done, 10);
    manager.notifyFileFinReceived(done);
    manager.notifyFileWriteFinished(done, 0, nullptr, nullptr, true);
    manager.notifyFileRejected(entry(manager, 2, "b"), 0x2C0A);
    manager.notifyFileError(entry(manager, 3, "c"), 0xA003, false);
    auto* sync = KivdtrSyncFile::createInstance(_kiv::_rt::KivFile::createInstance(destination + "/x"), 7, "x");
    ASSERT_TRUE(manager.putSyncFile(sync));
    manager.notifySyncFileCompleted(sync, true, 0x2C0C);
    EXPECT_EQ(output.lines(), (std::vector<std::string>{"accepted 1 10 0", "write-started 1 0", "written 1 10 10"}));
    std::vector<std::string> names;
    for (const auto& event : events.record.events()) {
        names.push_back(event.first);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"fileOnAccepted", "fileOnTransfer", "fileOnWritten",
                                               "fileOnFinReceived", "fileOnWriteFinished", "fileOnCompleted",
                                               "fileOnRejected", "fileOnError", "syncFileOnCompleted"}));
}

TEST_F(KivdtrManagerTest, SyncEntriesSettleWithTheirRecords) {
    KivdtrManager manager;
    setUp(manager);
    output.clear();
    auto make = [&](unsigned int sequence, const std::string& name) {
        auto* file = KivdtrSyncFile::createInstance(_kiv::_rt::KivFile::createInstance(destination + "/" + name),
                                                    sequence, name);
        EXPECT_TRUE(manager.putSyncFile(file));
        return file;
    };
    KivdtrSyncFile* gone = make(0x80000001, "gone");
    EXPECT_EQ(manager.querySyncFile(0x80000001), gone);
    manager.notifySyncFileConfirming(gone);
    manager.notifySyncFileAccepted(gone, 0x2C0C);
    EXPECT_EQ(gone->getState(), 18);
    manager.notifySyncFileCompleted(gone, true, 0x2C0C);
    manager.notifySyncFileRejected(make(0x80000002, "kept"), 0x2C0B);
    manager.notifySyncFileError(make(0x80000003, "busy"), 0xA00C);
    EXPECT_EQ(manager.getSizeOfSyncFiles(), 0U);
    EXPECT_EQ(output.lines(), (std::vector<std::string>{
                                  "sync-completed OK 2C0C 80000001 " + destination + "/gone deleted",
                                  "sync-rejected OK 2C0B 80000002 " + destination + "/kept",
                                  "sync-error NG A00C 80000003 " + destination + "/busy",
                              }));
    EXPECT_THROW(manager.querySyncFile(0x80000001), KivdException);
    EXPECT_THROW(manager.putSyncFile(nullptr), lr::LuzoNullPointerException);
}

TEST_F(KivdtrManagerTest, WithoutModuleControlTheSecondOfWriterAndResponderClosesTheAdapter) {
    KivdtrManager manager;
    setUp(manager, VERSION_WITHOUT_MODULE_CONTROL);
    manager.setFileFinderState(&finder);
    for (KivdModuleState* state : {&receiver, &writer, &responder, &finder}) {
        perform(*state);
    }
    EXPECT_FALSE(manager.finishModule(4, 127, finder));
    EXPECT_FALSE(manager.finishModule(1, 127, receiver));
    manager.notifyModuleFinished();
    EXPECT_FALSE(manager.finishModule(2, 127, writer));
    manager.notifyModuleFinished();
    EXPECT_FALSE(adapter.isClosedForFurtherRequests());
    EXPECT_FALSE(manager.finishModule(5, 127, responder));
    EXPECT_TRUE(responder.isFinished());
    manager.notifyModuleFinished();
    EXPECT_TRUE(adapter.isClosedForFurtherRequests());
}

TEST_F(KivdtrManagerTest, WithModuleControlTheAdapterClosesOncePresentModulesFinished) {
    KivdtrManager manager;
    setUp(manager);
    manager.setFileDigestCalculatorState(&digests);
    manager.setSourceSupplierState(&supplier);
    const std::vector<std::pair<unsigned char, KivdModuleState*>> modules = {
        {1, &receiver}, {2, &writer}, {3, &digests}, {5, &responder}, {8, &supplier}};
    for (auto& [number, state] : modules) {
        perform(*state);
    }
    kiv_testing::KivpLogCapture log;
    for (auto& [number, state] : modules) {
        EXPECT_FALSE(adapter.isClosedForFurtherRequests()) << static_cast<int>(number);
        EXPECT_TRUE(manager.finishModule(number, 127, *state));
    }
    EXPECT_TRUE(adapter.isClosedForFurtherRequests());
    EXPECT_TRUE(log.contains("on_module_finished responder mod_num=8"));
    EXPECT_TRUE(log.contains("no_further_requests done."));
}

TEST_F(KivdtrManagerTest, CompatibilityModeDeletionOrdersUnpauseByTheirTable) {
    struct Case {
        const char* name;
        bool before, after, delay;
        uint8_t version;
        std::vector<int> pausedAtSetUp;   // 0 receiver, 1 writer, 2 digests, 3 responder, 4 finder, 5 requester, 6 deleter
        std::vector<int> finishing;       // finished in this order
        std::vector<int> resumedAtEnd;
        const char* log;
    };
    const std::vector<Case> cases = {
        {"delete-before", true, false, false, VERSION_WITH_MODULE_CONTROL, {0, 1, 2, 3}, {4, 5, 6}, {0, 1, 2, 3},
         "unpause_transfer_modules done."},
        {"delete-after", false, true, false, VERSION_WITH_MODULE_CONTROL, {4, 5, 6}, {3, 2, 0, 1}, {4, 5, 6},
         "unpause_sync_modules done."},
        {"delete-delay", false, false, true, VERSION_WITH_MODULE_CONTROL, {6}, {4, 5, 3, 2, 0, 1}, {6},
         "unpause_sync_deleter_module done."},
        {"delete-before without module control", true, false, false, VERSION_WITHOUT_MODULE_CONTROL, {}, {}, {},
         "The deletion on the destination runs alongside the transfer."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        client = kivdti_test::pushing();
        client.setDestination(destination);
        client.setSyncEx(true);
        client.setSyncExRsyncCompatible(true);
        client.setSyncExDeleteExtraneousFromDestination(true);
        client.setSyncExDeleteBefore(c.before);
        client.setSyncExDeleteAfter(c.after);
        client.setSyncExDeleteDelay(c.delay);
        KivdtModuleState states[7];
        KivpSessionResponder_ bound(false, false);
        bound.setSessionDriver(&driver);
        KivdtrManager manager;
        manager.bind(&bound);
        manager.setDataChunkReceiverState(&states[0]);
        manager.setDataChunkWriterState(&states[1]);
        manager.setFileDigestCalculatorState(&states[2]);
        manager.setFileResponderState(&states[3]);
        manager.setFileFinderState(&states[4]);
        manager.setFileSyncRequesterState(&states[5]);
        manager.setFileSyncDeleterState(&states[6]);
        kiv_testing::KivpLogCapture log;
        manager.setup(session(c.version), node, nullptr);
        EXPECT_EQ(manager.pausesTransferModulesAtSetup(), c.before && !c.pausedAtSetUp.empty());
        EXPECT_EQ(manager.pausesSyncModulesAtSetup(), c.after);
        EXPECT_EQ(manager.pausesSyncDeleterAtSetup(), c.delay);
        if (c.pausedAtSetUp.empty()) {
            EXPECT_TRUE(log.contains(c.log));
            continue;
        }
        for (auto& state : states) {
            perform(state);
        }
        for (int i : c.pausedAtSetUp) {
            states[i].notifyState(KivdModuleState::PAUSED);
        }
        const unsigned char numbers[7] = {1, 2, 3, 5, 4, 7, 6};
        for (size_t k = 0; k < c.finishing.size(); ++k) {
            for (int i : c.resumedAtEnd) {
                EXPECT_TRUE(states[i].isPaused()) << "module " << i << " before " << k;
            }
            manager.finishModule(numbers[c.finishing[k]], 127, states[c.finishing[k]]);
        }
        for (int i : c.resumedAtEnd) {
            EXPECT_TRUE(states[i].isPerforming()) << "module " << i;
        }
        EXPECT_TRUE(log.contains(c.log));
    }
}

TEST_F(KivdtrManagerTest, FinalWritingPausesThePeerOnceAndInOrder) {
    {
        PausingAdapter bound;
        bound.setSessionDriver(&driver);
        KivdtrManager manager;
        setUp(manager, VERSION_WITH_MODULE_CONTROL, false, &bound);
        manager.pauseOnFinalWriting(true);
        EXPECT_THROW(manager.pauseOnFinalWriting(true), lr::LuzoIllegalStateException);
        manager.pauseOnFinalWriting(false);
        manager.pauseOnFinalWriting(true);  // the writing is done: nothing more
        EXPECT_EQ(bound.pauses, (std::vector<bool>{true, false}));
    }
    {
        // The writer finishing before the end of the data makes the later pause a no-op.
        PausingAdapter bound;
        bound.setSessionDriver(&driver);
        KivdtrManager manager;
        setUp(manager, VERSION_WITH_MODULE_CONTROL, false, &bound);
        manager.pauseOnFinalWriting(false);
        manager.pauseOnFinalWriting(true);
        EXPECT_TRUE(bound.pauses.empty());
        EXPECT_THROW(manager.pauseOnFinalWriting(false), lr::LuzoIllegalStateException);
    }
    KivdtrManager unbound;
    EXPECT_THROW(unbound.pauseOnFinalWriting(true), lr::LuzoIllegalStateException);
}

// The manager gives the reason a test sets up.
class ReasonManager : public KivdtrManager {
public:
    using KivdtrManager::_setReason;
};

TEST_F(KivdtrManagerTest, BothEndsLeadToCompletionOrFailureByTheReasonAndOnce) {
    struct Case {
        uint16_t reason;
        const char* event;
        const char* finished;
    };
    for (const Case& c : {Case{0, "onCompleted", "finished ok 0"}, Case{0x7FFF, "onCompleted", "finished ok 0"},
                          Case{0x8000, "onFailed", "finished failed 8000"}}) {
        SCOPED_TRACE(c.reason);
        KivpSessionResponder_ bound(false, false);
        bound.setSessionDriver(&driver);
        kiv_testing::KivdtrRecordingListener listener;
        output.clear();
        ReasonManager manager;
        manager.bind(&bound);
        manager.setEventListener(&listener);
        manager.setOutputListener(&output);
        manager.setup(session(), node, nullptr);
        if (c.reason != 0) {
            manager._setReason(c.reason);
        }
        manager.notifyFinSent();
        EXPECT_TRUE(listener.record.events().empty());
        manager.notifyFinReceived();
        manager.notifyCompleted();
        manager.notifyFailure(0x9FFD);
        EXPECT_EQ(listener.record.events().size(), 1U);
        EXPECT_EQ(listener.record.events()[0].first, c.event);
        EXPECT_EQ(output.count("finished "), 1U);
        EXPECT_EQ(output.lines().back(), c.finished);
        EXPECT_FALSE(bound.isClosedForFurtherRequests());
    }
    // A failure with its own reason keeps it and closes the adapter.
    KivdtrManager manager;
    setUp(manager);
    manager.notifyFailure(0x9FFD);
    EXPECT_EQ(manager.getReasonNotified(), 0x9FFD);
    EXPECT_TRUE(adapter.isClosedForFurtherRequests());
}

TEST_F(KivdtrManagerTest, UnloadingReportsTheFilesLeftAndKeepsTheUnexpectedEnd) {
    KivdtrManager manager;
    setUp(manager);
    KivdtrFile* left = entry(manager, 0x80000005, "left");
    manager.notifyFileAccepted(left);
    manager.notifyLoading();
    manager.notifyLoaded();
    manager.notifyUnloading();
    output.clear();
    manager.notifyUnloaded();
    EXPECT_EQ(output.lines(), (std::vector<std::string>{"waiting SW 80000005 " + destination + "/left"}));
    EXPECT_EQ(manager.getReason(), 0x9FFC);
}

TEST_F(KivdtrManagerTest, TwoManagersOfOneSecondGetTimeStampsASecondApart) {
    SteppedTime time;
    KivdtrManager first(&time.services);
    KivdtrManager second(&time.services);
    EXPECT_TRUE(time.sleeps.empty()) << "the second one waits only once its time stamp is asked for";
    EXPECT_EQ(first.getBackupDirSuffix().size(), 15U);
    EXPECT_EQ(first.getBackupDirSuffix()[8], '_');
    EXPECT_NE(first.getBackupDirSuffix(), second.getBackupDirSuffix());
    // The second one waited 128 + 256 + 512 ms and then 1024 ms at most, never more.
    ASSERT_FALSE(time.sleeps.empty());
    EXPECT_EQ(time.sleeps[0], 128000U);
    EXPECT_LE(time.sleeps.size(), 4U);
    long long slept = 0;
    for (uint64_t us : time.sleeps) {
        slept += static_cast<long long>(us);
    }
    EXPECT_GE(slept, 1000000 - (1700000000LL * 1000000 % 1000000));

    // A clock that never moves runs out of waits.
    KivdtrTimeServices stuck;
    stuck.now = []() { return timespec {1700000100, 0}; };
    stuck.sleep = [](uint64_t) {};
    KivdtrManager once(&stuck);
    KivdtrManager again(&stuck);
    EXPECT_THROW(again.getBackupDirSuffix(), lr::LuzoStdException);
}

// A manager of the same second as the one before starts without waiting; it waits for a second
// of its own when a file is to be moved aside into the time-stamp directory, or never when its
// run names a backup directory.
TEST_F(KivdtrManagerTest, AManagerOfTheSameSecondWaitsOnlyForAFileMovedAside) {
    using Overwrite = _kiv::driver::transfer::KivdtProperties::OVERWRITE_MODE_TYPE;
    struct Case {
        const char* name;
        bool move;
        const char* directory;
        bool waits;
    };
    const Case cases[] = {
        {"overwrite", false, "", false},
        {"move aside", true, "", true},
        {"backup directory", false, "bk", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        client = kivdti_test::pushing();
        client.setDestination(destination);
        SteppedTime time;
        KivdtrManager first(&time.services);
        KivdtrManager manager(&time.services);
        if (c.move) {
            client.setOverwriteMode(Overwrite::MOVE);
        }
        if (*c.directory != '\0') {
            client.setSyncEx(true);
            client.setSyncExRsyncCompatible(true);
            client.setSyncExBackup(true);
            client.setSyncExBackupDirectory(c.directory);
        }
        setUp(manager);
        entry(manager, 0x80000001, "a");
        EXPECT_EQ(!time.sleeps.empty(), c.waits);
        if (c.waits) {
            EXPECT_NE(manager.getBackupDirSuffix(), first.getBackupDirSuffix());
        } else if (*c.directory != '\0') {
            EXPECT_EQ(manager.getBackupDirSuffix(), c.directory);
        }
    }
}

TEST_F(KivdtrManagerTest, CompatibilityBackupsMoveIntoTheBackupDirectoryOrRenameAside) {
    client.setSyncEx(true);
    client.setSyncExRsyncCompatible(true);
    client.setSyncExBackup(true);
    client.setSyncExBackupDirectory("bk");
    client.setSyncExBackupSuffix("~");
    {
        KivdtrManager manager;
        setUp(manager);
        EXPECT_EQ(manager.getBackupDirSuffix(), "bk");
        EXPECT_EQ(manager.getBackupSuffix(), "~");
        EXPECT_TRUE(manager.isMoveIfDestExists());
        EXPECT_FALSE(manager.isRenameIfDestExists());
        tmp.write("D/a/b", "old");
        _kiv::_rt::KivFile file(destination + "/a/b");
        EXPECT_TRUE(manager.backupFileRsyncCompatible(&file, "a/b", false));
        EXPECT_EQ(kiv_testing::TempDir::read(destination + "/bk/a/b~"), "old");
        struct stat st {};
        EXPECT_NE(::lstat((destination + "/a/b").c_str(), &st), 0);
    }
    client.setSyncExBackupDirectory("");
    KivdtrManager manager;
    setUp(manager);
    EXPECT_TRUE(manager.isRenameIfDestExists());
    tmp.write("D/c", "new");
    tmp.write("D/c~", "older backup");
    _kiv::_rt::KivFile file(destination + "/c");
    EXPECT_TRUE(manager.backupFileRsyncCompatible(&file, "c", false));
    EXPECT_EQ(kiv_testing::TempDir::read(destination + "/c~"), "new");
    // Asked again once the file is gone (the other deletion walk took it): its backup stays.
    EXPECT_TRUE(manager.backupFileRsyncCompatible(&file, "c", false));
    EXPECT_EQ(kiv_testing::TempDir::read(destination + "/c~"), "new");
    // A real directory is deleted, not backed up: true exactly when that worked.
    ASSERT_EQ(::mkdir((destination + "/empty").c_str(), 0755), 0);
    _kiv::_rt::KivFile empty(destination + "/empty");
    EXPECT_TRUE(manager.backupFileRsyncCompatible(&empty, "empty", true));
    tmp.write("D/full/x", "x");
    _kiv::_rt::KivFile full(destination + "/full");
    EXPECT_FALSE(manager.backupFileRsyncCompatible(&full, "full", true));
    // A name reaching out of the tree is refused, and nothing is moved.
    tmp.write("outside", "kept");
    _kiv::_rt::KivFile outside(destination + "/../outside");
    EXPECT_FALSE(manager.backupFileRsyncCompatible(&outside, "../outside", false));
    EXPECT_EQ(kiv_testing::TempDir::read(tmp.file("outside")), "kept");

    client.setSyncExRsyncCompatible(false);
    KivdtrManager native;
    setUp(native);
    EXPECT_THROW(native.backupFileRsyncCompatible(&file, "c", false), lr::LuzoUnsupportedOperationException);
}

TEST_F(KivdtrManagerTest, ModeChangesOfAWrittenFileGoThroughTheTreeAndNeverThroughALink) {
    client.setUsingModePlus(true);
    client.setModsPlus(0111);
    KivdtrManager manager;
    setUp(manager);
    const std::string path = tmp.write("D/tool", "#!/bin/sh\n");
    ::chmod(path.c_str(), 0600);
    KivdtrFile* file = entry(manager, 1, "tool");
    manager.modifyFileAttributes(file);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0711U);

    // A link at the name: its target outside keeps its mode.
    const std::string target = tmp.write("outside", "x");
    ::chmod(target.c_str(), 0600);
    ASSERT_EQ(::symlink(target.c_str(), (destination + "/link").c_str()), 0);
    KivdtrFile* link = entry(manager, 2, "link");
    manager.modifyFileAttributes(link);
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600U);
}

TEST_F(KivdtrManagerTest, ANewFileReportsItsAttributesAndItemChangesWhenWritten) {
    // The compatibility-mode out format has the peer ask for the written file's attributes.
    client.setSyncEx(true);
    client.setSyncExRsyncCompatible(true);
    client.setSyncExRsyncCompatibleLogOutFormat("%i %n");
    KivdtrManager manager;
    setUp(manager);
    ASSERT_TRUE(manager.getNotifyFstatOnFin());
    output.clear();
    // The request gives the source's mode; nothing is there yet.
    KivdtrFile* file = manager.ensureFile("new", 0x80000009, 0, 10, false, false);
    ASSERT_NE(file, nullptr);
    file->setPath(destination + "/new", "", false, 0100644, true, 0, false, false, false, false, "", false);
    file->onBeforePerformingOperation(true);
    tmp.write("D/new", "0123456789");
    ::luzo::io::LuzoFileAttributes attributes;
    ::_kiv::driver::transfer::session::KivdTransferFileAnalysisInfo analysis;
    manager.notifyFileWriteFinished(file, 0, &attributes, &analysis, true);
    EXPECT_FALSE(attributes.empty());
    EXPECT_TRUE(S_ISREG(attributes.getMode()));
    ASSERT_FALSE(analysis.empty());
    EXPECT_TRUE(analysis.hasAnalysisInfo(0x40000000U));
    EXPECT_FALSE(analysis.hasAnalysisInfo(0x80000000U));  // no digest was made while writing
    unsigned char changes[12] = {};
    analysis.queryItemChanges(changes);
    const unsigned char expected[12] = {0x80, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    EXPECT_EQ(0, std::memcmp(changes, expected, sizeof(expected)));
    manager.notifyFileFinReceived(file);
    EXPECT_EQ(output.lines().back(),
              "completed OK 0 80000009 " + destination + "/new [80,0,0,1,1,1,1,1,1,1,1,1]");
}

TEST_F(KivdtrManagerTest, WhichAttributesApplyToAFileADirectoryAndALink) {
    struct Case {
        const char* name;
        std::function<void(Node&)> set;
        // For a file, a directory and a link: all, mode, modified, created.
        bool expected[3][4];
    };
    const Case cases[] = {
        {"preservation off", [](Node& n) { n.setPreserveModified(true); },
         {{false, false, false, false}, {false, false, false, false}, {false, false, false, false}}},
        {"all", [](Node& n) { n.setPreservePermission(true); },
         {{true, false, false, false}, {true, false, false, false}, {true, false, false, false}}},
        {"all without time stamps on directories",
         [](Node& n) {
             n.setPreservePermission(true);
             n.setPreservePermissionTimestampsNoDirectory(true);
         },
         {{true, false, false, false}, {false, true, false, false}, {true, false, false, false}}},
        {"all without the modification time of links",
         [](Node& n) {
             n.setPreservePermission(true);
             n.setNotPreserveModifiedForLink(true);
         },
         {{true, false, false, false}, {true, false, false, false}, {false, true, false, true}}},
        {"modified and created, not for directories",
         [](Node& n) {
             n.setPreservePermission(true);
             n.setPreserveModified(true);
             n.setPreserveCreated(true);
             n.setNotPreserveModifiedForDirectory(true);
         },
         {{false, false, true, true}, {false, false, false, true}, {false, false, true, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        client = kivdti_test::pushing();
        client.setDestination(destination);
        c.set(client);
        KivpSessionResponder_ bound(false, false);
        KivdtrManager manager;
        manager.bind(&bound);
        manager.setup(session(), node, nullptr);
        const bool kinds[3][2] = {{false, false}, {true, false}, {false, true}};
        for (int k = 0; k < 3; ++k) {
            const bool d = kinds[k][0];
            const bool l = kinds[k][1];
            EXPECT_EQ(manager.isPreserveFileAttributesAll(d, l), c.expected[k][0]) << "kind " << k;
            EXPECT_EQ(manager.isPreserveFileAttributesMode(d, l), c.expected[k][1]) << "kind " << k;
            EXPECT_EQ(manager.isPreserveFileAttributesModified(d, l), c.expected[k][2]) << "kind " << k;
            EXPECT_EQ(manager.isPreserveFileAttributesCreated(d, l), c.expected[k][3]) << "kind " << k;
        }
    }
}

// An entry kept as it is still takes its kind's attributes: the times go to a file and, unless
// left out for links, to a link; one already holding them is not touched.
TEST_F(KivdtrManagerTest, AKeptEntryTakesTheTimesOfItsKind) {
    using A = ::luzo::io::LuzoFileAttributes;
    struct Case {
        const char* name;
        bool omitLinkTimes;
        bool link;
        time_t recordMtime;
        bool written;
    };
    constexpr time_t M = 1000000;
    const Case cases[] = {
        {"a file holding the times", false, false, M, false},
        {"a file with older times", false, false, M - 10, true},
        {"a link with older times", false, true, M - 10, true},
        {"a link holding the times", false, true, M, false},
        {"a file, link times left out", true, false, M - 10, true},
        {"a link, link times left out", true, true, M - 10, false},
    };
    unsigned int sequence = 1;
    // One manager for each setting, set up before its entries come.
    KivpSessionResponder_ bound(false, false);
    std::unique_ptr<KivdtrManager> owned;
    bool omitting = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!owned || omitting != c.omitLinkTimes) {
            owned.reset();
            client = kivdti_test::pushing();
            client.setDestination(destination);
            client.setSyncEx(true);
            client.setSyncExRsyncCompatible(true);
            client.setPreservePermission(true);
            client.setNotPreserveModifiedForLink(c.omitLinkTimes);
            owned = std::make_unique<KivdtrManager>();
            owned->bind(&bound);
            owned->setup(session(), node, nullptr);
            omitting = c.omitLinkTimes;
        }
        KivdtrManager& manager = *owned;
        const std::string name = "kept" + std::to_string(sequence);
        const std::string path = destination + "/" + name;
        if (c.link) {
            ASSERT_EQ(::symlink("elsewhere", path.c_str()), 0);
        } else {
            tmp.write("D/" + name, "x");
            ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
        }
        const struct timespec times[2] = {{M, 0}, {M, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
        struct stat before {};
        ASSERT_EQ(::lstat(path.c_str(), &before), 0);
        KivdtrFile* file = manager.ensureFile(name, sequence++, 0, 1, false, false);
        ASSERT_NE(file, nullptr);
        file->setPath(path, c.link ? "elsewhere" : "", true, 0, true, 0, false, c.link, false, false, "", false);
        const struct timespec recordTime {c.recordMtime, 0};
        std::unique_ptr<A> record(A::createByLoadAttributes(A::FLAGS_OF_STAT, static_cast<uint16_t>(before.st_mode),
                                                            before.st_uid, before.st_gid, &recordTime, &recordTime,
                                                            &recordTime, 0, 0, c.link, nullptr, 0, nullptr, 0));
        file->setFileAttributesToWrite(record->getType(), record->getBufferPtr(), record->getLength());
        file->onBeforePerformingOperation(true);
        manager.modifyFileAttributesOfKeptFile(file);
        struct stat after {};
        ASSERT_EQ(::lstat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_mtime, c.written ? c.recordMtime : M);
        if (!c.written) {
            EXPECT_EQ(after.st_ctim.tv_sec, before.st_ctim.tv_sec);
            EXPECT_EQ(after.st_ctim.tv_nsec, before.st_ctim.tv_nsec);
        }
    }
}

TEST_F(KivdtrManagerTest, PrivilegedOperationsFollowSuperNoSuperOrThePrivilege) {
    struct Case {
        bool super, noSuper;
    };
    for (const Case& c : {Case{true, false}, Case{false, true}, Case{false, false}}) {
        client = kivdti_test::pushing();
        client.setDestination(destination);
        client.setSyncExSuper(c.super);
        client.setSyncExNoSuper(c.noSuper);
        KivpSessionResponder_ bound(false, false);
        KivdtrManager manager;
        manager.bind(&bound);
        manager.setup(session(), node, nullptr);
        // "--super" keeps, "--no-super" drops; otherwise required, or the process's privilege.
        const bool plain = !c.super && !c.noSuper;
        EXPECT_EQ(manager.shouldPerformPrivilegedOperation(false), c.super || (plain && manager.isPrivileged()));
        EXPECT_EQ(manager.shouldPerformPrivilegedOperation(true), c.super || plain);
    }
}

TEST_F(KivdtrManagerTest, PayloadCountersOnlyRiseForNonNegativeAmounts) {
    KivdtrManager manager;
    setUp(manager);
    manager.updateNumberOfPayloadBytes(100);
    manager._updatePayloadBytesOnNoContentTramsmission(-5);
    manager._updatePayloadBytesOnNoContentTramsmission(20);
    EXPECT_EQ(manager.getNumberOfPayloadBytes(), 120U);
    // A directory marker changes no file counter.
    KivdtrFile* marker = entry(manager, 9, "dir", 0, true);
    manager.notifyFileRejected(marker, 0x2C0A);
    EXPECT_EQ(manager.getNumberOfFilesRejected(), 0U);
}

TEST_F(KivdtrManagerTest, ADirectoryGetsItsTimesWhenLeftAndOnlyWhenAsked) {
    // The source directory's attributes, as the peer sends them: modified at 1000000000.
    const std::string source = tmp.file("source-dir");
    ASSERT_EQ(::mkdir(source.c_str(), 0755), 0);
    const struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, source.c_str(), times, 0), 0);
    ::luzo::io::LuzoFileAttributes record;
    ::luzo::io::LuzoFile(source).readAttributes(record, true, ::luzo::io::LuzoFileAttributes::FLAGS_OF_STAT);
    struct Case {
        const char* name;
        bool onExit;
        bool stamped;
    };
    for (const Case& c : {Case{"on directory exit", true, true}, Case{"not on exit", false, false}}) {
        SCOPED_TRACE(c.name);
        client = kivdti_test::pushing();
        client.setDestination(destination);
        client.setPreservePermission(true);
        client.setPreserveModified(true);
        client.setPreservePermissionTimestampsOnDirectoryExit(c.onExit);
        KivpSessionResponder_ bound(false, false);
        KivdtrManager manager;
        manager.bind(&bound);
        manager.setup(session(), node, nullptr);
        const std::string name = c.onExit ? "left" : "kept";
        ASSERT_EQ(::mkdir((destination + "/" + name).c_str(), 0755), 0);
        KivdtrFile* exit = manager.ensureFile(name, 5, 0, 0, false, true);
        ASSERT_NE(exit, nullptr);
        exit->setPath(destination + "/" + name, "", false, 040755, true, 0, true, false, false, false, "", false);
        exit->setFileAttributesToWrite(record.getType(), record.getBufferPtr(), record.getLength());
        manager.modifyFileAttributes(exit);
        struct stat st {};
        ASSERT_EQ(::stat((destination + "/" + name).c_str(), &st), 0);
        EXPECT_EQ(st.st_mtime == 1000000000, c.stamped);
        manager.notifyFileRejected(exit, 0xAFFE);
    }
}

TEST_F(KivdtrManagerTest, NewEntriesTakeTheModifyWindowOnlyInCompatibilityMode) {
    for (bool compatible : {true, false}) {
        SCOPED_TRACE(compatible);
        client = kivdti_test::pushing();
        client.setDestination(destination);
        client.setSyncEx(true);
        client.setSyncExRsyncCompatible(compatible);
        client.setSyncExModifyWindow(2);
        KivdtrManager manager;
        setUp(manager);
        KivdtrFile* file = entry(manager, 1, "a");
        EXPECT_EQ(file->getModifyWindow(), compatible ? 2 : 0);
    }
}

TEST_F(KivdtrManagerTest, DerivedSettingsFollowTheModes) {
    using Overwrite = _kiv::driver::transfer::KivdtProperties::OVERWRITE_MODE_TYPE;
    struct Case {
        Overwrite overwrite;
        bool syncEx;
        bool confirm, just, rename, move;
    };
    const Case cases[] = {
        {Overwrite::CONFIRM, false, true, false, false, false},
        {Overwrite::FORCE, false, false, true, false, false},
        {Overwrite::RENAME, false, false, false, true, false},
        {Overwrite::MOVE, false, false, false, false, true},
        {Overwrite::RENAME, true, false, true, false, false},
    };
    for (const Case& c : cases) {
        client = kivdti_test::pushing();
        client.setDestination(destination);
        client.setOverwriteMode(c.overwrite);
        client.setSyncEx(c.syncEx);
        KivpSessionResponder_ bound(false, false);
        KivdtrManager manager;
        manager.bind(&bound);
        manager.setup(session(), node, nullptr);
        EXPECT_EQ(manager.isConfirmOverwriteIfDestExists(), c.confirm);
        EXPECT_EQ(manager.isJustOverwriteIfDestExists(), c.just);
        EXPECT_EQ(manager.isRenameIfDestExists(), c.rename);
        EXPECT_EQ(manager.isMoveIfDestExists(), c.move);
        EXPECT_TRUE(manager.supportMultiFileResponse());
        EXPECT_EQ(manager.getLocalFileIOMallocType(0, false), 0);
    }
}

// A sync deletion that failed beneath a directory this side is removing to make way is judged once
// the removal has ended: judged on the half-removed tree it was said as "cannot delete".
TEST(KivdtrManagerClearing, AFailedDeletionBeneathAClearingWaitsForItsEndAndNothingElseWaits) {
    KivdtrManager manager;
    const auto never = [] { return false; };
    auto abs = std::make_unique<KivdtrManager::ClearingToMakeWay>(manager, "abs");
    std::atomic<bool> ended {false};
    std::atomic<bool> waited {false};
    std::thread deleter([&] {
        manager.waitWhileClearingAbove("abs/inner/", never);
        waited = ended.load();
    });
    // Neither an entry elsewhere nor one whose name only begins the same waits.
    manager.waitWhileClearingAbove("other/x", never);
    manager.waitWhileClearingAbove("absent/x", never);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ended = true;
    abs->cleared();
    abs.reset();
    deleter.join();
    EXPECT_TRUE(waited) << "the wait ended before the clearing did";
    EXPECT_TRUE(manager.wasClearedToMakeWay("abs"));

    // A stop ends the wait; a clearing that failed is not noted as cleared.
    {
        const KivdtrManager::ClearingToMakeWay kept(manager, "kept");
        manager.waitWhileClearingAbove("kept/x", [] { return true; });
    }
    EXPECT_FALSE(manager.wasClearedToMakeWay("kept"));
}

}  // namespace
