#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "protocol/messages/kivp_hello_message.h"
#include "protocol/messages/kivp_response_message.h"
#include "protocol/messages/kivp_welcome_message.h"
#include "protocol/session/kivp_session_facade_test.h"
#include "protocol/session/kivp_session_primary_channel.h"
#include "protocol/session/kivp_session_secondary_channel_service_properties.h"
#include "protocol/session/kivp_session_secondary_channel.h"
#include "protocol/session/kivp_session_secondary_channel_cluster.h"
#include "protocol/session/kivp_transport_statistics.h"
#include "runtime/util/kivu_statistics_recorder.h"
#include "transport/kivt_tx_ctrl_end_point.h"

namespace {

using namespace kiv_testing::facade;
using _kiv::proto::KivpSession;
using _kiv::transport::KivtTxCtrlEndPoint;

// An end point that answers joining connections itself: false refuses, true takes the transport.
class JoiningEndPoint : public SessionEndPoint {
public:
    explicit JoiningEndPoint(KivpSessionIdentifier* id, bool accept) : accept_(accept) { identifier = id; }
    bool bindTransportOnSecondaryChannels(KivtTxCtrlEndPoint* endPoint, uint16_t index, const void*, size_t,
                                          const void*, size_t) override {
        boundIndex = index;
        if (accept_) {
            taken.reset(endPoint);
        }
        return accept_;
    }
    void setupBoundTransportOnSecondaryChannels(uint16_t index) override { setUp = index; }
    std::unique_ptr<KivtTxCtrlEndPoint> taken;
    int boundIndex = -1;
    int setUp = -1;

private:
    bool accept_;
};

// The joining side of a secondary connection written by hand: the serving side's answer.
uint16_t join(int fd, const KivpSessionIdentifier* id, bool withProof) {
    std::unique_ptr<KivtTxCtrlEndPoint> peer(KivtTxCtrlEndPoint::createWithSocket(fd, true));
    peer->setTimeout(5, 5);
    msg::KivpWelcomeMessage* welcome = nullptr;
    peer->receiveWelcome(&welcome);
    delete welcome;
    std::unique_ptr<msg::KivpHelloMessage> hello(msg::KivpHelloMessage::createInstance(true));
    hello->setSecondaryChannelRequestChannelIndex(1);
    if (id != nullptr) {
        hello->setSecondaryChannelRequestIdEncoded(id->getEncodedLength(), id->getEncodedPtr());
    }
    if (withProof) {
        const std::vector<uint8_t> proof(48, 9);
        hello->setSecondaryChannelRequestEncrypted(48, proof.data());
        hello->setSecondaryChannelRequestMac(32, proof.data());
    }
    hello->_fix2send();
    peer->sendHello(hello.get());
    msg::KivpResponseMessage* response = nullptr;
    bool end = false;
    peer->receiveNextMessage({.response = &response}, &end);
    if (response == nullptr) {
        return 0xFFFF;
    }
    const uint16_t reason = response->getErrorReason();
    delete response;
    return reason;
}

TEST_F(FacadeTest, JoiningConnectionsAreBoundOrRefusedWithTheirReasons) {
    const std::vector<uint8_t> bytes(16, 0x42);
    std::unique_ptr<KivpSessionIdentifier> known(KivpSessionIdentifier::createInstance(16, bytes.data()));
    const std::vector<uint8_t> other(16, 0x43);
    std::unique_ptr<KivpSessionIdentifier> unknown(KivpSessionIdentifier::createInstance(16, other.data()));
    struct Case {
        const char* name;
        const KivpSessionIdentifier* id;
        bool accept;
        uint16_t reason;
    };
    // (A request always carries an identifier field: the message layer neither sends nor reads one
    // without it.)
    for (const Case& c : {Case {"unknown identifier", unknown.get(), false, 0xBFFE},
                          Case {"refused bind", known.get(), false, 0xBFF5},
                          Case {"bound", known.get(), true, 0}}) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        JoiningEndPoint point(known.get(), c.accept);
        KivpSession::registerEndPoint(&point);
        AnonymousBackEnd backEnd(users);
        serveTcp(serverProperties(), &backEnd);
        EXPECT_EQ(join(pair->client(), c.id, true), c.reason);
        finishServing();
        EXPECT_TRUE(served.failed);
        EXPECT_EQ(served.reason, c.reason) << served.error;
        EXPECT_NE(served.error.find("KivpSecondaryChannelBoundException"), std::string::npos);
        EXPECT_EQ(served.boundPid, c.id == known.get() ? 4321 : 0);
        if (c.accept) {
            // The connection is the joined session's now, set up after the answer went out.
            EXPECT_EQ(point.boundIndex, 1);
            EXPECT_EQ(point.setUp, 1);
            ASSERT_TRUE(point.taken);
            EXPECT_TRUE(point.taken->isSocket());
        }
        bool mayProceed = false;
        EXPECT_THROW(point.servReg_unlockShared(mayProceed), luzo::_rt::LuzoIllegalStateException);
        KivpSession::unregisterEndPoint(&point);
    }
}

