#pragma once

// The sending half of a negotiated push as the client loads it: both peers negotiate over the
// in-memory filter, then the client's session driver is made over its operation handler, with an
// intercepter of its own for the questions about session security.

#include <gtest/gtest.h>

#include <memory>

#include "protocol/session/kivp_session_channel.h"
#include "testing/transfer/session/kivd_transfer_session_operation_handler_test_support.h"
#include "transfer/point/kivn_transfer_listeners.h"
#include "transfer/session/kivdt_session_driver.h"
#include "transfer/session/kivdt_session_negotiation_intercepter.h"
#include "transfer/session/kivp_session_initiator.h"
#include "transfer/session/kivp_session_responder.h"

namespace kivdti_test {

using kivdt_test::Node;

// A push of one file to "server".
inline Node pushing() {
    Node node;
    node.setDstHost("server");
    node.addSource("/etc/hostname");
    node.setDestination("/tmp");
    return node;
}

// A primary channel without a connection: what the buffer limits are asked of.
class PrimaryChannel : public ::_kiv::proto::KivpSessionChannel {
public:
    PrimaryChannel() : KivpSessionChannel(nullptr, nullptr, 0, false, true, true) {}
    bool isPrimary() const override { return true; }
    bool isSecondary() const override { return false; }
    bool isLocalLoopback() const override { return true; }
    ::_kiv::transport::KivtLocalLoopback* getLocalLoopback() const override { return nullptr; }

protected:
    void _setup() override {}
};

class Sending {
public:
    using Driver = ::_kiv::driver::transfer::session::KivdtSessionDriver;

    explicit Sending(uint8_t version = kivdt_test::V2_3) {
        peers.client.version(version);
        peers.server.version(version);
    }
    Sending(const Sending&) = delete;
    Sending& operator=(const Sending&) = delete;
    ~Sending() {
        if (driver) {
            delete driver->getInitiator();
            delete driver->getResponder();
        }
    }

    // Under ASSERT_NO_FATAL_FAILURE; the client's operation handler takes the handlers.
    void negotiate(const Node& node, ::_kiv::node::KivnTransferHandlers* handlers = nullptr) {
        peers.build(node, handlers);
        ASSERT_NO_FATAL_FAILURE(peers.run());
        peers.client.session.addPrimaryChannel(new PrimaryChannel);
        spare.reset(kivdt_test::Handler::createInstanceAsSession(false, &peers.client.properties, node, nullptr,
                                                                 nullptr));
        intercepter.reset(::_kiv::driver::transfer::session::KivdtSessionNegotiationIntercepter::createInstance(
            &peers.client.properties, spare.get(), node, nullptr));
        intercepter->setSessionHandler(&peers.client.session);
        driver.reset(Driver::createInstance(intercepter.get(), peers.client.handler.get(), &peers.client.properties,
                                            false, false, true, nullptr));
    }

    // The client's session properties, where the session's own settings are agreed.
    ::_kiv::proto::KivpSessionProperties& session() { return peers.client.properties; }

    kivdt_test::Peers peers;
    std::unique_ptr<kivdt_test::Handler> spare;
    std::unique_ptr<::_kiv::driver::transfer::session::KivdtSessionNegotiationIntercepter> intercepter;
    std::unique_ptr<Driver> driver;
};

}  // namespace kivdti_test
