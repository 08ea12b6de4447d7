#include "cli/kivsync/kiv_cli_synchronize_configuration_properties.h"

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <new>
#include <system_error>

#include "cli/common/kiv_cli_utility.h"
#include "cli/common/prop/kiv_cli_property_exception.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "foundation/rt/luzo_system.h"
#include "library/command/kiv_cli_command_properties_utility.h"
#include "library/command/kiv_transfer_command_properties.h"
#include "library/kiv_log_rolling_configuration.h"
#include "runtime/kiv_file.h"
#include "runtime/kiv_text.h"
#include "security/kivs_cert_store.h"
#include "security/kivs_key_store.h"

namespace _kiv::_cli::kivsync {

using ::_kiv::_cli::_common::prop::KivCLIIntegerProperty;
using ::_kiv::_cli::_common::prop::KivCLIPropertyException;
using ::_kiv::_cli::_common::prop::KivCLIUIntegerProperty;
using Reader = ::_kiv::_cli::_common::prop::KivCLIClientConfigurationProperties;

const std::string KivCLISynchronizeConfigurationProperties::AUTO_RERUN_TRIALS_ = "AutoRerunTrials";
const std::string KivCLISynchronizeConfigurationProperties::AUTO_RERUN_TRIAL_INTERVAL_ = "AutoRerunTrialInterval";

namespace {

// Keeps one file on the stack of files being read while it is read.
class ReadingScope {
public:
    ReadingScope(std::vector<std::string>& paths, std::vector<std::string>& canonicalPaths, const std::string& path,
                 const std::string& canonicalPath)
        : paths_(paths), canonicalPaths_(canonicalPaths) {
        paths_.push_back(path);
        try {
            canonicalPaths_.push_back(canonicalPath);
        } catch (...) {
            paths_.pop_back();
            throw;
        }
    }
    ~ReadingScope() {
        paths_.pop_back();
        canonicalPaths_.pop_back();
    }
    ReadingScope(const ReadingScope&) = delete;
    ReadingScope& operator=(const ReadingScope&) = delete;

private:
    std::vector<std::string>& paths_;
    std::vector<std::string>& canonicalPaths_;
};

// The same file reached by another spelling is the same file; a missing one keeps its text.
std::string canonicalOf(const std::string& path) {
    std::error_code error;
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(path, error);
    return error ? path : canonical.string();
}

}  // namespace

KivCLISynchronizeConfigurationProperties* KivCLISynchronizeConfigurationProperties::createInstance() {
    try {
        return new KivCLISynchronizeConfigurationProperties();
    } catch (const std::bad_alloc& e) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

KivCLISynchronizeConfigurationProperties::KivCLISynchronizeConfigurationProperties()
    : trials_(KivCLIIntegerProperty::createInstance(AUTO_RERUN_TRIALS_, -1, true)),
      interval_(KivCLIUIntegerProperty::createInstance(AUTO_RERUN_TRIAL_INTERVAL_, 30u, true)) {}

KivCLISynchronizeConfigurationProperties::~KivCLISynchronizeConfigurationProperties() = default;

std::vector<std::string> KivCLISynchronizeConfigurationProperties::getOptionNames() {
    std::vector<std::string> names = Reader::getOptionNames();
    names.push_back(AUTO_RERUN_TRIALS_);
    names.push_back(AUTO_RERUN_TRIAL_INTERVAL_);
    return names;
}

void KivCLISynchronizeConfigurationProperties::parseConfiguration(const char* path, bool unused,
                                                                  bool includeConfFromCwd, bool mustExist) {
    if (path == nullptr) throw ::luzo::_rt::LuzoNullPointerException(CLAZZ, __LINE__);
    includeConfFromCwd_ = includeConfFromCwd;
    ReadingScope scope(readingPaths_, readingCanonicalPaths_, path, canonicalOf(path));
    Reader::parseConfiguration(path, unused, includeConfFromCwd, mustExist);
}

bool KivCLISynchronizeConfigurationProperties::update(const char* key, const char** values) {
    if (_update(key, values)) return true;
    if (key == nullptr) throw ::luzo::_rt::LuzoNullPointerException(CLAZZ, __LINE__);
    if (::_kiv::_rt::tcscasecmp(key, INCLUDE_) == 0) {
        _updateInclude(values);
    } else if (::_kiv::_rt::tcscasecmp(key, AUTO_RERUN_TRIALS_.c_str()) == 0) {
        _updateAutoRerunTrials(values);
    } else if (::_kiv::_rt::tcscasecmp(key, AUTO_RERUN_TRIAL_INTERVAL_.c_str()) == 0) {
        _updateAutoRerunTrialInterval(values);
    } else {
        throw KivCLIPropertyException(CLAZZ, __LINE__, KivCLIPropertyException::UNKNOWN_KEY);
    }
    return true;
}

void KivCLISynchronizeConfigurationProperties::_updateInclude(const char** values) {
    if (_countValues(values) != 1) {
        throw KivCLIPropertyException(CLAZZ, __LINE__, KivCLIPropertyException::UNKNOWN_KEY);
    }
    const std::string path = _resolveIncludePath(values[0]);
    const std::string canonical = canonicalOf(path);
    // A file that includes itself, directly or through others, would be read until the stack
    // gives out; so would an endless chain of distinct files.
    for (const std::string& reading : readingCanonicalPaths_) {
        if (reading == canonical) {
            throw KivCLIPropertyException(CLAZZ, __LINE__, "Include: " + path + " is already being read.",
                                          KivCLIPropertyException::INVALID_VALUE);
        }
    }
    if (readingPaths_.size() > MAX_INCLUDE_DEPTH) {
        throw KivCLIPropertyException(CLAZZ, __LINE__, "Include: nested too deeply.",
                                      KivCLIPropertyException::INVALID_VALUE);
    }
    ReadingScope scope(readingPaths_, readingCanonicalPaths_, path, canonical);
    Reader::parseConfiguration(path.c_str(), false, includeConfFromCwd_, true);
}

// As the reader resolves its Include, against the file being read now, so that a configuration
// never picks up a file from wherever the program happens to run.
std::string KivCLISynchronizeConfigurationProperties::_resolveIncludePath(const std::string& path) const {
    if (path.empty()) return path;
    return _resolveIncludePathOf(path.c_str(), readingPaths_.empty() ? std::string() : readingPaths_.back(),
                                 includeConfFromCwd_);
}

void KivCLISynchronizeConfigurationProperties::_updateAutoRerunTrials(const char** values) {
    if (_countValues(values) != 1) {
        throw KivCLIPropertyException(CLAZZ, __LINE__, KivCLIPropertyException::WRONG_NUMBER_OF_VALUES);
    }
    // atoll rules; a number outside 32 bits is an illegal argument (the reader's code 255).
    trials_->update(values[0]);
}

void KivCLISynchronizeConfigurationProperties::_updateAutoRerunTrialInterval(const char** values) {
    if (_countValues(values) != 1) {
        throw KivCLIPropertyException(CLAZZ, __LINE__, KivCLIPropertyException::WRONG_NUMBER_OF_VALUES);
    }
    const long long value = ::_kiv::_rt::ttoll(values[0]);
    // A negative interval would wrap to a wait of many years.
    if (value < 0 || value > static_cast<long long>(UINT32_MAX)) {
        throw KivCLIPropertyException(CLAZZ, __LINE__, KivCLIPropertyException::INVALID_VALUE);
    }
    interval_->setValue(static_cast<uint32_t>(value));
}

void KivCLISynchronizeConfigurationProperties::validate() { _validate(); }

void KivCLISynchronizeConfigurationProperties::print(int level) const {
    _onBeforePrint();
    if (level >= 2) {
        const int32_t trials = getAutoRerunTrials();
        const unsigned long interval = getAutoRerunTrialInterval();
        if (trials < 0) {
            std::printf(" %-32s : unlimited (interval %lu secs)\n", AUTO_RERUN_TRIALS_.c_str(), interval);
        } else {
            std::printf(" %-32s : %ld (interval %lu secs)\n", AUTO_RERUN_TRIALS_.c_str(), static_cast<long>(trials),
                        interval);
        }
    }
    _print(level, false);
    _onAfterPrint(level);
}

void KivCLISynchronizeConfigurationProperties::_checkAutoRerunTrials() const {
    if (!trials_) throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__);
}

void KivCLISynchronizeConfigurationProperties::_checkAutoRerunTrialInterval() const {
    if (!interval_) throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__);
}

