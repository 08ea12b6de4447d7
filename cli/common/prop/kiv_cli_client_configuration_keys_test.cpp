#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "testing/cli/common/prop/kiv_cli_client_configuration_test_support.h"
#include "testing/temp_dir.h"

namespace {

using kiv_cli_testing::ProgramConfiguration;
using Check = std::function<void(const ProgramConfiguration&)>;

struct KeyCase {
    const char* line;
    int code;     // 0: accepted
    Check check;  // run in either case
};

void runKeyCases(const std::vector<KeyCase>& cases) {
    for (const KeyCase& k : cases) {
        ProgramConfiguration c;
        c.updateOption(k.line);
        EXPECT_EQ(c.getErrorCode(), k.code) << k.line;
        if (k.check) k.check(c);
    }
}

TEST(ConfigurationKeys, Defaults) {
    ProgramConfiguration c;
    EXPECT_TRUE(c.isRequireServerCertificateSecurity());
    EXPECT_TRUE(c.isRejectFallbackServerCertificateSecurity());
    EXPECT_FALSE(c.isIgnoreCertificateCNInvalid());
    EXPECT_TRUE(c.isOCSPRevocationEnabled());
    EXPECT_EQ(c.getStrictHostKeyChecking(), "ask");
    EXPECT_TRUE(c.isStrictHostKeyCheckingAsk());
    EXPECT_TRUE(c.getLocalHashedAccessAuthentication());
    EXPECT_EQ(c.getNumberOfPasswordPrompts(), 3);
    EXPECT_FALSE(c.hasCACertificateFile());
    EXPECT_THROW(c.getCACertificateFile(), ::luzo::_rt::LuzoIllegalStateException);
    EXPECT_FALSE(c.hasPrivateKeySearchDir());
    EXPECT_EQ(c.getNumberOfPrivateKeyFiles(), 6u);
    EXPECT_FALSE(c.hasAcceptableCryptMethod());
    EXPECT_THROW(c.getNumberOfAcceptableCryptMethods(), ::luzo::_rt::LuzoIllegalStateException);
    EXPECT_FALSE(c.hasTransportCharEncoding());
    EXPECT_EQ(c.getHostEncoding(), "UTF8");
    EXPECT_EQ(c.getCompressLevel(), -1);
    EXPECT_EQ(c.getMaxReceiveFileSize(), 9223372036854775807ULL);
    EXPECT_EQ(c.getMaxRequestFileEntryAtOnce(), 50u);
    EXPECT_EQ(c.getMaxBufferSize(), 1073741824u);
    EXPECT_EQ(c.getMaxConnectionSendRate(), 12500000000ULL);
    EXPECT_EQ(c.getInitHeaderBlockSize(), 51200u);
    EXPECT_EQ(c.getMaxContentBlockSize(), 1048576u);
    EXPECT_EQ(c.getFileLockRetries(), 0u);
    EXPECT_EQ(c.getFileLockRetryInterval(), 3u);
    EXPECT_EQ(c.getTransportTimeout(), 180u);
    EXPECT_EQ(c.getApplicationLogLevel(), 3);
    EXPECT_EQ(c.getApplicationLogLevelAsString(), "INFO");
    EXPECT_TRUE(c.isApplicationLogEnabled());
    EXPECT_EQ(c.getApplicationLogPath(), "");
    EXPECT_TRUE(c.isApplicationStatLog());
    EXPECT_FALSE(c.isTransportStatLog());
    EXPECT_EQ(c.getTransportStatLogAmountOfCache(), 0u);
    EXPECT_FALSE(c.getKivOutTimestamp());
    EXPECT_EQ(c.getUdpTransportExtensionBufferSize(), 2147483648ULL);
    EXPECT_EQ(c.getUdpTransportTargetThroughput(), 1250000000ULL);
    EXPECT_EQ(c.getTcpTransportCongestionControl(), "");
    EXPECT_EQ(c.getSecondaryChannelConcurrentStartInterval(), 16u);
    EXPECT_EQ(c.getDiskBenchmarkRunTime(), 10);
    EXPECT_EQ(c.getDiskBenchmarkPreAllocation(), "none");
    EXPECT_EQ(c.getDiskBenchmarkDirectMalloc(), "posix");
    EXPECT_EQ(c.getDiskBenchmarkAsyncMaxEvents(), 16);
    EXPECT_EQ(c.getDiskBenchmarkAsyncRequestPoolSize(), 32u);
    EXPECT_EQ(c.getDeepDiskBenchmarkFileSizes(), 17179869184LL);
    EXPECT_EQ(c.getDeepDiskBenchmarkFreeSpaceRequired(), 34359738368ULL);
    EXPECT_EQ(c.getNumberOfDeepDiskBenchmarkBlockSizes(), 13u);
    EXPECT_EQ(c.getGetGrRMaxBufferSize(), 524288u);
    EXPECT_EQ(c.getGetPwRMaxBufferSize(), 65536u);
    EXPECT_EQ(c.getProtocolVersion(), 2u);
    EXPECT_TRUE(c.isUdpTransportPaceControl());
    EXPECT_EQ(c.getChannelBondingFilterOutboundCapacity(), 2147483648ULL);
}

TEST(ConfigurationKeys, YesNoKeys) {
    runKeyCases({
        {"IgnoreRevocation YES", 0, [](auto& c) { EXPECT_TRUE(c.isIgnoreRevocation()); }},
        {"IgnoreRevocation true", 0, [](auto& c) { EXPECT_FALSE(c.isIgnoreRevocation()); }},
        {"kivouttimestamp yes", 0, [](auto& c) { EXPECT_TRUE(c.getKivOutTimestamp()); }},
        {"KivOutTimestamp on", 0, [](auto& c) { EXPECT_FALSE(c.getKivOutTimestamp()); }},
        {"KivOutTimestamp", 71, nullptr},
        {"KivOutTimestamp yes no", 71, [](auto& c) { EXPECT_FALSE(c.getKivOutTimestamp()); }},
        {"PubkeyAuthentication no", 0, [](auto& c) { EXPECT_FALSE(c.isPubkeyAuthentication()); }},
        {"WSSIgnoreUnknownCA yes", 0, [](auto& c) { EXPECT_TRUE(c.isWebSocketSecureIgnoreUnknownCA()); }},
        {"AssignThreadUDPTransport yes", 0, [](auto& c) { EXPECT_TRUE(c.isAssignThreadUDPTransport()); }},
        {"UdpTransportPaceControl no", 0, [](auto& c) { EXPECT_FALSE(c.isUdpTransportPaceControl()); }},
        // A certificate check is switched off only by a plain "no".
        {"RequireServerCertificateSecurity true", 54,
         [](auto& c) { EXPECT_TRUE(c.isRequireServerCertificateSecurity()); }},
        {"requireservercertificatesecurity NO", 0,
         [](auto& c) { EXPECT_FALSE(c.isRequireServerCertificateSecurity()); }},
        {"RejectFallbackServerCertificateSecurity off", 54,
         [](auto& c) { EXPECT_TRUE(c.isRejectFallbackServerCertificateSecurity()); }},
        {"OCSPRevocationEnabled 0", 54, [](auto& c) { EXPECT_TRUE(c.isOCSPRevocationEnabled()); }},
        {"OCSPRevocationEnabled No", 0, [](auto& c) { EXPECT_FALSE(c.isOCSPRevocationEnabled()); }},
    });
}

TEST(ConfigurationKeys, TextAndHostKeyKeys) {
    runKeyCases({
        {"StrictHostKeyChecking Ask", 0,
         [](auto& c) {
             EXPECT_EQ(c.getStrictHostKeyChecking(), "Ask");
             EXPECT_TRUE(c.isStrictHostKeyCheckingAsk());
         }},
        {"StrictHostKeyChecking YES", 0, [](auto& c) { EXPECT_TRUE(c.isStrictHostKeyCheckingYes()); }},
        {"StrictHostKeyChecking maybe", 54, [](auto& c) { EXPECT_EQ(c.getStrictHostKeyChecking(), "ask"); }},
        {"CACertificateFile /Etc/Ca.pem", 0, [](auto& c) { EXPECT_EQ(c.getCACertificateFile(), "/Etc/Ca.pem"); }},
        {"IdentitySearchDir /k", 0, [](auto& c) { EXPECT_EQ(c.getPrivateKeySearchDir(), "/k"); }},
        {"WSSCipherSuites \"\"", 71, nullptr},
        {"HostEncoding UTF16", 0, [](auto& c) { EXPECT_EQ(c.getHostEncoding(), "UTF16"); }},
        {"IdentityFile ~/id", 0,
         [](auto& c) {
             ASSERT_EQ(c.getNumberOfPrivateKeyFiles(), 1u);
             EXPECT_EQ(c.getPrivateKeyFile(0), "~/id");
         }},
        {"PrivateKeyFile /a /b", 71, [](auto& c) { EXPECT_EQ(c.getNumberOfPrivateKeyFiles(), 6u); }},
    });
}

TEST(ConfigurationKeys, NumberKeys) {
    runKeyCases({
        {"FileLockRetries -1", 0, [](auto& c) { EXPECT_EQ(c.getFileLockRetries(), 4294967295u); }},
        {"FileLockRetries 4294967296", 54, [](auto& c) { EXPECT_EQ(c.getFileLockRetries(), 0u); }},
        {"FileLockTrials 5", 0, [](auto& c) { EXPECT_EQ(c.getFileLockRetries(), 5u); }},
        {"FileLockTrialInterval 7", 0, [](auto& c) { EXPECT_EQ(c.getFileLockRetryInterval(), 7u); }},
        {"TransportTimeout 4294967295", 0, [](auto& c) { EXPECT_EQ(c.getTransportTimeout(), 4294967295u); }},
        {"NumberOfPasswordPrompts 3000000000", 255, [](auto& c) { EXPECT_EQ(c.getNumberOfPasswordPrompts(), 3); }},
        {"NumberOfPasswordPrompts many", 54, nullptr},
        {"NumberOfPasswordPrompts 2x", 54, nullptr},
        {"NumberOfPasswordPrompts -2147483648", 0,
         [](auto& c) { EXPECT_EQ(c.getNumberOfPasswordPrompts(), -2147483647 - 1); }},
        {"CompressLevel 10", 54, [](auto& c) { EXPECT_EQ(c.getCompressLevel(), -1); }},
        {"CompressLevel -2", 54, nullptr},
        {"CompressLevel fast", 54, [](auto& c) { EXPECT_EQ(c.getCompressLevel(), -1); }},
        {"CompressLevel 9", 0, [](auto& c) { EXPECT_EQ(c.getCompressLevel(), 9); }},
        {"MaxConcurrentThread -1", 0,
         [](auto& c) { EXPECT_EQ(c.getMaxConcurrentThread(), 18446744073709551615ULL); }},
        {"MaxRequestFileEntryAtOnce x", 54, [](auto& c) { EXPECT_EQ(c.getMaxRequestFileEntryAtOnce(), 50u); }},
        {"MaxRequestFileEntryAtOnce 12", 0, [](auto& c) { EXPECT_EQ(c.getMaxRequestFileEntryAtOnce(), 12u); }},
        {"TransportTimeout abc", 54, [](auto& c) { EXPECT_EQ(c.getTransportTimeout(), 180u); }},
        {"FileLockRetries -2", 54, [](auto& c) { EXPECT_EQ(c.getFileLockRetries(), 0u); }},
        {"SecondaryChannelConcurrentStartInterval -1", 0,
         [](auto& c) { EXPECT_EQ(c.getSecondaryChannelConcurrentStartInterval(), 4294967295u); }},
        {"ProtocolVersion 3", 54, nullptr},
        {"ProtocolVersion 2.4", 0, [](auto& c) { EXPECT_EQ(c.getProtocolVersion(), 2u); }},
        {"ProtocolVersion 2.4.0", 0, [](auto& c) { EXPECT_EQ(c.getProtocolVersion(), 2u); }},
        {"ProtocolVersion 2x", 54, nullptr},
    });
}

TEST(ConfigurationKeys, SizeKeys) {
    runKeyCases({
        {"MaxReceiveFileSize 10G", 0, [](auto& c) { EXPECT_EQ(c.getMaxReceiveFileSize(), 10737418240ULL); }},
        {"MaxReceiveFileSize 0", 54, [](auto& c) { EXPECT_EQ(c.getMaxReceiveFileSize(), 9223372036854775807ULL); }},
        {"MaxSendFileSize 9223372036854775807", 54, nullptr},
        {"MaxBufferSize 1.5M", 54, nullptr},
        {"MaxReceiveRate 100Mbit", 0, [](auto& c) { EXPECT_EQ(c.getMaxReceiveRate(), 12500000u); }},
        {"InitContentBlockSize 64k", 0, [](auto& c) { EXPECT_EQ(c.getInitContentBlockSize(), 65536u); }},
        {"UdpTransportExtensionBufferSize 4G", 0,
         [](auto& c) { EXPECT_EQ(c.getUdpTransportExtensionBufferSize(), 4294967296ULL); }},
        {"UdpTransportExtensionBufferSize many", 54, nullptr},
        {"TcpTransportSocketSendBuffer many", 54, nullptr},
        {"TcpTransportSocketSendBuffer 0", 0, [](auto& c) { EXPECT_EQ(c.getTcpTransportSocketSendBuffer(), 0u); }},
        {"GetGrRMaxBufferSize 4095M", 0, [](auto& c) { EXPECT_EQ(c.getGetGrRMaxBufferSize(), 4293918720u); }},
        {"GetGrRMaxBufferSize 4G", 54, [](auto& c) { EXPECT_EQ(c.getGetGrRMaxBufferSize(), 524288u); }},
        {"GetPwRMaxBufferSize 0", 0, [](auto& c) { EXPECT_EQ(c.getGetPwRMaxBufferSize(), 0u); }},
        {"ChannelBondingFilterOutboundCapacity 0", 54, nullptr},
        {"ChannelBondingFilterOutboundCapacity 1M", 0,
         [](auto& c) { EXPECT_EQ(c.getChannelBondingFilterOutboundCapacity(), 1048576u); }},
    });
}

TEST(ConfigurationKeys, LogKeys) {
    runKeyCases({
        {"ApplicationLogLevel DEBUG", 0,
         [](auto& c) {
             EXPECT_EQ(c.getApplicationLogLevel(), 2);
             EXPECT_TRUE(c.isApplicationLogEnabled());
         }},
        {"DiagnosticLog INFO no /var/d", 0,
         [](auto& c) {
             EXPECT_FALSE(c.isApplicationLogEnabled());
             EXPECT_EQ(c.getApplicationLogPath(), "/var/d");
         }},
        {"ApplicationLog WARN", 0, [](auto& c) { EXPECT_EQ(c.getApplicationLogLevel(), 3); }},
        {"ApplicationLog ERR FileSize 2M 4", 0,
         [](auto& c) {
             EXPECT_TRUE(c.isApplicationLogRollingInFileSize());
             EXPECT_EQ(c.getApplicationLogRollingFileSize(), 2097152);
             EXPECT_EQ(c.getApplicationLogRollingFileSizeNumberOfBackups(), 4);
         }},
        {"ApplicationStatLog FileSize 10M 3", 54, [](auto& c) { EXPECT_FALSE(c.isApplicationStatLog()); }},
        {"ApplicationStatLog yes FileSize 10M 3", 0,
         [](auto& c) {
             EXPECT_TRUE(c.isApplicationStatLog());
             EXPECT_EQ(c.getApplicationStatLogRollingFileSize(), 10485760);
             EXPECT_EQ(c.getApplicationStatLogRollingFileSizeNumberOfBackups(), 3);
         }},
        {"TransportStatLog yes DatePattern d", 0,
         [](auto& c) {
             EXPECT_TRUE(c.isTransportStatLog());
             EXPECT_TRUE(c.isTransportStatLogRollingInDatePattern());
             EXPECT_EQ(c.getTransportStatLogRollingDatePattern(), "d");
         }},
        {"TransportStatLog", 0, [](auto& c) { EXPECT_FALSE(c.isTransportStatLog()); }},
        {"ApplicationStatLog", 0, [](auto& c) { EXPECT_TRUE(c.isApplicationStatLog()); }},
    });
}

TEST(ConfigurationKeys, ListKeys) {
    runKeyCases({
        {"AcceptableCryptMethod aes128/gcm PLAIN", 0,
         [](auto& c) {
             ASSERT_EQ(c.getNumberOfAcceptableCryptMethods(), 2u);
             EXPECT_EQ(c.getAcceptableCryptMethod(0), "AES128/GCM");
             EXPECT_TRUE(c.hasAcceptableCryptMethod("plain"));
         }},
        {"AcceptableCryptMethod AES128/OFB", 54, nullptr},
        {"AcceptableDigestMethod SHA999", 54, nullptr},
        {"AcceptableDigestMethod", 0, [](auto& c) { EXPECT_EQ(c.getNumberOfAcceptableDigestMethods(), 0u); }},
        {"TransportCharEncoding utf16 us-ascii", 0,
         [](auto& c) {
             ASSERT_EQ(c.getNumberOfTransportCharEncodings(), 2u);
             EXPECT_EQ(c.getTransportCharEncoding(1), "US-ASCII");
         }},
    });
}

TEST(ConfigurationKeys, KeysThatAreNotTaken) {
    // Stored defaults that no line reaches.
    runKeyCases({
        {"UdpTransportTargetThroughput 1G", 52,
         [](auto& c) { EXPECT_EQ(c.getUdpTransportTargetThroughput(), 1250000000u); }},
        {"TcpTransportCongestionControl bbr", 52,
         [](auto& c) { EXPECT_EQ(c.getTcpTransportCongestionControl(), ""); }},
        {"DisableRateControl yes", 52, [](auto& c) { EXPECT_FALSE(c.isDisableRateControl()); }},
        {"DiskBenchmarkRunTime 1", 52, [](auto& c) { EXPECT_EQ(c.getDiskBenchmarkRunTime(), 10); }},
        {"DeepDiskBenchmarkBlockSizes 4k", 52,
         [](auto& c) { EXPECT_EQ(c.getNumberOfDeepDiskBenchmarkBlockSizes(), 13u); }},
        {"Include", 71, nullptr},
    });
}

}  // namespace
