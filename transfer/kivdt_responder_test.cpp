/*
 * Exercises the receiving half of a transfer over a negotiated session, with real files below a
 * temporary directory. The fixture negotiates a pull as the client, loads a half, which from then
 * on owns the session driver, and takes everything down again in a fixed order. The tests play the
 * part of the session's threads: they call the notify methods directly and then look at the
 * manager's entries, the answers drained from the adapter, the output lines and the file system.
 * Only the test of the optional modules starts the half's threads. Tests about the load itself run
 * its steps apart and count sleeps on a synthetic clock.
 */
#include "transfer/kivdt_responder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/io/luzo_file_attributes.h"
#include "foundation/rt/exceptions.h"
#include "protocol/messages/kivp_file_response_messages.h"
#include "protocol/messages/kivp_multiple_file_response_message.h"
#include "protocol/messages/kivp_request_message.h"
#include "protocol/session/records/kivd_exception.h"
#include "protocol/session/records/kivd_string_converter.h"
#include "protocol/session/records/kivn_properties.h"
#include "testing/kivp_synthetic_clock.h"
#include "testing/temp_dir.h"
#include "testing/transfer/initiator/kivdti_test_support.h"
#include "testing/transfer/responder/kivdtr_test_support.h"
#include "transfer/kivdt_responder_statistics.h"
#include "transfer/responder/kivdtr_file.h"
#include "transfer/responder/kivdtr_manager.h"
#include "transfer/responder/kivdtr_source_supplier.h"
#include "transfer/session/kivdt_session_driver.h"
#include "transfer/session/kivdt_session_negotiation_intercepter.h"
#include "transfer/session/kivp_session_responder.h"

namespace {

using _kiv::driver::KivdStringConverter;
using _kiv::driver::transfer::KivdtResponder_;
using _kiv::driver::transfer::KivdtResponderStatistics;
using _kiv::driver::transfer::responder::KivdtrDirectory;
using _kiv::driver::transfer::responder::KivdtrManager;
using _kiv::driver::transfer::responder::KivdtrSourceSupplier;
using _kiv::driver::transfer::session::KivdtSessionDriver;
using _kiv::driver::transfer::session::KivpSessionResponder_;
using namespace _kiv::proto::msg;
using kivdti_test::Node;
using Copy = Node::COPY_MODE_TYPE;

// The receiving half with its steps apart: made without loading, so a test can let a request
// wait and end the load at a moment of its choosing.
class Half : public KivdtResponder_ {
public:
    // The driver stays with the caller until _load has succeeded, so a test lets go of its own
    // pointer only after that call.
    explicit Half(KivdtSessionDriver* sessionDriver) : KivdtResponder_(sessionDriver) {}
    using KivdtResponder_::_getManager;
    using KivdtResponder_::_load;
};

// A synthetic clock that runs an action at one of its sleeps.
class SleepHookClock : public kiv_testing::KivpSyntheticClock {
public:
    // The count goes up before it is compared, so with at = 20 the action runs inside the
    // twentieth sleep, on the thread that is waiting. With at left at 0 it does not run, since the
    // first sleep already makes the count 1, and the clock just counts.
    void sleep(long long microseconds) override {
        KivpSyntheticClock::sleep(microseconds);
        if (++count == at && action) {
            action();
        }
    }
    int count = 0;
    int at = 0;
    std::function<void()> action;
};

// What the adapter sends a file request's peer: sequence and reason of each file response.
std::vector<std::pair<uint32_t, uint16_t>> answers(KivpSessionResponder_& adapter) {
    // The flush comes before the first nextMessage, and the loop then takes messages until none
    // comes. A call therefore returns what has gathered since the previous one and leaves nothing
    // behind for the next comparison.
    adapter.flushFileResponses();
    std::vector<std::pair<uint32_t, uint16_t>> found;
    for (;;) {
        // Set to null anew in each round, because a null pointer after the call is what ends the
        // loop.
        KivpFileResponseMessage* message = nullptr;
        adapter.nextMessage(&message, nullptr, nullptr, nullptr);
        if (message == nullptr) {
            return found;
        }
        // The message handed out belongs to the caller, so it is deleted once its answers have
        // been copied.
        std::unique_ptr<KivpFileResponseMessage> owned(message);
        // The adapter may send one answer by itself or several in one message. Both forms go into
        // the same flat list in sending order, so the tests do not depend on how the answers were
        // packed.
        if (auto* single = dynamic_cast<KivpSingleFileResponseMessage*>(message)) {
            found.emplace_back(single->getFileSequence(), single->getErrorReason());
        } else if (auto* multiple = dynamic_cast<KivpMultipleFileResponseMessage*>(message)) {
            multiple->resetIterator();
            while (multiple->hasNext()) {
                multiple->next();
                found.emplace_back(multiple->getFileSequence(), multiple->getErrorReason());
            }
        }
    }
}

// A pull: the client is the receiving side, over a negotiated session whose driver the half
// takes.
class KivdtResponderTest : public kiv_testing::TempDirTest {
protected:
    // The negotiated session a half is loaded over.
    struct Pull {
        // Declared first and so destroyed last: the intercepter and the spare handler were created
        // with pointers to the client's properties held in here, and they go before it.
        kivdt_test::Peers peers;
        std::unique_ptr<kivdt_test::Handler> spare;
        std::unique_ptr<::_kiv::driver::transfer::session::KivdtSessionNegotiationIntercepter> intercepter;
    };

