#include "driver/kivd_properties.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "protocol/session/kivp_session_properties.h"
#include "protocol/session/records/kivn_properties.h"
#include "protocol/session/records/kivn_responder_properties.h"
#include "testing/driver/_session/kivd_session_test_support.h"
#include "testing/kivp_log_capture.h"
#include "testing/temp_dir.h"

namespace {

using _kiv::driver::KivdProperties;
using _kiv::proto::KivpSessionProperties;

class TestProperties : public KivdProperties {
public:
    using KivdProperties::_prepareCallbackResources;
    using KivdProperties::_roundBlockSizes;
    using KivdProperties::_setBlockSizes;
    using KivdProperties::_setup;
};

std::vector<std::string> roundingLines(const kiv_testing::KivpLogCapture& capture) {
    std::vector<std::string> lines;
    for (const std::string& line : capture.taken()) {
        if (line.rfind("Rounding ", 0) == 0) {
            lines.push_back(line);
        }
    }
    return lines;
}

TEST(KivdProperties, BlockSizesAreRoundedToTheBufferThenToTheirMaximum) {
    struct Case {
        const char* name;
        uint64_t buffer, initialHeader, initialContent, maximumHeader, maximumContent;
        uint64_t roundedInitialHeader, roundedInitialContent, roundedMaximumHeader, roundedMaximumContent;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {"content over the buffer",
         65536, 1024, 131072, 2048, 1048576, 1024, 65536, 2048, 65536,
         {"Rounding the initial content block size (131072 bytes) to 65536 bytes of the buffer size.",
          "Rounding the maximum content block size (1048576 bytes) to 65536 bytes of the buffer size."}},
        {"initial header over its maximum",
         1048576, 524288, 4096, 262144, 1048576, 262144, 4096, 262144, 1048576,
         {"Rounding the initial header block size (524288 bytes) to 262144 bytes of the maximum header block size."}},
        {"everything over the buffer, initial content over its maximum after that",
         1000, 5000, 9000, 3000, 8000, 1000, 1000, 1000, 1000,
         {"Rounding the initial content block size (9000 bytes) to 1000 bytes of the buffer size.",
          "Rounding the maximum content block size (8000 bytes) to 1000 bytes of the buffer size.",
          "Rounding the initial header block size (5000 bytes) to 1000 bytes of the buffer size.",
          "Rounding the maximum header block size (3000 bytes) to 1000 bytes of the buffer size."}},
        {"initial content over its maximum within the buffer",
         65536, 100, 4096, 200, 1024, 100, 1024, 200, 1024,
         {"Rounding the initial content block size (4096 bytes) to 1024 bytes of the maximum content block size."}},
        {"all in order", 65536, 512, 1024, 1024, 65536, 512, 1024, 1024, 65536, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kiv_testing::KivpLogCapture capture;
        TestProperties p;
        p._setBlockSizes(c.initialHeader, c.initialContent, c.maximumHeader, c.maximumContent);
        p._roundBlockSizes(c.buffer);
        EXPECT_EQ(p.getInitialHeaderBlockSize(), c.roundedInitialHeader);
        EXPECT_EQ(p.getInitialContentBlockSize(), c.roundedInitialContent);
        EXPECT_EQ(p.getMaximumHeaderBlockSize(), c.roundedMaximumHeader);
        EXPECT_EQ(p.getMaximumContentBlockSize(), c.roundedMaximumContent);
        EXPECT_EQ(roundingLines(capture), c.lines);
    }
}

class KivdPropertiesSetupTest : public kiv_testing::TempDirTest {};

TEST_F(KivdPropertiesSetupTest, TakesNodeAndSessionSettingsAndRoundsToTheSessionBuffer) {
    _kiv::node::KivnProperties node;
    node.setInitialHeaderBlockSize(4096);
    node.setInitialContentBlockSize(131072);
    node.setMaximumHeaderBlockSize(8192);
    node.setMaximumContentBlockSize(1048576);
    node.setMaximumNumberOfFilesOnce(64);
    node.setUseFileLock(true);
    node.setFileLockRetries(3);
    node.setFileLockRetryInterval(250);
    node.setAtomicLikeSaving(true, false, ".pre", ".suf", 0, 9, "/tmp/t", "/tmp/p", 1 << 20, true, false, true);
    int outputHandler = 0;
    node.setOutputLogHandler(&outputHandler);

    KivpSessionProperties session;
    session.setBufferSize(65536);
    kivd_test::TestOperationHandler handler(false, 5, 3, true, &session, nullptr, nullptr,
                                            _kiv::node::KivnResponderProperties());
    kivd_test::TestSessionDriver driver(&session, &handler);
    driver.usingSessionSecurity = true;

    kiv_testing::KivpLogCapture capture;
    TestProperties p;
    p._setup(&driver, node, nullptr);
    EXPECT_EQ(p.getInitialHeaderBlockSize(), 4096U);
    EXPECT_EQ(p.getInitialContentBlockSize(), 65536U);
    EXPECT_EQ(p.getMaximumHeaderBlockSize(), 8192U);
    EXPECT_EQ(p.getMaximumContentBlockSize(), 65536U);
    EXPECT_EQ(p.getMaximumNumberOfFilesOnce(), 64U);
    EXPECT_TRUE(p.isAvailableForInteraction());
    EXPECT_TRUE(p.useFileLock());
    EXPECT_EQ(p.getFileLocksRetries(), 3);
    EXPECT_EQ(p.getFileLocksRetryInterval(), 250);
    EXPECT_TRUE(p.useAtomicLikeSaving());
    EXPECT_EQ(p.getAtomicLikeSavingPrefix(), ".pre");
    EXPECT_EQ(p.getAtomicLikeSavingSuffix(), ".suf");
    EXPECT_EQ(p.getAtomicLikeSavingRandomPrefixLength(), 6);  // 0 means the default
    EXPECT_EQ(p.getAtomicLikeSavingRandomSuffixLength(), 9);
    EXPECT_EQ(p.getAtomicLikeSavingTemporaryDirectory(), "/tmp/t");
    EXPECT_EQ(p.getAtomicLikeSavingPartialDirectory(), "/tmp/p");
    EXPECT_EQ(p.getAtomicLikeSavingThreshold(), 1 << 20);
    EXPECT_TRUE(p.getAtomicLikeSavingKeepOnAbort());
    EXPECT_FALSE(p.getAtomicLikeSavingKeepOnPartialDirectory());
    EXPECT_TRUE(p.isAtomicLikeSavingRejectOverwriteRequest());
    EXPECT_TRUE(p.isUsingSessionSecurity());
    EXPECT_FALSE(p.isUsingPrivilegeSeparation());
    EXPECT_EQ(static_cast<void*>(p.getOutputLogHandler()), static_cast<void*>(&outputHandler));
    EXPECT_EQ(p.getCallbackScriptParameterOutputLogHandler(), nullptr);
    EXPECT_EQ(roundingLines(capture).size(), 2U);
    EXPECT_TRUE(capture.contains("update_als 1, prefix=.pre(6), suffix=.suf(9), temp_dir=/tmp/t, part_dir=/tmp/p, "
                                 "threshold=1048576, keep_on_abort=1, keep_on_part_dir=0, reject_ow_req=1."));
    EXPECT_TRUE(capture.contains("setup init_block=4096/65536, max_block=8192/65536, max_num_files=64, "
                                 "avail_interaction=1, outlog_handler="));
}

TEST_F(KivdPropertiesSetupTest, CallbackScriptGivesItsLogHandlersAndANullDriverIsRefused) {
    KivpSessionProperties session;
    session.setBufferSize(65536);
    session.setCallbackScript(true, "/bin/true", tmp.path(), false, false, false);
    kivd_test::TestOperationHandler handler(false, 5, 3, true, &session, nullptr, nullptr,
                                            _kiv::node::KivnResponderProperties());
    kivd_test::TestSessionDriver driver(&session, &handler);

    TestProperties p;
    EXPECT_THROW(p._setup(nullptr, _kiv::node::KivnProperties(), nullptr), luzo::_rt::LuzoNullPointerException);
    EXPECT_THROW(p._prepareCallbackResources(nullptr), luzo::_rt::LuzoNullPointerException);
    EXPECT_EQ(p.getAtomicLikeSavingRandomPrefixLength(), 0);  // nothing stored

    p._prepareCallbackResources(&driver);
    ASSERT_NE(p.getCallbackScriptParameterOutputLogHandler(), nullptr);
    EXPECT_EQ(p.getCallbackScriptParameterOutputLogHandler(), driver.getCallbackScriptParameterOutputLogHandler());
    EXPECT_EQ(p.getCallbackScriptOutputOutputLogHandler(), driver.getCallbackScriptOutputOutputLogHandler());
}

}  // namespace
