// The change-attribute session glue: the driver tables of both sides, the manager's binding and the
// adapters' queues (notification bundling, target requests, answers, signals).

#include "operations/chattr/session/kivd_chattr_session_manager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "testing/driver/_session/kivd_single_operation_session_test_support.h"
#include "operations/chattr/session/kivd_chattr_session_adapters.h"
#include "operations/chattr/session/kivd_chattr_session_negotiation_intercepter.h"
#include "operations/chattr/session/kivd_chattr_session_operation_handler.h"
#include "foundation/rt/exceptions.h"
#include "protocol/messages/kivp_multiple_file_response_message.h"
#include "protocol/messages/kivp_request_message.h"
#include "protocol/messages/kivp_signal_message.h"
#include "runtime/kiv_system.h"
#include "testing/kivp_log_capture.h"

namespace {

using namespace ::kivd_single_operation_session_test;
using Handler = ::_kiv::driver::chattr::session::KivdChangeAttributeSessionOperationHandler;
using Node = ::_kiv::node::KivnInitiatorChangeAttributeProperties;
using Peers = OperationPeers<Handler, Node>;
using ::_kiv::driver::chattr::session::KivdChangeAttributeInitiatorSessionAdapter;
using ::_kiv::driver::chattr::session::KivdChangeAttributeResponderSessionAdapter;
using ::_kiv::driver::chattr::session::KivdChangeAttributeSessionManager;
using ::_kiv::driver::chattr::session::KivdChangeAttributeSessionNegotiationIntercepter;
using luzo::_rt::LuzoException;
namespace msg = _kiv::proto::msg;

// One side's negotiated handler, interceptor and manager.
struct Managed {
    explicit Managed(bool serving, uint16_t sequence = 0) : peers(sequence) {
        _kiv::_rt::KivSystem::setHostEncoding("UTF8");
        Node node;
        node.addPath("a");
        node.setUsingOwnerUidNumber(true);
        node.setUidNumber(7);
        peers.build(node);
        Handler* handler = serving ? peers.server.handler.get() : peers.client.handler.get();
        KivpSessionProperties* properties = serving ? &peers.server.properties : &peers.client.properties;
        if (serving) {
            intercepter =
                std::make_unique<KivdChangeAttributeSessionNegotiationIntercepter>(properties, handler, peers.serving);
        } else {
            intercepter =
                std::make_unique<KivdChangeAttributeSessionNegotiationIntercepter>(properties, handler, node, nullptr);
        }
        manager.reset(
            KivdChangeAttributeSessionManager::createInstance(intercepter.get(), handler, properties, false, serving));
    }
    _KFMP_SESS_DRIVER* table() const { return manager->getSessionDriverHandle(); }

