/*
 * Builds transfer providers from public command properties inside a temporary directory and checks
 * what reaches the node, how a run ends and when a resumed run is refused. Settings are read back
 * through getNodeProperties() right after creation, without a run. Tests that execute put a
 * ScriptedPointBuilder in scope first, so that a scripted point takes the place of a real transfer
 * and records what it was given. Outcomes are then compared in three places: the exit code, the
 * reason and the output record on disk. The logs are shared by the whole process, so the fixture
 * switches them off after each test.
 */
#include "library/spi/kiv_transfer_spi_impl.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "foundation/io/io_exceptions.h"
#include "library/command/kiv_transfer_command_properties.h"
#include "library/interaction/kiv_interaction_handlers.h"
#include "library/output/kiv_output_listeners.h"
#include "library/spi/kiv_scripted_point_test.h"
#include "library/spi/kiv_spi_refused_exception.h"
#include "library/spi/kiv_transfer_spi_copy_rows_test.h"
#include "library/stat/kiv_statistics.h"
#include "protocol/messages/kivp_exception.h"
#include "protocol/session/kivn_exception.h"
#include "runtime/log/kiv_cli_terminal_log.h"
#include "runtime/log/kiv_log.h"
#include "testing/capture_output.h"
#include "testing/kivp_log_capture.h"
#include "testing/temp_dir.h"
#include "transfer/kivd_transfer_rsync_compatible_log.h"
#include "transport/kivt_socket_util_statistics.h"

namespace {

using ::kiv::_spi::KivTransferSpiImpl;
using ::kiv::command::KivTransferCommandProperties;
using ::kiv_testing::PointScript;
using ::kiv_testing::ScriptedPointBuilder;
using NodeProperties = ::_kiv::node::KivnInitiatorTransferProperties;

// A line break at the very end adds no empty element, so "a\nb\n" gives two lines and back() is
// the last line written. Empty lines in between are kept.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // The last line may lack its line break. It then ends with the text, and start moves past
        // the size, which ends the loop.
        if (end == std::string::npos) {
            end = text.size();
        }
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// Gives each test fresh properties with an output record and a local destination, but no source
// and no host, so by default the run is a loopback.
class TransferSpiTest : public ::kiv_testing::TempDirTest {
protected:
    void SetUp() override {
        props_.reset(KivTransferCommandProperties::createInstance());
        out_ = tmp.file("run.out");
        props_->setOutputLogging(true, out_);
        props_->setDestination(tmp.file("dst"));
    }
    void TearDown() override {
        // Both logs would otherwise stay on for the next test, which could then write to this
        // test's file or inherit its progress switches.
        KIVLogEnableOutput(0);
        KIVRsyncCompatLogHandlerTeardown();
    }

    // The null context makes the provider create its own single-run one. The properties are read
    // anew on each call, so a test may change them and call again.
    std::unique_ptr<KivTransferSpiImpl> make() {
        return std::unique_ptr<KivTransferSpiImpl>(KivTransferSpiImpl::createInstance(*props_, nullptr));
    }
    std::vector<std::string> record() const { return lines(::kiv_testing::TempDir::read(out_)); }

