#include "library/spi/kiv_list_raw_spi_impl.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "library/command/kiv_operation_command_properties.h"
#include "node/kivn_point.h"
#include "runtime/log/kiv_log.h"
#include "testing/temp_dir.h"

namespace {

using ::kiv::_spi::KivListRawSpiImpl;
using ::kiv::command::KivListRawCommandProperties;
using Listeners = ::_kiv::node::KivnListRawListeners;
using Handlers = ::_kiv::node::KivnListRawHandlers;
using Node = ::_kiv::node::KivnInitiatorListRawProperties;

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

// A listing point that ends with reason 0 and keeps the bundles the provider built.
class ScriptedListRawPoint : public ::_kiv::node::KivnPoint {
public:
    ScriptedListRawPoint(Listeners* listeners, Handlers* handlers) : listeners_(listeners), handlers_(handlers) {}
    uint8_t getType() const override { return 3; }
    uint16_t getSequence() const override { return 0; }
    void execute() override {}
    void start() override {}
    void shutdown() override {}
    bool isWorking() override { return false; }
    uint16_t getExitCode() override { return 0; }
    void abort(uint16_t, const ::_kiv::node::KivnAbortOptions&) override {}
    void onAbort(uint16_t, const ::_kiv::node::KivnAbortOptions&) override {}
    void onCreated() override {}
    Listeners* listeners() const { return listeners_.get(); }

private:
    std::unique_ptr<Listeners> listeners_;
    std::unique_ptr<Handlers> handlers_;
};

class OutputRecorder : public ::kiv::output::KivListRawOutputListener {
public:
    void started() override { calls.push_back("started"); }
    void fileDetermined(uint32_t index, const std::string& host, uint16_t port, const std::string& path) override {
        calls.push_back("file " + std::to_string(index) + " " + host + " " + std::to_string(port) + " " + path);
    }
    void lineTextReceived(const std::string& text, bool lineBreak) override {
        calls.push_back("text " + text + (lineBreak ? " break" : ""));
    }
    void endOfLines() override { calls.push_back("end"); }
    void exitNotified(uint16_t code) override { calls.push_back("exit " + std::to_string(code)); }
    void exitNotified() override { calls.push_back("exit"); }
    std::vector<std::string> calls;
};

class ListRawSpiTest : public ::kiv_testing::TempDirTest {
protected:
    void SetUp() override {
        KivListRawSpiImpl::setPointBuilder([this](Node& node, Listeners* listeners, Handlers* handlers) {
            built = node;
            last = new ScriptedListRawPoint(listeners, handlers);
            return last;
        });
    }
    void TearDown() override {
        KivListRawSpiImpl::resetPointBuilder();
        KIVLogEnableOutput(0);
    }
    // Properties writing to a record file of their own.
    void fresh(const std::vector<std::string>& paths) {
        out_ = tmp.file("run" + std::to_string(run_++) + ".out");
        props_.reset(KivListRawCommandProperties::createInstance());
        props_->setOutputLogging(true, out_);
        props_->setHost("127.0.0.1", 874);
        for (const std::string& path : paths) {
            props_->addPath(path);
        }
    }
    std::unique_ptr<KivListRawSpiImpl> make() {
        return std::unique_ptr<KivListRawSpiImpl>(KivListRawSpiImpl::createInstance(*props_, nullptr));
    }
    std::vector<std::string> record() const { return lines(::kiv_testing::TempDir::read(out_)); }

    std::unique_ptr<KivListRawCommandProperties> props_;
    std::string out_;
    int run_ = 0;
    ScriptedListRawPoint* last = nullptr;
    Node built;
};

TEST_F(ListRawSpiTest, ThePathsAreAnnouncedAsFileLinesWithoutAHostLine) {
    const struct {
        std::vector<std::string> paths;
        std::vector<std::string> expected;
    } cases[] = {
        {{"/a"}, {"FILE 127.0.0.1:874:/a", "EXIT 0 REASON 0000"}},
        {{"a", "b"}, {"FILE0 127.0.0.1:874:a", "FILE1 127.0.0.1:874:b", "EXIT 0 REASON 0000"}},
        // Without a path the line names host and port only.
        {{}, {"FILE 127.0.0.1:874", "EXIT 0 REASON 0000"}},
    };
    for (const auto& c : cases) {
        fresh(c.paths);
        {
            auto provider = make();
            provider->execute();
            EXPECT_EQ(provider->getExitCode(), 0);
        }
        EXPECT_EQ(record(), c.expected) << c.paths.size() << " paths";
    }
}

TEST_F(ListRawSpiTest, AnOutputListenerHearsThePathsInsteadOfTheRecord) {
    fresh({"a", "b"});
    OutputRecorder output;
    {
        auto provider = make();
        provider->setOutputListener(&output);
        provider->execute();
        ASSERT_NE(last, nullptr);
        ASSERT_NE(last->listeners()->getResponderOutputListener(), nullptr) << "the adapter is the driver's output";
        last->listeners()->getResponderOutputListener()->onLineTextReceived("x", true);
        last->listeners()->getResponderOutputListener()->onExitNotified(2);
    }
    EXPECT_EQ(output.calls, (std::vector<std::string> {"file 0 127.0.0.1 874 a", "file 1 127.0.0.1 874 b",
                                                       "text x break", "exit 2"}));
    EXPECT_EQ(record(), std::vector<std::string> {"EXIT 0 REASON 0000"});

    fresh({"c"});
    auto second = make();
    second->setOutputListener(nullptr);
    second->execute();
    EXPECT_EQ(record(), std::vector<std::string> {"EXIT 0 REASON 0000"}) << "an adapter around null writes no line";
}

TEST_F(ListRawSpiTest, TheCommandSettingsReachTheNodeProperties) {
    fresh({"p1", "p2"});
    props_->setQueryCommandName(true);
    props_->setCommandOptions("-l -a");
    props_->setQwtpTargetThroughput(123456789LL);
    props_->setDisableRateControl(true);
    props_->setDisableInternalPerformanceProfiling(true);
    auto provider = make();
    const Node& node = provider->getNodeProperties();
    EXPECT_EQ(node.getHost(), "127.0.0.1");
    EXPECT_EQ(node.getPort(), 874);
    ASSERT_EQ(node.getNumberOfPaths(), 2u);
    node.resetPathIterator();
    EXPECT_EQ(node.nextPath(), "p1");
    EXPECT_EQ(node.nextPath(), "p2");
    EXPECT_TRUE(node.isQueryType());
    EXPECT_EQ(node.getOptions(), "-l -a");
    EXPECT_EQ(node.getQwtpTargetThroughput(), 123456789LL);
    EXPECT_TRUE(node.isDisableRateControl());
    EXPECT_TRUE(node.isDisableInternalPerformanceProfiling());
}

TEST_F(ListRawSpiTest, ShutdownBeforeStartIsRefused) {
    fresh({"a"});
    auto provider = make();
    try {
        provider->shutdown();
        FAIL() << "no point yet";
    } catch (const ::luzo::_rt::LuzoIllegalStateException& e) {
        EXPECT_NE(std::string(e.what()).find("Transfer is not prepared yet."), std::string::npos);
    }
}

}  // namespace
