// Both halves of a transfer negotiating over the real loop-back channel: a client session and a
// serving session on its own thread, each with its real session handler, the transfer's
// intercepter and operation handler, driving its half of the handshake the way the session
// engine does and calling the intercepter's hooks with the engine's phases.

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "foundation/rt/exceptions.h"
#include "node/kivn_initiator_transfer_properties.h"
#include "protocol/messages/kivp_hello_message.h"
#include "protocol/messages/kivp_request_message.h"
#include "protocol/messages/kivp_response_message.h"
#include "protocol/messages/kivp_welcome_message.h"
#include "protocol/session/kivp_session_channel_default_handler.h"
#include "protocol/session/kivp_session_handler.h"
#include "protocol/session/kivp_session_primary_channel.h"
#include "protocol/session/kivp_session_properties.h"
#include "runtime/kiv_system.h"
#include "testing/kiv_terminal_capture.h"
#include "testing/kiv_test_system.h"
#include "transfer/session/kivd_transfer_session_operation_handler.h"
#include "transfer/session/kivdt_session_driver.h"
#include "transfer/session/kivdt_session_negotiation_intercepter.h"
#include "transfer/session/kivp_session_initiator.h"
#include "transfer/session/kivp_session_responder.h"
#include "transport/kivt_local_loopback.h"

namespace {

namespace lr = ::luzo::_rt;
using namespace ::_kiv::proto;
using namespace ::_kiv::proto::msg;
using ::_kiv::driver::transfer::session::KivdTransferSessionOperationHandler;
using ::_kiv::driver::transfer::session::KivdtSessionDriver;
using ::_kiv::driver::transfer::session::KivdtSessionNegotiationIntercepter;
using Node = ::_kiv::node::KivnInitiatorTransferProperties;

constexpr uint8_t PLAIN = 1;
constexpr uint8_t AES_CBC = 2;
constexpr uint8_t SHA256 = 7;
constexpr uint16_t UTF8 = 65001;

template <class M>
void drop(M* message) {
    if (message != nullptr && message->release()) {
        delete message;
    }
}

// One side: session properties, session handler, operation handler and intercepter, and the
// phase of its handshake.
class Half {
public:
    Half(bool serving, KivpSessionProperties* properties, const Node& node, ::_kiv::transport::KivtLocalLoopback* end,
         ::_kiv::transport::KivtLocalLoopbackQueue* incoming)
        : serving_(serving), end_(end), incoming_(incoming) {
        properties->addCharacterTransferEncoding(UTF8);
        properties->addMessageDigestAlgorithm(SHA256);
        session_ = std::make_unique<KivpSessionHandler>(serving, properties,
                                                        KivpSessionChannelDefaultHandler::createInstance(), nullptr,
                                                        true, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                        nullptr, nullptr);
        session_->buildPrimaryChannel(end);
        handler_.reset(KivdTransferSessionOperationHandler::createInstanceAsSession(serving, properties, node, nullptr,
                                                                                   nullptr));
        intercepter_.reset(KivdtSessionNegotiationIntercepter::createInstance(properties, handler_.get(), node, nullptr));
        intercepter_->setSessionHandler(session_.get());
        session_->loadOperationHandler(handler_.get());
    }
    ~Half() {
        session_->unloadOperationHandler(handler_.get());
        driver_.reset();
        session_.reset();
    }

    // The serving side's half of the handshake: welcome, hello, then responses to requests.
    void serve(const std::function<void()>& afterHello = nullptr) {
        Welcome* welcome = nullptr;
        session_->nextWelcome(&welcome, nullptr);
        sent(welcome, false, [&](Welcome* w) { channel()->sendWelcome(w); session_->completeWelcome(w); });
        Hello* hello = nullptr;
        channel()->receiveHello(&hello);
        received(hello, [&](Hello* h) { session_->notifyHello(h); }, [&](Hello* h) { channel()->helloOnNotified(h); });
        if (afterHello) {
            afterHello();
        }
        while (!session_->isNegotiated()) {
            Response* response = nullptr;
            if (session_->nextMessage({.response = &response}, nullptr) == 0 || response == nullptr) {
                throw KivpException("kivdt_session_loopback_test", __LINE__, "No response to send.", 0);
            }
            sent(response, true, [&](Response* r) { channel()->sendResp(r); session_->completeResponse(r); });
            if (session_->isNegotiated()) {
                break;
            }
            Request* request = receive<Request>();
            received(request, [&](Request* q) { session_->notifyRequest(q); },
                     [&](Request* q) { channel()->requestOnNotified(q); });
        }
    }

