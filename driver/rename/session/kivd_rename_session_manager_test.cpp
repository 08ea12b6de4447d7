#include "driver/rename/session/kivd_rename_session_manager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "driver/rename/session/kivd_rename_session_adapters.h"
#include "driver/rename/session/kivd_rename_session_negotiation_intercepter.h"
#include "driver/rename/session/kivd_rename_session_test_support.h"
#include "foundation/rt/exceptions.h"
#include "protocol/messages/kivp_request_message.h"
#include "protocol/messages/kivp_signal_message.h"
#include "protocol/session/version/kivp_protocol_version_utility.h"

namespace {

using namespace kivd_rename_session_test;
using _kiv::driver::rename::session::KivdRenameInitiatorSessionAdapter;
using _kiv::driver::rename::session::KivdRenameResponderSessionAdapter;
using _kiv::driver::rename::session::KivdRenameSessionManager;
using _kiv::driver::rename::session::KivdRenameSessionNegotiationIntercepter;
using luzo::_rt::LuzoException;
namespace msg = _kiv::proto::msg;

// One side's negotiated handler, interceptor and manager.
struct Managed {
    explicit Managed(bool serving, uint16_t sequence = 0) : peers(sequence) {
        Node node;
        node.setDestination("dest");
        node.addSource("a");
        peers.build(node);
        Handler* handler = serving ? peers.server.handler.get() : peers.client.handler.get();
        KivpSessionProperties* properties = serving ? &peers.server.properties : &peers.client.properties;
        if (serving) {
            intercepter = std::make_unique<KivdRenameSessionNegotiationIntercepter>(properties, handler, peers.serving);
        } else {
            intercepter = std::make_unique<KivdRenameSessionNegotiationIntercepter>(properties, handler, node, nullptr);
        }
        manager.reset(KivdRenameSessionManager::createInstance(intercepter.get(), handler, properties, false, serving));
    }
    _KFMP_SESS_DRIVER* table() const { return manager->getSessionDriverHandle(); }

