/*
 * Exercises how a KivdtrFileResponder judges and answers incoming file requests, against real
 * files in a temporary directory. The fixture negotiates a session from the client settings, joins
 * a manager and a responder over it, and registers entries with the manager. Some tests call
 * _validateFile directly, with true for the pre-confirm judgement and false for the confirm.
 * Others queue requests through the notify methods and let _answerNext or perform take them.
 * Settings and previous records have to be in place before load(), because the session is
 * negotiated there.
 */
#include "transfer/responder/kivdtr_file_responder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "protocol/session/records/kivn_properties.h"
#include "runtime/util/kivu_hash_wrapper.h"
#include "testing/kivp_log_capture.h"
#include "testing/temp_dir.h"
#include "testing/transfer/initiator/kivdti_test_support.h"
#include "testing/transfer/kivdt_recording_listener.h"
#include "testing/transfer/kivdt_transfer_doubles.h"
#include "testing/transfer/responder/kivdtr_test_support.h"
#include "transfer/kivdt_output.h"
#include "transfer/responder/kivdtr_destination_tree.h"
#include "transfer/responder/kivdtr_file.h"
#include "transfer/responder/kivdtr_manager.h"
#include "transfer/session/kivdt_session_driver.h"
#include "transfer/session/kivp_session_responder.h"

namespace {

using _kiv::driver::transfer::KivdtModuleState;
using _kiv::driver::transfer::KivdtOutputLines;
using _kiv::driver::transfer::KivdtOutputParser;
using _kiv::driver::transfer::responder::KivdtrFile;
using _kiv::driver::transfer::responder::KivdtrFileResponder;
using _kiv::driver::transfer::responder::KivdtrManager;
using _kiv::driver::transfer::session::KivdtSessionDriver;
using _kiv::driver::transfer::session::KivpSessionResponder_;
using kivdti_test::Node;
using Copy = Node::COPY_MODE_TYPE;
using Overwrite = Node::OVERWRITE_MODE_TYPE;
using R = KivdtrFileResponder;

constexpr uint8_t VERSION = 0x13;  // 2.3: proper copy-and-sync and module control
// The source's modification time unless a test says otherwise. Destination files are set to T, T -
// 100 or T + 100, which makes them as old as, older than or newer than the source.
constexpr time_t T = 1700000000;

// The client's negotiated session driver, optionally with the previous run's output records.
class Receiving {
public:
    // Both ends get the same version before negotiate() runs the exchange.
    Receiving() {
        peers.client.version(VERSION);
        peers.server.version(VERSION);
    }
    // The driver's initiator and responder are reached through the driver, so they are deleted
    // here, while it still exists. If negotiation stopped early the driver is null and there is
    // nothing to delete.
    ~Receiving() {
        if (driver) {
            delete driver->getInitiator();
            delete driver->getResponder();
        }
    }
    // Returns void because the ASSERT macros leave the function on failure. In that case driver
    // stays null, which load() checks for afterwards.
    void negotiate(const Node& node, KivdtOutputParser* parser) {
        peers.build(node, nullptr);
        ASSERT_NO_FATAL_FAILURE(peers.run());
        peers.client.session.addPrimaryChannel(new kivdti_test::PrimaryChannel);
        spare.reset(kivdt_test::Handler::createInstanceAsSession(false, &peers.client.properties, node, nullptr,
                                                                 nullptr));
        intercepter.reset(::_kiv::driver::transfer::session::KivdtSessionNegotiationIntercepter::createInstance(
            &peers.client.properties, spare.get(), node, nullptr));
        intercepter->setSessionHandler(&peers.client.session);
        // The driver is built on raw pointers to the intercepter, the client's handler and its
        // properties, so the objects behind them must outlive it. The parser belongs to the caller
        // and may be null.
        driver.reset(KivdtSessionDriver::createInstance(intercepter.get(), peers.client.handler.get(),
                                                        &peers.client.properties, false, false, false, parser));
    }

    // Declaration order matters: members are destroyed from the last to the first, so the driver
    // goes first, then the intercepter, then the spare handler given to it, and the peers last.
    kivdt_test::Peers peers;
    std::unique_ptr<kivdt_test::Handler> spare;
    std::unique_ptr<::_kiv::driver::transfer::session::KivdtSessionNegotiationIntercepter> intercepter;
    std::unique_ptr<KivdtSessionDriver> driver;
};

class PausingAdapter : public KivpSessionResponder_ {
public:
    PausingAdapter() : KivpSessionResponder_(false, false) {}
    // Records the request and agrees to it, so a pause asked for by the code under test counts as
    // done.
    bool requestPause(bool pause) override {
        pauses.push_back(pause);
        return true;
    }
    // What the peer does the moment an answer is queued, before the answering thread goes on.
    bool respondFileToPreConfirm(uint32_t sequence, uint16_t reason, uint64_t position,
                                 ::luzo::io::LuzoFileAttributes* attributes, uint16_t deleting) override {
        // The base class queues the answer first and the hook runs after it, still inside this
        // call. The hook therefore acts before the responder gets control back, which is the
        // tightest timing a fast peer could produce.
        return answered(KivpSessionResponder_::respondFileToPreConfirm(sequence, reason, position, attributes, deleting),
                        sequence);
    }
    bool respondFileToConfirm(uint32_t sequence, uint16_t reason, uint64_t position, uint16_t deleting) override {
        return answered(KivpSessionResponder_::respondFileToConfirm(sequence, reason, position, deleting), sequence);
    }
    // Runs the hook on the answering thread itself, and not at all when queuing failed. The result
    // of queuing is passed on unchanged, so the responder sees what it would see without the hook.
    bool answered(bool queued, uint32_t sequence) {
        if (queued && peerActs) {
            peerActs(sequence);
        }
        return queued;
    }
    std::vector<bool> pauses;
    // Empty by default, which turns answered() into a plain pass-through. A hook that captures a
    // test's local variables has to be cleared before those go out of scope, as the adapter lives
    // as long as the fixture.
    std::function<void(uint32_t)> peerActs;
};

// What an entry is to become.
struct Kind {
    // The tables fill this struct by position, so the field order matters: {true} is a directory
    // being entered and {false, false, false, true} is a device.
    bool enter = false;
    bool exit = false;
    bool directory = false;
    bool device = false;
    // Four bytes is the length of "data", so a default Kind matches put("f", "data") in both size
    // and time. The cases about equal files rest on this.
    uint64_t size = 4;
    time_t modified = T;
};

// Holds the client settings, the destination and the objects under test. The manager and the
// responder work with raw pointers to the other members, so those members are declared before them
// and are destroyed after them.
class KivdtrFileResponderTest : public kiv_testing::TempDirTest {
public:
    void SetUp() override {
        adapter.setSessionDriver(&driver);
        destination = tmp.file("D");
        // A sibling of the destination. Links planted by the tests point here, and
        // outsideUnchanged() tells whether a deletion followed one of them.
        outside = tmp.file("outside");
        ASSERT_EQ(::mkdir(destination.c_str(), 0755), 0);
        ASSERT_EQ(::mkdir(outside.c_str(), 0755), 0);
        tmp.write("outside/keep", "keep");
        client = kivdti_test::pushing();
        client.setDestination(destination);
        client.setUseProperCopyAndSync(true);
    }
    void TearDown() override {
        // The responder goes before the manager it points to, and both go before the adapter,
        // states and listeners they were given.
        responder.reset();
        manager.reset();
    }

