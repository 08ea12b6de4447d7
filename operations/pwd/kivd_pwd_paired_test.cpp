// Both halves of the working-directory operation joined by a relay standing for the session.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>

#include "operations/pwd/kivd_pwd_initiator.h"
#include "operations/pwd/kivd_pwd_responder.h"
#include "protocol/session/records/kivn_initiator_properties.h"
#include "protocol/session/records/kivn_responder_properties.h"
#include "testing/capture_output.h"
#include "testing/operations/pwd/kivd_pwd_test_support.h"
#include "testing/temp_dir.h"

namespace {

using _kiv::driver::pwd::KivdPrintWorkingDirectoryEvent;
using _kiv::driver::pwd::KivdPrintWorkingDirectoryInitiator;
using _kiv::driver::pwd::KivdPrintWorkingDirectoryResponder;
using _kiv::driver::pwd::KivdPrintWorkingDirectoryText;
using kivd_pwd_test::PwdSettings;
using kivd_pwd_test::SentText;
using kivd_pwd_test::SessionManager;
using kivd_text_test::Relay;
using ClientEnds = kivd_text_test::Ends<_kiv::driver::pwd::responder::KivdrPrintWorkingDirectoryEventListener,
                                        KivdPrintWorkingDirectoryEvent>;
using ServerEnds = kivd_text_test::Ends<_kiv::driver::pwd::initiator::KivdiPrintWorkingDirectoryEventListener,
                                        KivdPrintWorkingDirectoryEvent>;

TEST(PwdPaired, TheClientPrintsTheServersWorkingDirectory) {
    kiv_testing::TempDir tmp;
    const std::string real = tmp.path() + "/real";
    tmp.write("real/f", "f");
    const std::string via = tmp.path() + "/via";
    ASSERT_EQ(::symlink(real.c_str(), via.c_str()), 0);
    char resolved[4096];
    ASSERT_NE(::realpath(real.c_str(), resolved), nullptr);
    const struct {
        const char* name;
        bool physical;
        std::string printed;
    } cases[] = {{"logical", false, via + "\n\n"}, {"physical", true, std::string(resolved) + "\n\n"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PwdSettings client;
        client.logical = !c.physical;
        client.physical = c.physical;
        PwdSettings server = client;
        server.initiator = true;
        server.workingDirectory = via;

        auto* clientSession = new SessionManager(client);
        auto* serverSession = new SessionManager(server);
        _kiv::node::KivnInitiatorProperties clientNode;
        _kiv::node::KivnResponderProperties serverNode;
        std::unique_ptr<KivdPrintWorkingDirectoryResponder> responder(
            KivdPrintWorkingDirectoryResponder::load(clientSession, clientNode, nullptr));
        std::unique_ptr<KivdPrintWorkingDirectoryInitiator> initiator(
            KivdPrintWorkingDirectoryInitiator::load(serverSession, serverNode, nullptr));
        ClientEnds clientEnds;
        ServerEnds serverEnds;
        responder->setEventListener(&clientEnds);
        initiator->setEventListener(&serverEnds);
        auto* toClient = serverSession->initiatorAdapter;
        auto* toServer = clientSession->responderAdapter;
        {
            Relay relay;
            toClient->onText = [&](const SentText& t) {
                relay.post([&, t] {
                    std::unique_ptr<KivdPrintWorkingDirectoryText> record(
                        KivdPrintWorkingDirectoryText::createInstance(t.sequence, t.text));
                    responder->notifyText(record.get());
                });
                return true;
            };
            toClient->onModuleFinished = [&](uint8_t module) {
                relay.post([&, module] { responder->notifyRequestModuleFinished(module); });
            };
            std::atomic<bool> serverFin {false};
            toClient->onNoFurtherRequests = [&] {
                if (!serverFin.exchange(true)) {
                    relay.post([&] {
                        responder->notifyRequest(true);
                        initiator->completeRequest(true);
                    });
                }
            };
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

            kiv_testing::CaptureFd out(1);
            responder->start();
            initiator->start();
            ASSERT_TRUE(clientEnds.waitForEnd());
            ASSERT_TRUE(serverEnds.waitForEnd());
            responder->unload();
            initiator->unload();
            EXPECT_EQ(out.finish(), c.printed);
            EXPECT_TRUE(relay.failures().empty());
        }
        EXPECT_EQ(clientEnds.completed, 1);
        EXPECT_EQ(serverEnds.completed, 1);
    }
}

}  // namespace
