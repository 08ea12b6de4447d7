#include "library/spi/kiv_change_attribute_spi_impl.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "library/command/kiv_command.h"
#include "library/command/kiv_operation_command_properties.h"
#include "library/kiv_library.h"
#include "library/kiv_library_variant.h"
#include "library/stat/kiv_statistics.h"
#include "protocol/messages/kivp_exception.h"
#include "protocol/session/kivn_exception.h"
#include "runtime/log/kiv_log.h"
#include "testing/temp_dir.h"

namespace {

using ::kiv::_spi::KivChangeAttributeSpiImpl;
using ::kiv::command::KivChangeAttributeCommandProperties;
using Listeners = ::_kiv::node::KivnChangeAttributeListeners;
using Handlers = ::_kiv::node::KivnChangeAttributeHandlers;
using Node = ::_kiv::node::KivnInitiatorChangeAttributeProperties;

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// A change-attribute point that ends with the reason it is given and keeps the bundles.
class ScriptedPoint : public ::_kiv::node::KivnPoint {
public:
    ScriptedPoint(uint16_t reason, Listeners* listeners, Handlers* handlers)
        : reason_(reason), listeners_(listeners), handlers_(handlers) {}
    uint8_t getType() const override { return 10; }
    uint16_t getSequence() const override { return 0; }
    void execute() override { ++executed; }
    void start() override { ++started; }
    void shutdown() override { ++shutDown; }
    bool isWorking() override { return false; }
    uint16_t getExitCode() override { return reason_; }
    void abort(uint16_t reason, const ::_kiv::node::KivnAbortOptions&) override { aborted = reason; }
    void onAbort(uint16_t reason, const ::_kiv::node::KivnAbortOptions&) override { aborted = reason; }
    void onCreated() override {}
    Listeners* listeners() const { return listeners_.get(); }

    int executed = 0;
    int started = 0;
    int shutDown = 0;
    uint16_t aborted = 0;

private:
    uint16_t reason_;
    std::unique_ptr<Listeners> listeners_;
    std::unique_ptr<Handlers> handlers_;
};

class TcpStatistics : public ::kiv::stat::KivTcpStatisticsListener {
public:
    const std::string& getDestination() const override { return destination_; }
    bool setup(const std::string&) override { return false; }
    void update(const ::kiv::stat::KivTcpStatistics&, bool) override {}

private:
    std::string destination_;
};

class ChangeAttributeSpiTest : public ::kiv_testing::TempDirTest {
protected:
    void SetUp() override {
        props_.reset(KivChangeAttributeCommandProperties::createInstance());
        out_ = tmp.file("run.out");
        props_->setOutputLogging(true, out_);
        props_->setHost("server.example", 874);
        props_->addPath("f");
        KivChangeAttributeSpiImpl::setPointBuilder([this](Node& node, Listeners* listeners, Handlers* handlers) {
            built = node;
            if (buildFailure) {
                delete listeners;
                delete handlers;
                buildFailure();
            }
            last = new ScriptedPoint(reason, listeners, handlers);
            return last;
        });
    }
    void TearDown() override {
        KivChangeAttributeSpiImpl::resetPointBuilder();
        KIVLogEnableOutput(0);
    }
    std::unique_ptr<KivChangeAttributeSpiImpl> make() {
        return std::unique_ptr<KivChangeAttributeSpiImpl>(KivChangeAttributeSpiImpl::createInstance(*props_, nullptr));
    }
    std::vector<std::string> record() const { return lines(::kiv_testing::TempDir::read(out_)); }
    void newRecord(const std::string& name) {
        // The output log keeps a file it already writes to: a file of its own per run.
        out_ = tmp.file(name);
        props_->setOutputLogging(true, out_);
    }

