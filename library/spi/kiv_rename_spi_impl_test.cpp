#include "library/spi/kiv_rename_spi_impl.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "library/command/kiv_command.h"
#include "library/command/kiv_operation_command_properties.h"
#include "library/kiv_library.h"
#include "library/kiv_library_variant.h"
#include "operations/rename/point/kivn_end_point_rename.h"
#include "runtime/log/kiv_log.h"
#include "testing/kivp_log_capture.h"
#include "testing/temp_dir.h"

namespace {

using ::kiv::_spi::KivRenameSpiImpl;
using ::kiv::command::KivRenameCommandProperties;
using Listeners = ::_kiv::node::KivnRenameListeners;
using Handlers = ::_kiv::node::KivnRenameHandlers;
using Node = ::_kiv::node::KivnInitiatorRenameProperties;

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// A rename point that ends with the reason it is given and counts what the provider asks of it.
class ScriptedRenamePoint : public ::_kiv::node::KivnPoint {
public:
    ScriptedRenamePoint(uint16_t reason, bool failPrinting, Listeners* listeners, Handlers* handlers)
        : reason_(reason), failPrinting_(failPrinting), listeners_(listeners), handlers_(handlers) {}
    uint8_t getType() const override { return 5; }
    uint16_t getSequence() const override { return 0; }
    void execute() override { ++executed; }
    void start() override { ++started; }
    void shutdown() override { ++shutDown; }
    bool isWorking() override { return false; }
    uint16_t getExitCode() override { return reason_; }
    void abort(uint16_t reason, const ::_kiv::node::KivnAbortOptions&) override { aborted = reason; }
    void onAbort(uint16_t reason, const ::_kiv::node::KivnAbortOptions&) override { aborted = reason; }
    void onCreated() override {}
    void printStatistics() override {
        ++printed;
        if (failPrinting_) throw ::luzo::_rt::LuzoRuntimeException("ScriptedRenamePoint", __LINE__, "no terminal");
    }
    Listeners* listeners() const { return listeners_.get(); }

    int executed = 0;
    int started = 0;
    int shutDown = 0;
    int printed = 0;
    uint16_t aborted = 0;

private:
    uint16_t reason_;
    bool failPrinting_;
    std::unique_ptr<Listeners> listeners_;
    std::unique_ptr<Handlers> handlers_;
};

class RenameSpiTest : public ::kiv_testing::TempDirTest {
protected:
    void SetUp() override {
        props_.reset(KivRenameCommandProperties::createInstance());
        out_ = tmp.file("run.out");
        props_->setOutputLogging(true, out_);
        props_->setHost("h", 874);
        props_->setDestination("b");
        KivRenameSpiImpl::setPointBuilder([this](Node& node, Listeners* listeners, Handlers* handlers) {
            built = node;
            atBuild = record();
            last = new ScriptedRenamePoint(reason, failPrinting, listeners, handlers);
            return last;
        });
    }
    void TearDown() override {
        KivRenameSpiImpl::resetPointBuilder();
        KIVLogEnableOutput(0);
    }
    std::unique_ptr<KivRenameSpiImpl> make() {
        return std::unique_ptr<KivRenameSpiImpl>(KivRenameSpiImpl::createInstance(*props_, nullptr));
    }
    std::vector<std::string> record() const { return lines(::kiv_testing::TempDir::read(out_)); }

