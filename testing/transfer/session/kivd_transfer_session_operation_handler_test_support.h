#pragma once

// Both peers of a transfer negotiation without a session: a client handler fills a real hello,
// request and response travel through the in-memory filter, a serving handler reads them and
// answers, and the client reads the answer, each through the handlers' own hooks.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "node/kivn_initiator_transfer_properties.h"
#include "protocol/messages/kivp_hello_message.h"
#include "protocol/messages/kivp_request_message.h"
#include "protocol/messages/kivp_response_message.h"
#include "protocol/session/kivp_session_channel.h"
#include "protocol/session/kivp_session_handler.h"
#include "protocol/session/kivp_session_properties.h"
#include "protocol/session/records/kivd_string_converter.h"
#include "protocol/session/records/kivn_responder_properties.h"
#include "testing/protocol/messages/kivp_session_message_test_util.h"
#include "transfer/session/kivd_transfer_session_operation_handler.h"

namespace kivdt_test {

using Handler = ::_kiv::driver::transfer::session::KivdTransferSessionOperationHandler;
using Node = ::_kiv::node::KivnInitiatorTransferProperties;
using Hello = ::_kiv::proto::msg::KivpHelloMessage;
using Request = ::_kiv::proto::msg::KivpRequestMessage;
using Response = ::_kiv::proto::msg::KivpResponseMessage;
using ::_kiv::proto::KivpSessionProperties;

constexpr uint8_t V1_0 = 0x08;
constexpr uint8_t V1_3 = 0x0B;
constexpr uint8_t V2_0 = 0x10;
constexpr uint8_t V2_3 = 0x13;

// A loop-back session handler whose session counts as established, so that the operation's
// protocol version is the one the properties name; the application isolation is the test's.
class EstablishedSession : public ::_kiv::proto::KivpSessionHandler {
public:
    explicit EstablishedSession(bool serving)
        : KivpSessionHandler(serving, new KivpSessionProperties, nullptr, nullptr, true, nullptr, nullptr, nullptr,
                             nullptr, nullptr, nullptr, nullptr, nullptr) {
        established = true;
    }
    void requireApplicationIsolation(bool on) { applicationIsolation = on; }
    // Off the loop-back and without a session key, operation information may not travel yet.
    void withholdOperationExchange() { isLocalLoopback = false; }
    void allowOperationExchange() { isLocalLoopback = true; }
    // The version the session negotiates with, which the intercepters read before it is agreed.
    void negotiating(uint8_t version) { _setNegotiatingProtocolVersion(version); }
    // The session takes the channel, which a driver's buffer limits are asked of.
    void addPrimaryChannel(::_kiv::proto::KivpSessionChannel* channel) { _setPrimaryChannel(channel); }
};

// One side: its session properties, session, converter and handler.
struct Side {
    explicit Side(bool serving) : session(serving), converter("UTF-8", 65001) { properties.setMessageDigset(7, 256); }
    // Both the agreed and the peer's version (the peer's only ever rises, so it is set once).
    void version(uint8_t v) { version_ = v; }
    uint8_t version() const { return version_; }
    void applyVersion() {
        properties.setNegotiatedProtocolVersion(version_);
        properties.setPeerProtocolVersion(version_);
    }

    KivpSessionProperties properties;
    EstablishedSession session;
    ::_kiv::driver::KivdStringConverter converter;
    std::unique_ptr<Handler> handler;

private:
    uint8_t version_ = V2_3;
};

// The messages of one exchange as each peer saw them.
struct Exchange {
    std::unique_ptr<Hello> helloSent;
    std::unique_ptr<Hello> helloReceived;
    std::unique_ptr<Request> requestSent;
    std::unique_ptr<Request> requestReceived;
    std::unique_ptr<Response> responseSent;
    std::unique_ptr<Response> responseReceived;
};

template <class Message>
std::unique_ptr<Message> carried(Message& sent) {
    return ::kiv_testing::kivpMessageReceived<Message>(::kiv_testing::kivpMessageSent(sent));
}

// A client and a serving side of one operation; sequence 0 is the session's own operation.
class Peers {
public:
    explicit Peers(uint16_t sequence = 0) : sequence_(sequence) {}

    Side client {false};
    Side server {true};
    ::_kiv::node::KivnResponderProperties serving;

    void build(const Node& node, ::_kiv::node::KivnTransferHandlers* handlers = nullptr) {
        client.applyVersion();
        server.applyVersion();
        if (sequence_ == 0) {
            client.handler.reset(Handler::createInstanceAsSession(false, &client.properties, node, nullptr, handlers));
            client.handler->setSessionHandler(&client.session);
            client.handler->setStringConverter(&client.converter);
            server.handler.reset(
                Handler::createInstanceAsSession(&server.properties, &server.session, &server.converter, serving));
        } else {
            client.handler.reset(Handler::createInstanceOverSession(sequence_, &client.properties, &client.session,
                                                                    &client.converter, node, nullptr, handlers));
            server.handler.reset(Handler::createInstanceOverSession(sequence_, &server.properties, &server.session,
                                                                    &server.converter, serving));
        }
    }

    // Hello (sequence 0), request and response, each peer's hooks in the session's order.
    void hello() {
        if (sequence_ != 0) {
            return;
        }
        x.helloSent.reset(Hello::createInstance(true));
        client.handler->onNextMessage(x.helloSent.get(), 1);
        client.handler->onCompleted(x.helloSent.get(), 1);
        x.helloReceived = carried(*x.helloSent);
        // The session engine carries the session's option word in the hello's session part.
        server.properties.setOptions(client.properties.getOptionsAsInt());
        server.handler->onNotified(x.helloReceived.get(), 1);
    }
    void request() {
        ASSERT_TRUE(client.handler->isNextMessageRequired(2));
        x.requestSent.reset(Request::createInstance(sequence_ == 0));
        client.handler->onNextMessage(x.requestSent.get(), 2);
        client.handler->onCompleted(x.requestSent.get(), 2);
        x.requestReceived = carried(*x.requestSent);
        ASSERT_FALSE(server.handler->isNextMessageRequired(2));
        server.handler->onNotified(x.requestReceived.get(), 2);
    }
    void response() {
        ASSERT_TRUE(server.handler->isNextMessageRequired(2));
        x.responseSent.reset(Response::createInstance(sequence_ == 0));
        server.handler->onNextMessage(x.responseSent.get(), 2);
        server.handler->onCompleted(x.responseSent.get(), 2);
        ASSERT_FALSE(server.handler->isNextMessageRequired(2));
        x.responseReceived = carried(*x.responseSent);
        client.handler->onNotified(x.responseReceived.get(), 2);
    }
    void run() {
        hello();
        request();
        response();
    }

    Exchange x;

private:
    uint16_t sequence_;
};

}  // namespace kivdt_test
