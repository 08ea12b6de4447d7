#include "library/spi/kiv_spi_utility.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "library/command/kiv_transfer_command_properties.h"
#include "library/spi/kiv_record_context.h"
#include "library/spi/kiv_scripted_point_test.h"
#include "node/kivn_initiator_transfer_properties.h"
#include "protocol/messages/kivp_exception.h"
#include "protocol/session/kivn_exception.h"
#include "protocol/session/records/kivd_exception.h"
#include "runtime/log/kiv_log.h"
#include "testing/kivp_log_capture.h"
#include "testing/temp_dir.h"

namespace {

using ::kiv::_spi::KivRecordContextImpl;
using ::kiv::_spi::KivSpiUtility;

TEST(KivSpiUtilityTest, ExitCodeOfEveryReason) {
    const struct {
        uint16_t reason;
        uint8_t exitCode;
    } cases[] = {
        {0x0000, 0},  {0x9004, 72}, {0x9008, 72}, {0x9009, 79}, {0x900A, 79}, {0xBFF8, 79}, {0xBFFA, 79},
        {0x9FFD, 99}, {0x9FFE, 99}, {0xB001, 71}, {0xB002, 71}, {0xBFFB, 91}, {0xBFFC, 73}, {0xBFF9, 90},
        {0xFFFD, 90}, {0xA013, 90}, {0xAFFF, 90}, {0x0001, 90},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KivSpiUtility::toExitCode(c.reason), c.exitCode) << std::hex << c.reason;
    }
    EXPECT_TRUE(KivSpiUtility::isIOErrorReason(0xB002));
    EXPECT_TRUE(KivSpiUtility::isIOErrorReason(0xBFFC));
    EXPECT_FALSE(KivSpiUtility::isIOErrorReason(0xB001));
}

TEST(KivSpiUtilityTest, ReasonTexts) {
    const struct {
        uint16_t reason;
        const char* text;
    } cases[] = {
        {0x9004, "Authentication is required."},
        {0x9FFD, "Application was aborted."},
        {0xA019, "Cannot write through dangling symlink."},
        {0xB001, "Connecting to a remote server was failed."},
        {0xB002, "Connecting to a remote server was failed."},
        {0xBFFA, "Protocol version is incompatible with the server."},
    };
    for (const auto& c : cases) {
        ::kiv_testing::KivpLogCapture log;
        KivSpiUtility::logReason(c.reason);
        EXPECT_TRUE(log.contains(c.text)) << std::hex << c.reason;
    }
    ::kiv_testing::KivpLogCapture log;
    KivSpiUtility::logReason(0xA013);
    KivSpiUtility::logReason(0);
    EXPECT_TRUE(log.taken().empty());
}

TEST(KivSpiUtilityTest, MethodNamesByNumber) {
    EXPECT_STREQ(KivSpiUtility::toCryptMethod(0), "PLAIN");
    EXPECT_STREQ(KivSpiUtility::toCryptMethod(1), "AES256/CBC");
    EXPECT_STREQ(KivSpiUtility::toCryptMethod(10), "AES256/CTR/HMAC");
    EXPECT_STREQ(KivSpiUtility::toCryptMethod(21), "AES192/GCM");
    EXPECT_STREQ(KivSpiUtility::toDigestMethod(0), "NONE");
    EXPECT_STREQ(KivSpiUtility::toDigestMethod(2), "SHA160");
    EXPECT_STREQ(KivSpiUtility::toDigestMethod(12), "XXH32");
    for (int bad : {22, -1}) {
        EXPECT_THROW(KivSpiUtility::toCryptMethod(bad), ::luzo::_rt::LuzoIllegalArgumentException) << bad;
    }
    for (int bad : {13, -1}) {
        EXPECT_THROW(KivSpiUtility::toDigestMethod(bad), ::luzo::_rt::LuzoIllegalArgumentException) << bad;
    }
}

TEST(KivSpiUtilityTest, PathDescriptions) {
    EXPECT_EQ(KivSpiUtility::getPathDescription("", 874, "/data/x"), "/data/x");
    EXPECT_EQ(KivSpiUtility::getPathDescription("", 874, ""), "");
    EXPECT_EQ(KivSpiUtility::getPathDescription("host", 874, ""), "host:874");
    EXPECT_EQ(KivSpiUtility::getPathDescription("host", 65520, "/d"), "host:65520:/d");
}

