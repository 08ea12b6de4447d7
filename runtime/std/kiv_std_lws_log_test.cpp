#include "runtime/std/kiv_std_lws_log.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/log_recorder_test.h"

namespace {

using kiv_runtime_testing::LogRecorder;

TEST(KivStdLwsLogTest, LinesAreLetteredTrimmedAndLevelled) {
    struct Case {
        int level;
        const char* line;
        int loggedAt;  // -1: not logged
        const char* expected;
    } cases[] = {
        {4, "notice\r\n", LUZO_LOG_LEVEL_DEBUG, "[lws] N:notice"},
        {1, "bad\n", LUZO_LOG_LEVEL_ERR, "[lws] E:bad"},
        {2, "careful", LUZO_LOG_LEVEL_WARN, "[lws] W:careful"},
        {8, "info\n\n", LUZO_LOG_LEVEL_TRACE, "[lws] I:info"},
        {16, "debug", LUZO_LOG_LEVEL_TRACE, "[lws] D:debug"},
        {1024, "user", LUZO_LOG_LEVEL_DEBUG, "[lws] U:user"},
        {32, "parser\r\n", -1, nullptr},
        {4, "", -1, nullptr},
    };
    for (const Case& c : cases) {
        LogRecorder log;
        _kiv_std_lws_log_emit_callback(c.level, c.line);
        const auto lines = log.lines();
        if (c.loggedAt < 0) {
            EXPECT_TRUE(lines.empty()) << c.level;
            continue;
        }
        ASSERT_EQ(lines.size(), 1u) << c.level;
        EXPECT_EQ(lines[0].level, c.loggedAt);
        EXPECT_EQ(lines[0].component, "_kiv::_std::websock");
        EXPECT_EQ(lines[0].message, c.expected);
    }
    LogRecorder log;
    _kiv_std_lws_log_emit_callback(4, nullptr);
    EXPECT_TRUE(log.lines().empty());
}

TEST(KivStdLwsLogTest, LongLinesGoThroughAHeapBuffer) {
    for (size_t length : {2040u, 2041u, 5000u}) {
        LogRecorder log;
        const std::string line(length, 'x');
        _kiv_std_lws_log_emit_callback(1, (line + "\r\n").c_str());
        const auto lines = log.lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].message.rfind("[lws] E:xxx", 0), 0u);
        EXPECT_EQ(lines[0].message.find('\r'), std::string::npos);
    }
}

}  // namespace
