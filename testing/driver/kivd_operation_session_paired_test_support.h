#pragma once

// Both modules of a single-operation driver joined through the real session adapters and driver
// tables: a relay in the test plays the session, carrying what one side's nextMessage entry
// hands out, in wire form, to the other side's notify entry, reporting each sent message
// complete, and sending each side's final request once its adapter has nothing left.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "protocol/messages/kivp_file_response_messages.h"
#include "protocol/messages/kivp_multiple_file_request_message.h"
#include "protocol/messages/kivp_multiple_file_response_message.h"
#include "protocol/messages/kivp_request_message.h"
#include "protocol/messages/kivp_signal_message.h"
#include "protocol/messages/kivp_single_file_request_message.h"
#include "protocol/session/records/kivn_initiator_properties.h"
#include "protocol/session/records/kivn_responder_properties.h"
#include "testing/driver/_session/kivd_single_operation_session_test_support.h"

namespace kivd_operation_session_paired_test {

namespace msg = ::_kiv::proto::msg;

template <class Message>
std::unique_ptr<Message> wireCopy(msg::KivpMessage* sent) {
    return kiv_testing::kivpMessageReceived<Message>(kiv_testing::kivpMessageSent(*static_cast<Message*>(sent)));
}

// The multiple or single form of a file request or response, as the receiver would parse it.
inline std::unique_ptr<msg::KivpFileRequestMessage> copyFileRequest(msg::KivpFileRequestMessage* sent) {
    if (sent->isMultipleFileRequest()) {
        return wireCopy<msg::KivpMultipleFileRequestMessage>(sent);
    }
    return wireCopy<msg::KivpSingleFileRequestMessage>(sent);
}

inline std::unique_ptr<msg::KivpFileResponseMessage> copyFileResponse(msg::KivpFileResponseMessage* sent) {
    if (sent->isMultipleFileResponse()) {
        return wireCopy<msg::KivpMultipleFileResponseMessage>(sent);
    }
    return wireCopy<msg::KivpSingleFileResponseMessage>(sent);
}

class Relay {
public:
    Relay(_KFMP_SESS_DRIVER& client, _KFMP_SESS_DRIVER& server) : sides_ {&client, &server} {}

    // One pass over both sides; whether anything moved.
    bool pass() {
        bool moved = false;
        for (int side = 0; side < 2; ++side) {
            moved = _carry(side) || moved;
        }
        return moved;
    }
    bool finSent(int side) const { return finSent_[side]; }
    std::vector<std::string> failures;

private:
    void _check(int status, const char* what, ::luzo::_rt::LuzoException* exception) {
        if (status == 128 && exception != nullptr) {
            failures.push_back(std::string(what) + ": " + exception->what());
            delete exception;
        } else if (status != 0 && status != 127) {
            failures.push_back(std::string(what) + ": status " + std::to_string(status));
        }
    }
    bool _carry(int side) {
        _KFMP_SESS_DRIVER& from = *sides_[side];
        _KFMP_SESS_DRIVER& to = *sides_[1 - side];
        msg::KivpRequestMessage* request = nullptr;
        msg::KivpFileRequestMessage* fileRequest = nullptr;
        msg::KivpFileResponseMessage* fileResponse = nullptr;
        msg::KivpSignalMessage* signal = nullptr;
        ::luzo::_rt::LuzoException* e = nullptr;
        _check(from.nextMessage(from.adapter, &request, nullptr, &fileRequest, &fileResponse, nullptr, nullptr, nullptr,
                                nullptr, &signal, &e),
               "nextMessage", e);
        bool moved = false;
        if (fileRequest != nullptr) {
            std::unique_ptr<msg::KivpFileRequestMessage> sent(fileRequest);
            auto copy = copyFileRequest(fileRequest);
            e = nullptr;
            _check(to.notifyFileRequest(to.adapter, copy.get(), &e), "notifyFileRequest", e);
            e = nullptr;
            _check(from.completeFileRequest(from.adapter, fileRequest, &e), "completeFileRequest", e);
            moved = true;
        }
        if (fileResponse != nullptr) {
            std::unique_ptr<msg::KivpFileResponseMessage> sent(fileResponse);
            auto copy = copyFileResponse(fileResponse);
            e = nullptr;
            _check(to.notifyFileResponse(to.adapter, copy.get(), &e), "notifyFileResponse", e);
            e = nullptr;
            _check(from.completeFileResponse(from.adapter, fileResponse, &e), "completeFileResponse", e);
            moved = true;
        }
        if (request != nullptr) {
            std::unique_ptr<msg::KivpRequestMessage> sent(request);
            auto copy = wireCopy<msg::KivpRequestMessage>(request);
            e = nullptr;
            _check(to.notifyRequest(to.adapter, copy.get(), &e), "notifyRequest", e);
            e = nullptr;
            _check(from.completeRequest(from.adapter, request, &e), "completeRequest", e);
            moved = true;
        }
        if (signal != nullptr) {
            std::unique_ptr<msg::KivpSignalMessage> sent(signal);
            auto copy = wireCopy<msg::KivpSignalMessage>(signal);
            e = nullptr;
            _check(to.notifySignal(to.adapter, copy.get(), &e), "notifySignal", e);
            e = nullptr;
            _check(from.completeSignal(from.adapter, signal, &e), "completeSignal", e);
            moved = true;
        }
        bool done = false;
        e = nullptr;
        _check(from.isNotAnyMoreRequestesPerformed(from.adapter, &done, &e), "isNotAnyMoreRequestesPerformed", e);
        if (done && !finSent_[side]) {
            // The session's final exchange: the side's FIN request, and the end of the peer's input.
            std::unique_ptr<msg::KivpRequestMessage> fin(msg::KivpRequestMessage::createInstance(false));
            fin->setFlags(msg::KivpRequestMessage::FLAGS_FIN_);
            auto copy = wireCopy<msg::KivpRequestMessage>(fin.get());
            e = nullptr;
            _check(to.notifyRequest(to.adapter, copy.get(), &e), "notifyRequest(fin)", e);
            e = nullptr;
            _check(from.completeRequest(from.adapter, fin.get(), &e), "completeRequest(fin)", e);
            e = nullptr;
            _check(to.noFurtherNotification(to.adapter, &e), "noFurtherNotification", e);
            finSent_[side] = true;
            moved = true;
        }
        return moved;
    }