    // The table tests also call this by hand between two cases, after putting in a fresh node, so
    // it has to restore each setting that a case relies on.
    void SetUp() override {
        destination = tmp.file("D");
        // A sibling of the destination. Tests check afterwards that no refused name, and no name
        // leading through a link, left anything in it.
        outside = tmp.file("outside");
        std::filesystem::create_directories(destination);
        std::filesystem::create_directories(outside);
        node.setSrcHost("server");
        node.setDestination(destination);
    }
    // The half goes first, while the session it uses still exists. A driver is left here only when
    // no half took it over, and then its adapter has to be deleted through it before the driver
    // itself goes. The negotiated session goes last. Each step checks for null or tolerates it, so
    // the call also works when nothing was loaded or a test has already deleted the half.
    void TearDown() override {
        if (half) {
            // When the test has already aborted the half, this reason is ignored, because only the
            // first one counts. The unload follows in either case, also for a half whose threads
            // were not started.
            half->abort(0xFFFE, false);
            half->unload();
            half.reset();
        }
        if (driver) {
            delete driver->getResponder();
            driver.reset();
        }
        pull.reset();
    }

    // Negotiates with the node's settings as they stand; one source unless the test added some.
    void negotiate() {
        if (node.getNumberOfSources() == 0) {
            node.addSource("/src/f");
        }
        pull = std::make_unique<Pull>();
        kivdt_test::Peers& peers = pull->peers;
        peers.client.version(kivdt_test::V2_3);
        peers.server.version(kivdt_test::V2_3);
        peers.build(node, nullptr);
        // A fatal assertion leaves only the function it stands in. The wrapper here, and those
        // around negotiate and load, stop the callers too, which would otherwise go on with a null
        // driver.
        ASSERT_NO_FATAL_FAILURE(peers.run());
        peers.client.session.addPrimaryChannel(new kivdti_test::PrimaryChannel);
        pull->spare.reset(kivdt_test::Handler::createInstanceAsSession(false, &peers.client.properties, node, nullptr,
                                                                       nullptr));
        pull->intercepter.reset(::_kiv::driver::transfer::session::KivdtSessionNegotiationIntercepter::createInstance(
            &peers.client.properties, pull->spare.get(), node, nullptr));
        pull->intercepter->setSessionHandler(&peers.client.session);
        driver.reset(KivdtSessionDriver::createInstance(pull->intercepter.get(), peers.client.handler.get(),
                                                        &peers.client.properties, false, false, true, nullptr));
        ASSERT_NE(driver->getResponder(), nullptr);
    }
    // Negotiates and loads; the half owns the session driver afterwards.
    void load() {
        ASSERT_NO_FATAL_FAILURE(negotiate());
        // Fetched while the fixture still holds the driver, since driver is empty after the
        // release below.
        adapter = driver->getResponder();
        half = std::make_unique<Half>(driver.get());
        half->_load(properties, &converter);
        // Released only after _load has returned. Had it thrown, the half would not own the
        // driver, and the fixture would still have to delete it. The plain pointer is kept for
        // tests that hand the driver to a supplier of their own.
        sessionDriver = driver.release();
    }
    KivdtrManager& manager() { return half->_getManager(); }

    // Sends a pre-confirm request without link target, digest or attributes record. The name's
    // length is taken from the string, so a name with a zero byte inside arrives whole.
    void preConfirm(uint32_t sequence, const std::string& specifier, bool indicatesFile = true,
                    bool indicatesPath = true, uint64_t length = 4) {
        std::vector<KivdtrDirectory*> directories;
        half->notifyFileRequest(sequence, 0, true, false, false, '/', static_cast<uint16_t>(specifier.size()),
                                reinterpret_cast<const uint8_t*>(specifier.data()), 0, nullptr, indicatesFile, false,
                                false, false, false, indicatesPath, true, 0, 0, nullptr, length, 0, 0, nullptr, false,
                                0, false, directories, false, false, false, 0);
    }
    void confirm(uint32_t sequence) {
        std::vector<KivdtrDirectory*> directories;
        half->notifyFileRequest(sequence, 0, false, true, false, '/', 1, reinterpret_cast<const uint8_t*>("f"), 0,
                                nullptr, true, false, false, false, false, true, true, 0, 0, nullptr, 0, 0, 0, nullptr,
                                false, 0, false, directories, false, false, false, 0);
    }
    // The path sent is f whatever the entry is called: aborting request 1, bound as "one", still
    // ends that entry, because the sequence alone picks it.
    void abortFile(uint32_t sequence, uint16_t code) {
        std::vector<KivdtrDirectory*> directories;
        half->notifyFileRequest(sequence, 0, false, false, true, '/', 1, reinterpret_cast<const uint8_t*>("f"), 0,
                                nullptr, true, false, false, false, false, true, true, 0, 0, nullptr, 0, 0, 0, nullptr,
                                false, 0, false, directories, false, false, false, code);
    }
    // A missing entry comes back as a marker string and not as a failure, so a refused request can
    // be checked with the same comparison as a placed one.
    std::string pathOf(uint32_t sequence) {
        auto* entry = manager().queryFile(sequence);
        return entry == nullptr ? std::string("<none>") : entry->getPath();
    }

