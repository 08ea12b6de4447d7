/*
 * Drives the sending side's transfer manager and checks what comes out of it: return values,
 * counters, entry states, record lines, log text and listener events. The fixture negotiates a
 * push from the client settings, binds a manager to a session adapter and sets it up over the
 * resulting session driver, so settings must precede negotiation and binding must precede setup.
 * Tests then put entries in, notify them along their stages to completion, rejection or error, and
 * look them up again by sequence. Session drivers, adapters, module states and listeners belong to
 * the test; managers are given plain pointers to them.
 */
#include "transfer/initiator/kivdti_manager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/log/luzo_output_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/messages/kivp_signal_message.h"
#include "protocol/session/records/kivd_exception.h"
#include "protocol/session/records/kivn_properties.h"
#include "runtime/kiv_file.h"
#include "runtime/util/kivu_hash_wrapper.h"
#include "testing/kivp_log_capture.h"
#include "testing/temp_dir.h"
#include "testing/transfer/initiator/kivdti_test_support.h"
#include "testing/transfer/kivdt_recording_listener.h"
#include "testing/transfer/kivdt_scripted_questions.h"
#include "testing/transfer/kivdt_transfer_doubles.h"
#include "transfer/initiator/kivdti_file.h"
#include "transfer/point/kivn_transfer_listeners.h"
#include "transfer/session/kivp_session_initiator.h"

namespace {

namespace lr = ::luzo::_rt;
using _kiv::driver::KivdException;
using _kiv::driver::KivdModuleState;
using _kiv::driver::transfer::KivdtModuleState;
using _kiv::driver::transfer::KivdtOutputRecord;
using _kiv::driver::transfer::KivdtProperties;
using _kiv::driver::transfer::initiator::KivdiTransferOutputListenerImpl;
using _kiv::driver::transfer::initiator::KivdtiFile;
using _kiv::driver::transfer::initiator::KivdtiManager;
using _kiv::driver::transfer::session::KivdtSessionDriver;
using _kiv::driver::transfer::session::KivpSessionInitiator_;
using kivdti_test::Node;

// The version decides more here than whether finished modules close the adapter. Proper
// copy-and-sync and the question about the peer's file attributes are also expected to be off at
// the lower one, so changing either constant shifts the meaning of several tests at once.
constexpr uint8_t VERSION_WITH_MODULE_CONTROL = 0x0C;  // 1.4
constexpr uint8_t VERSION_WITHOUT_MODULE_CONTROL = 0x0A;  // 1.2

// A handler made by LUZOLogHandlerCreate has to go back through LUZOLogHandlerRelease, not through
// delete. The unique_ptr calls this only for a non-null pointer, so a failed creation needs no
// check here.
struct HandlerRelease {
    void operator()(LUZOLogHandler* handler) const { LUZOLogHandlerRelease(handler); }
};
using Handler = std::unique_ptr<LUZOLogHandler, HandlerRelease>;

// Records the reason a failure carries, which the plain recording listener leaves out.
class FailureListener : public kiv_testing::KivdtiRecordingListener {
public:
    // Stores a pair such as {"onFailed", 0xB001}. The reason is what lets a test tell which of two
    // notified failures reached the listener, which the event name alone could not show.
    void onFailed(_kiv::driver::transfer::KivdtEvent& event) override { record.add("onFailed", event.getReason()); }
};

// The manager gives the reason a test sets up.
class TestManager : public KivdtiManager {
public:
    using KivdtiManager::_setReason;
};

// The fixture owns what managers point to. A manager declared in a test body is destroyed before
// the fixture's members, so its adapter, session driver, module states and event listener are
// still there while it is torn down. Keep new collaborators here, or declare them ahead of the
// manager in the test.
class KivdtiManagerTest : public kiv_testing::TempDirTest {
protected:
    void SetUp() override {
        adapter.setSessionDriver(&driver);
        // The length matters: the byte-capacity test counts how many 60-byte entries fit, so
        // another size here changes its expected numbers.
        local = tmp.write("source", std::string(60, 'x'));
        client = kivdti_test::pushing();
    }

    // The session driver of a push negotiated now from the client's settings at the version; it
    // lasts for the test.
    KivdtSessionDriver* sendingDriver(uint8_t version = VERSION_WITH_MODULE_CONTROL,
                                      _kiv::node::KivnTransferHandlers* handlers = nullptr) {
        // Held by unique_ptr, so a growing vector moves only the pointers. Drivers handed out
        // earlier stay valid when a later push is negotiated, which tests that set up a manager in
        // a loop depend on.
        sendings.push_back(std::make_unique<kivdti_test::Sending>(version));
        sendings.back()->negotiate(client, handlers);
        // A non-fatal check, because the fatal kind cannot be used in a function that returns a
        // value. After a failed negotiation the null driver is still returned to the caller.
        EXPECT_NE(sendings.back()->driver, nullptr) << "the push was not negotiated";
        return sendings.back()->driver.get();
    }
    // The session properties of the last push negotiated.
    _kiv::proto::KivpSessionProperties& lastSession() { return sendings.back()->session(); }

    // A caller's handlers with the sending side's file-filter handler, for the client's operation
    // handler to take.
    static _kiv::node::KivnTransferHandlers* withFilter(kiv_testing::ScriptedFilter& filter) {
        return _kiv::node::KivnTransferHandlers::createInstance(nullptr, nullptr, &filter, nullptr, nullptr, nullptr,
                                                                nullptr, nullptr);
    }
    // A manager bound to an adapter of its own and set up over a push negotiated from the client's
    // settings.
    std::unique_ptr<TestManager> setUpFor(uint8_t version = VERSION_WITH_MODULE_CONTROL,
                                          _kiv::node::KivnTransferHandlers* handlers = nullptr) {
        return _setUpOver(sendingDriver(version, handlers));
    }
    // The same over a peer that takes the file-I/O options, in a run that writes nothing for real
    // when asked.
    std::unique_ptr<TestManager> setUpWithFileIO(bool noApplicationIO) {
        // The order is fixed: negotiation creates the session properties, the option is added to
        // them, and only then does setup run over the session. Setting the option first would have
        // no properties to go into, or would alter those of an earlier push.
        KivdtSessionDriver* session = sendingDriver(kivdt_test::V2_3);
        if (noApplicationIO) {
            lastSession().setOptions(_kiv::proto::KivpSessionProperties::OPTION_NO_APPLICATION_IO_);
        }
        return _setUpOver(session);
    }
    // Shared last step of both set-up helpers. Each manager gets a fresh adapter, so an adapter
    // closed or aborted in one case cannot affect the next. No module states or listeners are
    // registered, which is enough for tests that read settings or move entries between maps.
    std::unique_ptr<TestManager> _setUpOver(KivdtSessionDriver* session) {
        adapters.push_back(std::make_unique<KivpSessionInitiator_>(0, false, true));
        auto manager = std::make_unique<TestManager>();
        manager->bind(adapters.back().get());
        manager->setup(session, node, nullptr);
        return manager;
    }

    // Binds, registers the four modules that always exist and sets up over the session driver.
    void setUpManager(TestManager& manager, uint8_t version = VERSION_WITH_MODULE_CONTROL) {
        // Everything given to the manager here is the fixture's single instance. Tests that go
        // through several managers and look at the adapter's closed flag or at module states build
        // their own instead, because a flag left over from one case would decide the next one.
        manager.bind(&adapter);
        manager.setDataChunkGeneratorState(&generator);
        manager.setDataChunkSupplierState(&supplier);
        manager.setFileFinderState(&finder);
        manager.setFileRequesterState(&requester);
        manager.setEventListener(&events);
        manager.setup(sendingDriver(version), node, nullptr);
    }

    // The real output listener over a record file of this test.
    void listenInto(TestManager& manager, uint32_t numberOfSources) {
        // A source count above 1 makes lines for transferred files name their source, as in
        // "SRC2". The listener keeps working with the raw handler, so the handler has to outlive
        // the notifications. The ASSERT below leaves only this helper on failure; the calling test
        // runs on.
        records.reset(LUZOLogHandlerCreate(tmp.file("records.out").c_str(), nullptr, 0, 1, 0, 0));
        ASSERT_NE(records, nullptr);
        output = std::make_unique<KivdiTransferOutputListenerImpl>();
        output->setup(numberOfSources, records.get(), nullptr, nullptr, "", "user", true, "", 0);
        manager.setOutputListener(output.get());
    }
    // Most callers read the file while the handler is still open, so they count on each line
    // having reached the file by the time the notification returns.
    std::string recordLines() const { return kiv_testing::TempDir::read(tmp.file("records.out")); }

    // A new entry over the local source; the caller hands its hold to a map or releases it.
    KivdtiFile* entry(uint32_t sequence, bool directoryEnter = false, uint32_t sourceIndex = 0,
                      const std::string& path = std::string()) {
        // The file object is freed when this function returns, so createInstance has to take what
        // it needs from it during the call. An empty path means the 60-byte local source; a path
        // that does not exist gives an entry of size 0.
        std::unique_ptr<_kiv::_rt::KivFile> file(_kiv::_rt::KivFile::createInstance(path.empty() ? local : path));
        return KivdtiFile::createInstance(file.get(), sequence, "dir/file", "", false, true, false, false, false,
                                          false, sourceIndex, directoryEnter, false, false);
    }
    // An entry in the working map, accepted.
    KivdtiFile* working(TestManager& manager, uint32_t sequence, bool directoryEnter = false) {
        // The entry lands in the working map only because the client has ahead listing off by
        // default; with it on, putFile would fill the listing map. The map takes over the creation
        // hold, so the returned pointer may dangle once the entry is completed, rejected or
        // failed, unless the test retains it first.
        KivdtiFile* file = entry(sequence, directoryEnter);
        EXPECT_TRUE(manager.putFile(file));
        manager.notifyFileAccepted(file);
        return file;
    }
    static void perform(KivdModuleState& state) { state.notifyState(KivdModuleState::PERFORMING); }

