#include "library/spi/kiv_link_spi_impl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "library/command/kiv_command.h"
#include "library/command/kiv_operation_command_properties.h"
#include "library/command/kiv_transfer_command_properties.h"
#include "library/kiv_library.h"
#include "library/kiv_library_variant.h"
#include "library/prop/kiv_transfer_properties.h"
#include "library/stat/kiv_statistics.h"
#include "operations/link/point/kivn_end_point_link.h"
#include "protocol/messages/kivp_exception.h"
#include "protocol/session/kivn_exception.h"
#include "runtime/log/kiv_log.h"
#include "testing/kivp_log_capture.h"
#include "testing/temp_dir.h"

namespace {

using ::kiv::_spi::KivLinkSpiImpl;
using ::kiv::command::KivLinkCommandProperties;
using Listeners = ::_kiv::node::KivnLinkListeners;
using Handlers = ::_kiv::node::KivnLinkHandlers;
using Node = ::_kiv::node::KivnInitiatorLinkProperties;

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

// A link point that ends with the reason it is given and keeps the bundles the provider built.
class ScriptedLinkPoint : public ::_kiv::node::KivnPoint {
public:
    ScriptedLinkPoint(uint16_t reason, Listeners* listeners, Handlers* handlers)
        : reason_(reason), listeners_(listeners), handlers_(handlers) {}
    uint8_t getType() const override { return 11; }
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
    Handlers* handlers() const { return handlers_.get(); }

    int executed = 0;
    int started = 0;
    int shutDown = 0;
    uint16_t aborted = 0;

private:
    uint16_t reason_;
    std::unique_ptr<Listeners> listeners_;
    std::unique_ptr<Handlers> handlers_;
};

class OutputRecorder : public ::kiv::output::KivLinkOutputListener {
public:
    void sourceDetermined(uint32_t index, const std::string& host, uint16_t port, const std::string& path) override {
        calls.push_back("source " + std::to_string(index) + " " + host + " " + std::to_string(port) + " " + path);
    }
    void destinationDetermined(const std::string& host, uint16_t port, const std::string& path) override {
        calls.push_back("destination " + host + " " + std::to_string(port) + " " + path);
    }
    void fileCompleted(uint32_t, uint32_t, const std::string&, uint16_t, const std::string&) override {}
    void fileRejected(uint32_t, uint32_t, const std::string&, uint16_t, const std::string&) override {}
    void fileError(uint32_t, uint32_t, const std::string&, uint16_t, const std::string&) override {}
    void fileWaiting(uint32_t, uint32_t, const std::string&, const std::string&) override {}
    void fileTransfer(uint32_t, uint32_t, const std::string&, const std::string&) override {}
    void fileOmitted(uint64_t) override {}
    std::vector<std::string> calls;
};

class TcpStatistics : public ::kiv::stat::KivTcpStatisticsListener {
public:
    const std::string& getDestination() const override { return destination_; }
    bool setup(const std::string&) override { return false; }
    void update(const ::kiv::stat::KivTcpStatistics&, bool) override {}

private:
    std::string destination_;
};

class LinkSpiTest : public ::kiv_testing::TempDirTest {
protected:
    void SetUp() override {
        props_.reset(KivLinkCommandProperties::createInstance());
        out_ = tmp.file("run.out");
        props_->setOutputLogging(true, out_);
        props_->setHost("127.0.0.1", 874);
        props_->setLinkNameOrDirectory("l");
        KivLinkSpiImpl::setPointBuilder([this](Node& node, Listeners* listeners, Handlers* handlers) {
            built = node;
            last = new ScriptedLinkPoint(reason, listeners, handlers);
            return last;
        });
    }
    void TearDown() override {
        KivLinkSpiImpl::resetPointBuilder();
        KIVLogEnableOutput(0);
    }
    std::unique_ptr<KivLinkSpiImpl> make() {
        return std::unique_ptr<KivLinkSpiImpl>(KivLinkSpiImpl::createInstance(*props_, nullptr));
    }
    std::vector<std::string> record() const { return lines(::kiv_testing::TempDir::read(out_)); }

