#include "operations/link/session/kivd_link_session_operation_handler.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "testing/operations/link/session/kivd_link_session_test_support.h"
#include "foundation/rt/exceptions.h"
#include "protocol/messages/kivp_exception.h"
#include "protocol/session/version/kivp_protocol_version_utility.h"
#include "runtime/kiv_inter_process.h"
#include "testing/kivp_log_capture.h"
#include "testing/temp_dir.h"

namespace {

using namespace kivd_link_session_test;
using Features = ::_kiv::proto::version::KivpProtocolVersionUtility;
using kiv_testing::KivpLogCapture;
using kiv_testing::TempDir;

constexpr uint32_t ALL_LINK_BITS = 0x1 | 0x2 | 0x4 | 0x8 | 0x10 | 0x20 | 0x100;

Node allOptions(const std::string& destination, const std::vector<std::string>& sources) {
    Node node;
    node.setForce(true);
    node.setInteractive(true);
    node.setNoDereference(true);
    node.setSymbolic(true);
    node.setLogical(true);
    node.setPhysical(true);
    node.setSymlinkTargetExpandRelativeToAbsolute(true);
    node.setDestination(destination);
    for (const std::string& source : sources) {
        node.addSource(source);
    }
    return node;
}

void expectOutcome(Peers& peers, bool established, uint16_t reason) {
    for (Handler* handler : {peers.client.handler.get(), peers.server.handler.get()}) {
        SCOPED_TRACE(handler->isInitiator() ? "serving side" : "client");
        EXPECT_TRUE(handler->isNegotiated());
        EXPECT_EQ(handler->isEstablished(), established);
        EXPECT_EQ(handler->getNegotiationFailureReason(), reason);
    }
}

TEST(KivdLinkSessionOperationHandlerTest, TheSessionsOperationCarriesItsBitsInTheHelloAndItsPathsInTheRequest) {
    Peers peers;
    peers.build(allOptions("/srv/links", {"/data/a", "b", "c/d"}));
    EXPECT_EQ(peers.client.properties.getOptionsAsInt() & ALL_LINK_BITS, ALL_LINK_BITS);
    EXPECT_EQ(peers.server.properties.getOptionsAsInt() & ALL_LINK_BITS, 0U) << "cleared until the Hello comes";
    ASSERT_NO_FATAL_FAILURE(peers.run());

    const Request& request = *peers.requestReceived;
    EXPECT_FALSE(request.hasOperationIndicator());
    EXPECT_FALSE(request.hasOperationOptions());
    ASSERT_EQ(request.getNumberOfSourcePaths(), 3);
    EXPECT_TRUE(request.hasSourceFlags(0x80));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(request.getDestinationPathPtr()),
                          request.getDestinationPathLength()),
              "/srv/links");

    const Handler& server = *peers.server.handler;
    EXPECT_EQ(peers.server.properties.getOptionsAsInt() & ALL_LINK_BITS, ALL_LINK_BITS);
    EXPECT_TRUE(server.isForce() && server.isInteractive() && server.isNoDereference() && server.isSymbolic() &&
                server.isLogical() && server.isPhysical() && server.getSymlinkTargetExpandRelativeToAbsolute());
    EXPECT_EQ(server.getDestination(), "/srv/links");
    ASSERT_EQ(server.getNumberOfSources(), 3);
    EXPECT_EQ(server.getSource(0), "/data/a");
    EXPECT_EQ(server.getSource(2), "c/d");
    EXPECT_THROW(server.getSource(3), std::out_of_range);
    EXPECT_TRUE(server.isSourceSupplyFinished());
    EXPECT_TRUE(peers.client.handler->isSourceSupplyFinished());
    EXPECT_FALSE(peers.client.handler->hasNextSupplyingSource());
    // Two targets and a destination that does not exist: the serving side says so.
    expectOutcome(peers, false, 0xA001);
}

