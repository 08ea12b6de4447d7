#include "library/spi/kiv_record_context.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/io/io_exceptions.h"
#include "runtime/kiv_exception.h"
#include "testing/temp_dir.h"

namespace {

using ::kiv::_spi::KivRecordContextImpl;

// Draws identifiers from a script and records the waits; no real generator, no real wait.
class IdentifierScript {
public:
    explicit IdentifierScript(std::vector<std::string> names) : names_(std::move(names)) {
        KivRecordContextImpl::setIdentifierSeam(
            [this](const std::string& directory) {
                directories_.push_back(directory);
                if (next_ < names_.size()) {
                    return names_[next_++];
                }
                return std::string();
            },
            [this](unsigned microseconds) { waits_.push_back(microseconds); });
    }
    ~IdentifierScript() { KivRecordContextImpl::resetIdentifierSeam(); }

    const std::vector<unsigned>& waits() const { return waits_; }
    const std::vector<std::string>& directories() const { return directories_; }

private:
    std::vector<std::string> names_;
    size_t next_ = 0;
    std::vector<unsigned> waits_;
    std::vector<std::string> directories_;
};

std::unique_ptr<KivRecordContextImpl> multiRun(const std::string& outputSwitch, bool statApplication,
                                               bool statTransport, bool outputLogging) {
    return std::unique_ptr<KivRecordContextImpl>(KivRecordContextImpl::createInstance(
        true, "/records", outputSwitch, "/stats", statApplication, statTransport, 12, outputLogging, "/out.txt",
        true));
}

TEST(KivRecordContextTest, OutputSwitchOfAMultiRun) {
    const struct {
        const char* outputSwitch;
        bool callerSwitches;
        bool application;
        bool transport;
        bool outputLogging;
    } cases[] = {
        {"", true, true, false, true},     {"", false, false, true, false},   {"thru", true, true, false, true},
        {"THRU", false, false, true, false}, {"full", false, true, true, false}, {"AR", true, true, false, false},
        {"T", true, false, true, true},    {"a", true, false, false, true},   {"ATR", false, true, true, false},
    };
    for (const auto& c : cases) {
        IdentifierScript ids({"kiv.mr.1"});
        // The caller's switches: application and output logging on, transport off, or all reversed.
        const bool on = c.callerSwitches;
        const auto context = multiRun(c.outputSwitch, on, !on, on);
        EXPECT_EQ(context->isStatApplicationOn(), c.application) << c.outputSwitch << " " << on;
        EXPECT_EQ(context->isStatTransportOn(), c.transport) << c.outputSwitch << " " << on;
        EXPECT_EQ(context->isOutputLoggingOn(), c.outputLogging) << c.outputSwitch << " " << on;
        EXPECT_EQ(context->getMultiRunOutputSwitch(), c.outputSwitch);
        EXPECT_EQ(context->getMultiRunIdentifier(), "kiv.mr.1");
        EXPECT_EQ(context->getRecordPath(), "/records");
        EXPECT_EQ(ids.directories(), std::vector<std::string> {"/records"});
    }
}

TEST(KivRecordContextTest, SingleRunIgnoresItsSwitchAndKeepsTheStatisticsPath) {
    IdentifierScript ids({});
    const std::unique_ptr<KivRecordContextImpl> context(
        KivRecordContextImpl::createInstance(false, "/records", "FULL", "/stats", false, true, 7, true, "/o", false));
    EXPECT_FALSE(context->isMultiRun());
    EXPECT_EQ(context->getMultiRunIdentifier(), "");
    EXPECT_EQ(context->getRecordPath(), "/stats");
    EXPECT_FALSE(context->isStatApplicationOn());
    EXPECT_TRUE(context->isStatTransportOn());
    EXPECT_TRUE(context->isOutputLoggingOn());
    EXPECT_EQ(context->getStatTransportAmountOfCache(), 7u);
    EXPECT_EQ(context->getOutputLoggingPath(), "/o");
    EXPECT_TRUE(ids.directories().empty());
}

TEST(KivRecordContextTest, IdentifierAfterEmptyNamesAndTheLockingFailure) {
    {
        IdentifierScript ids({"", "", "kiv.mr.third"});
        EXPECT_EQ(multiRun("", false, false, false)->getMultiRunIdentifier(), "kiv.mr.third");
        EXPECT_EQ(ids.waits(), (std::vector<unsigned> {16000, 16000}));
    }
    IdentifierScript ids({});
    try {
        multiRun("", false, false, false);
        FAIL() << "a context without identifier was made";
    } catch (const ::_kiv::_rt::KivException& e) {
        EXPECT_EQ(e.getMessage(),
                  "Locking for recording on multi-running was failed. You could not create a lock file after tries in "
                  "10 times (at=/records).");
        EXPECT_EQ(e.getClazzName(), KivRecordContextImpl::CLAZZ);
    }
    EXPECT_EQ(ids.directories().size(), 10u);
    EXPECT_EQ(ids.waits(), std::vector<unsigned>(10, 16000));
}

TEST(KivRecordContextTest, RealGeneratorMakesAnIdentifierInTheDirectory) {
    ::kiv_testing::TempDir tmp;
    const std::unique_ptr<KivRecordContextImpl> context(KivRecordContextImpl::createInstance(
        true, tmp.file("records"), "", "", false, false, 0, false, "", false));
    EXPECT_EQ(context->getMultiRunIdentifier().rfind("kiv.mr.", 0), 0u) << context->getMultiRunIdentifier();
}

TEST(KivRecordContextTest, OutputLogHandlerOpensOnce) {
    ::kiv_testing::TempDir tmp;
    IdentifierScript ids({"kiv.mr.1", "kiv.mr.2"});
    const auto context = multiRun("", false, false, false);
    EXPECT_THROW(context->setupOutputLogHandler("", false), ::luzo::_rt::LuzoIllegalArgumentException);
    EXPECT_EQ(context->getOutputLogHandler(), nullptr);
    context->setupOutputLogHandler(tmp.file("run.out"), false);
    EXPECT_NE(context->getOutputLogHandler(), nullptr);
    EXPECT_THROW(context->setupOutputLogHandler(tmp.file("other.out"), false), ::luzo::_rt::LuzoIllegalStateException);

    const auto unwritable = multiRun("", false, false, false);
    EXPECT_THROW(unwritable->setupOutputLogHandler(tmp.file("missing/dir/run.out"), false), ::luzo::io::LuzoIOException);
    EXPECT_EQ(unwritable->getOutputLogHandler(), nullptr);
}

}  // namespace