    std::unique_ptr<KivLinkCommandProperties> props_;
    std::string out_;
    uint16_t reason = 0;
    ScriptedLinkPoint* last = nullptr;
    Node built;
};

TEST_F(LinkSpiTest, TheOperandLinesOfTheRecord) {
    const struct {
        std::vector<std::string> targets;
        std::vector<std::string> expected;
    } cases[] = {
        {{"t"}, {"TARGET 127.0.0.1:874:t", "LINK_NAME/DIR 127.0.0.1:874:l", "EXIT 0 REASON 0000"}},
        {{"a", "b", "c"},
         {"TARGET0 127.0.0.1:874:a", "TARGET1 127.0.0.1:874:b", "TARGET2 127.0.0.1:874:c",
          "LINK_NAME/DIR 127.0.0.1:874:l", "EXIT 0 REASON 0000"}},
        // Without a target the line names the empty path: host and port only.
        {{}, {"TARGET 127.0.0.1:874", "LINK_NAME/DIR 127.0.0.1:874:l", "EXIT 0 REASON 0000"}},
    };
    int run = 0;
    for (const auto& c : cases) {
        // A file of its own per run: the output log keeps a file it already writes to.
        out_ = tmp.file("operands" + std::to_string(run++) + ".out");
        props_.reset(KivLinkCommandProperties::createInstance());
        props_->setOutputLogging(true, out_);
        props_->setHost("127.0.0.1", 874);
        props_->setLinkNameOrDirectory("l");
        for (const std::string& target : c.targets) {
            props_->addTarget(target);
        }
        {
            auto provider = make();
            provider->execute();
        }
        EXPECT_EQ(record(), c.expected) << c.targets.size() << " targets";
    }
}

TEST_F(LinkSpiTest, AnOutputListenerHearsTheOperandsInsteadOfTheRecord) {
    props_->addTarget("a");
    props_->addTarget("b");
    OutputRecorder output;
    auto provider = make();
    provider->setOutputListener(&output);
    provider->execute();
    EXPECT_EQ(output.calls, (std::vector<std::string> {"source 0 127.0.0.1 874 a", "source 1 127.0.0.1 874 b",
                                                       "destination 127.0.0.1 874 l"}));
    EXPECT_EQ(record(), std::vector<std::string> {"EXIT 0 REASON 0000"});
    // The adapter is the driver's output listener.
    ASSERT_NE(last, nullptr);
    EXPECT_NE(last->listeners()->getResponderOutputListener(), nullptr);

    // An adapter around null writes no operand line either and passes nothing on.
    props_->addTarget("c");
    out_ = tmp.file("second.out");
    props_->setOutputLogging(true, out_);
    auto second = make();
    second->setOutputListener(nullptr);
    second->execute();
    EXPECT_EQ(record(), std::vector<std::string> {"EXIT 0 REASON 0000"});
}

TEST_F(LinkSpiTest, ExitCodesOfTheLinkReasons) {
    const struct {
        uint16_t reason;
        uint8_t code;
    } cases[] = {{0x0000, 0},  {0x2C03, 0},  {0xA002, 1},  {0xA009, 1},  {0xA00A, 1}, {0xA00D, 1},
                 {0xA001, 90}, {0xBFFB, 91}, {0xB002, 71}, {0x9008, 72}, {0x9FFD, 99}};
    props_->addTarget("t");
    int run = 0;
    for (const auto& c : cases) {
        reason = c.reason;
        out_ = tmp.file("code" + std::to_string(run++) + ".out");
        props_->setOutputLogging(true, out_);
        auto provider = make();
        provider->execute();
        EXPECT_EQ(provider->getReason(), c.reason);
        EXPECT_EQ(provider->getExitCode(), c.code) << std::hex << c.reason;
        EXPECT_TRUE(provider->isFinished());
        char exitLine[32];
        std::snprintf(exitLine, sizeof(exitLine), "EXIT %u REASON %04X", c.code, c.reason);
        EXPECT_EQ(record().back(), exitLine);
    }
}

TEST_F(LinkSpiTest, TheCommandSettingsReachTheNodeProperties) {
    props_->addTarget("t1");
    props_->addTarget("t2");
    props_->setForce(true);
    props_->setSymbolic(true);
    props_->setNoDereference(true);
    props_->setPhysical(false);
    props_->setLogical(true);
    props_->setSymlinkTargetExpandRelativeToAbsolute(true);
    props_->setTransportProtocol(2);
    props_->setTransportTimeout(17);
    props_->setUsername("alice");
    props_->clearTransportCharacterEncodings();
    props_->addTransportCharacterEncoding(4);
    auto provider = make();
    const Node& node = provider->getNodeProperties();
    EXPECT_EQ(node.getHost(), "127.0.0.1");
    EXPECT_EQ(node.getPort(), 874);
    ASSERT_EQ(node.getNumberOfSources(), 2u);
    node.resetSourceIterator();
    EXPECT_EQ(node.nextSource(), "t1");
    EXPECT_EQ(node.nextSource(), "t2");
    EXPECT_EQ(node.getDestination(), "l");
    EXPECT_TRUE(node.isForce());
    EXPECT_FALSE(node.isInteractive());
    EXPECT_TRUE(node.isSymbolic());
    EXPECT_TRUE(node.isNoDereference());
    EXPECT_TRUE(node.isLogical());
    EXPECT_FALSE(node.isPhysical());
    EXPECT_TRUE(node.getSymlinkTargetExpandRelativeToAbsolute());
    EXPECT_FALSE(node.getSymlinkTargetAcceptExpandRelativeToAbsolute());
    EXPECT_EQ(node.getTransportProto(), "qwtp");
    EXPECT_EQ(node.getTransportTimeout(), 17u);
    EXPECT_EQ(node.getUsername(), "alice");
    ASSERT_EQ(node.getNumberOfCharacterTransferEncodings(), 1u);
    EXPECT_EQ(node.getCharacterTransferEncoding(0), "US-ASCII");
}

// A recording context that is not the library's own.
class ForeignContext : public ::kiv::KivRecordContext {
public:
    bool isMultiRun() const override { return false; }
    const std::string& getMultiRunIdentifier() const override { return empty_; }
    const std::string& getMultiRunOutputSwitch() const override { return empty_; }
    const std::string& getRecordPath() const override { return empty_; }
    bool isStatApplicationOn() const override { return false; }
    bool isStatTransportOn() const override { return false; }
    uint32_t getStatTransportAmountOfCache() const override { return 0; }
    bool isOutputLoggingOn() const override { return false; }
    const std::string& getOutputLoggingPath() const override { return empty_; }
    bool isOutputLoggingWithTimestamp() const override { return false; }

private:
    std::string empty_;
};

TEST_F(LinkSpiTest, CreationRefusesAForeignRecordContext) {
    ForeignContext foreign;
    // The sanitizer sees that the half-made provider goes.
    EXPECT_THROW(delete KivLinkSpiImpl::createInstance(*props_, &foreign), ::luzo::_rt::LuzoIllegalArgumentException);
}

TEST_F(LinkSpiTest, AProviderRunsOnce) {
    props_->addTarget("t");
    reason = 0xA002;
    auto provider = make();
    provider->execute();
    ::kiv_testing::KivpLogCapture log;
    provider->execute();
    EXPECT_TRUE(log.contains("Transfer is already prepared."));
    // The first reason stays; the second run writes its own EXIT line.
    EXPECT_EQ(provider->getReason(), 0xA002);
    EXPECT_EQ(provider->getExitCode(), 1);
    const std::vector<std::string> written = record();
    EXPECT_EQ(std::count(written.begin(), written.end(), "EXIT 1 REASON A002"), 2);
}

TEST_F(LinkSpiTest, StartAndShutdownSplitTheRun) {
    props_->addTarget("t");
    auto provider = make();
    try {
        provider->shutdown();
        ADD_FAILURE() << "shut down before start";
    } catch (const ::luzo::_rt::LuzoIllegalStateException& e) {
        EXPECT_EQ(e.getMessage(), "Transfer is not prepared yet.");
    }
    EXPECT_EQ(record().size(), 0u);
    EXPECT_THROW(provider->getSequence(), ::luzo::_rt::LuzoIllegalStateException);

    reason = 0x2C03;
    provider->start();
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->started, 1);
    EXPECT_FALSE(provider->isFinished());
    provider->shutdown();
    EXPECT_EQ(last->shutDown, 1);
    EXPECT_EQ(provider->getExitCode(), 0);
    EXPECT_EQ(record().back(), "EXIT 0 REASON 2C03");
}

