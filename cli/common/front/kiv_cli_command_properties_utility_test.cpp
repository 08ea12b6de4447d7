#include "cli/common/front/kiv_cli_command_properties_utility.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "testing/cli/common/prop/kiv_cli_client_configuration_test_support.h"
#include "library/command/kiv_transfer_command_properties.h"
#include "testing/kiv_fork.h"

namespace {

using kiv::command::KivTransferCommandProperties;
using kiv::command::_cli::KivCLICommandPropertiesUtility;
using Utility = KivCLICommandPropertiesUtility;

class Options : public _kiv::_cli::_common::prop::KivCLIClientCommandProperties {
public:
    Options() : KivCLIClientCommandProperties(0) {}
    void print(const std::string&) const override {}
    Options& with(const char* name, const char* value = nullptr) {
        _update(name, value);
        return *this;
    }
};

std::unique_ptr<KivTransferCommandProperties> newProperties() {
    return std::unique_ptr<KivTransferCommandProperties>(KivTransferCommandProperties::createInstance());
}

// A configuration read from a file of the given lines.
class Configured : public ::testing::Test {
protected:
    void read(const std::string& lines) {
        char name[] = "/tmp/kiv_loader_conf_XXXXXX";
        const int fd = ::mkstemp(name);
        ASSERT_GE(fd, 0);
        ::close(fd);
        std::ofstream(name) << lines;
        configuration_ = std::make_unique<kiv_cli_testing::ProgramConfiguration>();
        configuration_->parseConfiguration(name, false, false, true);
        ::unlink(name);
        ASSERT_EQ(configuration_->getErrorCode(), 0) << configuration_->getErrorMessage();
    }
    std::unique_ptr<kiv_cli_testing::ProgramConfiguration> configuration_;
};

// Over 2^60 bytes per second is over 2^63 bits, no longer a limit (a file holds no negative rate).
constexpr const char* NO_LIMIT = "1500PB";

TEST_F(Configured, RateLimits) {
    struct Case {
        const char* rate;
        bool keepLower;
        int64_t current;  // the send limit before loading
        int64_t expected;
    };
    const std::vector<Case> cases = {
        {"1000", false, 5, 8000}, {NO_LIMIT, false, 5, -1},    {"1000", true, 4000, 4000},
        {"100", true, 4000, 800}, {"1000", true, -1, 8000}, {NO_LIMIT, true, 4000, 4000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.rate) + (c.keepLower ? " keeping the lower" : ""));
        read(std::string("MaxSendRate ") + c.rate + "\n");
        auto properties = newProperties();
        properties->setBandwidthLimitationSend(c.current);
        Utility::loadRateLimits(*properties, *configuration_, c.keepLower);
        EXPECT_EQ(properties->getBandwidthLimitationSend(), c.expected);
        EXPECT_EQ(properties->getQwtpTargetThroughput(), 10000000000LL);
    }
}

TEST_F(Configured, PrivateKeyFilesAreAddedInOrder) {
    read("PrivateKeyFile /k/one\nPrivateKeyFile /k/two\n");
    auto properties = newProperties();
    Utility::loadPrivateKeyFiles(*properties, *configuration_);
    std::vector<std::string> files;
    properties->resetPrivateKeyFileIterator();
    while (properties->hasNextPrivateKeyFile()) files.emplace_back(properties->nextPrivateKeyfile());
    ASSERT_GE(files.size(), 2u);  // added after whatever the properties held
    EXPECT_EQ(std::vector<std::string>(files.end() - 2, files.end()), (std::vector<std::string>{"/k/one", "/k/two"}));
}

