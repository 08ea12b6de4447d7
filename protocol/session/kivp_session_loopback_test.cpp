// Two negotiated halves over the loop-back channel of a local copy, each with a scripted driver.

#include <memory>
#include <string>
#include <vector>

#include "protocol/session/kivp_session_facade_test.h"
#include "protocol/session/kivp_session_halves_test.h"
#include "protocol/session/kivp_session_primary_channel.h"

namespace {

using namespace kiv_testing::facade;
using _kiv::proto::KivpSession;
namespace halves = kiv_testing::halves;

// Asks for everything a TCP session would protect and compress.
void askForStages(KivpSessionProperties* props) {
    props->addBlockCipherTransformation(AES_CBC);
    props->setBlockCipherFlagsToNotify(0xC0);
    props->setCompressorAlgorithmToNotify(0x80);
    props->addCompressorLevelToNotify(0x0001);
    props->addCompressorFlagsToNotify(0xC0);
}

void expectOnlySenderAndReceiver(KivpSession& session) {
    KivpSessionChannel* channel = session.getSessionHandler()->getPrimaryChannel();
    ASSERT_NE(channel, nullptr);
    EXPECT_TRUE(channel->isLocalLoopback());
    EXPECT_NE(channel->getSender(), nullptr);
    EXPECT_NE(channel->getReceiver(), nullptr);
    EXPECT_FALSE(channel->worksWithEncryption());
    EXPECT_FALSE(channel->worksWithCompression());
    EXPECT_FALSE(session.isUsingSecurity(false));
    // A missing stage leaves its figure as it was.
    float sender = -1;
    float encrypter = -1;
    float compressor = -1;
    channel->queryPresentationStatistics(sender, encrypter, compressor);
    EXPECT_EQ(encrypter, -1);
    EXPECT_EQ(compressor, -1);
}

void load(KivpSession& session, kiv_testing::KivpTestOperationHandler& operation, _KFMP_SESS_DRIVER* table) {
    KivpSessionHandler* handler = session.getSessionHandler();
    handler->loadOperationHandler(&operation);
    operation._onNegotiated(true, 0);
    handler->validateOperationHandler(&operation);
    operation.loadDriver(table);
}

TEST_F(FacadeTest, EveryKindCrossesTheLoopbackBothWaysOnceAndInOrderWithoutStages) {
    for (bool stagesAsked : {false, true}) {
        SCOPED_TRACE(stagesAsked ? "security and compression asked" : "plain");
        TearDown();
        SetUp();
        KivpSessionProperties* cp = clientProperties();
        KivpSessionProperties* sp = serverProperties();
        if (stagesAsked) {
            askForStages(cp);
            askForStages(sp);
        }
        serveLoopback(sp);
        std::unique_ptr<KivpSession> client(clientOverLoopback(cp));
        std::string what;
        ASSERT_EQ(negotiateClient(*client, &what), 0) << what;
        finishServing();
        ASSERT_FALSE(served.failed) << served.error;
        ASSERT_TRUE(served.session);
        client->validateNegotiatedOperation(clientOperation.get());
        served.session->validateNegotiatedOperation(serverOperation.get());

        halves::Script clientScript;
        halves::Script serverScript;
        kiv_testing::TestDriverTable clientTable = halves::scriptTable(&clientScript);
        kiv_testing::TestDriverTable serverTable = halves::scriptTable(&serverScript);
        std::vector<msg::KivpMessage*> toServer = halves::everyKind(1);
        std::vector<msg::KivpMessage*> toClient = halves::everyKind(2);
        const std::vector<std::string> kinds = halves::kindsOf(toServer);
        const int count = static_cast<int>(kinds.size());
        clientScript.add(toServer);
        serverScript.add(toClient);
        client->joinOperation(clientOperation.get());
        served.session->joinOperation(serverOperation.get());
        // The scripted operation on each side, as a driver's operation stands after its negotiation.
        kiv_testing::KivpTestOperationHandler clientTransfer(halves::SEQ);
        kiv_testing::KivpTestOperationHandler serverTransfer(halves::SEQ);
        load(*client, clientTransfer, clientTable.get());
        load(*served.session, serverTransfer, serverTable.get());
        if (stagesAsked) {
            // As a TCP session's settings would stand when its channel builds its stages.
            for (KivpSession* s : {client.get(), served.session.get()}) {
                s->getProperties()->setBlockCipherTransformation(AES_CBC, true, true, true);
                s->getProperties()->setCompressor(0x80, 0x0001, true, true, true);
            }
        }
        client->start();
        served.session->start();
        expectOnlySenderAndReceiver(*client);
        expectOnlySenderAndReceiver(*served.session);
        EXPECT_TRUE(halves::eventually([&] {
            return serverScript.notified.load() >= count && clientScript.notified.load() >= count &&
                   clientScript.completed.load() >= count && serverScript.completed.load() >= count;
        })) << serverScript.notified << " " << clientScript.notified << " " << clientScript.completed << " "
            << serverScript.completed;
        client->shutdown(false, false);
        client->join();
        served.session->shutdown(false, false);
        served.session->join();
        EXPECT_EQ(serverScript.receivedKinds(), kinds);
        EXPECT_EQ(clientScript.receivedKinds(), kinds);
        EXPECT_EQ(serverScript.notified.load(), count);
        EXPECT_EQ(clientScript.notified.load(), count);
        EXPECT_EQ(clientScript.completed.load(), count);
        EXPECT_EQ(serverScript.completed.load(), count);
        EXPECT_EQ(clientScript.failed.load(), 0);
        EXPECT_EQ(serverScript.failed.load(), 0);
        EXPECT_EQ(serverScript.receivedLengths, clientScript.completedLengths);
        EXPECT_EQ(clientScript.receivedLengths, serverScript.completedLengths);
        client->getSessionHandler()->unloadOperationHandler(&clientTransfer);
        served.session->getSessionHandler()->unloadOperationHandler(&serverTransfer);
        client.reset();
        served.session.reset();
    }
}

}  // namespace