TEST(KivdLinkSessionOperationHandlerTest, ASequencedOperationSendsItsOptionsOnlyToAPeerThatReadsThem) {
    uint8_t withFeature = 0;
    uint8_t withoutFeature = 0;
    for (int v = 0; v <= 0x20; ++v) {
        const bool supported = Features::isSupported(Features::FEATURE_EXCHANGE_OPR_OPTS_, static_cast<uint8_t>(v));
        (supported ? withFeature : withoutFeature) = static_cast<uint8_t>(v);
    }
    ASSERT_NE(withFeature, withoutFeature);
    struct Case {
        uint8_t version;
        bool optionsBody;
    };
    for (const Case& c : {Case {withFeature, true}, Case {withoutFeature, false}}) {
        SCOPED_TRACE(static_cast<int>(c.version));
        Peers peers(5, c.version);
        peers.build(allOptions("link", {"target"}));
        EXPECT_EQ(peers.client.properties.getOptionsAsInt() & ALL_LINK_BITS, 0U) << "its own word, not the session's";
        ASSERT_NO_FATAL_FAILURE(peers.run());
        const Request& request = *peers.requestReceived;
        EXPECT_TRUE(request.hasOperationIndicator());
        EXPECT_EQ(request.getOperationIndicatorSequence(), 5);
        EXPECT_EQ(request.getOperationIndicatorType(), 11);
        EXPECT_EQ(request.hasOperationOptions(), c.optionsBody);
        const Handler& server = *peers.server.handler;
        EXPECT_EQ(server.isForce(), c.optionsBody);
        EXPECT_EQ(server.isSymbolic(), c.optionsBody);
        EXPECT_EQ(server.getSymlinkTargetExpandRelativeToAbsolute(), c.optionsBody);
        expectOutcome(peers, true, 0);
    }
}

TEST(KivdLinkSessionOperationHandlerTest, SourcesThatDoNotFitFollowInCommandOrder) {
    std::vector<std::string> sources;
    for (int i = 0; i < 8; ++i) {
        sources.push_back("/t" + std::to_string(i) + "/" + std::string(10000, 'a' + i));
    }
    TempDir tree;
    Peers peers;
    peers.server.properties.setWorkingDirectory(tree.path());
    peers.build(allOptions(tree.path(), sources));
    KivpLogCapture log;
    ASSERT_NO_FATAL_FAILURE(peers.run());
    EXPECT_TRUE(log.contains("A size of source paths might be over limitation each message. Remaining paths will be "
                             "sent on other trailing messages during operation."));
    const uint16_t carried = peers.requestReceived->getNumberOfSourcePaths();
    ASSERT_GT(carried, 0);
    ASSERT_LT(carried, 8);
    EXPECT_FALSE(peers.requestReceived->hasSourceFlags(0x80));
    Handler& client = *peers.client.handler;
    EXPECT_FALSE(client.isSourceSupplyFinished());
    EXPECT_FALSE(peers.server.handler->isSourceSupplyFinished());
    std::vector<std::string> rest;
    while (client.hasNextSupplyingSource()) {
        rest.push_back(client.getNextSuppliyingSource());
    }
    EXPECT_EQ(rest, std::vector<std::string>(sources.begin() + carried, sources.end()));
    EXPECT_THROW(client.getNextSuppliyingSource(), luzo::_rt::LuzoIllegalStateException);
    expectOutcome(peers, true, 0);
}

