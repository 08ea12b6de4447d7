#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cli/common/prop/kiv_cli_client_command_properties.h"
#include "testing/capture_output.h"

namespace {

using _kiv::_cli::_common::prop::KivCLIClientCommandProperties;
using Option = std::pair<const char*, const char*>;

// The option classes of the programs, one per feature mask: a single-operation program offers
// none of the synchroniser's options; a copy program offers mcd only; the synchroniser offers
// all three and labels its statistics log itself.
class SingleOperationOptions : public KivCLIClientCommandProperties {
public:
    SingleOperationOptions() : KivCLIClientCommandProperties(0) {}
    void print(const std::string& applicationLogPath) const override { _print(applicationLogPath); }
    using KivCLIClientCommandProperties::_update;
};

class McdOptions : public KivCLIClientCommandProperties {
public:
    McdOptions() : KivCLIClientCommandProperties(FEATURE_MCD_) {}
    void print(const std::string& applicationLogPath) const override { _print(applicationLogPath); }
    using KivCLIClientCommandProperties::_update;
};

class SynchronizerOptions : public KivCLIClientCommandProperties {
public:
    SynchronizerOptions()
        : KivCLIClientCommandProperties(FEATURE_MCD_ | FEATURE_AHEAD_LISTING_ | FEATURE_PROGRESS_SPEED_) {}
    void print(const std::string& applicationLogPath) const override {
        _print(applicationLogPath, "kiv-log-file", "kiv-stat-log-file");
    }
    using KivCLIClientCommandProperties::_update;
};

template <class O>
void give(O& options, const std::vector<Option>& given) {
    for (const auto& [name, value] : given) ASSERT_TRUE(options._update(name, value)) << name;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

template <class O>
std::string dumpText(const O& options, const std::string& applicationLogPath = "") {
    kiv_testing::CaptureFd out(1);
    options.print(applicationLogPath);
    std::fflush(stdout);
    return out.finish();
}

void expectLines(const std::string& text, const std::vector<std::string>& expected) {
    const std::vector<std::string> actual = linesOf(text);
    for (size_t i = 0; i < std::max(actual.size(), expected.size()); ++i) {
        SCOPED_TRACE("line " + std::to_string(i + 1));
        EXPECT_EQ(i < actual.size() ? actual[i] : "<missing>", i < expected.size() ? expected[i] : "<extra>");
    }
}

std::vector<Option> configTests(int count) { return std::vector<Option>(count, Option{"config-test", nullptr}); }

// The lines of the block at count 2 and 3 with nothing else given, synchroniser's mask.
const std::vector<std::string> kShort = {
    " user           : -",
    " password       : -",
    " version        : disable",
    " help           : disable",
};
const std::vector<std::string> kTransport = {
    " qwtp           : disable",
    " ws             : disable",
    " ws-proxy-direct: disable",
    " ws-proxy       : -",
    " wss-no-check-certificate : disable",
    " tcp            : disable",
};

TEST(KivCLIClientCommandPropertiesDump, NothingWithoutConfigTest) {
    SynchronizerOptions options;
    give(options, {{"user", "alice"}, {"help", nullptr}});
    EXPECT_EQ(dumpText(options), "");
}

TEST(KivCLIClientCommandPropertiesDump, CountOnePrintsTheShortBlockAndMcdWhereOffered) {
    SingleOperationOptions single;
    give(single, configTests(1));
    expectLines(dumpText(single), kShort);

    McdOptions copy;
    give(copy, configTests(1));
    std::vector<std::string> expected = kShort;
    expected.push_back(" mcd            : -");
    expectLines(dumpText(copy), expected);

    McdOptions given;
    give(given, configTests(1));
    give(given, {{"user", "alice"}, {"password", "x"}, {"version", nullptr}, {"help", nullptr}, {"mcd", "4"},
                 {"ws", nullptr}, {"no-agent", nullptr}});
    expectLines(dumpText(given), {" user           : alice", " password       : ********", " version        : enable",
                                  " help           : enable", " mcd            : 4"});
}

TEST(KivCLIClientCommandPropertiesDump, DefaultsOfTheSynchronizerAtCountTwoAndThree) {
    std::vector<std::string> two = kShort;
    two.insert(two.end(), kTransport.begin(), kTransport.end());
    two.insert(two.end(), {
                              " mcd            : -",
                              " no-ahead-listing : disable",
                              " ahead-listing-depth : - [bandwidth, 200000000000]",
                              " progress-speed-allow-short-time : - [100 usec]",
                              " no-agent       : disable",
                              " ident-bound-agent : disable",
                              " ident-select   : -",
                              " config-test    : enable",
                              " system-info    : disable",
                          });
    const std::vector<std::string> tail = {
        " config-file    : -",
        " kiv-diag       : - [.kiv.diag]",
        " kiv-stat-log-file  : - [.kiv.statistics]",
        " kiv-out        : - [.kiv.out]",
    };
    SynchronizerOptions atTwo;
    give(atTwo, configTests(2));
    std::vector<std::string> expected = two;
    expected.insert(expected.end(), tail.begin(), tail.end());
    expectLines(dumpText(atTwo), expected);

    SynchronizerOptions atThree;
    give(atThree, configTests(3));
    expected = two;
    expected.insert(expected.end(),
                    {" run-host-benchmark : disable", " run-host-benchmark-categories : - [all]"});
    expected.insert(expected.end(), tail.begin(), tail.end());
    expected.insert(expected.end(), {" multi-run      : disable", " include-conf-from-cwd : disable",
                                     " no-earlier-serv-compat : disable"});
    expectLines(dumpText(atThree), expected);
}

TEST(KivCLIClientCommandPropertiesDump, GivenOptionsOfASingleOperationProgram) {
    SingleOperationOptions options;
    give(options, configTests(3));
    give(options, {{"user", "alice"},
                   {"password", "s3cret-pass"},
                   {"help", nullptr},
                   {"ws", nullptr},
                   {"ws-proxy-direct", nullptr},
                   {"ws-proxy", "http://proxy:3128"},
                   {"tcp", nullptr},
                   {"no-agent", nullptr},
                   {"ident-select", "k1"},
                   {"system-info", nullptr},
                   {"run-host-benchmark", nullptr},
                   {"run-host-benchmark-categories", "disk"},
                   {"config-file", "/etc/k.conf"},
                   {"kiv-diag", "/tmp/d.log"},
                   {"stat-log-file", "/tmp/s.log"},
                   {"kiv-out", "/tmp/o"},
                   {"include-conf-from-cwd", nullptr}});
    const std::string text = dumpText(options);
    expectLines(text, {
                          " user           : alice",
                          " password       : ********",
                          " version        : disable",
                          " help           : enable",
                          " qwtp           : disable",
                          " ws             : enable (secure=no)",
                          " ws-proxy-direct: enable",
                          " ws-proxy       : http://proxy:3128",
                          " wss-no-check-certificate : disable",
                          " tcp            : enable",
                          " no-agent       : enable",
                          " ident-bound-agent : disable",
                          " ident-select   : k1",
                          " config-test    : enable",
                          " system-info    : enable",
                          " run-host-benchmark : enable",
                          " run-host-benchmark-categories : disk",
                          " config-file    : /etc/k.conf",
                          " kiv-diag       : /tmp/d.log",
                          " stat-log-file  : /tmp/s.log",
                          " kiv-out        : /tmp/o",
                          " multi-run      : disable",
                          " include-conf-from-cwd : enable",
                          " no-earlier-serv-compat : disable",
                      });
    EXPECT_EQ(text.find("s3cret"), std::string::npos);
}

// One option (or none) against the one line it decides, at count 2.
TEST(KivCLIClientCommandPropertiesDump, SingleLines) {
    struct Case {
        std::vector<Option> options;
        std::string applicationLogPath;
        std::string line;
    };
    const std::vector<Case> cases = {
        {{{"qwtp", nullptr}}, "", " qwtp           : enable (cong_mode=, mss=-1, sndbuf=104857600, rcvbuf=209715200)"},
        {{{"qwtp", nullptr}, {"qwtp-mss", "1400"}, {"qwtp-sndbuf", "1M"}},
         "",
         " qwtp           : enable (cong_mode=, mss=1400, sndbuf=1048576, rcvbuf=209715200)"},
        {{{"udp", "9000:D:D:D:D"}},
         "",
         " udp           : enable (qwtp[port=9000, cong_mode=, mss=-1, sndbuf=104857600, rcvbuf=209715200])"},
        {{{"ws", nullptr}}, "", " ws             : enable (secure=no)"},
        {{{"wss", nullptr}}, "", " ws             : enable (secure=yes)"},
        {{{"wss-no-check-certificate", nullptr}}, "", " wss-no-check-certificate : enable"},
        {{{"password", "x"}}, "", " password       : ********"},
        {{{"password", "a-much-longer-password-than-eight"}}, "", " password       : ********"},
        {{{"ws-proxy", "http://v:Uniq4Px@127.0.0.1:3128"}}, "", " ws-proxy       : http://v:********@127.0.0.1:3128"},
        {{{"ws-proxy", "v:p@ss@127.0.0.1:3128"}}, "", " ws-proxy       : v:********@127.0.0.1:3128"},
        {{{"mcd", "16"}}, "", " mcd            : 16"},
        {{{"no-ahead-listing", nullptr}}, "", " no-ahead-listing : enable"},
        {{{"ahead-listing-depth", "max"}}, "", " ahead-listing-depth : max [none, 0]"},
        {{{"ahead-listing-depth", "1000"}}, "", " ahead-listing-depth : 1000 [count, 1000]"},
        {{{"ahead-listing-depth", "10Gbit"}}, "", " ahead-listing-depth : 10Gbit [bandwidth, 10000000000]"},
        {{{"ahead-listing-depth", "2GB"}}, "", " ahead-listing-depth : 2GB [bytes, 2147483648]"},
        {{{"progress-speed-allow-short-time", "1ms"}}, "", " progress-speed-allow-short-time : 1000 usec"},
        {{{"ident-bound-agent", nullptr}}, "", " ident-bound-agent : enable"},
        {{}, "", " kiv-diag       : - [.kiv.diag]"},
        {{}, "/var/log/k.diag", " kiv-diag       : -"},
        {{{"kiv-diag", "/tmp/mine"}}, "/var/log/k.diag", " kiv-diag       : /tmp/mine"},
        {{{"log-file", "/tmp/mine"}}, "", " kiv-diag       : /tmp/mine"},
        {{{"stat-log-file", ""}}, "", " kiv-stat-log-file  :   [.kiv.statistics]"},
        {{{"statlogfile", "/tmp/s"}}, "", " kiv-stat-log-file  : /tmp/s"},
        {{{"system-info", nullptr}, {"system-info", nullptr}}, "", " system-info    : enable"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        SynchronizerOptions options;
        give(options, configTests(2));
        give(options, c.options);
        const std::vector<std::string> lines = linesOf(dumpText(options, c.applicationLogPath));
        EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end());
        EXPECT_EQ(lines.size(), 23u);
    }
}

TEST(KivCLIClientCommandPropertiesDump, MultiRunLineAtCountThree) {
    // The property fills in THRU when no switch is typed, so that is what the line shows.
    for (const auto& [text, line] : std::vector<std::pair<const char*, const char*>>{
             {"/tmp/runs", " multi-run      : enable [/tmp/runs, THRU]"},
             {"/tmp/runs:FULL", " multi-run      : enable [/tmp/runs, FULL]"}}) {
        SCOPED_TRACE(text);
        SynchronizerOptions options;
        give(options, configTests(3));
        give(options, {{"multi-run", text}});
        const std::vector<std::string> lines = linesOf(dumpText(options));
        ASSERT_EQ(lines.size(), 28u);
        EXPECT_EQ(lines[25], line);
    }
}

}  // namespace