int32_t KivCLISynchronizeConfigurationProperties::getAutoRerunTrials() const {
    _checkAutoRerunTrials();
    return trials_->getValue();
}

uint32_t KivCLISynchronizeConfigurationProperties::getAutoRerunTrialInterval() const {
    _checkAutoRerunTrialInterval();
    return interval_->getValue();
}

void KivCLISynchronizeConfigurationProperties::setupCommandProperties(
    ::kiv::command::KivTransferCommandProperties& properties) const {
    using ::kiv::command::KivCommandProperties;
    using ::kiv::command::_cli::KivCLICommandPropertiesUtility;
    using ::_kiv::_cli::_common::KivCLIUtility;

    properties.setUseProperCopyAndSync(true);
    KivCLICommandPropertiesUtility::loadRateLimits(properties, *this, true);

    properties.clearTransportCharacterEncodings();
    for (size_t i = 0; hasTransportCharEncoding() && i < getNumberOfTransportCharEncodings(); ++i) {
        const std::string& encoding = getTransportCharEncoding(i);
        if (::_kiv::_rt::tcscasecmp(encoding.c_str(), "UTF8") == 0) {
            properties.addTransportCharacterEncoding(1);
        } else if (::_kiv::_rt::tcscasecmp(encoding.c_str(), "UTF16") == 0) {
            properties.addTransportCharacterEncoding(2);
        } else if (::_kiv::_rt::tcscasecmp(encoding.c_str(), "UTF32") == 0) {
            properties.addTransportCharacterEncoding(3);
        } else if (::_kiv::_rt::tcscasecmp(encoding.c_str(), "US-ASCII") == 0) {
            properties.addTransportCharacterEncoding(4);
        } else {
            _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
            throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__);
        }
    }

    try {
        properties.clearDigestMethods();
        for (size_t i = 0; hasAcceptableDigestMethod() && i < getNumberOfAcceptableDigestMethods(); ++i) {
            properties.addDigestMethod(KivCommandProperties::toDigestMethod(getAcceptableDigestMethod(i)));
        }
        properties.clearCryptMethods();
        for (size_t i = 0; hasAcceptableCryptMethod() && i < getNumberOfAcceptableCryptMethods(); ++i) {
            properties.addCryptMethod(KivCommandProperties::toCryptMethod(getAcceptableCryptMethod(i)));
        }
    } catch (const ::luzo::_rt::LuzoIllegalArgumentException& e) {
        throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__, &e);
    }

    properties.setBufferSize(getMaxBufferSize() == 0 ? static_cast<uint64_t>(-1) : getMaxBufferSize());
    const uint64_t noLimit = static_cast<uint64_t>(INT64_MAX);
    properties.setMaximumFileSizeToSend(getMaxSendFileSize() >= noLimit ? -1
                                                                        : static_cast<int64_t>(getMaxSendFileSize()));
    properties.setMaximumFileSizeToRecv(
        getMaxReceiveFileSize() >= noLimit ? -1 : static_cast<int64_t>(getMaxReceiveFileSize()));

    properties.setInitialHeaderBlockSize(getInitHeaderBlockSize());
    properties.setInitialContentBlockSize(getInitContentBlockSize());
    properties.setMaximumHeaderBlockSize(getMaxHeaderBlockSize());
    properties.setMaximumContentBlockSize(getMaxContentBlockSize());
    properties.setMaximumNumberOfFilesOnce(static_cast<uint32_t>(getMaxRequestFileEntryAtOnce()));
    properties.setTransportTimeout(getTransportTimeout());
    properties.setUseFileLock(isFileLock());
    properties.setFileLockRetries(getFileLockRetries());
    properties.setFileLockRetryInterval(getFileLockRetryInterval());

    properties.setPrivateKeySearchDir(hasPrivateKeySearchDir() ? getPrivateKeySearchDir()
                                                               : KivCLIUtility::getPrefixedPath("/usr/local/etc/kiv/keys"));
    KivCLICommandPropertiesUtility::loadPrivateKeyFiles(properties, *this);

    const std::string caFile =
        hasCACertificateFile() ? getCACertificateFile() : KivCLIUtility::getPrefixedPath("/usr/local/etc/kiv/cacert.pem");
    const std::string caPath = hasCACertificatePath() ? getCACertificatePath() : std::string();
    ::_kiv::security::KivsKeyStore::setup(caFile, caPath);
    const std::string revocationFile =
        hasCARevocationFile() ? getCARevocationFile() : KivCLIUtility::getPrefixedPath("/usr/local/etc/kiv/crl.pem");
    const std::string revocationPath = hasCARevocationPath() ? getCARevocationPath() : std::string();
    ::_kiv::security::KivsCertStore::setup(caFile, caPath, revocationFile, revocationPath);

    properties.setOCSPRevocationEnabled(isOCSPRevocationEnabled());
    properties.setRequireServerCertSecurity(isRequireServerCertificateSecurity());
    properties.setRejectFallbackServerCertSecurity(isRejectFallbackServerCertificateSecurity());
    properties.setIgnoreCertCNInvalid(isIgnoreCertificateCNInvalid());
    properties.setIgnoreCertDateAndTimeInvalid(isIgnoreCertificateDateInvalid());
    properties.setIgnoreUnknownCA(isIgnoreUnknownCA());
    properties.setIgnoreRevocation(isIgnoreRevocation());

    if (isStrictHostKeyCheckingYes()) {
        properties.setStrictHostKeyChecking(1);
    } else if (isStrictHostKeyCheckingNo()) {
        properties.setStrictHostKeyChecking(0);
    } else if (isStrictHostKeyCheckingAsk()) {
        properties.setStrictHostKeyChecking(2);
    } else {
        throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__);
    }

    properties.setDisableDataIntegrityChecking(isDisableDataIntegrityChecking());
    properties.setAcceptDataIntegrityCheckingOnRejection(isAcceptDataIntegrityCheckingOnRejection());
    properties.setLocalPasswordAuthentication(isLocalPasswordAuthentication());
    properties.setPamAuthentication(isPAMAuthentication());
    properties.setWinLogonUserAuthentication(isWinLogonUserAuthentication());
    properties.setPubKeyAuthentication(isPubkeyAuthentication());
    properties.setLocalHashedAccessAuthentication(getLocalHashedAccessAuthentication());
    properties.setPubKeyAuthenticationPrior(isPubkeyAuthenticationPrior());
    properties.setNumberOfPasswordPrompts(getNumberOfPasswordPrompts());
    properties.setCompressLevel(getCompressLevel());
    properties.setCompressHeader(isHeaderCompress());
    properties.setCompressContent(isContentCompress());

    properties.setStatisticsLogApplication(isApplicationStatLog());
    if (isApplicationStatLogRollingInFileSize()) {
        properties.setStatisticsLogApplicationRollingConfiguration(::kiv::KivLogRollingConfiguration(
            getApplicationStatLogRollingFileSize(), getApplicationStatLogRollingFileSizeNumberOfBackups()));
    } else if (isApplicationStatLogRollingInDatePattern()) {
        properties.setStatisticsLogApplicationRollingConfiguration(
            ::kiv::KivLogRollingConfiguration(getApplicationStatLogRollingDatePattern()));
    }
    properties.setStatisticsLogApplicationSecurityEx(isApplicationStatLogSecurityEx());

    properties.setStatisticsLogTransport(isTransportStatLog());
    if (isTransportStatLogRollingInFileSize()) {
        properties.setStatisticsLogTransportRollingConfiguration(::kiv::KivLogRollingConfiguration(
            getTransportStatLogRollingFileSize(), getTransportStatLogRollingFileSizeNumberOfBackups()));
    } else if (isTransportStatLogRollingInDatePattern()) {
        properties.setStatisticsLogTransportRollingConfiguration(
            ::kiv::KivLogRollingConfiguration(getTransportStatLogRollingDatePattern()));
    }
    properties.setStatisticsLogTransportAmountOfCache(getTransportStatLogAmountOfCache());

    properties.setOutputLoggingWithTimestamp(getKivOutTimestamp());

    properties.setQwtpExtensionBufferSize(getUdpTransportExtensionBufferSize());
    properties.setQwtpPaceControl(isUdpTransportPaceControl());
    properties.setQwtpTargetThroughput(static_cast<int64_t>(getUdpTransportTargetThroughput()));

    properties.setWebSocketSecureIgnoreCertCNInvalid(isWebSocketSecureIgnoreCertificateCNInvalid());
    properties.setWebSocketSecureIgnoreCertDateAndTimeInvalid(isWebSocketSecureIgnoreCertificateDateInvalid());
    properties.setWebSocketSecureIgnoreUnknownCA(isWebSocketSecureIgnoreUnknownCA());
    properties.setWebSocketSecureIgnoreRevocation(isWebSocketSecureIgnoreRevocation());
    if (hasWebSocketSecureCACertificateFile()) properties.setWebSocketCAFilePath(getWebSocketSecureCACertificateFile());
    if (hasWebSocketSecureOptions()) properties.setWebSocketSecureOptions(getWebSocketSecureOptions());
    if (hasWebSocketSecureCipherSuites()) properties.setWebSocketCipherSuites(getWebSocketSecureCipherSuites());
    if (hasWebSocketSecureCipherList()) properties.setWebSocketCipherList(getWebSocketSecureCipherList());

    properties.setDisableRateControl(isDisableRateControl());
    properties.setDisableInternalPerformanceProfiling(isDisableInternalPerformanceProfiling());
    properties.setTcpCongestionControl(getTcpTransportCongestionControl());
    properties.setTcpSocketSendBuffer(getTcpTransportSocketSendBuffer());
    properties.setSecondaryChannelConcurrentStartInterval(getSecondaryChannelConcurrentStartInterval());
}

}  // namespace _kiv::_cli::kivsync
