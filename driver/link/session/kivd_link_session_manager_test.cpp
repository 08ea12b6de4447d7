#include "driver/link/session/kivd_link_session_manager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "driver/link/session/kivd_link_session_adapters.h"
#include "driver/link/session/kivd_link_session_negotiation_intercepter.h"
#include "driver/link/session/kivd_link_session_test_support.h"
#include "foundation/rt/exceptions.h"
#include "protocol/messages/kivp_request_message.h"
#include "protocol/messages/kivp_signal_message.h"
#include "protocol/session/version/kivp_protocol_version_utility.h"

namespace {

using namespace kivd_link_session_test;
using _kiv::driver::link::session::KivdLinkInitiatorSessionAdapter;
using _kiv::driver::link::session::KivdLinkResponderSessionAdapter;
using _kiv::driver::link::session::KivdLinkSessionManager;
using _kiv::driver::link::session::KivdLinkSessionNegotiationIntercepter;
using luzo::_rt::LuzoException;
namespace msg = _kiv::proto::msg;

// One side's negotiated handler, interceptor and manager.
struct Managed {
    explicit Managed(bool serving, uint16_t sequence = 0) : peers(sequence) {
        Node node;
        node.setDestination("link");
        node.addSource("a");
        peers.build(node);
        Handler* handler = serving ? peers.server.handler.get() : peers.client.handler.get();
        KivpSessionProperties* properties = serving ? &peers.server.properties : &peers.client.properties;
        if (serving) {
            intercepter = std::make_unique<KivdLinkSessionNegotiationIntercepter>(properties, handler, peers.serving);
        } else {
            intercepter = std::make_unique<KivdLinkSessionNegotiationIntercepter>(properties, handler, node, nullptr);
        }
        manager.reset(KivdLinkSessionManager::createInstance(intercepter.get(), handler, properties, false, serving));
    }
    _KFMP_SESS_DRIVER* table() const { return manager->getSessionDriverHandle(); }