TEST_F(FacadeTest, AClientChannelRefusedByTheServingSideFailsWithItsReasonAndNeverStarts) {
    Listener listener;
    AnonymousBackEnd backEnd(users);
    serve([&] {
        return KivpServerSession::buildInSocket(listener.accept(), KivpSessionChannelDefaultHandler::createInstance(),
                                                serverProperties(), serverIntercepter.get(), &backEnd);
    });
    // A client session's cluster with one channel to the listener, with a key for its proof.
    std::unique_ptr<KivpSessionHandler> handler(KivpSessionHandler::createInstanceAsLocalLoopbackClient(
        new KivpSessionProperties, KivpSessionChannelDefaultHandler::createInstance(), nullptr));
    std::unique_ptr<KivpSessionPrimaryChannel> primary(KivpSessionPrimaryChannel::createInstance(
        KivtTxCtrlEndPoint::createWithSocket(pair->takeClient(), false), handler.get(), false));
    // As a node end point sets the session up: the channels take these settings over.
    primary->setTransportTimeout(5, 0);
    primary->setupStatisticsRecording(1, _kiv::util::KivuStatisticsRecorderDefaultParameters());
    const std::vector<uint8_t> id(16, 0x77);
    std::unique_ptr<KivpSessionSecondaryChannelCluster> cluster(KivpSessionSecondaryChannelCluster::createInstance(
        id.data(), id.size(), false, primary.get(), false, 0, nullptr, nullptr, nullptr));
    cluster->addChannel(listener.port(), true, false, 0, false, false, "127.0.0.1", handler.get());
    cluster->fixChannels();
    const std::vector<uint8_t> key(48, 5);
    cluster->setupAuthenticationHandler(key.data(), key.size());
    // The session's thread records every channel's statistics all the while, also as the refused
    // channel's end point is torn down.
    std::atomic<bool> recording {true};
    std::thread recorder([&] {
        while (recording) {
            long long next = 0;
            cluster->runStatisticsRecording(next, false);
            _kiv::proto::KivpTransportStatistics statistics;
            cluster->queryTransportStatistics(statistics);
        }
    });
    try {
        cluster->startAllChannels(true, 0);
        ADD_FAILURE() << "a refused channel started";
    } catch (const KivpException& e) {
        EXPECT_EQ(e.getReason(), 0xBFFE) << e.what();
    }
    recording = false;
    recorder.join();
    finishServing();
    EXPECT_EQ(served.reason, 0xBFFE);
    KivpSessionSecondaryChannel* channel = cluster->getChannel(0);
    EXPECT_FALSE(channel->isEstablished());
    EXPECT_FALSE(channel->isStarted());
    EXPECT_EQ(channel->getTxcTep(), nullptr);
}

// A serving node's channel handler: it binds the joining connections it is offered.
class BindingChannelHandler : public KivpSessionChannelDefaultHandler {
public:
    bool canBindTransport(const KivpSessionChannel&, unsigned short, bool, bool, unsigned short, bool,
                          bool) override {
        return true;
    }
};