    std::string local;
    Node client;
    std::vector<std::unique_ptr<kivdti_test::Sending>> sendings;
    std::vector<std::unique_ptr<KivpSessionInitiator_>> adapters;
    _kiv::node::KivnProperties node;
    kiv_testing::KivdtInitiatorDouble driver;
    KivpSessionInitiator_ adapter {0, false, true};
    KivdtModuleState generator, supplier, finder, requester, digests, syncResponder;
    FailureListener events;
    // Declared before the output listener, which holds the raw handler. Members are destroyed in
    // reverse order, so the listener goes first and never outlives the handler at the end of a
    // test.
    Handler records;
    std::unique_ptr<KivdiTransferOutputListenerImpl> output;
};

// Setup reads the buffer size from the session and falls back to a default when it is 0. It also
// needs a bound adapter and a session driver, and reports the lack of each with a different
// exception.
TEST_F(KivdtiManagerTest, SetUpGivesTheBufferCapacityAndTheCoreItsSettings) {
    struct Case {
        uint64_t bufferSize;
        uint64_t capacity;
    };
    // A session size of 0 gives 104857600 bytes, that is 100 * 1024 * 1024, while 4096 is taken
    // over unchanged.
    for (const Case& c : {Case {0, 104857600}, Case {4096, 4096}}) {
        SCOPED_TRACE(c.bufferSize);
        KivdtSessionDriver* session = sendingDriver();
        lastSession().setBufferSize(c.bufferSize);
        // Has to exist before setup runs, because the capacity line checked below is logged during
        // setup.
        kiv_testing::KivpLogCapture log;
        KivpSessionInitiator_ bound(0, false, true);
        bound.setSessionDriver(&driver);
        TestManager manager;
        manager.bind(&bound);
        manager.setup(session, node, nullptr);
        EXPECT_EQ(manager.getDataBufferCapacity(), c.capacity);
        EXPECT_TRUE(log.contains("setup buffering_capacity_in_session " + std::to_string(c.capacity)));
        // The base made the hash objects of the session's digest.
        EXPECT_EQ(manager.getDigestMethod(), "SHA256");
        // The caller owns the returned hash object, so it goes straight into a unique_ptr.
        std::unique_ptr<_kiv::util::KivuHashWrapper> strict(manager.createDiffStrictDigest(nullptr));
        EXPECT_NE(strict, nullptr);
    }

    TestManager unbound;
    EXPECT_THROW(unbound.setup(sendingDriver(), node, nullptr), lr::LuzoIllegalStateException);
    // This manager is not bound either, yet a null pointer exception is expected and not the
    // illegal state of the case above. The null driver is therefore checked before the missing
    // adapter. The cast gives the null its parameter type.
    TestManager manager;
    EXPECT_THROW(manager.setup(static_cast<KivdtSessionDriver*>(nullptr), node, nullptr),
                 lr::LuzoNullPointerException);
}

// The feature is on only if the peer's version has it and the client asks for it; either one
// missing turns it off.
TEST_F(KivdtiManagerTest, ProperCopyAndSyncNeedsThePeerAndTheSetting) {
    struct Case {
        uint8_t version;
        bool setting;
        bool proper;
    };
    for (const Case& c : {Case {VERSION_WITH_MODULE_CONTROL, true, true}, Case {VERSION_WITH_MODULE_CONTROL, false, false},
                          Case {VERSION_WITHOUT_MODULE_CONTROL, true, false}}) {
        SCOPED_TRACE(::testing::Message() << int(c.version) << " " << c.setting);
        client.setUseProperCopyAndSync(c.setting);
        client.setNoDirectoryCreationBySourceDirectoryName(true);
        std::unique_ptr<TestManager> manager = setUpFor(c.version);
        EXPECT_EQ(manager->isUseProperCopyAndSync(), c.proper);
        if (c.proper) {
            EXPECT_TRUE(manager->isNoDirectoryCreationBySourceDirectoryName());
        } else {
            // With the feature off the directory question throws, even though the client set the
            // option to true. Code that asks it has to check isUseProperCopyAndSync first; it
            // cannot rely on getting false.
            EXPECT_THROW(manager->isNoDirectoryCreationBySourceDirectoryName(), lr::LuzoIllegalStateException);
        }
    }
}

// Fills the map that new entries enter until it refuses one, then moves entries on until the
// working map refuses too. The counts found this way are compared with the configured count and
// the two in-memory bounds. Entries of size 0 are used so that byte limits cannot stop the filling
// early.
TEST_F(KivdtiManagerTest, AheadListingSetsTheCountCapacitiesOfBothMaps) {
    using Type = KivdtProperties::AHEAD_LIST_EXT_TYPE;
    constexpr size_t BOUND = KivdtiManager::IN_MEMORY_ENTRIES_;
    constexpr size_t LISTED = KivdtiManager::IN_MEMORY_LISTED_ENTRIES_;
    struct Case {
        const char* name;
        bool ahead;
        Type type;
        uint64_t size;
        size_t listing;  // entries the map put into first takes
        // 0 means that no moves are tried, because without ahead listing moving an entry is an
        // illegal state and there is nothing to measure.
        size_t working;  // entries the working map then takes moved over from the listing map
    };
    const std::vector<Case> cases = {
        {"count below the bound", true, Type::COUNT, 100, 100, BOUND},
        {"count 49499: both maps at their bounds", true, Type::COUNT, 49499, LISTED, BOUND},
        {"count 49500", true, Type::COUNT, 49500, LISTED, BOUND},
        {"bytes: the count stays at the bound", true, Type::BYTES, 1 << 30, LISTED, BOUND},
        {"no ahead listing: the working map at the bound", false, Type::NONE, 0, BOUND, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        client.setAheadListing(c.ahead);
        client.setAheadListingExtension(c.type, c.size);
        std::unique_ptr<TestManager> owned = setUpFor();
        TestManager& manager = *owned;
        // Entries over a path that does not exist have size 0: only the count bounds them.
        const std::string none = tmp.file("none");
        uint32_t sequence = 1;
        for (; sequence <= c.listing; ++sequence) {
            ASSERT_TRUE(manager.putFile(entry(sequence, false, 0, none))) << sequence;
        }
        // One entry beyond the expected count. A refused entry is not taken over by the map, so
        // the hold stays with the test and has to be released here.
        KivdtiFile* refused = entry(sequence, false, 0, none);
        EXPECT_FALSE(manager.putFile(refused));
        refused->release();
        if (c.working == 0) {
            continue;
        }
        // The listing map may be smaller than the working map, so it is refilled on the way. With
        // a count of 100 it holds 1 to 100 and sequence is 101; after 100 moves, moved reaches
        // 101, a new entry 101 is put in and moved at once, and so on. The last round puts in
        // entry working + 1 if it is not yet listed but does not move it.
        uint32_t moved = 1;
        for (; moved <= c.working + 1; ++moved) {
            if (moved == sequence) {
                ASSERT_TRUE(manager.putFile(entry(sequence++, false, 0, none)));
            }
            if (moved <= c.working) {
                ASSERT_TRUE(manager.moveListingToWorking(moved)) << moved;
            }
        }
        // The loop ends with moved at working + 2, so one step back names the entry that is listed
        // but was not moved. For a working bound of 10 that would be entry 11, after 1 to 10 were
        // moved.
        --moved;
        // A refused move must leave the entry in the listing map, so that it can be tried again
        // once the working map has room. Losing it here would drop a file from the transfer.
        EXPECT_FALSE(manager.moveListingToWorking(moved));
        EXPECT_NE(manager.queryFile(moved, false), nullptr);  // still listed
    }
}

// Offers five 60-byte entries, 300 bytes in all, and counts how many are taken, so any limit that
// does not bind shows up as 5.
TEST_F(KivdtiManagerTest, AheadListingByteCapacities) {
    using Type = KivdtProperties::AHEAD_LIST_EXT_TYPE;
    struct Case {
        Type type;
        uint64_t size;
        int taken;  // entries of 60 bytes the listing map takes
    };
    // The limit looks at what is held already, not at the sum with the new entry: under 100 bytes
    // the second entry is still taken, which makes 120, and the third is refused. BANDWIDTH at 800
    // also stops at 2, so its size is not a plain byte count, as 300 bytes would fit into 800.
    // With NONE the size is ignored.
    for (const Case& c : {Case {Type::BANDWIDTH, 800, 2}, Case {Type::BYTES, 100, 2}, Case {Type::NONE, 100, 5}}) {
        SCOPED_TRACE(static_cast<int>(c.type));
        client.setAheadListing(true);
        client.setAheadListingExtension(c.type, c.size);
        std::unique_ptr<TestManager> owned = setUpFor();
        TestManager& manager = *owned;
        int taken = 0;
        for (uint32_t sequence = 1; sequence <= 5; ++sequence) {
            KivdtiFile* file = entry(sequence);
            if (manager.putFile(file)) {
                taken++;
            } else {
                // Only refused entries are released; those taken belong to the map now.
                file->release();
            }
        }
        EXPECT_EQ(taken, c.taken);
    }
}

TEST_F(KivdtiManagerTest, WithoutAheadListingEntriesGoToTheWorkingMapOnly) {
    TestManager manager;
    setUpManager(manager);
    KivdtiFile* file = entry(7);
    ASSERT_TRUE(manager.putFile(file));
    EXPECT_EQ(manager.queryFile(7, false), file);
    // Without ahead listing there is no listing stage, so a move is treated as misuse and throws,
    // where a full working map would only return false.
    EXPECT_THROW(manager.moveListingToWorking(7), lr::LuzoIllegalStateException);
    // removeFile hands the map's hold back to the caller, who has to release it, as done below.
    // This differs from the notifications that end an entry, which drop the map's hold themselves.
    EXPECT_EQ(manager.removeFile(7), file);
    EXPECT_EQ(manager.queryFile(7, true), nullptr);
    file->release();
    EXPECT_THROW(manager.putFile(nullptr), lr::LuzoNullPointerException);
}

TEST_F(KivdtiManagerTest, MissingEntriesAreToleratedOnlyWhereAsked) {
    TestManager manager;
    setUpManager(manager);
    kiv_testing::KivpLogCapture log;
    // The second argument says whether a missing entry is acceptable: true gives null, false logs
    // the sequence and throws.
    EXPECT_EQ(manager.queryFile(5, true), nullptr);
    try {
        manager.queryFile(5, false);
        FAIL() << "a missing entry passed";
    } catch (const KivdException& e) {
        // The exception carries reason 0, so a handler cannot tell a missing entry from the reason
        // value alone; the log line holds the detail.
        EXPECT_EQ(e.getReason(), 0);
    }
    EXPECT_TRUE(log.contains("Expected file was not found (5)."));

    // Every sequence that failed after acceptance stays tolerated, not only the last one.
    manager.setSequenceErrorNotifiedOnAccepted(8);
    manager.setSequenceErrorNotifiedOnAccepted(9);
    EXPECT_EQ(manager.queryFile(8, false), nullptr);
    EXPECT_EQ(manager.queryFile(9, false), nullptr);
    // Tolerance covers exactly the sequences that were recorded. 10 was not, so it still throws
    // after 8 and 9 passed.
    EXPECT_THROW(manager.queryFile(10, false), KivdException);
}

// Each module state can be registered once per manager. A second registration is refused with a
// different state, as for the finder, and also with the very same one, as for the digest
// calculator, so registering twice is not a harmless repeat.
TEST_F(KivdtiManagerTest, ModuleStatesAreRegisteredOnce) {
    TestManager manager;
    EXPECT_THROW(manager.setFileFinderState(nullptr), lr::LuzoNullPointerException);
    manager.setFileFinderState(&finder);
    EXPECT_THROW(manager.setFileFinderState(&requester), lr::LuzoIllegalStateException);
    manager.setFileDigestCalculatorState(&digests);
    EXPECT_THROW(manager.setFileDigestCalculatorState(&digests), lr::LuzoIllegalStateException);
}

TEST_F(KivdtiManagerTest, ANullEntryIsNamed) {
    TestManager manager;
    setUpManager(manager);
    // Seven notifications, each called on its own, since a throw inside a shared block would keep
    // the rest from running. The reasons are only fillers; the null entry has to be refused
    // whatever they are.
    const std::vector<std::function<void()>> calls = {
        [&] { manager.notifyFileWaiting(nullptr); },
        [&] { manager.notifyFileAccepted(nullptr); },
        [&] { manager.notifyFileSupplyFinished(nullptr); },
        [&] { manager.notifyFileWFinReceived(nullptr, 0); },
        [&] { manager.notifyFileCompleted(nullptr, 0, nullptr); },
        [&] { manager.notifyFileRejected(nullptr, 0x2C0A); },
        [&] { manager.notifyFileError(nullptr, 0xA003, false, false); },
    };
    for (const auto& call : calls) {
        try {
            call();
            FAIL() << "a null entry passed";
        } catch (const lr::LuzoNullPointerException& e) {
            // Checks the text as well as the type, so that a null pointer exception raised for
            // something else does not count as the check on the entry.
            EXPECT_NE(std::string(e.what()).find("The given input transfer file is null."), std::string::npos);
        }
    }
}

// An entry is complete once both its supply has finished and the write-finish has arrived, in
// either order. Whichever comes second completes it and supplies the reason, takes it out of the
// map and writes the record line.
TEST_F(KivdtiManagerTest, AnEntryCompletesOnceWithTheReasonOfTheLastFinishingNotification) {
    TestManager manager;
    setUpManager(manager);
    listenInto(manager, 1);
    // Supply-finished last: reason 0, counted; write-finish last: its reason, not counted.
    KivdtiFile* first = working(manager, 42);
    // The first of the two notifications only changes the state, so the pointer can still be used
    // on the next lines. Its reason 0x2001 is lost for entry 42, because the supply-finished that
    // follows completes it with 0.
    manager.notifyFileWFinReceived(first, 0x2001);
    EXPECT_EQ(first->getState(), KivdtiFile::STATE_WFIN_RECEIVED_);
    manager.notifyFileSupplyFinished(first);
    KivdtiFile* second = working(manager, 43);
    manager.notifyFileSupplyFinished(second);
    manager.notifyFileWFinReceived(second, 0x2001);
    // Looked up by sequence and not through first or second, because completion dropped the map's
    // hold and the test kept none.
    EXPECT_EQ(manager.queryFile(42, true), nullptr);
    EXPECT_EQ(manager.queryFile(43, true), nullptr);
    // Two entries completed but only one counts: 42 ended with reason 0, 43 with 0x2001.
    EXPECT_EQ(manager.getNumberOfFilesCompleted(), 1u);
    const std::string path = _kiv::_rt::KivFile(local).getPath();
    // Sequences are written as eight hexadecimal digits, so 42 is 0000002A and 43 is 0000002B.
    // Both lines start with OK, since a completion with a nonzero reason is still a completion.
    EXPECT_EQ(recordLines(), "OK 0000 FT 0000002A " + path + "\nOK 2001 FT 0000002B " + path + "\n");

    // Late read notifications keep the entry where it is.
    for (uint8_t reached : {KivdtiFile::STATE_READ_FINISHED_, KivdtiFile::STATE_SUPPLY_FINISHED_,
                            KivdtiFile::STATE_WFIN_RECEIVED_}) {
        SCOPED_TRACE(int(reached));
        // Adding the state to 100 gives each round its own sequence. At most one of the two
        // finishing notifications is sent per round, so the entry is never completed and its
        // pointer stays usable to the end of the loop body.
        KivdtiFile* file = working(manager, 100 + reached);
        manager.notifyFileReadStarted(file);
        if (reached == KivdtiFile::STATE_WFIN_RECEIVED_) {
            manager.notifyFileWFinReceived(file, 0);
        } else {
            manager.notifyFileReadFinished(file);
            if (reached == KivdtiFile::STATE_SUPPLY_FINISHED_) {
                manager.notifyFileSupplyFinished(file);
            }
        }
        // Read notifications can arrive after a later stage has been reached, and they must not
        // set the state back. An entry pulled back from supply-finished or write-finish-received
        // would look unfinished again.
        manager.notifyFileReadStarted(file);
        manager.notifyFileReadFinished(file);
        EXPECT_EQ(file->getState(), reached == KivdtiFile::STATE_READ_FINISHED_ ? KivdtiFile::STATE_READ_FINISHED_
                                                                                  : reached);
    }
}

// Two threads send the two finishing notifications for the same 300 entries. Which one comes
// second varies from entry to entry, so the test fixes neither reason; it requires one completion
// per entry and a counter that matches the reasons written.
TEST_F(KivdtiManagerTest, RacingFinishingNotificationsCompleteEachEntryExactlyOnce) {
    TestManager manager;
    setUpManager(manager);
    listenInto(manager, 1);
    constexpr uint32_t ENTRIES = 300;
    std::vector<KivdtiFile*> files;
    for (uint32_t sequence = 1; sequence <= ENTRIES; ++sequence) {
        files.push_back(working(manager, sequence));
    }
    // Each thread keeps its own hold, as the supplier and the receiver thread do.
    for (KivdtiFile* file : files) {
        // Two holds, one for each thread. The thread that completes an entry makes the map drop
        // its own hold, and without these the slower thread could be left with a freed entry.
        file->retain();
        file->retain();
    }
    // Both threads spin on this flag, so neither gets a head start while the other is still being
    // created. Without it one might be through all the entries before the other begins, and hardly
    // anything would race.
    std::atomic<bool> go {false};
    std::thread supplier([&] {
        while (!go) {
        }
        for (KivdtiFile* file : files) {
            manager.notifyFileSupplyFinished(file);
            file->release();
        }
    });
    std::thread receiver([&] {
        while (!go) {
        }
        for (KivdtiFile* file : files) {
            manager.notifyFileWFinReceived(file, 0x2001);
            file->release();
        }
    });
    go = true;
    supplier.join();
    receiver.join();

    // One element more than there are entries, because sequences start at 1 and are used as the
    // index. The two ASSERTs on the range keep a damaged line from writing outside the vector.
    std::vector<int> completions(ENTRIES + 1, 0);
    size_t withReasonZero = 0;
    std::istringstream lines(recordLines());
    for (std::string line; std::getline(lines, line);) {
        // Cuts fixed columns out of a line such as "OK 0000 FT 0000002A path": the reason is the
        // four characters from column 3 and the sequence the eight hexadecimal digits from column
        // 11, here 42.
        const uint32_t sequence = static_cast<uint32_t>(std::stoul(line.substr(11, 8), nullptr, 16));
        ASSERT_GE(sequence, 1u);
        ASSERT_LE(sequence, ENTRIES);
        completions[sequence]++;
        const std::string reason = line.substr(3, 4);
        EXPECT_TRUE(reason == "0000" || reason == "2001") << line;
        withReasonZero += reason == "0000" ? 1 : 0;
    }
    for (uint32_t sequence = 1; sequence <= ENTRIES; ++sequence) {
        EXPECT_EQ(completions[sequence], 1) << sequence;
        EXPECT_EQ(manager.queryFile(sequence, true), nullptr);
    }
    // Completions with 0x2001 are left out of the counter, so it has to equal the number of 0000
    // lines and not the 300 entries.
    EXPECT_EQ(manager.getNumberOfFilesCompleted(), withReasonZero);
}

// Entries are put in and ended directly, without the stages between. Directory markers leave the
// map like files but touch none of the three counters, and a file completed with a nonzero reason
// is not counted either.
TEST_F(KivdtiManagerTest, CountersByEndAndKind) {
    struct Case {
        const char* name;
        bool marker;
        int end;  // 0 completed, 1 rejected, 2 failed
        uint16_t reason;
        uint64_t completed, rejected, failed;
    };
    const std::vector<Case> cases = {
        {"completed file", false, 0, 0, 1, 0, 0},
        {"completed without transfer", false, 0, 1, 0, 0, 0},
        {"completed directory marker", true, 0, 0, 0, 0, 0},
        {"rejected file", false, 1, 0x2C0A, 0, 1, 0},
        {"rejected marker", true, 1, 0x2C0A, 0, 0, 0},
        {"failed file", false, 2, 0xA003, 0, 0, 1},
        {"failed marker", true, 2, 0xA003, 0, 0, 0},
    };
    uint32_t sequence = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new manager for each case, so the counters start from 0 and the expected numbers are
        // those of one entry.
        TestManager manager;
        KivpSessionInitiator_ bound(0, false, true);
        manager.bind(&bound);
        manager.setup(sendingDriver(), node, nullptr);
        KivdtiFile* file = entry(sequence++, c.marker);
        ASSERT_TRUE(manager.putFile(file));
        if (c.end == 0) {
            manager.notifyFileCompleted(file, c.reason, nullptr);
        } else if (c.end == 1) {
            manager.notifyFileRejected(file, c.reason);
        } else {
            manager.notifyFileError(file, c.reason, false, false);
        }
        EXPECT_EQ(manager.getNumberOfFilesCompleted(), c.completed);
        EXPECT_EQ(manager.getNumberOfFilesRejected(), c.rejected);
        EXPECT_EQ(manager.getNumberOfFilesError(), c.failed);
        // The sequence was raised after the entry was made, so the one just ended is sequence - 1.
        EXPECT_EQ(manager.queryFile(sequence - 1, true), nullptr);
    }
}

// Passing an output record marks the completion as one that belongs to an earlier run. The current
// run may use the same sequence for another file, so the maps and counters must not be touched;
// only the record line is written.
TEST_F(KivdtiManagerTest, ACompletionFromThePreviousRunTouchesNoMapOrCounter) {
    TestManager manager;
    setUpManager(manager);
    listenInto(manager, 1);
    KivdtiFile* listed = entry(5);
    ASSERT_TRUE(manager.putFile(listed));
    std::unique_ptr<KivdtOutputRecord> record(KivdtOutputRecord::createInstance("OK", 0, "FT", 5, 0, "/old/path"));
    // The entry has the same sequence as the listed one but is a different object. In the expected
    // line the path comes from the record, while the reason 0001 is the one given to this call,
    // not the 0 stored in the record.
    manager.notifyFileCompleted(entry(5), 1, record.get());
    EXPECT_EQ(manager.queryFile(5, false), listed);
    EXPECT_EQ(manager.getNumberOfFilesCompleted(), 0u);
    EXPECT_EQ(recordLines(), "OK 0001 FT 00000005 /old/path\n");
}

TEST_F(KivdtiManagerTest, RecordLinesThroughTheManager) {
    struct Case {
        uint32_t sources;
        uint32_t sourceIndex;
        const char* prefix;
    };
    // With one source the line has no source part. With three, the entry's index is put before the
    // path, so index 2 gives "SRC2".
    for (const Case& c : {Case {1, 0, "OK 0000 FT 0000002A "}, Case {3, 2, "OK 0000 FT 0000002A SRC2 "}}) {
        SCOPED_TRACE(c.sources);
        TestManager manager;
        KivpSessionInitiator_ bound(0, false, true);
        manager.bind(&bound);
        manager.setup(sendingDriver(), node, nullptr);
        listenInto(manager, c.sources);
        KivdtiFile* file = entry(42, false, c.sourceIndex);
        ASSERT_TRUE(manager.putFile(file));
        manager.notifyFileCompleted(file, 0, nullptr);
        EXPECT_EQ(recordLines(), c.prefix + _kiv::_rt::KivFile(local).getPath() + "\n");
        // The handler is released before its file is removed. The next round then begins with a
        // new file, which the exact comparison needs, as lines left from this round would
        // otherwise stand in front.
        records.reset();
        std::filesystem::remove(tmp.file("records.out"));
    }
}

// An entry answered at any stage leaves the maps, whichever of them holds it: still listed, or
// moved on to the working map once accepted; entries not answered stay where they are.
TEST_F(KivdtiManagerTest, AnAnsweredEntryLeavesTheMapsWhereverItIs) {
    enum class Stage { PRE_CONFIRMING, CONFIRMING, ACCEPTED_LISTED, ACCEPTED_MOVED };
    enum class End { REJECTED, ERROR, COMPLETED };
    // Goes through all 24 combinations of two listing modes, four stages and three ends, each with
    // its own manager. A missing combination would hide an end that searches only one of the maps.
    for (bool ahead : {true, false}) {
        for (Stage stage : {Stage::PRE_CONFIRMING, Stage::CONFIRMING, Stage::ACCEPTED_LISTED, Stage::ACCEPTED_MOVED}) {
            for (End end : {End::REJECTED, End::ERROR, End::COMPLETED}) {
                SCOPED_TRACE(testing::Message() << "ahead " << ahead << ", stage " << static_cast<int>(stage)
                                                << ", end " << static_cast<int>(end));
                client.setAheadListing(ahead);
                std::unique_ptr<TestManager> owned = setUpFor();
                TestManager& manager = *owned;
                // A second entry that is never answered. It shows that ending entry 2 removes that
                // entry alone and does not clear the map.
                KivdtiFile* kept = entry(1);
                KivdtiFile* file = entry(2);
                ASSERT_TRUE(manager.putFile(kept));
                ASSERT_TRUE(manager.putFile(file));
                manager.notifyFilePreConfirming(file);
                if (stage != Stage::PRE_CONFIRMING) {
                    manager.notifyFileConfirming(file);
                }
                if (stage == Stage::ACCEPTED_LISTED || stage == Stage::ACCEPTED_MOVED) {
                    manager.notifyFileAccepted(file);
                }
                // Moving needs ahead listing and throws without it. With it off, the entry is in
                // the working map from the start, so the stage is the same as the accepted one.
                if (stage == Stage::ACCEPTED_MOVED && ahead) {
                    ASSERT_TRUE(manager.moveListingToWorking(2));
                }
                if (end == End::REJECTED) {
                    manager.notifyFileRejected(file, 0x2C08);
                } else if (end == End::ERROR) {
                    manager.notifyFileError(file, 0xA003, false, false);
                } else {
                    manager.notifyFileCompleted(file, 0, nullptr);
                }
                EXPECT_EQ(manager.queryFile(2, true), nullptr);
                EXPECT_EQ(manager.queryFile(1, true), kept);
                // Takes the last entry out, so holdsFiles must now be false; a true would mean
                // that entry 2 is still kept somewhere although the lookup missed it. The hold
                // returned for entry 1 is the one released through kept below.
                manager.removeFile(1);
                EXPECT_FALSE(manager.holdsFiles());
                kept->release();
            }
        }
    }
}

// The normalised path is built for an output listener that reads it, and only for one.
TEST_F(KivdtiManagerTest, TheNormalizedPathReachesTheListenersThatReadIt) {
    // Notes the normalised path of each call and then passes everything on to the real listener,
    // so the record lines are still written and can be compared between the two passes. Leaving
    // out the forwarding would make both files empty and equal.
    class Seeing : public KivdiTransferOutputListenerImpl {
    public:
        explicit Seeing(bool reads) : reads_(reads) {}
        // The manager goes by this answer: with true the calls carry the normalised path, with
        // false they carry an empty string.
        bool readsNormalizedPaths() const override { return reads_; }
        void onFileAccepted(uint32_t sourceIndex, uint32_t sequence, const std::string& path,
                            const std::string& normalizedPath, const std::string& specifier, bool enter, bool exit,
                            bool asDirectory, bool asLink, bool asDevice, bool asSpecial, int64_t size,
                            int64_t resume) override {
            seen.push_back("accepted " + normalizedPath);
            KivdiTransferOutputListenerImpl::onFileAccepted(sourceIndex, sequence, path, normalizedPath, specifier,
                                                            enter, exit, asDirectory, asLink, asDevice, asSpecial,
                                                            size, resume);
        }
        void onFileCompleted(uint32_t sourceIndex, uint32_t sequence, const std::string& result, uint16_t reason,
                             const std::string& path, const std::string& normalizedPath, const std::string& specifier,
                             const std::string& linkTarget, bool enter, bool exit, int64_t size, int64_t resume,
                             int64_t written, bool asDirectory, bool asLink, bool asDevice, bool asSpecial,
                             uint16_t mode, uint32_t uid, uint32_t gid, int64_t modified, const unsigned char* checksum,
                             unsigned short checksumLength, unsigned char* changes) override {
            seen.push_back("completed " + normalizedPath + " " + specifier);
            KivdiTransferOutputListenerImpl::onFileCompleted(sourceIndex, sequence, result, reason, path,
                                                             normalizedPath, specifier, linkTarget, enter, exit, size,
                                                             resume, written, asDirectory, asLink, asDevice,
                                                             asSpecial, mode, uid, gid, modified, checksum,
                                                             checksumLength, changes);
        }
        void onFileRejected(uint32_t sourceIndex, uint32_t sequence, const std::string& result, uint16_t reason,
                            const std::string& path, const std::string& normalizedPath, const std::string& specifier,
                            const std::string& linkTarget, bool enter, bool exit) override {
            seen.push_back("rejected " + normalizedPath + " " + specifier);
            KivdiTransferOutputListenerImpl::onFileRejected(sourceIndex, sequence, result, reason, path,
                                                            normalizedPath, specifier, linkTarget, enter, exit);
        }
        void onFileError(uint32_t sourceIndex, uint32_t sequence, const std::string& result, uint16_t reason,
                         const std::string& path, const std::string& normalizedPath, const std::string& specifier,
                         const std::string& linkTarget, bool enter, bool exit) override {
            seen.push_back("error " + normalizedPath + " " + specifier);
            KivdiTransferOutputListenerImpl::onFileError(sourceIndex, sequence, result, reason, path, normalizedPath,
                                                         specifier, linkTarget, enter, exit);
        }
        std::vector<std::string> seen;

    private:
        bool reads_;
    };
    // A path with a "." and a doubled separator, which the normalised form leaves out.
    const std::string named = tmp.path() + "/./dir//name";
    std::filesystem::create_directories(tmp.file("dir"));
    tmp.write("dir/name", "x");
    const std::string normalized = _kiv::_rt::KivFile(named).getNormalizedPath();
    // Guards the test itself. If both forms were the same, a manager that passed the plain path
    // would go unnoticed.
    ASSERT_NE(normalized, _kiv::_rt::KivFile(named).getPath());
    std::string lines[2];
    for (bool reads : {true, false}) {
        SCOPED_TRACE(reads);
        TestManager manager;
        setUpManager(manager);
        Handler lineLog(LUZOLogHandlerCreate(tmp.file(reads ? "reads.out" : "not.out").c_str(), nullptr, 0, 1, 0, 0));
        Seeing listener(reads);
        listener.setup(1, lineLog.get(), nullptr, nullptr, "", "user", true, "", 0);
        manager.setOutputListener(&listener);
        // Entry 1 is accepted and completed, 2 is rejected and 3 fails, which reaches the four
        // overridden calls once each and in the order expected below.
        for (uint32_t sequence = 1; sequence <= 3; ++sequence) {
            KivdtiFile* file = entry(sequence, false, 0, named);
            ASSERT_TRUE(manager.putFile(file));
            if (sequence == 1) {
                manager.notifyFileAccepted(file);
                manager.notifyFileCompleted(file, 0, nullptr);
            } else if (sequence == 2) {
                manager.notifyFileRejected(file, 0x2C08);
            } else {
                manager.notifyFileError(file, 0xA003, false, false);
            }
        }
        const std::string shown = reads ? normalized : "";
        EXPECT_EQ(listener.seen, (std::vector<std::string> {"accepted " + shown, "completed " + shown + " dir/file",
                                                             "rejected " + shown + " dir/file",
                                                             "error " + shown + " dir/file"}));
        // Releasing the handler closes the log before the file is read back. Each pass writes to a
        // file of its own, so the second cannot add to the first.
        lineLog.reset();
        lines[reads ? 0 : 1] = kiv_testing::TempDir::read(tmp.file(reads ? "reads.out" : "not.out"));
    }
    EXPECT_EQ(lines[1], lines[0]) << "the record lines do not depend on it";
    // Two empty files would also be equal, so one line is checked for real. It also shows that a
    // rejection is recorded as OK with its reason, unlike an error, which is recorded as NG.
    EXPECT_NE(lines[0].find("OK 2C08 FT 00000002 "), std::string::npos) << lines[0];
}

// Ending an entry only drops the map's hold. A module that retained the entry can go on reading
// its state and reason until it releases it.
TEST_F(KivdtiManagerTest, RejectionAndErrorKeepAnotherHoldersPointerValid) {
    TestManager manager;
    setUpManager(manager);
    listenInto(manager, 1);
    KivdtiFile* rejected = working(manager, 1);
    KivdtiFile* failed = working(manager, 2);
    rejected->retain();  // a module still reading it
    failed->retain();
    manager.notifyFileRejected(rejected, 0x2C0A);
    manager.notifyFileError(failed, 0xA003, false, false);
    EXPECT_EQ(rejected->getState(), KivdtiFile::STATE_REJECTED_);
    EXPECT_EQ(failed->getReason(), 0xA003);
    // One holder is left, which is the hold taken above. The release calls that follow return true
    // because they give up the last hold.
    EXPECT_EQ(rejected->getNumberOfHolders(), 1);
    EXPECT_TRUE(rejected->release());
    EXPECT_TRUE(failed->release());

    // Kept entries already failed are not reported twice.
    KivdtiFile* kept = working(manager, 3);
    // With the last argument true the entry stays in the map in its failed state. The second,
    // identical call must then change nothing: no further count, record line or event.
    manager.notifyFileError(kept, 0xA001, false, true);
    manager.notifyFileError(kept, 0xA001, false, true);
    // Entries 2 and 3 make two. A repeat counted again would give three.
    EXPECT_EQ(manager.getNumberOfFilesError(), 2u);
    EXPECT_EQ(manager.queryFile(3, false), kept);

    const std::string path = _kiv::_rt::KivFile(local).getPath();
    EXPECT_EQ(recordLines(), "OK 2C0A FT 00000001 " + path + "\nNG A003 FT 00000002 " + path +
                                 "\nNG A001 FT 00000003 " + path + "\n");
    std::vector<std::string> names;
    for (const auto& [name, reason] : events.record.events()) {
        if (name == "fileOnRejected" || name == "fileOnError") {
            names.push_back(name + " " + std::to_string(reason));
        }
    }
    // The listener stores reasons as plain numbers: 11274 is 0x2C0A, 40963 is 0xA003 and 40961 is
    // 0xA001. The last one appears once although it was notified twice.
    EXPECT_EQ(names, (std::vector<std::string> {"fileOnRejected 11274", "fileOnError 40963", "fileOnError 40961"}));
}

// With a peer that lacks module control, finished modules are marked as finished but the adapter
// stays open, even after all four that are present are done.
TEST_F(KivdtiManagerTest, WithoutModuleControlFinishingModulesOnlyMarkThemselves) {
    TestManager manager;
    setUpManager(manager, VERSION_WITHOUT_MODULE_CONTROL);
    for (KivdModuleState* state : {&generator, &supplier, &finder, &requester}) {
        perform(*state);
    }
    manager.onModuleFinished(1, 127, generator);
    manager.onModuleFinished(2, 127, supplier);
    manager.onModuleFinished(4, 127, finder);
    manager.onModuleFinished(5, 127, requester);
    EXPECT_TRUE(requester.isFinished());
    EXPECT_FALSE(adapter.isClosedForFurtherRequests());
}

// The adapter may close only after the last registered module has finished. The digest calculator
// and the sync responder are optional and count once they are registered, so closing after a fixed
// number of four would cut them off.
TEST_F(KivdtiManagerTest, WithModuleControlTheAdapterClosesOnceAllPresentModulesFinished) {
    struct Case {
        const char* name;
        bool digests;
        bool syncResponder;
    };
    for (const Case& c : {Case {"four modules", false, false}, Case {"with digests", true, false},
                          Case {"with the sync responder", false, true}}) {
        SCOPED_TRACE(c.name);
        KivdtModuleState g, s, f, r, d, y;
        KivpSessionInitiator_ bound(0, false, true);
        bound.setSessionDriver(&driver);
        TestManager manager;
        manager.bind(&bound);
        manager.setDataChunkGeneratorState(&g);
        manager.setDataChunkSupplierState(&s);
        manager.setFileFinderState(&f);
        manager.setFileRequesterState(&r);
        // Pairs each state with the number it reports when finishing: 1 generator, 2 supplier, 4
        // finder, 5 requester, with 3 for digests and 6 for the sync responder added below. The
        // optional one is last, so closing after the usual four fails the test.
        std::vector<std::pair<unsigned char, KivdModuleState*>> modules = {{1, &g}, {2, &s}, {4, &f}, {5, &r}};
        if (c.digests) {
            manager.setFileDigestCalculatorState(&d);
            modules.emplace_back(3, &d);
        }
        if (c.syncResponder) {
            manager.setFileSyncResponderState(&y);
            modules.emplace_back(6, &y);
        }
        manager.setup(sendingDriver(VERSION_WITH_MODULE_CONTROL), node, nullptr);
        for (auto& [number, state] : modules) {
            perform(*state);
        }
        kiv_testing::KivpLogCapture log;
        for (size_t i = 0; i < modules.size(); ++i) {
            // Checked before each call, so closing one module too early is caught at the exact
            // position.
            EXPECT_FALSE(bound.isClosedForFurtherRequests()) << i;
            manager.onModuleFinished(modules[i].first, 127, *modules[i].second);
        }
        EXPECT_TRUE(bound.isClosedForFurtherRequests());
        EXPECT_TRUE(log.contains("on_module_finished initiator mod_num=5"));
        EXPECT_TRUE(log.contains("no_further_requests done."));
    }
}

// Deleting before the transfer holds the four transfer modules back until the sync responder has
// finished; deleting after it holds the sync responder back until all four have finished. The
// manager only answers who has to pause at setup and later wakes them.
TEST_F(KivdtiManagerTest, CompatibilityModeDeletionResumesThePausedModules) {
    struct Case {
        const char* name;
        bool before;
        uint8_t version;
        bool transferPaused, syncPaused;
    };
    const std::vector<Case> cases = {
        {"delete-before", true, VERSION_WITH_MODULE_CONTROL, true, false},
        {"delete-after", false, VERSION_WITH_MODULE_CONTROL, false, true},
        {"delete-before without module control pauses nothing", true, VERSION_WITHOUT_MODULE_CONTROL, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts from new settings in each case, so options set for the previous one do not leak
        // in.
        client = kivdti_test::pushing();
        client.setSyncEx(true);
        client.setSyncExRsyncCompatible(true);
        client.setSyncExDeleteBefore(c.before);
        client.setSyncExDeleteAfter(!c.before);
        KivdtSessionDriver* session = sendingDriver(c.version);
        KivdtModuleState g, s, f, r, y;
        KivpSessionInitiator_ bound(0, false, true);
        bound.setSessionDriver(&driver);
        TestManager manager;
        manager.bind(&bound);
        manager.setDataChunkGeneratorState(&g);
        manager.setDataChunkSupplierState(&s);
        manager.setFileFinderState(&f);
        manager.setFileRequesterState(&r);
        manager.setFileSyncResponderState(&y);
        kiv_testing::KivpLogCapture log;
        manager.setup(session, node, nullptr);
        EXPECT_EQ(manager.pausesTransferModulesAtSetup(), c.transferPaused);
        EXPECT_EQ(manager.pausesSyncModulesAtSetup(), c.syncPaused);
        // Without module control there would be nothing to wake paused modules, so none are paused
        // and setup logs that the deletion runs alongside. There is no waiting left to test in
        // that case.
        if (!c.transferPaused && !c.syncPaused) {
            EXPECT_TRUE(log.contains("The deletion on the destination runs alongside the transfer."));
            continue;
        }
        // The modules' set-ups pause themselves as the manager says.
        std::vector<KivdModuleState*> transfer = {&g, &s, &f, &r};
        for (KivdModuleState* state : transfer) {
            // Every module is performing first and is paused after that. This plays the part of
            // the modules' own set-ups, which do not run here.
            perform(*state);
            if (c.transferPaused) {
                state->notifyState(KivdModuleState::PAUSED);
            }
        }
        perform(y);
        if (c.syncPaused) {
            y.notifyState(KivdModuleState::PAUSED);
        }
        if (c.before) {
            // The end of the sync responder, number 6, is the single event that wakes all four
            // transfer modules.
            manager.onModuleFinished(6, 127, y);
            for (KivdModuleState* state : transfer) {
                EXPECT_TRUE(state->isPerforming());
            }
            EXPECT_TRUE(log.contains("unpause_transfer_modules done."));
        } else {
            const std::vector<unsigned char> numbers = {1, 2, 4, 5};
            for (size_t i = 0; i < transfer.size(); ++i) {
                // Checked before each of the four finishes, so waking the sync responder after
                // only some of them, for instance after the first, fails here.
                EXPECT_TRUE(y.isPaused()) << i;
                manager.onModuleFinished(numbers[i], 127, *transfer[i]);
            }
            EXPECT_TRUE(y.isPerforming());
            EXPECT_TRUE(log.contains("unpause_sync_modules done."));
        }
    }
}

TEST_F(KivdtiManagerTest, FailureAndCompletionAreReportedOnce) {
    {
        TestManager manager;
        setUpManager(manager);
        // Notifying a failure with 0 uses the reason the manager already has, so the event carries
        // 0xB001. It neither closes the adapter nor counts as a notified reason. The completion
        // that follows must not add an event, which is why the last recorded one is compared.
        manager._setReason(0xB001);
        manager.notifyFailure(0);
        manager.notifyCompleted();
        EXPECT_FALSE(adapter.isClosedForFurtherRequests());
        EXPECT_EQ(events.record.events().back(), (std::pair<std::string, uint16_t> {"onFailed", 0xB001}));
        EXPECT_EQ(manager.getReasonNotified(), 0);
    }
    {
        KivpSessionInitiator_ bound(0, false, true);
        FailureListener listener;
        TestManager manager;
        manager.bind(&bound);
        manager.setEventListener(&listener);
        manager.setup(sendingDriver(), node, nullptr);
        // A reason given directly closes the adapter for further requests and is remembered. The
        // second failure with 0x9FFE is dropped, so the listener sees the first reason alone.
        manager.notifyFailure(0x9FFD);
        EXPECT_TRUE(bound.isClosedForFurtherRequests());
        EXPECT_EQ(manager.getReasonNotified(), 0x9FFD);
        manager.notifyFailure(0x9FFE);
        EXPECT_EQ(listener.record.events(), (std::vector<std::pair<std::string, uint16_t>> {{"onFailed", 0x9FFD}}));
    }
    {
        // Both finishes seen: completion, or failure under a failing reason.
        for (uint16_t reason : {0, 0x9FFD}) {
            KivpSessionInitiator_ bound(0, false, true);
            FailureListener listener;
            TestManager manager;
            manager.bind(&bound);
            manager.setEventListener(&listener);
            manager.setup(sendingDriver(), node, nullptr);
            if (reason != 0) {
                manager._setReason(reason);
            }
            // One finish is not the end: after the sent one nothing may be reported yet. The
            // received one triggers the report, which is a completion with reason 0 or a failure
            // if the manager already has a reason.
            manager.notifyFinSent();
            EXPECT_TRUE(listener.record.events().empty());
            manager.notifyFinReceived();
            EXPECT_EQ(listener.record.events(),
                      (std::vector<std::pair<std::string, uint16_t>> {{reason != 0 ? "onFailed" : "onCompleted", reason}}));
        }
    }
}

// An abort needs a bound adapter, because that is where the reset for the peer is queued; an
// unbound manager throws an illegal state.
TEST_F(KivdtiManagerTest, AbortHooksReachTheAdapter) {
    TestManager unbound;
    EXPECT_THROW(unbound.abort(0xB001), lr::LuzoIllegalStateException);

    TestManager manager;
    setUpManager(manager);
    // The abort asks the peer for a reset with its reason.
    EXPECT_TRUE(manager.abort(0xB001));
    _kiv::proto::msg::KivpSignalMessage* signal = nullptr;
    // Takes the next queued item from the adapter; only the signal is asked for, through the last
    // argument. The caller then owns it and puts it into a unique_ptr.
    adapter.nextMessage(nullptr, nullptr, nullptr, nullptr, &signal);
    std::unique_ptr<_kiv::proto::msg::KivpSignalMessage> reset(signal);
    ASSERT_NE(reset, nullptr);
    EXPECT_TRUE(reset->hasReset());
    EXPECT_EQ(reset->getResetReason(), 0xB001);

    // Setting the abort aborts the adapter's queues, which queue the closing signal, and reports
    // the failure once.
    manager._setReason(0xB001);
    // The reason was set on the manager just before, and the one recorded failure carries the same
    // 0xB001. The earlier abort call added no event of its own, since exactly one is expected in
    // the end.
    manager.setAbort(0xB001);
    EXPECT_EQ(manager.getAbortReason(), 0xB001);
    // Cleared because the old signal is already owned by reset. If no closing signal came, a
    // leftover pointer would pass the check below and then be deleted twice.
    signal = nullptr;
    adapter.nextMessage(nullptr, nullptr, nullptr, nullptr, &signal);
    std::unique_ptr<_kiv::proto::msg::KivpSignalMessage> closing(signal);
    EXPECT_NE(closing, nullptr);
    EXPECT_EQ(events.record.events(), (std::vector<std::pair<std::string, uint16_t>> {{"onFailed", 0xB001}}));
}

// Leaves two entries at different stages and unloads. The manager has to end up with reason
// 0x9FFC, and entry 10, which was being read, still has to get its record line, written as
// 0000000A.
TEST_F(KivdtiManagerTest, UnloadingReportsTheEntriesLeftAndTheirReason) {
    TestManager manager;
    setUpManager(manager);
    listenInto(manager, 1);
    manager.notifyLoading();
    manager.notifyLoaded();
    KivdtiFile* waiting = entry(9);
    ASSERT_TRUE(manager.putFile(waiting));  // never offered: an unexpected end
    KivdtiFile* sent = working(manager, 10);
    manager.notifyFileReadStarted(sent);
    manager.notifyUnloading();
    manager.notifyUnloaded();
    EXPECT_EQ(manager.getReason(), 0x9FFC);
    EXPECT_NE(recordLines().find("FT 0000000A"), std::string::npos);
}

}  // namespace

namespace {

using Copy = KivdtProperties::COPY_MODE_TYPE;
using Overwrite = KivdtProperties::OVERWRITE_MODE_TYPE;
using FailAction = KivdtProperties::FAIL_ACTION_TYPE;

// Twelve yes-or-no answers are derived from the copy, overwrite and failure modes. Most modes turn
// on a single answer, but HALT_EX answers both halt and haltEx, and the sync answer comes from the
// overwrite mode while the copy mode stays at all.
TEST_F(KivdtiManagerTest, DerivedSettingsFollowTheModesAndSyncEx) {
    struct Case {
        const char* name;
        bool syncEx;
        Copy copy;
        Overwrite overwrite;
        FailAction failAction;
        // all, update, diff, strict, sync, confirm, overwrite, rename, move, halt, skip, haltEx
        std::vector<bool> expected;
    };
    const std::vector<Case> cases = {
        {"all, confirm, halt", false, Copy::ALLCOPY, Overwrite::CONFIRM, FailAction::HALT,
         {true, false, false, false, false, true, false, false, false, true, false, false}},
        {"update, force, skip", false, Copy::UPDATE, Overwrite::FORCE, FailAction::SKIP,
         {false, true, false, false, false, false, true, false, false, false, true, false}},
        {"diff, rename, halt-ex", false, Copy::DIFF, Overwrite::RENAME, FailAction::HALT_EX,
         {false, false, true, false, false, false, false, true, false, true, false, true}},
        {"strict, move", false, Copy::DIFF_STRICT, Overwrite::MOVE, FailAction::HALT,
         {false, false, false, true, false, false, false, false, true, true, false, false}},
        {"sync by the overwrite mode", false, Copy::ALLCOPY, Overwrite::SYNC, FailAction::HALT,
         {true, false, false, false, true, false, false, false, false, true, false, false}},
        {"SyncEx overrides every mode", true, Copy::DIFF_STRICT, Overwrite::CONFIRM, FailAction::HALT_EX,
         {true, false, false, false, false, false, true, false, false, false, true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All four settings are written in each round, because the client is shared by the cases
        // and would otherwise keep those of the previous one. In the last row SyncEx replaces
        // strict, confirm and halt-ex by all, overwrite and skip.
        client.setSyncEx(c.syncEx);
        client.setCopyMode(c.copy);
        client.setOverwriteMode(c.overwrite);
        client.setFailActionMode(c.failAction);
        std::unique_ptr<TestManager> owned = setUpFor();
        const TestManager& manager = *owned;
        // The order has to match the list given at the expected field, as the two vectors are
        // compared position by position.
        const std::vector<bool> answers = {
            manager.isAllForCopy(), manager.isUpdateForCopy(), manager.isDiffForCopy(),
            manager.isDiffStrictForCopy(), manager.isSyncForCopy(), manager.isConfirmOverwriteIfDestExists(),
            manager.isJustOverwriteIfDestExists(), manager.isRenameIfDestExists(), manager.isMoveIfDestExists(),
            manager.isHaltInFailure(), manager.isSkipInFailure(), manager.isHaltExInFailure()};
        EXPECT_EQ(answers, c.expected);
    }
}

TEST_F(KivdtiManagerTest, DerivedSettingsOfResumeVerificationAndOneFileSystem) {
    // The integrity check is asked for here but resuming is off, so the answer is still false. The
    // settings in this test build on each other, so the order of its steps matters.
    client.setResuming(false, "", true);
    EXPECT_FALSE(setUpFor()->getIntegrityCheckOnResume());  // only while resuming
    client.setResuming(true, tmp.file("resume.info"), true);
    EXPECT_TRUE(setUpFor()->getIntegrityCheckOnResume());
    client.setResuming(false, "", false);

    client.setVerifyPayload(true);
    EXPECT_TRUE(setUpFor()->isVerifyPayload());
    client.setSyncEx(true);
    EXPECT_FALSE(setUpFor()->isVerifyPayload());  // SyncEx verifies by its checksum option
    // Payload verification is still switched on from before, yet under SyncEx the answer changes
    // only with the checksum option.
    client.setSyncExUseChecksum(true);
    EXPECT_TRUE(setUpFor()->isVerifyPayload());

    struct OneFileSystem {
        uint8_t level;
        bool keeps, boundaries;
    };
    // Level 0 does not restrict the transfer. Levels 1 and 2 both keep it in one file system, and
    // only level 1 also creates the directories at its boundaries.
    for (const OneFileSystem& c : {OneFileSystem {0, false, false}, OneFileSystem {1, true, true},
                                   OneFileSystem {2, true, false}}) {
        client.setSyncExOneFileSystem(c.level);
        std::unique_ptr<TestManager> manager = setUpFor();
        EXPECT_EQ(manager->keepsTransferInOneFileSystem(), c.keeps) << int(c.level);
        EXPECT_EQ(manager->createsBoundaryDirectoriesAroundOneFileSystem(), c.boundaries) << int(c.level);
    }
    client.setSyncExOneFileSystem(0);

    struct Implied {
        const char* name;
        bool compatible, wholeFile, inplace;
        bool implied;
    };
    // The resume is implied only when compatibility mode and in-place writing are on and
    // whole-file is off. Each of the other three rows breaks one of these conditions.
    for (const Implied& c : {Implied {"in place", true, false, true, true}, Implied {"whole file", true, true, true, false},
                             Implied {"native", false, false, true, false}, Implied {"neither", true, false, false, false}}) {
        client.setSyncExRsyncCompatible(c.compatible);
        client.setSyncExWholeFile(c.wholeFile);
        client.setSyncExInplace(c.inplace);
        EXPECT_EQ(setUpFor()->isSyncExRsyncCompatibleResumeImplied(), c.implied) << c.name;
    }
    // Neither bound nor set up, so these two answers do not depend on a session.
    TestManager manager;
    EXPECT_TRUE(manager.supportMultiFileRequest());
    EXPECT_TRUE(manager.supportMultiDataChunk());
}

}  // namespace

namespace {

using _kiv::driver::transfer::initiator::KivdtiSyncFile;

TEST_F(KivdtiManagerTest, SyncFilesAreEnsuredOnceAndSettledWithTheirRecords) {
    TestManager manager;
    setUpManager(manager);
    listenInto(manager, 3);
    // The first call creates the sync file. Asking again for sequence 9 returns the same object,
    // and the new name "./other" is ignored, so the sequence alone identifies it.
    KivdtiSyncFile* first = manager.ensureSyncFile("./gone", 9);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(manager.ensureSyncFile("./other", 9), first);
    EXPECT_EQ(first->getSpecifier(), "./gone");
    EXPECT_EQ(manager.querySyncFile(9), first);
    {
        kiv_testing::KivpLogCapture log;
        // An unknown sequence gives null and a log line. Unlike the lookup of transfer entries
        // with false as its second argument, it does not throw.
        EXPECT_EQ(manager.querySyncFile(10), nullptr);
        EXPECT_TRUE(log.contains("query_sync_file expected not_found (seq=10)."));
    }

    // The abort reason shows up in the confirming event as 12287, which is 0x2FFF. The syncing
    // event that follows carries 0.
    first->setAbortReason(0x2FFF);
    manager.notifySyncFileConfirming(first);
    EXPECT_EQ(first->getState(), KivdtiFile::STATE_PRE_CONFIRMING_);
    manager.notifySyncFileSyncing(first);
    EXPECT_EQ(first->getState(), KivdtiFile::STATE_READING_);
    // The file is taken out of the map by this call, so first must not be used afterwards. The
    // same goes for the rejection and the error below.
    manager.notifySyncFileCompleted(first, 0xA001);
    EXPECT_EQ(manager.querySyncFile(9), nullptr);

    KivdtiSyncFile* refused = manager.ensureSyncFile("./kept", 11);
    // Given a source index with three sources set up, which would add "SRC2" to the line of a
    // transferred file. The line expected for sequence 11 has no such part.
    refused->fixSourceIndex(2);
    manager.notifySyncFileRejected(refused, 0x2FFE);
    KivdtiSyncFile* failed = manager.ensureSyncFile("./broken", 12);
    manager.notifySyncFileError(failed, 0xA00C);
    EXPECT_EQ(manager.querySyncFile(11), nullptr);
    EXPECT_EQ(manager.querySyncFile(12), nullptr);
    manager.ensureSyncFile("./left", 13);  // deleted with the manager

    // Sync lines never carry the source index; without a file object they have no path.
    EXPECT_EQ(recordLines(), "OK A001 FS 00000009 \nOK 2FFE FS 0000000B \nNG A00C FS 0000000C \n");
    std::vector<std::string> names;
    for (const auto& [name, reason] : events.record.events()) {
        names.push_back(name + " " + std::to_string(reason));
    }
    // Every event is listed here, in order. 40961 is 0xA001, 12286 is 0x2FFE and 40972 is 0xA00C,
    // the reasons passed to the calls above.
    EXPECT_EQ(names, (std::vector<std::string> {"syncFileOnConfirming 12287", "syncFileOnSyncing 0",
                                                "syncFileOnCompleted 40961", "syncFileOnRejected 12286",
                                                "syncFileOnError 40972"}));
    EXPECT_THROW(manager.notifySyncFileCompleted(nullptr, 0), lr::LuzoNullPointerException);
}

// The peer keeps up to 10,000 entries of its own in question, and those it deleted stay here until
// their reports arrive: more than 10,000 at once are taken (a refusal ended the run), up to the
// map's own bound.
TEST_F(KivdtiManagerTest, TheSyncFileMapTakesMoreThanThePeersOwnUpToItsBound) {
    TestManager manager;
    setUpManager(manager);
    const unsigned int bound = static_cast<unsigned int>(_kiv::driver::KivdOperationFileMap::MAX_ENTRIES);
    for (unsigned int sequence = 1; sequence <= bound; ++sequence) {
        ASSERT_NE(manager.ensureSyncFile("./f", sequence), nullptr) << sequence;
    }
    // A full map answers a new sequence with null and no exception, so callers have to check the
    // result.
    EXPECT_EQ(manager.ensureSyncFile("./f", bound + 1), nullptr);
    EXPECT_NE(manager.ensureSyncFile("./f", bound), nullptr);  // present entries are still found
    // Removing hands the object to the caller, who deletes it directly; sync files have no holds
    // to release here. The freed place is what lets bound + 1 in on the next line.
    delete manager.removeSyncFile(1);
    EXPECT_NE(manager.ensureSyncFile("./f", bound + 1), nullptr);
}

}  // namespace

namespace {

// Setting the owner flag alone does not turn preservation on, so flags that depend on it read as
// false until the permission option is set.
TEST_F(KivdtiManagerTest, PreservationFlagsCountOnlyWhilePreservationIsOn) {
    client.setPreserveOwner(true);
    client.setTryAccessedStayInProgress(true);
    {
        std::unique_ptr<TestManager> manager = setUpFor();
        EXPECT_FALSE(manager->isPreserveFileAttributesOwner());
        EXPECT_FALSE(manager->isTryAccessedStayInProgress());
        EXPECT_FALSE(manager->isPreserveFileAttributesAll());
    }
    client.setPreservePermission(true);
    {
        std::unique_ptr<TestManager> manager = setUpFor();
        EXPECT_TRUE(manager->isPreserveFileAttributesOwner());
        EXPECT_TRUE(manager->isTryAccessedStayInProgress());
        EXPECT_FALSE(manager->isPreserveFileAttributesAll());  // a specific flag is set
    }
    // With preservation on and no specific attribute chosen, all of them count as chosen. Dropping
    // the owner flag brings this back, and choosing the Win32 attributes ends it again.
    client.setPreserveOwner(false);
    EXPECT_TRUE(setUpFor()->isPreserveFileAttributesAll());  // the other flags do not count
    client.setPreservePermissionWin32Attributes(true);
    EXPECT_FALSE(setUpFor()->isPreserveFileAttributesAll());
}

TEST_F(KivdtiManagerTest, RemoteAlignmentIsDroppedWhileNothingIsWrittenForReal) {
    struct Case {
        bool noApplicationIO, keepWrite, keepMemalign;
        uint32_t alignment;
    };
    // An alignment of 4096 becomes 0 when nothing is written for real, because there is no write
    // to align for. Keeping the writes or keeping the aligned memory each brings it back.
    for (const Case& c : {Case {false, false, false, 4096}, Case {true, false, false, 0}, Case {true, true, false, 4096},
                          Case {true, false, true, 4096}}) {
        // Alignments travel with direct I/O.
        client.setFileIOExtensionDirect(true);
        client.setFileIOExtensionRemoteAlignment(4096);
        // Both keep options are set in every round, as the client is shared and a true left from
        // the row before would hide the drop to 0.
        client.setNoApplicationIOKeepWrite(c.keepWrite);
        client.setNoApplicationIOKeepMemalign(c.keepMemalign);
        EXPECT_EQ(setUpWithFileIO(c.noApplicationIO)->getFileIOExtensionRemoteAlignment(), c.alignment)
            << c.noApplicationIO << c.keepWrite << c.keepMemalign;
    }
}

// Predicts which kind of buffer the peer will use for a file of a given size; 0 means that no
// aligned buffer is expected.
TEST_F(KivdtiManagerTest, TheExpectedRemoteBufferKindFollowsTheRemoteDirectIOSettings) {
    struct Case {
        const char* name;
        bool direct, onRemote, dynamic, noApplicationIO, keepWrite;
        int32_t alignedMalloc;
        long long size;
        int expected;
    };
    // The configured kinds 1 and 3 are passed through, while 0 and 9 turn into 2. The 4096
    // threshold counts only in dynamic mode and is inclusive: a size of 4095 gives 0 and 4096
    // gives the configured kind.
    const Case cases[] = {
        {"direct I/O off", false, true, false, false, false, 1, 5000, 0},
        {"not on remote", true, false, false, false, false, 1, 5000, 0},
        {"the configured aligned kind", true, true, false, false, false, 3, 5000, 3},
        {"a plain configured kind gives kind 2", true, true, false, false, false, 0, 5000, 2},
        {"an unknown configured kind gives kind 2", true, true, false, false, false, 9, 5000, 2},
        {"dynamic, below the threshold", true, true, true, false, false, 1, 4095, 0},
        {"dynamic, at the threshold", true, true, true, false, false, 1, 4096, 1},
        {"nothing written for real", true, true, false, true, false, 1, 5000, 0},
        {"nothing written but writes kept", true, true, false, true, true, 1, 5000, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        client.setFileIOExtensionDirect(c.direct);
        client.setFileIOExtensionWorksOnRemote(c.onRemote);
        client.setFileIOExtensionWorksInDynamic(c.dynamic);
        client.setFileIOExtensionAlignmentIOThreshold(4096);
        client.setFileIOExtensionAlignedMalloc(c.alignedMalloc);
        client.setNoApplicationIOKeepWrite(c.keepWrite);
        // The size is passed to the question and not set up beforehand, so one manager could
        // answer for files of different sizes.
        EXPECT_EQ(setUpWithFileIO(c.noApplicationIO)->getExpectedRemoteFileIOMallocType(c.size), c.expected);
    }
}

// The peer's version comes first: without file status the answer is no, whatever else is set.
// After that a file-filter handler or compatibility mode is enough. Otherwise it takes an
// interactive case with the confirm mode and without SyncEx.
TEST_F(KivdtiManagerTest, ThePeersAttributesAreAskedForByCase) {
    struct Case {
        const char* name;
        uint8_t version;
        bool fileFilter, compatible, syncEx, interactiveCase;
        KivdtProperties::OVERWRITE_MODE_TYPE overwrite;
        bool expected;
    };
    using O = KivdtProperties::OVERWRITE_MODE_TYPE;
    // The sending session driver is available for interaction.
    const std::vector<Case> cases = {
        {"peer without file status", VERSION_WITHOUT_MODULE_CONTROL, true, true, true, true, O::CONFIRM, false},
        {"file-filter handler", VERSION_WITH_MODULE_CONTROL, true, false, false, false, O::FORCE, true},
        {"compatibility mode", VERSION_WITH_MODULE_CONTROL, false, true, true, false, O::FORCE, true},
        {"interactive confirmation", VERSION_WITH_MODULE_CONTROL, false, false, false, true, O::CONFIRM, true},
        {"interactive, forced", VERSION_WITH_MODULE_CONTROL, false, false, false, true, O::FORCE, false},
        {"not the interactive case", VERSION_WITH_MODULE_CONTROL, false, false, false, false, O::CONFIRM, false},
        {"SyncEx", VERSION_WITH_MODULE_CONTROL, false, false, true, true, O::CONFIRM, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        client.setSyncExRsyncCompatible(c.compatible);
        client.setSyncEx(c.syncEx);
        client.setOverwriteMode(c.overwrite);
        // A caller's file-filter handler makes the transfer use the file-filter question.
        kiv_testing::ScriptedFilter filter;
        std::unique_ptr<TestManager> manager = setUpFor(c.version, c.fileFilter ? withFilter(filter) : nullptr);
        // The argument is the caller's statement that this is an interactive case. On its own it
        // is not enough, as the row with the force mode shows.
        EXPECT_EQ(manager->useFileAttrsCounterSite(c.interactiveCase), c.expected);
    }
}

TEST_F(KivdtiManagerTest, QuestionsAndBufferLimitsGoToTheBaseAsTheSendingSide) {
    kiv_testing::ScriptedFilter filter;
    std::unique_ptr<TestManager> manager = setUpFor(VERSION_WITH_MODULE_CONTROL, withFilter(filter));
    kiv_testing::ScriptedOverwrite overwrite;
    // One scripted answer, whose first value is what requestConfirmUI returns below.
    overwrite.script = {{true, false}};
    manager->setOverwriteConfirmationEventHandler(&overwrite);
    struct tm t {};
    // tm_year counts from 1900, so 120 stands for 2020; the month stays 0, which is January.
    t.tm_year = 120;
    t.tm_mday = 3;
    EXPECT_TRUE(manager->requestConfirmUI("f", "/src/f", 10, &t, "/dst/f", 20, &t));
    // The "tx" at the end shows that the manager asked as the sending side.
    EXPECT_EQ(overwrite.asked, (std::vector<std::string> {"f /src/f 10 /dst/f 20 tx"}));

    // The file-filter question is on once the transfer uses it and a handler is set.
    EXPECT_FALSE(manager->isConfirmFFEnabled());
    manager->setFileFilterEventHandler(&filter);
    EXPECT_TRUE(manager->isConfirmFFEnabled());
    // The handler's answer has to come back unchanged. False is used so that a question that was
    // skipped and taken as a yes would be noticed.
    filter.answer = false;
    EXPECT_FALSE(manager->requestConfirmFF(true, true, false, false, 2, "/src/f", 10, &t, false, false, false,
                                           false, "/dst/f", 0, &t));
    const uint32_t fileExists = _kiv::driver::transfer::interaction::KivdTransferFileFilterEvent::INFO_FILE_ |
                                _kiv::driver::transfer::interaction::KivdTransferFileFilterEvent::INFO_EXISTS_;
    // The first two true arguments arrive as the file and exists flags combined in one number. The
    // source's path and size and the destination's path and size follow.
    EXPECT_EQ(filter.asked, (std::vector<std::string> {std::to_string(fileExists) + " 2 /src/f 10 0 /dst/f 0"}));

    // Nothing to limit without a reader or a queue, with or without the digest module.
    manager->setupMaxBufferSizeLimit(static_cast<_kiv::driver::transfer::KivdtFileReader*>(nullptr));
    manager->setFileDigestCalculatorState(&digests);
    manager->setupMaxBufferSizeLimit(static_cast<_kiv::driver::transfer::KivdtFileReader*>(nullptr));
    manager->setupMaxBufferSizeLimit(static_cast<_kiv::driver::transfer::KivdtDataChunkQueue*>(nullptr));

    // Without the transfer's use of it a set handler does not turn the question on.
    std::unique_ptr<TestManager> plain = setUpFor();
    plain->setFileFilterEventHandler(&filter);
    EXPECT_FALSE(plain->isConfirmFFEnabled());
}

}  // namespace
