// Rename's own cases of both modules joined through the real session adapters and driver
// tables (see the paired-test support); the cases both operations share are in
// driver/kivd_operation_session_paired_test.cpp.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "operations/rename/interaction/kivdr_rename_confirmation.h"
#include "operations/rename/kivd_rename_initiator.h"
#include "operations/rename/kivd_rename_responder.h"
#include "operations/rename/session/kivd_rename_session_adapters.h"
#include "operations/rename/session/kivd_rename_session_manager.h"
#include "operations/rename/session/kivd_rename_session_negotiation_intercepter.h"
#include "protocol/session/records/kivd_string_converter.h"
#include "testing/driver/kivd_operation_session_paired_test_support.h"
#include "testing/operations/rename/session/kivd_rename_session_test_support.h"
#include "testing/temp_dir.h"

namespace {

using namespace kivd_rename_session_test;
using kivd_operation_session_paired_test::PairedModules;
using _kiv::driver::rename::KivdRenameInitiator;
using _kiv::driver::rename::KivdRenameResponder;

// Names the rename classes that PairedModules is to join; it holds no state of its own.
struct RenameOperation {
    using Intercepter = _kiv::driver::rename::session::KivdRenameSessionNegotiationIntercepter;
    using SessionManager = _kiv::driver::rename::session::KivdRenameSessionManager;
    using Initiator = KivdRenameInitiator;
    using Responder = KivdRenameResponder;
};

// lstat does not follow a link, so a dangling link still counts as present. Any failure of the
// call, not just a missing file, gives false.
bool present(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

TEST(KivdRenameSessionPairedTest, OneFileRenamedToANewName) {
    Peers peers;
    const std::string srv = peers.tree.path();
    ::mkdir((srv + "/d").c_str(), 0755);
    Node node;
    // Source and destination are absolute, so neither depends on the serving side's working
    // directory.
    node.setDestination(srv + "/b");
    peers.tree.write("a", "a");
    node.addSource(srv + "/a");
    peers.build(node);
    ASSERT_NO_FATAL_FAILURE(peers.run());
    // The modules are joined on this negotiated session, so without an established operation the
    // checks below would say nothing about the rename.
    ASSERT_TRUE(peers.client.handler->isEstablished());

    PairedModules<RenameOperation, Peers, Node> modules(peers, node);
    modules.run();
    modules.expectFinished();
    modules.unload();
    _kiv::driver::rename::KivdRenameInitiatorStatistics counts;
    // The counts and error codes are read after the unload, so both modules have to keep them
    // beyond it.
    modules.initiator->queryStatistis(counts);
    EXPECT_EQ(counts.getNumberOfFilesCompleted(), 1U);
    EXPECT_EQ(modules.responder->getErrorCode(), 0);
    EXPECT_EQ(modules.initiator->getErrorCode(), 0);
    // Both checks are needed: a mere copy would leave a in place, and the content of b shows that
    // the file arrived whole.
    EXPECT_FALSE(present(srv + "/a")) << "a moved away";
    EXPECT_EQ(kiv_testing::TempDir::read(srv + "/b"), "a");
}

// Answers the overwrite question as given and counts the questions.
class Answering : public _kiv::driver::rename::interaction::KivdrRenameConfirmationEventHandler {
public:
    explicit Answering(bool yes) : yes_(yes) {}
    int asked = 0;

protected:
    luzo::util::interaction::LuzoInteractiveEventResponse* _createPerform(
        const _kiv::driver::rename::interaction::KivdrRenameConfirmationEvent&) override {
        // The event is not looked at, so this handler does not notice which file the question
        // names; the test checks that through the files on disk.
        asked++;
        return _kiv::driver::rename::interaction::KivdrRenameConfirmationEventResponse::createInstance(yes_);
    }

private:
    bool yes_;
};

// An interactive rename onto an existing file: the client's user is asked, and the answer decides.
TEST(KivdRenameSessionPairedTest, AnInteractiveOverwriteIsAskedAndAnsweredByTheUser) {
    for (bool yes : {false, true}) {
        // Each answer gets fresh peers and files, since a "yes" uses up the source and overwrites
        // the old content.
        SCOPED_TRACE(yes ? "yes" : "no");
        Peers peers;
        const std::string srv = peers.tree.path();
        peers.tree.write("a", "new");
        peers.tree.write("b", "old");
        Node node;
        node.setInteractive(true);
        node.setDestination(srv + "/b");
        node.addSource(srv + "/a");
        peers.build(node);
        ASSERT_NO_FATAL_FAILURE(peers.run());
        PairedModules<RenameOperation, Peers, Node> modules(peers, node);
        Answering user(yes);
        // The responder is the client's module and so the one that can reach the user. The handler
        // is set before the run because the question comes up during it.
        modules.responder->setRenameConfirmationEventHandler(&user);
        modules.run();
        // The streamed front() is evaluated only when the expectation fails, so it is never called
        // on an empty list.
        EXPECT_TRUE(modules.relay().failures.empty()) << modules.relay().failures.front();
        modules.unload();
        std::unique_ptr<KivdRenameInitiator>& initiator = modules.initiator;
        std::unique_ptr<KivdRenameResponder>& responder = modules.responder;
        // One source meeting one existing destination makes exactly one question, whichever answer
        // is given.
        EXPECT_EQ(user.asked, 1);
        _kiv::driver::rename::KivdRenameInitiatorStatistics served;
        initiator->queryStatistis(served);
        _kiv::driver::rename::KivdRenameResponderStatistics asked;
        responder->queryStatistics(asked);
        // Both modules have to count alike: "yes" gives 1 completed and 0 rejected on each side,
        // "no" gives 0 and 1.
        EXPECT_EQ(served.getNumberOfFilesCompleted(), yes ? 1U : 0U);
        EXPECT_EQ(served.getNumberOfFilesRejected(), yes ? 0U : 1U);
        EXPECT_EQ(asked.getNumberOfFilesCompleted(), yes ? 1U : 0U);
        EXPECT_EQ(asked.getNumberOfFilesRejected(), yes ? 0U : 1U);
        // After a "no" both files must be as before: b still reads "old" and a is still there.
        EXPECT_EQ(kiv_testing::TempDir::read(srv + "/b"), yes ? "new" : "old");
        EXPECT_EQ(present(srv + "/a"), !yes);
        EXPECT_EQ(initiator->getErrorCode(), 0) << "a refusal by the user does not abort";
    }
}

}  // namespace
