#include "operations/link/session/kivd_link_session_negotiation_intercepter.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "operations/link/session/kivd_link_session_operation_handler.h"
#include "testing/operations/link/session/kivd_link_session_test_support.h"
#include "foundation/rt/exceptions.h"
#include "protocol/messages/kivp_signal_message.h"
#include "protocol/messages/kivp_welcome_message.h"
#include "protocol/session/version/kivp_protocol_version_utility.h"
#include "runtime/kiv_system.h"
#include "testing/kivp_log_capture.h"

namespace {

using namespace kivd_link_session_test;
using ::_kiv::driver::link::session::KivdLinkSessionNegotiationIntercepter;
using Features = ::_kiv::proto::version::KivpProtocolVersionUtility;
using kiv_testing::KivpLogCapture;
using Message = ::_kiv::proto::msg::KivpMessage;

constexpr uint32_t EXPAND_BIT = Handler::OPT_SYMLINK_TARGET_EXPAND_RELATIVE_;

// Keeps the feature set as the link part left it.
class RecordingIntercepter : public KivdLinkSessionNegotiationIntercepter {
public:
    using KivdLinkSessionNegotiationIntercepter::KivdLinkSessionNegotiationIntercepter;
    std::set<int> unsupported;

protected:
    void _onOverrideOperationFeatures(Properties* properties, Message* message, std::set<int>& set,
                                      uint8_t peerVersion) override {
        KivdLinkSessionNegotiationIntercepter::_onOverrideOperationFeatures(properties, message, set, peerVersion);
        unsupported = set;
    }
};

// Records which hooks reached it, by stage.
class RecordingHandler : public Handler {
public:
    using Handler::Handler;
    std::vector<std::string> calls;
    void onNextMessage(Message*, int stage) override { calls.push_back("onNextMessage/" + std::to_string(stage)); }
    void onComplete(Message*, int stage) override { calls.push_back("onComplete/" + std::to_string(stage)); }
    void onCompleted(Message*, int stage) override { calls.push_back("onCompleted/" + std::to_string(stage)); }
    void onFail(Message*, int stage) override { calls.push_back("onFail/" + std::to_string(stage)); }
    void onFailed(Message*, int stage) override { calls.push_back("onFailed/" + std::to_string(stage)); }
    void onNotify(Message*, int stage) override { calls.push_back("onNotify/" + std::to_string(stage)); }
    void onNotified(Message*, int stage) override { calls.push_back("onNotified/" + std::to_string(stage)); }
};

// A client's session properties, session handler, link handler and interceptor.
struct Client {
    explicit Client(const Node& node, uint8_t peerVersion) : session(false) {
        properties()->setPeerProtocolVersion(peerVersion);
        handler.reset(Handler::createInstanceAsSession(properties(), nullptr, nullptr, node, nullptr, nullptr));
        intercepter = std::make_unique<RecordingIntercepter>(properties(), handler.get(), node, nullptr);
        intercepter->setSessionHandler(&session);
        // The server's Welcome named the transfer encoding.
        properties()->setCharacterTransferEncoding(65001);
        std::unique_ptr<::_kiv::proto::msg::KivpWelcomeMessage> welcome(
            ::_kiv::proto::msg::KivpWelcomeMessage::createInstance(true));
        intercepter->onNotified(properties(), 1, welcome.get(), false);
    }
    KivpSessionProperties* properties() { return session.getProperties(); }

    // The Hello as the session builds it from the option word, offered at the newest version.
    std::unique_ptr<Hello> hello() {
        std::unique_ptr<Hello> built(Hello::createInstance(true));
        built->setProtocolVersion(V4_0);
        built->setOptions(properties()->getOptionsAsInt());
        intercepter->onNextMessage(properties(), 1, built.get(), true);
        return carried(*built);
    }