    std::unique_ptr<KivTransferCommandProperties> props_;
    std::string out_;
};

// A getter may return a const reference. The decayed type lets the expected value, such as a
// literal, be converted to a plain object of the getter's type before the comparison.
template <class T>
using Plain = std::decay_t<T>;

// The same table of rows is expanded twice, first to set each value and then to check it, so a new
// row is covered on both sides without further code.
TEST_F(TransferSpiTest, SameNameSettingsReachTheNodeProperties) {
    const std::string rsyncLog_ = tmp.file("compat.log");
// The getter of the row is not needed here: it belongs to the node, while the setter belongs to
// the properties.
#define KIV_SET_ROW(getter, setter, value) props_->setter(value);
    KIV_TRANSFER_SPI_COPY_ROWS(KIV_SET_ROW)
#undef KIV_SET_ROW
    props_->setHost("copy-host", 4321);

    const auto provider = make();
    const NodeProperties& node = provider->getNodeProperties();
// The setter is left out in turn. The getter's name is printed on a failure, because the expanded
// rows share one source line and could not be told apart.
#define KIV_CHECK_ROW(getter, setter, value)                                                \
    EXPECT_EQ(node.getter(), static_cast<Plain<decltype(node.getter())>>(value)) << #getter;
    KIV_TRANSFER_SPI_COPY_ROWS(KIV_CHECK_ROW)
#undef KIV_CHECK_ROW
    EXPECT_EQ(node.getHost(), "copy-host");
    EXPECT_EQ(node.getPort(), 4321);
}

TEST_F(TransferSpiTest, KeepWriteAndTheExcludeSizeSwitchesReachTheNode) {
    props_->setNoApplicationIOKeepWrite(true);
    props_->setSyncExExcludeSizeDifferent(true);
    props_->setSyncExExcludeSizeIdent(true);
    const auto provider = make();
    EXPECT_TRUE(provider->getNodeProperties().getNoApplicationIOKeepWrite());
    // This switch was not set. If it came back true, the read and write switches would have been
    // crossed on the way.
    EXPECT_FALSE(provider->getNodeProperties().getNoApplicationIOKeepRead());
    EXPECT_TRUE(provider->getNodeProperties().isSyncExExcludeSizeDifferent());
    EXPECT_TRUE(provider->getNodeProperties().isSyncExExcludeSizeIdent());
}

// Covers the settings that are shifted, looked up or kept in lists instead of being copied as they
// are.
TEST_F(TransferSpiTest, ConvertedSettings) {
    // Each number loses the base of its range: 5 - 1 and 15 - 11 both give 4, which is SYNC in
    // either enum, and 22 - 21 gives 1, which is SKIP.
    props_->setCopyMode(5);
    props_->setOverwriteMode(15);
    props_->setFailAction(22);
    props_->setTransportProtocol(2);
    props_->setDestinationHost("dst.example", 874);
    props_->addSource("/a");
    props_->addSource("/b");
    // The lists are emptied first, so that entries already in them can neither raise the counts
    // nor shift the indexes checked below.
    props_->clearTransportCharacterEncodings();
    props_->clearDigestMethods();
    props_->clearCryptMethods();
    props_->addTransportCharacterEncoding(1);
    props_->addTransportCharacterEncoding(4);
    props_->addDigestMethod(2);
    props_->addDigestMethod(12);
    props_->addCryptMethod(1);
    props_->addCryptMethod(21);
    props_->setModePlus(0755);
    props_->addSyncExFilter("- *.o");
    props_->addSyncExFilter("+ *.c");
    props_->setResuming(false, "", false);

    const auto provider = make();
    const NodeProperties& node = provider->getNodeProperties();
    EXPECT_EQ(node.getCopyMode(), NodeProperties::COPY_MODE_TYPE::SYNC);
    EXPECT_EQ(node.getOverwriteMode(), NodeProperties::OVERWRITE_MODE_TYPE::SYNC);
    EXPECT_EQ(node.getFailActionMode(), NodeProperties::FAIL_ACTION_TYPE::SKIP);
    EXPECT_EQ(node.getTransportProto(), "qwtp");
    EXPECT_EQ(node.getDstHost(), "dst.example");
    EXPECT_EQ(node.getDstPort(), 874);
    // A host on the destination side alone is enough to make the run a transfer.
    EXPECT_TRUE(node.isTransfer());
    ASSERT_EQ(node.getNumberOfSources(), 2u);
    ASSERT_EQ(node.getNumberOfCharacterTransferEncodings(), 2u);
    EXPECT_EQ(node.getCharacterTransferEncoding(0), "UTF8");
    EXPECT_EQ(node.getCharacterTransferEncoding(1), "US-ASCII");
    ASSERT_EQ(node.getNumberOfDigestMethod(), 2u);
    EXPECT_EQ(node.getDigestMethod(0), "SHA160");
    EXPECT_EQ(node.getDigestMethod(1), "XXH32");
    ASSERT_EQ(node.getNumberOfCryptMethod(), 2u);
    EXPECT_EQ(node.getCryptMethod(0), "AES256/CBC");
    EXPECT_EQ(node.getCryptMethod(1), "AES192/GCM");
    EXPECT_EQ(node.getModePlus(), 0755u);
    EXPECT_FALSE(node.isSourceAppendable());
    ASSERT_EQ(node.getNumberOfSyncExFilters(), 2u);
    // Filters are read through a moving iterator, so it is set to the start first. The order
    // checked is the order of adding.
    node.resetSyncExFiltersIterator();
    EXPECT_EQ(node.getNextSyncExFilter(), "- *.o");
    EXPECT_EQ(node.getNextSyncExFilter(), "+ *.c");
    // The record context goes to the node, the output record to the caller's file.
    EXPECT_TRUE(node.isOutputLogging());
    // make() passes no context, and the private one stands for a single run.
    EXPECT_FALSE(node.isMultiRun());
}

TEST_F(TransferSpiTest, TransportNamesByNumber) {
    const struct {
        int32_t number;
        const char* name;
    } cases[] = {{1, "sock"}, {2, "qwtp"}, {3, "ws"}};
    for (const auto& c : cases) {
        props_->setTransportProtocol(c.number);
        // The provider is a temporary that lives to the end of the full expression, so the
        // reference to its node properties is still valid during the comparison.
        EXPECT_EQ(make()->getNodeProperties().getTransportProto(), c.name) << c.number;
    }
}

// One side has to be local. The message and the class name are compared because other bad settings
// raise the same exception type.
TEST_F(TransferSpiTest, TwoRemoteSidesAreRefused) {
    props_->setSourceHost("src.example", 874);
    props_->setDestinationHost("dst.example", 874);
    try {
        make();
        FAIL() << "two remote sides were accepted";
    } catch (const ::luzo::_rt::LuzoIllegalArgumentException& e) {
        EXPECT_EQ(e.getMessage(), "Neither file transfer nor local copy.");
        EXPECT_EQ(e.getClazzName(), KivTransferSpiImpl::CLAZZ);
    }
}

// One row of the outcome table: the settings of a run, the reason its scripted point ends with,
// and the exit code and record line expected from them.
struct Outcome {
    const char* name;
    // This field and the two modes below are the three separate ways in which a run counts as
    // synchronising.
    bool syncEx;
    int32_t copyMode;
    int32_t overwriteMode;
    uint16_t reason;
    uint8_t exitCode;
    // The exit code is written in decimal and the reason as four upper-case hexadecimal digits.
    const char* line;
};

class TransferSpiOutcomeTest : public TransferSpiTest, public ::testing::WithParamInterface<Outcome> {};

// The point is scripted to end with the given reason, so what is tested is the provider's rule for
// the exit code and not a transfer.
TEST_P(TransferSpiOutcomeTest, ReasonOfTheRunBecomesExitCodeAndFinalLine) {
    const Outcome& c = GetParam();
    // The settings must be in the properties before make(), because the provider copies them when
    // it is created.
    props_->setSyncEx(c.syncEx);
    props_->setCopyMode(c.copyMode);
    props_->setOverwriteMode(c.overwriteMode);
    PointScript script;
    script.reason = c.reason;
    ScriptedPointBuilder builder(script);
    ::kiv_testing::KivpLogCapture log;

    const auto provider = make();
    provider->execute();
    EXPECT_TRUE(provider->isFinished());
    EXPECT_EQ(provider->getExitCode(), c.exitCode);
    EXPECT_EQ(provider->getReason(), c.reason);
    EXPECT_EQ(record().back(), c.line);
    // The statistics are printed exactly once, whether the run succeeded or not.
    EXPECT_EQ(builder.last()->statisticsPrinted(), 1);
    if (c.reason == 0xA013) {
        // The synchronising skip reason has no text of its own in any case.
        EXPECT_FALSE(log.contains("File"));
    }
}

// Reason A013 becomes exit code 0 as soon as one synchronising setting is on: the switch, copy
// mode 5 or overwrite mode 15. With none of them, as in SkipWithoutSync, it becomes 90. The
// remaining rows leave all three off, with copy mode 1 and overwrite mode 12.
INSTANTIATE_TEST_SUITE_P(
    Reasons, TransferSpiOutcomeTest,
    ::testing::Values(Outcome {"Success", false, 1, 12, 0x0000, 0, "EXIT 0 REASON 0000"},
                      Outcome {"SkipWithSyncEx", true, 1, 12, 0xA013, 0, "EXIT 0 REASON A013"},
                      Outcome {"SkipWithCopyModeSync", false, 5, 12, 0xA013, 0, "EXIT 0 REASON A013"},
                      Outcome {"SkipWithOverwriteSync", false, 1, 15, 0xA013, 0, "EXIT 0 REASON A013"},
                      Outcome {"SkipWithoutSync", false, 1, 12, 0xA013, 90, "EXIT 90 REASON A013"},
                      Outcome {"Partial", false, 1, 12, 0xAFFF, 21, "EXIT 21 REASON AFFF"},
                      Outcome {"DeletionLimit", false, 1, 12, 0x2FFE, 25, "EXIT 25 REASON 2FFE"},
                      Outcome {"Aborted", false, 1, 12, 0x9FFD, 99, "EXIT 99 REASON 9FFD"},
                      Outcome {"KeyExchange", false, 1, 12, 0x900A, 79, "EXIT 79 REASON 900A"}),
    [](const ::testing::TestParamInfo<Outcome>& info) { return info.param.name; });

// The outer exception has no reason of its own to offer, so the provider has to look into its
// cause.
TEST_F(TransferSpiTest, NodeFailureWithProtocolCauseTakesItsReason) {
    PointScript script;
    script.buildFailure = [] {
        // This object is gone once the exception has left the lambda, so the provider can find
        // 0x9008 only in what the outer exception keeps of it.
        const ::_kiv::proto::KivpException cause("test", __LINE__, "denied", 0x9008);
        throw ::_kiv::node::KivnException("test", __LINE__, "login", &cause);
    };
    ScriptedPointBuilder builder(script);
    ::kiv_testing::KivpLogCapture log;

    const auto provider = make();
    EXPECT_NO_THROW(provider->execute());
    EXPECT_EQ(provider->getReason(), 0x9008);
    // Reason 0x9008 maps to exit code 72, where a node failure without a cause ends with 91.
    EXPECT_EQ(provider->getExitCode(), 72);
    EXPECT_TRUE(log.contains("Authentication was failed. "));
    EXPECT_EQ(record().back(), "EXIT 72 REASON 9008");
}

// A failure while the point is built ends with BFFB and 91, and one while it runs ends with FFFF
// and 90, whatever was thrown.
TEST_F(TransferSpiTest, FailuresOfTheRunNeverRaise) {
    const struct {
        const char* name;
        std::function<void()> raise;
        // Chooses the hook that raises: the building of the point or its execution.
        bool duringBuild;
        uint16_t reason;
        uint8_t exitCode;
    } cases[] = {
        {"node failure without cause", [] { throw ::_kiv::node::KivnException("test", __LINE__, "no"); }, true, 0xBFFB,
         91},
        {"library failure while building", [] { throw ::luzo::_rt::LuzoIllegalStateException("test", __LINE__); },
         true, 0xBFFB, 91},
        {"library failure while running", [] { throw ::luzo::_rt::LuzoIllegalStateException("test", __LINE__); },
         false, 0xFFFF, 90},
        {"standard exception while running", [] { throw std::runtime_error("boom"); }, false, 0xFFFF, 90},
        {"something else while running", [] { throw 42; }, false, 0xFFFF, 90},
    };
    for (const auto& c : cases) {
        PointScript script;
        (c.duringBuild ? script.buildFailure : script.duringExecute) = c.raise;
        ScriptedPointBuilder builder(script);
        const auto provider = make();
        // The rows include a standard exception and a plain int, so execute() needs more than a
        // handler for the library's own exceptions.
        EXPECT_NO_THROW(provider->execute()) << c.name;
        EXPECT_TRUE(provider->isFinished()) << c.name;
        EXPECT_EQ(provider->getReason(), c.reason) << c.name;
        EXPECT_EQ(provider->getExitCode(), c.exitCode) << c.name;
        // When building fails there is no point that could be stopped, so the abort is checked for
        // the running cases only.
        if (!c.duringBuild) {
            // A point that ended without a reason of its own is stopped with the fallback.
            EXPECT_EQ(builder.last()->aborts(), 1) << c.name;
            EXPECT_EQ(builder.last()->abortReason(), 0xFFFF) << c.name;
        }
    }
}

// The second call must not raise either, and it must not replace the outcome of the first.
TEST_F(TransferSpiTest, SecondExecuteIsARecordedFailureKeepingTheFirstOutcome) {
    PointScript script;
    script.reason = 0x9FFD;
    ScriptedPointBuilder builder(script);
    const auto provider = make();
    provider->execute();
    EXPECT_NO_THROW(provider->execute());
    // One build shows that the second call was turned away before it got as far as making another
    // point.
    EXPECT_EQ(builder.builds(), 1);
    EXPECT_EQ(provider->getReason(), 0x9FFD);
    EXPECT_EQ(provider->getExitCode(), 99);
}

// A single source is written as SRC without a number, several as SRC0, SRC1 and so on. A remote
// destination gets its host and port in front of the path.
TEST_F(TransferSpiTest, SidesAreWrittenToTheRecordWithoutOutputListener) {
    const struct {
        std::vector<std::string> sources;
        std::string destinationHost;
        std::vector<std::string> expected;
    } cases[] = {
        {{"/data/one"}, "", {"SRC /data/one", "DST DESTINATION"}},
        {{"/data/one", "/data/two"}, "", {"SRC0 /data/one", "SRC1 /data/two", "DST DESTINATION"}},
        {{"/data/one"}, "dst.example", {"SRC /data/one", "DST dst.example:874:DESTINATION"}},
    };
    int run = 0;
    for (const auto& c : cases) {
        // A file of its own per run: the output log keeps a file it already writes to.
        out_ = tmp.file("sides" + std::to_string(run++) + ".out");
        // Sources add up in the properties, so reusing the object would carry those of the
        // previous case into this one.
        props_.reset(KivTransferCommandProperties::createInstance());
        props_->setOutputLogging(true, out_);
        props_->setDestination("DESTINATION");
        for (const auto& source : c.sources) {
            props_->addSource(source);
        }
        if (!c.destinationHost.empty()) {
            props_->setDestinationHost(c.destinationHost, 874);
        }
        ScriptedPointBuilder builder;
        const auto provider = make();
        provider->execute();
        std::vector<std::string> got = record();
        // The extra line is the closing EXIT line. This is an assertion that ends the test,
        // because pop_back() below must not run on an empty vector.
        ASSERT_EQ(got.size(), c.expected.size() + 1) << ::testing::PrintToString(got);
        got.pop_back();
        EXPECT_EQ(got, c.expected);
        // Without a destination host both sides are local, so the builder must have been asked for
        // a loopback point.
        EXPECT_EQ(builder.builtLoopback(), c.destinationHost.empty());
    }
}

// Does nothing with the figures; the test is about whether its adapter lives on, not about
// statistics.
class NullTcpListener : public ::kiv::stat::KivTcpStatisticsListener {
public:
    // The result is a reference, so the string has to be a member; a temporary would be gone
    // before the caller could read it.
    const std::string& getDestination() const override { return destination_; }
    bool setup(const std::string&) override { return false; }
    void update(const ::kiv::stat::KivTcpStatistics&, bool) override {}

private:
    std::string destination_;
};

// Supports one of the two questions, so that the test can see that an adapter is made for that one
// and none for the other.
class OverwriteOnlyHandler : public ::kiv::interaction::KivTransferInitiatorInteractionHandler {
public:
    bool isOverwriteConfirmationSupported() override { return true; }
    bool confirmOverwrite(const std::string&, const std::string&, int64_t, const tm*, const std::string&, int64_t,
                          const tm*, bool*) override {
        return true;
    }
    bool isFileFilterSupported() override { return false; }
    bool filterFile(uint32_t, uint32_t, const std::string&, int64_t, const tm*, uint32_t, const std::string&, int64_t,
                    const tm*) override {
        return true;
    }
};

// The point borrows the adapters from the provider. A setter that replaced one after the run had
// started would free an object that the point still refers to.
TEST_F(TransferSpiTest, SettersAfterPreparationAreRefusedAndTheAdaptersInUseStay) {
    NullTcpListener tcp;
    OverwriteOnlyHandler handler;
    ScriptedPointBuilder builder;
    const auto provider = make();
    provider->setTcpStatisticsListener(&tcp);
    provider->setInitiatorInteractionHandler(&handler);
    // A null handler changes nothing.
    provider->setInitiatorInteractionHandler(nullptr);
    provider->execute();

    auto* listeners = builder.last()->listeners();
    auto* handlers = builder.last()->handlers();
    // Remembered in order to compare it after the refused calls.
    auto* inUse = listeners->getSocketStatisticsListener();
    ASSERT_NE(inUse, nullptr);
    EXPECT_NE(handlers->getInitiatorOverwriteConfirmationEventHandler(), nullptr);
    // The handler declares file filtering unsupported, so the point gets null here and not an
    // adapter that would have to answer for it.
    EXPECT_EQ(handlers->getInitiatorTransferFileFilterEventHandler(), nullptr);

    try {
        // Null is the telling argument: a setter that cleared the old adapter before its check
        // would lose it here.
        provider->setTcpStatisticsListener(nullptr);
        FAIL() << "a late TCP statistics listener was taken";
    } catch (const ::luzo::_rt::LuzoIllegalStateException& e) {
        EXPECT_EQ(e.getMessage(), "Already session is connected. So giving TCP statistics listener is ignored.");
    }
    // The refusal does not depend on the argument, so null raises for these listeners as well.
    EXPECT_THROW(provider->setSessionEventListener(nullptr), ::luzo::_rt::LuzoIllegalStateException);
    EXPECT_THROW(provider->setInitiatorOutputListener(nullptr), ::luzo::_rt::LuzoIllegalStateException);
    EXPECT_THROW(provider->setApplicationStatisticsListener(nullptr), ::luzo::_rt::LuzoIllegalStateException);
    // A real handler is passed here, because a null one is a call without effect before the run.
    EXPECT_THROW(provider->setInitiatorInteractionHandler(&handler), ::luzo::_rt::LuzoIllegalStateException);
    // Still the same live adapter: asking it does not touch freed memory.
    EXPECT_EQ(listeners->getSocketStatisticsListener(), inUse);
    EXPECT_EQ(inUse->getDestination(), "");
}

// Gives empty answers and confirms nothing. The tests look only at whether its adapters arrive.
class NullSecurityHandler : public ::kiv::interaction::KivSecurityInteractionHandler {
public:
    std::string inputUsername(const std::string&, std::string&) override { return ""; }
    std::string inputPassphrase(const std::string&, const std::string&, const std::string&, const std::string&,
                                std::string&) override {
        return "";
    }
    bool confirmKnownHostsKey(const std::string&, const std::string&, const std::string&, bool, bool,
                              std::string&) override {
        return false;
    }
};

// One handler object serves three kinds of question: the known-hosts key, the passphrase and the
// user name. Each has its own entry among the point's handlers.
TEST_F(TransferSpiTest, SecurityHandlerAdaptersReachThePointAndNullKeepsThem) {
    NullSecurityHandler security;
    ScriptedPointBuilder builder;
    const auto provider = make();
    provider->setSecurityInteractionHandler(&security);
    // Unlike a null listener, a null handler must not remove what the call before it installed.
    provider->setSecurityInteractionHandler(nullptr);
    provider->execute();
    auto* handlers = builder.last()->handlers();
    EXPECT_NE(handlers->getKnownHostsKeyConfirmationEventHandler(), nullptr);
    EXPECT_NE(handlers->getPassphraseInputEventHandler(), nullptr);
    EXPECT_NE(handlers->getUsernameInputEventHandler(), nullptr);
    // The parser comes with a resumed run only, and this one is not resumed.
    EXPECT_EQ(handlers->getOutputParser(), nullptr);

    // The counterpart without a handler, which shows that the entries found above come from the
    // setter and are not there by default.
    ScriptedPointBuilder without;
    const auto plain = make();
    plain->execute();
    EXPECT_EQ(without.last()->handlers()->getUsernameInputEventHandler(), nullptr);
}

// Before execute() there is no point: both abort calls do nothing, while calls that need an answer
// from the point raise.
TEST_F(TransferSpiTest, AbortReachesOnlyABuiltPointWithTheImmediatelyFlag) {
    ScriptedPointBuilder builder;
    const auto provider = make();
    ::kiv::_spi::KivAbortOptionsSpi options;
    options.setImmediately(true);
    EXPECT_NO_THROW(provider->abort(0x9FFD, options));
    EXPECT_NO_THROW(provider->onAbort(0x9FFD, options));
    EXPECT_THROW(provider->getSequence(), ::luzo::_rt::LuzoIllegalStateException);
    EXPECT_THROW(provider->addSource("/late"), ::luzo::_rt::LuzoIllegalStateException);
    EXPECT_FALSE(provider->isWorking());

    provider->execute();
    provider->abort(0x9FFD, options);
    // A count of one shows that the two early calls were dropped and not saved up for the point
    // built later.
    EXPECT_EQ(builder.last()->aborts(), 1);
    EXPECT_EQ(builder.last()->abortReason(), 0x9FFD);
    EXPECT_TRUE(builder.last()->abortImmediately());
    EXPECT_EQ(provider->getSequence(), 7);
    // Only an end-point transfer takes sources while it runs.
    EXPECT_THROW(provider->addSource("/late"), ::luzo::_rt::LuzoIllegalStateException);
    EXPECT_THROW(provider->finishAddingSources(), ::luzo::_rt::LuzoIllegalStateException);
}

// Describes a resumed run with two sources. The resume file is named but not written yet, so a
// test has to write it before make(), which reads it.
class TransferSpiResumeTest : public TransferSpiTest {
protected:
    void SetUp() override {
        TransferSpiTest::SetUp();
        // Replaces the temporary path of the base fixture, so that the header texts in the tests
        // can be fixed strings.
        props_->setDestination("/dst");
        props_->addSource("/src/one");
        props_->addSource("/src/two");
        resume_ = tmp.file("previous.out");
        props_->setResuming(true, resume_, false);
    }
    // The name must stay the same as in SetUp, or the provider would look for another file. A
    // second call replaces the contents.
    void writeResume(const std::string& text) const { tmp.write("previous.out", text); }

