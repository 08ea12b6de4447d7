// Validation after each file and the key block of the configuration test.
#include <cinttypes>
#include <cstdio>

#include "cli/common/kiv_cli_utility.h"
#include "cli/common/prop/kiv_cli_client_configuration_properties.h"
#include "cli/common/prop/kiv_cli_property_exception.h"
#include "crypto/luzo_cipher.h"

namespace _kiv::_cli::_common::prop {

namespace {

const char* DEFAULT_CRYPT_METHODS[] = {"AES256/GCM", "AES256/CTR/VMAC", "AES256/CBC", "AES128/CBC", nullptr};
const char* DEFAULT_DIGEST_METHODS[] = {"XXH3", "SHA256", "SHA160", nullptr};
const char* DEFAULT_CHAR_ENCODINGS[] = {"UTF8", nullptr};

constexpr uint64_t UNLIMITED_FILE_SIZE = 9223372036854775807ULL;

const char* yesNo(bool value) { return value ? "yes" : "no"; }

// A rate in bytes per second as bits per second; exact even where eight times the value no
// longer fits 64 bits.
std::string bitsPerSecond(uint64_t bytes) {
    unsigned __int128 bits = static_cast<unsigned __int128>(bytes) * 8;
    std::string digits;
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(bits % 10)));
        bits /= 10;
    } while (bits != 0);
    return digits;
}

std::string fileSize(uint64_t size) {
    return size >= UNLIMITED_FILE_SIZE ? std::string("unlimited") : std::to_string(size);
}

std::string orDash(bool has, const std::string& value) { return has ? value : std::string("-"); }

std::string orPrefixedDefault(bool has, const std::string& value, const char* defaultPath) {
    return has ? value : "- [" + ::_kiv::_cli::_common::KivCLIUtility::getPrefixedPath(defaultPath) + "]";
}

}  // namespace

void KivCLIClientConfigurationProperties::_validate() {
    // Defaults fill an empty list but leave it replacing, so a later line of the same key
    // names the list instead of adding to the defaults.
    if (!acceptableCryptMethod_ || acceptableCryptMethod_->getNumberOfMethods() == 0) {
        if (acceptableCryptMethod_) {
            acceptableCryptMethod_->addMethods(DEFAULT_CRYPT_METHODS);
        } else {
            acceptableCryptMethod_.reset(
                KivCLIAcceptableCryptMethodProperty::createInstance(ACCPT_CRYPT_METHOD_, DEFAULT_CRYPT_METHODS, false));
        }
        acceptableCryptMethod_->resetAdding();
    }
    if (!acceptableDigestMethod_ || acceptableDigestMethod_->getNumberOfMethods() == 0) {
        if (acceptableDigestMethod_) {
            acceptableDigestMethod_->addMethods(DEFAULT_DIGEST_METHODS);
        } else {
            acceptableDigestMethod_.reset(KivCLIAcceptableDigestMethodProperty::createInstance(
                ACCPT_DIGEST_METHOD_, DEFAULT_DIGEST_METHODS, false));
        }
        acceptableDigestMethod_->resetAdding();
    }
    if (!transportCharEncoding_) {
        transportCharEncoding_.reset(
            KivCLITransportCharEncodingProperty::createInstance(TRANSPORT_CHAR_ENC_, DEFAULT_CHAR_ENCODINGS, false));
        transportCharEncoding_->resetAdding();
    }

    // Any recorded error stays, a block-size conflict of an earlier file too: the first one found is reported.
    if (errorCode_ != 0) return;
    if (initContentBlockSize_->getValue() > maxContentBlockSize_->getValue()) {
        _setError(KivCLIPropertyException::INVALID_VALUE, "-", "%s", "InitContentBlockSize is over MaxContentBlockSize.");
    } else if (initHeaderBlockSize_->getValue() > maxHeaderBlockSize_->getValue()) {
        _setError(KivCLIPropertyException::INVALID_VALUE, "-", "%s", "InitHeaderBlockSize is over MaxHeaderBlockSize.");
    }
}