TEST(KivdLinkSessionOperationHandlerTest, WithoutALinkNameOrATargetInTheRequestTheOperationDoesNotRun) {
    struct Case {
        const char* label;
        std::string destination;
        std::vector<std::string> sources;
    };
    const Case cases[] = {
        {"one target too long for the request", "link", {"/" + std::string(65530, 'x')}},
        {"an empty link name", "", {"target"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Peers peers;
        peers.build(allOptions(c.destination, c.sources));
        KivpLogCapture log;
        ASSERT_NO_FATAL_FAILURE(peers.run());
        EXPECT_TRUE(log.contains("No available input was set for link."));
        EXPECT_FALSE(peers.client.handler->isInputAvailable());
        expectOutcome(peers, false, 0);
    }
}

TEST(KivdLinkSessionOperationHandlerTest, AnEmptyTargetIsRefusedWhileTheRequestIsBuilt) {
    Peers peers;
    peers.build(allOptions("link", {"a", ""}));
    std::unique_ptr<Request> request(Request::createInstance(false));
    EXPECT_THROW(peers.client.handler->onNextMessage(request.get(), 2), luzo::_rt::LuzoIllegalStateException);
    EXPECT_TRUE(peers.client.handler->isNextMessageRequired(2)) << "nothing was recorded";
}

TEST(KivdLinkSessionOperationHandlerTest, ARequestBeforeTheSessionIsProtectedIsLeftAsItIs) {
    Peers peers;
    peers.build(allOptions("link", {"a"}));
    peers.client.session.withholdOperationExchange();
    std::unique_ptr<Request> request(Request::createInstance(false));
    peers.client.handler->onNextMessage(request.get(), 2);
    EXPECT_FALSE(request->hasSource());
    EXPECT_EQ(request->getDestinationPathLength(), 0);
    EXPECT_TRUE(peers.client.handler->isNextMessageRequired(2));
}

// ---- the serving side's check of the link name, inside one document area

class KivdLinkSessionDestination : public ::testing::Test {
protected:
    void SetUp() override {
        area = tree.file("area");
        tree.write("area/file", "f");
        tree.write("area/dir/x", "x");
        tree.write("outside/file", "f");
        tree.write("outside/dir/x", "x");
        ASSERT_EQ(::symlink(tree.file("area/dir").c_str(), tree.file("area/dirlink").c_str()), 0);
        for (const char* name : {"missing", "file", "dir"}) {
            const std::string link = "area/out-" + std::string(name);
            ASSERT_EQ(::symlink(tree.file("outside/" + std::string(name)).c_str(), tree.file(link).c_str()), 0);
        }
    }

    // The client names the destination relative to the serving side's working directory.
    Peers& run(const std::string& destination, int targets, bool noDereference, bool withArea = true) {
        peers = std::make_unique<Peers>();
        if (withArea) {
            peers->serving.addDocumentRootProperty("area", false, area, 4, false, true, true, true, true);
            peers->server.properties.loadResponderNodeProperties(peers->serving);
        }
        peers->server.properties.setWorkingDirectory(area);
        Node node;
        node.setNoDereference(noDereference);
        node.setDestination(destination);
        for (int i = 0; i < targets; ++i) {
            node.addSource("t" + std::to_string(i));
        }
        peers->build(node);
        peers->run();
        return *peers;
    }

    TempDir tree;
    std::string area;
    std::unique_ptr<Peers> peers;
};

TEST_F(KivdLinkSessionDestination, TheLinkNameIsCheckedInsideTheAreaBeforeTheAnswer) {
    struct Case {
        std::string destination;
        int targets;
        bool noDereference;
        uint16_t reason;
    };
    const std::string outside = tree.file("outside");
    const Case cases[] = {
        {"file", 2, false, 0xA00A},
        {"missing", 2, false, 0xA001},
        {"missing", 1, false, 0},
        {"dir", 2, false, 0},
        {"dirlink", 2, true, 0xA00A},
        {"dirlink", 2, false, 0},
        {"../outside/missing", 1, false, 0xAFFE},
        {"../outside/file", 1, false, 0xAFFE},
        {"../outside/dir", 2, false, 0xAFFE},
        {outside + "/missing", 1, false, 0xAFFE},
        {outside + "/file", 1, false, 0xAFFE},
        {outside + "/dir", 2, false, 0xAFFE},
        {"out-missing", 1, false, 0xAFFE},
        {"out-file", 1, true, 0xAFFE},
        {"out-dir", 2, false, 0xAFFE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.destination + " targets=" + std::to_string(c.targets));
        Peers& p = run(c.destination, c.targets, c.noDereference);
        EXPECT_EQ(p.responseReceived->getAbortReason(), c.reason);
        expectOutcome(p, c.reason == 0, c.reason);
    }
}

TEST_F(KivdLinkSessionDestination, WithoutAreasEveryPathPasses) {
    Peers& p = run(tree.file("outside/dir"), 2, false, false);
    expectOutcome(p, true, 0);
}

// ---- the hooks' own checks

TEST(KivdLinkSessionOperationHandlerTest, StagesKindsAndRepeatsAreRefused) {
    Peers peers;
    peers.build(allOptions("link", {"a"}));
    Handler& client = *peers.client.handler;
    Handler& server = *peers.server.handler;
    std::unique_ptr<Request> request(Request::createInstance(false));
    std::unique_ptr<Response> response(Response::createInstance(false));

    EXPECT_THROW(client.onNextMessage(request.get(), 1), _kiv::proto::KivpException);
    EXPECT_THROW(client.isNextMessageRequired(1), _kiv::proto::KivpException);
    EXPECT_THROW(client.onNotify(request.get(), 1), _kiv::proto::KivpException);
    EXPECT_THROW(client.onComplete(request.get(), 3), _kiv::proto::KivpException);
    EXPECT_THROW(client.onCompleted(request.get(), 3), _kiv::proto::KivpException);
    EXPECT_NO_THROW(client.onCompleted(request.get(), 1));
    EXPECT_NO_THROW(client.onNotified(nullptr, 7));
    EXPECT_THROW(client.onNextMessage(nullptr, 2), luzo::_rt::LuzoNullPointerException);
    EXPECT_THROW(client.onCompleted(nullptr, 2), luzo::_rt::LuzoNullPointerException);
    EXPECT_THROW(client.onNextMessage(response.get(), 2), _kiv::proto::KivpException);
    EXPECT_THROW(client.onNotified(request.get(), 2), _kiv::proto::KivpException);
    EXPECT_THROW(server.onNextMessage(request.get(), 2), _kiv::proto::KivpException);
    EXPECT_THROW(server.onNotified(response.get(), 2), _kiv::proto::KivpException);

    client.onNextMessage(request.get(), 2);
    client.onCompleted(request.get(), 2);
    EXPECT_THROW(client.onCompleted(request.get(), 2), luzo::_rt::LuzoIllegalStateException);
    EXPECT_THROW(client.onNextMessage(request.get(), 2), luzo::_rt::LuzoIllegalStateException);

    // What only the client has.
    EXPECT_THROW(server.hasNextSupplyingSource(), luzo::_rt::LuzoIllegalStateException);
    EXPECT_THROW(server.getNextSuppliyingSource(), luzo::_rt::LuzoIllegalStateException);
    EXPECT_THROW(server.getSymlinkTargetAcceptExpandRelativeToAbsolute(), luzo::_rt::LuzoIllegalStateException);
    EXPECT_THROW(server.hasRelativeSource(), luzo::_rt::LuzoIllegalStateException);
    EXPECT_THROW(client.exportViaIPCIOFilter(nullptr), _kiv::ipc::KivInterProcessException);
    EXPECT_THROW(server.importViaIPCIOFilter(nullptr), _kiv::ipc::KivInterProcessException);
    EXPECT_THROW(Handler::createInstanceOverSession(0, &peers.server.properties, &peers.server.session,
                                                    &peers.server.converter, peers.serving),
                 luzo::_rt::LuzoIllegalArgumentException);
    EXPECT_TRUE(server.isInitiator());
    EXPECT_FALSE(client.isInitiator());
}

TEST(KivdLinkSessionOperationHandlerTest, TheOutcomeIsReportedOnceWhicheverMessageIsStoredSecond) {
    Peers peers;
    peers.build(allOptions("link", {"a"}));
    std::unique_ptr<Request> request(Request::createInstance(false));
    Handler& client = *peers.client.handler;
    client.onNextMessage(request.get(), 2);
    std::unique_ptr<Request> received = carried(*request);
    peers.server.handler->onNotified(received.get(), 2);
    std::unique_ptr<Response> response(Response::createInstance(false));
    peers.server.handler->onNextMessage(response.get(), 2);
    peers.server.handler->onCompleted(response.get(), 2);
    // The answer arrives before the client hears that its request was written.
    std::unique_ptr<Response> answer = carried(*response);
    client.onNotified(answer.get(), 2);
    EXPECT_FALSE(client.isNegotiated());
    client.onCompleted(request.get(), 2);
    EXPECT_TRUE(client.isNegotiated());
    EXPECT_TRUE(client.isEstablished());
}

TEST(KivdLinkSessionOperationHandlerTest, TheServingSideMakesItsOwnLoggingBundle) {
    Peers peers;
    peers.build(allOptions("link", {"a"}));
    Handler& server = *peers.server.handler;
    EXPECT_EQ(server.getInitiatorEventListener(), nullptr);
    server.setupInitiatorEventListener();
    EXPECT_NE(server.getInitiatorEventListener(), nullptr);
    EXPECT_EQ(server.getResponderOutputListener(), nullptr);
    EXPECT_EQ(server.getResponderConfirmationEventHandler(), nullptr);
}

}  // namespace