    Peers peers;
    std::unique_ptr<KivdLinkSessionNegotiationIntercepter> intercepter;
    std::unique_ptr<KivdLinkSessionManager> manager;
};

using kivd_single_operation_session_test::callEveryEntry;

TEST(KivdLinkSessionManagerTest, EveryEntryAnswersAsItsSideTakesTheKind) {
    // Kinds in group order: Welcome Hello Request Response FileRequest DataChunk FileResponse
    // FileSyncRequest FileSyncResponse TextBlock Signal Event. 0 taken (null messages are
    // ignored, but a null file request or response is a null-pointer failure: 128), 127 not taken (and
    // the client's handled failed signal), 225 text blocks.
    const std::vector<int> serving = {0,   0,   0,   0,   0,   0,   0,                                     // state
                                      127, 127, 0,   127, 0,   127, 127, 127, 127, 225, 0,   0,            // complete
                                      127, 127, 0,   127, 0,   127, 127, 127, 127, 225, 0,   0,            // fail
                                      127, 127, 0,   127, 127, 127, 128, 127, 127, 225, 0,   0};           // notify
    const std::vector<int> client = {0,   0,   0,   0,   0,   0,   0,                                      //
                                     127, 127, 0,   127, 127, 127, 0,   127, 127, 225, 0,   0,             //
                                     127, 127, 0,   127, 127, 127, 0,   127, 127, 225, 127, 0,             //
                                     127, 127, 0,   127, 128, 127, 127, 127, 127, 225, 0,   0};            //
    for (bool side : {true, false}) {
        SCOPED_TRACE(side ? "serving side" : "client");
        Managed m(side);
        _KFMP_SESS_DRIVER& t = *m.table();
        ASSERT_NE(t.adapter, nullptr);
        // A handler is bound so that the state entries reach it.
        std::vector<std::string> raised;
        std::vector<int> statuses = callEveryEntry(t, t.adapter, true, raised);
        // noTransportWorkAnyMore needs a bound module: without one it is a library failure.
        EXPECT_EQ(statuses[2], 128);
        ASSERT_EQ(raised.size(), 2U);
        EXPECT_NE(raised[0].find("LuzoIllegalStateException"), std::string::npos) << raised[0];
        EXPECT_NE(raised[1].find("LuzoNullPointerException"), std::string::npos) << raised[1];
        statuses[2] = 0;
        const std::vector<int>& expected = side ? serving : client;
        ASSERT_EQ(statuses.size(), 43U);
        for (size_t i = 0; i < statuses.size(); ++i) {
            EXPECT_EQ(statuses[i], expected[i]) << "slot " << i + 1;
        }

        // Missing arguments: 129, but the serving side's completeWelcome (127) and text blocks (225).
        for (void* adapter : {static_cast<void*>(nullptr), t.adapter}) {
            std::vector<int> missing = callEveryEntry(t, adapter, adapter != nullptr ? false : true, raised);
            for (size_t i = 0; i < missing.size(); ++i) {
                const bool textBlock = i == 16 || i == 28 || i == 40;
                EXPECT_EQ(missing[i], textBlock ? 225 : (side && i == 7 ? 127 : 129)) << "slot " << i + 1;
            }
        }
        EXPECT_EQ(raised.size(), 2U) << "nothing raised without arguments";
    }
}

TEST(KivdLinkSessionManagerTest, ALibraryExceptionComesBackAsItsClone) {
    Managed client(false);
    _KFMP_SESS_DRIVER& t = *client.table();
    std::unique_ptr<msg::KivpRequestMessage> request(msg::KivpRequestMessage::createInstance(false));
    LuzoException* exception = nullptr;
    // No module bound: the adapter refuses with an illegal-state exception.
    EXPECT_EQ(t.completeRequest(t.adapter, request.get(), &exception), 128);
    ASSERT_NE(exception, nullptr);
    delete exception;
}

TEST(KivdLinkSessionManagerTest, OnlyTheModuleOfTheSidesRoleBinds) {
    Managed serving(true);
    Managed client(false);
    EXPECT_TRUE(serving.manager->isInitiator());
    EXPECT_FALSE(client.manager->isInitiator());
    EXPECT_EQ(serving.manager->bindTransactionHandler(static_cast<_kiv::driver::link::KivdLinkResponder*>(nullptr)),
              nullptr);
    EXPECT_EQ(client.manager->bindTransactionHandler(static_cast<_kiv::driver::link::KivdLinkInitiator*>(nullptr)),
              nullptr);
    EXPECT_FALSE(client.manager->isUsingPrivilegeSeparation());
    std::string protocol = "untouched";
    std::string local;
    std::string foreign;
    client.manager->queryTransportEndPointDescription(protocol, local, foreign);
    EXPECT_EQ(protocol, "untouched");
    EXPECT_FALSE(client.manager->isAvailableForInteraction());
    EXPECT_EQ(client.manager->getDestination(), "link");
    EXPECT_THROW(KivdLinkSessionManager::createInstance(nullptr, client.peers.client.handler.get(),
                                                        &client.peers.client.properties, false, false),
                 luzo::_rt::LuzoNullPointerException);
}

TEST(KivdLinkSessionManagerTest, TheSessionsOwnOperationAnnouncesNoEndAfterAnAbort) {
    for (uint16_t sequence : {static_cast<uint16_t>(0), static_cast<uint16_t>(5)}) {
        SCOPED_TRACE(sequence);
        Managed client(false, sequence);
        auto* adapter = static_cast<KivdLinkResponderSessionAdapter*>(client.table()->adapter);
        const bool expected =
            sequence != 0 && _kiv::proto::version::KivpProtocolVersionUtility::isSupported(
                                 _kiv::proto::version::KivpProtocolVersionUtility::FEATURE_NO_MORE_MSG_ON_OPR_ABORT_,
                                 client.peers.client.properties.getNegotiatedProtocolVersion());
        EXPECT_EQ(adapter->isClosingSignalOnAbort(), expected);
    }
}

}  // namespace
