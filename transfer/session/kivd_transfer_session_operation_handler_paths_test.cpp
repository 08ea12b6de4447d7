/*
 * Drives a client-side and a serving-side operation handler through the hello, request and
 * response messages and checks what each message carried and what both handlers ended up with. The
 * usual path fills a Node, builds a Peers pair from it, runs the exchange in one go or step by
 * step, and then looks at the received messages in peers.x and at the two handlers. Settings on
 * the two sides are made before build, except where a case changes one between two steps on
 * purpose. The table for _getFixCurrentAmountOnResume needs no peers and calls the handler's
 * function on a Node directly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocol/messages/kivp_exception.h"
#include "testing/kivp_log_capture.h"
#include "testing/temp_dir.h"
#include "testing/transfer/session/kivd_transfer_session_operation_handler_test_support.h"
#include "transfer/session/kivd_transfer_session_operation_handler.h"

namespace {

using namespace kivdt_test;
using kiv_testing::TempDir;

// Both sessions must require the isolation. The copy mode is then expected in the request, where
// UPDATE travels as the number 1, and the serving handler has to turn that 1 back into UPDATE.
TEST(KivdTransferSessionPaths, ApplicationIsolationMovesTheSourceFlagAndModesIntoTheRequest) {
    Node node;
    node.setSrcHost("server");
    node.addSource("/srv/a");
    node.setDestination("/tmp");
    node.setCopyMode(Node::COPY_MODE_TYPE::UPDATE);
    Peers peers;
    peers.client.session.requireApplicationIsolation(true);
    peers.server.session.requireApplicationIsolation(true);
    peers.build(node);
    ASSERT_NO_FATAL_FAILURE(peers.run());
    EXPECT_FALSE(peers.x.helloReceived->hasFlags(0x01));
    EXPECT_TRUE(peers.x.requestReceived->hasModes());
    EXPECT_EQ(peers.x.requestReceived->getModeCopy(), 1);
    // The client receives: no source flag, and the serving side sends.
    EXPECT_FALSE(peers.x.requestReceived->hasFlags(0x01));
    // The source host is the server, so the serving handler is the sending end and has to hold the
    // requested path itself, with its supply already finished because no list is involved.
    EXPECT_TRUE(peers.server.handler->isInitiator());
    EXPECT_EQ(peers.server.handler->getCopyModeEnum(), Node::COPY_MODE_TYPE::UPDATE);
    ASSERT_EQ(peers.server.handler->getNumberOfSources(), 1);
    EXPECT_EQ(peers.server.handler->getSource(0), "/srv/a");
    EXPECT_TRUE(peers.server.handler->isSourceSupplyFinished());
    EXPECT_TRUE(peers.server.handler->isValidateDocumentPointInCanonical());
    EXPECT_TRUE(peers.server.handler->isEstablished());
}

// While the exchange is withheld, a request may go out but must stay empty of operation data, and
// the handler must go on asking for message 2 instead of counting the negotiation as done.
TEST(KivdTransferSessionPaths, NothingTravelsBeforeOperationInformationMayBeExchanged) {
    Node node;
    node.setDstHost("server");
    node.addSource("/etc/hostname");
    node.setDestination("/tmp");
    Peers peers;
    peers.client.session.withholdOperationExchange();
    peers.build(node);
    ASSERT_NO_FATAL_FAILURE(peers.hello());
    std::unique_ptr<Request> early(Request::createInstance(true));
    Handler& client = *peers.client.handler;
    // The handler is called by hand here, since the empty request is to be examined on the client
    // and is never delivered to the serving side. onCompleted is part of the check: finishing an
    // empty request must not advance the negotiation.
    client.onNextMessage(early.get(), 2);
    client.onCompleted(early.get(), 2);
    EXPECT_FALSE(early->hasDestination());
    EXPECT_FALSE(early->hasTransferSyncExOptions());
    EXPECT_TRUE(client.isNextMessageRequired(2));
    EXPECT_FALSE(client.isNegotiated());

    // Once it may, the next request carries the operation.
    peers.client.session.allowOperationExchange();
    ASSERT_NO_FATAL_FAILURE(peers.request());
    ASSERT_NO_FATAL_FAILURE(peers.response());
    EXPECT_TRUE(peers.x.requestReceived->hasDestination());
    EXPECT_TRUE(client.isEstablished());
}

TEST(KivdTransferSessionPaths, AClientListIsReadOnTheClientAndSentWhenTheClientReceives) {
    TempDir tree;
    // Three lines with two usable entries: "a" is kept, the blank line is dropped, and "/b/c"
    // followed by a carriage return becomes "b/c", without the leading slash and the line ending.
    tree.write("list", "a\n\n/b/c\r\n");
    // The same list is used in both directions. A sending client keeps the two paths to itself, so
    // the request carries 0 of them; a receiving client has to tell the server what to send, so
    // the request carries 2.
    for (bool sending : {true, false}) {
        SCOPED_TRACE(sending);
        Node node;
        (sending ? node.setDstHost("server") : node.setSrcHost("server"));
        node.addSource("base");
        node.setDestination("/tmp");
        node.setSyncExFilesFrom("list");
        Peers peers;
        // The list is named by a relative path, so the client's working directory has to point at
        // the temporary tree before the handler reads it.
        peers.client.properties.setWorkingDirectory(tree.path());
        peers.build(node);
        ASSERT_NO_FATAL_FAILURE(peers.run());
        const Handler& client = *peers.client.handler;
        ASSERT_EQ(client.getNumberOfSources(), 2);
        EXPECT_EQ(client.getSource(1), "b/c");
        EXPECT_TRUE(client.isSourceSupplyFinished());
        EXPECT_EQ(client.getSyncExFilesFromSourceDirectory(), "base");
        EXPECT_EQ(peers.x.requestReceived->getNumberOfSourcePaths(), sending ? 0 : 2);
        const Handler& server = *peers.server.handler;
        // The source directory reaches the server in both directions, even when no path travels
        // with it.
        EXPECT_EQ(server.getSyncExFilesFromSourceDirectory(), "base");
        EXPECT_EQ(server.getNumberOfSources(), sending ? 0 : 2);
        EXPECT_TRUE(server.isEstablished());
    }
}

// With a leading colon the list belongs to the serving side, which reads it and returns the paths
// in its response.
TEST(KivdTransferSessionPaths, AServingSideListThatOverflowsTheResponseKeepsEveryPathForLater) {
    TempDir tree;
    std::string list;
    std::vector<std::string> paths;
    // Each path is 4003 or 4004 characters long, so the 40 of them come to 160150 characters. That
    // is meant to be too much for one response, while at least one path still fits.
    for (int i = 0; i < 40; ++i) {
        paths.push_back("p" + std::to_string(i) + "/" + std::string(4000, 'y'));
        list += paths.back() + "\n";
    }
    tree.write("list", list);
    Node node;
    node.setDstHost("server");
    node.addSource("base");
    node.setDestination(tree.file("dst"));
    node.setSyncExFilesFrom(":list");
    Peers peers;
    peers.server.properties.setWorkingDirectory(tree.path());
    peers.build(node);
    kiv_testing::KivpLogCapture log;
    ASSERT_NO_FATAL_FAILURE(peers.run());
    // The number that fits depends on the message layout, so the test only demands that it lies
    // between 1 and 39 and uses it as the start of the remainder.
    const uint16_t fitted = peers.x.responseReceived->getNumberOfSourcePaths();
    ASSERT_GT(fitted, 0);
    ASSERT_LT(fitted, 40);
    // The missing 0x80 flag tells the client that more paths will follow. The handler still counts
    // as established, so an unfinished supply must not hold up the negotiation.
    EXPECT_FALSE(peers.x.responseReceived->hasSourceFlags(0x80));
    EXPECT_FALSE(peers.client.handler->isSourceSupplyFinished());
    EXPECT_EQ(peers.client.handler->getNumberOfSources(), fitted);
    EXPECT_TRUE(peers.client.handler->isEstablished());
    // The serving side hands out the rest in order, none lost after the first that did not fit.
    Handler& server = *peers.server.handler;
    for (size_t i = fitted; i < paths.size(); ++i) {
        ASSERT_TRUE(server.hasNextSupplyingSource());
        EXPECT_EQ(server.getNextSuppliyingSource(), paths[i]);
    }
    // After the last path the query throws instead of returning false, so a caller cannot use it
    // as a plain loop condition on this handler.
    EXPECT_THROW(server.hasNextSupplyingSource(), luzo::_rt::LuzoIllegalStateException);
}

// Both refusals must surface as an exception while the server takes in the request, before it
// produces any response.
TEST(KivdTransferSessionPaths, AServingSideRefusesAListWithoutSourceDirectoryOrFromItsStandardInput) {
    struct Case {
        const char* name;
        const char* list;
        const char* source;
    };
    // ":-" asks the server to read the list from its own standard input; the second case names a
    // usable kind of list but gives no source, so the paths would have no directory to start from.
    for (const Case& c : {Case {"standard input", ":-", "base"}, Case {"no source directory", ":list", nullptr}}) {
        SCOPED_TRACE(c.name);
        Node node;
        node.setDstHost("server");
        if (c.source != nullptr) {
            node.addSource(c.source);
        }
        node.setDestination("/tmp");
        node.setSyncExFilesFrom(c.list);
        Peers peers;
        peers.build(node);
        kiv_testing::KivpLogCapture log;
        ASSERT_NO_FATAL_FAILURE(peers.hello());
        std::unique_ptr<Request> request(Request::createInstance(true));
        peers.client.handler->onNextMessage(request.get(), 2);
        // The request is carried over by hand rather than through the helper step, so that only
        // the server's onNotified stands inside the try block.
        std::unique_ptr<Request> received = carried(*request);
        try {
            peers.server.handler->onNotified(received.get(), 2);
            ADD_FAILURE() << "the list was taken";
        } catch (const _kiv::proto::KivpException& e) {
            // Reason 0 shows that the refusal is reported by its message and not by one of the
            // numbered abort reasons.
            EXPECT_EQ(e.getReason(), 0);
        }
    }
}

// The rows read as a chain of decisions. Resuming alone gives true, and without it a transfer that
// is not compatible gives false. Whole-file writing gives false even with in-place set, and
// in-place gives true. What remains depends on keepOnAbort together with a partial directory or
// keepOnPartial.
TEST(KivdTransferSessionPaths, FixCurrentAmountOnResumeFollowsTheWayPartialFilesAreKept) {
    struct Case {
        const char* name;
        bool resuming, compatible, wholeFile, inplace, keepOnAbort;
        const char* partial;
        bool keepOnPartial, expected;
    };
    for (const Case& c : {
             Case {"resuming", true, false, false, false, false, "", false, true},
             Case {"not compatible", false, false, false, true, true, "p", true, false},
             Case {"whole file", false, true, true, true, true, "p", true, false},
             Case {"in place", false, true, false, true, false, "", false, true},
             Case {"kept in a partial directory", false, true, false, false, true, "p", false, true},
             Case {"kept, no partial directory", false, true, false, false, true, "", false, false},
             Case {"kept, no partial directory, keep on partial", false, true, false, false, true, "", true, true},
         }) {
        SCOPED_TRACE(c.name);
        Node node;
        node.setResuming(c.resuming, "", false);
        // One column drives both settings, so no row covers SyncEx without the compatible mode.
        node.setSyncEx(c.compatible);
        node.setSyncExRsyncCompatible(c.compatible);
        node.setSyncExWholeFile(c.wholeFile);
        node.setSyncExInplace(c.inplace);
        node.setAtomicLikeSaving(true, false, "", "", 0, 0, "", c.partial, 0, c.keepOnAbort, c.keepOnPartial, false);
        EXPECT_EQ(Handler::_getFixCurrentAmountOnResume(node), c.expected);
    }
}

TEST(KivdTransferSessionPaths, TheServingSidesOwnListenersServeBothHalves) {
    Node node;
    node.setDstHost("server");
    node.addSource("/etc/hostname");
    node.setDestination("/tmp");
    node.setSyncEx(true);
    Peers peers;
    peers.build(node);
    ASSERT_NO_FATAL_FAILURE(peers.run());
    Handler& server = *peers.server.handler;
    EXPECT_EQ(server.getInitiatorEventListener(), nullptr);
    // The listeners do not exist after the negotiation alone; they appear only with this call,
    // which may be repeated.
    server.setupEventListeners();
    server.setupEventListeners();  // a second bundle replaces the first (checked by the leak sanitizer)
    EXPECT_NE(server.getInitiatorEventListener(), nullptr);
    EXPECT_NE(server.getResponderEventListener(), nullptr);
    EXPECT_EQ(server.getInitiatorOutputListener(), nullptr);
    EXPECT_EQ(server.getOutputParser(), nullptr);
    // A client that sets no deletion limit has none, on both sides.
    EXPECT_EQ(server.getSyncExNumberOfMaximumDeletion(), -1);
    // A serving side built from its own node properties starts without limits.
    Side fresh(true);
    // This handler has seen no request, so its values are the starting ones. -1 stands for "no
    // limit", which keeps 0 free as a real value.
    std::unique_ptr<Handler> empty(Handler::createInstanceAsSession(&fresh.properties, &fresh.session,
                                                                    &fresh.converter, _kiv::node::KivnResponderProperties()));
    EXPECT_EQ(empty->getBwLimit(), -1);
    EXPECT_EQ(empty->getSyncExNumberOfMaximumDeletion(), -1);
    EXPECT_EQ(empty->getSyncExMinimumFileSize(), -1);
    EXPECT_EQ(empty->getSyncExMaximumFileSize(), -1);
    EXPECT_THROW(empty->hasNextSupplyingSource(), luzo::_rt::LuzoIllegalStateException);
}

}  // namespace
