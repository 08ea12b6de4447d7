#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "node/kivn_end_point_utility.h"
#include "protocol/session/kivn_exception.h"
#include "protocol/session/kivp_session_facade_test.h"

namespace {

using namespace kiv_testing::facade;
using _kiv::node::KivnEndPointUtility;

TEST_F(FacadeTest, CreateConnectBuildsANegotiableSessionOverTcp) {
    Listener listener;
    AnonymousBackEnd backEnd(users);
    serve([&] {
        return KivpServerSession::buildInSocket(listener.accept(), KivpSessionChannelDefaultHandler::createInstance(),
                                                serverProperties(), serverIntercepter.get(), &backEnd);
    });
    node.setTransportProto("SOCK");
    node.setTransportTimeout(5);
    std::unique_ptr<KivpSession> client(KivnEndPointUtility::createConnect("127.0.0.1", listener.port(), node,
                                                                          nullptr, nullptr, clientProperties(),
                                                                          clientIntercepter.get()));
    ASSERT_TRUE(client);
    client->setTransportTimeout(5, 3);
    EXPECT_EQ(negotiateClient(*client), 0);
    finishServing();
    ASSERT_FALSE(served.failed) << served.error;
    client->validateNegotiatedOperation(clientOperation.get());
    std::string protocol;
    std::string local;
    std::string foreign;
    client->queryTransportEndPointDescription(protocol, local, foreign);
    EXPECT_NE(foreign.find("127.0.0.1"), std::string::npos) << foreign;
    client->joinOperation(clientOperation.get());
    served.session->joinOperation(serverOperation.get());
}

TEST_F(FacadeTest, CreateConnectRefusesWhatItCannotBuild) {
    node.setTransportProto("carrier-pigeon");
    KivpSessionProperties* properties = clientProperties();
    try {
        KivnEndPointUtility::createConnect("127.0.0.1", 1, node, nullptr, nullptr, properties, nullptr);
        ADD_FAILURE() << "connected an unknown transport";
    } catch (const _kiv::node::KivnException& e) {
        const auto* cause = dynamic_cast<const KivpException*>(&e.getCause());
        ASSERT_NE(cause, nullptr);
        EXPECT_EQ(cause->getReason(), 0xB002);
    }
    delete properties;
    // A connection without an intercepter: the session is not built and the connection closes.
    Listener listener;
    node.setTransportProto("sock");
    node.setTransportTimeout(5);
    EXPECT_THROW(KivnEndPointUtility::createConnect("127.0.0.1", listener.port(), node, nullptr, nullptr,
                                                    clientProperties(), nullptr),
                 luzo::_rt::LuzoNullPointerException);
    const int accepted = listener.accept();
    char byte = 0;
    EXPECT_EQ(::read(accepted, &byte, 1), 0);
}

}  // namespace
