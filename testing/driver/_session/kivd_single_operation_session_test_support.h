#pragma once

// Both peers of a single-operation negotiation without a session: a client handler fills a real
// request, the request and the response travel through the in-memory filter, a serving handler
// reads the request and answers, and the client reads the answer, each through the handlers' own
// hooks. The Hello carries the session's option word as the session handler does.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "protocol/messages/kivp_hello_message.h"
#include "protocol/messages/kivp_request_message.h"
#include "protocol/messages/kivp_response_message.h"
#include "protocol/session/evt/kivp_event.h"
#include "protocol/session/kfmp_sess_driver.h"
#include "protocol/session/kivp_session_handler.h"
#include "protocol/session/kivp_session_properties.h"
#include "protocol/session/records/kivd_string_converter.h"
#include "protocol/session/records/kivn_responder_properties.h"
#include "testing/protocol/messages/kivp_session_message_test_util.h"
#include "testing/temp_dir.h"

namespace kivd_single_operation_session_test {

using Hello = ::_kiv::proto::msg::KivpHelloMessage;
using Request = ::_kiv::proto::msg::KivpRequestMessage;
using Response = ::_kiv::proto::msg::KivpResponseMessage;
using ::_kiv::proto::KivpSessionProperties;

constexpr uint8_t V1_0 = 0x08;
constexpr uint8_t V2_3 = 0x13;
constexpr uint8_t V4_0 = 0x20;

// A session handler whose session counts as established, so that the operation's protocol
// version is the one the properties name.
class EstablishedSession : public ::_kiv::proto::KivpSessionHandler {
public:
    explicit EstablishedSession(bool serving)
        : KivpSessionHandler(serving, new KivpSessionProperties, nullptr, nullptr, true, nullptr, nullptr, nullptr,
                             nullptr, nullptr, nullptr, nullptr, nullptr) {
        established = true;
    }
    // Off the loop-back and without a session key, operation information may not travel yet.
    void withholdOperationExchange() { isLocalLoopback = false; }
};

template <class Handler>
struct OperationSide {
    explicit OperationSide(bool serving) : session(serving), converter("UTF-8", 65001) {}
    void applyVersion(uint8_t version) {
        properties.setNegotiatedProtocolVersion(version);
        properties.setPeerProtocolVersion(version);
    }

    KivpSessionProperties properties;
    EstablishedSession session;
    ::_kiv::driver::KivdStringConverter converter;
    std::unique_ptr<Handler> handler;
};

template <class Message>
std::unique_ptr<Message> carried(Message& sent) {
    return ::kiv_testing::kivpMessageReceived<Message>(::kiv_testing::kivpMessageSent(sent));
}

// A client and a serving side of one operation; sequence 0 is the session's own operation.
template <class Handler, class Node>
class OperationPeers {
public:
    // The serving side works in a fresh directory of its own.
    explicit OperationPeers(uint16_t sequence = 0, uint8_t version = V2_3) : sequence_(sequence), version_(version) {
        server.properties.setWorkingDirectory(tree.path());
    }

    ::kiv_testing::TempDir tree;

    OperationSide<Handler> client {false};
    OperationSide<Handler> server {true};
    ::_kiv::node::KivnResponderProperties serving;

    // The serving handler is made first, as a serving node has to: before the Hello arrives.
    void build(const Node& node) {
        client.applyVersion(version_);
        server.applyVersion(version_);
        if (sequence_ == 0) {
            server.handler.reset(
                Handler::createInstanceAsSession(&server.properties, &server.session, &server.converter, serving));
            client.handler.reset(Handler::createInstanceAsSession(&client.properties, &client.session,
                                                                  &client.converter, node, nullptr, nullptr));
        } else {
            server.handler.reset(Handler::createInstanceOverSession(sequence_, &server.properties, &server.session,
                                                                    &server.converter, serving));
            client.handler.reset(Handler::createInstanceOverSession(sequence_, &client.properties, &client.session,
                                                                    &client.converter, node, nullptr, nullptr));
        }
    }