TEST_F(FacadeTest, ABondedSessionJoinsItsSecondConnectionOnBothSidesOnlyWithASharedKey) {
    for (const bool key : {true, false}) {
        SCOPED_TRACE(key ? "shared key" : "no shared key");
        TearDown();
        SetUp();
        Listener second;
        node.setWaitForSecondaryChannelsStarted(true);
        node.setMultipleConnectionDegreeMaximum(2);
        kiv_testing::KivFileAuthBackend backEnd(users, {1});
        KivpSessionProperties* cp = clientProperties();
        name(cp, "alice");
        prompts.answers = {PASSWORD};
        auto* sp = new KivpSessionProperties;
        if (key) {
            serverCertificate();
            cp->addBlockCipherTransformation(AES_CBC);
            sp->addBlockCipherTransformation(AES_CBC);
            sp->setUseServerCertSecurity(true);
        } else {
            sp->addBlockCipherTransformation(PLAIN);
        }
        sp->addMessageDigestAlgorithm(kiv_testing::facade::SHA256);
        sp->setMaximumAuthenticationTries(3);
        sp->setApplicationType(1);
        KivpSessionSecondaryChannelServiceProperties entry;
        entry.setup(2, second.port(), true, false, 0, false, false, 0, "127.0.0.1", false);
        sp->addSecondaryChannelServiceProperties(entry);
        serve([&] {
            return KivpServerSession::buildInSocket(pair->server(), new BindingChannelHandler, sp,
                                                    serverIntercepter.get(), &backEnd);
        });
        std::unique_ptr<KivpSession> client(clientOverTcp(cp));
        client->setupStatisticsRecording(1, _kiv::util::KivuStatisticsRecorderDefaultParameters());
        ASSERT_EQ(negotiateClient(*client), 0);
        finishServing();
        ASSERT_FALSE(served.failed) << served.error;
        ASSERT_NE(client->getIdentifier(), nullptr);
        client->joinOperation(clientOperation.get());
        served.session->joinOperation(serverOperation.get());
        // A refused channel is waited for no longer than this.
        client->setTransportTimeout(key ? 5 : 1, 0);

        SessionEndPoint point(served.session.get());
        KivpSession::registerEndPoint(&point);
        // The client's start waits for its secondary channel.
        std::string startFailure;
        std::thread starter([&] {
            try {
                client->start();
            } catch (const KivpException& e) {
                startFailure = std::to_string(e.getReason());
            } catch (const luzo::_rt::LuzoException& e) {
                startFailure = e.what();
            }
        });
        RecordingIntercepter joiningIntercepter(true);
        std::unique_ptr<KivpServerSession> joining(KivpServerSession::buildInSocket(
            second.accept(), KivpSessionChannelDefaultHandler::createInstance(), serverProperties(),
            &joiningIntercepter, &backEnd));
        joining->setTransportTimeout(5);
        try {
            joining->negotiate(nullptr);
            ADD_FAILURE() << "a joining connection became a session";
        } catch (const KivpSecondaryChannelBoundException& e) {
            // Without a key the hello carries no proof, which no channel takes.
            EXPECT_EQ(e.getReason(), key ? 0 : 0xFFFE) << e.what();
        }
        if (key) {
            second.forgetAccepted();
        }
        joining.reset();
        if (key) {
            served.session->waitForTransportBoundOnSecondaryChannelCluster();
            served.session->start();
        }
        starter.join();
        EXPECT_EQ(startFailure, key ? "" : std::to_string(0xBFFB));
        EXPECT_EQ(client->getNumberOfChannelsEstablished(), key ? 2 : 1);
        EXPECT_EQ(served.session->getNumberOfChannelsEstablished(), key ? 2 : 1);
        client->shutdown(false, false);
        client->join();
        // A serving session that never started has no sender to wait for.
        served.session->shutdown(!key, false);
        served.session->join();
        KivpSession::unregisterEndPoint(&point);
        client.reset();
        served.session.reset();
    }
}

}  // namespace
