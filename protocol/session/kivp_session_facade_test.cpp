#include "protocol/session/kivp_session_facade_test.h"

#include <poll.h>

#include "protocol/session/kivp_session_primary_channel.h"
#include "testing/kivp_log_capture.h"

namespace {

using namespace kiv_testing::facade;
using _kiv::proto::KivpSession;

// Both halves agree on what the serving side decided.
void expectEqualDecisions(KivpSession& a, KivpSession& b) {
    for (KivpSession* s : {&a, &b}) {
        EXPECT_TRUE(s->isNegotiated());
        EXPECT_TRUE(s->isEstablished());
        EXPECT_EQ(s->getProperties()->getNegotiatedProtocolVersion(), 0x20);
    }
    KivpSessionProperties* x = a.getProperties();
    KivpSessionProperties* y = b.getProperties();
    EXPECT_EQ(x->getCharacterTransferEncoding(), y->getCharacterTransferEncoding());
    EXPECT_EQ(x->getBlockCipherTransformation(), y->getBlockCipherTransformation());
    EXPECT_EQ(x->getMessageDigestAlgorithm(), y->getMessageDigestAlgorithm());
    EXPECT_EQ(x->getCompressorAlgorithm(), y->getCompressorAlgorithm());
    EXPECT_EQ(x->getBufferSize(), y->getBufferSize());
    uint8_t number = 0;
    uint8_t revision = 0;
    a.queryProtocolVersion(number, revision);
    EXPECT_EQ(number, 4);
    EXPECT_EQ(revision, 0);
}

// Runs both halves' threads, then stops them the way a node end point does.
void runAndStop(KivpSession& client, KivpSession& serving) {
    client.start();
    serving.start();
    client.shutdown(false, false);
    client.join();
    serving.shutdown(false, false);
    serving.join();
}

TEST_F(FacadeTest, MilestoneOverLoopbackAndTcp) {
    struct Case {
        const char* name;
        bool tcp;
        bool serverKey;
    };
    for (const Case& c : {Case {"loop-back", false, false}, Case {"tcp", true, false},
                          Case {"tcp with server key", true, true}}) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        kiv_testing::KivFileAuthBackend backEnd(users, {1});
        std::unique_ptr<KivpSession> client;
        KivpSessionProperties* cp = clientProperties();
        KivpSessionProperties* sp = serverProperties();
        if (c.serverKey) {
            serverCertificate();
            cp->addBlockCipherTransformation(AES_CBC);
            // The serving side decides in its own order: AES first.
            delete sp;
            sp = new KivpSessionProperties;
            sp->addBlockCipherTransformation(AES_CBC);
            sp->addBlockCipherTransformation(PLAIN);
            sp->addMessageDigestAlgorithm(kiv_testing::facade::SHA256);
            sp->setMaximumAuthenticationTries(3);
            sp->setUseServerCertSecurity(true);
        }
        if (c.tcp) {
            name(cp, "alice");
            prompts.answers = {PASSWORD};
            serveTcp(sp, &backEnd);
            client.reset(clientOverTcp(cp));
        } else {
            serveLoopback(sp);
            client.reset(clientOverLoopback(cp));
        }
        EXPECT_EQ(negotiateClient(*client), 0);
        finishServing();
        ASSERT_FALSE(served.failed) << served.error;
        ASSERT_TRUE(served.session);
        client->validateNegotiatedOperation(clientOperation.get());
        served.session->validateNegotiatedOperation(serverOperation.get());
        expectEqualDecisions(*client, *served.session);

        const std::vector<Hook> hooks = serverIntercepter->all();
        if (!c.tcp) {
            EXPECT_EQ(serverIntercepter->phases(), (std::vector<int> {0, 0, 1, 1, 2, 2, 2, 4, 4, 8, 8, 8, 16}));
            EXPECT_EQ(serverIntercepter->checks,
                      (std::vector<std::string> {"validate 2", "setup 2", "validate 8", "setup 8"}));
            EXPECT_TRUE(events->calls.empty());
            EXPECT_FALSE(client->isUsingSecurity(false));
        } else {
            // Isolated at 4.0: the operation travels in the request after authentication only.
            int carryingRequests = 0;
            for (const Hook& h : clientIntercepter->all()) {
                if (h.name == "onCompleted" && h.request && h.carrying) {
                    carryingRequests++;
                }
                if (h.name == "onNextMessage" && h.phase == 1) {
                    EXPECT_FALSE(h.carrying);
                }
            }
            EXPECT_EQ(carryingRequests, 1);
            EXPECT_TRUE(client->getSessionHandler()->requiresApplicationIsolationOnSessionNegotiation());
            EXPECT_EQ(events->calls, (std::vector<std::string> {"negotiating", "negotiated 0"}));
            EXPECT_EQ(client->isUsingSecurity(false), c.serverKey);
            if (c.serverKey) {
                EXPECT_EQ(client->getProperties()->getBlockCipherTransformation(), AES_CBC);
                EXPECT_FALSE(client->getMacAlgorithm().empty());
            }
        }
        client->joinOperation(clientOperation.get());
        served.session->joinOperation(serverOperation.get());
        runAndStop(*client, *served.session);
        client.reset();
        served.session.reset();
        if (c.tcp) {
            char byte = 0;
            EXPECT_EQ(::read(pair->server(), &byte, 1), 0);
        }
    }
}

}  // namespace