void KivCLIClientConfigurationProperties::_printLine(int level, int minimum, const char* label,
                                                     const std::string& value) const {
    if (level >= minimum) std::printf(" %-32s : %s\n", label, value.c_str());
}

void KivCLIClientConfigurationProperties::_printYesNo(int level, int minimum, const char* label, bool value) const {
    _printLine(level, minimum, label, yesNo(value));
}

void KivCLIClientConfigurationProperties::_print(int level, bool fileLockAtLevelOne) const {
    if (level < 1) return;
    _printYesNo(level, 1, "PubkeyAuthentication", isPubkeyAuthentication());
    _printYesNo(level, 1, "WinLogonUserAuthentication", isWinLogonUserAuthentication());
    _printYesNo(level, 1, "PAMAuthentication", isPAMAuthentication());
    _printYesNo(level, 1, "LocalPasswordAuthentication", isLocalPasswordAuthentication());
    _printYesNo(level, 2, "LocalHashedAccessAuthentication", getLocalHashedAccessAuthentication());
    _printLine(level, 1, "NumberOfPasswordPrompts", std::to_string(getNumberOfPasswordPrompts()));
    _printYesNo(level, 2, "RequireServerCertificateSecurity", isRequireServerCertificateSecurity());
    _printYesNo(level, 2, "RejectFallbackServerCertificateSecurity", isRejectFallbackServerCertificateSecurity());
    _printYesNo(level, 2, "IgnoreCertificateCNInvalid", isIgnoreCertificateCNInvalid());
    _printYesNo(level, 2, "IgnoreCertificateDateInvalid", isIgnoreCertificateDateInvalid());
    _printYesNo(level, 2, "IgnoreUnknownCA", isIgnoreUnknownCA());
    _printYesNo(level, 2, "IgnoreRevocation", isIgnoreRevocation());
    _printYesNo(level, 2, "WSSIgnoreCertificateCNInvalid", isWebSocketSecureIgnoreCertificateCNInvalid());
    _printYesNo(level, 2, "WSSIgnoreCertificateDateInvalid", isWebSocketSecureIgnoreCertificateDateInvalid());
    _printYesNo(level, 2, "WSSIgnoreUnknownCA", isWebSocketSecureIgnoreUnknownCA());
    _printYesNo(level, 2, "WSSIgnoreRevocation", isWebSocketSecureIgnoreRevocation());
    _printLine(level, 2, "WSSOptions", orDash(hasWebSocketSecureOptions(), wssOptions_ ? wssOptions_->getValue() : ""));
    _printLine(level, 2, "WSSCipherSuites",
               orDash(hasWebSocketSecureCipherSuites(), wssCipherSuites_ ? wssCipherSuites_->getValue() : ""));
    _printLine(level, 2, "WSSCipherList",
               orDash(hasWebSocketSecureCipherList(), wssCipherList_ ? wssCipherList_->getValue() : ""));
    _printLine(level, 1, "CompressLevel", std::to_string(getCompressLevel()));
    _printYesNo(level, 2, "HeaderCompress", isHeaderCompress());
    _printYesNo(level, 2, "ContentCompress", isContentCompress());
    _printYesNo(level, 2, "OCSPRevocationEnabled", isOCSPRevocationEnabled());
    _printLine(level, 1, "StrictHostKeyChecking", getStrictHostKeyChecking());
    if (level >= 2) {
        std::printf(" %-32s : %s Rotation[size=%s:%lld:%d, pattern=%s:%s]\n", "ApplicationStatLog",
                    yesNo(isApplicationStatLog()), yesNo(isApplicationStatLogRollingInFileSize()),
                    static_cast<long long>(getApplicationStatLogRollingFileSize()),
                    getApplicationStatLogRollingFileSizeNumberOfBackups(),
                    yesNo(isApplicationStatLogRollingInDatePattern()), getApplicationStatLogRollingDatePattern().c_str());
        std::printf(" %-32s : %s Rotation[size=%s:%lld:%d, pattern=%s:%s]\n", "TransportStatLog",
                    yesNo(isTransportStatLog()), yesNo(isTransportStatLogRollingInFileSize()),
                    static_cast<long long>(getTransportStatLogRollingFileSize()),
                    getTransportStatLogRollingFileSizeNumberOfBackups(), yesNo(isTransportStatLogRollingInDatePattern()),
                    getTransportStatLogRollingDatePattern().c_str());
    }
    _printYesNo(level, 2, "KivOutTimestamp", getKivOutTimestamp());
    {
        _checkPrivateKeyFile();
        const std::string description = privateKeyFile_->getDescription();
        _printLine(level, 1, "IdentityFile", privateKeyFile_->hasDefault() ? "- [" + description + "]" : description);
    }
    _printLine(level, 2, "IdentitySearchDir",
               orPrefixedDefault(hasPrivateKeySearchDir(), privateKeySearchDir_ ? privateKeySearchDir_->getValue() : "",
                                 "/usr/local/etc/kiv/keys"));
    _printLine(level, 2, "CACertificateFile",
               orPrefixedDefault(hasCACertificateFile(), caCertificateFile_ ? caCertificateFile_->getValue() : "",
                                 "/usr/local/etc/kiv/cacert.pem"));
    _printLine(level, 2, "CACertificatePath",
               orDash(hasCACertificatePath(), caCertificatePath_ ? caCertificatePath_->getValue() : ""));
    _printLine(level, 2, "CARevocationFile",
               orPrefixedDefault(hasCARevocationFile(), caRevocationFile_ ? caRevocationFile_->getValue() : "",
                                 "/usr/local/etc/kiv/crl.pem"));
    _printLine(level, 2, "CARevocationPath",
               orDash(hasCARevocationPath(), caRevocationPath_ ? caRevocationPath_->getValue() : ""));
    _printLine(level, 2, "WSSCACertificateFile",
               orDash(hasWebSocketSecureCACertificateFile(), wssCACertificateFile_ ? wssCACertificateFile_->getValue() : ""));
    _printLine(level, 2, "ProtocolVersion", std::to_string(getProtocolVersion()));
    _printLine(level, 3, "MaxConcurrentThread", std::to_string(getMaxConcurrentThread()));
    _printLine(level, 3, "UDPTransportExtensionBufferSize", std::to_string(getUdpTransportExtensionBufferSize()));
    if (isAssignThreadUDPTransport()) _printLine(level, 3, "AssignThreadUDPTransport", "yes");
    if (!isUdpTransportPaceControl()) _printLine(level, 3, "UDPTransportPaceControl", "no");
    _printLine(level, 3, "TCPTransportSocketSendBuffer", std::to_string(getTcpTransportSocketSendBuffer()));
    _printLine(level, 3, "MaxRequestFileEntryAtOnce", std::to_string(getMaxRequestFileEntryAtOnce()));
    _printLine(level, 2, "MaxReceiveFileSize", fileSize(getMaxReceiveFileSize()));
    _printLine(level, 2, "MaxSendFileSize", fileSize(getMaxSendFileSize()));
    _printLine(level, 2, "MaxBufferSize", std::to_string(getMaxBufferSize()));
    _printLine(level, 1, "MaxReceiveRate", bitsPerSecond(getMaxReceiveRate()));
    _printLine(level, 1, "MaxSendRate", bitsPerSecond(getMaxSendRate()));
    _printLine(level, 1, "MaxConnectionReceiveRate", bitsPerSecond(getMaxConnectionReceiveRate()));
    _printLine(level, 1, "MaxConnectionSendRate", bitsPerSecond(getMaxConnectionSendRate()));
    _printLine(level, 3, "InitHeaderBlockSize", std::to_string(getInitHeaderBlockSize()));
    _printLine(level, 3, "InitContentBlockSize", std::to_string(getInitContentBlockSize()));
    _printLine(level, 3, "MaxHeaderBlockSize", std::to_string(getMaxHeaderBlockSize()));
    _printLine(level, 3, "MaxContentBlockSize", std::to_string(getMaxContentBlockSize()));
    _printLine(level, 1, "TransportTimeout", std::to_string(getTransportTimeout()) + " sec");
    _printYesNo(level, fileLockAtLevelOne ? 1 : 2, "FileLock", isFileLock());
    _printLine(level, 2, "FileLockTrials", std::to_string(getFileLockRetries()));
    _printLine(level, 2, "FileLockTrialInterval", std::to_string(getFileLockRetryInterval()) + " sec");

    std::printf(" %-32s :", "AcceptableCryptMethod ");
    for (size_t i = 0; acceptableCryptMethod_ && i < acceptableCryptMethod_->getNumberOfMethods(); ++i) {
        std::printf(" %s", acceptableCryptMethod_->getMethod(i).c_str());
    }
    ::luzo::crypto::LuzoCipherHardwareAvailability hardware;
    ::luzo::crypto::LuzoCipher::queryHardwareAvailability(hardware);
    if (hardware.isOnIntel()) {
        std::printf(" [Intel:AES-NI=%s]", yesNo(hardware.hasIntel_AES_NI()));
    } else if (hardware.isOnARM()) {
        std::printf(" [ARM:AES=%s]", yesNo(hardware.hasARM_AES()));
    }
    std::printf("\n");
    std::printf(" %-32s :", "AcceptableDigestMethod ");
    for (size_t i = 0; acceptableDigestMethod_ && i < acceptableDigestMethod_->getNumberOfMethods(); ++i) {
        std::printf(" %s", acceptableDigestMethod_->getMethod(i).c_str());
    }
    std::printf("\n");

    _printYesNo(level, 3, "DisableDataIntegrityChecking", isDisableDataIntegrityChecking());
    _printYesNo(level, 3, "AcceptDataIntegrityCheckingOnRejection", isAcceptDataIntegrityCheckingOnRejection());
    if (level >= 2) {
        std::printf(" %-32s :", "TransportCharEncoding ");
        for (size_t i = 0; transportCharEncoding_ && i < transportCharEncoding_->getNumberOfEncodings(); ++i) {
            std::printf(" %s", transportCharEncoding_->getEncoding(i).c_str());
        }
        std::printf("\n");
    }
    _printLine(level, 2, "HostEncoding", getHostEncoding());
    if (level >= 2) {
        std::printf(" %-32s : %s %s Rotation[size=%s:%lld:%d, pattern=%s:%s] %s\n", "DiagnosticLog",
                    getApplicationLogLevelAsString().c_str(), yesNo(isApplicationLogEnabled()),
                    yesNo(isApplicationLogRollingInFileSize()),
                    static_cast<long long>(getApplicationLogRollingFileSize()),
                    getApplicationLogRollingFileSizeNumberOfBackups(), yesNo(isApplicationLogRollingInDatePattern()),
                    getApplicationLogRollingDatePattern().c_str(), getApplicationLogPath().c_str());
    }
    _printLine(level, 2, "GetGrRMaxBufferSize", std::to_string(getGetGrRMaxBufferSize()));
    _printLine(level, 2, "GetPwRMaxBufferSize", std::to_string(getGetPwRMaxBufferSize()));
    if (isQwtpVerboseLog()) _printLine(level, 3, "QwtpVerboseLog", "yes");
    if (isDisableInternalPerformanceProfiling()) _printLine(level, 3, "DisableInternalPerformanceProfiling", "yes");
    _printYesNo(level, 3, "PubkeyAuthenticationPrior", isPubkeyAuthenticationPrior());
    _printYesNo(level, 3, "ApplicationStatLogSecurityEx", isApplicationStatLogSecurityEx());
    std::fflush(stdout);
}

}  // namespace _kiv::_cli::_common::prop
