// Both rename modules joined through the real session adapters and driver tables: a relay in the
// test plays the session, carrying what one side's nextMessage entry hands out, in wire form, to
// the other side's notify entry, reporting each sent message complete, and sending each side's
// final request once its adapter has nothing left.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "driver/kivd_string_converter.h"
#include "driver/rename/interaction/kivdr_rename_confirmation.h"
#include "driver/rename/kivd_rename_initiator.h"
#include "driver/rename/kivd_rename_responder.h"
#include "driver/rename/session/kivd_rename_session_adapters.h"
#include "driver/rename/session/kivd_rename_session_manager.h"
#include "driver/rename/session/kivd_rename_session_negotiation_intercepter.h"
#include "driver/rename/session/kivd_rename_session_test_support.h"
#include "foundation/rt/exceptions.h"
#include "node/kivn_initiator_properties.h"
#include "protocol/messages/kivp_file_response_messages.h"
#include "protocol/messages/kivp_multiple_file_request_message.h"
#include "protocol/messages/kivp_multiple_file_response_message.h"
#include "protocol/messages/kivp_request_message.h"
#include "protocol/messages/kivp_signal_message.h"

namespace {

using namespace kivd_rename_session_test;
using _kiv::driver::rename::KivdRenameInitiator;
using _kiv::driver::rename::KivdRenameResponder;
using _kiv::driver::rename::session::KivdRenameSessionManager;
using _kiv::driver::rename::session::KivdRenameSessionNegotiationIntercepter;
using luzo::_rt::LuzoException;
namespace msg = _kiv::proto::msg;

template <class Message>
std::unique_ptr<Message> wireCopy(msg::KivpMessage* sent) {
    return kiv_testing::kivpMessageReceived<Message>(kiv_testing::kivpMessageSent(*static_cast<Message*>(sent)));
}

// The multiple or single form of a file request or response, as the receiver would parse it.
std::unique_ptr<msg::KivpFileRequestMessage> copyFileRequest(msg::KivpFileRequestMessage* sent) {
    if (sent->isMultipleFileRequest()) {
        return wireCopy<msg::KivpMultipleFileRequestMessage>(sent);
    }
    return wireCopy<msg::KivpSingleFileRequestMessage>(sent);
}

std::unique_ptr<msg::KivpFileResponseMessage> copyFileResponse(msg::KivpFileResponseMessage* sent) {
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
    void _check(int status, const char* what, LuzoException* exception) {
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
        LuzoException* e = nullptr;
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

bool present(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Renames the given sources (paths under the serving side's directory, each holding its own
// name) into its directory d, or onto the one destination name given.
void runPaired(const std::vector<std::string>& sources, const std::string& destination, size_t& carriedInRequest,
               uint64_t& renamed) {
    Peers peers;
    const std::string srv = peers.tree.path();
    ::mkdir((srv + "/d").c_str(), 0755);
    Node node;
    node.setDestination(srv + "/" + destination);
    for (const std::string& source : sources) {
        peers.tree.write(source, source.substr(source.rfind('/') + 1));
        node.addSource(srv + "/" + source);
    }
    peers.build(node);
    ASSERT_NO_FATAL_FAILURE(peers.run());
    ASSERT_TRUE(peers.client.handler->isEstablished());
    carriedInRequest = peers.requestReceived->getNumberOfSourcePaths();

    KivdRenameSessionNegotiationIntercepter clientIntercepter(&peers.client.properties, nullptr, node, nullptr);
    KivdRenameSessionNegotiationIntercepter serverIntercepter(&peers.server.properties, nullptr, peers.serving);
    clientIntercepter.setSessionHandler(&peers.client.session);
    serverIntercepter.setSessionHandler(&peers.server.session);
    auto* clientManager = KivdRenameSessionManager::createInstance(&clientIntercepter, peers.client.handler.get(),
                                                                   &peers.client.properties, false, false);
    auto* serverManager = KivdRenameSessionManager::createInstance(&serverIntercepter, peers.server.handler.get(),
                                                                   &peers.server.properties, false, true);
    _KFMP_SESS_DRIVER& clientTable = *clientManager->getSessionDriverHandle();
    _KFMP_SESS_DRIVER& serverTable = *serverManager->getSessionDriverHandle();
    _kiv::node::KivnInitiatorProperties clientNode;
    _kiv::node::KivnResponderProperties serverNode;
    std::unique_ptr<KivdRenameResponder> responder(
        KivdRenameResponder::load(clientManager, clientNode, &peers.client.converter));
    std::unique_ptr<KivdRenameInitiator> initiator(
        KivdRenameInitiator::load(serverManager, serverNode, &peers.server.converter));

    Relay relay(clientTable, serverTable);
    initiator->start();
    responder->start();
    // A guard against a hang, not a timing the test relies on.
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while ((initiator->isPerforming() || responder->isPerforming()) && std::chrono::steady_clock::now() < guard &&
           relay.failures.empty()) {
        if (!relay.pass()) {
            LuzoException* e = nullptr;
            serverTable.waitForNextMessage(serverTable.adapter, 1000, &e);
        }
    }
    EXPECT_TRUE(relay.failures.empty()) << relay.failures.front();
    EXPECT_TRUE(relay.finSent(0)) << "the client's FIN";
    EXPECT_TRUE(relay.finSent(1)) << "the serving side's FIN";
    EXPECT_FALSE(initiator->isPerforming());
    EXPECT_FALSE(responder->isPerforming());
    responder->unload();
    initiator->unload();
    _kiv::driver::rename::KivdRenameInitiatorStatistics counts;
    initiator->queryStatistis(counts);
    renamed = counts.getNumberOfFilesCompleted();
    EXPECT_EQ(responder->getErrorCode(), 0);
    EXPECT_EQ(initiator->getErrorCode(), 0);
    for (const std::string& source : sources) {
        EXPECT_FALSE(present(srv + "/" + source)) << source << " moved away";
        if (sources.size() > 1 || destination == "d") {
            const std::string name = source.substr(source.rfind('/') + 1);
            EXPECT_EQ(kiv_testing::TempDir::read(srv + "/d/" + name), name);
        } else {
            EXPECT_EQ(kiv_testing::TempDir::read(srv + "/" + destination), source.substr(source.rfind('/') + 1));
        }
    }
}

TEST(KivdRenameSessionPairedTest, ThreeFilesMovedIntoADirectoryThroughTheRealAdaptersAndTables) {
    size_t carried = 0;
    uint64_t renamed = 0;
    runPaired({"a", "b", "sub/c"}, "d", carried, renamed);
    EXPECT_EQ(carried, 3U);
    EXPECT_EQ(renamed, 3U);
}

TEST(KivdRenameSessionPairedTest, OneFileRenamedToANewName) {
    size_t carried = 0;
    uint64_t renamed = 0;
    runPaired({"a"}, "b", carried, renamed);
    EXPECT_EQ(renamed, 1U);
}

TEST(KivdRenameSessionPairedTest, SourcesThatDidNotFitTheRequestFollowInTrailingRequests) {
    std::string deep;
    for (int i = 0; i < 7; ++i) {
        deep += std::string(250, static_cast<char>('a' + i)) + "/";
    }
    std::vector<std::string> sources;
    for (int i = 0; i < 40; ++i) {
        sources.push_back(deep + "s" + std::to_string(i));
    }
    size_t carried = 0;
    uint64_t renamed = 0;
    runPaired(sources, "d", carried, renamed);
    EXPECT_GT(carried, 0U);
    EXPECT_LT(carried, sources.size());
    EXPECT_EQ(renamed, sources.size());
}

// Answers the overwrite question as given and counts the questions.
class Answering : public _kiv::driver::rename::interaction::KivdrRenameConfirmationEventHandler {
public:
    explicit Answering(bool yes) : yes_(yes) {}
    int asked = 0;

protected:
    luzo::util::interaction::LuzoInteractiveEventResponse* _createPerform(
        const _kiv::driver::rename::interaction::KivdrRenameConfirmationEvent&) override {
        asked++;
        return _kiv::driver::rename::interaction::KivdrRenameConfirmationEventResponse::createInstance(yes_);
    }

private:
    bool yes_;
};

// An interactive rename onto an existing file: the client's user is asked, and the answer decides.
TEST(KivdRenameSessionPairedTest, AnInteractiveOverwriteIsAskedAndAnsweredByTheUser) {
    for (bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "yes" : "no");
        Peers peers;
        const std::string srv = peers.tree.path();
        peers.tree.write("a", "new");
        peers.tree.write("b", "old");
        Node node;
        node.setInteractive(true);
        node.setDestination(srv + "/b");
        node.addSource(srv + "/a");
        peers.build(node);
        ASSERT_NO_FATAL_FAILURE(peers.run());
        KivdRenameSessionNegotiationIntercepter clientIntercepter(&peers.client.properties, nullptr, node, nullptr);
        KivdRenameSessionNegotiationIntercepter serverIntercepter(&peers.server.properties, nullptr, peers.serving);
        clientIntercepter.setSessionHandler(&peers.client.session);
        serverIntercepter.setSessionHandler(&peers.server.session);
        auto* clientManager = KivdRenameSessionManager::createInstance(&clientIntercepter, peers.client.handler.get(),
                                                                       &peers.client.properties, false, false);
        auto* serverManager = KivdRenameSessionManager::createInstance(&serverIntercepter, peers.server.handler.get(),
                                                                       &peers.server.properties, false, true);
        _KFMP_SESS_DRIVER& clientTable = *clientManager->getSessionDriverHandle();
        _KFMP_SESS_DRIVER& serverTable = *serverManager->getSessionDriverHandle();
        _kiv::node::KivnInitiatorProperties clientNode;
        _kiv::node::KivnResponderProperties serverNode;
        std::unique_ptr<KivdRenameResponder> responder(
            KivdRenameResponder::load(clientManager, clientNode, &peers.client.converter));
        std::unique_ptr<KivdRenameInitiator> initiator(
            KivdRenameInitiator::load(serverManager, serverNode, &peers.server.converter));
        Answering user(yes);
        responder->setRenameConfirmationEventHandler(&user);
        Relay relay(clientTable, serverTable);
        initiator->start();
        responder->start();
        const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while ((initiator->isPerforming() || responder->isPerforming()) && std::chrono::steady_clock::now() < guard &&
               relay.failures.empty()) {
            if (!relay.pass()) {
                LuzoException* e = nullptr;
                serverTable.waitForNextMessage(serverTable.adapter, 1000, &e);
            }
        }
        EXPECT_TRUE(relay.failures.empty()) << relay.failures.front();
        responder->unload();
        initiator->unload();
        EXPECT_EQ(user.asked, 1);
        _kiv::driver::rename::KivdRenameInitiatorStatistics served;
        initiator->queryStatistis(served);
        _kiv::driver::rename::KivdRenameResponderStatistics asked;
        responder->queryStatistics(asked);
        EXPECT_EQ(served.getNumberOfFilesCompleted(), yes ? 1U : 0U);
        EXPECT_EQ(served.getNumberOfFilesRejected(), yes ? 0U : 1U);
        EXPECT_EQ(asked.getNumberOfFilesCompleted(), yes ? 1U : 0U);
        EXPECT_EQ(asked.getNumberOfFilesRejected(), yes ? 0U : 1U);
        EXPECT_EQ(kiv_testing::TempDir::read(srv + "/b"), yes ? "new" : "old");
        EXPECT_EQ(present(srv + "/a"), !yes);
        EXPECT_EQ(initiator->getErrorCode(), 0) << "a refusal by the user does not abort";
    }
}

}  // namespace