    std::unique_ptr<KivChangeAttributeCommandProperties> props_;
    std::string out_;
    uint16_t reason = 0;
    std::function<void()> buildFailure;
    ScriptedPoint* last = nullptr;
    Node built;
};

TEST_F(ChangeAttributeSpiTest, TheRecordOpensWithTheHostAndEndsWithTheExitLine) {
    props_->addPath("g");
    auto provider = make();
    provider->execute();
    EXPECT_EQ(provider->getExitCode(), 0);
    EXPECT_TRUE(provider->isFinished());
    // The targets have no line of their own: the client writes one per file.
    EXPECT_EQ(record(), (std::vector<std::string> {"HOST server.example:874", "EXIT 0 REASON 0000"}));
}

TEST_F(ChangeAttributeSpiTest, ReasonsMapToTheSharedExitCodes) {
    const struct {
        uint16_t reason;
        uint8_t code;
    } cases[] = {{0x0000, 0}, {0xA001, 90}, {0xAFFE, 90}, {0xA002, 90}, {0xBFFB, 91}, {0xB002, 71}, {0x9008, 72}};
    int run = 0;
    for (const auto& c : cases) {
        reason = c.reason;
        newRecord("code" + std::to_string(run++) + ".out");
        auto provider = make();
        provider->execute();
        EXPECT_EQ(provider->getReason(), c.reason);
        EXPECT_EQ(provider->getExitCode(), c.code) << std::hex << c.reason;
        char exitLine[32];
        std::snprintf(exitLine, sizeof(exitLine), "EXIT %u REASON %04X", c.code, c.reason);
        EXPECT_EQ(record().back(), exitLine);
    }
}

TEST_F(ChangeAttributeSpiTest, AFailedBuildEndsTheRunWithItsReason) {
    const struct {
        const char* label;
        std::function<void()> failure;
        uint16_t reason;
        uint8_t code;
    } cases[] = {
        {"local failure",
         [] { throw ::luzo::_rt::LuzoIllegalStateException("kiv_testing::Builder", __LINE__, "no"); }, 0xBFFB, 91},
        {"protocol reason",
         [] {
             ::_kiv::proto::KivpException cause("kiv_testing::Builder", __LINE__, 0xB001);
             throw ::_kiv::node::KivnException("kiv_testing::Builder", __LINE__, &cause);
         },
         0xB001, 71},
        {"node failure without a reason",
         [] { throw ::_kiv::node::KivnException("kiv_testing::Builder", __LINE__, "no"); }, 0xBFFB, 91},
    };
    int run = 0;
    for (const auto& c : cases) {
        buildFailure = c.failure;
        newRecord("failure" + std::to_string(run++) + ".out");
        auto provider = make();
        EXPECT_NO_THROW(provider->execute()) << c.label;
        EXPECT_EQ(provider->getReason(), c.reason) << c.label;
        EXPECT_EQ(provider->getExitCode(), c.code) << c.label;
        EXPECT_TRUE(provider->isFinished()) << c.label;
        char exitLine[32];
        std::snprintf(exitLine, sizeof(exitLine), "EXIT %u REASON %04X", c.code, c.reason);
        EXPECT_EQ(record(), (std::vector<std::string> {"HOST server.example:874", exitLine})) << c.label;
    }
}

TEST_F(ChangeAttributeSpiTest, TheCommandSettingsReachTheNodeProperties) {
    props_->addPath("dir/g");
    props_->setRecursive(true);
    props_->setNoDereference(true);
    props_->setIgnoreLink(false);
    props_->setFollowAll(true);
    props_->setNoFollow(false);
    props_->setUsingOwnerUidNumber(true);
    props_->setUidNumber(4242);
    props_->setUsingOwnerGidString(true);
    props_->setGidString("staff");
    props_->setModeModifiers("u+x,go-w");
    props_->setTransportTimeout(17);
    props_->setUsername("alice");
    auto provider = make();
    const Node& node = provider->getNodeProperties();
    EXPECT_EQ(node.getHost(), "server.example");
    EXPECT_EQ(node.getPort(), 874);
    EXPECT_EQ(node.getTransportProto(), "sock");
    ASSERT_EQ(node.getNumberOfPaths(), 2u);
    node.resetPathIterator();
    EXPECT_EQ(node.nextPath(), "f");
    EXPECT_EQ(node.nextPath(), "dir/g");
    EXPECT_TRUE(node.isRecursive());
    EXPECT_TRUE(node.isNoDereference());
    EXPECT_FALSE(node.isIgnoreLink());
    EXPECT_TRUE(node.isFollowAll());
    EXPECT_FALSE(node.isNoFollow());
    EXPECT_FALSE(node.isFollowCmdLinkDir());
    EXPECT_TRUE(node.isUsingOwnerUidNumber());
    EXPECT_EQ(node.getUidNumber(), 4242u);
    EXPECT_FALSE(node.isUsingOwnerUidString());
    EXPECT_TRUE(node.isUsingOwnerGidString());
    EXPECT_EQ(node.getGidString(), "staff");
    EXPECT_FALSE(node.isUsingOwnerGidNumber());
    EXPECT_EQ(node.getModeModifiers(), "u+x,go-w");
    EXPECT_EQ(node.getTransportTimeout(), 17u);
    EXPECT_EQ(node.getUsername(), "alice");
}

TEST_F(ChangeAttributeSpiTest, RateTuningOfTheCommandStaysOutOfTheSession) {
    const Node defaults;
    props_->setQwtpTargetThroughput(defaults.getQwtpTargetThroughput() + 28);
    props_->setDisableRateControl(!defaults.isDisableRateControl());
    props_->setDisableInternalPerformanceProfiling(!defaults.isDisableInternalPerformanceProfiling());
    props_->setQwtpMss(defaults.getQwtpMss() + 8);  // other QwTP settings still go through
    auto provider = make();
    const Node& node = provider->getNodeProperties();
    EXPECT_EQ(node.getQwtpTargetThroughput(), defaults.getQwtpTargetThroughput());
    EXPECT_EQ(node.isDisableRateControl(), defaults.isDisableRateControl());
    EXPECT_EQ(node.isDisableInternalPerformanceProfiling(), defaults.isDisableInternalPerformanceProfiling());
    EXPECT_EQ(node.getQwtpMss(), defaults.getQwtpMss() + 8);
}

// The provider names the transport by the protocol's number; a number outside 1..3 never gets
// that far, the command properties refuse it.
TEST_F(ChangeAttributeSpiTest, TheTransportNumberNamesTheNodesTransport) {
    const struct {
        int32_t protocol;
        const char* name;
    } cases[] = {{1, "sock"}, {2, "qwtp"}, {3, "ws"}};
    for (const auto& c : cases) {
        props_->setTransportProtocol(c.protocol);
        auto provider = make();
        EXPECT_EQ(provider->getNodeProperties().getTransportProto(), c.name) << c.protocol;
    }
    EXPECT_THROW(props_->setTransportProtocol(4), ::luzo::_rt::LuzoIllegalArgumentException);
    EXPECT_THROW(props_->setTransportProtocol(0), ::luzo::_rt::LuzoIllegalArgumentException);
}

TEST_F(ChangeAttributeSpiTest, StartAndShutdownSplitTheRunAndSettersAfterPreparationAreRefused) {
    TcpStatistics tcp;
    auto provider = make();
    EXPECT_THROW(provider->shutdown(), ::luzo::_rt::LuzoIllegalStateException);
    EXPECT_THROW(provider->getSequence(), ::luzo::_rt::LuzoIllegalStateException);
    EXPECT_EQ(record().size(), 0u) << "a refused shutdown records nothing";
    ::kiv::_spi::KivAbortOptionsSpi options;
    provider->abort(0x9FFD, options);  // nothing to abort yet
    provider->setTcpStatisticsListener(&tcp);

    reason = 0xA001;
    provider->start();
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->started, 1);
    auto* adapter = last->listeners()->getSocketStatisticsListener();
    ASSERT_NE(adapter, nullptr);
    EXPECT_THROW(provider->setTcpStatisticsListener(&tcp), ::luzo::_rt::LuzoIllegalStateException);
    EXPECT_THROW(provider->setEventListener(nullptr), ::luzo::_rt::LuzoIllegalStateException);
    EXPECT_THROW(provider->setOutputListener(nullptr), ::luzo::_rt::LuzoIllegalStateException);
    EXPECT_THROW(provider->setConnectionEventListener(nullptr), ::luzo::_rt::LuzoIllegalStateException);
    EXPECT_EQ(last->listeners()->getSocketStatisticsListener(), adapter);
    provider->onAbort(0x9FFE, options);
    EXPECT_EQ(last->aborted, 0x9FFE);
    provider->shutdown();
    EXPECT_EQ(last->shutDown, 1);
    EXPECT_EQ(provider->getExitCode(), 90);
    EXPECT_EQ(record().back(), "EXIT 90 REASON A001");
}