    _KFMP_SESS_DRIVER* sides_[2];
    bool finSent_[2] = {false, false};
};

// The two modules of one operation over the negotiated peers. `Operation` names the
// Intercepter, SessionManager, Initiator, Responder and their statistics (InitiatorStatistics,
// ResponderStatistics).
template <class Operation, class Peers, class Node>
class PairedModules {
public:
    // The interceptors answer the session questions from the sessions the handlers already have;
    // the modules take their managers over.
    PairedModules(Peers& peers, const Node& node)
        : clientIntercepter_(&peers.client.properties, nullptr, node, nullptr),
          serverIntercepter_(&peers.server.properties, nullptr, peers.serving) {
        clientIntercepter_.setSessionHandler(&peers.client.session);
        serverIntercepter_.setSessionHandler(&peers.server.session);
        auto* clientManager = Operation::SessionManager::createInstance(
            &clientIntercepter_, peers.client.handler.get(), &peers.client.properties, false, false);
        auto* serverManager = Operation::SessionManager::createInstance(
            &serverIntercepter_, peers.server.handler.get(), &peers.server.properties, false, true);
        clientTable_ = clientManager->getSessionDriverHandle();
        serverTable_ = serverManager->getSessionDriverHandle();
        responder.reset(Operation::Responder::load(clientManager, clientNode_, &peers.client.converter));
        initiator.reset(Operation::Initiator::load(serverManager, serverNode_, &peers.server.converter));
        relay_ = std::make_unique<Relay>(*clientTable_, *serverTable_);
    }

    // Starts both modules and relays until neither performs or the relay fails.
    void run() {
        initiator->start();
        responder->start();
        // A guard against a hang, not a timing the test relies on.
        const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while ((initiator->isPerforming() || responder->isPerforming()) &&
               std::chrono::steady_clock::now() < guard && relay_->failures.empty()) {
            if (!relay_->pass()) {
                ::luzo::_rt::LuzoException* e = nullptr;
                serverTable_->waitForNextMessage(serverTable_->adapter, 1000, &e);
            }
        }
    }
    const Relay& relay() const { return *relay_; }
    // Both sides sent their final request and neither performs any more.
    void expectFinished() const {
        EXPECT_TRUE(relay_->failures.empty()) << relay_->failures.front();
        EXPECT_TRUE(relay_->finSent(0)) << "the client's FIN";
        EXPECT_TRUE(relay_->finSent(1)) << "the serving side's FIN";
        EXPECT_FALSE(initiator->isPerforming());
        EXPECT_FALSE(responder->isPerforming());
    }
    void unload() {
        responder->unload();
        initiator->unload();
    }

private:
    typename Operation::Intercepter clientIntercepter_;
    typename Operation::Intercepter serverIntercepter_;
    _KFMP_SESS_DRIVER* clientTable_ = nullptr;
    _KFMP_SESS_DRIVER* serverTable_ = nullptr;
    ::_kiv::node::KivnInitiatorProperties clientNode_;
    ::_kiv::node::KivnResponderProperties serverNode_;

public:
    std::unique_ptr<typename Operation::Responder> responder;
    std::unique_ptr<typename Operation::Initiator> initiator;

private:
    std::unique_ptr<Relay> relay_;
};

}  // namespace kivd_operation_session_paired_test