    // The manager and the responder over the client's settings as they stand.
    void load(const std::string& records = std::string()) {
        // A test may load several times. The old pair is dropped first, because the manager was
        // set up with the driver that is about to be replaced.
        responder.reset();
        manager.reset();
        if (!records.empty()) {
            // The records are written and parsed before negotiation, since the driver receives the
            // parser when it is created.
            parser.reset(KivdtOutputParser::createInstance(tmp.write(".kiv.out", records), 1));
        }
        receiving = std::make_unique<Receiving>();
        receiving->negotiate(client, parser.get());
        // A failed ASSERT inside negotiate() returns from negotiate() alone, so this check stops
        // the loading too. Callers wrap load() in ASSERT_NO_FATAL_FAILURE to end the test in turn.
        ASSERT_NE(receiving->driver, nullptr);
        manager = std::make_unique<KivdtrManager>();
        // Both objects have to exist before they are joined: the manager is given the address of
        // the responder's state, and the responder is given the manager.
        responder = std::make_unique<KivdtrFileResponder>();
        manager->bind(&adapter);
        manager->setDataChunkReceiverState(&receiverState);
        manager->setDataChunkWriterState(&writerState);
        manager->setFileResponderState(&responder->getState());
        manager->setEventListener(&events);
        manager->setOutputListener(&output);
        manager->setup(receiving->driver.get(), node, nullptr);
        responder->setManager(manager.get());
        responder->setSessionResponder(&adapter);
        // Comes last, once the manager is set up and both the manager and the session responder
        // have been handed over.
        responder->setup();
    }

    // Registers a request with the manager under the next sequence number, counted from 1 for each
    // test. The count goes on across repeated loads, which matters where a test looks for a number
    // in the output lines.
    KivdtrFile* entry(const std::string& name, const Kind& kind = Kind()) {
        KivdtrFile* file = manager->ensureFile(name, ++sequence, 0, kind.size, kind.enter, kind.exit);
        EXPECT_NE(file, nullptr);
        // An entry that enters or leaves a directory is marked as a directory even if the Kind
        // does not say so.
        file->setPath(destination + "/" + name, "", true, 0, true, 0, kind.directory || kind.enter || kind.exit,
                      false, kind.device, false, "", false);
        // This is the source's side of the time comparison. The destination's side comes from the
        // file put() wrote.
        file->setModificationRequirements(true, static_cast<int64_t>(kind.modified));
        return file;
    }

    // The pushing client's settings into the destination, proper copy-and-sync on, over an empty
    // destination.
    void freshClient() {
        fresh();
        client = kivdti_test::pushing();
        client.setDestination(destination);
        client.setUseProperCopyAndSync(true);
    }
    // An empty destination again; a link inside is removed as a link.
    void fresh() {
        // Removes the tree without following links, so a link to the outside directory disappears
        // and the directory it names stays.
        std::filesystem::remove_all(destination);
        ASSERT_EQ(::mkdir(destination.c_str(), 0755), 0);
    }
    // Writes a file below the destination and sets its time in whole seconds. Creating a file also
    // changes the time of the directory holding it, so a test that needs a certain directory time
    // must set that afterwards.
    std::string put(const std::string& name, const std::string& content, time_t modified = T) {
        const std::string path = tmp.write("D/" + name, content);
        struct timeval times[2] = {{modified, 0}, {modified, 0}};
        EXPECT_EQ(::utimes(path.c_str(), times), 0);
        return path;
    }
    std::string dir(const std::string& name) {
        const std::string path = destination + "/" + name;
        EXPECT_EQ(::mkdir(path.c_str(), 0755), 0);
        return path;
    }
    // Uses lstat so that a link counts as present by itself, even when its target is gone, and so
    // that a link is not mistaken for what it points to.
    static bool present(const std::string& path) {
        struct stat status {};
        return ::lstat(path.c_str(), &status) == 0;
    }
    // Looks at the directory and the content of "keep". Other files placed outside need a check of
    // their own.
    bool outsideUnchanged() const {
        return present(outside) && kiv_testing::TempDir::read(outside + "/keep") == "keep";
    }