    // The client's half: welcome, hello, then requests until the serving side's answer.
    void negotiate() {
        Welcome* welcome = nullptr;
        channel()->receiveWelcome(&welcome);
        received(welcome, [&](Welcome* w) { session_->notifyWelcome(w); },
                 [&](Welcome* w) { channel()->welcomeOnNotified(w); });
        Hello* hello = nullptr;
        session_->nextHello(&hello, nullptr);
        sent(hello, true, [&](Hello* h) { channel()->sendHello(h); session_->completeHello(h); });
        while (!session_->isNegotiated()) {
            Response* response = receive<Response>();
            received(response, [&](Response* r) { session_->notifyResponse(r); },
                     [&](Response* r) { channel()->responseOnNotified(r); });
            if (session_->isNegotiated()) {
                break;
            }
            Request* request = nullptr;
            if (session_->nextMessage({.request = &request}, nullptr) == 0 || request == nullptr) {
                throw KivpException("kivdt_session_loopback_test", __LINE__, "No request to send.", 0);
            }
            sent(request, true, [&](Request* q) { channel()->sendReq(q); session_->completeRequest(q); });
        }
    }

    // What the end point does once negotiated: the operation's session driver.
    KivdtSessionDriver* buildDriver() {
        driver_.reset(KivdtSessionDriver::createInstance(intercepter_.get(), handler_.get(), session_->getProperties(),
                                                         true, false, !serving_, nullptr));
        return driver_.get();
    }
    void closeTransport() { end_->shutdown(true, false); }

    KivpSessionHandler& session() { return *session_; }
    KivdTransferSessionOperationHandler& handler() { return *handler_; }

private:
    using Welcome = KivpWelcomeMessage;
    using Hello = KivpHelloMessage;
    using Request = KivpRequestMessage;
    using Response = KivpResponseMessage;

    KivpSessionPrimaryChannel* channel() { return static_cast<KivpSessionPrimaryChannel*>(session_->getPrimaryChannel()); }
    KivpSessionProperties* properties() { return session_->getProperties(); }
    int next() const { return phase_ == 0 ? 1 : phase_ * 2; }
    // The serving side's welcome carries no parameters.
    bool exchange(bool carries) const { return carries && !session_->requiresApplicationIsolationOnSessionNegotiation(); }

    template <class M, class Send>
    void sent(M* message, bool carries, Send send) {
        if (message == nullptr) {
            throw KivpException("kivdt_session_loopback_test", __LINE__, "Nothing to send.", 0);
        }
        const bool x = exchange(carries);
        intercepter_->onNextMessage(properties(), phase_, message, x);
        message->_fix2send();
        intercepter_->onComplete(properties(), phase_, message, x);
        send(message);
        phase_ = next();
        intercepter_->onCompleted(properties(), phase_, message, x);
        drop(message);
    }
    template <class M, class Notify, class Done>
    void received(M* message, Notify notify, Done done) {
        if (message == nullptr) {
            throw KivpException("kivdt_session_loopback_test", __LINE__, "Nothing received.", 0);
        }
        const bool x = exchange(true);
        intercepter_->onNotify(properties(), phase_, message, x);
        try {
            notify(message);
            phase_ = next();
            intercepter_->onNotified(properties(), phase_, message, x);
        } catch (...) {
            done(message);
            throw;
        }
        done(message);
    }
    template <class M>
    M* receive() {
        Request* request = nullptr;
        Response* response = nullptr;
        bool end = false;
        // Waits as the receiver does: until a message comes or the other half has closed its end.
        for (;;) {
            channel()->receiveNextMessage({.request = &request, .response = &response}, &end);
            if (request != nullptr || response != nullptr) {
                break;
            }
            if (end) {
                throw KivpException("kivdt_session_loopback_test", __LINE__, "The other half ended its stream.", 0);
            }
            incoming_->waitForPoll(0);
        }
        if constexpr (std::is_same_v<M, Request>) {
            return request;
        } else {
            return response;
        }
    }

