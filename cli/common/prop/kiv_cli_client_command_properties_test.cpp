#include "cli/common/prop/kiv_cli_client_command_properties.h"

#include <getopt.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/common/prop/kiv_cli_property_exception.h"
#include "foundation/rt/exceptions.h"
#include "testing/kiv_fork.h"

namespace {

using _kiv::_cli::_common::prop::KivCLIClientCommandProperties;
using _kiv::_cli::_common::prop::KivCLIPropertyException;

class Options : public KivCLIClientCommandProperties {
public:
    explicit Options(uint64_t features = 0) : KivCLIClientCommandProperties(features) {}
    void print(const std::string&) const override {}
    using KivCLIClientCommandProperties::_update;
};

using Option = std::pair<const char*, const char*>;

enum class Failure { NONE, ILLEGAL_ARGUMENT, NULL_POINTER, CODE_54 };

struct Case {
    const char* label;
    std::vector<Option> options;
    Failure failure;  // of the last option
    const char* message;  // expected text of an illegal-argument failure, or null
    std::function<bool(const Options&)> holds;
};

TEST(KivCLIClientCommandProperties, UpdateTable) {
    const std::vector<Case> cases = {
        {"two config-test count 2", {{"config-test", nullptr}, {"configtest", nullptr}}, Failure::NONE, nullptr,
         [](const Options& o) { return o.isConfigtest() && o.getConfigTestCount() == 2; }},
        {"help and version count without bound",
         {{"help", nullptr}, {"help", nullptr}, {"help", nullptr}, {"version", nullptr}}, Failure::NONE, nullptr,
         [](const Options& o) { return o.getHelpCount() == 3 && o.isVersion() && o.getVersionCount() == 1; }},
        {"system-info stops at 2",
         {{"system-info", nullptr}, {"system-info", nullptr}, {"system-info", nullptr}}, Failure::NONE, nullptr,
         [](const Options& o) { return o.getSystemInfo() == 2; }},
        {"ws then wss is secure", {{"ws", nullptr}, {"wss", nullptr}}, Failure::NONE, nullptr,
         [](const Options& o) { return o.isWebSocket() && !o.isWebSocketNoSecure(); }},
        {"wss then ws is plain", {{"wss", nullptr}, {"ws", nullptr}}, Failure::NONE, nullptr,
         [](const Options& o) { return o.isWebSocket() && o.isWebSocketNoSecure(); }},
        {"qwtp then its tuning", {{"qwtp", nullptr}, {"qwtp-cong", "F"}, {"qwtp-mss", "1400"}}, Failure::NONE,
         nullptr,
         [](const Options& o) {
             return o.hasQwtp() && !o.isQwtpBiPort() && o.getQwtpCongControl() != "" && o.getQwtpMss() == 1400;
         }},
        {"tuning then qwtp", {{"qwtp-cong", "F"}, {"qwtp", nullptr}}, Failure::ILLEGAL_ARGUMENT,
         "QwTP transport options already specified by --udp or --qwtp.", nullptr},
        {"udp then tuning", {{"udp", "9000:D:D:D:D"}, {"qwtp-mss", "1400"}}, Failure::ILLEGAL_ARGUMENT,
         "QwTP transport options already specified by --udp.",
         [](const Options& o) { return o.isQwtpBiPort() && o.getQwtpPort() == 9000 && o.getQwtpMss() == -1; }},
        {"qwtp then udp", {{"qwtp", nullptr}, {"udp", "9000:D:D:D:D"}}, Failure::ILLEGAL_ARGUMENT,
         "QwTP transport options already specified by --udp or --qwtp.",
         [](const Options& o) { return !o.isQwtpBiPort(); }},
        {"qwtp with a value", {{"qwtp", "x"}}, Failure::ILLEGAL_ARGUMENT, nullptr,
         [](const Options& o) { return !o.hasQwtp(); }},
        {"mcd 0", {{"mcd", "0"}}, Failure::ILLEGAL_ARGUMENT, nullptr,
         [](const Options& o) { return o.getMultipleConnectionDegree() == -1; }},
        {"mcd 65536", {{"mcd", "65536"}}, Failure::ILLEGAL_ARGUMENT, nullptr, nullptr},
        {"mcd 65535", {{"mcd", "65535"}}, Failure::NONE, nullptr,
         [](const Options& o) { return o.getMultipleConnectionDegree() == 65535; }},
        {"run-time-limit -1", {{"run-time-limit", "-1"}}, Failure::NONE, nullptr,
         [](const Options& o) { return o.getRuntimeLimit() == -1; }},
        {"run-time-limit -2", {{"run-time-limit", "-2"}}, Failure::ILLEGAL_ARGUMENT, nullptr,
         [](const Options& o) { return o.getRuntimeLimit() == -1; }},
        {"run-time-limit abc", {{"run-time-limit", "abc"}}, Failure::ILLEGAL_ARGUMENT,
         "--run-time-limit=abc: not a number from -1 to 2147483647",
         [](const Options& o) { return o.getRuntimeLimit() == -1; }},
        {"mcd 2x", {{"mcd", "2x"}}, Failure::ILLEGAL_ARGUMENT, "--mcd=2x: not a number from 1 to 65535",
         [](const Options& o) { return o.getMultipleConnectionDegree() == -1; }},
        {"fio-async-get-events-timeo soon", {{"fio-async-get-events-timeo", "soon"}}, Failure::ILLEGAL_ARGUMENT,
         nullptr, nullptr},
        {"fio-direct-align 4KB", {{"fio-direct-align", "4KB"}}, Failure::NONE, nullptr,
         [](const Options& o) {
             return o.getFileIODirectAlignmentLocal() == 4096 && o.getFileIODirectAlignmentRemote() == 4096;
         }},
        {"fio-direct-align-remote only", {{"fio-direct-align-remote", "512"}}, Failure::NONE, nullptr,
         [](const Options& o) {
             return o.getFileIODirectAlignmentLocal() == 0 && o.getFileIODirectAlignmentRemote() == 512;
         }},
        {"fio-direct-align 5GB", {{"fio-direct-align", "5GB"}}, Failure::CODE_54, nullptr,
         [](const Options& o) { return o.getFileIODirectAlignmentLocal() == 0; }},
        {"fio-direct-threshold 0", {{"fio-direct-threshold", "x"}}, Failure::CODE_54, nullptr,
         [](const Options& o) { return o.getFileIODirectThreshold() == 1073741824; }},
        {"ahead-listing-depth max", {{"ahead-listing-depth", "MAX"}}, Failure::NONE, nullptr,
         [](const Options& o) {
             return o.getAheadListingExtensionType() == 0 && o.getAheadListingExtensionSize() == 0;
         }},
        {"ahead-listing-depth 1000", {{"ahead-listing-depth", "1000"}}, Failure::NONE, nullptr,
         [](const Options& o) {
             return o.getAheadListingExtensionType() == 1 && o.getAheadListingExtensionSize() == 1000;
         }},
        {"ahead-listing-depth 10Gbit", {{"ahead-listing-depth", "10Gbit"}}, Failure::NONE, nullptr,
         [](const Options& o) {
             return o.getAheadListingExtensionType() == 2 && o.getAheadListingExtensionSize() == 10000000000ULL;
         }},
        {"ahead-listing-depth 2GB", {{"ahead-listing-depth", "2GB"}}, Failure::NONE, nullptr,
         [](const Options& o) {
             return o.getAheadListingExtensionType() == 3 && o.getAheadListingExtensionSize() == 2147483648ULL;
         }},
        {"ahead-listing-depth 5XB", {{"ahead-listing-depth", "5XB"}}, Failure::CODE_54, nullptr,
         [](const Options& o) {
             return o.getAheadListingExtensionType() == 2 && o.getAheadListingExtensionSize() == 200000000000ULL;
         }},
        {"progress-speed 1ms", {{"progress-speed-allow-short-time", "1ms"}}, Failure::NONE, nullptr,
         [](const Options& o) { return o.getProgressSpeedAllowShortTime() == 1000; }},
        {"progress-speed 0", {{"progress-speed-allow-short-time", "0"}}, Failure::ILLEGAL_ARGUMENT, nullptr,
         [](const Options& o) { return o.getProgressSpeedAllowShortTime() == 100; }},
        {"progress-speed 101ms", {{"progress-speed-allow-short-time", "101ms"}}, Failure::ILLEGAL_ARGUMENT, nullptr,
         nullptr},
        {"fio-fallocate kept as typed", {{"fio-fallocate", "NONE"}}, Failure::NONE, nullptr,
         [](const Options& o) { return o.getFileIOFallocate() == "NONE"; }},
        {"fio-fallocate unknown", {{"fio-fallocate", "fast"}}, Failure::ILLEGAL_ARGUMENT, nullptr,
         [](const Options& o) { return o.getFileIOFallocate() == "native"; }},
        {"fio-direct-malloc any case", {{"fio-direct-malloc", "POSIX"}}, Failure::NONE, nullptr,
         [](const Options& o) { return o.getFileIODirectMalloc() == "POSIX"; }},
        {"fio-async-max-events -2", {{"fio-async-max-events", "-2"}}, Failure::ILLEGAL_ARGUMENT, nullptr,
         [](const Options& o) { return o.getFileIOAsyncMaxEvents() == 32; }},
        {"null value raises before change", {{"user", nullptr}}, Failure::NULL_POINTER, nullptr,
         [](const Options& o) { return !o.hasUsername(); }},
        {"kiv-out empty is kept", {{"kiv-out", ""}}, Failure::NONE, nullptr,
         [](const Options& o) { return o.getKivOut().empty(); }},
        {"aliases share one property", {{"log-file", "a"}, {"kiv-diag", "b"}, {"configfile", "c"}}, Failure::NONE,
         nullptr,
         [](const Options& o) { return o.getLogfile() == "b" && o.hasConfigfile() && o.getConfigfile() == "c"; }},
        {"access-hash", {{"access-hash", "h1"}}, Failure::NONE, nullptr,
         [](const Options& o) { return o.hasAccessHash() && o.getAccessHash() == "h1"; }},
        {"values before a failure stay", {{"tcp", nullptr}, {"user", "u"}, {"mcd", "0"}}, Failure::ILLEGAL_ARGUMENT,
         nullptr, [](const Options& o) { return o.getTcp() && o.getUsername() == "u"; }},
        {"config-option keeps order", {{"config-option", "A 1"}, {"config-option", "B 2"}}, Failure::NONE, nullptr,
         [](const Options& o) {
             return o.getConfigOptions() == std::list<std::string>{"A 1", "B 2"};
         }},
        {"multi-run", {{"multi-run", "/tmp/r:THRU"}}, Failure::NONE, nullptr,
         [](const Options& o) {
             return o.getMultiRunRecordPath() == "/tmp/r" && o.isMultiRunOutputSwitchThroughOnApplicationLogging();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Options options;
        for (size_t i = 0; i + 1 < c.options.size(); ++i) {
            ASSERT_TRUE(options._update(c.options[i].first, c.options[i].second));
        }
        const Option& last = c.options.back();
        switch (c.failure) {
            case Failure::NONE:
                EXPECT_TRUE(options._update(last.first, last.second));
                break;
            case Failure::ILLEGAL_ARGUMENT:
                try {
                    options._update(last.first, last.second);
                    ADD_FAILURE() << "no failure";
                } catch (const KivCLIPropertyException&) {
                    ADD_FAILURE() << "property error instead of an illegal argument";
                } catch (const luzo::_rt::LuzoIllegalArgumentException& e) {
                    if (c.message != nullptr) {
                        EXPECT_EQ(e.getMessage(), c.message);
                    }
                }
                break;
            case Failure::NULL_POINTER:
                EXPECT_THROW(options._update(last.first, last.second), luzo::_rt::LuzoNullPointerException);
                break;
            case Failure::CODE_54:
                try {
                    options._update(last.first, last.second);
                    ADD_FAILURE() << "no failure";
                } catch (const KivCLIPropertyException& e) {
                    EXPECT_EQ(e.getErrorCode(), 54);
                }
                break;
        }
        if (c.holds) {
            EXPECT_TRUE(c.holds(options));
        }
    }
}

TEST(KivCLIClientCommandProperties, UnknownNameChangesNothing) {
    Options options;
    EXPECT_FALSE(options._update("verbose", "x"));
    EXPECT_FALSE(options._update("Help", nullptr));  // names compare exactly
    EXPECT_EQ(options.getHelpCount(), 0);
}

TEST(KivCLIClientCommandProperties, AbsentValuesAndIllegalStates) {
    Options options;
    EXPECT_EQ(options.getRunHostBenchmarkCategories(), "all");
    EXPECT_EQ(options.getIdentSelect(), "");
    EXPECT_EQ(options.getQwtpCongControl(), "");
    EXPECT_EQ(options.getQwtpSendingBufferSize(), 104857600);
    EXPECT_EQ(options.getQwtpReceivingBufferSize(), 209715200);
    EXPECT_EQ(options.getFileIOFallocateUnit(), 2684354560LL);
    EXPECT_EQ(options.getAheadListingExtensionType(), 2);
    EXPECT_THROW(options.getQwtpPort(), luzo::_rt::LuzoIllegalStateException);
    EXPECT_THROW(options.getUsername(), luzo::_rt::LuzoIllegalStateException);
    EXPECT_THROW(options.getPassword(), luzo::_rt::LuzoIllegalStateException);
    EXPECT_THROW(options.getConfigfile(), luzo::_rt::LuzoIllegalStateException);
    EXPECT_THROW(options.hasMultiRunRecordPath(), luzo::_rt::LuzoIllegalStateException);
    EXPECT_THROW(options.getRemoteOperationCallHostname(), luzo::_rt::LuzoIllegalStateException);
    ASSERT_TRUE(options._update("qwtp", nullptr));
    EXPECT_THROW(options.getQwtpPort(), luzo::_rt::LuzoIllegalStateException);
}

TEST(KivCLIClientCommandProperties, FeatureMaskAndOptionNames) {
    EXPECT_TRUE(Options(KivCLIClientCommandProperties::FEATURE_MCD_).supportsMultipleConnectionDegree());
    EXPECT_FALSE(Options(KivCLIClientCommandProperties::FEATURE_AHEAD_LISTING_).supportsMultipleConnectionDegree());
    const auto names = KivCLIClientCommandProperties::getOptionNames();
    ASSERT_EQ(names.size(), 36u);
    EXPECT_EQ(names.front(), "help");
    EXPECT_EQ(names.back(), "no-earlier-serv-compat");
}

TEST(KivCLIClientCommandProperties, LongOptionTable) {
    const struct option table[] = {{"help", no_argument, nullptr, 'h'},
                                   {"version", no_argument, nullptr, 'V'},
                                   {"user", required_argument, nullptr, 0},
                                   {nullptr, 0, nullptr, 0}};
    EXPECT_STREQ(KivCLIClientCommandProperties::findLongOptName(table, 'V'), "version");
    EXPECT_STREQ(KivCLIClientCommandProperties::findLongOptName(table, 0), "user");
    EXPECT_EQ(KivCLIClientCommandProperties::findLongOptName(table, 'x'), nullptr);
    EXPECT_STREQ(KivCLIClientCommandProperties::findLongOptNameByIndex(table, 2), "user");
    EXPECT_EQ(KivCLIClientCommandProperties::findLongOptNameByIndex(table, 3), nullptr);
    EXPECT_EQ(KivCLIClientCommandProperties::findLongOptNameByIndex(table, 10), nullptr);
}

// The environment is read once per process, so each case runs in a child.
TEST(KivCLIClientCommandProperties, DefaultPort) {
    struct PortCase {
        std::vector<Option> environment;
        std::vector<Option> options;
        uint16_t port;
    };
    const std::vector<PortCase> cases = {
        {{}, {}, 874},
        {{{"KIV_PROTO", "qwtp"}}, {}, 65520},
        {{}, {{"ws", nullptr}}, 80},
        {{{"KIV_WS_PORT", "8080"}}, {{"ws", nullptr}}, 8080},
        {{}, {{"wss", nullptr}}, 443},
        {{}, {{"udp", "9000:D:D:D:D"}}, 884},
        {{}, {{"qwtp", nullptr}}, 65520},
        {{{"KIV_PROTO", "qwtp"}}, {{"tcp", nullptr}}, 874},
    };
    for (const PortCase& c : cases) {
        const int status = kiv_testing::runInChild([&] {
            for (const char* name : {"KIV_PROTO", "KIV_PORT", "KIV_TCP_PORT", "KIV_QWTP_PORT", "KIV_WSS_PORT",
                                     "KIV_WS_PORT"}) {
                ::unsetenv(name);
            }
            for (const auto& [name, value] : c.environment) ::setenv(name, value, 1);
            Options options;
            for (const auto& [name, value] : c.options) options._update(name, value);
            return options.getDefaultPort() == c.port ? 0 : 1;
        });
        EXPECT_EQ(status, 0) << "expected port " << c.port;
    }
}

}  // namespace