TEST_F(LinkSpiTest, SettersAfterPreparationAreRefusedAndKeepTheirAdapter) {
    props_->addTarget("t");
    TcpStatistics first;
    auto provider = make();
    provider->setTcpStatisticsListener(&first);
    provider->start();
    ASSERT_NE(last, nullptr);
    auto* adapter = last->listeners()->getSocketStatisticsListener();
    ASSERT_NE(adapter, nullptr);
    auto* eventAdapter = last->listeners()->getResponderEventListener();
    TcpStatistics second;
    try {
        provider->setTcpStatisticsListener(&second);
        ADD_FAILURE() << "a statistics listener after preparation";
    } catch (const ::luzo::_rt::LuzoIllegalStateException& e) {
        EXPECT_EQ(e.getMessage(), "Already session is connected. So giving TCP statistics listener is ignored.");
    }
    EXPECT_THROW(provider->setEventListener(nullptr), ::luzo::_rt::LuzoIllegalStateException);
    EXPECT_THROW(provider->setOutputListener(nullptr), ::luzo::_rt::LuzoIllegalStateException);
    EXPECT_THROW(provider->setInteractionHandler(nullptr), ::luzo::_rt::LuzoIllegalStateException);
    EXPECT_THROW(provider->setConnectionEventListener(nullptr), ::luzo::_rt::LuzoIllegalStateException);
    EXPECT_THROW(provider->setApplicationStatisticsListener(nullptr), ::luzo::_rt::LuzoIllegalStateException);
    EXPECT_EQ(last->listeners()->getSocketStatisticsListener(), adapter);
    EXPECT_EQ(last->listeners()->getResponderEventListener(), eventAdapter);
    provider->shutdown();
}

