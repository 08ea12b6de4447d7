#pragma once

// Test support of the deletion modules' tests: a negotiated session driver for a real receiving
// manager, and managers whose document area refuses names or that know a home directory.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "protocol/session/records/kivd_document_root.h"
#include "runtime/kiv_file.h"
#include "testing/transfer/initiator/kivdti_test_support.h"
#include "testing/transfer/kivdt_transfer_doubles.h"
#include "transfer/responder/kivdtr_manager.h"
#include "transfer/session/kivdt_session_driver.h"
#include "transfer/session/kivdt_session_negotiation_intercepter.h"

namespace kivdtr_sync_test {

using ::_kiv::driver::KivdDocumentRoot;
using ::_kiv::driver::transfer::responder::KivdtrManager;
using ::_kiv::driver::transfer::session::KivdtSessionDriver;
using ::kivdti_test::Node;

constexpr uint8_t VERSION_WITH_MODULE_CONTROL = 0x0C;  // 1.4
constexpr uint8_t VERSION_1_0 = 0x08;

// The client's session driver of a negotiated transfer.
class Receiving {
public:
    explicit Receiving(uint8_t version) {
        peers.client.version(version);
        peers.server.version(version);
    }
    ~Receiving() {
        if (driver) {
            delete driver->getInitiator();
            delete driver->getResponder();
        }
    }
    void negotiate(const Node& node) {
        peers.build(node, nullptr);
        ASSERT_NO_FATAL_FAILURE(peers.run());
        peers.client.session.addPrimaryChannel(new kivdti_test::PrimaryChannel);
        spare.reset(kivdt_test::Handler::createInstanceAsSession(false, &peers.client.properties, node, nullptr,
                                                                 nullptr));
        intercepter.reset(::_kiv::driver::transfer::session::KivdtSessionNegotiationIntercepter::createInstance(
            &peers.client.properties, spare.get(), node, nullptr));
        intercepter->setSessionHandler(&peers.client.session);
        driver.reset(KivdtSessionDriver::createInstance(intercepter.get(), peers.client.handler.get(),
                                                        &peers.client.properties, false, false, true, nullptr));
    }

    kivdt_test::Peers peers;
    std::unique_ptr<kivdt_test::Handler> spare;
    std::unique_ptr<::_kiv::driver::transfer::session::KivdtSessionNegotiationIntercepter> intercepter;
    std::unique_ptr<KivdtSessionDriver> driver;
};

// The document area refuses every deletion of a name that holds "refused".
class RefusingManager : public KivdtrManager {
public:
    bool acquireDelete(::_kiv::_rt::KivFile& file, DOC_RJT_REASON& reason) override {
        asked.push_back(file.getPath());
        if (file.getPath().find("refused") != std::string::npos) {
            reason = KivdDocumentRoot::DOC_RJT_REASON_NOT_INCLUDED;
            return false;
        }
        return KivdtrManager::acquireDelete(file, reason);
    }
    std::vector<std::string> asked;
};

// A client's manager that knows a home directory, as a serving side's does.
class HomeManager : public KivdtrManager {
public:
    explicit HomeManager(std::string home) : home_(std::move(home)) {}
    const std::string& getHomeDirectory() const override { return home_; }

private:
    std::string home_;
};

}  // namespace kivdtr_sync_test
