#include "library/terminal/kiv_terminal_properties.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "library/terminal/kiv_terminal_rows_test.h"

namespace {

using kiv::terminal::KivTerminalConnectProperties;
using kiv::terminal::KivTerminalProperties;
using HostProbe = kiv_terminal_testing::RecordProbe<KivTerminalProperties>;
using ConnectProbe = kiv_terminal_testing::RecordProbe<KivTerminalConnectProperties>;
using HostRows = std::vector<kiv_command_testing::FaceRow<KivTerminalProperties, HostProbe>>;
using ConnectRows = std::vector<kiv_command_testing::FaceRow<KivTerminalConnectProperties, ConnectProbe>>;

// The host settings a terminal offers, with the host record's defaults.
HostRows hostRows() {
    using Face = KivTerminalProperties;
    using Rec = kiv::_prop::KivHostProperties;
    using Probe = HostProbe;
    using FaceType = KivTerminalProperties;
    std::function<Rec&(Probe&)> recordOf = [](Probe& p) -> Rec& { return p.record(); };
    return {
        KIV_FACE_ROW(getApplicationName, setApplicationName, "", "ApplicationName"),
        KIV_FACE_ROW(getStatisticsLogPath, setStatisticsLogPath, "", "StatisticsLogPath"),
        KIV_FACE_ROW(isStatisticsLogApplication, setStatisticsLogApplication, false, true),
        KIV_FACE_ROW(isStatisticsLogApplicationSecurityEx, setStatisticsLogApplicationSecurityEx, true, false),
        KIV_FACE_ROW(isStatisticsLogTransport, setStatisticsLogTransport, false, true),
        KIV_FACE_ROW(getStatisticsLogTransportAmountOfCache, setStatisticsLogTransportAmountOfCache, 0, 12345),
        KIV_FACE_ROW(isOutputLoggingWithTimestamp, setOutputLoggingWithTimestamp, false, true),
    };
}

// The connection settings read and written as one value each, with the session record's defaults.
ConnectRows connectRows() {
    using Face = KivTerminalConnectProperties;
    using Rec = kiv::_prop::KivSessionProperties;
    using Probe = ConnectProbe;
    using FaceType = KivTerminalConnectProperties;
    std::function<Rec&(Probe&)> recordOf = [](Probe& p) -> Rec& { return p.record(); };
    return {
        KIV_FACE_ROW(getTransportTimeout, setTransportTimeout, 180, 12345),
        KIV_FACE_ROW(getBandwidthLimitationSend, setBandwidthLimitationSend, 100000000000, 12345),
        KIV_FACE_ROW(getBandwidthLimitationRecv, setBandwidthLimitationRecv, 100000000000, 12345),
        KIV_FACE_ROW(getBandwidthLimitationSendConnection, setBandwidthLimitationSendConnection, 100000000000, 12345),
        KIV_FACE_ROW(getBandwidthLimitationRecvConnection, setBandwidthLimitationRecvConnection, 100000000000, 12345),
        KIV_FACE_ROW(isRequireServerCertSecurity, setRequireServerCertSecurity, true, false),
        KIV_FACE_ROW(isRejectFallbackServerCertSecurity, setRejectFallbackServerCertSecurity, true, false),
        KIV_FACE_ROW(isOCSPRevocationEnabled, setOCSPRevocationEnabled, true, false),
        KIV_FACE_ROW(getStrictHostKeyChecking, setStrictHostKeyChecking, 2, 0),
        KIV_FACE_ROW(isWinLogonUserAuthentication, setWinLogonUserAuthentication, true, false),
        KIV_FACE_ROW(isPubKeyAuthentication, setPubKeyAuthentication, true, false),
        KIV_FACE_ROW(isPamAuthentication, setPamAuthentication, true, false),
        KIV_FACE_ROW(isLocalPasswordAuthentication, setLocalPasswordAuthentication, true, false),
        KIV_FACE_ROW(isPubKeyAuthenticationPrior, setPubKeyAuthenticationPrior, true, false),
        KIV_FACE_ROW(getLocalHashedAccessAuthentication, setLocalHashedAccessAuthentication, true, false),
        KIV_FACE_ROW(getNumberOfPasswordPrompts, setNumberOfPasswordPrompts, 3, 12345),
        KIV_FACE_ROW(getTransportProtocol, setTransportProtocol, 1, 3),
        KIV_FACE_ROW(getQwtpPort, setQwtpPort, 65520, 4321),
        KIV_FACE_ROW(getQwtpCongControl, setQwtpCongControl, "", "QwtpCongControl"),
        KIV_FACE_ROW(getQwtpSendingBufferSize, setQwtpSendingBufferSize, 104857600, 12345),
        KIV_FACE_ROW(getQwtpReceivingBufferSize, setQwtpReceivingBufferSize, 209715200, 12345),
        KIV_FACE_ROW(getQwtpMss, setQwtpMss, -1, 12345),
        KIV_FACE_ROW(isQwtpPaceControl, setQwtpPaceControl, false, true),
        KIV_FACE_ROW(isWebSocketNoSecure, setWebSocketNoSecure, false, true),
        KIV_FACE_ROW(isWebSocketSecureIgnoreCertCNInvalid, setWebSocketSecureIgnoreCertCNInvalid, false, true),
        KIV_FACE_ROW(isWebSocketSecureIgnoreCertDateAndTimeInvalid, setWebSocketSecureIgnoreCertDateAndTimeInvalid,
            false, true),
        KIV_FACE_ROW(isWebSocketSecureIgnoreUnknownCA, setWebSocketSecureIgnoreUnknownCA, false, true),
        KIV_FACE_ROW(isWebSocketSecureIgnoreRevocation, setWebSocketSecureIgnoreRevocation, false, true),
        KIV_FACE_ROW(getWebSocketSecureOptions, setWebSocketSecureOptions, "", "WebSocketSecureOptions"),
        KIV_FACE_ROW(getWebSocketCipherSuites, setWebSocketCipherSuites, "", "WebSocketCipherSuites"),
        KIV_FACE_ROW(getWebSocketCipherList, setWebSocketCipherList, "", "WebSocketCipherList"),
        KIV_FACE_ROW(getWebSocketCAFilePath, setWebSocketCAFilePath, "", "WebSocketCAFilePath"),
        KIV_FACE_ROW(getWebSocketProxyDirect, setWebSocketProxyDirect, false, true),
        KIV_FACE_ROW(getWebSocketProxy, setWebSocketProxy, "", "WebSocketProxy"),
        KIV_FACE_ROW(getWebSocketProxyBypassList, setWebSocketProxyBypassList, "", "WebSocketProxyBypassList"),
        KIV_FACE_ROW(isCompress, setCompress, false, true),
        KIV_FACE_ROW(isCompressHeader, setCompressHeader, true, false),
        KIV_FACE_ROW(isCompressContent, setCompressContent, true, false),
        KIV_FACE_ROW(getCompressLevel, setCompressLevel, -1, 12345),
        KIV_FACE_ROW(getPrivateKeySearchDir, setPrivateKeySearchDir, "", "PrivateKeySearchDir"),
        KIV_FACE_ROW(getPrivateKeyFileSelector, setPrivateKeyFileSelector, "", "PrivateKeyFileSelector"),
        KIV_FACE_ROW(getUsername, setUsername, "", "Username"),
        KIV_FACE_ROW(getPassphrase, setPassphrase, "", "Passphrase"),
        KIV_FACE_ROW(getHashphrase, setHashphrase, "", "Hashphrase"),
        KIV_FACE_ROW(getSshKeyAgent, setSshKeyAgent, true, false),
        KIV_FACE_ROW(getPrivateKeyFileBoundSshKeyAgent, setPrivateKeyFileBoundSshKeyAgent, false, true),
        KIV_FACE_ROW(isIgnoreCertCNInvalid, setIgnoreCertCNInvalid, false, true),
        KIV_FACE_ROW(isIgnoreCertDateAndTimeInvalid, setIgnoreCertDateAndTimeInvalid, false, true),
        KIV_FACE_ROW(isIgnoreUnknownCA, setIgnoreUnknownCA, false, true),
        KIV_FACE_ROW(isIgnoreRevocation, setIgnoreRevocation, false, true),
        KIV_FACE_ROW(isDisableDataIntegrityChecking, setDisableDataIntegrityChecking, false, true),
        KIV_FACE_ROW(isAcceptDataIntegrityCheckingOnRejection, setAcceptDataIntegrityCheckingOnRejection, true, false),
        KIV_FACE_ROW(getUNCAuthentication, setUNCAuthentication, false, true),
        KIV_FACE_ROW(getMultipleConnectionDegreeMaximum, setMultipleConnectionDegreeMaximum, -1, 12345),
        KIV_FACE_ROW(getNoEarlierServerCompatibility, setNoEarlierServerCompatibility, false, true),
    };
}

// The host record's tuning and rate limits, and the session's engine tuning, are not offered.
static_assert(KIV_TERMINAL_LACKS(KivTerminalProperties, getTcpSocketSendBuffer));
static_assert(KIV_TERMINAL_LACKS(KivTerminalProperties, setTcpSocketSendBuffer));
static_assert(KIV_TERMINAL_LACKS(KivTerminalProperties, getTcpCongestionControl));
static_assert(KIV_TERMINAL_LACKS(KivTerminalProperties, setTcpCongestionControl));
static_assert(KIV_TERMINAL_LACKS(KivTerminalProperties, getMemoryTransferConcurrencyNumThreads));
static_assert(KIV_TERMINAL_LACKS(KivTerminalProperties, getMemoryTransferConcurrencyWaitType));
static_assert(KIV_TERMINAL_LACKS(KivTerminalProperties, getMemoryTransferConcurrencyExpirationInNsec));
static_assert(KIV_TERMINAL_LACKS(KivTerminalProperties, setMemoryTransferConcurrency));
static_assert(KIV_TERMINAL_LACKS(KivTerminalProperties, getSecondaryChannelConcurrentStartInterval));
static_assert(KIV_TERMINAL_LACKS(KivTerminalProperties, setSecondaryChannelConcurrentStartInterval));
static_assert(KIV_TERMINAL_LACKS(KivTerminalProperties, getRateLimitationWrite));
static_assert(KIV_TERMINAL_LACKS(KivTerminalProperties, setRateLimitationWrite));
static_assert(KIV_TERMINAL_LACKS(KivTerminalProperties, getRateLimitationRead));
static_assert(KIV_TERMINAL_LACKS(KivTerminalProperties, setRateLimitationRead));
static_assert(KIV_TERMINAL_LACKS(KivTerminalProperties, _getRateLimitationRead));
static_assert(KIV_TERMINAL_LACKS(KivTerminalConnectProperties, getQwtpExtensionBufferSize));
static_assert(KIV_TERMINAL_LACKS(KivTerminalConnectProperties, setQwtpExtensionBufferSize));
static_assert(KIV_TERMINAL_LACKS(KivTerminalConnectProperties, getQwtpTargetThroughput));
static_assert(KIV_TERMINAL_LACKS(KivTerminalConnectProperties, setQwtpTargetThroughput));
static_assert(KIV_TERMINAL_LACKS(KivTerminalConnectProperties, isDisableInternalPerformanceProfiling));
static_assert(KIV_TERMINAL_LACKS(KivTerminalConnectProperties, setDisableInternalPerformanceProfiling));
static_assert(KIV_TERMINAL_LACKS(KivTerminalConnectProperties, isDisableRateControl));
static_assert(KIV_TERMINAL_LACKS(KivTerminalConnectProperties, setDisableRateControl));
static_assert(KIV_TERMINAL_LACKS(KivTerminalConnectProperties, isOutOfOrderHeaderMessaging));
static_assert(KIV_TERMINAL_LACKS(KivTerminalConnectProperties, setOutOfOrderHeaderMessaging));
static_assert(KIV_TERMINAL_LACKS(KivTerminalConnectProperties, isSkipChunkSupplier));
static_assert(KIV_TERMINAL_LACKS(KivTerminalConnectProperties, setSkipChunkSupplier));
static_assert(KIV_TERMINAL_LACKS(KivTerminalConnectProperties, isWaitForSecondaryChannelsStarted));
static_assert(KIV_TERMINAL_LACKS(KivTerminalConnectProperties, setWaitForSecondaryChannelsStarted));
static_assert(KIV_TERMINAL_LACKS(KivTerminalConnectProperties, removeDigestMethod));
// The check itself sees names that are there, overloads included.
static_assert(!KIV_TERMINAL_LACKS(KivTerminalConnectProperties, getQwtpMss));
static_assert(!KIV_TERMINAL_LACKS(KivTerminalConnectProperties, setHost));
static_assert(!KIV_TERMINAL_LACKS(KivTerminalConnectProperties, getBandwidthLimitationSendConnection));

// The slots the settings' virtual operations start with.
struct HostOverrides : KivTerminalProperties {
    KivTerminalProperties* createClone() const override { return nullptr; }
    const std::string& getApplicationName() const override { return KivTerminalProperties::getApplicationName(); }
    void setOutputLogging(bool on, const std::string& path) override {
        KivTerminalProperties::setOutputLogging(on, path);
    }
    bool isOutputLoggingWithTimestamp() const override { return false; }
};
struct ConnectOverrides : KivTerminalConnectProperties {
    KivTerminalConnectProperties* createClone() const override { return nullptr; }
    void setHost(const std::string&, uint16_t) override {}
    bool isRequireServerCertSecurity() const override { return false; }
    void setLocalHashedAccessAuthentication(bool) override {}
};

TEST(KivTerminalProperties, ForwardersReachTheHostRecord) {
    kiv_command_testing::checkRows(hostRows());

    HostProbe p;
    kiv::_prop::KivHostProperties& host = p.record();
    KivTerminalProperties& face = p;
    EXPECT_FALSE(face.getStatisticsLogApplicationRollingConfiguration().isInDatePattern());
    face.setStatisticsLogApplicationRollingConfiguration(kiv::KivLogRollingConfiguration("yyyy-MM-dd"));
    EXPECT_EQ(host.getStatisticsLogApplicationRollingConfiguration().getDatePattern(), "yyyy-MM-dd");
    face.setStatisticsLogTransportRollingConfiguration(kiv::KivLogRollingConfiguration(1024, 3));
    EXPECT_EQ(host.getStatisticsLogTransportRollingConfiguration().getFileSize(), 1024);
    host.setStatisticsLogTransportRollingConfiguration(kiv::KivLogRollingConfiguration(10, 1));
    EXPECT_EQ(face.getStatisticsLogTransportRollingConfiguration().getFileSizeNumberOfBackups(), 1);

    EXPECT_FALSE(face.isOutputLogging());
    EXPECT_EQ(face.getOutputLoggingPath(), "");
    face.setOutputLogging(true, "/tmp/run.out");
    EXPECT_TRUE(host.isOutputLogging());
    EXPECT_EQ(host.getOutputLoggingPath(), "/tmp/run.out");
    EXPECT_EQ(face.getOutputLoggingPath(), "/tmp/run.out");
}

TEST(KivTerminalProperties, CloneHoldsItsOwnRecord) {
    const HostRows rows = hostRows();
    std::unique_ptr<KivTerminalProperties> p(KivTerminalProperties::createInstance());
    kiv_command_testing::expectDefaults(rows, *p, "new object");
    kiv_command_testing::fillRows(rows, *p);
    p->setOutputLogging(true, "/tmp/o");
    p->setStatisticsLogApplicationRollingConfiguration(kiv::KivLogRollingConfiguration(2048, 2));

    std::unique_ptr<KivTerminalProperties> clone(p->createClone());
    ASSERT_NE(clone, nullptr);
    kiv_command_testing::expectOthers(rows, *clone, "clone");
    EXPECT_TRUE(clone->isOutputLogging());
    EXPECT_EQ(clone->getOutputLoggingPath(), "/tmp/o");
    EXPECT_EQ(clone->getStatisticsLogApplicationRollingConfiguration().getFileSize(), 2048);

    clone->setApplicationName("other");
    clone->setOutputLogging(false, "");
    EXPECT_EQ(p->getApplicationName(), "ApplicationName");
    EXPECT_EQ(p->getOutputLoggingPath(), "/tmp/o");
    p.reset();
    EXPECT_EQ(clone->getStatisticsLogPath(), "StatisticsLogPath");
}

TEST(KivTerminalConnectProperties, ForwardersReachTheSessionRecord) {
    kiv_command_testing::checkRows(connectRows());

    ConnectProbe p;
    kiv::_prop::KivSessionProperties& session = p.record();
    KivTerminalConnectProperties& face = p;

    EXPECT_EQ(face.getHost(), "");
    EXPECT_EQ(face.getPort(), 0);
    face.setHost("server", 2222);
    EXPECT_EQ(session.getHost(), "server");
    EXPECT_EQ(session.getPort(), 2222);
    session.setHost("other", 7);
    EXPECT_EQ(face.getHost(), "other");
    EXPECT_EQ(face.getPort(), 7);

    EXPECT_EQ(face.getNumberOfTransportCharacterEncodings(), 1u);
    face.addTransportCharacterEncoding(3);
    EXPECT_EQ(session.getNumberOfTransportCharacterEncodings(), 2u);
    EXPECT_EQ(face.getTransportCharacterEncoding(1), 3);
    face.clearTransportCharacterEncodings();
    EXPECT_EQ(session.getNumberOfTransportCharacterEncodings(), 0u);

    EXPECT_EQ(face.getNumberOfDigestMethods(), 2u);
    face.addDigestMethod(12);
    EXPECT_EQ(session.getDigestMethod(2), 12);
    EXPECT_EQ(face.getDigestMethod(0), 1);
    face.clearDigestMethods();
    EXPECT_EQ(session.getNumberOfDigestMethods(), 0u);
    // The record's refusals pass unchanged.
    EXPECT_THROW(face.addDigestMethod(13), luzo::_rt::LuzoIllegalArgumentException);
    EXPECT_THROW(face.getDigestMethod(0), luzo::_rt::LuzoIllegalArgumentException);

    EXPECT_EQ(face.getNumberOfCryptMethods(), 2u);
    face.addCryptMethod(19);
    EXPECT_EQ(session.getCryptMethod(2), 19);
    EXPECT_EQ(face.getCryptMethod(2), 19);
    face.clearCryptMethods();
    EXPECT_EQ(session.getNumberOfCryptMethods(), 0u);

    EXPECT_FALSE(face.hasPrivateKeyFiles());
    face.addPrivateKeyFile("/k/one");
    session.addPrivateKeyFile("/k/two");
    EXPECT_TRUE(face.hasPrivateKeyFiles());
    face.resetPrivateKeyFileIterator();
    ASSERT_TRUE(face.hasNextPrivateKeyFile());
    EXPECT_EQ(face.nextPrivateKeyfile(), "/k/one");
    EXPECT_EQ(face.nextPrivateKeyfile(), "/k/two");
    EXPECT_FALSE(face.hasNextPrivateKeyFile());

    EXPECT_FALSE(face.hasEnvironmentVariableModifiers());
    face.addEnvironmentVariableModifier(2, true, "LANG", "C");
    EXPECT_TRUE(session.hasEnvironmentVariableModifiers());
    face.resetEnvironmentVariableModifierIterator();
    ASSERT_TRUE(face.hasNextEnvironmentVariableModifier());
    uint8_t command = 0;
    bool overwrite = false;
    std::string name;
    std::string value;
    face.nextEnvironmentVariableModifier(command, overwrite, name, value);
    EXPECT_EQ(command, 2);
    EXPECT_TRUE(overwrite);
    EXPECT_EQ(name, "LANG");
    EXPECT_EQ(value, "C");
    EXPECT_FALSE(face.hasNextEnvironmentVariableModifier());

    EXPECT_FALSE(face.hasUNCAuthenticationRequests());
    face.addUNCAuthenticationRequest("\\\\h\\s", "u", "pw", 4);
    EXPECT_TRUE(session.hasUNCAuthenticationRequests());
    face.resetUNCAuthenticationRequestIterator();
    ASSERT_TRUE(face.hasNextUNCAuthenticationRequest());
    std::string path;
    std::string user;
    std::string password;
    uint32_t flags = 0;
    face.nextUNCAuthenticationRequest(path, user, password, flags);
    EXPECT_EQ(path, "\\\\h\\s");
    EXPECT_EQ(user, "u");
    EXPECT_EQ(password, "pw");
    EXPECT_EQ(flags, 4u);
    EXPECT_FALSE(face.hasNextUNCAuthenticationRequest());
}

// Every value and every list of a filled object, read back from a clone; the two then go separate ways.
TEST(KivTerminalConnectProperties, CloneAnswersLikeItsSourceAndSharesNothing) {
    const ConnectRows rows = connectRows();
    std::unique_ptr<KivTerminalConnectProperties> p(KivTerminalConnectProperties::createInstance());
    kiv_command_testing::expectDefaults(rows, *p, "new object");
    kiv_command_testing::fillRows(rows, *p);
    p->setHost("server", 22);
    p->clearTransportCharacterEncodings();
    p->addTransportCharacterEncoding(2);
    p->addTransportCharacterEncoding(3);
    p->clearDigestMethods();
    p->addDigestMethod(9);
    p->clearCryptMethods();
    p->addCryptMethod(19);
    p->addCryptMethod(0);
    p->addPrivateKeyFile("/k/one");
    p->addPrivateKeyFile("/k/two");
    p->addEnvironmentVariableModifier(1, false, "A", "1");
    p->addEnvironmentVariableModifier(2, true, "B", "2");
    p->addUNCAuthenticationRequest("//h/s", "u", "secret", 3);

    std::unique_ptr<KivTerminalConnectProperties> clone(p->createClone());
    ASSERT_NE(clone, nullptr);
    kiv_command_testing::expectOthers(rows, *clone, "clone");
    EXPECT_EQ(clone->getHost(), "server");
    EXPECT_EQ(clone->getPort(), 22);
    ASSERT_EQ(clone->getNumberOfTransportCharacterEncodings(), 2u);
    EXPECT_EQ(clone->getTransportCharacterEncoding(0), 2);
    EXPECT_EQ(clone->getTransportCharacterEncoding(1), 3);
    ASSERT_EQ(clone->getNumberOfDigestMethods(), 1u);
    EXPECT_EQ(clone->getDigestMethod(0), 9);
    ASSERT_EQ(clone->getNumberOfCryptMethods(), 2u);
    EXPECT_EQ(clone->getCryptMethod(0), 19);
    EXPECT_EQ(clone->getCryptMethod(1), 0);
    clone->resetPrivateKeyFileIterator();
    EXPECT_EQ(clone->nextPrivateKeyfile(), "/k/one");
    EXPECT_EQ(clone->nextPrivateKeyfile(), "/k/two");
    EXPECT_FALSE(clone->hasNextPrivateKeyFile());
    clone->resetEnvironmentVariableModifierIterator();
    uint8_t command = 0;
    bool overwrite = true;
    std::string name;
    std::string value;
    clone->nextEnvironmentVariableModifier(command, overwrite, name, value);
    EXPECT_EQ(command, 1);
    EXPECT_FALSE(overwrite);
    EXPECT_EQ(name, "A");
    EXPECT_EQ(value, "1");
    clone->nextEnvironmentVariableModifier(command, overwrite, name, value);
    EXPECT_EQ(command, 2);
    EXPECT_EQ(name, "B");
    EXPECT_FALSE(clone->hasNextEnvironmentVariableModifier());
    clone->resetUNCAuthenticationRequestIterator();
    std::string path;
    std::string user;
    std::string password;
    uint32_t flags = 0;
    clone->nextUNCAuthenticationRequest(path, user, password, flags);
    EXPECT_EQ(path, "//h/s");
    EXPECT_EQ(user, "u");
    EXPECT_EQ(password, "secret");
    EXPECT_EQ(flags, 3u);
    EXPECT_FALSE(clone->hasNextUNCAuthenticationRequest());

    // Changes to the clone stay in the clone.
    kiv_command_testing::expectOthers(rows, *p, "source");
    std::unique_ptr<KivTerminalConnectProperties> fresh(KivTerminalConnectProperties::createInstance());
    std::unique_ptr<KivTerminalConnectProperties> reset(fresh->createClone());
    kiv_command_testing::expectDefaults(rows, *reset, "clone of a new object");
    clone->setHost("elsewhere", 23);
    clone->addTransportCharacterEncoding(1);
    clone->clearDigestMethods();
    clone->addCryptMethod(1);
    clone->addPrivateKeyFile("/k/three");
    clone->addEnvironmentVariableModifier(3, false, "C", "3");
    clone->setPassphrase("changed");
    EXPECT_EQ(p->getHost(), "server");
    EXPECT_EQ(p->getNumberOfTransportCharacterEncodings(), 2u);
    EXPECT_EQ(p->getNumberOfDigestMethods(), 1u);
    EXPECT_EQ(p->getNumberOfCryptMethods(), 2u);
    EXPECT_EQ(p->getPassphrase(), "Passphrase");
    p->resetPrivateKeyFileIterator();
    p->nextPrivateKeyfile();
    p->nextPrivateKeyfile();
    EXPECT_FALSE(p->hasNextPrivateKeyFile());
    p->resetEnvironmentVariableModifierIterator();
    p->nextEnvironmentVariableModifier(command, overwrite, name, value);
    p->nextEnvironmentVariableModifier(command, overwrite, name, value);
    EXPECT_FALSE(p->hasNextEnvironmentVariableModifier());

    // Deleting the source leaves the clone whole.
    p.reset();
    EXPECT_EQ(clone->getUsername(), "Username");
    EXPECT_EQ(clone->getNumberOfCryptMethods(), 3u);
}

}  // namespace