    std::unique_ptr<Pull> pull;
    std::unique_ptr<KivdtSessionDriver> driver;
    Node node;
    _kiv::node::KivnProperties properties;
    KivdStringConverter converter {"UTF-8", 65001};
    std::string destination;
    std::string outside;
    // Neither this pointer nor sessionDriver owns anything. After a load both objects belong to
    // the half, so the pointers must not be used once the half has been deleted.
    KivpSessionResponder_* adapter = nullptr;
    KivdtSessionDriver* sessionDriver = nullptr;
    // The last member, so it would be destroyed before the properties, the converter and the
    // session it was loaded with even if TearDown had not deleted it.
    std::unique_ptr<Half> half;
};

TEST_F(KivdtResponderTest, OptionalModulesFollowTheSettings) {
    struct Case {
        const char* name;
        std::function<void(Node&)> settings;
        // One flag, deletion, stands for three modules that come and go together: the finder, the
        // sync requester and the sync deleter.
        bool digest, deletion, supplier;
    };
    const Case cases[] = {
        {"a plain copy: writer and file responder only", [](Node&) {}, false, false, false},
        {"strict difference digests existing files", [](Node& n) { n.setCopyMode(Copy::DIFF_STRICT); }, true, false,
         false},
        {"sync copy mode walks and deletes", [](Node& n) { n.setCopyMode(Copy::SYNC); }, false, true, false},
        {"sync-ex with checksums", [](Node& n) {
             n.setSyncEx(true);
             n.setSyncExUseChecksum(true);
         },
         true, false, false},
        {"sync-ex deleting extraneous files", [](Node& n) {
             n.setSyncEx(true);
             n.setSyncExDeleteExtraneousFromDestination(true);
         },
         false, true, false},
        {"sources that did not fit the negotiation", [](Node& n) {
             // Ten names of 4004 characters and thirty of 4005 make 160,190 characters, more than
             // the negotiation carries. Names are left over, and the set-up makes a supplier to
             // send them. As the node now has sources, negotiate does not add its default one.
             for (int i = 0; i < 40; ++i) {
                 n.addSource("/s" + std::to_string(i) + "/" + std::string(4000, 'x'));
             }
         },
         false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The framework has already run SetUp before the test body, so each case first undoes that
        // or the case before it. The fresh node keeps the settings of one case from reaching the
        // next.
        TearDown();
        node = Node();
        SetUp();
        c.settings(node);
        ASSERT_NO_FATAL_FAILURE(load());
        EXPECT_EQ(half->hasFileDigestCalculator(), c.digest);
        EXPECT_EQ(half->hasFileFinder(), c.deletion);
        EXPECT_EQ(half->hasFileSyncRequester(), c.deletion);
        EXPECT_EQ(half->hasFileSyncDeleter(), c.deletion);
        EXPECT_EQ(half->hasSourceSupplier(), c.supplier);
        EXPECT_TRUE(manager().isLoaded());
        EXPECT_TRUE(half->isPerforming());
        // The threads start and stop in order without the peer doing anything.
        half->start();
        EXPECT_TRUE(half->abort(0xFFFE, true));
        EXPECT_FALSE(half->abort(0xA001, false)) << "only the first reason counts";
        half->unload();
        EXPECT_TRUE(manager().isUnloaded());
        // Deleted here, after its unload, so that the TearDown at the top of the next case does
        // not abort and unload it a second time.
        half.reset();
    }
}

TEST_F(KivdtResponderTest, FileRequestsLandUnderTheDestination) {
    struct Case {
        const char* name;
        std::string destination;  // relative to the temporary directory
        bool makeDirectory;
        std::string specifier;
        // With indicatesPath set, the specifier is joined below the destination, so a/b lands at
        // D/a/b. Without it the name was sent by itself and the destination decides: f lands at
        // D/f because D is a directory, at E because nothing is there yet, and at G/f because the
        // destination is written with a trailing slash.
        bool indicatesFile, indicatesPath;
        std::string expected;  // relative to the temporary directory
    };
    const Case cases[] = {
        {"an entry of a tree", "D", true, "a/b", true, true, "D/a/b"},
        {"a leading ./ and a trailing / go", "D", true, "./a/b/", false, true, "D/a/b"},
        {"the transfer's root is the destination itself", "D", true, "./", false, true, "D"},
        {"a single file onto an existing directory lands inside it", "D", true, "f", true, false, "D/f"},
        {"a single file onto a missing path takes the destination's name", "E", false, "f", true, false, "E"},
        {"a single file onto a missing path ending in / lands inside it", "G/", false, "f", true, false, "G/f"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        node = Node();
        SetUp();
        // Has to come after SetUp, which puts the destination back to D, and before load, which
        // negotiates with the node as it stands at that moment.
        node.setDestination(tmp.file(c.destination));
        ASSERT_NO_FATAL_FAILURE(load());
        preConfirm(7, c.specifier, c.indicatesFile, c.indicatesPath);
        EXPECT_EQ(pathOf(7), tmp.file(c.expected));
    }
}

TEST_F(KivdtResponderTest, ARequestLookedAtAheadLandsWhereItWouldAlone) {
    // The helper composes a destination before the request's own turn; where it did, the turn
    // takes that. Either way the entry must land, or be refused, as a request notified alone.
    struct Row {
        std::string specifier;
        bool indicatesFile, indicatesLink, indicatesPath;
        std::string expected;  // below the destination; empty: the destination itself; "-": refused
    };
    struct Case {
        const char* name;
        std::string destination;  // relative to the temporary directory
        bool makeDirectory;
        std::vector<Row> rows;
    };
    // Refused rows stand between accepted ones on purpose. The helper keeps a look for accepted
    // destinations only, so the half has to match its work to the right request even when the one
    // before has none. In the second case the same kind of entry, a link, takes the destination's
    // own path when it is named alone and lands below it as /m when indicatesPath is set.
    const Case cases[] = {
        {"onto an existing directory", "D", true,
         {{"a/b", true, false, true, "/a/b"},
          {"./c/", false, false, true, "/c"},
          {"l", false, true, false, "/l"},
          {"../x", true, false, true, "-"},
          {"f", true, false, false, "/f"},
          {"./", false, false, true, ""}}},
        {"onto a missing path: a link named alone takes the destination's name", "E", false,
         {{"l", false, true, false, ""},
          {"a/b", true, false, true, "/a/b"},
          {"a//../../y", true, false, true, "-"},
          {"m", false, true, true, "/m"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        node = Node();
        SetUp();
        const std::string root = tmp.file(c.destination);
        // Removing a path that does not exist is no error here, so the case starts with a missing
        // destination either way.
        if (!c.makeDirectory) {
            std::filesystem::remove_all(root);
        }
        node.setDestination(root);
        ASSERT_NO_FATAL_FAILURE(load());
        // Runs on through all the rounds. Entries of earlier rounds would otherwise share their
        // numbers with new ones, and pathOf could report an old entry in place of the one just
        // sent.
        uint32_t sequence = 1;
        // Many rounds, so that the helper is ahead of some turns and behind others.
        for (int round = 0; round < 40; ++round) {
            std::vector<KivdtResponder_::AheadRequest> requests;
            for (const Row& row : c.rows) {
                KivdtResponder_::AheadRequest request;
                // The helper composes the destination from these fields, so they must equal what
                // the request passes when its turn comes. Whether the entry is a link is not among
                // them.
                request.path = row.specifier;
                request.indicatesFile = row.indicatesFile;
                request.indicatesPath = row.indicatesPath;
                requests.push_back(std::move(request));
            }
            // Of every four rounds three are handed over and one is not: 0, 1 and 2 are looked at
            // ahead, 3 is not, 4 is again. That makes 30 rounds with the helper and 10 without,
            // and a round without it must not pick up looks left from the round before.
            const bool ahead = round % 4 != 3;
            if (ahead) {
                half->lookAhead(std::move(requests));
            }
            std::vector<std::pair<uint32_t, uint16_t>> refused;
            for (const Row& row : c.rows) {
                SCOPED_TRACE(row.specifier + (ahead ? " (looked at ahead)" : " (alone)"));
                const uint32_t s = sequence++;
                std::vector<KivdtrDirectory*> directories;
                // Called directly because the fixture's preConfirm has no argument for a link.
                half->notifyFileRequest(s, 0, true, false, false, '/', static_cast<uint16_t>(row.specifier.size()),
                                        reinterpret_cast<const uint8_t*>(row.specifier.data()), 0, nullptr,
                                        row.indicatesFile, false, row.indicatesLink, false, false, row.indicatesPath,
                                        true, 0, 0, nullptr, 0, 0, 0, nullptr, false, 0, false, directories, false,
                                        false, false, 0);
                if (row.expected == "-") {
                    refused.emplace_back(s, 0xA003);
                    EXPECT_EQ(pathOf(s), "<none>");
                } else {
                    EXPECT_EQ(pathOf(s), root + row.expected);
                }
            }
            // Called in rounds without a lookAhead as well, so it has to do no harm when there is
            // nothing to end. It comes after the last request of the round, since the helper then
            // stops looking at them.
            half->endLookAhead();
            // The refusals were collected in sending order, so this checks their order too, and
            // that a request that was placed got no answer yet.
            EXPECT_EQ(answers(*adapter), refused);
        }
    }
}

TEST_F(KivdtResponderTest, EveryFormOfAReceivedNameIsPlacedOrRefusedAsItsOwnTurnWould) {
    // Each received form, placed in a tree or named alone, alone and looked at ahead: where it
    // lands and under which specifier, or that it is refused (answered, no entry, one record line
    // with the path it would have had).
    struct Row {
        std::string received;
        bool indicatesFile, indicatesPath;
        bool refused;
        std::string path;       // below the destination ("" the destination itself); refused: as recorded
        std::string specifier;  // the entry's, when placed
    };
    // One leading "./", one trailing slash and one leading slash are taken off before the joining.
    // So "//x" becomes "/x", which would give destination//x and is refused, while "/x" becomes x
    // and is placed. Only whole components count: "..." and "..c" are ordinary names. A ".." is
    // not worked out against the component before it, so "a/.." is refused although it would lead
    // back to the destination.
    const Row rows[] = {
        {"a/b", true, true, false, "/a/b", "a/b"},
        {"./a/b/", false, true, false, "/a/b", "a/b"},
        {"a/.", false, true, false, "/a", "a"},
        {"/x", true, true, false, "/x", "x"},
        {"...", true, true, false, "/...", "..."},
        {"a b/..c", true, true, false, "/a b/..c", "a b/..c"},
        {".", false, true, false, "", "."},
        {"./", false, true, false, "", "."},
        {"/", false, true, false, "", ""},
        {"", false, true, false, "", ""},
        {"f", true, false, false, "/f", "f"},
        {"./f", true, false, false, "/f", "f"},
        {"..", false, true, true, "/..", ""},
        {"./..", false, true, true, "/..", ""},
        {"../x", true, true, true, "/../x", ""},
        {"a/../../x", true, true, true, "/a/../../x", ""},
        {"a/..", false, true, true, "/a/..", ""},
        {"a/./b", true, true, true, "/a/./b", ""},
        {"a//b", true, true, true, "/a//b", ""},
        {"//x", true, true, true, "//x", ""},
        {"./../x", true, false, true, "/../x", ""},
        {"../x", true, false, true, "/../x", ""},
        {std::string("a\0b", 3), true, true, true, "/a", ""},
    };
    ASSERT_NO_FATAL_FAILURE(load());
    kivdtr_test::RecordingOutputListener output;
    half->setOutputListener(&output);
    // The second pass goes on counting: its 23 rows are requests 24 to 46, so no number is used
    // twice on the same half.
    uint32_t sequence = 1;
    for (const bool ahead : {false, true}) {
        std::vector<KivdtResponder_::AheadRequest> requests;
        for (const Row& row : rows) {
            KivdtResponder_::AheadRequest request;
            request.path = row.received;
            request.indicatesFile = row.indicatesFile;
            request.indicatesPath = row.indicatesPath;
            requests.push_back(std::move(request));
        }
        if (ahead) {
            half->lookAhead(std::move(requests));
        }
        std::vector<std::pair<uint32_t, uint16_t>> refused;
        for (const Row& row : rows) {
            SCOPED_TRACE(row.received + (ahead ? " (looked at ahead)" : " (alone)"));
            const uint32_t s = sequence++;
            // Cleared before each request, so the comparisons below see the lines of this row
            // alone.
            output.clear();
            preConfirm(s, row.received, row.indicatesFile, row.indicatesPath);
            // A refusal shows in three places: an answer to the peer, no entry in the manager, and
            // one output line. For the name with a zero byte that line ends after /a, because the
            // recorded path stops at the zero.
            if (row.refused) {
                refused.emplace_back(s, 0xA003);
                EXPECT_EQ(pathOf(s), "<none>");
                // The output line gives the sequence in upper-case hexadecimal without padding.
                // The first refused row is request 13 and appears as D; in the second pass it is
                // request 36 and appears as 24.
                char hex[16];
                std::snprintf(hex, sizeof(hex), "%X", s);
                EXPECT_EQ(output.lines(),
                          std::vector<std::string> {"rejected NG A003 " + std::string(hex) + " " + destination + row.path});
                continue;
            }
            // Binding a request writes no output line; only a refusal does at this stage.
            EXPECT_EQ(output.lines(), std::vector<std::string>());
            EXPECT_EQ(pathOf(s), destination + row.path);
            const auto* entry = manager().queryFile(s);
            ASSERT_NE(entry, nullptr);
            EXPECT_EQ(entry->getSpecifier(), row.specifier);
            // The entry watches its own name: a change the tree makes there leaves its look stale.
            EXPECT_TRUE(entry->isDestinationLookCurrent());
            // Rows that land on the destination itself have no name below it to change, so they
            // are left out.
            if (!row.path.empty()) {
                const std::string at = destination + row.path;
                // The directory may already be there from an earlier row, as /a/b is when its
                // second form comes. Setting the times after it makes sure that the tree changes
                // something at the name in each case.
                manager().getTree()->mkdirs(at);
                manager().getTree()->utimens(at, nullptr);
                EXPECT_FALSE(entry->isDestinationLookCurrent());
            }
        }
        half->endLookAhead();
        EXPECT_EQ(answers(*adapter), refused);
    }
    EXPECT_EQ(manager().getReason(), 0) << "the run goes on";
    struct stat status {};
    // Joined to the destination, ../x would have named x right beside it. Its absence there and in
    // the outside directory shows that the refused names created nothing.
    EXPECT_NE(::lstat(tmp.file("x").c_str(), &status), 0);
    EXPECT_NE(::lstat((outside + "/x").c_str(), &status), 0);
}

TEST_F(KivdtResponderTest, RefusedNamesAreAnsweredAndTouchNothing) {
    ASSERT_NO_FATAL_FAILURE(load());
    // The last name is given with its length of 7, because a plain literal would end at the zero
    // byte and arrive as a harmless "a".
    const std::vector<std::string> hostile = {"../x", "a/../../x", "a/./b", "//x", std::string("a\0/../x", 7)};
    // The five refused names take 10 to 14, the name behind the link takes 15 and the last one 16.
    uint32_t sequence = 10;
    for (const std::string& name : hostile) {
        preConfirm(sequence++, name);
    }
    std::vector<std::pair<uint32_t, uint16_t>> expected;
    for (uint32_t s = 10; s < sequence; ++s) {
        expected.emplace_back(s, 0xA003);
        EXPECT_EQ(pathOf(s), "<none>") << "no entry for a refused name";
    }
    // A link planted where a directory must be is not refused while binding: the directory's own
    // entry, judged first, may still replace it, and the file is judged after it. Binding it
    // touches nothing through the link.
    ASSERT_EQ(::symlink(outside.c_str(), (destination + "/l").c_str()), 0);
    const uint32_t throughLink = sequence++;
    preConfirm(throughLink, "l/f");
    preConfirm(sequence, "fine");
    // The expected list holds the five refusals alone: the name behind the link and the fine one
    // are bound without an answer.
    EXPECT_EQ(answers(*adapter), expected);
    EXPECT_EQ(pathOf(throughLink), destination + "/l/f");
    EXPECT_EQ(pathOf(sequence), destination + "/fine");
    // Aborting one file ends that file's entry and leaves the run alone, so the manager's own
    // reason stays 0.
    abortFile(throughLink, 0xA003);
    EXPECT_EQ(manager().getReason(), 0) << "the run goes on";

    // A directory request under a refused name is dropped; a fine one is taken.
    const std::string up = "../d";
    // A directory request carries no sequence, so there is no answer to look for when it is
    // dropped. What shows the refusal is that no d appears beside the destination.
    half->notifyDirectoryRequest(false, true, 0, 0, nullptr, static_cast<uint16_t>(up.size()),
                                 reinterpret_cast<const uint8_t*>(up.data()), false);
    const std::string fine = "sub";
    half->notifyDirectoryRequest(false, true, 0, 0, nullptr, static_cast<uint16_t>(fine.size()),
                                 reinterpret_cast<const uint8_t*>(fine.data()), false);
    struct stat status {};
    // lstat looks at the name itself and does not follow it, so a link left under one of these
    // names would be found even if its target did not exist.
    EXPECT_NE(::lstat(tmp.file("d").c_str(), &status), 0);
    EXPECT_NE(::lstat((outside + "/x").c_str(), &status), 0);
    EXPECT_NE(::lstat((outside + "/f").c_str(), &status), 0);
}

TEST_F(KivdtResponderTest, ConfirmAndAbortRequests) {
    ASSERT_NO_FATAL_FAILURE(load());
    kivdtr_test::RecordingOutputListener output;
    half->setOutputListener(&output);
    confirm(99);
    EXPECT_EQ(answers(*adapter), (std::vector<std::pair<uint32_t, uint16_t>> {{99, 0x9005}}))
        << "a confirm for an unknown entry";

    preConfirm(1, "one");
    preConfirm(2, "two");
    abortFile(1, 0x2FFF);
    abortFile(2, 0xA001);
    abortFile(3, 0xA001);  // unknown: nothing
    EXPECT_EQ(output.count("completed OK 2FFF 1 "), 1u) << "skipped by the application: completed";
    EXPECT_EQ(output.count("error NG A001 2 "), 1u);
    EXPECT_EQ(output.count("error NG A001 3 "), 0u);
    // One error out of three aborts: the first was a skip and counts as completed, the third had
    // no entry to count.
    EXPECT_EQ(manager().getNumberOfFilesError(), 1u);
    // Skipped or failed, the aborted entry leaves the manager, and its sequence no longer finds
    // anything.
    EXPECT_EQ(pathOf(1), "<none>");
    EXPECT_EQ(pathOf(2), "<none>");

    std::vector<KivdtrDirectory*> directories;
    // With the pre-confirm, confirm and abort flags all false there is nothing the request could
    // mean, and the half throws instead of letting it pass in silence.
    EXPECT_THROW(half->notifyFileRequest(4, 0, false, false, false, '/', 1, reinterpret_cast<const uint8_t*>("f"), 0,
                                         nullptr, true, false, false, false, false, true, true, 0, 0, nullptr, 0, 0,
                                         0, nullptr, false, 0, false, directories, false, false, false, 0),
                 _kiv::driver::KivdException)
        << "a request of no kind";

    KivdtResponderStatistics statistics;
    half->queryStatistics(statistics);
    EXPECT_EQ(statistics.getNumberOfFilesInError(), 1u);
}

TEST_F(KivdtResponderTest, DataChunksTakeTheirBuffersAndReachTheReceiver) {
    ASSERT_NO_FATAL_FAILURE(load());
    // The file is announced with 10 bytes, and the chunks below add up to that: 6 bytes of data at
    // offset 0, a hole of 4 at offset 6, then an empty last chunk at offset 10 that states the
    // final size 10.
    preConfirm(8, "data", true, true, 10);
    // A received message: data and digest point into the receive buffer, which the chunk keeps.
    auto* message = static_cast<uint8_t*>(std::malloc(64));
    std::memset(message, 'd', 64);
    // The digest starts 8 bytes and the data 16 bytes into the one block that was allocated.
    // Neither may be freed by itself; they stay valid for as long as the chunk keeps the receive
    // buffer.
    half->notifyDataChunk(8, message, 0, 6, 0, false, 0, message + 16, 0, 2, 4, message + 8, false, 0, 0, 0,
                          nullptr, false, false);
    // A hole; then the last chunk with a file hash of an unknown algorithm, which is dropped.
    auto* holeMessage = static_cast<uint8_t*>(std::malloc(16));
    // A hole has no data pointer, yet it still arrives in a receive buffer, which passes to the
    // driver like the others.
    half->notifyDataChunk(8, holeMessage, 6, 4, 0, false, 0, nullptr, 0, 0, 0, nullptr, false, 0, 0, 0, nullptr,
                          false, true);
    // A local array, passed as a pointer to const. The file hash is not one of the buffers that
    // change hands, so the half may neither free it nor rely on it after the call.
    const uint8_t hash[4] = {1, 2, 3, 4};
    auto* finMessage = static_cast<uint8_t*>(std::malloc(16));
    half->notifyDataChunk(8, finMessage, 10, 0, 0, false, 0, nullptr, 0, 0, 0, nullptr, true, 10, 1, 4, hash,
                          false, false);
    // A chunk for no entry is answered as not found and freed.
    auto* stray = static_cast<uint8_t*>(std::malloc(16));
    // Data and receive buffer are the same pointer here, so dropping the chunk has to free the
    // block once and not once for each of them.
    half->notifyDataChunk(77, stray, 0, 4, 0, false, 0, stray, 0, 0, 0, nullptr, false, 0, 0, 0, nullptr, false,
                          false);

    KivdtResponderStatistics statistics;
    half->queryStatistics(statistics);
    // Three of the four chunks are counted, because the one without an entry does not reach the
    // receiver. The half was not started: the receiver has no thread of its own, so this counting
    // is done within notifyDataChunk.
    EXPECT_EQ(statistics.getDataChunkReceiverStatistics().getNumberOfChunks(), 3u);
    EXPECT_EQ(statistics.getPayloadBytes(), 6u) << "a hole carries no payload";
    EXPECT_EQ(answers(*adapter), (std::vector<std::pair<uint32_t, uint16_t>> {{77, 0x9005}}));
}

TEST_F(KivdtResponderTest, TheSendersAttributesReachTheEntry) {
    node.setSyncEx(true);
    node.setSyncExRsyncCompatible(true);
    ASSERT_NO_FATAL_FAILURE(load());
    const std::string source = tmp.write("source", "12345");
    // A fixed time in whole seconds, so the entry's value can be compared exactly, whatever the
    // clock says when the test runs.
    struct timespec times[2] = {{1500000000, 0}, {1500000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, source.c_str(), times, 0), 0);
    std::unique_ptr<luzo::io::LuzoFileAttributes> record(
        luzo::io::LuzoFileAttributes::createByLoadLstat(source, luzo::io::LuzoFileAttributes::FLAGS_OF_STAT));
    std::vector<KivdtrDirectory*> directories;
    const std::string name = "with-attributes";
    // The source file has 5 bytes and the fixed time, and the request repeats both as arguments of
    // its own beside the record. The values agree, so the entry must show them whichever of the
    // two it takes them from.
    half->notifyFileRequest(4, 0, true, false, false, '/', static_cast<uint16_t>(name.size()),
                            reinterpret_cast<const uint8_t*>(name.data()), 0, nullptr, true, false, false, false,
                            false, true, true, 0, 0, nullptr, 5, record->getType(),
                            static_cast<uint16_t>(record->getLength()), record->getBufferPtr(), true, 1500000000,
                            false, directories, false, false, false, 0);
    auto* entry = manager().queryFile(4);
    ASSERT_NE(entry, nullptr) << "bound, not aborted";
    EXPECT_EQ(manager().getReason(), 0);
    ASSERT_TRUE(entry->hasCounterFileStat());
    EXPECT_EQ(entry->getCounterLastModified(), 1500000000);
    EXPECT_EQ(entry->getCounterSize(), 5);
    EXPECT_TRUE(entry->hasCounterFileAttributes());

    // A device request whose record lacks the device numbers is refused.
    EXPECT_THROW(half->notifyFileRequest(5, 0, true, false, false, '/', static_cast<uint16_t>(name.size()),
                                         reinterpret_cast<const uint8_t*>(name.data()), 0, nullptr, true, false,
                                         false, true, false, true, true, 0, 0, nullptr, 5, record->getType(),
                                         static_cast<uint16_t>(record->getLength()), record->getBufferPtr(), true,
                                         1500000000, false, directories, false, false, false, 0),
                 _kiv::driver::KivdException);
}

TEST_F(KivdtResponderTest, SessionCallbacksBeforeAndAfterTheLoad) {
    // Its hook stays unset, so this clock only counts. A count of 0 further down means that no
    // call had to wait.
    SleepHookClock clock;
    ASSERT_NO_FATAL_FAILURE(negotiate());
    adapter = driver->getResponder();
    half = std::make_unique<Half>(driver.get());
    kivdtr_test::RecordingOutputListener output;
    // Before the load the completions and module notices do nothing, and do not wait.
    half->completeRequest(true);
    half->completeReset(0xA002);
    half->failReset(0xA002);
    half->notifyRequestModuleFinished(5);
    half->notifyRequestModuleFinished(2);
    EXPECT_EQ(clock.count, 0);
    half->_load(properties, &converter);
    // The half owns the driver now. If the fixture kept it as well, TearDown would delete it a
    // second time.
    sessionDriver = driver.release();
    half->setOutputListener(&output);
    EXPECT_EQ(manager().getAbortReason(), 0);
    EXPECT_EQ(manager().getReasonNotified(), 0);

    // The outcome of what the adapter sent changes nothing.
    half->completeFileResponse(1);
    half->completeFileSyncRequest(1);
    half->failFileResponse(1);
    half->failFileSyncRequest(1);
    half->failRequest(true);
    half->failReset(0xA002);
    // Without the reset mark the signal does not end the run, even though it carries a reason.
    half->notifySignal(false, 0xA001);
    EXPECT_EQ(output.lines(), std::vector<std::string>());
    // A reset from the peer ends the run with the peer's reason, once.
    half->notifySignal(true, 0xA001);
    half->completeReset(0xA002);
    EXPECT_EQ(output.count("finished failed A001"), 1u);
    // Together with the check above, this shows that the completed reset added no second finish
    // line after the one for the peer's reset.
    EXPECT_EQ(output.count("finished"), 1u);
    // Two reasons are kept apart: the one the peer's reset brought, A001, and the one from the
    // reset that this side completed, A002. The later one does not replace the earlier.
    EXPECT_EQ(manager().getReasonNotified(), 0xA001);
    EXPECT_EQ(manager().getAbortReason(), 0xA002) << "the completed reset is recorded";
    EXPECT_EQ(clock.count, 0) << "nothing waited once loaded";
}

TEST_F(KivdtResponderTest, AFullMapAsksThePeerToRetry) {
    ASSERT_NO_FATAL_FAILURE(load());
    // The working map holds entries up to a number of bytes still to come: one huge file fills it.
    preConfirm(5, "huge", true, true, 1ULL << 62);
    // The huge file was still taken, since the map was empty at that point. It is the next
    // request, of only 4 bytes, that finds no room.
    preConfirm(6, "next", true, true, 4);
    // A full map concerns this one request: it is answered and gets no entry, while the entry
    // before it and the run stay as they were.
    EXPECT_EQ(answers(*adapter), (std::vector<std::pair<uint32_t, uint16_t>> {{6, 0x9FFF}}));
    EXPECT_EQ(pathOf(5), destination + "/huge");
    EXPECT_EQ(pathOf(6), "<none>");
    EXPECT_EQ(manager().getReason(), 0) << "the run goes on";
}

TEST_F(KivdtResponderTest, RequestsWaitForTheLoad) {
    SleepHookClock clock;
    ASSERT_NO_FATAL_FAILURE(negotiate());
    adapter = driver->getResponder();
    half = std::make_unique<Half>(driver.get());
    // The load ends 2 seconds after the request came.
    clock.at = 20;
    clock.action = [&]() {
        // Runs inside the sleep of the waiting preConfirm, on the same thread. The load is
        // therefore complete when that sleep returns, and the next check of the wait lets the
        // request go on.
        half->_load(properties, &converter);
        (void)driver.release();
    };
    preConfirm(3, "late");
    // Twenty sleeps of 100,000 microseconds are the 2 seconds; a twenty-first would mean that the
    // end of the load was not noticed at once.
    EXPECT_EQ(clock.count, 20);
    EXPECT_EQ(pathOf(3), destination + "/late") << "handled right after the load";

    // Once loaded nothing waits; a sync answer without a deleter is refused.
    clock.count = 0;
    half->notifyRequestModuleFinished(5);
    half->notifyHeaderBlockSize(65536);
    // The default settings ask for no deletion, so the set-up made no sync deleter that could take
    // the response.
    EXPECT_THROW(half->notifyFileSyncResponse(1, 0), luzo::_rt::LuzoIllegalStateException);
    half->notifyTransportIntoUnavailable();
    EXPECT_EQ(manager().getAbortReason(), 0xBFFC);
    EXPECT_EQ(clock.count, 0);
}

TEST_F(KivdtResponderTest, AWaitForALoadThatNeverEndsGivesUpAfterThreeSeconds) {
    SleepHookClock clock;
    ASSERT_NO_FATAL_FAILURE(negotiate());
    // A local half, so the fixture's TearDown does not try to abort and unload one that was not
    // loaded. It is destroyed at the end of the test without touching the driver and the adapter,
    // which TearDown then deletes.
    Half unloaded(driver.get());
    unloaded.notifyRequestModuleFinished(5);
    EXPECT_EQ(clock.count, 0) << "module notices only act once loaded";
    std::vector<KivdtrDirectory*> directories;
    // Giving up the wait is not an error by itself. The request goes on and fails when it needs
    // the destination that only the set-up provides.
    EXPECT_THROW(unloaded.notifyFileRequest(1, 0, true, false, false, '/', 1, reinterpret_cast<const uint8_t*>("f"), 0,
                                            nullptr, true, false, false, false, false, true, true, 0, 0, nullptr, 0,
                                            0, 0, nullptr, false, 0, false, directories, false, false, false, 0),
                 luzo::_rt::LuzoNullPointerException)
        << "no destination without the set-up";
    // Thirty sleeps of 100,000 microseconds make 3 seconds. Comparing the whole list checks the
    // length of each step as well as their number.
    EXPECT_EQ(clock.sleeps(), std::vector<long long>(30, 100000));
    // The half never owned them.
    (void)unloaded;
}

// The names the adapter put into source requests, and whether the end of the names was among them.
struct Sent {
    std::vector<std::string> names;
    bool finished = false;
};

// Adds to what an earlier call found, unlike answers, so one Sent can gather the names of a whole
// run over many drains. Taking the requests out also gives the adapter room for more.
void drainSources(KivpSessionResponder_& adapter, Sent& sent) {
    for (;;) {
        KivpRequestMessage* request = nullptr;
        adapter.nextMessage(nullptr, nullptr, &request, nullptr);
        if (request == nullptr) {
            return;
        }
        std::unique_ptr<KivpRequestMessage> owned(request);
        for (int i = 0; i < request->getNumberOfSourcePaths(); ++i) {
            // Built from pointer and length, as the adapter's message gives them, without counting
            // on a zero byte at the end of the name.
            sent.names.emplace_back(reinterpret_cast<const char*>(request->getSourcePathPtr(i)),
                                    request->getSourcePathLength(i));
        }
        // Once seen, the end mark stays set, also when a later request comes without it.
        sent.finished = sent.finished || request->hasSourceFlags(0x80);
    }
}

TEST_F(KivdtResponderTest, SourceSupplierSendsTheRemainingNamesInOrderAndKeepsARefusedOne) {
    std::vector<std::string> sources;
    for (int i = 0; i < 40; ++i) {
        sources.push_back("/s" + std::to_string(i) + "/" + std::string(4000, 'x'));
        node.addSource(sources.back());
    }
    ASSERT_NO_FATAL_FAILURE(load());
    ASSERT_TRUE(half->hasSourceSupplier());
    // The half's own supplier is not started: this one does its work, step by step.
    KivdtrSourceSupplier supplier;
    // The supplier needs the manager, the adapter and the session driver before its first step;
    // with none of them set it refuses to work.
    EXPECT_THROW(supplier.perform(), luzo::_rt::LuzoIllegalStateException) << "unbound";
    supplier.setManager(&manager());
    supplier.setSessionResponder(adapter);
    supplier.setSessionDriver(sessionDriver);
    Sent sent;
    int refusals = 0;
    uint8_t result = 0;
    // The limit of 1000 steps keeps the test from hanging if the supplier does not finish; the
    // check of the result after the loop then fails.
    for (int step = 0; step < 1000 && result != KivdtrSourceSupplier::STATUS_FINISHED_; ++step) {
        result = supplier.perform();
        // Idle means that the adapter would not take the name just offered. The supplier keeps it,
        // and a second step without a drain must neither lose it nor send it twice. The drain
        // makes room, and the next step offers the kept name again.
        if (result == KivdtrSourceSupplier::STATUS_IDLE_) {
            ++refusals;
            EXPECT_TRUE(supplier.hasPendingSource());
            EXPECT_EQ(supplier.perform(), KivdtrSourceSupplier::STATUS_IDLE_)
                << "the kept name waits while the adapter still holds a request";
            drainSources(*adapter, sent);
        }
    }
    EXPECT_EQ(result, KivdtrSourceSupplier::STATUS_FINISHED_);
    // Picks up what was handed to the adapter after the last refusal; the loop itself drains only
    // when a step was refused.
    drainSources(*adapter, sent);
    ASSERT_GT(sent.names.size(), 0u);
    ASSERT_LT(sent.names.size(), sources.size()) << "some went with the negotiation";
    // How many names went with the negotiation is not fixed, so the list is compared with the tail
    // of the sources. If 30 had been sent here, they would have to be the last 30, from /s10 to
    // /s39.
    EXPECT_EQ(sent.names, std::vector<std::string>(sources.end() - static_cast<long>(sent.names.size()), sources.end()))
        << "each remaining name once, in order";
    // Without at least one refusal the keeping of a name would not have been tested at all.
    EXPECT_GT(refusals, 0);
    EXPECT_TRUE(sent.finished);

    // Nothing left to send: the first step sends only the end of the names.
    KivdtrSourceSupplier empty;
    empty.setManager(&manager());
    empty.setSessionResponder(adapter);
    empty.setSessionDriver(sessionDriver);
    // The names still to send are not kept in the supplier: a new one over the same session driver
    // finds them used up by the first and finishes in a single step.
    EXPECT_EQ(empty.perform(), KivdtrSourceSupplier::STATUS_FINISHED_);
    Sent end;
    drainSources(*adapter, end);
    EXPECT_TRUE(end.names.empty());
    EXPECT_TRUE(end.finished);

    KivdtrSourceSupplier aborted;
    aborted.setManager(&manager());
    aborted.setSessionResponder(adapter);
    aborted.setSessionDriver(sessionDriver);
    // The abort comes after the supplier was bound and before its first step. It then reports the
    // abort, although with no names left it would otherwise have finished.
    ASSERT_TRUE(half->abort(0xFFFE, false));
    EXPECT_EQ(aborted.perform(), KivdtrSourceSupplier::STATUS_ABORTED_);
}

}  // namespace
