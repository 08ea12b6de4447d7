#include "library/spi/kiv_print_working_directory_spi_impl.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "library/command/kiv_operation_command_properties.h"
#include "operations/pwd/point/kivn_end_point_print_working_directory.h"
#include "runtime/log/kiv_log.h"
#include "testing/temp_dir.h"

namespace {

using ::kiv::_spi::KivPrintWorkingDirectorySpiImpl;
using ::kiv::command::KivPrintWorkingDirectoryCommandProperties;
using Listeners = ::_kiv::node::KivnPrintWorkingDirectoryListeners;
using Handlers = ::_kiv::node::KivnPrintWorkingDirectoryHandlers;
using Node = ::_kiv::node::KivnInitiatorPrintWorkingDirectoryProperties;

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

// A working-directory point that ends with the reason it is given and keeps the bundles.
class ScriptedPoint : public ::_kiv::node::KivnPoint {
public:
    ScriptedPoint(uint16_t reason, Listeners* listeners, Handlers* handlers)
        : reason_(reason), listeners_(listeners), handlers_(handlers) {}
    uint8_t getType() const override { return 7; }
    uint16_t getSequence() const override { return 0; }
    void execute() override {}
    void start() override {}
    void shutdown() override {}
    bool isWorking() override { return false; }
    uint16_t getExitCode() override { return reason_; }
    void abort(uint16_t, const ::_kiv::node::KivnAbortOptions&) override {}
    void onAbort(uint16_t, const ::_kiv::node::KivnAbortOptions&) override {}
    void onCreated() override {}
    Listeners* listeners() const { return listeners_.get(); }

private:
    uint16_t reason_;
    std::unique_ptr<Listeners> listeners_;
    std::unique_ptr<Handlers> handlers_;
};

class Output : public ::kiv::output::KivPrintWorkingDirectoryOutputListener {
public:
    void workingDirectoryReceived(const std::string& path) override { paths.push_back(path); }
    std::vector<std::string> paths;
};

class PrintWorkingDirectorySpiTest : public ::kiv_testing::TempDirTest {
protected:
    void SetUp() override {
        props_.reset(KivPrintWorkingDirectoryCommandProperties::createInstance());
        out_ = tmp.file("run.out");
        props_->setOutputLogging(true, out_);
        props_->setHost("127.0.0.1", 874);
        KivPrintWorkingDirectorySpiImpl::setPointBuilder([this](Node& node, Listeners* listeners, Handlers* handlers) {
            built = node;
            last = new ScriptedPoint(reason, listeners, handlers);
            return last;
        });
    }
    void TearDown() override {
        KivPrintWorkingDirectorySpiImpl::resetPointBuilder();
        KIVLogEnableOutput(0);
    }
    std::unique_ptr<KivPrintWorkingDirectorySpiImpl> make() {
        return std::unique_ptr<KivPrintWorkingDirectorySpiImpl>(
            KivPrintWorkingDirectorySpiImpl::createInstance(*props_, nullptr));
    }
    std::vector<std::string> record() const { return lines(::kiv_testing::TempDir::read(out_)); }

    std::unique_ptr<KivPrintWorkingDirectoryCommandProperties> props_;
    std::string out_;
    uint16_t reason = 0;
    ScriptedPoint* last = nullptr;
    Node built;
};

TEST_F(PrintWorkingDirectorySpiTest, TheChoiceReachesTheNodeAndTheRecordHoldsOnlyTheExit) {
    struct Case {
        bool logical, physical;
        uint16_t reason;
        std::string exitLine;
    };
    for (const Case& c : {Case{false, true, 0, "EXIT 0 REASON 0000"}, Case{true, false, 0, "EXIT 0 REASON 0000"},
                          Case{true, true, 0, "EXIT 0 REASON 0000"}, Case{false, false, 0xB002, "EXIT 71 REASON B002"}}) {
        SCOPED_TRACE(c.exitLine);
        props_->setLogical(c.logical);
        props_->setPhysical(c.physical);
        reason = c.reason;
        // A file of its own per run: the output log keeps a file it already writes to.
        out_ = tmp.file("run" + std::to_string(c.reason) + std::to_string(c.logical) + std::to_string(c.physical) +
                        ".out");
        props_->setOutputLogging(true, out_);
        std::unique_ptr<KivPrintWorkingDirectorySpiImpl> provider = make();
        EXPECT_EQ(provider->getNodeProperties().isLogical(), c.logical);
        EXPECT_EQ(provider->getNodeProperties().isPhysical(), c.physical);
        EXPECT_EQ(provider->getNodeProperties().getHost(), "127.0.0.1");
        provider->execute();
        EXPECT_EQ(built.isLogical(), c.logical);
        EXPECT_EQ(built.isPhysical(), c.physical);
        EXPECT_EQ(provider->getReason(), c.reason);
        // The private record context writes its file out as the provider goes.
        provider.reset();
        EXPECT_EQ(record(), std::vector<std::string> {c.exitLine});
    }
}

TEST_F(PrintWorkingDirectorySpiTest, TheOutputListenerHearsTheTextAndShutdownNeedsAStart) {
    std::unique_ptr<KivPrintWorkingDirectorySpiImpl> provider = make();
    try {
        provider->shutdown();
        ADD_FAILURE() << "a shutdown before the start was taken";
    } catch (const luzo::_rt::LuzoIllegalStateException& e) {
        EXPECT_NE(std::string(e.what()).find("Transfer is not prepared yet."), std::string::npos) << e.what();
    }
    Output output;
    provider->setOutputListener(&output);
    provider->start();
    ASSERT_NE(last, nullptr);
    ASSERT_NE(last->listeners()->getResponderOutputListener(), nullptr);
    last->listeners()->getResponderOutputListener()->onWorkingDirectoryReceived("/w");
    EXPECT_EQ(output.paths, std::vector<std::string> {"/w"});
    provider->shutdown();
    EXPECT_EQ(provider->getExitCode(), 0);
    provider.reset();
    EXPECT_EQ(record(), std::vector<std::string> {"EXIT 0 REASON 0000"});
}

}  // namespace