    bool serving_;
    ::_kiv::transport::KivtLocalLoopback* end_;
    ::_kiv::transport::KivtLocalLoopbackQueue* incoming_;
    int phase_ = 0;
    std::unique_ptr<KivpSessionHandler> session_;
    std::unique_ptr<KivdTransferSessionOperationHandler> handler_;
    std::unique_ptr<KivdtSessionNegotiationIntercepter> intercepter_;
    std::unique_ptr<KivdtSessionDriver> driver_;
};

class KivdtSessionLoopbackTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::kiv_testing::KivTestSystem::setUp();
        ::_kiv::_rt::KivSystem::setHostEncoding("UTF8");
        node.setDestination("/tmp");
        node.addSource("/etc/hostname");
        node.setCopyMode(Node::COPY_MODE_TYPE::UPDATE);
        node.setOverwriteMode(Node::OVERWRITE_MODE_TYPE::RENAME);
        node.setPreservePermission(true);
        node.setCopyInRecursive(true);
        node.addSyncExFilter("- *.tmp");
        node.addSyncExFilter("+ keep/");
    }
    void TearDown() override {
        client.reset();
        server.reset();
        loopback.reset();
        ::kiv_testing::KivTestSystem::tearDown();
    }
    // The serving half has its own node properties, so that what it holds is what travelled.
    void build() {
        auto* clientProperties = KivpSessionProperties::createInstance(1, nullptr, nullptr, node);
        clientProperties->addBlockCipherTransformation(PLAIN);
        // Each session handler owns its properties.
        auto* servingProperties = new KivpSessionProperties;
        servingProperties->addBlockCipherTransformation(PLAIN);
        client = std::make_unique<Half>(false, clientProperties, node, loopback->getClient(),
                                        loopback->_getQueueToClient());
        server = std::make_unique<Half>(true, servingProperties, servingNode, loopback->getServer(),
                                        loopback->_getQueueToServer());
    }
    // The serving half on its own thread, as the loop-back in-point runs it; a failure closes its
    // end of the channel, so that the client is not left waiting.
    std::future<void> serve(std::function<void()> afterHello = nullptr) {
        return std::async(std::launch::async, [this, afterHello] {
            try {
                server->serve(afterHello);
            } catch (...) {
                server->closeTransport();
                throw;
            }
        });
    }

    kiv_testing::TerminalCapture terminal;
    Node node;
    Node servingNode;
    std::unique_ptr<::_kiv::transport::KivtLocalLoopbackChannel> loopback =
        std::make_unique<::_kiv::transport::KivtLocalLoopbackChannel>();
    std::unique_ptr<Half> client;
    std::unique_ptr<Half> server;
};

TEST_F(KivdtSessionLoopbackTest, BothHalvesNegotiateTheTransferAndBuildTheirSessionDrivers) {
    build();
    std::future<void> serving = serve();
    ASSERT_NO_THROW(client->negotiate());
    ASSERT_NO_THROW(serving.get());

    KivdTransferSessionOperationHandler& s = server->handler();
    EXPECT_EQ(s.getCopyModeEnum(), Node::COPY_MODE_TYPE::UPDATE);
    EXPECT_EQ(s.getOverwriteModeEnum(), Node::OVERWRITE_MODE_TYPE::RENAME);
    EXPECT_TRUE(s.isPreservePermission());
    EXPECT_TRUE(s.isCopyInRecursive());
    EXPECT_EQ(s.getSyncExFileFilterList().size(), 2U);
    EXPECT_EQ(s.getDestination(), "/tmp");
    for (Half* half : {client.get(), server.get()}) {
        EXPECT_TRUE(half->session().isNegotiated());
        EXPECT_TRUE(half->handler().isNegotiated());
        EXPECT_TRUE(half->handler().isEstablished()) << half->handler().getNegotiationFailureReason();
    }

    KivdtSessionDriver* sending = client->buildDriver();
    KivdtSessionDriver* receiving = server->buildDriver();
    ASSERT_NE(sending->getSessionDriverHandle(), nullptr);
    ASSERT_NE(receiving->getSessionDriverHandle(), nullptr);
    std::unique_ptr<::_kiv::driver::transfer::session::KivpSessionInitiator_> sendingAdapter(sending->getInitiator());
    std::unique_ptr<::_kiv::driver::transfer::session::KivpSessionResponder_> receivingAdapter(
        receiving->getResponder());
    ASSERT_NE(sendingAdapter, nullptr);
    ASSERT_NE(receivingAdapter, nullptr);
    EXPECT_NE(sending->getSessionDriverHandle()->completeFileRequest, nullptr);
    EXPECT_NE(receiving->getSessionDriverHandle()->notifyTextBlock, nullptr);
    EXPECT_TRUE(sendingAdapter->isLoopback());
    EXPECT_EQ(sending->getNumberOfSources(), 1);
    EXPECT_EQ(receiving->getDestination(), "/tmp");
}

TEST_F(KivdtSessionLoopbackTest, AFailedServingNegotiationEndsTheClientsWithAnException) {
    build();
    // The serving side gives up after the hello and closes its end.
    std::future<void> serving =
        serve([] { throw KivpException("kivdt_session_loopback_test", __LINE__, "Serving side failed.", 0x9009); });
    // The client learns it from its transport at once, whatever it was waiting for.
    EXPECT_THROW(client->negotiate(), lr::LuzoException);
    EXPECT_THROW(serving.get(), KivpException);
    EXPECT_FALSE(client->session().isNegotiated());
    EXPECT_FALSE(client->handler().isEstablished());
}

}  // namespace
