#pragma once

// Test doubles of the rename session layer: a session manager with the rename options as plain
// fields and the client-side adapter, built on the single-operation doubles of the link tests.

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "testing/operations/link/kivd_link_test_support.h"
#include "operations/rename/session/kivd_rename_session_adapters.h"
#include "operations/rename/session/kivd_rename_session_manager.h"

namespace kivd_rename_test {

using kivd_link_test::Answer;
using kivd_link_test::RecordFile;
using kivd_link_test::waitUntil;
using ResponderAdapter =
    kivd_link_test::ResponderAdapterOf<::_kiv::driver::rename::session::KivdRenameResponderSessionAdapter>;

// The rename options and sources of one session, and the document area of a serving side.
struct RenameSettings {
    bool initiator = false;
    bool force = false;
    bool interactive = false;
    bool noOverwrite = false;
    std::string destination;
    std::vector<std::string> sources;
    bool supplyFinished = true;
    std::deque<std::string> supplying;
    std::string workingDirectory = "/";
    std::string documentRoot;  // a serving side's area, empty for none
    std::string readOnlyRoot;  // a second area of the serving side, read only
    uint8_t protocolVersion = 0x0C;
    bool interactionAvailable = true;
    bool owner = false;
    uint32_t ownerUid = 0;
    uint32_t ownerGid = 0;
};

class SessionManager : public ::_kiv::driver::rename::session::KivdRenameSessionManager {
public:
    // The driver takes the adapter (its owner deletes it), the test keeps a pointer to it.
    static SessionManager* create(const RenameSettings& settings) {
        kivd_link_test::SessionParts parts = kivd_link_test::makeSessionParts(settings);
        if (!settings.readOnlyRoot.empty()) {
            ::_kiv::node::KivnResponderProperties node;
            node.addDocumentRootProperty("ro", false, settings.readOnlyRoot, 2, false, true, false, false, false);
            parts.properties->loadResponderNodeProperties(node);
        }
        return new SessionManager(std::move(parts), settings);
    }

    ResponderAdapter* responderAdapter = nullptr;
    ::_kiv::driver::rename::session::KivdRenameInitiatorSessionAdapter* initiatorAdapter = nullptr;
    // Makes the serving side's adapter in place of the real one; null from it leaves the role without one.
    std::function<::_kiv::driver::rename::session::KivdRenameInitiatorSessionAdapter*()> makeInitiatorAdapter;

    bool isUserDirecotryFallbackAvailable() const override { return false; }
    bool isUsingSessionSecurity() const override { return false; }
    bool isServer() const override { return settings_.initiator; }
    bool isAvailableForInteraction() const override { return settings_.interactionAvailable; }
    bool isUsingPrivilegeSeparation() const override { return false; }
    void queryTransportEndPointDescription(std::string& protocol, std::string& local, std::string& foreign) override {
        protocol = "TCP";
        local = "127.0.0.1:1";
        foreign = "127.0.0.1:2";
    }
    void queryLoginUsernameDescription(std::string& name) override { name = "kiv"; }

    bool isInitiator() const override { return settings_.initiator; }
    bool isForce() const override { return settings_.force; }
    bool isInteractive() const override { return settings_.interactive; }
    bool isNoOverwrite() const override { return settings_.noOverwrite; }
    std::string getDestination() const override { return settings_.destination; }
    uint16_t getNumberOfSources() const override { return static_cast<uint16_t>(settings_.sources.size()); }
    std::string getSource(uint16_t index) const override { return settings_.sources.at(index); }
    bool isSourceSupplyFinished() const override { return settings_.supplyFinished; }
    bool hasNextSupplyingSource() override { return !settings_.supplying.empty(); }
    std::string getNextSuppliyingSource() override {
        if (settings_.supplying.empty()) {
            throw ::luzo::_rt::LuzoIllegalStateException("SessionManager", __LINE__);
        }
        std::string next = settings_.supplying.front();
        settings_.supplying.pop_front();
        return next;
    }
    ::_kiv::driver::rename::session::KivdRenameResponderSessionAdapter* bindTransactionHandler(
        ::_kiv::driver::rename::KivdRenameResponder*) override {
        if (settings_.initiator) {
            return nullptr;
        }
        responderAdapter = new ResponderAdapter();
        return responderAdapter;
    }
    // The serving side's adapter is the real one (or the test's), bound as the session binds it.
    ::_kiv::driver::rename::session::KivdRenameInitiatorSessionAdapter* bindTransactionHandler(
        ::_kiv::driver::rename::KivdRenameInitiator* initiator) override {
        if (!settings_.initiator) {
            return nullptr;
        }
        initiatorAdapter = makeInitiatorAdapter
                               ? makeInitiatorAdapter()
                               : new ::_kiv::driver::rename::session::KivdRenameInitiatorSessionAdapter(false, false);
        if (initiatorAdapter != nullptr) {
            initiatorAdapter->setApplicationHandler(initiator);
        }
        return initiatorAdapter;
    }

private:
    SessionManager(kivd_link_test::SessionParts parts, const RenameSettings& settings)
        : KivdRenameSessionManager(parts.properties.get(), parts.handler.get()),
          parts_(std::move(parts)),
          settings_(settings) {}

    kivd_link_test::SessionParts parts_;
    RenameSettings settings_;
};

}  // namespace kivd_rename_test
