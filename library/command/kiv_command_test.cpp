#include "library/command/kiv_command.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>
#include <thread>

#include "foundation/rt/exceptions.h"
#include "library/command/kiv_operation_command_properties.h"
#include "library/command/kiv_transfer_command_properties.h"
#include "library/kiv_library.h"
#include "library/spi/kiv_scripted_point_test.h"
#include "runtime/log/kiv_log.h"
#include "testing/kivp_log_capture.h"
#include "testing/temp_dir.h"

namespace {

using ::kiv::KivLibrary;
using ::kiv::command::KivCommand;
using ::kiv::command::KivTransferCommand;
using ::kiv::command::KivTransferCommandProperties;

class KivCommandTest : public ::kiv_testing::TempDirTest {
protected:
    void SetUp() override {
        KivLibrary::init();
        props_.reset(KivTransferCommandProperties::createInstance());
        out_ = tmp.file("run.out");
        props_->setOutputLogging(true, out_);
        props_->setDestination(tmp.file("dst"));
        props_->addSource(tmp.file("src"));
    }
    void TearDown() override {
        while (KivLibrary::START_UP_COUNT_ > 0) {
            KivLibrary::cleanUp();
        }
        KIVLogEnableOutput(0);
    }
    static void startUp() { KivLibrary::startUp(4, 0, false, false, false, "", 16384, 16384); }

    std::unique_ptr<KivTransferCommandProperties> props_;
    std::string out_;
};

TEST_F(KivCommandTest, VariantFollowsWhichSideIsRemote) {
    startUp();
    ::kiv_testing::ScriptedPointBuilder builder;
    const struct {
        const char* sourceHost;
        const char* destinationHost;
        const char* variant;
    } cases[] = {
        {"", "", ::kiv::command::KivTransferCommandLocalLoopback::CLAZZ},
        {"", "dst.example", ::kiv::command::KivTransferCommandInitiator::CLAZZ},
        {"src.example", "", ::kiv::command::KivTransferCommandResponder::CLAZZ},
    };
    for (const auto& c : cases) {
        props_->setSourceHost(c.sourceHost, 874);
        props_->setDestinationHost(c.destinationHost, 874);
        std::unique_ptr<KivTransferCommand> command(KivTransferCommand::createInstance(*props_, nullptr));
        const std::string variant =
            dynamic_cast<::kiv::command::KivTransferCommandLocalLoopback*>(command.get()) != nullptr
                ? ::kiv::command::KivTransferCommandLocalLoopback::CLAZZ
            : dynamic_cast<::kiv::command::KivTransferCommandInitiator*>(command.get()) != nullptr
                ? ::kiv::command::KivTransferCommandInitiator::CLAZZ
            : dynamic_cast<::kiv::command::KivTransferCommandResponder*>(command.get()) != nullptr
                ? ::kiv::command::KivTransferCommandResponder::CLAZZ
                : "";
        EXPECT_EQ(variant, c.variant) << c.sourceHost << "/" << c.destinationHost;
    }
}

TEST_F(KivCommandTest, TwoRemoteSidesMakeNoCommand) {
    startUp();
    props_->setSourceHost("src.example", 874);
    props_->setDestinationHost("dst.example", 874);
    try {
        delete KivTransferCommand::createInstance(*props_, nullptr);
        FAIL() << "a command with two remote sides was made";
    } catch (const ::luzo::_rt::LuzoIllegalArgumentException& e) {
        EXPECT_EQ(e.getMessage(), "Neither file transfer nor local copy.");
    }
    // Nothing was registered: the last clean-up finds no command to abort.
    EXPECT_TRUE(KivLibrary::cleanUp());
}

TEST_F(KivCommandTest, RegistrationRefusedBeforeStartUpLeavesNothing) {
    ::kiv_testing::ScriptedPointBuilder builder;
    // The leak checker sees a command or provider that the refusal left behind.
    EXPECT_THROW(KivTransferCommand::createInstance(*props_, nullptr), ::luzo::_rt::LuzoIllegalStateException);
}

TEST_F(KivCommandTest, CommandLeftAliveIsAbortedAndDeletedByTheLibrary) {
    startUp();
    ::kiv_testing::ScriptedPointBuilder builder;
    KivTransferCommand* left = KivTransferCommand::createInstance(*props_, nullptr);
    left->execute();
    ASSERT_NE(builder.last(), nullptr);
    // The command, its provider and its point go with the last clean-up; the leak checker sees
    // any of them left behind.
    EXPECT_TRUE(KivLibrary::cleanUp());
}

TEST_F(KivCommandTest, AbortFromAnotherThreadEndsTheRun) {
    startUp();
    std::promise<void> running;
    ::kiv_testing::PointScript script;
    script.waitForAbort = true;
    script.duringExecute = [&running] { running.set_value(); };
    ::kiv_testing::ScriptedPointBuilder builder(script);
    std::unique_ptr<KivTransferCommand> command(KivTransferCommand::createInstance(*props_, nullptr));

    std::thread aborter([&running] {
        running.get_future().wait();
        KivLibrary::abortTransactions(0x9FFD);
    });
    command->execute();
    aborter.join();
    EXPECT_EQ(command->getReason(), 0x9FFD);
    EXPECT_EQ(command->getExitCode(), 99);
    EXPECT_TRUE(command->isFinished());
    EXPECT_FALSE(builder.last()->abortImmediately());
    EXPECT_EQ(::kiv_testing::TempDir::read(out_).substr(::kiv_testing::TempDir::read(out_).rfind("EXIT")),
              "EXIT 99 REASON 9FFD\n");
}

TEST_F(KivCommandTest, CommandAbortReachesThePointWithImmediatelyOff) {
    startUp();
    ::kiv_testing::ScriptedPointBuilder builder;
    std::unique_ptr<KivTransferCommand> command(KivTransferCommand::createInstance(*props_, nullptr));
    command->execute();
    command->abort(0x9FFD);
    EXPECT_EQ(builder.last()->aborts(), 1);
    EXPECT_EQ(builder.last()->abortReason(), 0x9FFD);
    EXPECT_FALSE(builder.last()->abortImmediately());
    command->onAbort(0x9FFE);
    EXPECT_EQ(builder.last()->aborts(), 2);
    EXPECT_EQ(builder.last()->abortReason(), 0x9FFE);
}

TEST_F(KivCommandTest, OperationWithoutItsProviderIsAnInternalError) {
    startUp();
    std::unique_ptr<::kiv::command::KivLinkCommandProperties> link(::kiv::command::KivLinkCommandProperties::createInstance());
    ::kiv_testing::KivpLogCapture log;
    try {
        delete ::kiv::command::KivLinkCommand::createInstance(*link, nullptr);
        FAIL() << "a link command without provider was made";
    } catch (const ::luzo::_rt::LuzoRuntimeException& e) {
        EXPECT_EQ(e.getClazzName(), ::kiv::command::KivLinkCommand::CLAZZ);
        EXPECT_EQ(e.getMessage(), "");
    }
    EXPECT_TRUE(log.contains("Internal error."));
}

// A link provider of a program that carries one, reduced to what the command forwards.
class LinkProvider : public ::kiv::_spi::KivLinkSpi {
public:
    static int live;
    static ::kiv::evt::link::KivLinkEventListener* eventListener;
    static uint16_t abortReason;