TEST_F(ChangeAttributeSpiTest, TheOutputListenerStandsForTheClientsRecordLines) {
    auto provider = make();
    ::kiv::output::KivChangeAttributeOutputListener output;
    provider->execute();
    ASSERT_NE(last, nullptr);
    // Without a listener the client keeps its own record lines.
    EXPECT_EQ(last->listeners()->getResponderOutputListener(), nullptr);
    EXPECT_NE(last->listeners()->getResponderEventListener(), nullptr);

    newRecord("second.out");
    auto second = make();
    second->setOutputListener(&output);
    second->execute();
    EXPECT_NE(last->listeners()->getResponderOutputListener(), nullptr);
    EXPECT_EQ(record(), (std::vector<std::string> {"HOST server.example:874", "EXIT 0 REASON 0000"}));
}

class LibraryCommandTest : public ::kiv_testing::TempDirTest {
protected:
    void SetUp() override { ::kiv::KivLibrary::init(); }
    void TearDown() override {
        ::kiv::command::KivChangeAttributeCommand::setProviderFactory(nullptr);
        while (::kiv::KivLibrary::START_UP_COUNT_ > 0) {
            ::kiv::KivLibrary::cleanUp();
        }
        KIVLogEnableOutput(0);
    }
};

// The programs install the provider; the library then carries one operation only.
TEST_F(LibraryCommandTest, TheInstalledProviderMakesTheCommandAndTheLibraryASingleOperationOne) {
    EXPECT_FALSE(::kiv::KivLibraryVariant::isSingleOperation());
    ::kiv::command::KivChangeAttributeCommand::setProviderFactory(&KivChangeAttributeSpiImpl::createProvider);
    EXPECT_TRUE(::kiv::KivLibraryVariant::isSingleOperation());
    ::kiv::KivLibrary::startUp(4, 0, false, false, false, "", 16384, 16384);
    std::unique_ptr<KivChangeAttributeCommandProperties> props(KivChangeAttributeCommandProperties::createInstance());
    props->setHost("server.example", 874);
    props->addPath("f");
    props->setOutputLogging(true, tmp.file("c.out"));
    std::unique_ptr<::kiv::command::KivChangeAttributeCommand> command(
        ::kiv::command::KivChangeAttributeCommand::createInstance(*props, nullptr));
    ASSERT_TRUE(command);
    EXPECT_FALSE(command->isFinished());
    command.reset();
    ::kiv::command::KivChangeAttributeCommand::setProviderFactory(nullptr);
    EXPECT_FALSE(::kiv::KivLibraryVariant::isSingleOperation());
}

}  // namespace