    // The session's Hello: the session handler copies the option word in and, on the serving
    // side, back out.
    void hello() {
        helloSent.reset(Hello::createInstance(true));
        helloSent->setOptions(client.properties.getOptionsAsInt());
        helloReceived = carried(*helloSent);
        server.properties.setOptionsAsInt(helloReceived->getOptions());
    }
    void request() {
        ASSERT_TRUE(client.handler->isNextMessageRequired(2));
        requestSent.reset(Request::createInstance(false));
        client.handler->onNextMessage(requestSent.get(), 2);
        client.handler->onCompleted(requestSent.get(), 2);
        requestReceived = carried(*requestSent);
        ASSERT_FALSE(server.handler->isNextMessageRequired(2));
        server.handler->onNotified(requestReceived.get(), 2);
    }
    void response() {
        ASSERT_TRUE(server.handler->isNextMessageRequired(2));
        responseSent.reset(Response::createInstance(false));
        server.handler->onNextMessage(responseSent.get(), 2);
        server.handler->onCompleted(responseSent.get(), 2);
        ASSERT_FALSE(server.handler->isNextMessageRequired(2));
        responseReceived = carried(*responseSent);
        client.handler->onNotified(responseReceived.get(), 2);
    }
    void run() {
        if (sequence_ == 0) {
            hello();
        }
        request();
        response();
    }

    std::unique_ptr<Hello> helloSent;
    std::unique_ptr<Hello> helloReceived;
    std::unique_ptr<Request> requestSent;
    std::unique_ptr<Request> requestReceived;
    std::unique_ptr<Response> responseSent;
    std::unique_ptr<Response> responseReceived;

private:
    uint16_t sequence_;
    uint8_t version_;
};

// Every entry with the given adapter, each with a fresh exception slot (or none); their statuses
// in table order, and the texts of the exceptions handed back.
inline std::vector<int> callEveryEntry(const _KFMP_SESS_DRIVER& t, void* adapter, bool withSlot, std::vector<std::string>& raised) {
    std::vector<int> s;
    auto record = [&](auto entry) {
        ::luzo::_rt::LuzoException* exception = nullptr;
        s.push_back(entry(withSlot ? &exception : nullptr));
        if (exception != nullptr) {
            raised.push_back(exception->what());
            delete exception;
        }
    };
    bool answer = false;
    _kiv::proto::evt::KivpEvent* event = nullptr;
    record([&](::luzo::_rt::LuzoException** e) { return t.isNotAnyMoreRequestesPerformed(adapter, &answer, e); });
    record([&](::luzo::_rt::LuzoException** e) { return t.isNotAnyMoreRequestesArizes(adapter, &answer, e); });
    record([&](::luzo::_rt::LuzoException** e) { return t.noTransportWorkAnyMore(adapter, e); });
    record([&](::luzo::_rt::LuzoException** e) { return t.noFurtherNotification(adapter, e); });
    record([&](::luzo::_rt::LuzoException** e) {
        return t.nextMessage(adapter, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, e);
    });
    record([&](::luzo::_rt::LuzoException** e) { return t.waitForNextMessage(adapter, 0, e); });
    record([&](::luzo::_rt::LuzoException** e) { return t.nextEvent(adapter, &event, e); });
#define KIVD_CALL_GROUP_(op)                                                                      \
    record([&](::luzo::_rt::LuzoException** e) { return t.op##Welcome(adapter, nullptr, e); });          \
    record([&](::luzo::_rt::LuzoException** e) { return t.op##Hello(adapter, nullptr, e); });            \
    record([&](::luzo::_rt::LuzoException** e) { return t.op##Request(adapter, nullptr, e); });          \
    record([&](::luzo::_rt::LuzoException** e) { return t.op##Response(adapter, nullptr, e); });         \
    record([&](::luzo::_rt::LuzoException** e) { return t.op##FileRequest(adapter, nullptr, e); });      \
    record([&](::luzo::_rt::LuzoException** e) { return t.op##DataChunk(adapter, nullptr, e); });        \
    record([&](::luzo::_rt::LuzoException** e) { return t.op##FileResponse(adapter, nullptr, e); });     \
    record([&](::luzo::_rt::LuzoException** e) { return t.op##FileSyncRequest(adapter, nullptr, e); });  \
    record([&](::luzo::_rt::LuzoException** e) { return t.op##FileSyncResponse(adapter, nullptr, e); }); \
    record([&](::luzo::_rt::LuzoException** e) { return t.op##TextBlock(adapter, nullptr, e); });        \
    record([&](::luzo::_rt::LuzoException** e) { return t.op##Signal(adapter, nullptr, e); });           \
    record([&](::luzo::_rt::LuzoException** e) { return t.op##Event(adapter, nullptr, e); });
    KIVD_CALL_GROUP_(complete)
    KIVD_CALL_GROUP_(fail)
    KIVD_CALL_GROUP_(notify)
#undef KIVD_CALL_GROUP_
    return s;
}

}  // namespace kivd_single_operation_session_test