TEST_F(LinkSpiTest, NullRemovesAnEarlierSessionOrStatisticsAdapter) {
    props_->addTarget("t");
    TcpStatistics tcp;
    auto provider = make();
    provider->setTcpStatisticsListener(&tcp);
    provider->setTcpStatisticsListener(nullptr);
    provider->execute();
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->listeners()->getSocketStatisticsListener(), nullptr);
    // The event adapter is made for every run, so the wrapper always has something to call.
    EXPECT_NE(last->listeners()->getResponderEventListener(), nullptr);
}

TEST_F(LinkSpiTest, AnAbortReachesThePointWithItsImmediatelyFlag) {
    props_->addTarget("t");
    auto provider = make();
    ::kiv::_spi::KivAbortOptionsSpi options;
    provider->abort(0x9FFD, options);  // nothing to abort yet
    provider->start();
    ASSERT_NE(last, nullptr);
    provider->onAbort(0x9FFE, options);
    EXPECT_EQ(last->aborted, 0x9FFE);
    provider->abort(0x9FFD, options);
    EXPECT_EQ(last->aborted, 0x9FFD);
    EXPECT_EQ(provider->getReason(), 0);
    provider->shutdown();
}

// The real factory: a transport it does not know connects nothing.
TEST_F(LinkSpiTest, AnUnknownTransportEndsTheRunWithItsReason) {
    props_->addTarget("t");
    props_->setStatisticsLogPath(tmp.file("stats"));
    props_->setStatisticsLogApplication(true);
    KivLinkSpiImpl::setPointBuilder([](Node& node, Listeners* listeners, Handlers* handlers) {
        node.setTransportProto("foo");
        return ::_kiv::node::KivnLinkFactory::build(node, listeners, handlers);
    });
    auto provider = make();
    provider->execute();
    EXPECT_EQ(provider->getReason(), 0xB002);
    EXPECT_EQ(provider->getExitCode(), 71);
    EXPECT_EQ(record().back(), "EXIT 71 REASON B002");
    // The row of a run that never got an end point.
    std::string rows;
    for (const auto& entry : std::filesystem::directory_iterator(tmp.path())) {
        if (entry.path().filename().string().rfind("stats", 0) == 0) {
            rows += ::kiv_testing::TempDir::read(entry.path().string());
        }
    }
    EXPECT_NE(rows.find("B002"), std::string::npos) << rows;
}

