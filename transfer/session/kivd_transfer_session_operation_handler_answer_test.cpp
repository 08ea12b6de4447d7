/*
 * Runs a client and a serving handler against each other in memory and checks what the client's
 * handler holds after the answer to its request. Each test fills a Node with settings, builds a
 * Peers pair from it, and either lets run() do the whole exchange or steps through hello() and
 * request() to deliver the response itself. Results are read from the two handlers, from the
 * request as the server received it, and from captured log and terminal text. Captures are created
 * before the exchange they watch, and the terminal text is read after finish().
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocol/messages/kivp_exception.h"
#include "testing/kiv_terminal_capture.h"
#include "testing/kivp_log_capture.h"
#include "testing/transfer/session/kivd_transfer_session_operation_handler_test_support.h"
#include "transfer/session/kivd_transfer_session_operation_handler.h"

namespace {

using namespace kivdt_test;

// A push: only the destination host is set, so the client holds the source and the server
// receives. The pull case further down builds its own Node with a source host instead.
Node pushing() {
    Node node;
    node.setDstHost("server");
    node.addSource("/etc/hostname");
    node.setDestination("/tmp");
    return node;
}

// Matches a substring anywhere in the output, so a fragment such as "different size" is enough to
// prove that a whole family of messages is absent.
bool printed(const std::string& out, const char* line) { return out.find(line) != std::string::npos; }

// The client asks for every feature here, but both sides speak V1_3, where the Sync-Ex options are
// not exchanged. Each setting must then fall back on the client with its own terminal line, while
// the session is still established.
TEST(KivdTransferSessionAnswer, AServingSideWithoutSyncExOptionsTurnsTheFeaturesDownOnTheClient) {
    Node node = pushing();
    node.setFileIOExtensionDirect(true);
    node.setFileIOExtensionLocalAlignment(4096);
    node.setFileIOExtensionRemoteAlignment(512);
    node.setFileIOExtensionAsyncLinux(true);
    node.setFileIOExtensionAsyncGetEventsTimeout(5);
    node.setSyncExSparse(true);
    node.setSkipKivFile(true);
    Peers peers;
    peers.client.version(V1_3);
    peers.server.version(V1_3);
    peers.build(node);

    // Log lines go to the capture, so that the terminal holds only the terminal's lines.
    kiv_testing::KivpLogCapture log;
    kiv_testing::TerminalCapture terminal;
    // A fatal assertion inside a helper leaves only that helper. This wrapper ends the test as
    // well, so the checks below do not read handlers from a half-finished exchange.
    ASSERT_NO_FATAL_FAILURE(peers.run());
    terminal.finish();
    EXPECT_TRUE(log.contains("Skip exchange of options for Sync-Ex due to protocol version incompatibility."));
    for (const char* line : {
             "Direct I/O will be disabled since the server dose not support this function.",
             "Linux asyncLinux I/O will be disabled since the server dose not support this function.",
             "Transfer being aware of sparse files will be disabled from the server response.",
             "Skipping files such as .kiv.out will be disabled since the server dose not support this function.",
             "Local alignment on extension I/O will be disabled or changed from the server response.",
             "Remote alignment on extension I/O will be disabled or changed from the server response.",
             "Asynchronous get events timeout on extension I/O will be disabled or changed from the server response.",
         }) {
        // The streamed line names the missing message, since the loop would otherwise report the
        // same expression for each of them.
        EXPECT_TRUE(printed(terminal.out, line)) << line;
    }
    // None of these decides which files go: the transfer runs without them.
    EXPECT_FALSE(printed(terminal.out, "Skip exchange of options for Sync-Ex"));
    const Handler& client = *peers.client.handler;
    EXPECT_FALSE(client.getFileIOExtensionDirect());
    EXPECT_FALSE(client.getFileIOExtensionAsyncLinux());
    EXPECT_FALSE(client.isSyncExSparse());
    EXPECT_FALSE(client.getSkipKivFile());
    EXPECT_EQ(client.getFileIOExtensionLocalAlignment(), 0U);
    EXPECT_EQ(client.getFileIOExtensionRemoteAlignment(), 0U);
    // The fallback differs by setting: the alignments return to 0, but the timeout goes from 5 to
    // -1, so a check for zero would not do here.
    EXPECT_EQ(client.getFileIOExtensionAsyncGetEventsTimeout(), -1);
    EXPECT_TRUE(client.isEstablished());
    EXPECT_FALSE(peers.x.requestReceived->hasTransferSyncExOptionsExtraFlags(0x1000));
}

// Counterpart of the test above, with no version set on either peer. Accepted settings must come
// back unchanged and without a word on the terminal.
TEST(KivdTransferSessionAnswer, AServingSideThatTakesTheFeaturesKeepsThemOnTheClient) {
    Node node = pushing();
    node.setFileIOExtensionDirect(true);
    node.setFileIOExtensionLocalAlignment(4096);
    node.setFileIOExtensionRemoteAlignment(512);
    node.setFileIOExtensionWorksOnLocal(true);
    node.setSyncExSparse(true);
    node.setSkipKivFile(true);
    Peers peers;
    peers.build(node);
    // Needed for the empty-terminal check below: a log line that reached the terminal would make
    // it fail.
    kiv_testing::KivpLogCapture log;
    kiv_testing::TerminalCapture terminal;
    ASSERT_NO_FATAL_FAILURE(peers.run());
    terminal.finish();
    EXPECT_EQ(terminal.out, "");
    const Handler& client = *peers.client.handler;
    EXPECT_TRUE(client.getFileIOExtensionDirect());
    EXPECT_TRUE(client.getFileIOExtensionWorksOnLocal());
    EXPECT_TRUE(client.isSyncExSparse());
    EXPECT_TRUE(client.getSkipKivFile());
    EXPECT_EQ(client.getFileIOExtensionLocalAlignment(), 4096U);
    EXPECT_EQ(client.getFileIOExtensionRemoteAlignment(), 512U);
    // The two ends see the setting mirrored: what works on local for the client works on remote
    // for the server.
    EXPECT_TRUE(peers.server.handler->getFileIOExtensionWorksOnRemote());
}

TEST(KivdTransferSessionAnswer, AheadListingAnswers) {
    // Fix current amount on resume is needed by ahead listing: a peer that drops it stops the run.
    {
        Node node = pushing();
        node.setAheadListing(true);
        node.setResuming(true, "/p/.kiv.out", false);
        Peers peers;
        peers.client.version(V1_3);
        peers.server.version(V1_3);
        peers.build(node);
        ASSERT_NO_FATAL_FAILURE(peers.hello());
        ASSERT_NO_FATAL_FAILURE(peers.request());
        std::unique_ptr<Response> response(Response::createInstance(true));
        // The server's own handler fills in this response, so the refusal below is tested against
        // a real V1_3 answer and not one written by hand.
        peers.server.handler->onNextMessage(response.get(), 2);
        std::unique_ptr<Response> received = carried(*response);
        try {
            peers.client.handler->onNotified(received.get(), 2);
            // Reached only if onNotified() returns normally. Without it, a client that accepted
            // the answer would pass the test unnoticed.
            ADD_FAILURE() << "the answer without fix current amount was taken";
        } catch (const _kiv::proto::KivpException& e) {
            EXPECT_EQ(e.getReason(), 0xBFF8);
        }
    }
    // Another type answered: the client says so and keeps its own.
    {
        Node node = pushing();
        node.setAheadListing(true);
        node.setAheadListingExtension(Node::AHEAD_LIST_EXT_TYPE::BANDWIDTH, 1000);
        Peers peers;
        peers.build(node);
        ASSERT_NO_FATAL_FAILURE(peers.hello());
        ASSERT_NO_FATAL_FAILURE(peers.request());
        std::unique_ptr<Response> response(Response::createInstance(true));
        // This answer is made by hand to differ in one point. The size repeats the 1000 the client
        // asked for and only the type changes, so the type message must appear and the size
        // message must not.
        response->setTransferSyncExOptionsAheadListExt(0x0080, 1000);
        response->fixTransferSyncExOptions();
        std::unique_ptr<Response> received = carried(*response);
        kiv_testing::KivpLogCapture log;
        kiv_testing::TerminalCapture terminal;
        peers.client.handler->onNotified(received.get(), 2);
        terminal.finish();
        EXPECT_TRUE(printed(terminal.out, "The server recognizes a different type of the given ahead listing extension."));
        EXPECT_FALSE(printed(terminal.out, "different size"));
        EXPECT_EQ(peers.client.handler->getAheadListingExtensionType(), Node::AHEAD_LIST_EXT_TYPE::BANDWIDTH);
        EXPECT_EQ(peers.client.handler->getAheadListingExtensionSize(), 1000U);
    }
}

// A pull with 40 paths of 4004 or 4005 characters, about 160,000 in all, too much for one request.
// The first ones travel in the request and the client keeps the rest to hand out later, with none
// lost, repeated or reordered.
TEST(KivdTransferSessionAnswer, SourcesThatDoNotFitTheRequestFollowInOrder) {
    Node node;
    node.setSrcHost("server");
    node.setDestination("/tmp");
    std::vector<std::string> sources;
    for (int i = 0; i < 40; ++i) {
        sources.push_back("/s" + std::to_string(i) + "/" + std::string(4000, 'x'));
        node.addSource(sources.back());
    }
    Peers peers;
    peers.build(node);
    kiv_testing::KivpLogCapture log;
    ASSERT_NO_FATAL_FAILURE(peers.run());
    EXPECT_TRUE(log.contains("A size of source paths might be over limitation each message."));

    const uint16_t fitted = peers.x.requestReceived->getNumberOfSourcePaths();
    ASSERT_GT(fitted, 0);
    // Both bounds matter: at least one path must fit for getSource(0) to be valid, and at least
    // one must be left over or the loop below would check nothing.
    ASSERT_LT(fitted, 40);
    EXPECT_FALSE(peers.x.requestReceived->hasSourceFlags(0x80));
    Handler& client = *peers.client.handler;
    Handler& server = *peers.server.handler;
    EXPECT_FALSE(client.isSourceSupplyFinished());
    EXPECT_FALSE(server.isSourceSupplyFinished());
    EXPECT_TRUE(server.isInitiator());
    ASSERT_EQ(server.getNumberOfSources(), fitted);
    EXPECT_EQ(server.getSource(0), sources[0]);
    EXPECT_THROW(server.getSource(fitted), std::out_of_range);

    // The leftover starts exactly where the request stopped. If 16 paths had fitted, the server
    // would hold 0 to 15 and the client would supply 16 to 39.
    for (size_t i = fitted; i < sources.size(); ++i) {
        ASSERT_TRUE(client.hasNextSupplyingSource());
        EXPECT_EQ(client.getNextSuppliyingSource(), sources[i]);
    }
    EXPECT_FALSE(client.hasNextSupplyingSource());
    EXPECT_THROW(client.getNextSuppliyingSource(), luzo::_rt::LuzoIllegalStateException);
}

// Settings that decide which files go, or how they are compared or kept, must not be dropped
// silently, so the client ends the negotiation. Direct I/O changes only how data is read or
// written, and that run goes on.
TEST(KivdTransferSessionAnswer, APeerWithoutSyncExOptionsStopsARunThatWouldLoseADecidingSetting) {
    struct Case {
        const char* name;
        std::function<void(Node&)> set;
        bool stops;
    };
    for (const Case& c : {
             Case {"exclude rule", [](Node& n) { n.addSyncExFilter("- *.tmp"); }, true},
             Case {"ignore existing", [](Node& n) { n.setSyncExIgnoreExisting(true); }, true},
             Case {"minimum size", [](Node& n) { n.setSyncExMinimumFileSize(1024); }, true},
             Case {"backup", [](Node& n) { n.setSyncExBackup(true); }, true},
             Case {"checksum comparison", [](Node& n) { n.setSyncExUseChecksum(true); }, true},
             Case {"compatible mode", [](Node& n) { n.setSyncExRsyncCompatible(true); }, true},
             Case {"direct I/O only", [](Node& n) { n.setFileIOExtensionDirect(true); }, false},
         }) {
        // Adds the case name to any failure in this pass of the loop, as the assertions are the
        // same for all cases.
        SCOPED_TRACE(c.name);
        Node node = pushing();
        c.set(node);
        Peers peers;
        peers.client.version(V1_3);
        peers.server.version(V1_3);
        peers.build(node);
        kiv_testing::KivpLogCapture log;
        kiv_testing::TerminalCapture terminal;
        ASSERT_NO_FATAL_FAILURE(peers.run());
        terminal.finish();
        // The skip message is always expected in the log by the first test, but it reaches the
        // terminal only when the run stops. The checks below tie the same flag to the session
        // state and to the reason, 0xBFF8 or 0.
        EXPECT_EQ(printed(terminal.out, "Skip exchange of options for Sync-Ex due to protocol version incompatibility."),
                  c.stops);
        EXPECT_EQ(peers.client.handler->isEstablished(), !c.stops);
        EXPECT_EQ(peers.client.handler->getNegotiationFailureReason(), c.stops ? 0xBFF8 : 0);
        // Holds for stopped and continuing cases alike: the request reached the server without the
        // options, so the decision to stop is the client's.
        EXPECT_FALSE(peers.x.requestReceived->hasTransferSyncExOptions());
    }
}

}  // namespace
