/*
 * Tests the rename negotiation in three parts. The first runs two peers against each other and
 * checks that options, destination and sources arrive on the serving side. The second varies the
 * destination and the number of sources to see which abort reason both peers end with. The third
 * drives the interceptor of a lone client and inspects the Hello and the features spared for an
 * older server.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "operations/rename/session/kivd_rename_session_negotiation_intercepter.h"
#include "operations/rename/session/kivd_rename_session_operation_handler.h"
#include "testing/operations/rename/session/kivd_rename_session_test_support.h"
#include "protocol/messages/kivp_welcome_message.h"
#include "protocol/session/version/kivp_protocol_version_utility.h"
#include "runtime/kiv_system.h"
#include "testing/kivp_log_capture.h"
#include "testing/temp_dir.h"

namespace {

using namespace kivd_rename_session_test;
using ::_kiv::driver::rename::session::KivdRenameSessionNegotiationIntercepter;
using Features = ::_kiv::proto::version::KivpProtocolVersionUtility;
using kiv_testing::KivpLogCapture;
using kiv_testing::TempDir;
using Message = ::_kiv::proto::msg::KivpMessage;

// Force, interactive and no-overwrite. The session word is masked with these, so its other bits
// cannot disturb a comparison.
constexpr uint32_t RENAME_BITS = 0x1 | 0x2 | 0x4;

// Both peers have to reach the same result. A refusal also ends the negotiation, so isNegotiated
// is expected even where established is false.
void expectOutcome(Peers& peers, bool established, uint16_t reason) {
    for (Handler* handler : {peers.client.handler.get(), peers.server.handler.get()}) {
        // The serving side is the initiator in the driver layer, which is why isInitiator selects
        // that label.
        SCOPED_TRACE(handler->isInitiator() ? "serving side" : "client");
        EXPECT_TRUE(handler->isNegotiated());
        EXPECT_EQ(handler->isEstablished(), established);
        EXPECT_EQ(handler->getNegotiationFailureReason(), reason);
    }
}

TEST(KivdRenameSessionOperationHandlerTest, EachOptionTravelsAsItsOwnBitOfTheSessionWord) {
    struct Case {
        bool force, interactive, noOverwrite;
        uint32_t bits;
    };
    const Case cases[] = {
        {true, false, false, 0x1}, {false, true, false, 0x2}, {false, false, true, 0x4}, {true, true, true, 0x7},
        {false, false, false, 0x0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        Peers peers;
        Node node;
        node.setForce(c.force);
        node.setInteractive(c.interactive);
        node.setNoOverwrite(c.noOverwrite);
        node.setDestination("dest");
        node.addSource("a");
        peers.build(node);
        // The client's bits are in its session word as soon as the peers are built, before any
        // message is exchanged.
        EXPECT_EQ(peers.client.properties.getOptionsAsInt() & RENAME_BITS, c.bits);
        EXPECT_EQ(peers.server.properties.getOptionsAsInt() & RENAME_BITS, 0U) << "cleared until the Hello comes";
        ASSERT_NO_FATAL_FAILURE(peers.run());
        const Handler& server = *peers.server.handler;
        EXPECT_EQ(server.isForce(), c.force);
        EXPECT_EQ(server.isInteractive(), c.interactive);
        EXPECT_EQ(server.isNoOverwrite(), c.noOverwrite);
        EXPECT_EQ(server.getDestination(), "dest");
        ASSERT_EQ(server.getNumberOfSources(), 1);
        EXPECT_EQ(server.getSource(0), "a");
        expectOutcome(peers, true, 0);
    }
}

TEST(KivdRenameSessionOperationHandlerTest, WithoutASourceTheDestinationIsNotCheckedAndTheOperationDoesNotRun) {
    Peers peers;
    // The handler reads the areas from the session properties, so the area is loaded there from
    // the serving node before the peers are built.
    peers.serving.addDocumentRootProperty("area", false, peers.tree.path(), 4, false, true, true, true, true);
    peers.server.properties.loadResponderNodeProperties(peers.serving);
    Node node;
    // Outside the area: a check would have refused it.
    node.setDestination("/nowhere/at/all");
    peers.build(node);
    KivpLogCapture log;
    ASSERT_NO_FATAL_FAILURE(peers.run());
    EXPECT_TRUE(log.contains("No available input was set for rename."));
    // Not established with reason 0 means nothing was refused and there is nothing to run. Had the
    // path been checked, a reason such as the 0xAFFE of the destination cases below would stand
    // here.
    EXPECT_EQ(peers.responseReceived->getAbortReason(), 0);
    expectOutcome(peers, false, 0);
}

// Sets up an area holding a file, a directory and a link to that directory, with a similar tree
// beside it that lies outside the area.
class KivdRenameSessionDestination : public ::testing::Test {
protected:
    void SetUp() override {
        area = tree.file("area");
        tree.write("area/file", "x");
        tree.write("area/dir/x", "x");
        tree.write("outside/file", "x");
        tree.write("outside/dir/x", "x");
        ASSERT_EQ(::symlink(tree.file("area/dir").c_str(), tree.file("area/dirlink").c_str()), 0);
    }

    // Negotiates one rename and returns its peers. The fixture owns them and the next call
    // replaces them, so an earlier reference must not be used after that. The sources s0, s1 and
    // so on are never created on disk: the destination check needs only their number.
    Peers& run(const std::string& destination, int sources, bool withArea = true) {
        peers = std::make_unique<Peers>();
        if (withArea) {
            peers->serving.addDocumentRootProperty("area", false, area, 4, false, true, true, true, true);
            peers->server.properties.loadResponderNodeProperties(peers->serving);
        }
        // Relative destinations resolve against this directory on the serving side: "dir" means
        // area/dir, and "../outside/missing" leaves the area.
        peers->server.properties.setWorkingDirectory(area);
        Node node;
        node.setDestination(destination);
        for (int i = 0; i < sources; ++i) {
            node.addSource("s" + std::to_string(i));
        }
        peers->build(node);
        peers->run();
        return *peers;
    }

    TempDir tree;
    std::string area;
    std::unique_ptr<Peers> peers;
};

TEST_F(KivdRenameSessionDestination, TheDestinationIsCheckedInsideTheAreaBeforeTheAnswer) {
    struct Case {
        std::string destination;
        int sources;
        uint16_t reason;
    };
    const std::string outside = tree.file("outside");
    // Two sources need an existing directory, so "file" is refused as not a directory (0xA00A) and
    // "missing" as not found (0xA001). A single source may take either as its new name, so both
    // pass. Outside the area the reason is 0xAFFE whether the path is missing, a file or a
    // directory, so the answer does not tell the client what exists there.
    const Case cases[] = {
        {"dir", 2, 0},
        {"dirlink", 2, 0},
        {"file", 2, 0xA00A},
        {"missing", 2, 0xA001},
        {"missing", 1, 0},
        {"file", 1, 0},
        {outside + "/missing", 1, 0xAFFE},
        {outside + "/file", 1, 0xAFFE},
        {outside + "/dir", 2, 0xAFFE},
        {"../outside/missing", 2, 0xAFFE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.destination + " sources=" + std::to_string(c.sources));
        Peers& p = run(c.destination, c.sources);
        EXPECT_EQ(p.responseReceived->getAbortReason(), c.reason);
        expectOutcome(p, c.reason == 0, c.reason);
    }
}

// The same destination with two sources is refused with 0xAFFE above, where an area is set. It is
// a real directory, so it can also take two sources.
TEST_F(KivdRenameSessionDestination, WithoutAreasEveryPathPasses) {
    Peers& p = run(tree.file("outside/dir"), 2, false);
    expectOutcome(p, true, 0);
}

// ---- the interceptor

class RecordingIntercepter : public KivdRenameSessionNegotiationIntercepter {
public:
    using KivdRenameSessionNegotiationIntercepter::KivdRenameSessionNegotiationIntercepter;
    std::set<int> unsupported;

protected:
    // The real override runs first, so the copy holds rename's own entry as well as those already
    // in the set. Entries added after this hook returns are not in it.
    void _onOverrideOperationFeatures(Properties* properties, Message* message, std::set<int>& set,
                                      uint8_t peerVersion) override {
        KivdRenameSessionNegotiationIntercepter::_onOverrideOperationFeatures(properties, message, set, peerVersion);
        unsupported = set;
    }
};

// A client with no server behind it. The constructor takes it past the Welcome, and hello() then
// yields the message that follows.
struct Client {
    Client(const Node& node, uint8_t peerVersion) : session(false) {
        properties()->setPeerProtocolVersion(peerVersion);
        handler.reset(Handler::createInstanceAsSession(properties(), nullptr, nullptr, node, nullptr, nullptr));
        intercepter = std::make_unique<RecordingIntercepter>(properties(), handler.get(), node, nullptr);
        intercepter->setSessionHandler(&session);
        properties()->setCharacterTransferEncoding(65001);
        std::unique_ptr<::_kiv::proto::msg::KivpWelcomeMessage> welcome(
            ::_kiv::proto::msg::KivpWelcomeMessage::createInstance(true));
        intercepter->onNotified(properties(), 1, welcome.get(), false);
    }
    KivpSessionProperties* properties() { return session.getProperties(); }
    std::unique_ptr<Hello> hello() {
        // The message starts at V4_0 with the session's own option word, so a lower version or a
        // changed option afterwards shows up in the tests.
        std::unique_ptr<Hello> built(Hello::createInstance(true));
        built->setProtocolVersion(V4_0);
        built->setOptions(properties()->getOptionsAsInt());
        intercepter->onNextMessage(properties(), 1, built.get(), true);
        return carried(*built);
    }

    // Declared first and therefore destroyed last: the handler and the interceptor are given
    // pointers to the session or its properties.
    EstablishedSession session;
    std::unique_ptr<Handler> handler;
    std::unique_ptr<RecordingIntercepter> intercepter;
};

// Scans upwards and keeps the last version that lacks the feature: if 0 to 5 lack it and 6 has it,
// the result is 5. The result is also 0 when no version lacks it, so a caller should check that
// the feature was really spared.
uint8_t newestWithout(int feature) {
    uint8_t found = 0;
    for (int v = 0; v <= V4_0; ++v) {
        if (!Features::isSupported(feature, static_cast<uint8_t>(v))) {
            found = static_cast<uint8_t>(v);
        }
    }
    return found;
}

class KivdRenameSessionIntercepterTest : public ::testing::Test {
protected:
    void SetUp() override { _kiv::_rt::KivSystem::setHostEncoding("UTF8"); }
};

TEST_F(KivdRenameSessionIntercepterTest, AServerWithoutKeepingRelativeTargetsIsAlwaysSparedThatFeature) {
    Node node;
    node.setDestination("dest");
    // Neither the relative source nor the force option may keep the feature from being spared.
    node.addSource("relative/a");
    node.setForce(true);
    const uint8_t older = newestWithout(Features::FEATURE_SYMLINK_KEEP_TARGET_RELATIVE_);
    Client client(node, older);
    KivpLogCapture log;
    std::unique_ptr<Hello> hello = client.hello();
    EXPECT_EQ(client.intercepter->unsupported.count(Features::FEATURE_SYMLINK_KEEP_TARGET_RELATIVE_), 1U);
    // Nothing of the interceptor's own in the Hello: only the session's word.
    EXPECT_EQ(hello->getOptions(), client.properties()->getOptionsAsInt());
    EXPECT_EQ(hello->getOptions() & RENAME_BITS, 0x1U);
    const std::string head = "on_next_msg_after_welcome_override_proto_ver done (serv_proto_ver=";
    // Without this flag the loop would pass silently if the log line were never written.
    bool done = false;
    for (const std::string& line : log.taken()) {
        const size_t at = line.find("num_to_remove=");
        if (line.find(head) != std::string::npos && at != std::string::npos) {
            done = true;
            // The searched text is 14 characters long, so at + 14 is the first digit, and stoul
            // stops at the first character that is no digit. The logged count may be larger than
            // the recorded set, which was copied inside the hook.
            EXPECT_GE(std::stoul(line.substr(at + 14)), client.intercepter->unsupported.size()) << line;
        }
    }
    EXPECT_TRUE(done);
}

TEST_F(KivdRenameSessionIntercepterTest, AServerLackingEveryFeatureIsSparedAllThirteen) {
    Node node;
    node.setDestination("dest");
    node.addSource("/a");
    Client client(node, 0x00);
    std::unique_ptr<Hello> hello = client.hello();
    EXPECT_EQ(client.intercepter->unsupported.size(), 13U);
    // Sparing features also has to lower the version the Hello announces, which hello() set to
    // V4_0.
    EXPECT_LT(hello->getProtocolVersion(), V4_0);
}

}  // namespace