class LibraryVariantTest : public ::kiv_testing::TempDirTest {
protected:
    void SetUp() override { ::kiv::KivLibrary::init(); }
    void TearDown() override {
        ::kiv::command::KivLinkCommand::setProviderFactory(nullptr);
        while (::kiv::KivLibrary::START_UP_COUNT_ > 0) {
            ::kiv::KivLibrary::cleanUp();
        }
        KIVLogEnableOutput(0);
    }
};

TEST_F(LibraryVariantTest, ALinkProgramsLibraryMakesOnlyLinkCommands) {
    ::kiv::KivLibrary::startUp(4, 0, false, false, false, "", 16384, 16384);
    std::unique_ptr<::kiv::command::KivTransferCommandProperties> transfer(
        ::kiv::command::KivTransferCommandProperties::createInstance());
    transfer->setOutputLogging(true, tmp.file("t.out"));
    transfer->setDestination(tmp.file("dst"));
    transfer->addSource(tmp.file("src"));
    std::unique_ptr<::kiv::command::KivRenameCommandProperties> rename(
        ::kiv::command::KivRenameCommandProperties::createInstance());

    EXPECT_FALSE(::kiv::KivLibraryVariant::isSingleOperation());
    ::kiv::command::KivLinkCommand::setProviderFactory(&KivLinkSpiImpl::createProvider);
    EXPECT_TRUE(::kiv::KivLibraryVariant::isSingleOperation());
    {
        ::kiv_testing::KivpLogCapture log;
        try {
            delete ::kiv::command::KivTransferCommand::createInstance(*transfer, nullptr);
            ADD_FAILURE() << "a transfer command in a link program";
        } catch (const ::luzo::_rt::LuzoRuntimeException& e) {
            EXPECT_EQ(e.getClazzName(), ::kiv::command::KivTransferCommand::CLAZZ);
        }
        try {
            delete ::kiv::command::KivRenameCommand::createInstance(*rename, nullptr);
            ADD_FAILURE() << "a rename command in a link program";
        } catch (const ::luzo::_rt::LuzoRuntimeException& e) {
            EXPECT_EQ(e.getClazzName(), ::kiv::command::KivRenameCommand::CLAZZ);
        }
        EXPECT_TRUE(log.contains("Internal error."));
    }
    // The transfer settings only kivsync uses keep nothing beyond their checks.
    ::kiv::_prop::KivTransferProperties settings;
    settings.addSyncExFilter("- *.o");
    EXPECT_EQ(settings.getNumberOfSyncExFilters(), 0u);
    settings.setAheadListingExtension(1, 49501);
    EXPECT_THROW(settings.setAheadListingExtension(4, 0), ::luzo::_rt::LuzoIllegalArgumentException);

    std::unique_ptr<KivLinkCommandProperties> link(KivLinkCommandProperties::createInstance());
    link->setOutputLogging(true, tmp.file("l.out"));
    delete ::kiv::command::KivLinkCommand::createInstance(*link, nullptr);

    ::kiv::command::KivLinkCommand::setProviderFactory(nullptr);
    EXPECT_FALSE(::kiv::KivLibraryVariant::isSingleOperation());
    delete ::kiv::command::KivTransferCommand::createInstance(*transfer, nullptr);
    settings.addSyncExFilter("- *.o");
    EXPECT_EQ(settings.getNumberOfSyncExFilters(), 1u);
    EXPECT_THROW(settings.setAheadListingExtension(1, 49501), ::luzo::_rt::LuzoIllegalArgumentException);
}

}  // namespace