    std::unique_ptr<KivRenameCommandProperties> props_;
    std::string out_;
    uint16_t reason = 0;
    bool failPrinting = false;
    ScriptedRenamePoint* last = nullptr;
    Node built;
    std::vector<std::string> atBuild;
};

TEST_F(RenameSpiTest, TheOperandLinesComeBeforeThePointIsBuilt) {
    const struct {
        std::vector<std::string> sources;
        std::string destination;
        std::vector<std::string> expected;
    } cases[] = {
        {{"a"}, "b", {"SRC h:874:a", "DST h:874:b"}},
        {{"a", "c"}, "dir", {"SRC0 h:874:a", "SRC1 h:874:c", "DST h:874:dir"}},
        // Without a source the line names the empty path: host and port only.
        {{}, "b", {"SRC h:874", "DST h:874:b"}},
    };
    int run = 0;
    for (const auto& c : cases) {
        // A file of its own per run: the output log keeps a file it already writes to.
        out_ = tmp.file("operands" + std::to_string(run++) + ".out");
        props_.reset(KivRenameCommandProperties::createInstance());
        props_->setOutputLogging(true, out_);
        props_->setHost("h", 874);
        props_->setDestination(c.destination);
        for (const std::string& source : c.sources) props_->addSource(source);
        {
            auto provider = make();
            provider->execute();
        }
        EXPECT_EQ(atBuild, c.expected) << c.sources.size() << " sources";
        std::vector<std::string> expected = c.expected;
        expected.push_back("EXIT 0 REASON 0000");
        EXPECT_EQ(record(), expected);
    }
}

TEST_F(RenameSpiTest, ExitCodesOfTheRenameReasons) {
    const struct {
        uint16_t reason;
        uint8_t code;
    } cases[] = {{0x0000, 0}, {0x2C03, 0},  {0xA002, 1},  {0xA009, 1},  {0xA00A, 1},
                 {0xA00D, 1}, {0xA001, 90}, {0xAFFE, 90}, {0x9008, 72}, {0x9FFD, 99}};
    props_->addSource("a");
    int run = 0;
    for (const auto& c : cases) {
        reason = c.reason;
        out_ = tmp.file("code" + std::to_string(run++) + ".out");
        props_->setOutputLogging(true, out_);
        auto provider = make();
        provider->execute();
        EXPECT_EQ(provider->getReason(), c.reason);
        EXPECT_EQ(provider->getExitCode(), c.code) << std::hex << c.reason;
        char exitLine[32];
        std::snprintf(exitLine, sizeof(exitLine), "EXIT %u REASON %04X", c.code, c.reason);
        EXPECT_EQ(record().back(), exitLine);
    }
}

TEST_F(RenameSpiTest, TheSourcesDestinationAndSwitchesReachTheNodeProperties) {
    props_->addSource("a");
    props_->addSource("c");
    props_->setDestination("dir");
    props_->setNoOverwrite(true);
    props_->setUsername("u");
    auto provider = make();
    const Node& node = provider->getNodeProperties();
    EXPECT_EQ(node.getHost(), "h");
    EXPECT_EQ(node.getPort(), 874);
    ASSERT_EQ(node.getNumberOfSources(), 2u);
    node.resetSourceIterator();
    EXPECT_EQ(node.nextSource(), "a");
    EXPECT_EQ(node.nextSource(), "c");
    EXPECT_EQ(node.getDestination(), "dir");
    EXPECT_FALSE(node.isForce());
    EXPECT_FALSE(node.isInteractive());
    EXPECT_TRUE(node.isNoOverwrite());
    EXPECT_EQ(node.getUsername(), "u");

    props_->setNoOverwrite(false);
    props_->setInteractive(true);
    auto second = make();
    EXPECT_TRUE(second->getNodeProperties().isInteractive());
    EXPECT_FALSE(second->getNodeProperties().isNoOverwrite());
}

TEST_F(RenameSpiTest, ShutdownPrintsTheStatisticsAlsoWithoutVerboseLogging) {
    struct VerboseOff {
        bool was = KIVLogVerboseEnabled();
        VerboseOff() { KIVLogDisableVerbose(); }
        ~VerboseOff() {
            if (was) KIVLogEnableVerbose();
        }
    } verboseOff;
    props_->addSource("a");
    reason = 0xA002;
    auto provider = make();
    provider->start();
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->printed, 0);
    provider->shutdown();
    EXPECT_EQ(last->shutDown, 1);
    EXPECT_EQ(last->printed, 1);
    EXPECT_EQ(provider->getExitCode(), 1);
    EXPECT_EQ(record().back(), "EXIT 1 REASON A002");
}

