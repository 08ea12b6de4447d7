// The link client against the test serving process over TCP on 127.0.0.1 with a password: the
// end point and the library's provider make, refuse and report links in a real document area.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "library/command/kiv_operation_command_properties.h"
#include "library/spi/kiv_link_spi_impl.h"
#include "node/kivn_exception.h"
#include "node/link/kivn_end_point_link.h"
#include "protocol/session/kivp_exception.h"
#include "runtime/kiv_system.h"
#include "runtime/log/kiv_log.h"
#include "runtime/std/kiv_std_signal.h"
#include "security/kivs_utility.h"
#include "testing/temp_dir.h"
#include "tests/kiv_test_server_process.h"

namespace {

using ::_kiv::node::KivnEndPointLink;
using ::_kiv::node::KivnInitiatorLinkProperties;

constexpr const char* PASSWORD = "s3cret";
// The public number of the SHA-256 digest method.
constexpr int SHA256_METHOD = 1;

std::string sha256Hex(const char* text) {
    std::vector<uint8_t> digest(32);
    ::_kiv::security::KivsUtility::calculateDigest("SHA-256", text, std::strlen(text), digest.data(), digest.size());
    std::string hex;
    for (uint8_t b : digest) {
        char two[3];
        std::snprintf(two, sizeof(two), "%02x", b);
        hex += two;
    }
    return hex;
}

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

std::string linkContent(const std::string& path) {
    char buffer[4096];
    const ssize_t n = ::readlink(path.c_str(), buffer, sizeof(buffer));
    return n < 0 ? std::string() : std::string(buffer, static_cast<size_t>(n));
}

bool isSymbolicLink(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

ino_t inodeOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// With KIV_TEST_CLIENT_LOG set, the client's log lines go to standard error.
void logToStandardError(const char* component, intptr_t, int32_t line, const char* message, uint8_t) {
    std::fprintf(stderr, "[client] %s:%d %s\n", component != nullptr ? component : "", line,
                 message != nullptr ? message : "");
}

class LinkServingTest : public ::kiv_testing::TempDirTest {
protected:
    void SetUp() override {
        ::_kiv::_rt::KivSystem::init();
        ::_kiv::_rt::KivSystem::setup(4, 0, false, 16384, 16384);
        if (std::getenv("KIV_TEST_CLIENT_LOG") != nullptr) {
            static const LUZOLogging table = {&logToStandardError, &logToStandardError, &logToStandardError,
                                              &logToStandardError, &logToStandardError, &logToStandardError,
                                              &logToStandardError, &logToStandardError, &logToStandardError};
            LUZOLogSetCallbackLogging(&table);
            LUZOLogSetLevel(LUZO_LOG_LEVEL_TRACE);
        }
        _kiv_std_signal_manager_clear_recorded_signal();
        area = tmp.file("area");
        ::mkdir(area.c_str(), 0755);
        users = tmp.write("users", "alice:" + sha256Hex(PASSWORD) + ":" + area + "\n");
        tmp.write("area/t", "target\n");
    }
    void TearDown() override {
        _kiv_std_signal_manager_clear_recorded_signal();
        ::_kiv::_rt::KivSystem::teardown();
        ::_kiv::_rt::KivSystem::init();
        KIVLogEnableOutput(0);
    }

    // The client's settings: plain messages, the password of the users file.
    KivnInitiatorLinkProperties node(uint16_t port, const std::vector<std::string>& targets, const std::string& name,
                                     const char* password = PASSWORD) {
        KivnInitiatorLinkProperties p;
        p.setHost("127.0.0.1");
        p.setPort(port);
        p.setTransportProto("sock");
        p.setTransportTimeout(10);
        p.addCharacterTransferEncoding("UTF8");
        p.addCryptMethod("PLAIN");
        p.addDigestMethod("SHA256");
        p.setUsername("alice");
        p.setPassphrase(password);
        p.setLocalPasswordAuthentication(true);
        p.setNumberOfPasswordPrompts(1);
        for (const std::string& target : targets) {
            p.addSource(target);
        }
        p.setDestination(name);
        return p;
    }

    std::string area;
    std::string users;
};

TEST_F(LinkServingTest, LinksAreMadeInTheDocumentArea) {
    const struct {
        const char* label;
        bool symbolic;
    } cases[] = {{"symbolic", true}, {"hard", false}};
    for (const auto& c : cases) {
        const std::string name = std::string("l-") + c.label;
        ::kiv_testing::TestServerProcess server("link", area, users);
        KivnInitiatorLinkProperties p = node(server.port(), {"t"}, name);
        p.setSymbolic(c.symbolic);
        std::unique_ptr<KivnEndPointLink> point(KivnEndPointLink::build(p, nullptr, nullptr));
        ASSERT_TRUE(point);
        EXPECT_EQ(point->getType(), 11);
        point->execute();
        EXPECT_EQ(point->getExitCode(), 0) << c.label;
        EXPECT_EQ(server.wait(), 0) << c.label;
        const std::string made = area + "/" + name;
        if (c.symbolic) {
            EXPECT_TRUE(isSymbolicLink(made));
            EXPECT_EQ(linkContent(made), "t");
        } else {
            EXPECT_FALSE(isSymbolicLink(made));
            EXPECT_EQ(inodeOf(made), inodeOf(area + "/t"));
        }
    }
}

// The library's provider over the same road: the record file of one run.
TEST_F(LinkServingTest, TheProvidersRecordOfARun) {
    ::kiv_testing::TestServerProcess server("link", area, users);
    std::unique_ptr<::kiv::command::KivLinkCommandProperties> command(
        ::kiv::command::KivLinkCommandProperties::createInstance());
    const std::string out = tmp.file("run.out");
    command->setOutputLogging(true, out);
    command->setHost("127.0.0.1", server.port());
    command->addTarget("t");
    command->setLinkNameOrDirectory("l");
    command->setSymbolic(true);
    command->clearCryptMethods();
    command->addCryptMethod(0);
    command->clearDigestMethods();
    command->addDigestMethod(SHA256_METHOD);
    command->setUsername("alice");
    command->setPassphrase(PASSWORD);
    command->setLocalPasswordAuthentication(true);
    command->setRequireServerCertSecurity(false);
    std::unique_ptr<::kiv::_spi::KivLinkSpiImpl> provider(::kiv::_spi::KivLinkSpiImpl::createInstance(*command, nullptr));
    provider->execute();
    EXPECT_EQ(provider->getExitCode(), 0);
    EXPECT_EQ(provider->getReason(), 0);
    EXPECT_EQ(server.wait(), 0);
    const std::string p = ":" + std::to_string(server.port()) + ":";
    EXPECT_EQ(lines(::kiv_testing::TempDir::read(out)),
              (std::vector<std::string> {"TARGET 127.0.0.1" + p + "t", "LINK_NAME/DIR 127.0.0.1" + p + "l",
                                         "OK 0000 FL 00000001 t", "EXIT 0 REASON 0000"}));
    EXPECT_EQ(linkContent(area + "/l"), "t");
}

}  // namespace