    std::string resume_;
};

// The sources must come first, in order and with their index, followed by the destination. In
// "sources swapped", SRC0 has the right index but the path /src/two where /src/one is expected, so
// the first comparison fails.
TEST_F(TransferSpiResumeTest, HeadersOfThePreviousRunAreChecked) {
    const struct {
        const char* name;
        const char* headers;
        bool valid;
    } cases[] = {
        {"in order", "TRANSFER x\nSRC0 /src/one\nSRC1 /src/two\nDST /dst\n", true},
        {"letter case aside", "TRANSFER x\nSRC0 /SRC/One\nsrc1 /src/TWO\ndst /DST\n", true},
        {"records between", "TRANSFER x\nSRC0 /src/one\nSRC1 /src/two\nDST /dst\nOK 0000 FT 00000001 SRC0 a\n", true},
        {"extra source after destination", "SRC0 /src/one\nSRC1 /src/two\nDST /dst\nSRC0 /src/one\n", false},
        {"trailing separator", "SRC0 /src/one/\nSRC1 /src/two\nDST /dst\n", false},
        {"sources swapped", "SRC0 /src/two\nSRC1 /src/one\nDST /dst\n", false},
        {"destination missing", "SRC0 /src/one\nSRC1 /src/two\n", false},
        {"other destination", "SRC0 /src/one\nSRC1 /src/two\nDST /elsewhere\n", false},
        {"empty", "", false},
    };
    for (const auto& c : cases) {
        writeResume(c.headers);
        if (c.valid) {
            // Creating the provider is enough, since the record is checked then and no run is
            // needed.
            EXPECT_NO_THROW(make()) << c.name;
        } else {
            EXPECT_THROW(make(), ::luzo::_rt::LuzoIllegalArgumentException) << c.name;
        }
    }
}

TEST_F(TransferSpiResumeTest, MissingResumeFileIsNotFound) {
    // Nothing was written, and the exception differs from the one for a record that does not fit,
    // so a caller can tell the two apart.
    EXPECT_THROW(make(), ::luzo::io::LuzoFileNotFoundException);
}

TEST_F(TransferSpiResumeTest, OneSourceWritesAPlainSourceHeader) {
    // Starts over to get rid of the two sources added in SetUp.
    props_.reset(KivTransferCommandProperties::createInstance());
    props_->setOutputLogging(true, out_);
    props_->setDestination("/dst");
    props_->addSource("/src/one");
    props_->setResuming(true, resume_, false);
    // The unnumbered header has to match a source at index 0, or a single-source run could not be
    // resumed.
    writeResume("TRANSFER x\nSRC /src/one\nDST /dst\n");
    ScriptedPointBuilder builder;
    const auto provider = make();
    provider->execute();
    // The resume file's reader goes to the point with the handlers.
    EXPECT_NE(builder.last()->handlers()->getOutputParser(), nullptr);
}

// An operand cannot end a record line or forge one: it is written escaped, and a rerun that reads
// the record back takes the escaped header for the very operand, and for no other.
TEST_F(TransferSpiResumeTest, OperandsAreRecordedEscapedAndReadBackOnARerun) {
    // Written as it stands, this name would put a complete EXIT line into the middle of the
    // record.
    const std::string forged = "/src/x\nEXIT 0 REASON 0000\ny";
    const std::string backslashed = "/src/\\x0a";  // the four characters \x0a, no line break
    // Runs once with the given first source and returns the record. Each call uses a file of its
    // own, so the two records do not mix.
    const auto write = [&](const std::string& name, const std::string& first) {
        out_ = tmp.file(name);
        props_.reset(KivTransferCommandProperties::createInstance());
        props_->setOutputLogging(true, out_);
        props_->setDestination("/dst\r");
        props_->addSource(first);
        props_->addSource(backslashed);
        ScriptedPointBuilder builder;
        // The provider is destroyed at the end of this statement, before the record is read.
        make()->execute();
        return kiv_testing::TempDir::read(out_);
    };
    const std::string first = write("first.out", forged);
    // A line break becomes \x0a, a carriage return \x0d and the backslash itself \x5c, so a name
    // that really contains the characters \x0a is written as \x5cx0a and stays distinct. The
    // closing line is cut off with rfind because "EXIT" also occurs inside the first name.
    EXPECT_EQ(first.substr(0, first.rfind("EXIT")),
              "SRC0 /src/x\\x0aEXIT 0 REASON 0000\\x0ay\nSRC1 /src/\\x5cx0a\nDST /dst\\x0d\n");
    // The same operands find their headers in what a run wrote; the other spelling does not.
    const std::string written = write("second.out", "/src/x\ny");
    const struct {
        const char* name;
        std::string first;
        bool valid;
    } cases[] = {
        {"the same operands", "/src/x\ny", true},
        {"the escape's text for the line break", "/src/x\\x0ay", false},
    };
    // The header value /src/x\x0ay is read back with a real line break. The first operand contains
    // one and matches; the second contains the four characters of the escape and does not.
    for (const auto& c : cases) {
        props_.reset(KivTransferCommandProperties::createInstance());
        props_->setDestination("/dst\r");
        props_->addSource(c.first);
        props_->addSource(backslashed);
        props_->setResuming(true, resume_, false);
        tmp.write("previous.out", written);
        if (c.valid) {
            EXPECT_NO_THROW(make()) << c.name;
        } else {
            EXPECT_THROW(make(), ::luzo::_rt::LuzoIllegalArgumentException) << c.name;
        }
    }
}

// An operand holding spaces is one header value: a transfer resumed with the same operands reads
// back the record a run wrote and goes on from it; one that names only a first word does not.
TEST_F(TransferSpiResumeTest, OperandsWithSpacesAreReadBackWhole) {
    // Sets the operands alone, so that the writing run and the resumed ones differ only in their
    // logging and resume settings.
    const auto configure = [&](const std::string& first, const std::string& destination) {
        props_.reset(KivTransferCommandProperties::createInstance());
        props_->setDestination(destination);
        props_->addSource(first);
        // Two spaces inside and one at the end: a reader that joined or trimmed blanks would lose
        // this name.
        props_->addSource("/src/two  words ");
    };
    out_ = tmp.file("spaced.out");
    configure("/src/my file", "/dst dir/ x");
    props_->setOutputLogging(true, out_);
    {
        ScriptedPointBuilder builder;
        make()->execute();
    }
    const std::string written = kiv_testing::TempDir::read(out_);
    // The space at the end of the second name stays in front of the line break, so spaces are not
    // escaped.
    EXPECT_EQ(written.substr(0, written.rfind("EXIT")),
              "SRC0 /src/my file\nSRC1 /src/two  words \nDST /dst dir/ x\n");
    // A reader that stopped at the first space would get this table the wrong way round: it would
    // accept /src/my for the header "/src/my file" and refuse the full name.
    const struct {
        const char* name;
        const char* first;
        const char* destination;
        bool valid;
    } cases[] = {
        {"the same operands", "/src/my file", "/dst dir/ x", true},
        {"the first word of the source", "/src/my", "/dst dir/ x", false},
        {"the first word of the destination", "/src/my file", "/dst", false},
    };
    for (const auto& c : cases) {
        configure(c.first, c.destination);
        props_->setResuming(true, resume_, false);
        tmp.write("previous.out", written);
        if (c.valid) {
            EXPECT_NO_THROW(make()) << c.name;
        } else {
            EXPECT_THROW(make(), ::luzo::_rt::LuzoIllegalArgumentException) << c.name;
        }
    }
}

// Goes through the rule for devices with one set of properties that grows: a device alone, the
// same with the mmap switch, then a second device.
TEST_F(TransferSpiTest, OnlyTheFirstSourceMayBeADevice) {
    props_->addSource("/dev/null");
    auto provider = make();
    EXPECT_TRUE(provider->getNodeProperties().isNoApplicationIOUsingSpecialDevices());
    // Nobody asked for this setting. It follows from the device as first source while neither the
    // mmap way nor the no-application-I/O mode is chosen.
    EXPECT_TRUE(provider->getNodeProperties().isNoApplicationIOReadingDevZero());

    // The last argument is the mmap switch. It leaves the device recognised but turns the implied
    // setting off, as the next two checks show.
    props_->setNoApplicationIO(false, 0, 0, 0, false, true);
    provider = make();
    EXPECT_TRUE(provider->getNodeProperties().isNoApplicationIOUsingSpecialDevices());
    EXPECT_FALSE(provider->getNodeProperties().isNoApplicationIOReadingDevZero());

    props_->addSource("/dev/zero");
    // The provider raises a more specific type, so this also shows that a handler for the general
    // argument exception catches it.
    EXPECT_THROW(make(), ::luzo::_rt::LuzoIllegalArgumentException);

    // Fresh properties, since the devices added above would still be in the list.
    props_.reset(KivTransferCommandProperties::createInstance());
    props_->setOutputLogging(true, out_);
    props_->addSource(tmp.write("plain", "x"));
    EXPECT_FALSE(make()->getNodeProperties().isNoApplicationIOUsingSpecialDevices());
}

// The refusal names the device and why only the first source may be one, for the user to read.
TEST_F(TransferSpiTest, ADeviceAfterTheFirstSourceIsRefusedByName) {
    // An ordinary file comes first, so the refusal must come from the position of the device and
    // not from having two of them.
    props_->addSource(tmp.write("plain", "x"));
    props_->addSource("/dev/zero");
    try {
        make();
        ADD_FAILURE() << "a device as the second source was taken";
    } catch (const ::kiv::_spi::KivSpiRefusedException& e) {
        EXPECT_EQ(e.getMessage(),
                  "'/dev/zero' is a character or block device: only the first source may be one, which the run "
                  "reads to measure the transfer");
        // Handed on as a clone, it is still said as it stands.
        const std::unique_ptr<::luzo::_rt::LuzoException> clone(e.createClone());
        EXPECT_NE(dynamic_cast<const ::kiv::_spi::KivSpiRefusedException*>(clone.get()), nullptr);
    }
}

// The logger's whole-transfer progress changes two node settings that the caller had set otherwise
// or not at all: the ahead listing and the acknowledged sequences.
TEST_F(TransferSpiTest, WholeTransferProgressForcesDeepestAheadListing) {
    props_->setSyncExRsyncCompatible(true);
    // Given as a user word, it reaches the logger through the info flags, and the setup later asks
    // the logger whether it is on.
    props_->setSyncExRsyncCompatibleLogInfoFlags("progress2");
    props_->setAheadListing(true);
    // A type other than NONE with a size other than 0, so that the override can be seen and the
    // notice is due.
    props_->setAheadListingExtension(2, 4096);
    // A notice: on standard error, so that standard output keeps the transfer's own lines.
    ::kiv_testing::CaptureFd stdoutCapture(1);
    ::kiv_testing::CaptureFd stderrCapture(2);
    // Done after the two descriptors are captured and before make(), which prints the notice.
    ASSERT_TRUE(KIVCLITerminalLogHandlerSetup());
    ::kiv_testing::KivpLogCapture log;
    const auto provider = make();
    // Taken down before the captures are read, so that nothing more is printed afterwards.
    KIVCLITerminalLogHandlerTeardown();
    const std::string printed = stderrCapture.finish();
    EXPECT_EQ(stdoutCapture.finish(), "");
    const NodeProperties& node = provider->getNodeProperties();
    EXPECT_TRUE(node.getAheadListing());
    EXPECT_EQ(node.getAheadListingExtensionType(), NodeProperties::AHEAD_LIST_EXT_TYPE::NONE);
    EXPECT_EQ(node.getAheadListingExtensionSize(), 0u);
    // The properties did not ask for this; it is switched on because the progress needs it.
    EXPECT_TRUE(node.isNotifyAckSeq());
    const char* notice = "'ahead-listing' will be performed in deepest way for kivsync's --progress2 option.";
    // Searched for and not compared as a whole, because the terminal log may print more around it.
    EXPECT_NE(printed.find(notice), std::string::npos) << printed;
    EXPECT_TRUE(log.contains(notice));
}

// Without the compatible logger the caller's choice passes through unchanged: type 3 is BYTES and
// 1 << 20 is 1048576.
TEST_F(TransferSpiTest, AheadListingOfThePropertiesWithoutTheLogger) {
    props_->setAheadListing(true);
    props_->setAheadListingExtension(3, 1 << 20);
    auto provider = make();
    EXPECT_EQ(provider->getNodeProperties().getAheadListingExtensionType(), NodeProperties::AHEAD_LIST_EXT_TYPE::BYTES);
    EXPECT_EQ(provider->getNodeProperties().getAheadListingExtensionSize(), 1u << 20);
    EXPECT_FALSE(provider->getNodeProperties().isNotifyAckSeq());

    // The type and size stay in the properties. The second provider must still report NONE and 0,
    // since an extension means nothing without the listing.
    props_->setAheadListing(false);
    provider = make();
    EXPECT_EQ(provider->getNodeProperties().getAheadListingExtensionType(), NodeProperties::AHEAD_LIST_EXT_TYPE::NONE);
    EXPECT_EQ(provider->getNodeProperties().getAheadListingExtensionSize(), 0u);
}

}  // namespace
