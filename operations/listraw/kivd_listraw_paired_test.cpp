// Both halves of the raw listing joined by a relay standing for the session: every text, exit
// code, trailing path, module notice and FIN one half queues is handed, in order, to the other
// half's entry point on the relay's thread.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/rt/failure_detail.h"
#include "foundation/rt/reasons.h"
#include "operations/listraw/kivd_listraw_initiator.h"
#include "operations/listraw/kivd_listraw_responder.h"
#include "protocol/session/records/kivn_initiator_properties.h"
#include "protocol/session/records/kivn_responder_properties.h"
#include "testing/capture_output.h"
#include "testing/operations/listraw/kivd_listraw_test_support.h"
#include "testing/temp_dir.h"

namespace {

using _kiv::driver::listraw::KivdListRawEvent;
using _kiv::driver::listraw::KivdListRawInitiator;
using _kiv::driver::listraw::KivdListRawResponder;
using _kiv::driver::listraw::KivdListRawText;
using kivd_listraw_test::ListRawSettings;
using kivd_listraw_test::SentText;
using kivd_listraw_test::SessionManager;
using kivd_text_test::Relay;
using ClientEnds = kivd_text_test::Ends<_kiv::driver::listraw::responder::KivdrListRawEventListener, KivdListRawEvent>;
using ServerEnds = kivd_text_test::Ends<_kiv::driver::listraw::initiator::KivdiListRawEventListener, KivdListRawEvent>;

// The listing and the exit code go to standard output, the serving side's refusals to standard
// error: $(kiv-ls H:path) holds the listing alone.
TEST(ListRawPaired, TheClientPrintsTheServersRefusalsAndExitCode) {
    kiv_testing::TempDir tmp;
    const std::string srv = tmp.path() + "/srv";
    tmp.write("srv/a/f", "f");
    const struct {
        const char* name;
        std::vector<std::string> paths;
        // Paths the client sends after the request has begun. Both halves know the first list from
        // the start, while these travel through the relay.
        std::vector<std::string> trailing;
        std::string printed;
        std::string refused;  // standard error
        std::string lastRefused;  // the path the run's failure line names, with its cause
        std::string cause;
    } cases[] = {
        {"a refused path", {"../x"}, {}, "kiv-ls starts :\n\nExitCode : 2\n", "",
         "../x", "Permission denied out of server document area"},
        {"an admitted path", {"a"}, {}, "\nExitCode : 0\n", "", "", ""},
        // A refused path fails the run though another was admitted, as ls exits 2.
        {"trailing paths, one refused", {"a"}, {"/etc", "a/f"}, "kiv-ls starts :\n\nExitCode : 2\n", "",
         "/etc", "Permission denied out of server document area"},
        // Each refusal but the last, which the run's failure line names, has a line of its own.
        {"two refused paths", {"/etc", "/usr"}, {}, "kiv-ls starts :\n\nExitCode : 2\n",
         "kiv-ls: cannot access \"/etc\": Permission denied out of server document area\n", "/usr",
         "Permission denied out of server document area"},
    };
    for (const auto& c : cases) {
        // Names the case in a failure message. The failure detail cleared next is kept outside the
        // objects of a case, so one left by an earlier case would otherwise be taken for this
        // one's.
        SCOPED_TRACE(c.name);
        ::_kiv::reason::clearFailureDetail();
        ListRawSettings client;
        client.paths = c.paths;
        // With no trailing path the supply counts as finished, and the client is then loaded
        // without a path supplier.
        client.supplyFinished = c.trailing.empty();
        client.supplying.assign(c.trailing.begin(), c.trailing.end());
        // Copied so that both halves agree on the first paths and on whether more will follow;
        // what differs is the role and the served area.
        ListRawSettings server = client;
        server.initiator = true;
        server.workingDirectory = srv;
        server.documentRoot = srv;

        auto* clientSession = new SessionManager(client);
        auto* serverSession = new SessionManager(server);
        _kiv::node::KivnInitiatorProperties clientNode;
        _kiv::node::KivnResponderProperties serverNode;
        std::unique_ptr<KivdListRawResponder> responder(KivdListRawResponder::load(clientSession, clientNode, nullptr));
        std::unique_ptr<KivdListRawInitiator> initiator(KivdListRawInitiator::load(serverSession, serverNode, nullptr));
        ClientEnds clientEnds;
        ServerEnds serverEnds;
        responder->setEventListener(&clientEnds);
        initiator->setEventListener(&serverEnds);
        // The adapters are taken after both loads and belong to the sessions, which the two halves
        // own by now. The names give the direction: toClient carries what the server sends.
        auto* toClient = serverSession->initiatorAdapter;
        auto* toServer = clientSession->responderAdapter;
        {
            // The inner block ends after both halves are unloaded, so no module can still call a
            // hook that refers to the relay once it is gone.
            Relay relay;
            toClient->onText = [&](const SentText& t) {
                // The text is captured by value, because the posted call runs later on the relay's
                // thread, when the reference passed to the hook may no longer be valid.
                relay.post([&, t] {
                    // The record lives just for this call, so the responder has to keep what it
                    // needs from the text before notifyText returns.
                    std::unique_ptr<KivdListRawText> record(KivdListRawText::createInstance(t.sequence, t.text,
                                                                                             t.lineBreak));
                    responder->notifyText(record.get());
                });
                return true;
            };
            toClient->onExitCode = [&](uint16_t code) {
                // The false flag marks the request as not final, and that is how the responder
                // knows to read the code.
                relay.post([&, code] { responder->notifyRequest(false, code); });
                return true;
            };
            toClient->onModuleFinished = [&](uint8_t module) {
                relay.post([&, module] { responder->notifyRequestModuleFinished(module); });
            };
            std::atomic<bool> serverFin {false};
            toClient->onNoFurtherRequests = [&] {
                // exchange returns the former value, so the first call posts the FIN and a
                // repeated one posts nothing, even if two modules report at once.
                if (!serverFin.exchange(true)) {
                    relay.post([&] {
                        // The peer receives the FIN and the sender learns that it has gone out in
                        // a single post. Each half needs both its own and the other's FIN to
                        // complete.
                        responder->notifyRequest(true, 0);
                        initiator->completeRequest(true);
                    });
                }
            };
            toServer->onPath = [&](const std::string& path) {
                relay.post([&, path] { initiator->notifyRequestPath(path); });
                return true;
            };
            // Uses the same queue as the paths, so the end cannot overtake a path posted before
            // it, which would then be refused as late.
            toServer->onPathsFinished = [&] { relay.post([&] { initiator->notifyRequestPathFinished(); }); };
            toServer->onModuleFinished = [&](uint8_t module) {
                relay.post([&, module] { initiator->notifyRequestModuleFinished(module); });
            };
            std::atomic<bool> clientFin {false};
            toServer->onNoFurtherRequests = [&] {
                if (!clientFin.exchange(true)) {
                    relay.post([&] {
                        initiator->notifyRequest(true);
                        responder->completeRequest(true);
                    });
                }
            };

            // Descriptors 1 and 2 are captured before either half starts, since the client prints
            // from its own threads.
            kiv_testing::CaptureFd out(1);
            kiv_testing::CaptureFd err(2);
            responder->start();
            initiator->start();
            // Both operations must have ended before either is unloaded; an unloaded half no
            // longer takes the FIN the other one waits for.
            ASSERT_TRUE(clientEnds.waitForEnd());
            ASSERT_TRUE(serverEnds.waitForEnd());
            responder->unload();
            initiator->unload();
            // unload has joined the client's modules, so nothing more can be printed when the
            // captured output is compared.
            EXPECT_EQ(out.finish(), c.printed);
            EXPECT_EQ(err.finish(), c.refused);
            EXPECT_TRUE(relay.failures().empty());
        }
        const std::optional<::_kiv::reason::FailureDetail> detail = ::_kiv::reason::peekFailureDetail();
        // An admitted path must leave no detail at all. For "/etc" and "/usr" the detail names
        // "/usr", the last one refused, while "/etc" already has its line on standard error.
        EXPECT_EQ(detail.has_value(), !c.lastRefused.empty());
        if (detail.has_value()) {
            EXPECT_EQ(detail->reason, ::_kiv::reason::FILE_ENTRY_NOT_FOUND);
            EXPECT_EQ(detail->text, "cannot access");
            EXPECT_EQ(detail->name, c.lastRefused);
            EXPECT_EQ(detail->cause, c.cause);
        }
        ::_kiv::reason::clearFailureDetail();
        // The client fails with the listing (exit code 2): a script sees it in the exit status.
        const bool listingFailed = c.printed.find("ExitCode : 2") != std::string::npos;
        EXPECT_EQ(clientEnds.completed, listingFailed ? 0 : 1);
        EXPECT_EQ(clientEnds.failed, listingFailed ? 1 : 0);
        // The server completes in every case: refusing a path is an ordinary answer for it, and it
        // is the client that turns exit code 2 into a failure.
        EXPECT_EQ(serverEnds.completed, 1);
    }
}

}  // namespace
