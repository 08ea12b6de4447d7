#include "cli/common/prop/kiv_cli_client_environment_variables.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "cli/common/prop/kiv_cli_property_exception.h"
#include "testing/capture_output.h"
#include "testing/kiv_fork.h"

namespace {

using _kiv::_cli::_common::prop::KivCLIClientEnvironmentVariables;
using Variables = std::vector<std::pair<const char*, const char*>>;  // null value: unset

const char* const ALL[] = {"USER",          "LOGNAME",      "KIV_PASSWORD", "KIV_ACCESS_HASH", "KIV_WS_PROXY",
                           "KIV_PROTO",     "KIV_PORT",     "KIV_TCP_PORT", "KIV_QWTP_PORT",   "KIV_WSS_PORT",
                           "KIV_WS_PORT"};

// The environment is read once per process for most variables, so every case runs in a child
// that sets its variables before anything reads them. The body answers true when it holds.
bool holdsInChild(const Variables& variables, const std::function<bool()>& body) {
    return kiv_testing::runInChild([&] {
               for (const char* name : ALL) ::unsetenv(name);
               for (const auto& [name, value] : variables) {
                   if (value != nullptr) ::setenv(name, value, 1);
               }
               return body() ? 0 : 1;
           }) == 0;
}

TEST(KivCLIClientEnvironmentVariables, Ports) {
    struct Case {
        Variables variables;
        uint16_t tcp, qwtp, wss, ws;
    };
    const Case cases[] = {
        {{}, 874, 65520, 443, 80},
        {{{"KIV_TCP_PORT", "2222"}}, 2222, 65520, 443, 80},
        {{{"KIV_TCP_PORT", "02222"}}, 874, 65520, 443, 80},
        {{{"KIV_TCP_PORT", "02222"}, {"KIV_PORT", "9000"}}, 9000, 9000, 9000, 9000},
        {{{"KIV_TCP_PORT", "+80"}}, 874, 65520, 443, 80},
        {{{"KIV_TCP_PORT", "70000"}, {"KIV_PORT", "2000"}}, 2000, 2000, 2000, 2000},
        {{{"KIV_TCP_PORT", " 80"}, {"KIV_WS_PORT", "8080x"}}, 874, 65520, 443, 80},
        {{{"KIV_QWTP_PORT", "65536"}}, 874, 65520, 443, 80},
        {{{"KIV_QWTP_PORT", "0"}, {"KIV_WSS_PORT", "8443"}, {"KIV_WS_PORT", "65535"}}, 874, 0, 8443, 65535},
        {{{"KIV_PORT", "-1"}}, 874, 65520, 443, 80},
        {{{"KIV_TCP_PORT", ""}, {"KIV_PORT", "22"}}, 22, 22, 22, 22},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(holdsInChild(c.variables, [&] {
            return KivCLIClientEnvironmentVariables::getTcpPort() == c.tcp &&
                   KivCLIClientEnvironmentVariables::getQwtpUniPort() == c.qwtp &&
                   KivCLIClientEnvironmentVariables::getWssPort() == c.wss &&
                   KivCLIClientEnvironmentVariables::getWsPort() == c.ws;
        })) << c.tcp << " " << c.qwtp << " " << c.wss << " " << c.ws;
    }
}

// The variable a port is taken from, when set but no port, is refused by name: the getters would
// go to the built-in port, another port than the user meant.
TEST(KivCLIClientEnvironmentVariables, CheckPortRefusesABadVariableByName) {
    using _kiv::_cli::_common::prop::KivCLIRefusedValueException;
    const std::string tail = ": not a port number (a plain decimal from 0 to 65535)";
    struct Case {
        Variables variables;
        const char* name;
        std::string refusal;  // empty: accepted
    };
    const Case cases[] = {
        {{}, "KIV_TCP_PORT", ""},
        {{{"KIV_TCP_PORT", "2222"}}, "KIV_TCP_PORT", ""},
        {{{"KIV_TCP_PORT", "abc"}}, "KIV_TCP_PORT", "KIV_TCP_PORT=abc" + tail},
        {{{"KIV_TCP_PORT", "99999"}}, "KIV_TCP_PORT", "KIV_TCP_PORT=99999" + tail},
        {{{"KIV_TCP_PORT", "02222"}, {"KIV_PORT", "9000"}}, "KIV_TCP_PORT", "KIV_TCP_PORT=02222" + tail},
        {{{"KIV_WS_PORT", "8080x"}}, "KIV_WS_PORT", "KIV_WS_PORT=8080x" + tail},
        {{{"KIV_WSS_PORT", "-1"}}, "KIV_WSS_PORT", "KIV_WSS_PORT=-1" + tail},
        {{{"KIV_TCP_PORT", ""}, {"KIV_PORT", " 22"}}, "KIV_TCP_PORT", "KIV_PORT= 22" + tail},
        {{{"KIV_TCP_PORT", "22"}, {"KIV_PORT", "abc"}}, "KIV_TCP_PORT", ""},
        // Another transport's variable is not looked at.
        {{{"KIV_WS_PORT", "abc"}}, "KIV_TCP_PORT", ""},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(holdsInChild(c.variables,
                                 [&] {
                                     std::string refusal;
                                     try {
                                         KivCLIClientEnvironmentVariables::checkPort(c.name);
                                     } catch (const KivCLIRefusedValueException& e) {
                                         refusal = e.getMessage();
                                     }
                                     if (refusal != c.refusal)
                                         std::fprintf(stderr, "refused with \"%s\"\n", refusal.c_str());
                                     return refusal == c.refusal;
                                 }))
            << c.name << " " << c.refusal;
    }
}

TEST(KivCLIClientEnvironmentVariables, Protocol) {
    struct Case {
        const char* proto;
        bool tcp, qwtp, wss, ws;
    };
    const Case cases[] = {
        {nullptr, true, false, false, false}, {"", true, false, false, false},   {"WSS", false, false, true, false},
        {"ws", false, false, false, true},    {"QwTP", false, true, false, false}, {"tcp", true, false, false, false},
        {"udp", true, false, false, false},   {"wss ", true, false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(holdsInChild({{"KIV_PROTO", c.proto}}, [&] {
            bool tcp = false, qwtp = false, wss = false, ws = false;
            KivCLIClientEnvironmentVariables::getProtocol(tcp, qwtp, wss, ws);
            return tcp == c.tcp && qwtp == c.qwtp && wss == c.wss && ws == c.ws;
        })) << (c.proto ? c.proto : "(unset)");
    }
}

TEST(KivCLIClientEnvironmentVariables, UserNameAndSecrets) {
    EXPECT_TRUE(holdsInChild({{"USER", ""}, {"LOGNAME", "log"}},
                             [] { return KivCLIClientEnvironmentVariables::getUsername() == "log"; }));
    EXPECT_TRUE(holdsInChild({{"USER", "u"}, {"LOGNAME", "log"}},
                             [] { return KivCLIClientEnvironmentVariables::getUsername() == "u"; }));
    EXPECT_TRUE(holdsInChild({}, [] { return KivCLIClientEnvironmentVariables::getUsername().empty(); }));
    EXPECT_TRUE(holdsInChild({{"KIV_PASSWORD", "pw"}, {"KIV_ACCESS_HASH", "h"}, {"KIV_WS_PROXY", "p:8080"}}, [] {
        return KivCLIClientEnvironmentVariables::getPassword() == "pw" &&
               KivCLIClientEnvironmentVariables::getAccessHash() == "h" &&
               KivCLIClientEnvironmentVariables::getWebSocketProxy() == "p:8080";
    }));
}

// The environment block printed in a child; compared there, the text is shown when it differs.
bool printsInChild(const Variables& variables, int count, const std::string& expected) {
    return holdsInChild(variables, [&] {
        kiv_testing::CaptureFd out(1);
        KivCLIClientEnvironmentVariables::print(count);
        const std::string text = out.finish();
        if (text != expected) std::fprintf(stderr, "printed:\n%s\nexpected:\n%s\n", text.c_str(), expected.c_str());
        return text == expected;
    });
}

TEST(KivCLIClientEnvironmentVariables, PrintMasksPasswords) {
    const std::string head = "-- [Environment Variables] -------------------------------------------------\n";
    EXPECT_TRUE(printsInChild({{"USER", "u"}, {"KIV_PASSWORD", "secret"}, {"KIV_ACCESS_HASH", "hash"}}, 1,
                              head +
                                  "USER          : u\n"
                                  "LOGNAME       : \n"
                                  "KIV_PASSWORD  : ********\n"
                                  "KIV_WS_PROXY  : \n"));
    EXPECT_TRUE(printsInChild({{"KIV_PASSWORD", ""}, {"KIV_WS_PROXY", "http://bob:pw@proxy:3128"}, {"KIV_PROTO", "ws"},
                               {"KIV_PORT", "1"}, {"KIV_TCP_PORT", "02"}, {"KIV_QWTP_PORT", "3"},
                               {"KIV_WSS_PORT", "4"}, {"KIV_WS_PORT", "5"}},
                              2,
                              head +
                                  "USER          : \n"
                                  "LOGNAME       : \n"
                                  "KIV_PASSWORD  : \n"
                                  "KIV_WS_PROXY  : http://bob:********@proxy:3128\n"
                                  "KIV_PROTO     : ws\n"
                                  "KIV_PORT      : 1\n"
                                  "KIV_TCP_PORT  : 02\n"
                                  "KIV_QWTP_PORT : 3\n"
                                  "KIV_WSS_PORT  : 4\n"
                                  "KIV_WS_PORT   : 5\n"));
    EXPECT_TRUE(holdsInChild({{"KIV_WS_PROXY", "proxy:3128"}}, [] {
        kiv_testing::CaptureFd out(1);
        KivCLIClientEnvironmentVariables::print(1);
        return out.finish().find("KIV_WS_PROXY  : proxy:3128\n") != std::string::npos;
    }));
    // The tunnel takes the password up to the last '@': all of it is hidden.
    EXPECT_TRUE(holdsInChild({{"KIV_WS_PROXY", "http://bob:p@ss@proxy:3128"}}, [] {
        kiv_testing::CaptureFd out(1);
        KivCLIClientEnvironmentVariables::print(1);
        return out.finish().find("KIV_WS_PROXY  : http://bob:********@proxy:3128\n") != std::string::npos;
    }));
}

}  // namespace