TEST(KivSpiUtilityTest, ReasonOfANodeFailure) {
    {
        const ::_kiv::proto::KivpException cause("test", __LINE__, "denied", 0x9008);
        const ::_kiv::node::KivnException failure("test", __LINE__, "login", &cause);
        ::kiv_testing::KivpLogCapture log;
        EXPECT_EQ(KivSpiUtility::toReason(failure), 0x9008);
        EXPECT_TRUE(log.contains("Authentication was failed. "));
    }
    {
        const ::_kiv::driver::KivdException cause("test", __LINE__, "gone", 0xA001);
        const ::_kiv::node::KivnException failure("test", __LINE__, "run", &cause);
        EXPECT_EQ(KivSpiUtility::toReason(failure), 0xA001);
    }
    {
        // A cause without a reason, no cause, or a cause of another class: the set-up failed.
        const ::_kiv::proto::KivpException noReason("test", __LINE__, "zero", 0);
        const ::luzo::_rt::LuzoIllegalStateException other("test", __LINE__);
        const ::_kiv::node::KivnException failures[] = {
            ::_kiv::node::KivnException("test", __LINE__, "a", &noReason),
            ::_kiv::node::KivnException("test", __LINE__, "b"),
            ::_kiv::node::KivnException("test", __LINE__, "c", &other),
        };
        for (const auto& failure : failures) {
            ::kiv_testing::KivpLogCapture log;
            EXPECT_EQ(KivSpiUtility::toReason(failure), 0xBFFB) << failure.what();
            EXPECT_TRUE(log.contains("Building a point was failed. ")) << failure.what();
        }
    }
}

TEST(KivSpiUtilityTest, ReasonOfAPoint) {
    EXPECT_EQ(KivSpiUtility::toReason(nullptr, 0xFFFF), 0xFFFF);

    ::kiv_testing::PointScript ended;
    ended.reason = 0x9FFE;
    ::kiv_testing::ScriptedPoint withReason(ended, nullptr, nullptr);
    withReason.execute();
    EXPECT_EQ(KivSpiUtility::toReason(&withReason, 0xFFFF), 0x9FFE);
    EXPECT_EQ(withReason.aborts(), 0);

    ::kiv_testing::ScriptedPoint withoutReason(::kiv_testing::PointScript(), nullptr, nullptr);
    EXPECT_EQ(KivSpiUtility::toReason(&withoutReason, 0xFFFF), 0xFFFF);
    EXPECT_EQ(withoutReason.aborts(), 1);
    EXPECT_EQ(withoutReason.abortReason(), 0xFFFF);
}

class KivSpiRecordTest : public ::kiv_testing::TempDirTest {
protected:
    void TearDown() override {
        KIVLogEnableOutput(0);
        KivRecordContextImpl::resetIdentifierSeam();
    }
};

TEST_F(KivSpiRecordTest, FinalLineOfTheRun) {
    const std::string out = tmp.file("final.out");
    const std::unique_ptr<KivRecordContextImpl> context(
        KivRecordContextImpl::createInstanceSingleRun("", false, false, 0, true, out, false));
    ::_kiv::node::KivnInitiatorTransferProperties node;
    KivSpiUtility::setupRecordContext(context.get(), node);
    KivSpiUtility::recordOnFinished(context.get(), 0x900A, 79);
    KivSpiUtility::recordOnFinished(context.get(), 0x2A, 90);
    EXPECT_EQ(::kiv_testing::TempDir::read(out), "EXIT 79 REASON 900A\nEXIT 90 REASON 002A\n");
    EXPECT_NO_THROW(KivSpiUtility::recordOnFinished(nullptr, 0, 0));
}

TEST_F(KivSpiRecordTest, MultiRunRecordGoesIntoACreatedRelativeDirectory) {
    KivRecordContextImpl::setIdentifierSeam([](const std::string&) { return std::string("kiv.mr.test"); },
                                            [](unsigned) {});
    const std::string relative = "kiv-spi-record-" + std::to_string(::getpid());
    const std::unique_ptr<KivRecordContextImpl> context(
        KivRecordContextImpl::createInstance(true, relative + "/deeper", "FULL", "", false, false, 3, true, "", true));
    ::_kiv::node::KivnInitiatorTransferProperties node;
    ::kiv_testing::KivpLogCapture log;
    KivSpiUtility::setupRecordContext(context.get(), node);
    KivSpiUtility::recordOnFinished(context.get(), 0, 0);

    EXPECT_TRUE(node.isMultiRun());
    EXPECT_EQ(node.getMultiRunIdentifier(), "kiv.mr.test");
    EXPECT_EQ(node.getStatisticsLogPath(), relative + "/deeper");
    EXPECT_TRUE(node.isStatisticsLogApplication());
    EXPECT_TRUE(node.isStatisticsLogTransport());
    EXPECT_EQ(node.getStatisticsLogTransportAmountOfCache(), 3u);
    EXPECT_FALSE(node.isOutputLogging());
    EXPECT_EQ(node.getOutputLogHandler(), context->getOutputLogHandler());
    EXPECT_TRUE(log.contains("Recording on multi-running is configured (ID=kiv.mr.test, dir=" + relative +
                             "/deeper, out=ATR)."));
    const std::string written = ::kiv_testing::TempDir::read(relative + "/deeper/kiv.mr.test.out");
    EXPECT_NE(written.find("EXIT 0 REASON 0000"), std::string::npos) << written;

    // A second run over the same context would write to the same record: refused.
    ::_kiv::node::KivnInitiatorTransferProperties again;
    EXPECT_THROW(KivSpiUtility::setupRecordContext(context.get(), again), ::luzo::_rt::LuzoIllegalStateException);
    std::error_code ignored;
    std::filesystem::remove_all(relative, ignored);
}