    Peers peers;
    std::unique_ptr<KivdRenameSessionNegotiationIntercepter> intercepter;
    std::unique_ptr<KivdRenameSessionManager> manager;
};

// Every entry with the given adapter, each with a fresh exception slot (or none); their statuses
// in table order, and the texts of the exceptions handed back.
std::vector<int> call(const _KFMP_SESS_DRIVER& t, void* adapter, bool withSlot, std::vector<std::string>& raised) {
    std::vector<int> s;
    auto record = [&](auto entry) {
        LuzoException* exception = nullptr;
        s.push_back(entry(withSlot ? &exception : nullptr));
        if (exception != nullptr) {
            raised.push_back(exception->what());
            delete exception;
        }
    };
    bool answer = false;
    _kiv::proto::evt::KivpEvent* event = nullptr;
    record([&](LuzoException** e) { return t.isNotAnyMoreRequestesPerformed(adapter, &answer, e); });
    record([&](LuzoException** e) { return t.isNotAnyMoreRequestesArizes(adapter, &answer, e); });
    record([&](LuzoException** e) { return t.noTransportWorkAnyMore(adapter, e); });
    record([&](LuzoException** e) { return t.noFurtherNotification(adapter, e); });
    record([&](LuzoException** e) {
        return t.nextMessage(adapter, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, e);
    });
    record([&](LuzoException** e) { return t.waitForNextMessage(adapter, 0, e); });
    record([&](LuzoException** e) { return t.nextEvent(adapter, &event, e); });
#define KIVD_CALL_GROUP_(op)                                                                      \
    record([&](LuzoException** e) { return t.op##Welcome(adapter, nullptr, e); });          \
    record([&](LuzoException** e) { return t.op##Hello(adapter, nullptr, e); });            \
    record([&](LuzoException** e) { return t.op##Request(adapter, nullptr, e); });          \
    record([&](LuzoException** e) { return t.op##Response(adapter, nullptr, e); });         \
    record([&](LuzoException** e) { return t.op##FileRequest(adapter, nullptr, e); });      \
    record([&](LuzoException** e) { return t.op##DataChunk(adapter, nullptr, e); });        \
    record([&](LuzoException** e) { return t.op##FileResponse(adapter, nullptr, e); });     \
    record([&](LuzoException** e) { return t.op##FileSyncRequest(adapter, nullptr, e); });  \
    record([&](LuzoException** e) { return t.op##FileSyncResponse(adapter, nullptr, e); }); \
    record([&](LuzoException** e) { return t.op##TextBlock(adapter, nullptr, e); });        \
    record([&](LuzoException** e) { return t.op##Signal(adapter, nullptr, e); });           \
    record([&](LuzoException** e) { return t.op##Event(adapter, nullptr, e); });
    KIVD_CALL_GROUP_(complete)
    KIVD_CALL_GROUP_(fail)
    KIVD_CALL_GROUP_(notify)
#undef KIVD_CALL_GROUP_
    return s;
}

TEST(KivdRenameSessionManagerTest, EveryEntryAnswersAsItsSideTakesTheKind) {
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
        std::vector<int> statuses = call(t, t.adapter, true, raised);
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
            std::vector<int> missing = call(t, adapter, adapter != nullptr ? false : true, raised);
            for (size_t i = 0; i < missing.size(); ++i) {
                const bool textBlock = i == 16 || i == 28 || i == 40;
                EXPECT_EQ(missing[i], textBlock ? 225 : (side && i == 7 ? 127 : 129)) << "slot " << i + 1;
            }
        }
        EXPECT_EQ(raised.size(), 2U) << "nothing raised without arguments";
    }
}

TEST(KivdRenameSessionManagerTest, ALibraryExceptionComesBackAsItsClone) {
    Managed client(false);
    _KFMP_SESS_DRIVER& t = *client.table();
    std::unique_ptr<msg::KivpRequestMessage> request(msg::KivpRequestMessage::createInstance(false));
    LuzoException* exception = nullptr;
    // No module bound: the adapter refuses with an illegal-state exception.
    EXPECT_EQ(t.completeRequest(t.adapter, request.get(), &exception), 128);
    ASSERT_NE(exception, nullptr);
    delete exception;
}

TEST(KivdRenameSessionManagerTest, OnlyTheModuleOfTheSidesRoleBinds) {
    Managed serving(true);
    Managed client(false);
    EXPECT_TRUE(serving.manager->isInitiator());
    EXPECT_FALSE(client.manager->isInitiator());
    EXPECT_EQ(serving.manager->bindTransactionHandler(static_cast<_kiv::driver::rename::KivdRenameResponder*>(nullptr)),
              nullptr);
    EXPECT_EQ(client.manager->bindTransactionHandler(static_cast<_kiv::driver::rename::KivdRenameInitiator*>(nullptr)),
              nullptr);
    EXPECT_FALSE(client.manager->isUsingPrivilegeSeparation());
    std::string protocol = "untouched";
    std::string local;
    std::string foreign;
    client.manager->queryTransportEndPointDescription(protocol, local, foreign);
    EXPECT_EQ(protocol, "untouched");
    EXPECT_FALSE(client.manager->isAvailableForInteraction());
    EXPECT_EQ(client.manager->getDestination(), "dest");
    EXPECT_THROW(KivdRenameSessionManager::createInstance(nullptr, client.peers.client.handler.get(),
                                                        &client.peers.client.properties, false, false),
                 luzo::_rt::LuzoNullPointerException);
}

TEST(KivdRenameSessionManagerTest, TheOptionsComeFromTheOperationHandler) {
    for (uint32_t bits : {0x1U, 0x2U, 0x4U, 0x7U}) {
        SCOPED_TRACE(bits);
        Peers peers;
        Node node;
        node.setForce((bits & 0x1U) != 0);
        node.setInteractive((bits & 0x2U) != 0);
        node.setNoOverwrite((bits & 0x4U) != 0);
        node.setDestination("dest");
        node.addSource("a");
        peers.build(node);
        ASSERT_NO_FATAL_FAILURE(peers.run());
        KivdRenameSessionNegotiationIntercepter intercepter(&peers.server.properties, peers.server.handler.get(),
                                                            peers.serving);
        std::unique_ptr<KivdRenameSessionManager> manager(KivdRenameSessionManager::createInstance(
            &intercepter, peers.server.handler.get(), &peers.server.properties, false, true));
        EXPECT_EQ(manager->isForce(), (bits & 0x1U) != 0);
        EXPECT_EQ(manager->isInteractive(), (bits & 0x2U) != 0);
        EXPECT_EQ(manager->isNoOverwrite(), (bits & 0x4U) != 0);
        EXPECT_EQ(manager->getNumberOfSources(), 1);
        EXPECT_EQ(manager->getSource(0), "a");
    }
}

TEST(KivdRenameSessionManagerTest, TheSessionsOwnOperationAnnouncesNoEndAfterAnAbort) {
    for (uint16_t sequence : {static_cast<uint16_t>(0), static_cast<uint16_t>(5)}) {
        SCOPED_TRACE(sequence);
        Managed client(false, sequence);
        auto* adapter = static_cast<KivdRenameResponderSessionAdapter*>(client.table()->adapter);
        const bool expected =
            sequence != 0 && _kiv::proto::version::KivpProtocolVersionUtility::isSupported(
                                 _kiv::proto::version::KivpProtocolVersionUtility::FEATURE_NO_MORE_MSG_ON_OPR_ABORT_,
                                 client.peers.client.properties.getNegotiatedProtocolVersion());
        EXPECT_EQ(adapter->isClosingSignalOnAbort(), expected);
    }
}

}  // namespace
