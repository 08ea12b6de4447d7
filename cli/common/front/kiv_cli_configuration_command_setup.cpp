#include "cli/common/front/kiv_cli_configuration_command_setup.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "cli/common/front/kiv_cli_command_properties_utility.h"
#include "cli/common/front/kiv_cli_front_end.h"
#include "cli/common/kiv_cli_utility.h"
#include "cli/common/prop/kiv_cli_client_configuration_properties.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "foundation/rt/shown_text.h"
#include "library/command/kiv_command_properties.h"
#include "library/kiv_log_rolling_configuration.h"
#include "runtime/kiv_text.h"
#include "security/kivs_cert_store.h"
#include "security/kivs_key_store.h"

namespace _kiv::_cli::_common {

void KivCLIConfigurationCommandSetup::loadSessionSettings(
    ::kiv::command::KivCommandProperties& properties, const prop::KivCLIClientConfigurationProperties& configuration,
    bool keepLowerRates, const char* clazz) {
    using ::kiv::command::KivCommandProperties;
    using ::kiv::command::_cli::KivCLICommandPropertiesUtility;

    KivCLICommandPropertiesUtility::loadRateLimits(properties, configuration, keepLowerRates);

    properties.clearTransportCharacterEncodings();
    for (size_t i = 0;
         configuration.hasTransportCharEncoding() && i < configuration.getNumberOfTransportCharEncodings(); ++i) {
        const std::string& encoding = configuration.getTransportCharEncoding(i);
        if (::_kiv::_rt::tcscasecmp(encoding.c_str(), "UTF8") == 0) {
            properties.addTransportCharacterEncoding(1);
        } else if (::_kiv::_rt::tcscasecmp(encoding.c_str(), "UTF16") == 0) {
            properties.addTransportCharacterEncoding(2);
        } else if (::_kiv::_rt::tcscasecmp(encoding.c_str(), "UTF32") == 0) {
            properties.addTransportCharacterEncoding(3);
        } else if (::_kiv::_rt::tcscasecmp(encoding.c_str(), "US-ASCII") == 0) {
            properties.addTransportCharacterEncoding(4);
        } else {
            _LUZOLogUnexpected(clazz, 0, __LINE__, "Internal error.");
            throw ::luzo::_rt::LuzoIllegalStateException(clazz, __LINE__);
        }
    }

    try {
        properties.clearDigestMethods();
        for (size_t i = 0;
             configuration.hasAcceptableDigestMethod() && i < configuration.getNumberOfAcceptableDigestMethods(); ++i) {
            properties.addDigestMethod(
                KivCommandProperties::toDigestMethod(configuration.getAcceptableDigestMethod(i)));
        }
        properties.clearCryptMethods();
        for (size_t i = 0;
             configuration.hasAcceptableCryptMethod() && i < configuration.getNumberOfAcceptableCryptMethods(); ++i) {
            properties.addCryptMethod(KivCommandProperties::toCryptMethod(configuration.getAcceptableCryptMethod(i)));
        }
    } catch (const ::luzo::_rt::LuzoIllegalArgumentException& e) {
        throw ::luzo::_rt::LuzoIllegalStateException(clazz, __LINE__, &e);
    }

    properties.setBufferSize(configuration.getMaxBufferSize() == 0 ? static_cast<uint64_t>(-1)
                                                                   : configuration.getMaxBufferSize());
    const uint64_t noLimit = static_cast<uint64_t>(INT64_MAX);
    properties.setMaximumFileSizeToSend(
        configuration.getMaxSendFileSize() >= noLimit ? -1 : static_cast<int64_t>(configuration.getMaxSendFileSize()));
    properties.setMaximumFileSizeToRecv(configuration.getMaxReceiveFileSize() >= noLimit
                                            ? -1
                                            : static_cast<int64_t>(configuration.getMaxReceiveFileSize()));

    properties.setInitialHeaderBlockSize(configuration.getInitHeaderBlockSize());
    properties.setInitialContentBlockSize(configuration.getInitContentBlockSize());
    properties.setMaximumHeaderBlockSize(configuration.getMaxHeaderBlockSize());
    properties.setMaximumContentBlockSize(configuration.getMaxContentBlockSize());
    properties.setMaximumNumberOfFilesOnce(static_cast<uint32_t>(configuration.getMaxRequestFileEntryAtOnce()));
    properties.setTransportTimeout(configuration.getTransportTimeout());
    properties.setUseFileLock(configuration.isFileLock());
    properties.setFileLockRetries(configuration.getFileLockRetries());
    properties.setFileLockRetryInterval(configuration.getFileLockRetryInterval());

    properties.setPrivateKeySearchDir(configuration.hasPrivateKeySearchDir()
                                          ? configuration.getPrivateKeySearchDir()
                                          : KivCLIUtility::getPrefixedPath("/usr/local/etc/kiv/keys"));
    KivCLICommandPropertiesUtility::loadPrivateKeyFiles(properties, configuration);

    const std::string caFile = configuration.hasCACertificateFile()
                                   ? configuration.getCACertificateFile()
                                   : KivCLIUtility::getPrefixedPath("/usr/local/etc/kiv/cacert.pem");
    const std::string caPath =
        configuration.hasCACertificatePath() ? configuration.getCACertificatePath() : std::string();
    ::_kiv::security::KivsKeyStore::setup(caFile, caPath);
    // Only a file the user named is told about: a missing default is the plain "no authority".
    ::_kiv::security::KivsKeyStore::setTrustFileProblem(
        ::_kiv::security::KivsKeyStore::TrustFile::KIVP,
        configuration.hasCACertificateFile()
            ? unreadableFileLine(prop::KivCLIClientConfigurationProperties::CA_CERT_FILE_, caFile)
            : std::string());
    const std::string revocationFile = configuration.hasCARevocationFile()
                                           ? configuration.getCARevocationFile()
                                           : KivCLIUtility::getPrefixedPath("/usr/local/etc/kiv/crl.pem");
    const std::string revocationPath =
        configuration.hasCARevocationPath() ? configuration.getCARevocationPath() : std::string();
    // Only a file the user named must serve; a missing default is no revocation file at all.
    ::_kiv::security::KivsCertStore::setup(caFile, caPath, revocationFile, revocationPath,
                                           configuration.hasCARevocationFile());

    properties.setOCSPRevocationEnabled(configuration.isOCSPRevocationEnabled());
    properties.setRequireServerCertSecurity(configuration.isRequireServerCertificateSecurity());
    properties.setRejectFallbackServerCertSecurity(configuration.isRejectFallbackServerCertificateSecurity());
    properties.setIgnoreCertCNInvalid(configuration.isIgnoreCertificateCNInvalid());
    properties.setIgnoreCertDateAndTimeInvalid(configuration.isIgnoreCertificateDateInvalid());
    properties.setIgnoreUnknownCA(configuration.isIgnoreUnknownCA());
    properties.setIgnoreRevocation(configuration.isIgnoreRevocation());

    if (configuration.isStrictHostKeyCheckingYes()) {
        properties.setStrictHostKeyChecking(1);
    } else if (configuration.isStrictHostKeyCheckingNo()) {
        properties.setStrictHostKeyChecking(0);
    } else if (configuration.isStrictHostKeyCheckingAsk()) {
        properties.setStrictHostKeyChecking(2);
    } else {
        throw ::luzo::_rt::LuzoIllegalStateException(clazz, __LINE__);
    }

    properties.setDisableDataIntegrityChecking(configuration.isDisableDataIntegrityChecking());
    properties.setAcceptDataIntegrityCheckingOnRejection(configuration.isAcceptDataIntegrityCheckingOnRejection());
    properties.setLocalPasswordAuthentication(configuration.isLocalPasswordAuthentication());
    properties.setPamAuthentication(configuration.isPAMAuthentication());
    properties.setWinLogonUserAuthentication(configuration.isWinLogonUserAuthentication());
    properties.setPubKeyAuthentication(configuration.isPubkeyAuthentication());
    properties.setLocalHashedAccessAuthentication(configuration.getLocalHashedAccessAuthentication());
    properties.setPubKeyAuthenticationPrior(configuration.isPubkeyAuthenticationPrior());
    properties.setNumberOfPasswordPrompts(configuration.getNumberOfPasswordPrompts());
    properties.setCompressLevel(configuration.getCompressLevel());
    properties.setCompressHeader(configuration.isHeaderCompress());
    properties.setCompressContent(configuration.isContentCompress());

    properties.setStatisticsLogApplication(configuration.isApplicationStatLog());
    if (configuration.isApplicationStatLogRollingInFileSize()) {
        properties.setStatisticsLogApplicationRollingConfiguration(
            ::kiv::KivLogRollingConfiguration(configuration.getApplicationStatLogRollingFileSize(),
                                              configuration.getApplicationStatLogRollingFileSizeNumberOfBackups()));
    } else if (configuration.isApplicationStatLogRollingInDatePattern()) {
        properties.setStatisticsLogApplicationRollingConfiguration(
            ::kiv::KivLogRollingConfiguration(configuration.getApplicationStatLogRollingDatePattern()));
    }
    properties.setStatisticsLogApplicationSecurityEx(configuration.isApplicationStatLogSecurityEx());

    properties.setStatisticsLogTransport(configuration.isTransportStatLog());
    if (configuration.isTransportStatLogRollingInFileSize()) {
        properties.setStatisticsLogTransportRollingConfiguration(
            ::kiv::KivLogRollingConfiguration(configuration.getTransportStatLogRollingFileSize(),
                                              configuration.getTransportStatLogRollingFileSizeNumberOfBackups()));
    } else if (configuration.isTransportStatLogRollingInDatePattern()) {
        properties.setStatisticsLogTransportRollingConfiguration(
            ::kiv::KivLogRollingConfiguration(configuration.getTransportStatLogRollingDatePattern()));
    }
    properties.setStatisticsLogTransportAmountOfCache(configuration.getTransportStatLogAmountOfCache());

    properties.setOutputLoggingWithTimestamp(configuration.getKivOutTimestamp());

    properties.setQwtpExtensionBufferSize(configuration.getUdpTransportExtensionBufferSize());
    properties.setQwtpPaceControl(configuration.isUdpTransportPaceControl());
    properties.setQwtpTargetThroughput(static_cast<int64_t>(configuration.getUdpTransportTargetThroughput()));

    properties.setWebSocketSecureIgnoreCertCNInvalid(configuration.isWebSocketSecureIgnoreCertificateCNInvalid());
    properties.setWebSocketSecureIgnoreCertDateAndTimeInvalid(
        configuration.isWebSocketSecureIgnoreCertificateDateInvalid());
    properties.setWebSocketSecureIgnoreUnknownCA(configuration.isWebSocketSecureIgnoreUnknownCA());
    properties.setWebSocketSecureIgnoreRevocation(configuration.isWebSocketSecureIgnoreRevocation());
    if (configuration.hasWebSocketSecureCACertificateFile())
        properties.setWebSocketCAFilePath(configuration.getWebSocketSecureCACertificateFile());
    ::_kiv::security::KivsKeyStore::setTrustFileProblem(
        ::_kiv::security::KivsKeyStore::TrustFile::WSS,
        configuration.hasWebSocketSecureCACertificateFile()
            ? unreadableFileLine(prop::KivCLIClientConfigurationProperties::WSS_CA_CERT_FILE_,
                                 configuration.getWebSocketSecureCACertificateFile())
            : std::string());
    if (configuration.hasWebSocketSecureOptions())
        properties.setWebSocketSecureOptions(configuration.getWebSocketSecureOptions());
    if (configuration.hasWebSocketSecureCipherSuites())
        properties.setWebSocketCipherSuites(configuration.getWebSocketSecureCipherSuites());
    if (configuration.hasWebSocketSecureCipherList())
        properties.setWebSocketCipherList(configuration.getWebSocketSecureCipherList());

    properties.setDisableRateControl(configuration.isDisableRateControl());
    properties.setDisableInternalPerformanceProfiling(configuration.isDisableInternalPerformanceProfiling());
}

std::string KivCLIConfigurationCommandSetup::unreadableFileLine(const std::string& key, const std::string& path) {
    int cause = 0;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        cause = errno;
    } else {
        char byte = 0;
        if (::read(fd, &byte, 1) < 0) cause = errno;
        ::close(fd);
    }
    if (cause == 0) return std::string();
    return "cannot read " + key + " \"" + ::luzo::_rt::shownText(path) + "\": " +
           ::luzo::_rt::LuzoStdException::toErrorMessage(cause);
}

}  // namespace _kiv::_cli::_common
