/*
 * Runs the working-directory handler through a negotiation between a client and a server peer, and
 * checks what the messages carry and what both ends hold afterwards. A test builds the peers with
 * a choice of logical and physical, then passes the hello, the request and the response in that
 * order, step by step or with run(). The server reads the choice from option bits: those of the
 * hello in an unsequenced exchange, those of the request in a sequenced one. Two tests leave this
 * path, one to let the server abort and one to take away the operation exchange.
 */
#include "operations/pwd/session/kivd_pwd_session_operation_handler.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "testing/driver/_session/kivd_single_operation_session_test_support.h"
#include "operations/pwd/session/kivd_pwd_session_negotiation_intercepter.h"
#include "protocol/messages/kivp_exception.h"
#include "protocol/session/version/kivp_protocol_version_utility.h"
#include "runtime/kiv_inter_process.h"
#include "runtime/kiv_system.h"

namespace {

using namespace ::kivd_single_operation_session_test;
using Handler = ::_kiv::driver::pwd::session::KivdPrintWorkingDirectorySessionOperationHandler;
using Node = ::_kiv::node::KivnInitiatorPrintWorkingDirectoryProperties;
using Peers = OperationPeers<Handler, Node>;
using Features = ::_kiv::proto::version::KivpProtocolVersionUtility;

// Sets both flags explicitly, so no case depends on what a new node starts with.
Node choice(bool logical, bool physical) {
    Node node;
    node.setLogical(logical);
    node.setPhysical(physical);
    return node;
}

// Nothing of the operation but, when sequenced, its indicator and options.
void expectNothingOfTheOperation(const Request& request) {
    EXPECT_FALSE(request.hasDestinationList());
    EXPECT_FALSE(request.hasDestination());
    EXPECT_FALSE(request.hasSource());
    EXPECT_FALSE(request.hasTextBlock());
}

class KivdPrintWorkingDirectorySessionOperationHandlerTest : public ::testing::Test {
protected:
    void SetUp() override { _kiv::_rt::KivSystem::setHostEncoding("UTF8"); }
};

TEST_F(KivdPrintWorkingDirectorySessionOperationHandlerTest, TheChoiceTravelsInTheHelloAndTheRequestCarriesNothing) {
    struct Case {
        bool logical, physical;
        uint32_t bits;
    };
    // Physical is bit 0x01 and logical is bit 0x02, so logical alone gives 2 and both give 3.
    // Neither gives 0, which shows that an empty choice is passed on as it is and not turned into
    // a default.
    for (const Case& c : {Case{false, true, 0x01U}, Case{true, false, 0x02U}, Case{true, true, 0x03U},
                          Case{false, false, 0x00U}}) {
        SCOPED_TRACE(std::to_string(c.bits));
        Peers peers;
        peers.build(choice(c.logical, c.physical));
        EXPECT_EQ(peers.client.properties.getOptionsAsInt() & 0x03U, c.bits);
        // A fatal failure inside a helper only leaves that helper. The macro stops the test here,
        // before the next line reads a message that did not arrive.
        ASSERT_NO_FATAL_FAILURE(peers.hello());
        EXPECT_EQ(peers.helloReceived->getOptions() & 0x03U, c.bits);
        ASSERT_NO_FATAL_FAILURE(peers.request());
        expectNothingOfTheOperation(*peers.requestReceived);
        EXPECT_FALSE(peers.requestReceived->hasOperationIndicator());
        EXPECT_FALSE(peers.requestReceived->hasOperationOptions());
        EXPECT_FALSE(peers.client.handler->isNegotiated()) << "the response is still to come";
        ASSERT_NO_FATAL_FAILURE(peers.response());
        const Handler& server = *peers.server.handler;
        EXPECT_EQ(server.isLogical(), c.logical);
        EXPECT_EQ(server.isPhysical(), c.physical);
        // The initiator role lies with the server end, although the choice was made at the client.
        EXPECT_TRUE(server.isInitiator());
        EXPECT_FALSE(peers.client.handler->isInitiator());
        for (Handler* handler : {peers.client.handler.get(), peers.server.handler.get()}) {
            EXPECT_TRUE(handler->isNegotiated());
            EXPECT_TRUE(handler->isEstablished());
            EXPECT_EQ(handler->getNegotiationFailureReason(), 0);
        }
    }
}

TEST_F(KivdPrintWorkingDirectorySessionOperationHandlerTest, ASequencedOperationSendsItsBitsAsOperationOptions) {
    // The loop leaves the highest version up to V4_0 that supports the option exchange in with,
    // and the highest that does not in without. Both kinds must exist in that range, otherwise one
    // of them stays 0.
    uint8_t with = 0;
    uint8_t without = 0;
    for (int v = 0; v <= V4_0; ++v) {
        (Features::isSupported(Features::FEATURE_EXCHANGE_OPR_OPTS_, static_cast<uint8_t>(v)) ? with : without) =
            static_cast<uint8_t>(v);
    }
    {
        Peers peers(5, with);
        peers.build(choice(true, false));
        ASSERT_NO_FATAL_FAILURE(peers.run());
        const Request& request = *peers.requestReceived;
        expectNothingOfTheOperation(request);
        ASSERT_TRUE(request.hasOperationIndicator());
        EXPECT_EQ(request.getOperationIndicatorSequence(), 5);
        EXPECT_EQ(request.getOperationIndicatorType(), 7);
        ASSERT_TRUE(request.hasOperationOptions());
        // Logical alone is 0x02 here too: the request uses the same bits as the hello does in an
        // unsequenced exchange.
        EXPECT_EQ(request.getOperationOptionsFlagOptions() & 0x03U, 0x02U);
        EXPECT_TRUE(peers.server.handler->isLogical());
        EXPECT_FALSE(peers.server.handler->isPhysical());
        EXPECT_TRUE(peers.client.handler->isEstablished());
    }
    {
        // An older server keeps its own word: neither choice arrives.
        Peers peers(5, without);
        peers.build(choice(true, false));
        ASSERT_NO_FATAL_FAILURE(peers.run());
        EXPECT_FALSE(peers.requestReceived->hasOperationOptions());
        EXPECT_FALSE(peers.server.handler->isLogical());
    }
    // These peers are not built; they only lend their properties, session and converter to the
    // factory, which must throw when its first argument is 0.
    Peers peers;
    EXPECT_THROW(Handler::createInstanceOverSession(0, &peers.client.properties, &peers.client.session,
                                                    &peers.client.converter, choice(true, false), nullptr, nullptr),
                 luzo::_rt::LuzoIllegalArgumentException);
}

TEST_F(KivdPrintWorkingDirectorySessionOperationHandlerTest, AServersRefusalInTheResponseIsNotEstablished) {
    Peers peers;
    peers.build(choice(false, true));
    ASSERT_NO_FATAL_FAILURE(peers.hello());
    ASSERT_NO_FATAL_FAILURE(peers.request());
    // Takes the place of the server's response step: the abort is written by hand and given
    // straight to the client handler.
    std::unique_ptr<Response> answer(Response::createInstance(false));
    answer->setAbort(0xA003);
    std::unique_ptr<Response> received = carried(*answer);
    peers.client.handler->onNotified(received.get(), 2);
    // A refusal still ends the negotiation, so negotiated turns true while established stays
    // false. The reason is the abort's code, where a success leaves 0.
    EXPECT_TRUE(peers.client.handler->isNegotiated());
    EXPECT_FALSE(peers.client.handler->isEstablished());
    EXPECT_EQ(peers.client.handler->getNegotiationFailureReason(), 0xA003);
}

TEST_F(KivdPrintWorkingDirectorySessionOperationHandlerTest, ARequestBuiltBeforeTheExchangeIsAvailableGoesOutUnchanged) {
    Peers peers;
    peers.build(choice(false, true));
    // Has to come before onNextMessage, which is where the handler would otherwise add its part to
    // the request.
    peers.client.session.withholdOperationExchange();
    std::unique_ptr<Request> request(Request::createInstance(false));
    peers.client.handler->onNextMessage(request.get(), 2);
    EXPECT_TRUE(peers.client.handler->isNextMessageRequired(2)) << "the next-message slot stays empty";
    expectNothingOfTheOperation(*request);
    peers.client.handler->onCompleted(request.get(), 2);
    // A request can be reported as completed once; the same report again is a state error and not
    // ignored.
    EXPECT_THROW(peers.client.handler->onCompleted(request.get(), 2), luzo::_rt::LuzoIllegalStateException);
    EXPECT_THROW(peers.client.handler->onNextMessage(request.get(), 1), ::_kiv::proto::KivpException);
    EXPECT_THROW(peers.client.handler->exportViaIPCIOFilter(nullptr), ::_kiv::ipc::KivInterProcessException);
}

}  // namespace