TEST(KivCLICommandPropertiesUtility, Transport) {
    auto properties = newProperties();
    properties->setHost("srv", 7000);
    Options qwtpAndTcp;
    qwtpAndTcp.with("tcp").with("qwtp").with("qwtp-cong", "F");
    Utility::loadTransport(*properties, qwtpAndTcp, false);
    EXPECT_EQ(properties->getTransportProtocol(), 2);
    EXPECT_EQ(properties->getQwtpPort(), 7000);
    EXPECT_EQ(properties->getQwtpMss(), -1);

    Options udp;
    udp.with("udp", "9000:D:D:D:D");
    Utility::loadTransport(*properties, udp, false);
    EXPECT_EQ(properties->getQwtpPort(), 9000);

    auto secure = newProperties();
    Options wss;
    wss.with("wss").with("wss-no-check-certificate").with("ws-proxy", "proxy:3128");
    Utility::loadTransport(*secure, wss, true);
    EXPECT_EQ(secure->getTransportProtocol(), 3);
    EXPECT_FALSE(secure->isWebSocketNoSecure());
    EXPECT_TRUE(secure->isWebSocketSecureIgnoreCertCNInvalid());
    EXPECT_TRUE(secure->isWebSocketSecureIgnoreCertDateAndTimeInvalid());
    EXPECT_TRUE(secure->isWebSocketSecureIgnoreUnknownCA());
    EXPECT_TRUE(secure->isWebSocketSecureIgnoreRevocation());
    EXPECT_TRUE(secure->getWebSocketProxyDirect());
    EXPECT_EQ(std::string(secure->getWebSocketProxy()), "proxy:3128");
}

// The environment is read once per process, so each case runs in a child.
bool holdsInChild(const std::vector<std::pair<const char*, const char*>>& environment,
                  const std::function<bool()>& body) {
    return kiv_testing::runInChild([&] {
               for (const char* name : {"USER", "LOGNAME", "KIV_PASSWORD", "KIV_ACCESS_HASH", "KIV_WS_PROXY",
                                        "KIV_PROTO"}) {
                   ::unsetenv(name);
               }
               for (const auto& [name, value] : environment) ::setenv(name, value, 1);
               return body() ? 0 : 1;
           }) == 0;
}

TEST(KivCLICommandPropertiesUtility, EnvironmentFallbacks) {
    EXPECT_TRUE(holdsInChild({}, [] {
        auto properties = newProperties();
        Utility::loadTransport(*properties, Options(), false);
        return properties->getTransportProtocol() == 1;
    })) << "no transport and no KIV_PROTO select TCP";
    EXPECT_TRUE(holdsInChild({{"USER", "envuser"}}, [] {
        auto properties = newProperties();
        Options options;
        options.with("user", "");
        Utility::loadUsername(*properties, options);
        return std::string(properties->getUsername()) == "envuser";
    })) << "an empty user falls back to USER";
    EXPECT_TRUE(holdsInChild({{"USER", ""}, {"LOGNAME", "logname"}}, [] {
        auto properties = newProperties();
        Options options;
        options.with("user", "");
        Utility::loadUsername(*properties, options);
        return std::string(properties->getUsername()) == "logname";
    })) << "then to LOGNAME";
    EXPECT_TRUE(holdsInChild({{"KIV_WS_PROXY", "envproxy:1"}}, [] {
        auto given = newProperties();
        Options options;
        options.with("ws").with("ws-proxy", "optproxy:2");
        Utility::loadTransport(*given, options, false);
        auto fallback = newProperties();
        Options plain;
        plain.with("ws");
        Utility::loadTransport(*fallback, plain, false);
        return std::string(given->getWebSocketProxy()) == "optproxy:2" &&
               std::string(fallback->getWebSocketProxy()) == "envproxy:1" && given->isWebSocketNoSecure();
    })) << "a proxy option wins over KIV_WS_PROXY";
    EXPECT_TRUE(holdsInChild({{"KIV_PASSWORD", "envpass"}, {"KIV_ACCESS_HASH", "envhash"}}, [] {
        auto properties = newProperties();
        Options options;
        options.with("password", "optpass");
        Utility::loadPassphrase(*properties, options);
        Utility::loadHashphrase(*properties, options);
        return std::string(properties->getPassphrase()) == "optpass" &&
               std::string(properties->getHashphrase()) == "envhash";
    })) << "secrets: the option first, then the environment";
}

TEST(KivCLICommandPropertiesUtility, AgentAndSelector) {
    auto properties = newProperties();
    Options options;
    options.with("no-agent").with("ident-bound-agent").with("ident-select", "work key");
    Utility::loadSshKeyAgent(*properties, options);
    Utility::loadPrivateKeyFileSelector(*properties, options);
    EXPECT_FALSE(properties->getSshKeyAgent());
    EXPECT_TRUE(properties->getPrivateKeyFileBoundSshKeyAgent());
    EXPECT_EQ(std::string(properties->getPrivateKeyFileSelector()), "work key");
}

}  // namespace