    std::string destination;
    std::string outside;
    Node client;
    _kiv::node::KivnProperties node;
    kiv_testing::KivdtResponderDouble driver;
    PausingAdapter adapter;
    KivdtModuleState receiverState, writerState;
    kiv_testing::KivdtrRecordingListener events;
    kivdtr_test::RecordingOutputListener output;
    std::unique_ptr<KivdtOutputParser> parser;
    std::unique_ptr<Receiving> receiving;
    std::unique_ptr<KivdtrManager> manager;
    std::unique_ptr<KivdtrFileResponder> responder;
    unsigned int sequence = 0;
};

TEST_F(KivdtrFileResponderTest, PreConfirmJudgingTable) {
    struct Case {
        const char* name;
        std::function<void(KivdtrFileResponderTest&)> settings;
        std::function<void(KivdtrFileResponderTest&)> disk;
        Kind kind;
        // The first number is the code the pre-confirm judgement returns. The second is the reason
        // noted for a deletion on the way, where 0 stands for none.
        uint16_t expected;
        uint16_t deleting;
    };
    const Case cases[] = {
        {"a new file goes", [](KivdtrFileResponderTest&) {}, [](KivdtrFileResponderTest&) {}, {}, R::REASON_NO_ERROR_, 0},
        {"sync-ex without include criteria on an existing file", [](KivdtrFileResponderTest& t) {
             // Turning sync-ex on without saying what to include is answered with an error as soon
             // as a file exists. The cases after this one add a single criterion each.
             Node& n = t.client; n.setSyncEx(true); },
         [](KivdtrFileResponderTest& t) { t.put("f", "data"); }, {}, R::REASON_INTERNAL_ERROR_, 0},
        {"sync-ex including a newer source", [](KivdtrFileResponderTest& t) {
             Node& n = t.client;
             n.setSyncEx(true);
             // The destination's T - 100 is older than the source's T, so the file goes. In the
             // next case both are T, which is not newer, and the same setting refuses it.
             n.setSyncExIncludeModifiedNewer(true);
         },
         [](KivdtrFileResponderTest& t) { t.put("f", "data", T - 100); }, {}, R::REASON_NO_ERROR_, 0},
        {"sync-ex including only newer, the source is as old", [](KivdtrFileResponderTest& t) {
             Node& n = t.client;
             n.setSyncEx(true);
             n.setSyncExIncludeModifiedNewer(true);
         },
         [](KivdtrFileResponderTest& t) { t.put("f", "data"); }, {}, R::REASON_NOT_MODIFIED_, 0},
        {"sync-ex ignoring existing files", [](KivdtrFileResponderTest& t) {
             Node& n = t.client;
             n.setSyncEx(true);
             n.setSyncExIgnoreExisting(true);
         },
         [](KivdtrFileResponderTest& t) { t.put("f", "data"); }, {}, R::REASON_SKIP_EXISTING_, 0},
        {"strict difference with equal size and time", [](KivdtrFileResponderTest& t) {
             // Size 4 and time T agree on both sides, which does not prove that the contents are
             // equal. The answer asks for a confirm round, where digests decide.
             Node& n = t.client; n.setCopyMode(Copy::DIFF_STRICT); },
         [](KivdtrFileResponderTest& t) { t.put("f", "data"); }, {}, R::REASON_CONFIRM_DIFFERENCE_, 0},
        {"update onto a newer destination", [](KivdtrFileResponderTest& t) {
             // The source's T is older than the destination's T + 100, so an update leaves the
             // destination as it is.
             Node& n = t.client; n.setCopyMode(Copy::UPDATE); },
         [](KivdtrFileResponderTest& t) { t.put("f", "data", T + 100); }, {}, R::REASON_NOT_MODIFIED_, 0},
        {"a device without the devices option", [](KivdtrFileResponderTest&) {}, [](KivdtrFileResponderTest&) {},
         {false, false, false, true}, R::REASON_DEVICE_EXCLUDED_, 0},
        {"overwrite confirmation without an interactive handler", [](KivdtrFileResponderTest& t) {
             Node& n = t.client;
             n.setOverwriteMode(Overwrite::CONFIRM);
         },
         [](KivdtrFileResponderTest& t) { t.put("f", "data"); }, {}, R::REASON_CONFIRM_OVERWRITE_, 0},
        {"a plain copy onto an existing directory", [](KivdtrFileResponderTest& t) {
             Node& n = t.client; n.setOverwriteMode(Overwrite::FORCE); },
         [](KivdtrFileResponderTest& t) { t.dir("f"); }, {}, R::REASON_DIRECTORY_EXISTS_, 0},
        {"outside proper copy-and-sync nothing is objected here", [](KivdtrFileResponderTest& t) {
             // The same directory in the way as in the case before, with proper copy-and-sync
             // switched off again after freshClient() turned it on. The objection has to depend on
             // that setting.
             t.client.setUseProperCopyAndSync(false);
             t.client.setOverwriteMode(Overwrite::FORCE);
         },
         [](KivdtrFileResponderTest& t) { t.dir("f"); }, {}, R::REASON_NO_ERROR_, 0},
        {"sync-for-copy deletes the directory in the way", [](KivdtrFileResponderTest& t) {
             Node& n = t.client; n.setCopyMode(Copy::SYNC); },
         [](KivdtrFileResponderTest& t) {
             t.dir("f");
             // The file inside makes the directory non-empty, so a plain rmdir could not clear the
             // way and the removal has to be recursive.
             t.put("f/inner", "x");
         },
         {}, R::REASON_NO_ERROR_, R::REASON_CONFLICTED_DELETED_},
        {"a directory entered where a file is, plain copy", [](KivdtrFileResponderTest& t) {
             Node& n = t.client; n.setOverwriteMode(Overwrite::FORCE); },
         [](KivdtrFileResponderTest& t) { t.put("f", "data"); }, {true}, R::REASON_NON_DIRECTORY_EXISTS_, 0},
        {"compatibility mode keeps a non-empty directory in the way", [](KivdtrFileResponderTest& t) {
             t.client.setSyncEx(true);
             t.client.setSyncExRsyncCompatible(true);
             t.client.setSyncExIncludeModifiedNewer(true);
         },
         [](KivdtrFileResponderTest& t) {
             t.dir("f");
             t.put("f/inner", "x");
             // Writing "inner" has just moved the directory's time to the present. Setting it to T
             // - 100 makes the source the newer one again, so the newer-only criterion does not
             // settle the case before the conflict is looked at.
             struct timeval times[2] = {{T - 100, 0}, {T - 100, 0}};
             ::utimes((t.destination + "/f").c_str(), times);
         },
         {}, R::REASON_DIRECTORY_NOT_EMPTY_, R::REASON_DIRECTORY_NOT_EMPTY_},
        {"a file over the size limit", [](KivdtrFileResponderTest& t) { t.node.setMaximumFileSizeToRecv(3); }, [](KivdtrFileResponderTest&) {},
         {}, R::REASON_FILE_SIZE_OVER_LIMIT_, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Renews the client and the destination but not the node properties. The size limit of 3
        // set by the last case would refuse the default 4-byte entries of any case placed after
        // it.
        freshClient();
        c.settings(*this);
        c.disk(*this);
        ASSERT_NO_FATAL_FAILURE(load());
        KivdtrFile* file = entry("f", c.kind);
        // Judging alone is under test here: nothing is queued or sent, and the code comes back
        // directly.
        EXPECT_EQ(responder->_validateFile(file, true), c.expected);
        EXPECT_EQ(file->takeDeletingResultReason(), c.deleting);
        // Judging itself removes what is in the way. It does not create the new entry, so the name
        // has to be gone afterwards.
        if (c.deleting == R::REASON_CONFLICTED_DELETED_) {
            EXPECT_FALSE(present(destination + "/f"));
        }
    }
}

// Under --safe-links the receiving half does not trust the peer to have left unsafe links out: a
// link whose target leaves the destination, also by way of links already there, is skipped.
TEST_F(KivdtrFileResponderTest, UnsafeLinksAPeerAsksForAreSkipped) {
    client.setSyncEx(true);
    client.setSyncExRsyncCompatible(true);
    client.setSyncExSafeLinks(true);
    // A link to its own directory defeats a check that just counts path parts. As text,
    // "x/x/../../outside/keep" goes two down and two up and seems to stay inside. On disk both x
    // lead back to the destination, so the two ".." climb out of it, while "x/x/keep" really stays
    // inside.
    ASSERT_EQ(::symlink(".", (destination + "/x").c_str()), 0);
    ASSERT_NO_FATAL_FAILURE(load());
    const struct {
        const char* target;
        bool skipped;
    } cases[] = {
        {"x/x/../../outside/keep", true},
        {"../outside/keep", true},
        {"/etc/passwd", true},
        {"x/x/keep", false},
        {"keep", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        // The name is taken from the counter before it is raised, so every target gets a link of
        // its own: l0, l1 and so on.
        const std::string name = "l" + std::to_string(sequence);
        KivdtrFile* file = manager->ensureFile(name, ++sequence, 0, 0, false, false);
        ASSERT_NE(file, nullptr);
        file->setPath(destination + "/" + name, c.target, true, 0, true, 0, false, true, false, false, "", false);
        // Compares whether the link was skipped, not the exact code, so a link that passes may
        // carry another code without failing the test.
        EXPECT_EQ(responder->_validateFile(file, true) == R::REASON_SKIPPED_, c.skipped);
    }
    EXPECT_TRUE(outsideUnchanged());
}

TEST_F(KivdtrFileResponderTest, ConfirmPhaseSettlesWhatThePreConfirmAskedFor) {
    {
        // Strict difference: equal digests skip the file.
        client.setCopyMode(Copy::DIFF_STRICT);
        put("f", "data");
        ASSERT_NO_FATAL_FAILURE(load());
        KivdtrFile* file = entry("f");
        ASSERT_EQ(responder->_validateFile(file, true), R::REASON_CONFIRM_DIFFERENCE_);
        // The request for digests is noted on the entry, and the confirm judgement below depends
        // on the digests that follow from it.
        EXPECT_TRUE(file->isDigestValidationRequested());
        // The first digest is the peer's and the second is the one calculated here. Equal bytes
        // skip the file; changing the last one, "abce" against "abcd", lets it go.
        file->setDigest("abcd", 4, 1);
        file->setDigestCalculated("abcd", 4, 1);
        EXPECT_EQ(responder->_validateFile(file, false), R::REASON_NOT_DIFFERENT_);
        file->setDigestCalculated("abce", 4, 1);
        EXPECT_EQ(responder->_validateFile(file, false), R::REASON_NO_ERROR_);
    }
    {
        // Overwrite confirmation: the sending side asked, the confirm is logged.
        client = kivdti_test::pushing();
        // The file "f" of the block above is still in the destination and serves as the file to be
        // overwritten.
        client.setDestination(destination);
        client.setOverwriteMode(Overwrite::CONFIRM);
        ASSERT_NO_FATAL_FAILURE(load());
        KivdtrFile* file = entry("f");
        kiv_testing::KivpLogCapture log;
        // Goes straight to the confirm judgement, as the arrival of a confirm is itself the
        // sending side's consent.
        EXPECT_EQ(responder->_validateFile(file, false), R::REASON_NO_ERROR_);
        EXPECT_TRUE(log.contains("Overwriting a file was confirmed : " + destination + "/f."));
    }
}

// Each judgement looks at the destination as it stands: a pre-confirm after a change this
// process made since the request arrived, a confirm after any change at all.
TEST_F(KivdtrFileResponderTest, EachJudgementSeesTheDestinationAsItNowStands) {
    // "before" runs ahead of loading and "between" runs once the entry is registered. "confirm"
    // tells which judgement has to notice the change.
    struct Case {
        const char* name;
        std::function<void(KivdtrFileResponderTest&)> before;
        std::function<void(KivdtrFileResponderTest&)> between;
        bool confirm;
    };
    const Case cases[] = {
        {"made newer through the tree after the request came", [](KivdtrFileResponderTest&) {},
         [](KivdtrFileResponderTest& t) {
             const std::string path = t.destination + "/f";
             // The change goes through the manager's own tree, which is how this process makes its
             // changes. Writing the file directly, as put() does, plays the part of another
             // process.
             auto& tree = *t.manager->getTree();
             ASSERT_TRUE(tree.createExclusive(path, 0644).valid());
             const struct timespec times[2] = {{T + 100, 0}, {T + 100, 0}};
             tree.utimens(path, times);
         },
         false},
        {"made newer by another process before the confirm",
         [](KivdtrFileResponderTest& t) { t.put("f", "data", T - 100); },
         [](KivdtrFileResponderTest& t) { t.put("f", "data", T + 100); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freshClient();
        client.setCopyMode(Copy::UPDATE);
        c.before(*this);
        ASSERT_NO_FATAL_FAILURE(load());
        KivdtrFile* file = entry("f");
        if (c.confirm) {
            // At this point T is newer than T - 100, so the entry passes. The change to T + 100
            // comes after it, and the confirm must not repeat this verdict.
            EXPECT_EQ(responder->_validateFile(file, true), R::REASON_NO_ERROR_);
        }
        c.between(*this);
        // In both cases the source's T now meets T + 100 on disk, so a judgement based on an
        // earlier look would let the file through.
        EXPECT_EQ(responder->_validateFile(file, !c.confirm), R::REASON_NOT_MODIFIED_);
    }
}

// An entry the destination already holds as the source has it is looked at once, when its
// request arrives: the judgements of both requests and the attribute steps after them all use that
// look, a link's target included, and a directory's exit takes its enter's. A directory changed
// in between is looked at again at its exit, and a step that changed an entry reads it again.
TEST_F(KivdtrFileResponderTest, AnEntryLeftAsItWasReadsItsDestinationOnce) {
    using A = ::luzo::io::LuzoFileAttributes;
    client.setSyncEx(true);
    client.setSyncExRsyncCompatible(true);
    client.setSyncExExcludeModifiedSizeIdent(true);
    client.setPreservePermission(true);
    client.setPreservePermissionMode(true);
    client.setPreserveModified(true);
    client.setPreservePermissionTimestampsOnDirectoryExit(true);
    put("f", "data");
    put("d/inner", "x");
    ASSERT_EQ(::symlink("f", (destination + "/lf").c_str()), 0);
    ASSERT_EQ(::symlink("d", (destination + "/ld").c_str()), 0);
    ASSERT_EQ(::symlink("nowhere", (destination + "/ln").c_str()), 0);
    // In whole seconds, as a copy leaves them.
    const struct timespec times[2] = {{T, 0}, {T, 0}};
    // Done after the contents are in place, because making "d/inner" changes the time of "d".
    // Without following links, each link gets the time itself rather than its target.
    for (const char* name : {"d", "lf", "ld", "ln"}) {
        ASSERT_EQ(::utimensat(AT_FDCWD, (destination + "/" + name).c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    }
    ASSERT_NO_FATAL_FAILURE(load());
    struct Case {
        // The rows share one load and run in order, so a row may build on the one before: leaving
        // "d" costs 0 reads just because the row above entered it. "reads" is what
        // destinationReads() must report at the end.
        const char* name;
        const char* entry;
        bool enter, exit, directory;
        const char* target;  // a link's
        uint16_t preConfirm;
        uint32_t reads;
        bool madeInside = false;  // before the entry's request
        uint16_t recordMode = 0;  // the source's other than the destination's
    };
    const Case cases[] = {
        {"file", "f", false, false, false, nullptr, R::REASON_SKIP_MODIFIED_SIZE_IDENT_, 1},
        {"directory entered", "d", true, false, true, nullptr, R::REASON_NO_ERROR_, 1},
        {"directory left", "d", false, true, true, nullptr, R::REASON_NO_ERROR_, 0},
        {"link to a file", "lf", false, false, false, "f", R::REASON_NO_ERROR_, 1},
        {"link to a directory", "ld", false, false, false, "d", R::REASON_NO_ERROR_, 1},
        {"dangling link", "ln", false, false, false, "nowhere", R::REASON_NO_ERROR_, 1},
        {"directory entered again", "d", true, false, true, nullptr, R::REASON_NO_ERROR_, 1},
        {"directory left after a name was made in it", "d", false, true, true, nullptr, R::REASON_NO_ERROR_, 1, true},
        {"directory entered with another mode", "d", true, false, true, nullptr, R::REASON_NO_ERROR_, 2, false, 0700},
        {"directory left after its enter changed it", "d", false, true, true, nullptr, R::REASON_NO_ERROR_, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = destination + "/" + c.entry;
        if (c.madeInside) {
            auto& tree = *manager->getTree();
            // The name is made and removed through the tree, and the directory's time is put back.
            // The disk then looks as it did, but the tree has taken part in a change, so the exit
            // has to read the directory again.
            ASSERT_TRUE(tree.createExclusive(path + "/made", 0644).valid());
            tree.remove(path + "/made", false);
            ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        }
        // Taken after the preparation above, so the comparison at the end of the loop covers the
        // judgement and the attribute steps alone.
        struct stat before {};
        ASSERT_EQ(::lstat(path.c_str(), &before), 0);
        const bool link = c.target != nullptr;
        KivdtrFile* file = manager->ensureFile(c.entry, ++sequence, 0, static_cast<uint64_t>(before.st_size), c.enter,
                                               c.exit);
        ASSERT_NE(file, nullptr);
        file->setPath(path, link ? c.target : "", false, static_cast<uint16_t>(before.st_mode), true, 0, c.directory,
                      link, false, false, "", false);
        file->setModificationRequirements(true, static_cast<int64_t>(before.st_mtime));
        // Keeps the file type bits and replaces the permission bits: 040755 with a record mode of
        // 0700 becomes 040700. Without a record mode the source is given exactly the destination's
        // mode.
        const auto mode =
            static_cast<uint16_t>(c.recordMode != 0 ? (before.st_mode & ~07777) | c.recordMode : before.st_mode);
        // The source's attributes are built from the destination's own status, so there is nothing
        // to change unless the row asks for another mode.
        std::unique_ptr<A> record(A::createByLoadAttributes(A::FLAGS_OF_STAT, mode, before.st_uid, before.st_gid,
                                                            &before.st_atim, &before.st_mtim, &before.st_ctim, 0, 0,
                                                            link, nullptr, 0, nullptr, 0));
        file->setFileAttributesToWrite(record->getType(), record->getBufferPtr(), record->getLength());
        const uint16_t code = responder->_validateFile(file, true);
        EXPECT_EQ(code, c.preConfirm);
        // An entry that goes takes the confirm judgement and the usual attribute step. A refused
        // one stays as it is and takes the step for kept files, so both ways are counted.
        if (code == R::REASON_NO_ERROR_) {
            EXPECT_EQ(responder->_validateFile(file, false), R::REASON_NO_ERROR_);
            manager->modifyFileAttributes(file);
        } else {
            file->onBeforePerformingOperation(true);
            manager->modifyFileAttributesOfKeptFile(file);
        }
        EXPECT_EQ(file->destinationReads(), c.reads);
        struct stat after {};
        ASSERT_EQ(::lstat(path.c_str(), &after), 0);
        // Setting an attribute moves the change time even if the value is the same. An equal
        // change time therefore shows that nothing was written at all, and the row with another
        // mode must show a difference.
        EXPECT_EQ(after.st_ctim.tv_sec == before.st_ctim.tv_sec && after.st_ctim.tv_nsec == before.st_ctim.tv_nsec,
                  c.recordMode == 0);
    }
}

// The destination the user named by a link to a directory is that directory: its entry is no
// conflict to delete, and the files go into the directory.
TEST_F(KivdtrFileResponderTest, ADestinationLinkToADirectoryIsNoConflict) {
    const std::string real = tmp.file("real");
    ASSERT_EQ(::mkdir(real.c_str(), 0755), 0);
    // Possible because the fixture's destination is still empty. The link then takes over its
    // name.
    ASSERT_EQ(::rmdir(destination.c_str()), 0);
    ASSERT_EQ(::symlink(real.c_str(), destination.c_str()), 0);
    client.setCopyMode(Copy::SYNC);
    ASSERT_NO_FATAL_FAILURE(load());
    // "." is the destination itself, entered as a directory. Its path is the link, which a
    // conflict check could take for a non-directory in the way.
    KivdtrFile* file = manager->ensureFile(".", ++sequence, 0, 0, true, false);
    ASSERT_NE(file, nullptr);
    file->setPath(destination, "", true, 0, true, 0, true, false, false, false, "", false);
    EXPECT_EQ(responder->_validateFile(file, true), R::REASON_NO_ERROR_);
    EXPECT_EQ(file->takeDeletingResultReason(), 0);
    struct stat status {};
    // lstat looks at the name itself, so this fails if the link was replaced by a real directory.
    ASSERT_EQ(::lstat(destination.c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
}

TEST_F(KivdtrFileResponderTest, PreviousRecordsDecideAlreadyDoneAndResumeRequests) {
    const std::string f = destination + "/f";
    struct Case {
        // The result the previous run left for the file: "ok" is not done again, "NG" starts over,
        // and "ST" asks to resume, unless atomic-like saving rules that out and says so in the
        // log.
        const char* result;
        bool atomicLikeSaving;
        uint16_t expected;
        bool resumeRequested;
        bool noResumeLogged;
    };
    const Case cases[] = {
        {"ok", false, R::REASON_ALREADY_DONE_, false, false},
        {"NG", false, R::REASON_NO_ERROR_, false, false},
        {"ST", false, R::REASON_CONFIRM_RESUME_, true, false},
        {"ST", true, R::REASON_NO_ERROR_, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.result) + (c.atomicLikeSaving ? " with atomic-like saving" : ""));
        fresh();
        // Two of the source's four bytes, as an interrupted copy would leave them.
        put("f", "da");
        client = kivdti_test::pushing();
        client.setDestination(destination);
        client.setResuming(true, tmp.file(".kiv.out"), false);
        node.setAtomicLikeSaving(c.atomicLikeSaving, false, "", "", 0, 0, "", "", 0, false, false, false);
        // The "ST" line is built by pending() and the others by record(), so the parser is tested
        // with lines in the form the output code writes.
        ASSERT_NO_FATAL_FAILURE(load("DST " + destination + "\n" +
                                     (std::string(c.result) == "ST" ? KivdtOutputLines::pending(c.result, "FT", 1, 1, 0, f)
                                                                      : KivdtOutputLines::record(c.result, 0, "FT", 1, 1, 0, f)) +
                                     "\n"));
        kiv_testing::KivpLogCapture log;
        KivdtrFile* file = entry("f");
        EXPECT_EQ(responder->_validateFile(file, true), c.expected);
        EXPECT_EQ(file->isResumeRequested(), c.resumeRequested);
        // The capture starts after loading, so the count covers this one judgement. The message
        // must appear exactly once or not at all.
        const auto lines = log.taken();
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [](const std::string& line) {
                                    return line.find("No resuming a file will be performed due to using "
                                                     "AtomicLikeSaving.") != std::string::npos;
                                }),
                  c.noResumeLogged ? 1 : 0);
    }
}

TEST_F(KivdtrFileResponderTest, ResumeTakesOnlyDataThatFitsTheSource) {
    struct Case {
        const char* name;
        std::string present;
        // "pre" and "confirm" are the codes of the two judgements, and "position" is the byte the
        // copy goes on from after the first.
        uint16_t pre;
        uint64_t position;
        uint16_t confirm;
    };
    const Case cases[] = {
        {"no data yet", "", R::REASON_NO_ERROR_, 0, R::REASON_NO_ERROR_},
        {"part of the data", "da", R::REASON_CONFIRM_RESUME_, 2, R::REASON_RESUME_},
        {"data longer than the source", "data and more", R::REASON_NO_ERROR_, 0, R::REASON_NO_ERROR_},
    };
    client.setResuming(true, tmp.file(".kiv.out"), false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        put("f", c.present);
        ASSERT_NO_FATAL_FAILURE(load());
        KivdtrFile* file = entry("f");
        // Set by hand in place of a previous run's record, so this test covers the comparison of
        // lengths alone.
        file->setResumeRequested(true);
        EXPECT_EQ(responder->_validateFile(file, true), c.pre);
        // With "da" the copy goes on at byte 2 of 4. "data and more" is 13 bytes long and cannot
        // be the beginning of a 4-byte source, so the position stays 0 and the file is sent whole.
        EXPECT_EQ(file->getResumePosition(), c.position);
        EXPECT_EQ(responder->_validateFile(file, false), c.confirm);
    }
}

TEST_F(KivdtrFileResponderTest, RuleExcludedDirectorySkipsItsContentsAndIsDeletedAtItsExit) {
    for (bool deleteExcluded : {false, true}) {
        SCOPED_TRACE(deleteExcluded);
        fresh();
        dir("skip");
        put("skip/old", "x");
        client = kivdti_test::pushing();
        client.setDestination(destination);
        client.setSyncEx(true);
        client.setSyncExIncludeModifiedNewer(true);
        client.setSyncExDeleteExcluded(deleteExcluded);
        client.addSyncExFilter("- skip/");
        client.addSyncExFilter("- *.tmp");
        ASSERT_NO_FATAL_FAILURE(load());
        Kind enter;
        enter.enter = true;
        Kind exit;
        exit.exit = true;
        put("old.tmp", "x");
        // An excluded file has no contents to wait for, so with delete-excluded it is removed in
        // the pre-confirm itself.
        KivdtrFile* excluded = entry("old.tmp");
        EXPECT_EQ(responder->_validateFile(excluded, true), R::REASON_SKIPPED_);
        EXPECT_EQ(present(destination + "/old.tmp"), !deleteExcluded);
        EXPECT_EQ(excluded->takeDeletingResultReason(), deleteExcluded ? R::REASON_EXCLUDED_DELETED_ : 0);
        EXPECT_EQ(responder->_validateFile(entry("keep", enter), true), R::REASON_NO_ERROR_);
        // From here until the exit of "skip" the responder skips what arrives. The order of the
        // calls below is therefore part of the test.
        EXPECT_EQ(responder->_validateFile(entry("skip", enter), true), R::REASON_SKIPPED_);
        EXPECT_EQ(responder->_validateFile(entry("skip/inner"), true), R::REASON_SKIPPED_);
        // Even the exit of "keep", whose enter was accepted, is skipped while "skip" is open.
        EXPECT_EQ(responder->_validateFile(entry("keep", exit), true), R::REASON_SKIPPED_);
        // Entering deletes nothing, whichever way the option is set. The removal belongs to the
        // exit below.
        EXPECT_TRUE(present(destination + "/skip"));
        KivdtrFile* leaving = entry("skip", exit);
        EXPECT_EQ(responder->_validateFile(leaving, true), R::REASON_SKIPPED_);
        EXPECT_EQ(present(destination + "/skip"), !deleteExcluded);
        EXPECT_EQ(leaving->takeDeletingResultReason(), deleteExcluded ? R::REASON_EXCLUDED_DELETED_ : 0);
        // The next entry is judged again.
        EXPECT_EQ(responder->_validateFile(entry("after"), true), R::REASON_NO_ERROR_);
    }
}

TEST_F(KivdtrFileResponderTest, ConflictDeletionsRemoveLinksAsLinksAndNeverReachOutside) {
    client.setCopyMode(Copy::SYNC);
    {
        // A directory in the way holding a link to outside: the forced removal takes the link only.
        dir("f");
        // A recursive removal that followed this link would empty the outside directory.
        ASSERT_EQ(::symlink(outside.c_str(), (destination + "/f/out").c_str()), 0);
        ASSERT_NO_FATAL_FAILURE(load());
        KivdtrFile* file = entry("f");
        EXPECT_EQ(responder->_validateFile(file, true), R::REASON_NO_ERROR_);
        EXPECT_EQ(file->takeDeletingResultReason(), R::REASON_CONFLICTED_DELETED_);
        EXPECT_FALSE(present(destination + "/f"));
        EXPECT_TRUE(outsideUnchanged());
    }
    {
        // A link to an outside directory where a directory is to be entered: the link goes.
        ASSERT_EQ(::symlink(outside.c_str(), (destination + "/l").c_str()), 0);
        ASSERT_NO_FATAL_FAILURE(load());
        Kind enter;
        enter.enter = true;
        KivdtrFile* file = entry("l", enter);
        EXPECT_EQ(responder->_validateFile(file, true), R::REASON_NO_ERROR_);
        EXPECT_EQ(file->takeDeletingResultReason(), R::REASON_CONFLICTED_DELETED_);
        // The way is cleared but the directory is not made yet, so the name is absent.
        EXPECT_FALSE(present(destination + "/l"));
        EXPECT_TRUE(outsideUnchanged());
    }
}

// "l/sub" names a directory that is reached through a link to the outside. In sync mode a
// directory where a file should go would count as a conflict to delete, and that must not happen
// here.
TEST_F(KivdtrFileResponderTest, AnEntryWhoseWayRunsThroughALinkDeletesNothing) {
    client.setCopyMode(Copy::SYNC);
    ASSERT_EQ(::mkdir((outside + "/sub").c_str(), 0755), 0);
    tmp.write("outside/sub/x", "x");
    ASSERT_EQ(::symlink(outside.c_str(), (destination + "/l").c_str()), 0);
    ASSERT_NO_FATAL_FAILURE(load());
    KivdtrFile* file = nullptr;
    // Two outcomes are accepted: the entry is refused when it is registered, or it is judged
    // without deleting. The code of the judgement is left unchecked, since the test is about what
    // remains on disk.
    try {
        file = entry("l/sub");
    } catch (const luzo::_rt::LuzoSecurityException&) {
        // Refused before any judging: nothing to delete either.
    }
    if (file != nullptr) {
        responder->_validateFile(file, true);
        EXPECT_EQ(file->takeDeletingResultReason(), 0);
    }
    EXPECT_TRUE(present(outside + "/sub/x"));
    EXPECT_TRUE(outsideUnchanged());
}

TEST_F(KivdtrFileResponderTest, ConfirmWithThePeersDigestWaitsForTheOwnDigestWhicheverComesFirst) {
    client.setCopyMode(Copy::DIFF_STRICT);
    for (bool confirmFirst : {true, false}) {
        SCOPED_TRACE(confirmFirst);
        put("f", "data");
        ASSERT_NO_FATAL_FAILURE(load());
        // The listener belongs to the fixture and keeps its lines across loads, so the second
        // round would otherwise count the first one's answer.
        output.clear();
        KivdtrFile* file = entry("f");
        responder->notifyPreConfirming(file, 0);
        ASSERT_TRUE(responder->_answerNext());
        file->setDigest("abcd", 4, 1);
        if (confirmFirst) {
            responder->notifyConfirming(file);
            // The confirm is queued and the peer's digest is there, but the own digest is missing,
            // so no answer may go out yet.
            EXPECT_FALSE(responder->_answerNext());
        }
        auto* digesting = responder->getNextFileCalculatingDigest();
        ASSERT_NE(digesting, nullptr);
        EXPECT_EQ(responder->getNextFileCalculatingDigest(), nullptr);  // one at a time
        digesting->setDigestCalculated("abcd", 4, 1);
        // Clears the way for the waiting confirm. In the other order there is still nothing to
        // answer, because the confirm has not arrived.
        responder->notifyFileDigestCalculationFinished();
        if (!confirmFirst) {
            EXPECT_FALSE(responder->_answerNext());
            responder->notifyConfirming(file);
        }
        ASSERT_TRUE(responder->_answerNext());
        // The digests are equal, so both orders must end in the same single rejection.
        EXPECT_EQ(output.count("rejected OK 2C02"), 1U) << ::testing::PrintToString(output.lines());
    }
}

TEST_F(KivdtrFileResponderTest, AnswersReachTheManagerAndAnIdleStepFinishesAfterFin) {
    ASSERT_NO_FATAL_FAILURE(load());
    Kind device;
    device.device = true;
    responder->notifyPreConfirming(entry("dev", device), 0);
    // A reason other than 0 means the peer has given the entry up. It comes back as the answer,
    // A001, and no judgement replaces it.
    responder->notifyPreConfirming(entry("gone", Kind()), 0xA001);
    ASSERT_TRUE(responder->_answerNext());
    ASSERT_TRUE(responder->_answerNext());
    // Two requests were queued and two answered, so a third step finds nothing.
    EXPECT_FALSE(responder->_answerNext());
    // A device not to be made is left out as the sending side leaves one out, which names it; the
    // peer's abort reason is the answer.
    EXPECT_EQ(output.count("rejected OK 2C10 1 "), 1U) << ::testing::PrintToString(output.lines());
    EXPECT_EQ(output.count("rejected NG A001 2 "), 1U) << ::testing::PrintToString(output.lines());
    EXPECT_EQ(manager->getNumberOfFilesRejected(), 2U);

    // The same block size changes nothing; a new one is announced once.
    kiv_testing::KivpLogCapture log;
    responder->notifyBlockSize(static_cast<uint32_t>(manager->getInitialHeaderBlockSize()));
    EXPECT_TRUE(log.contains("notify_block_size skipped [same_block_size]"));
    // A digest the peer sent unasked is not waited for.
    KivdtrFile* unasked = entry("unasked");
    responder->notifyPreConfirming(unasked, 0);
    ASSERT_TRUE(responder->_answerNext());
    // The entry is new to the destination, so no digest was asked for. Holding the confirm until
    // an own digest exists would leave it waiting for good.
    unasked->setDigest("abcd", 4, 1);
    responder->notifyConfirming(unasked);
    EXPECT_TRUE(responder->_answerNext());
    EXPECT_EQ(output.count("accepted 3 "), 1U) << ::testing::PrintToString(output.lines());

    responder->notifyFin();
    // A repeated fin has to be accepted without effect. After it, asking for a file to digest
    // returns null instead of waiting for more work.
    responder->notifyFin();
    EXPECT_EQ(responder->getNextFileCalculatingDigest(), nullptr);
}

}  // namespace

namespace {

// A peer may act on an answer before the answering thread goes on: the confirm request follows a
// pre-confirm's answer, and a small file's data with its fin follow the confirm's. The entry must
// already stand in the answer's state then; set after, it overwrote the fin, and the entry never
// finished (the run ended "Unexpectedly terminated").
TEST_F(KivdtrFileResponderTest, APeerThatActsOnAnAnswerAtOnceFindsTheEntryInTheAnswersState) {
    ASSERT_NO_FATAL_FAILURE(load());
    KivdtrFile* file = entry("f");
    const uint32_t number = file->getSequence();
    uint8_t seenAtPreConfirmAnswer = 0;
    // Plays a peer whose confirm arrives while the answer is still being given. It notes the state
    // found at that moment and then moves the entry on.
    adapter.peerActs = [&](uint32_t answered) {
        ASSERT_EQ(answered, number);
        seenAtPreConfirmAnswer = file->getState();
        manager->notifyFileConfirming(file);
    };
    responder->notifyPreConfirming(file, 0);
    ASSERT_TRUE(responder->_answerNext());
    EXPECT_EQ(seenAtPreConfirmAnswer, KivdtrFile::STATE_PRE_CONFIRMED_);
    // Still the state the hook set, so answering wrote nothing to the entry after the answer was
    // queued.
    EXPECT_EQ(file->getState(), KivdtrFile::STATE_CONFIRMING_);

    uint8_t seenAtConfirmAnswer = 0;
    adapter.peerActs = [&](uint32_t answered) {
        ASSERT_EQ(answered, number);
        seenAtConfirmAnswer = file->getState();
        manager->notifyFileFinReceived(file);
    };
    // The confirm queue takes the entry as the receiving thread hands it over.
    responder->notifyConfirming(file);
    ASSERT_TRUE(responder->_answerNext());
    // The hook refers to local variables of this test, and the adapter outlives them.
    adapter.peerActs = nullptr;
    EXPECT_EQ(seenAtConfirmAnswer, KivdtrFile::STATE_ACCEPTED_);
    EXPECT_EQ(file->getState(), KivdtrFile::STATE_FIN_RECEIVED_);
    // The writer finishes the file last: with its fin kept, the entry is complete.
    output.clear();
    // The fin came before the end of writing, so the completion is reported here, and once.
    manager->notifyFileWriteFinished(file, 0, nullptr, nullptr, true);
    EXPECT_EQ(output.count("completed OK 0 1 "), 1U) << ::testing::PrintToString(output.lines());
}

TEST_F(KivdtrFileResponderTest, StepsAnswerWhatWaitsAndFinishOnceThePeerSentItsLastRequest) {
    ASSERT_NO_FATAL_FAILURE(load());
    // The return value tells the caller how the step went: 126 before loading is over, 17 when
    // idle, 0 after an answer and 127 at the end.
    EXPECT_EQ(responder->perform(), 126);  // not loaded yet
    manager->notifyLoading();
    manager->notifyLoaded();
    EXPECT_EQ(responder->perform(), 17);  // nothing waits: idle
    responder->notifyPreConfirming(entry("f"), 0);
    EXPECT_EQ(responder->perform(), 0);
    // Drops the lines of the answer above, so the count below belongs to the final step.
    output.clear();
    responder->notifyFin();
    // The fin alone does not finish the responder. The next step finds the queues empty, reports
    // the list as complete and marks the shared state as finished.
    EXPECT_EQ(responder->perform(), 127);
    EXPECT_EQ(output.count("listed"), 1U);
    EXPECT_TRUE(responder->getState().isFinished());
}

}  // namespace