// A failure while printing ends the run like any other failure of shutdown: the EXIT line is
// still written and shutdown returns.
TEST_F(RenameSpiTest, AFailedStatisticsPrintStillWritesTheExitLine) {
    props_->addSource("a");
    failPrinting = true;
    auto provider = make();
    provider->start();
    ::kiv_testing::KivpLogCapture log;
    EXPECT_NO_THROW(provider->shutdown());
    EXPECT_TRUE(provider->isFinished());
    EXPECT_EQ(provider->getReason(), 0xFFFF);
    EXPECT_EQ(provider->getExitCode(), 90);
    EXPECT_EQ(record().back(), "EXIT 90 REASON FFFF");
    EXPECT_TRUE(log.contains("Executing an application of KIV tool was failed."));
}

TEST_F(RenameSpiTest, ShutdownBeforeStartIsRefusedWithoutARecord) {
    props_->addSource("a");
    auto provider = make();
    try {
        provider->shutdown();
        ADD_FAILURE() << "shut down before start";
    } catch (const ::luzo::_rt::LuzoIllegalStateException& e) {
        EXPECT_EQ(e.getMessage(), "Transfer is not prepared yet.");
        EXPECT_EQ(e.getClazzName(), std::string(KivRenameSpiImpl::CLAZZ));
    }
    EXPECT_EQ(record().size(), 0u);
}

TEST_F(RenameSpiTest, SettersAfterPreparationAreRefusedAndTheEventAdapterIsTheDriversListener) {
    props_->addSource("a");
    auto provider = make();
    provider->start();
    ASSERT_NE(last, nullptr);
    EXPECT_NE(last->listeners()->getResponderEventListener(), nullptr);
    EXPECT_THROW(provider->setEventListener(nullptr), ::luzo::_rt::LuzoIllegalStateException);
    EXPECT_THROW(provider->setOutputListener(nullptr), ::luzo::_rt::LuzoIllegalStateException);
    EXPECT_THROW(provider->setInteractionHandler(nullptr), ::luzo::_rt::LuzoIllegalStateException);
    provider->shutdown();
}

class RenameVariantTest : public ::kiv_testing::TempDirTest {
protected:
    void SetUp() override { ::kiv::KivLibrary::init(); }
    void TearDown() override {
        ::kiv::command::KivRenameCommand::setProviderFactory(nullptr);
        while (::kiv::KivLibrary::START_UP_COUNT_ > 0) ::kiv::KivLibrary::cleanUp();
        KIVLogEnableOutput(0);
    }
};

TEST_F(RenameVariantTest, ARenameProgramsLibraryMakesOnlyRenameCommands) {
    ::kiv::KivLibrary::startUp(4, 0, false, false, false, "", 16384, 16384);
    ::kiv::command::KivRenameCommand::setProviderFactory(&KivRenameSpiImpl::createProvider);
    EXPECT_TRUE(::kiv::KivLibraryVariant::isSingleOperation());
    std::unique_ptr<::kiv::command::KivLinkCommandProperties> link(
        ::kiv::command::KivLinkCommandProperties::createInstance());
    {
        ::kiv_testing::KivpLogCapture log;
        try {
            delete ::kiv::command::KivLinkCommand::createInstance(*link, nullptr);
            ADD_FAILURE() << "a link command in a rename program";
        } catch (const ::luzo::_rt::LuzoRuntimeException& e) {
            EXPECT_EQ(e.getClazzName(), ::kiv::command::KivLinkCommand::CLAZZ);
        }
        EXPECT_TRUE(log.contains("Internal error."));
    }
    std::unique_ptr<KivRenameCommandProperties> rename(KivRenameCommandProperties::createInstance());
    rename->setOutputLogging(true, tmp.file("r.out"));
    delete ::kiv::command::KivRenameCommand::createInstance(*rename, nullptr);
}

}  // namespace
