#include "transfer/session/kivdt_session_driver.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "foundation/rt/exceptions.h"
#include "testing/transfer/session/kivd_transfer_session_operation_handler_test_support.h"
#include "transfer/session/kivp_session_initiator.h"
#include "transfer/session/kivp_session_responder.h"

namespace {

using namespace kivdt_test;
namespace lr = ::luzo::_rt;
using ::_kiv::driver::transfer::session::KivdtSessionDriver;

// The driver with the adapter its side's driver would take and delete.
struct Built {
    Built(Handler* handler, KivpSessionProperties* properties, bool server = false)
        : driver(KivdtSessionDriver::createInstance(nullptr, handler, properties, false, server, true, nullptr)) {}
    ~Built() {
        delete driver->getInitiator();
        delete driver->getResponder();
    }
    std::unique_ptr<KivdtSessionDriver> driver;
};

Node pushing() {
    Node node;
    node.setDstHost("server");
    node.addSource("/etc/hostname");
    node.addSource("/etc/hosts");
    node.setDestination("/tmp");
    return node;
}

TEST(KivdtSessionDriver, OnlyASequencedOperationOverAVersionThatKnowsItTellsThePeerNothingFollowsAnAbort) {
    struct Case {
        uint16_t sequence;
        uint8_t version;
        bool closing;
    };
    for (const Case& c : {Case {0, V2_3, false}, Case {0, V1_3, false}, Case {0, V1_0, false}, Case {6, V2_3, true},
                          Case {6, V1_3, true}, Case {6, V1_0, false}}) {
        SCOPED_TRACE(testing::Message() << "sequence " << c.sequence << " version " << int(c.version));
        Peers peers(c.sequence);
        peers.client.version(c.version);
        peers.server.version(c.version);
        peers.build(pushing());
        ASSERT_NO_FATAL_FAILURE(peers.run());
        Built sending(peers.client.handler.get(), &peers.client.properties);
        Built receiving(peers.server.handler.get(), &peers.server.properties);
        ASSERT_NE(sending.driver->getInitiator(), nullptr);
        ASSERT_NE(receiving.driver->getResponder(), nullptr);
        EXPECT_EQ(sending.driver->getInitiator()->isClosingSignalOnAbort(), c.closing);
        EXPECT_EQ(receiving.driver->getResponder()->isClosingSignalOnAbort(), c.closing);
    }
}

TEST(KivdtSessionDriver, EachSideFindsItsOwnAdapterInSlotZeroAndNullForTheOther) {
    for (bool pull : {false, true}) {
        SCOPED_TRACE(pull ? "pulling" : "pushing");
        Node node;
        if (pull) {
            node.setSrcHost("server");
            node.addSource("/etc/hostname");
            node.setDestination("/tmp");
        } else {
            node = pushing();
        }
        Peers peers;
        peers.build(node);
        ASSERT_NO_FATAL_FAILURE(peers.run());
        Built client(peers.client.handler.get(), &peers.client.properties);
        Built server(peers.server.handler.get(), &peers.server.properties);
        Built& sender = pull ? server : client;
        Built& receiver = pull ? client : server;

        EXPECT_TRUE(sender.driver->isInitiator());
        EXPECT_EQ(static_cast<void*>(sender.driver->getInitiator()), sender.driver->getSessionDriverHandle()->adapter);
        EXPECT_EQ(sender.driver->getResponder(), nullptr);
        EXPECT_FALSE(receiver.driver->isInitiator());
        EXPECT_EQ(static_cast<void*>(receiver.driver->getResponder()),
                  receiver.driver->getSessionDriverHandle()->adapter);
        EXPECT_EQ(receiver.driver->getInitiator(), nullptr);
        // The sending adapter is sized for the sources the operation carries.
        EXPECT_EQ(sender.driver->getNumberOfSources(), pull ? 1 : 2);
    }
}

TEST(KivdtSessionDriver, AClientAsksNoIntercepterAboutServingSideMatters) {
    Peers peers;
    peers.build(pushing());
    ASSERT_NO_FATAL_FAILURE(peers.run());

    Built client(peers.client.handler.get(), &peers.client.properties, false);
    EXPECT_FALSE(client.driver->isUsingPrivilegeSeparation());
    std::string protocol = "p", local = "l", foreign = "f", user = "u";
    client.driver->queryTransportEndPointDescription(protocol, local, foreign);
    client.driver->queryLoginUsernameDescription(user);
    EXPECT_EQ(protocol + local + foreign + user, "plfu");
    // What always needs the intercepter fails without one.
    EXPECT_THROW(client.driver->isUsingSessionSecurity(), lr::LuzoIllegalStateException);
    EXPECT_THROW(client.driver->isUserDirecotryFallbackAvailable(), lr::LuzoIllegalStateException);

    Built server(peers.server.handler.get(), &peers.server.properties, true);
    EXPECT_THROW(server.driver->isUsingPrivilegeSeparation(), lr::LuzoIllegalStateException);
    EXPECT_THROW(server.driver->queryTransportEndPointDescription(protocol, local, foreign),
                 lr::LuzoIllegalStateException);
    EXPECT_THROW(server.driver->queryLoginUsernameDescription(user), lr::LuzoIllegalStateException);
}

TEST(KivdtSessionDriver, NoDriverWithoutAnOperationHandler) {
    KivpSessionProperties properties;
    EXPECT_THROW(KivdtSessionDriver::createInstance(nullptr, nullptr, &properties, false, false, false, nullptr),
                 lr::LuzoIllegalStateException);
}

}  // namespace
