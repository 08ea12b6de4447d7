#pragma once

// What the tests of a client against the test serving process share: the users file with the
// password's digest, the document area in the test's directory, the serving process's keys with
// their authority trusted by this process, the runtime set up and torn down around each test, and
// the client settings of an encrypted session with that password.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/log/luzo_log.h"
#include "protocol/session/records/kivn_initiator_properties.h"
#include "runtime/log/kiv_log.h"
#include "runtime/std/kiv_std_signal.h"
#include "security/kivs_cert_store.h"
#include "security/kivs_key_store.h"
#include "security/kivs_utility.h"
#include "testing/kiv_test_system.h"
#include "testing/temp_dir.h"
#include "tests/kiv_test_server_process.h"

namespace kiv_testing::serving_test {

constexpr const char* PASSWORD = "s3cret";
// The public number of the SHA-256 digest method.
constexpr int SHA256_METHOD = 1;
// The public number of the AES256/GCM crypt method.
constexpr int AES256_GCM_METHOD = 19;

inline std::string sha256Hex(const char* text) {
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

inline std::vector<std::string> lines(const std::string& text) {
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

// With KIV_TEST_CLIENT_LOG set, the client's log lines go to standard error.
inline void logToStandardError(const char* component, intptr_t, int32_t line, const char* message, uint8_t) {
    std::fprintf(stderr, "[client] %s:%d %s\n", component != nullptr ? component : "", line,
                 message != nullptr ? message : "");
}

class ServingTest : public ::kiv_testing::TempDirTest {
protected:
    void SetUp() override {
        ::kiv_testing::KivTestSystem::setUp();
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
        keys = ::kiv_testing::makeTestServerKeys(tmp);
        ::_kiv::security::KivsKeyStore::setup(keys.caCertificate, "");
        ::_kiv::security::KivsCertStore::setup(keys.caCertificate, "", "", "");
    }
    void TearDown() override {
        _kiv_std_signal_manager_clear_recorded_signal();
        ::kiv_testing::KivTestSystem::tearDown();
        KIVLogEnableOutput(0);
    }

    // The client's settings: AES256/GCM under the server's certificate, the password of the users file.
    void client(::_kiv::node::KivnInitiatorProperties& p, uint16_t port, const char* password = PASSWORD) {
        p.setHost("127.0.0.1");
        p.setPort(port);
        p.setTransportProto("sock");
        p.setTransportTimeout(10);
        p.addCharacterTransferEncoding("UTF8");
        p.addCryptMethod("AES256/GCM");
        p.setRequireServerCertSecurity(true);
        p.addDigestMethod("SHA256");
        p.setUsername("alice");
        p.setPassphrase(password);
        p.setLocalPasswordAuthentication(true);
        p.setNumberOfPasswordPrompts(1);
    }

    std::string area;
    std::string users;
    ::kiv_testing::TestServerKeys keys;
};

}  // namespace kiv_testing::serving_test