    EstablishedSession session;
    std::unique_ptr<Handler> handler;
    std::unique_ptr<RecordingIntercepter> intercepter;
};

Node linking(const std::string& source, bool expand, bool accept) {
    Node node;
    node.setDestination("/srv/links");
    node.addSource(source);
    node.setSymlinkTargetExpandRelativeToAbsolute(expand);
    node.setSymlinkTargetAcceptExpandRelativeToAbsolute(accept);
    return node;
}

uint8_t newestWithout(int feature) {
    uint8_t found = 0;
    for (int v = 0; v <= V4_0; ++v) {
        if (!Features::isSupported(feature, static_cast<uint8_t>(v))) {
            found = static_cast<uint8_t>(v);
        }
    }
    return found;
}

class KivdLinkSessionIntercepterTest : public ::testing::Test {
protected:
    void SetUp() override { _kiv::_rt::KivSystem::setHostEncoding("UTF8"); }
};

TEST_F(KivdLinkSessionIntercepterTest, RelativeTargetsAreExpandedOnlyWhenTheServerCannotKeepThemAndTheUserAccepts) {
    const uint8_t older = newestWithout(Features::FEATURE_SYMLINK_KEEP_TARGET_RELATIVE_);
    ASSERT_FALSE(Features::isSupported(Features::FEATURE_SYMLINK_KEEP_TARGET_RELATIVE_, older));
    struct Case {
        const char* label;
        std::string source;
        bool expand;
        bool accept;
        bool helloBit;
        bool featureDropped;
    };
    const Case cases[] = {
        {"no relative target", "/data/a", false, true, false, true},
        {"expansion asked for", "data/a", true, false, true, true},
        {"expansion accepted", "data/a", false, true, true, true},
        {"neither", "data/a", false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Client client(linking(c.source, c.expand, c.accept), older);
        KivpLogCapture log;
        std::unique_ptr<Hello> hello = client.hello();
        EXPECT_EQ((hello->getOptions() & EXPAND_BIT) != 0, c.helloBit);
        EXPECT_EQ(client.handler->getSymlinkTargetExpandRelativeToAbsolute(), c.helloBit);
        EXPECT_EQ(client.intercepter->unsupported.count(Features::FEATURE_SYMLINK_KEEP_TARGET_RELATIVE_) == 1,
                  c.featureDropped);
        if (!c.featureDropped) {
            EXPECT_TRUE(Features::isSupported(Features::FEATURE_SYMLINK_KEEP_TARGET_RELATIVE_,
                                              hello->getProtocolVersion()))
                << "the offered version keeps the feature";
        }
        EXPECT_TRUE(log.contains("on_next_msg_after_welcome_override_proto_version symlink_target_expand_relative=" +
                                 std::to_string(c.expand ? 1 : 0) + " relative_src=" +
                                 std::to_string(c.source[0] == '/' ? 0 : 1)));
    }
    // A server that keeps relative targets changes nothing.
    Client newest(linking("data/a", false, true), V4_0);
    std::unique_ptr<Hello> hello = newest.hello();
    EXPECT_EQ(hello->getOptions() & EXPAND_BIT, 0U);
    EXPECT_FALSE(newest.handler->getSymlinkTargetExpandRelativeToAbsolute());
    EXPECT_EQ(newest.intercepter->unsupported.count(Features::FEATURE_SYMLINK_KEEP_TARGET_RELATIVE_), 0U);
}

TEST_F(KivdLinkSessionIntercepterTest, AServerLackingEveryFeatureIsOfferedTheLowestVersion) {
    Client client(linking("/data/a", false, false), 0x00);
    KivpLogCapture log;
    std::unique_ptr<Hello> hello = client.hello();
    const int common[] = {Features::FEATURE_HELLO_PROTO_VER_EXT_FIELD_UTILIZE_,
                          Features::FEATURE_UNAME_PROTECT_,
                          Features::FEATURE_APP_ISO_ON_SESS_NEGO_,
                          Features::FEATURE_AUTH_RETRY_SUPPORT_,
                          Features::FEATURE_CP_DANGLING_SYMLINK_ERROR_,
                          Features::FEATURE_MULTI_CONN_,
                          Features::FEATURE_NO_APP_IO_EXT_,
                          Features::FEATURE_LARGE_FINPUT_REMOVE_,
                          Features::FEATURE_NO_CONTENT_TX_,
                          Features::FEATURE_AHEAD_LISTING_TRANSFER_,
                          Features::FEATURE_CP_DEREF_SRC_,
                          Features::FEATURE_TRANSFER_NO_DEAD_SYMLINK_,
                          Features::FEATURE_SYMLINK_KEEP_TARGET_RELATIVE_};
    for (int feature : common) {
        EXPECT_EQ(client.intercepter->unsupported.count(feature), 1U) << feature;
    }
    EXPECT_EQ(client.intercepter->unsupported.size(), 13U);
    EXPECT_LT(hello->getProtocolVersion(), V4_0);
    // The base adds the authentication features the session will not use to the same set.
    bool done = false;
    for (const std::string& line : log.taken()) {
        const std::string head = "on_next_msg_after_welcome_override_proto_ver done (serv_proto_ver=0.0, num_to_remove=";
        if (line.find(head) != std::string::npos) {
            done = true;
            EXPECT_GE(std::stoul(line.substr(line.find(head) + head.size())), 13U) << line;
        }
    }
    EXPECT_TRUE(done);
}

TEST_F(KivdLinkSessionIntercepterTest, ASignalInPlaceOfTheHelloIsNotWritten) {
    const uint8_t older = newestWithout(Features::FEATURE_SYMLINK_KEEP_TARGET_RELATIVE_);
    Client client(linking("data/a", false, true), older);
    std::unique_ptr<::_kiv::proto::msg::KivpSignalMessage> signal(
        ::_kiv::proto::msg::KivpSignalMessage::createInstance(0x9FFD, true));
    std::unique_ptr<::_kiv::proto::msg::KivpSignalMessage> untouched(
        ::_kiv::proto::msg::KivpSignalMessage::createInstance(0x9FFD, true));
    client.intercepter->_onNextMessageAfterWelcomeOverrideProtocolVersion(client.properties(), signal.get());
    EXPECT_EQ(kiv_testing::kivpMessageSent(*signal), kiv_testing::kivpMessageSent(*untouched));
    EXPECT_FALSE(client.handler->getSymlinkTargetExpandRelativeToAbsolute());
    // The relative target keeps the feature required.
    EXPECT_EQ(client.intercepter->unsupported.count(Features::FEATURE_SYMLINK_KEEP_TARGET_RELATIVE_), 0U);
}

TEST_F(KivdLinkSessionIntercepterTest, OnlyTheOperationParameterExchangeReachesTheHandler) {
    EstablishedSession session(false);
    KivpSessionProperties* properties = session.getProperties();
    const Node node = linking("/data/a", false, false);
    RecordingHandler handler(false, 0, false, properties, nullptr, nullptr, node, nullptr, nullptr);
    KivdLinkSessionNegotiationIntercepter intercepter(properties, &handler, node, nullptr);
    intercepter.setSessionHandler(&session);
    std::unique_ptr<Request> request(Request::createInstance(false));
    std::unique_ptr<Response> response(Response::createInstance(false));
    enum Kind { REQ, RESP };
    struct Case {
        const char* hook;
        int phase;
        Kind kind;
        bool exchange;
        const char* reached;  // empty: not forwarded
    };
    const Case cases[] = {
        {"onNextMessage", 4, REQ, true, "onNextMessage/2"},  {"onNextMessage", 8, RESP, true, "onNextMessage/2"},
        {"onNextMessage", 4, REQ, false, ""},                {"onNextMessage", 8, REQ, true, ""},
        {"onComplete", 4, REQ, true, "onComplete/2"},        {"onComplete", 8, RESP, true, "onComplete/2"},
        {"onComplete", 16, RESP, true, ""},                  {"onFail", 4, REQ, true, "onFail/2"},
        {"onFail", 8, RESP, true, "onFail/2"},               {"onCompleted", 8, REQ, true, "onCompleted/2"},
        {"onCompleted", 16, RESP, true, "onCompleted/2"},    {"onCompleted", 4, REQ, true, ""},
        {"onCompleted", 16, RESP, false, ""},                {"onFailed", 8, REQ, true, "onFailed/2"},
        {"onFailed", 16, RESP, true, "onFailed/2"},          {"onNotified", 8, REQ, true, "onNotified/2"},
        {"onNotified", 16, RESP, true, "onNotified/2"},      {"onNotified", 8, RESP, true, ""},
        {"onNotify", 8, REQ, true, ""},
    };
    for (const Case& c : cases) {
        const std::string hook = c.hook;
        SCOPED_TRACE(hook + " " + std::to_string(c.phase) + (c.kind == REQ ? " request" : " response"));
        handler.calls.clear();
        Message* message = c.kind == REQ ? static_cast<Message*>(request.get()) : response.get();
        if (hook == "onNextMessage") intercepter.onNextMessage(properties, c.phase, message, c.exchange);
        if (hook == "onComplete") intercepter.onComplete(properties, c.phase, message, c.exchange);
        if (hook == "onCompleted") intercepter.onCompleted(properties, c.phase, message, c.exchange);
        if (hook == "onFail") intercepter.onFail(properties, c.phase, message, c.exchange);
        if (hook == "onFailed") intercepter.onFailed(properties, c.phase, message, c.exchange);
        if (hook == "onNotified") intercepter.onNotified(properties, c.phase, message, c.exchange);
        if (hook == "onNotify") intercepter.onNotify(properties, c.phase, message, c.exchange);
        EXPECT_EQ(handler.calls, std::string(c.reached).empty() ? std::vector<std::string>()
                                                                : std::vector<std::string> {c.reached});
    }
    EXPECT_THROW(intercepter.onNextMessage(nullptr, 4, request.get(), true), luzo::_rt::LuzoNullPointerException);
    EXPECT_THROW(intercepter.onCompleted(properties, 8, nullptr, true), luzo::_rt::LuzoNullPointerException);
    EXPECT_THROW(intercepter.exportViaIPCIOFilter(nullptr), _kiv::ipc::KivInterProcessException);

    KivdLinkSessionNegotiationIntercepter unbound(properties, nullptr, node, nullptr);
    EXPECT_THROW(unbound.onCompleted(properties, 8, request.get(), true), luzo::_rt::LuzoIllegalStateException);
    EXPECT_NO_THROW(unbound.onCompleted(properties, 8, request.get(), false));
}

}  // namespace