    static ::kiv::_spi::KivLinkSpi* make(const ::kiv::command::KivLinkCommandProperties&, ::kiv::KivRecordContext*) {
        return new LinkProvider();
    }
    LinkProvider() { ++live; }
    ~LinkProvider() override { --live; }
    uint16_t getSequence() const override { return 0; }
    void execute() override {}
    void start() override {}
    void shutdown() override {}
    bool isWorking() override { return false; }
    bool isFinished() override { return true; }
    uint8_t getExitCode() override { return 72; }
    uint16_t getReason() override { return 0x9008; }
    void onAbort(uint16_t, const ::kiv::_spi::KivAbortOptionsSpi&) override {}
    void abort(uint16_t reason, const ::kiv::_spi::KivAbortOptionsSpi&) override { abortReason = reason; }
    void setSecurityInteractionHandler(::kiv::interaction::KivSecurityInteractionHandler*) override {}
    void setAuthenticationEventListener(::kiv::evt::session::KivAuthenticationEventListener*) override {}
    void setConnectionEventListener(::kiv::evt::session::KivConnectionEventListener*) override {}
    void setSessionEventListener(::kiv::evt::session::KivSessionEventListener*) override {}
    void setOperationEventListener(::kiv::evt::session::KivOperationEventListener*) override {}
    void setTcpStatisticsListener(::kiv::stat::KivTcpStatisticsListener*) override {}
    void setQwtpStatisticsListener(::kiv::stat::KivQwtpStatisticsListener*) override {}
    void setWsStatisticsListener(::kiv::stat::KivWsStatisticsListener*) override {}
    void setApplicationStatisticsListener(::kiv::stat::KivApplicationStatisticsListener*) override {}
    void setEventListener(::kiv::evt::link::KivLinkEventListener* listener) override { eventListener = listener; }
    void setOutputListener(::kiv::output::KivLinkOutputListener*) override {}
    void setInteractionHandler(::kiv::interaction::KivLinkInteractionHandler*) override {}
};
int LinkProvider::live = 0;
::kiv::evt::link::KivLinkEventListener* LinkProvider::eventListener = nullptr;
uint16_t LinkProvider::abortReason = 0;

TEST_F(KivCommandTest, OperationCommandsGetTheirProviderFromTheFactorySlot) {
    startUp();
    ::kiv::command::KivLinkCommand::setProviderFactory(&LinkProvider::make);
    std::unique_ptr<::kiv::command::KivLinkCommandProperties> link(::kiv::command::KivLinkCommandProperties::createInstance());
    std::unique_ptr<::kiv::command::KivLinkCommand> command(::kiv::command::KivLinkCommand::createInstance(*link, nullptr));
    EXPECT_EQ(LinkProvider::live, 1);
    EXPECT_EQ(command->getExitCode(), 72);
    EXPECT_EQ(command->getReason(), 0x9008);
    auto* listener = reinterpret_cast<::kiv::evt::link::KivLinkEventListener*>(&LinkProvider::live);
    command->setEventListener(listener);
    EXPECT_EQ(LinkProvider::eventListener, listener);
    command.reset();
    EXPECT_EQ(LinkProvider::live, 0);

    // Left alive, it goes with the last clean-up.
    ::kiv::command::KivLinkCommand::createInstance(*link, nullptr);
    EXPECT_EQ(LinkProvider::live, 1);
    EXPECT_TRUE(KivLibrary::cleanUp());
    EXPECT_EQ(LinkProvider::live, 0);
    EXPECT_EQ(LinkProvider::abortReason, 0xFFFD);
    ::kiv::command::KivLinkCommand::setProviderFactory(nullptr);
}

}  // namespace