TEST_F(KivSpiRecordTest, ChoosingTheContext) {
    KivRecordContextImpl* inUse = nullptr;
    KivRecordContextImpl* own = nullptr;
    EXPECT_THROW(KivSpiUtility::ensureRecordContext(nullptr, "", false, false, 0, false, "", false, nullptr, &own),
                 ::luzo::_rt::LuzoNullPointerException);

    KivSpiUtility::ensureRecordContext(nullptr, "/stats", true, false, 5, true, "/out", true, &inUse, &own);
    const std::unique_ptr<KivRecordContextImpl> made(own);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(inUse, own);
    EXPECT_EQ(own->getRecordPath(), "/stats");
    EXPECT_TRUE(own->isOutputLoggingWithTimestamp());

    KivRecordContextImpl* ownAgain = nullptr;
    KivSpiUtility::ensureRecordContext(made.get(), "", false, false, 0, false, "", false, &inUse, &ownAgain);
    EXPECT_EQ(inUse, made.get());
    EXPECT_EQ(ownAgain, nullptr);

    class Foreign : public ::kiv::KivRecordContext {
    public:
        bool isMultiRun() const override { return false; }
        const std::string& getMultiRunIdentifier() const override { return text_; }
        const std::string& getMultiRunOutputSwitch() const override { return text_; }
        const std::string& getRecordPath() const override { return text_; }
        bool isStatApplicationOn() const override { return false; }
        bool isStatTransportOn() const override { return false; }
        uint32_t getStatTransportAmountOfCache() const override { return 0; }
        bool isOutputLoggingOn() const override { return false; }
        const std::string& getOutputLoggingPath() const override { return text_; }
        bool isOutputLoggingWithTimestamp() const override { return false; }

    private:
        std::string text_;
    } foreign;
    EXPECT_THROW(KivSpiUtility::ensureRecordContext(&foreign, "", false, false, 0, false, "", false, &inUse, &ownAgain),
                 ::luzo::_rt::LuzoIllegalArgumentException);
}

TEST(KivSpiUtilityTest, ListsOfTheCommandReachTheNode) {
    std::unique_ptr<::kiv::command::KivTransferCommandProperties> props(
        ::kiv::command::KivTransferCommandProperties::createInstance());
    props->addPrivateKeyFile("/k1");
    props->addPrivateKeyFile("/k2");
    props->addEnvironmentVariableModifier(1, true, "LANG", "C");
    props->addUNCAuthenticationRequest("\\\\srv\\share", "user", "secret", 3);
    ::_kiv::node::KivnInitiatorTransferProperties node;
    KivSpiUtility::setupPrivateKeyFiles(*props, node);
    KivSpiUtility::setupEnvironmentVariableModifiers(*props, node);
    KivSpiUtility::setupUNCAuthenticationRequests(*props, node);

    EXPECT_EQ(node.getPrivateKeyFiles(), (std::vector<std::string> {"/k1", "/k2"}));
    node.resetEnvironmentVariableModifierIterator();
    ASSERT_TRUE(node.hasNextEnvironmentVariableModifier());
    uint8_t kind = 0;
    bool overwrite = false;
    std::string name;
    std::string value;
    node.nextEnvironmentVariableModifier(kind, overwrite, name, value);
    EXPECT_EQ(kind, 1);
    EXPECT_TRUE(overwrite);
    EXPECT_EQ(name, "LANG");
    EXPECT_EQ(value, "C");
    node.resetUNCAuthenticationRequestIterator();
    ASSERT_TRUE(node.hasNextUNCAuthenticationRequest());
    std::string path;
    std::string user;
    std::string secret;
    uint32_t flags = 0;
    node.nextUNCAuthenticationRequest(path, user, secret, flags);
    EXPECT_EQ(user, "user");
    EXPECT_EQ(secret, "secret");
    EXPECT_EQ(flags, 3u);
}

}  // namespace