    Peers peers;
    std::unique_ptr<KivdChangeAttributeSessionNegotiationIntercepter> intercepter;
    std::unique_ptr<KivdChangeAttributeSessionManager> manager;
};

TEST(KivdChangeAttributeSessionManagerTest, EveryEntryAnswersAsItsSideTakesTheKind) {
    // Kinds in group order: Welcome Hello Request Response FileRequest DataChunk FileResponse
    // FileSyncRequest FileSyncResponse TextBlock Signal Event. 0 taken (null messages are ignored,
    // a null inbound file request or response is a null-pointer failure: 128), 127 the side takes
    // nothing of it, 225 the operation never carries it.
    const std::vector<int> serving = {0,   0,   0,   0,   0,   0,   0,                               // state
                                      127, 127, 0,   127, 0,   225, 127, 225, 225, 225, 0, 0,        // complete
                                      127, 127, 0,   127, 0,   225, 127, 225, 225, 225, 0, 0,        // fail
                                      127, 127, 0,   127, 127, 225, 128, 225, 225, 225, 0, 0};       // notify
    const std::vector<int> client = {0,   0,   0,   0,   0,   0,   0,                                //
                                     127, 127, 0,   127, 127, 225, 0,   225, 225, 225, 0, 0,         //
                                     127, 127, 0,   127, 127, 225, 0,   225, 225, 225, 0, 0,         //
                                     127, 127, 0,   127, 128, 225, 127, 225, 225, 225, 0, 0};        //
    for (bool side : {true, false}) {
        SCOPED_TRACE(side ? "serving side" : "client");
        Managed m(side);
        _KFMP_SESS_DRIVER& t = *m.table();
        ASSERT_NE(t.adapter, nullptr);
        std::vector<std::string> raised;
        std::vector<int> statuses = callEveryEntry(t, t.adapter, true, raised);
        // noTransportWorkAnyMore needs a bound module: without one it is a library failure.
        EXPECT_EQ(statuses[2], 128);
        statuses[2] = 0;
        ASSERT_EQ(raised.size(), 2U);
        EXPECT_NE(raised[1].find("LuzoNullPointerException"), std::string::npos) << raised[1];
        const std::vector<int>& expected = side ? serving : client;
        ASSERT_EQ(statuses.size(), 43U);
        for (size_t i = 0; i < statuses.size(); ++i) {
            EXPECT_EQ(statuses[i], expected[i]) << "slot " << i + 1;
        }
        // Missing adapter or exception slot: 129 from every dispatching entry; fixed ones keep theirs.
        for (void* adapter : {static_cast<void*>(nullptr), t.adapter}) {
            std::vector<int> missing = callEveryEntry(t, adapter, adapter == nullptr, raised);
            for (size_t i = 0; i < missing.size(); ++i) {
                const int fixed = expected[i] == 127 || expected[i] == 225 ? expected[i] : 129;
                EXPECT_EQ(missing[i], fixed) << "slot " << i + 1;
            }
        }
        EXPECT_EQ(raised.size(), 2U) << "nothing raised without arguments";
    }
}

TEST(KivdChangeAttributeSessionManagerTest, OnlyTheModuleOfTheSidesRoleBindsAndTheSettingsComeFromTheHandler) {
    Managed serving(true);
    Managed client(false);
    EXPECT_EQ(serving.manager->bindTransactionHandler(
                  static_cast<_kiv::driver::chattr::KivdChangeAttributeResponder*>(nullptr)),
              nullptr);
    EXPECT_EQ(client.manager->bindTransactionHandler(
                  static_cast<_kiv::driver::chattr::KivdChangeAttributeInitiator*>(nullptr)),
              nullptr);
    EXPECT_FALSE(client.manager->isAvailableForInteraction());
    EXPECT_TRUE(client.manager->isUsingOwnerUidNumber());
    EXPECT_EQ(client.manager->getUidNumber(), 7U);
    EXPECT_FALSE(client.manager->isUsingOwnerGidString());
    EXPECT_THROW(KivdChangeAttributeSessionManager::createInstance(nullptr, client.peers.client.handler.get(),
                                                                   &client.peers.client.properties, false, false),
                 luzo::_rt::LuzoNullPointerException);
}

// ---- the queues, through the adapters with a module double bound

TEST(KivdChangeAttributeSessionAdaptersTest, TargetsCollectInOneRequestHandedOutFirst) {
    KivdChangeAttributeResponderSessionAdapter adapter(false, false);
    // The request queue converts paths with the bound module's converter: unbound it refuses.
    EXPECT_THROW(adapter.requestTarget("x"), luzo::_rt::LuzoIllegalStateException);
    adapter.requestTargetFinished();
    EXPECT_TRUE(adapter.hasRequestMessage());
    msg::KivpFileResponseMessage* response = nullptr;
    msg::KivpRequestMessage* request = nullptr;
    msg::KivpSignalMessage* signal = nullptr;
    adapter.nextMessage(&response, &request, &signal);
    ASSERT_NE(request, nullptr);
    std::unique_ptr<msg::KivpRequestMessage> owned(request);
    EXPECT_TRUE(request->hasDestinationListFlags(0x80)) << "an empty list still says it is complete";
    EXPECT_EQ(request->getNumberOfDestinationListPaths(), 0);
    EXPECT_FALSE(request->hasSource());
    EXPECT_EQ(response, nullptr);
}

TEST(KivdChangeAttributeSessionAdaptersTest, AnswersTravelOneToAMessageAndTheLastWaitsForAFlush) {
    KivdChangeAttributeResponderSessionAdapter adapter(false, false);
    for (uint32_t sequence : {1U, 2U, 3U}) {
        EXPECT_TRUE(adapter.respondFileToNotify(sequence, sequence == 2 ? 0xA003 : 0));
    }
    std::vector<std::unique_ptr<msg::KivpFileResponseMessage>> sent;
    for (int round = 0; round < 4; ++round) {
        msg::KivpFileResponseMessage* response = nullptr;
        msg::KivpRequestMessage* request = nullptr;
        msg::KivpSignalMessage* signal = nullptr;
        adapter.nextMessage(&response, &request, &signal);
        if (response != nullptr) {
            sent.emplace_back(response);
        }
        if (round == 1) {
            adapter.flushFileResponses();
        }
    }
    ASSERT_EQ(sent.size(), 3U);
    for (auto& message : sent) {
        ASSERT_TRUE(message->isMultipleFileResponse());
        EXPECT_EQ(static_cast<msg::KivpMultipleFileResponseMessage*>(message.get())->getNumberOfFileResponses(), 1U);
    }
    kiv_testing::KivpLogCapture log;
    adapter.noFurtherRequests();
    EXPECT_TRUE(adapter.respondFileToNotify(4, 0)) << "dropped but accepted once closed";
    EXPECT_TRUE(log.contains("offer_req could_not_be_performed"));
    EXPECT_TRUE(adapter.isNotAnyMoreRequestesPerformed());
}

// A reset marks the request queue alone: answers and notifications queued after it still leave before it.
TEST(KivdChangeAttributeSessionAdaptersTest, AResetMarksOnlyTheRequestQueue) {
    {
        SCOPED_TRACE("client");
        KivdChangeAttributeResponderSessionAdapter adapter(false, false);
        EXPECT_TRUE(adapter.respondFileToNotify(1, 0));
        EXPECT_TRUE(adapter.requestReset(0x9FFD));
        EXPECT_TRUE(adapter.respondFileToNotify(2, 0));
        EXPECT_TRUE(adapter.respondFileToNotify(3, 0));
        adapter.flushFileResponses();
        std::string order;
        for (int round = 0; round < 5; ++round) {
            msg::KivpFileResponseMessage* response = nullptr;
            msg::KivpRequestMessage* request = nullptr;
            msg::KivpSignalMessage* signal = nullptr;
            adapter.nextMessage(&response, &request, &signal);
            std::unique_ptr<msg::KivpFileResponseMessage> ownedResponse(response);
            std::unique_ptr<msg::KivpRequestMessage> ownedRequest(request);
            std::unique_ptr<msg::KivpSignalMessage> ownedSignal(signal);
            order += std::string(response != nullptr ? "R" : "") + (signal != nullptr ? "S" : "") + " ";
        }
        EXPECT_EQ(order, "R R R S  ");
    }
    {
        SCOPED_TRACE("serving side");
        KivdChangeAttributeInitiatorSessionAdapter adapter(false, false);
        EXPECT_TRUE(adapter.requestReset(0x9FFD));
        EXPECT_TRUE(adapter.requestModuleFinished(1));
        msg::KivpFileRequestMessage* fileRequest = nullptr;
        msg::KivpRequestMessage* request = nullptr;
        msg::KivpSignalMessage* signal = nullptr;
        adapter.nextMessage(&fileRequest, &request, &signal);
        std::unique_ptr<msg::KivpRequestMessage> ownedRequest(request);
        std::unique_ptr<msg::KivpSignalMessage> ownedSignal(signal);
        EXPECT_EQ(fileRequest, nullptr);
        // The module-finished request came after the reset: both leave in one call.
        EXPECT_NE(request, nullptr);
        ASSERT_NE(signal, nullptr);
        EXPECT_EQ(signal->getResetReason(), 0x9FFD);
    }
}

TEST(KivdChangeAttributeSessionAdaptersTest, AfterAnAbortOnlySignalsLeaveTheClosingOneLast) {
    KivdChangeAttributeInitiatorSessionAdapter adapter(false, true);
    EXPECT_TRUE(adapter.requestModuleFinished(1));
    EXPECT_TRUE(adapter.requestReset(0x9FFD));
    adapter.abortRequests();
    std::vector<uint16_t> reasons;
    for (int round = 0; round < 4; ++round) {
        msg::KivpFileRequestMessage* fileRequest = nullptr;
        msg::KivpRequestMessage* request = nullptr;
        msg::KivpSignalMessage* signal = nullptr;
        adapter.nextMessage(&fileRequest, &request, &signal);
        EXPECT_EQ(fileRequest, nullptr);
        EXPECT_EQ(request, nullptr) << "the aborted module-finished request stays behind";
        if (signal != nullptr) {
            reasons.push_back(signal->getResetReason());
            delete signal;
        }
    }
    EXPECT_EQ(reasons, (std::vector<uint16_t> {0x9FFD, 0x9FFA}));
    EXPECT_TRUE(adapter.isNotAnyMoreRequestesPerformed());
}

}  // namespace
