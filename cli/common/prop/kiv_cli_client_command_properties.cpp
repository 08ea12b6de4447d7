#include "cli/common/prop/kiv_cli_client_command_properties.h"

#include <openssl/crypto.h>
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cli/common/kiv_cli_utility.h"
#include "cli/common/prop/kiv_cli_client_configuration_properties.h"
#include "cli/common/prop/kiv_cli_client_environment_variables.h"
#include "cli/common/prop/kiv_cli_number_text.h"
#include "cli/common/prop/kiv_cli_property_exception.h"
#include "foundation/rt/exceptions.h"
#include "foundation/rt/shown_text.h"
#include "runtime/util/kivu_number_in_bytes_or_bits.h"
#include "runtime/util/kivu_unique_file_generator.h"
#include "transport/websocket/ws_proxy.h"

namespace _kiv::_cli::_common::prop {

namespace {

using ::luzo::_rt::LuzoIllegalArgumentException;
using ::luzo::_rt::LuzoIllegalStateException;
using ::luzo::_rt::LuzoNullPointerException;
using Clazz = KivCLIClientCommandProperties;

constexpr const char* QWTP_ALREADY_ = "QwTP transport options already specified by --udp or --qwtp.";
constexpr const char* QWTP_BY_UDP_ = "QwTP transport options already specified by --udp.";

// Overwrites a secret text in place before its storage goes away or is reused.
void wipe(const std::unique_ptr<KivCLIStringProperty>& property) {
    if (!property) return;
    auto& text = const_cast<std::string&>(property->getValue());
    if (!text.empty()) OPENSSL_cleanse(text.data(), text.size());
}

bool oneOf(const char* value, std::initializer_list<const char*> words) {
    for (const char* word : words) {
        if (strcasecmp(value, word) == 0) return true;
    }
    return false;
}

}  // namespace

KivCLIClientCommandProperties::KivCLIClientCommandProperties(uint64_t features)
    : features_(features),
      configTest_(KivCLIBooleanProperty::createInstance(CONFIG_TEST_, false, true)),
      help_(KivCLIBooleanProperty::createInstance(HELP_, false, true)),
      version_(KivCLIBooleanProperty::createInstance(VERSION_, false, true)),
      kivOut_(KivCLIStringProperty::createInstance(KIV_OUT_, "", true)),
      investigation_(KivCLIBooleanProperty::createInstance(INVESTIGATION_, false, true)),
      runHostBenchmarkCategories_(KivCLIStringProperty::createInstance(RUN_HOST_BENCHMARK_CATG_, "all", true)),
      runLock_(KivCLIBooleanProperty::createInstance(RUN_LOCK_, false, true)),
      runLockFile_(KivCLIStringProperty::createInstance(RUN_LOCK_FILE_, "", true)),
      noAgent_(KivCLIBooleanProperty::createInstance(NO_AGENT_, false, true)),
      identBoundAgent_(KivCLIBooleanProperty::createInstance(IDENT_BOUND_AGENT_, false, true)),
      runTimeLimit_(KivCLIIntegerProperty::createInstance(RUN_TIME_LIMIT_, -1, true)),
      webSocket_(KivCLIBooleanProperty::createInstance(WSS_, false, true)),
      webSocketNoSecure_(KivCLIBooleanProperty::createInstance(WS_, false, true)),
      wssNoCheckCertificate_(KivCLIBooleanProperty::createInstance(WSS_NO_CHECK_CERT_, false, true)),
      wsProxyDirect_(KivCLIBooleanProperty::createInstance(WS_PROXY_DIRECT_, false, true)),
      tcp_(KivCLIBooleanProperty::createInstance(TCP_, false, true)),
      noAheadListing_(KivCLIBooleanProperty::createInstance(NO_AHEAD_LISTING_, false, true)),
      aheadListingType_(KivCLIIntegerProperty::createInstance(AHEAD_LISTING_DEPTH_, 2, true)),
      aheadListingSize_(KivCLIULongProperty::createInstance(AHEAD_LISTING_DEPTH_, uint64_t{200000000000ULL}, true)),
      progressSpeedAllowShortTime_(
          KivCLIUIntegerProperty::createInstance(PROGRESS_SPEED_ALLOW_SHORT_TIME_, uint32_t{100}, true)),
      fioExtension_(KivCLIBooleanProperty::createInstance(FIO_EXT_, false, true)),
      fioDirect_(KivCLIBooleanProperty::createInstance(FIO_DIRECT_, false, true)),
      fioDirectMalloc_(KivCLIStringProperty::createInstance(FIO_DIRECT_MALLOC_, "malloc_h", true)),
      fioDirectReuseAligned_(KivCLIBooleanProperty::createInstance(FIO_DIRECT_REUSE_ALIGNED_, false, true)),
      fioAsyncLinux_(KivCLIBooleanProperty::createInstance(FIO_ASYNC_LINUX_, false, true)),
      fioAsyncMaxEvents_(KivCLIIntegerProperty::createInstance(FIO_ASYNC_MAX_EVENTS_, 32, true)),
      fioAsyncMaxGetEvents_(KivCLIIntegerProperty::createInstance(FIO_ASYNC_MAX_GET_EVENTS_, 1, true)),
      fioAsyncGetEventsTimeout_(KivCLILongProperty::createInstance(FIO_ASYNC_GET_EVENTS_TIMEO_, int64_t{0}, true)),
      fioFallocate_(KivCLIStringProperty::createInstance(FIO_FALLOC_, "native", true)),
      fioFallocateUnit_(KivCLILongProperty::createInstance(FIO_FALLOC_UNIT_, int64_t{2684354560LL}, true)),
      fioNoExtLocal_(KivCLIBooleanProperty::createInstance(FIO_NO_EXT_LOCAL_, false, true)),
      fioNoExtRemote_(KivCLIBooleanProperty::createInstance(FIO_NO_EXT_REMOTE_, false, true)),
      fioExtAlways_(KivCLIBooleanProperty::createInstance(FIO_EXT_ALWAYS_, false, true)),
      includeConfFromCwd_(KivCLIBooleanProperty::createInstance(INCLUDE_CONF_FROM_CWD_, false, true)),
      noEarlierServCompat_(KivCLIBooleanProperty::createInstance(NO_EARLIER_SERV_COMPAT_, false, true)) {}

KivCLIClientCommandProperties::~KivCLIClientCommandProperties() {
    wipe(password_);
    wipe(accessHash_);
}

std::string KivCLIClientCommandProperties::getConfigfile() const {
    if (!configFile_) throw LuzoIllegalStateException(CLAZZ, __LINE__);
    return configFile_->getValue();
}

std::string KivCLIClientCommandProperties::getUsername() const {
    if (!user_) throw LuzoIllegalStateException(CLAZZ, __LINE__);
    return user_->getValue();
}

std::string KivCLIClientCommandProperties::getPassword() const {
    if (!password_) throw LuzoIllegalStateException(CLAZZ, __LINE__);
    return password_->getValue();
}

std::string KivCLIClientCommandProperties::getAccessHash() const {
    if (!accessHash_) throw LuzoIllegalStateException(CLAZZ, __LINE__);
    return accessHash_->getValue();
}

std::string KivCLIClientCommandProperties::getLogfile() const {
    if (!logFile_) throw LuzoIllegalStateException(CLAZZ, __LINE__);
    return logFile_->getValue();
}

std::string KivCLIClientCommandProperties::getStatlogfile() const {
    if (!statLogFile_) throw LuzoIllegalStateException(CLAZZ, __LINE__);
    return statLogFile_->getValue();
}

std::string KivCLIClientCommandProperties::getWebSocketProxy() const {
    if (!wsProxy_) throw LuzoIllegalStateException(CLAZZ, __LINE__);
    return wsProxy_->getValue();
}

std::string KivCLIClientCommandProperties::getUsernameFromEnv() { return KivCLIClientEnvironmentVariables::getUsername(); }
std::string KivCLIClientCommandProperties::getPasswordFromEnv() { return KivCLIClientEnvironmentVariables::getPassword(); }
std::string KivCLIClientCommandProperties::getAccessHashFromEnv() {
    return KivCLIClientEnvironmentVariables::getAccessHash();
}
std::string KivCLIClientCommandProperties::getWebSocketProxyFromEnv() {
    return KivCLIClientEnvironmentVariables::getWebSocketProxy();
}

std::string KivCLIClientCommandProperties::getQwtpCongControl() const {
    return qwtp_ ? qwtp_->getCongControl() : std::string(KivCLIQwtpProperty::DEFAULT_CONG_CTRL_);
}

uint16_t KivCLIClientCommandProperties::getQwtpPort() const {
    if (!qwtp_ || !qwtp_->isBiPort()) throw LuzoIllegalStateException(CLAZZ, __LINE__);
    return qwtp_->getPort();
}

int64_t KivCLIClientCommandProperties::getQwtpSendingBufferSize() const {
    return qwtp_ ? qwtp_->getSendingBufferSize() : KivCLIQwtpProperty::DEFAULT_SENDING_BUFFER_SIZE_;
}

int64_t KivCLIClientCommandProperties::getQwtpReceivingBufferSize() const {
    return qwtp_ ? qwtp_->getReceivingBufferSize() : KivCLIQwtpProperty::DEFAULT_RECEIVING_BUFFER_SIZE_;
}

int32_t KivCLIClientCommandProperties::getQwtpMss() const {
    return qwtp_ ? qwtp_->getMss() : KivCLIQwtpProperty::DEFAULT_MSS_;
}

bool KivCLIClientCommandProperties::hasMultiRunRecordPath() const {
    if (!multiRun_) throw LuzoIllegalStateException(CLAZZ, __LINE__);
    return multiRun_->hasRecordPath();
}

std::string KivCLIClientCommandProperties::getMultiRunRecordPath() const {
    if (!multiRun_) throw LuzoIllegalStateException(CLAZZ, __LINE__);
    return multiRun_->getRecordPath();
}

bool KivCLIClientCommandProperties::hasMultiRunOutputSwitch() const {
    if (!multiRun_) throw LuzoIllegalStateException(CLAZZ, __LINE__);
    return multiRun_->hasOutputSwitch();
}

std::string KivCLIClientCommandProperties::getMultiRunOutputSwitch() const {
    if (!multiRun_) throw LuzoIllegalStateException(CLAZZ, __LINE__);
    return multiRun_->getOutputSwitch();
}

bool KivCLIClientCommandProperties::isMultiRunOutputSwitchThroughOnApplicationLogging() const {
    if (!multiRun_) throw LuzoIllegalStateException(CLAZZ, __LINE__);
    return multiRun_->isOutputSwitchThroughOnApplicationLogging();
}

bool KivCLIClientCommandProperties::isMultiRunOutputSwitchSetOnApplicationLogging() const {
    if (!multiRun_) throw LuzoIllegalStateException(CLAZZ, __LINE__);
    return multiRun_->isOutputSwitchSetOnApplicationLogging();
}

std::string KivCLIClientCommandProperties::getRemoteOperationCallHostname() const {
    if (!roc_) throw LuzoIllegalStateException(CLAZZ, __LINE__);
    return roc_->getHostname();
}

bool KivCLIClientCommandProperties::hasRemoteOperationCallPort() const {
    if (!roc_) throw LuzoIllegalStateException(CLAZZ, __LINE__);
    return roc_->hasPort();
}

uint16_t KivCLIClientCommandProperties::getRemoteOperationCallPort() const {
    if (!roc_) throw LuzoIllegalStateException(CLAZZ, __LINE__);
    return roc_->getPort();
}

void KivCLIClientCommandProperties::_setText(std::unique_ptr<KivCLIStringProperty>& property, const std::string& name,
                                             const char* value) {
    if (property) {
        property->update(value);
    } else {
        property.reset(KivCLIStringProperty::createInstance(name, value, false));
    }
}

KivCLIQwtpProperty& KivCLIClientCommandProperties::_sessionPortQwtp(const std::string& name) {
    if (qwtp_ && qwtp_->isBiPort()) throw LuzoIllegalArgumentException(CLAZZ, __LINE__, QWTP_BY_UDP_);
    if (!qwtp_) qwtp_.reset(KivCLIQwtpProperty::createInstance(name, false));
    return *qwtp_;
}

uint32_t KivCLIClientCommandProperties::_parseAlignment(const char* value) {
    const uint64_t size = ::_kiv::util::KivuNumberInBytesOrBits::parse(value, false);
    if (size == 0 || size > UINT32_MAX) {
        throw KivCLIPropertyException(CLAZZ, __LINE__, KivCLIPropertyException::INVALID_VALUE);
    }
    return static_cast<uint32_t>(size);
}

int64_t KivCLIClientCommandProperties::_parsePositiveSize(const char* value) {
    const uint64_t size = ::_kiv::util::KivuNumberInBytesOrBits::parse(value, false);
    if (size == 0 || size > static_cast<uint64_t>(INT64_MAX)) {
        throw KivCLIPropertyException(CLAZZ, __LINE__, KivCLIPropertyException::INVALID_VALUE);
    }
    return static_cast<int64_t>(size);
}

int32_t KivCLIClientCommandProperties::_parseNotBelowMinusOne(const std::string& name, const char* value) {
    return static_cast<int32_t>(KivCLINumberText::option(name, value, -1, INT32_MAX, KivCLINumberText::range(-1, INT32_MAX)));
}

void KivCLIClientCommandProperties::_updateAheadListingDepth(const std::string& name, const char* value) {
    int32_t kind = 0;
    uint64_t amount = 0;
    if (strcasecmp(value, "max") != 0) {
        bool isBits = false, isBytes = false;
        if (!::_kiv::util::KivuNumberInBytesOrBits::parseSuffix(value, isBits, isBytes)) {
            throw KivCLIPropertyException(CLAZZ, __LINE__, KivCLIPropertyException::INVALID_VALUE);
        }
        amount = ::_kiv::util::KivuNumberInBytesOrBits::parse(value, false);
        if (amount == 0) throw KivCLIPropertyException(CLAZZ, __LINE__, KivCLIPropertyException::INVALID_VALUE);
        kind = isBits ? 2 : (isBytes ? 3 : 1);
        if (isBits) amount *= 8;
    }
    _setText(aheadListingText_, name, value);
    aheadListingType_->setValue(kind);
    aheadListingSize_->setValue(amount);
}

bool KivCLIClientCommandProperties::_updateCheckingCategories(const std::string& name, const char* value) {
    if (!_update(name, value)) return false;
    if (name == RUN_HOST_BENCHMARK_CATG_) {
        bool secure = false, integrity = false, disk = false, memory = false;
        KivCLIUtility::getRunHostBenchmarkCategories(getRunHostBenchmarkCategories(), secure, integrity, disk, memory);
    }
    return true;
}

bool KivCLIClientCommandProperties::_update(const std::string& name, const char* value) {
    auto needValue = [&] {
        if (value == nullptr) throw LuzoNullPointerException(CLAZZ, __LINE__);
    };
    auto request = [&](KivCLIBooleanProperty& flag, int& count) {
        flag.setValue(true);
        ++count;
        return true;
    };
    auto capped = [](int& count) {
        if (count <= 1) ++count;
        return true;
    };
    auto yes = [](KivCLIBooleanProperty& flag) {
        flag.setValue(true);
        return true;
    };
    auto text = [&](std::unique_ptr<KivCLIStringProperty>& property) {
        needValue();
        _setText(property, name, value);
        return true;
    };
    auto secret = [&](std::unique_ptr<KivCLIStringProperty>& property) {
        needValue();
        wipe(property);
        _setText(property, name, value);
        return true;
    };

    if (name == CONFIG_TEST_ || name == CONFIGTEST_) return request(*configTest_, configTestCount_);
    if (name == HELP_) return request(*help_, helpCount_);
    if (name == VERSION_) return request(*version_, versionCount_);
    if (name == SHOW_CONFIG_OPTS_) return capped(showConfigOptions_);
    if (name == SYS_INFO_) return capped(systemInfo_);
    if (name == RUN_HOST_BENCHMARK_) return capped(runHostBenchmark_);

    if (name == INVESTIGATION_) return yes(*investigation_);
    if (name == RUN_LOCK_) return yes(*runLock_);
    if (name == NO_AGENT_) return yes(*noAgent_);
    if (name == IDENT_BOUND_AGENT_) return yes(*identBoundAgent_);
    if (name == WSS_NO_CHECK_CERT_) return yes(*wssNoCheckCertificate_);
    if (name == WS_PROXY_DIRECT_) return yes(*wsProxyDirect_);
    if (name == TCP_) return yes(*tcp_);
    if (name == FIO_EXT_) return yes(*fioExtension_);
    if (name == FIO_DIRECT_) return yes(*fioDirect_);
    if (name == FIO_DIRECT_REUSE_ALIGNED_) return yes(*fioDirectReuseAligned_);
    if (name == FIO_ASYNC_LINUX_) return yes(*fioAsyncLinux_);
    if (name == FIO_NO_EXT_LOCAL_) return yes(*fioNoExtLocal_);
    if (name == FIO_NO_EXT_REMOTE_) return yes(*fioNoExtRemote_);
    if (name == FIO_EXT_ALWAYS_) return yes(*fioExtAlways_);
    if (name == NO_AHEAD_LISTING_) return yes(*noAheadListing_);
    if (name == INCLUDE_CONF_FROM_CWD_) return yes(*includeConfFromCwd_);
    if (name == NO_EARLIER_SERV_COMPAT_) return yes(*noEarlierServCompat_);

    if (name == WSS_ || name == WS_) {
        webSocket_->setValue(true);
        webSocketNoSecure_->setValue(name == WS_);
        return true;
    }

    if (name == KIV_OUT_) return text(kivOut_);
    if (name == RUN_HOST_BENCHMARK_CATG_) return text(runHostBenchmarkCategories_);
    if (name == USER_) return text(user_);
    if (name == PASSWORD_) return secret(password_);
    if (name == ACC_HASH_) return secret(accessHash_);
    if (name == RUN_LOCK_FILE_) return text(runLockFile_);
    if (name == IDENT_SELECT_) return text(identSelect_);
    if (name == CONFIGFILE_ || name == CONFIG_FILE_) return text(configFile_);
    if (name == LOGFILE_ || name == LOG_FILE_ || name == KIV_DIAG_) return text(logFile_);
    if (name == STATLOGFILE_ || name == STAT_LOG_FILE_) return text(statLogFile_);
    if (name == WS_PROXY_) {
        needValue();
        // Refused here rather than at the connect, where it would read as the server's failure; the
        // value is not shown, as it may hold the proxy's password.
        if (value[0] != '\0' && ws_proxy_is_well_formed(value) == 0) {
            throw KivCLIRefusedValueException(CLAZZ, __LINE__,
                                              "--" + name + ": not a proxy of the form [http://][USER:PASSWORD@]HOST:PORT");
        }
        return text(wsProxy_);
    }

    if (name == RUN_TIME_LIMIT_) {
        needValue();
        runTimeLimit_->setValue(_parseNotBelowMinusOne(name, value));
        return true;
    }
    if (name == MCD_) {
        needValue();
        const auto degree =
            static_cast<int32_t>(KivCLINumberText::option(name, value, 1, 65535, KivCLINumberText::range(1, 65535)));
        if (mcd_) {
            mcd_->setValue(degree);
        } else {
            mcd_.reset(KivCLIIntegerProperty::createInstance(name, degree, false));
        }
        return true;
    }
    if (name == UDP_) {
        needValue();
        if (qwtp_) throw LuzoIllegalArgumentException(CLAZZ, __LINE__, QWTP_ALREADY_);
        qwtp_.reset(KivCLIQwtpProperty::createInstance(name, value, false));
        return true;
    }
    if (name == QWTP_) {
        if (value != nullptr && *value != '\0') throw LuzoIllegalArgumentException(CLAZZ, __LINE__);
        if (qwtp_) throw LuzoIllegalArgumentException(CLAZZ, __LINE__, QWTP_ALREADY_);
        qwtp_.reset(KivCLIQwtpProperty::createInstance(name, false));
        return true;
    }
    if (name == QWTP_CONG_ || name == QWTP_MSS_ || name == QWTP_SNDBUF_ || name == QWTP_RCVBUF_) {
        needValue();
        KivCLIQwtpProperty& qwtp = _sessionPortQwtp(name);
        if (name == QWTP_CONG_) {
            qwtp.updateCongControl(value);
        } else if (name == QWTP_MSS_) {
            qwtp.updateMss(value);
        } else if (name == QWTP_SNDBUF_) {
            qwtp.updateSendingBufferSize(value);
        } else {
            qwtp.updateReceivingBufferSize(value);
        }
        return true;
    }
    if (name == MULTIRUN_) {
        needValue();
        if (multiRun_) {
            multiRun_->update(value);
        } else {
            multiRun_.reset(KivCLIMultiRunProperty::createInstance(name, value, false));
        }
        return true;
    }
    if (name == ROC_) {
        needValue();
        if (roc_) {
            roc_->update(value);
        } else {
            roc_.reset(KivCLIRemoteOperationCallProperty::createInstance(name, value, false));
        }
        return true;
    }
    if (name == FIO_DIRECT_ALIGN_ || name == FIO_DIRECT_ALIGN_LOCAL_ || name == FIO_DIRECT_ALIGN_REMOTE_) {
        needValue();
        const uint32_t alignment = _parseAlignment(value);
        auto set = [&](std::unique_ptr<KivCLIUIntegerProperty>& property) {
            if (property) {
                property->setValue(alignment);
            } else {
                property.reset(KivCLIUIntegerProperty::createInstance(name, alignment, false));
            }
        };
        if (name != FIO_DIRECT_ALIGN_REMOTE_) set(fioAlignLocal_);
        if (name != FIO_DIRECT_ALIGN_LOCAL_) set(fioAlignRemote_);
        return true;
    }
    if (name == FIO_DIRECT_MALLOC_ || name == FIO_DIRECT_ALIGNED_MALLOC_) {
        needValue();
        if (!oneOf(value, {"posix", "malloc_h", "malloc_f"})) throw LuzoIllegalArgumentException(CLAZZ, __LINE__);
        fioDirectMalloc_->update(value);
        return true;
    }
    if (name == FIO_DIRECT_THRESHOLD_) {
        needValue();
        const int64_t size = _parsePositiveSize(value);
        if (fioDirectThreshold_) {
            fioDirectThreshold_->setValue(size);
        } else {
            fioDirectThreshold_.reset(KivCLILongProperty::createInstance(name, size, false));
        }
        return true;
    }
    if (name == FIO_FALLOC_UNIT_) {
        needValue();
        fioFallocateUnit_->setValue(_parsePositiveSize(value));
        return true;
    }
    if (name == FIO_ASYNC_MAX_EVENTS_) {
        needValue();
        fioAsyncMaxEvents_->setValue(_parseNotBelowMinusOne(name, value));
        return true;
    }
    if (name == FIO_ASYNC_MAX_GET_EVENTS_) {
        needValue();
        fioAsyncMaxGetEvents_->setValue(_parseNotBelowMinusOne(name, value));
        return true;
    }
    if (name == FIO_ASYNC_GET_EVENTS_TIMEO_) {
        needValue();
        fioAsyncGetEventsTimeout_->setValue(
            KivCLINumberText::option(name, value, INT64_MIN, INT64_MAX, "not a number"));
        return true;
    }
    if (name == FIO_FALLOC_) {
        needValue();
        if (!oneOf(value, {"native", "standard", "none"})) throw LuzoIllegalArgumentException(CLAZZ, __LINE__);
        fioFallocate_->update(value);
        return true;
    }
    if (name == AHEAD_LISTING_DEPTH_) {
        needValue();
        _updateAheadListingDepth(name, value);
        return true;
    }
    if (name == PROGRESS_SPEED_ALLOW_SHORT_TIME_) {
        needValue();
        const long micros = ::_kiv::util::KivuDateTimeUtility::fromXSecondsString(value);
        if (micros < 1 || micros > 100000) throw LuzoIllegalArgumentException(CLAZZ, __LINE__);
        progressSpeedAllowShortTime_->setValue(static_cast<uint32_t>(micros));
        return true;
    }
    if (name == CONF_OPT_) {
        needValue();
        configOptions_.emplace_back(value);
        return true;
    }
    return false;
}

void KivCLIClientCommandProperties::applyConfigOptions(KivCLIClientConfigurationProperties& configuration) const {
    for (const std::string& line : configOptions_) configuration.updateOption(line.c_str());
}

uint16_t KivCLIClientCommandProperties::getDefaultPort() const {
    if (qwtp_) return qwtp_->isBiPort() ? 884 : _getQwtpDefaultUniPort();
    if (isWebSocket()) return isWebSocketNoSecure() ? _getWsDefaultPort() : _getWssDefaultPort();
    if (getTcp()) return _getTcpDefaultPort();
    bool tcp = false, qwtp = false, wss = false, ws = false;
    _getDefaultProtocol(tcp, qwtp, wss, ws);
    if (qwtp) return _getQwtpDefaultUniPort();
    if (wss) return _getWssDefaultPort();
    if (ws) return _getWsDefaultPort();
    return _getTcpDefaultPort();
}

const char* KivCLIClientCommandProperties::_defaultPortVariable() const {
    using Variables = KivCLIClientEnvironmentVariables;
    if (qwtp_) return qwtp_->isBiPort() ? nullptr : Variables::KIV_QWTP_PORT_;
    if (isWebSocket()) return isWebSocketNoSecure() ? Variables::KIV_WS_PORT_ : Variables::KIV_WSS_PORT_;
    if (getTcp()) return Variables::KIV_TCP_PORT_;
    bool tcp = false, qwtp = false, wss = false, ws = false;
    _getDefaultProtocol(tcp, qwtp, wss, ws);
    if (qwtp) return Variables::KIV_QWTP_PORT_;
    if (wss) return Variables::KIV_WSS_PORT_;
    if (ws) return Variables::KIV_WS_PORT_;
    return Variables::KIV_TCP_PORT_;
}

void KivCLIClientCommandProperties::checkDefaultPort() const {
    const char* variable = _defaultPortVariable();
    if (variable != nullptr) KivCLIClientEnvironmentVariables::checkPort(variable);
}

void KivCLIClientCommandProperties::getDefaultProtocol(bool& tcp, bool& qwtp, bool& wss, bool& ws) {
    _getDefaultProtocol(tcp, qwtp, wss, ws);
}

uint16_t KivCLIClientCommandProperties::_getTcpDefaultPort() { return KivCLIClientEnvironmentVariables::getTcpPort(); }
uint16_t KivCLIClientCommandProperties::_getQwtpDefaultUniPort() {
    return KivCLIClientEnvironmentVariables::getQwtpUniPort();
}
uint16_t KivCLIClientCommandProperties::_getWssDefaultPort() { return KivCLIClientEnvironmentVariables::getWssPort(); }
uint16_t KivCLIClientCommandProperties::_getWsDefaultPort() { return KivCLIClientEnvironmentVariables::getWsPort(); }
void KivCLIClientCommandProperties::_getDefaultProtocol(bool& tcp, bool& qwtp, bool& wss, bool& ws) {
    KivCLIClientEnvironmentVariables::getProtocol(tcp, qwtp, wss, ws);
}

std::list<std::string> KivCLIClientCommandProperties::getOptionNames() {
    return {HELP_,
            VERSION_,
            KIV_OUT_,
            KIV_DIAG_,
            USER_,
            PASSWORD_,
            NO_AGENT_,
            IDENT_BOUND_AGENT_,
            IDENT_SELECT_,
            CONFIG_TEST_,
            SHOW_CONFIG_OPTS_,
            SYS_INFO_,
            RUN_HOST_BENCHMARK_,
            RUN_HOST_BENCHMARK_CATG_,
            CONFIG_FILE_,
            CONF_OPT_,
            STAT_LOG_FILE_,
            RUN_TIME_LIMIT_,
            MULTIRUN_,
            WSS_,
            WS_,
            WSS_NO_CHECK_CERT_,
            WS_PROXY_DIRECT_,
            WS_PROXY_,
            QWTP_,
            QWTP_CONG_,
            QWTP_MSS_,
            QWTP_SNDBUF_,
            QWTP_RCVBUF_,
            TCP_,
            MCD_,
            NO_AHEAD_LISTING_,
            AHEAD_LISTING_DEPTH_,
            PROGRESS_SPEED_ALLOW_SHORT_TIME_,
            INCLUDE_CONF_FROM_CWD_,
            NO_EARLIER_SERV_COMPAT_};
}

namespace {
bool isTerminating(const struct option& entry) {
    return entry.name == nullptr && entry.has_arg == 0 && entry.flag == nullptr && entry.val == 0;
}
}  // namespace

const char* KivCLIClientCommandProperties::findLongOptName(const struct option* options, int value) {
    for (const struct option* entry = options; !isTerminating(*entry); ++entry) {
        if (entry->val == value) return entry->name;
    }
    return nullptr;
}

const char* KivCLIClientCommandProperties::findLongOptNameByIndex(const struct option* options, int index) {
    for (int i = 0; !isTerminating(options[i]); ++i) {
        if (i == index) return options[i].name;
    }
    return nullptr;
}

namespace {

const char* enableDisable(bool value) { return value ? "enable" : "disable"; }

// A flag line; the second field is kept empty.
void printFlag(const char* format, bool value) { std::printf(format, enableDisable(value), ""); }

// A value line: the value when given, "- [default]" while still at its default, "-" when the
// property does not exist. prefix ends with ": ".
void printValue(const char* prefix, const KivCLIProperty* property, const std::string& text) {
    if (property == nullptr) {
        std::printf("%s-\n", prefix);
    } else if (property->hasDefault()) {
        std::printf("%s- [%s]\n", prefix, text.c_str());
    } else {
        std::printf("%s%s\n", prefix, text.c_str());
    }
}

const char* aheadListingKind(int32_t kind) {
    switch (kind) {
        case 1: return "count";
        case 2: return "bandwidth";
        case 3: return "bytes";
        default: return "none";
    }
}

// Stands wherever a secret would be printed, whatever its length.
constexpr const char* SECRET_MASK_ = "********";

}  // namespace

void KivCLIClientCommandProperties::_print(const std::string& applicationLogPath) const {
    _print(applicationLogPath, LOG_FILE_, STAT_LOG_FILE_);
}

void KivCLIClientCommandProperties::_print(const std::string& applicationLogPath, const std::string& /*logOptionName*/,
                                           const std::string& statLogLabel) const {
    const int level = configTestCount_;
    if (level <= 0) return;

    printValue(" user           : ", user_.get(), user_ ? user_->getValue() : "");
    printValue(" password       : ", password_.get(), SECRET_MASK_);
    printFlag(" version        : %s%s\n", isVersion());
    printFlag(" help           : %s%s\n", isHelp());

    if (level >= 2) {
        if (!qwtp_) {
            std::printf(" qwtp           : %s\n", "disable");
        } else {
            const std::string cong = qwtp_->hasCongControl() ? qwtp_->getCongControl() : "";
            const long mss = qwtp_->getMss();
            const long long sndbuf = qwtp_->getSendingBufferSize();
            const long long rcvbuf = qwtp_->getReceivingBufferSize();
            if (qwtp_->isBiPort()) {
                std::printf(
                    " udp           : enable (qwtp[port=%u, cong_mode=%s, mss=%ld, sndbuf=%lld, rcvbuf=%lld])\n",
                    static_cast<unsigned>(qwtp_->getPort()), cong.c_str(), mss, sndbuf, rcvbuf);
            } else {
                std::printf(" qwtp           : enable (cong_mode=%s, mss=%ld, sndbuf=%lld, rcvbuf=%lld)\n",
                            cong.c_str(), mss, sndbuf, rcvbuf);
            }
        }
        if (isWebSocket()) {
            std::printf(" ws             : enable (secure=%s)\n", isWebSocketNoSecure() ? "no" : "yes");
        } else {
            std::printf(" ws             : %s\n", "disable");
        }
        printFlag(" ws-proxy-direct: %s%s\n", getWebSocketProxyDirect());
        printValue(" ws-proxy       : ", wsProxy_.get(),
                   wsProxy_ ? ::luzo::_rt::maskedProxy(wsProxy_->getValue()) : "");
        printFlag(" wss-no-check-certificate : %s%s\n", getWebSocketSecureNoCheckCertificate());
        printFlag(" tcp            : %s%s\n", getTcp());
    }

    if (_supportsFeatures(FEATURE_MCD_)) {
        printValue(" mcd            : ", mcd_.get(), mcd_ ? std::to_string(mcd_->getValue()) : "");
    }
    if (level == 1) return;

    if (_supportsFeatures(FEATURE_AHEAD_LISTING_)) {
        printFlag(" no-ahead-listing : %s%s\n", getNoAheadListing());
        const char* kind = aheadListingKind(getAheadListingExtensionType());
        const unsigned long long amount = getAheadListingExtensionSize();
        if (aheadListingText_) {
            std::printf(" ahead-listing-depth : %s [%s, %llu]\n", aheadListingText_->getValue().c_str(), kind, amount);
        } else {
            std::printf(" ahead-listing-depth : - [%s, %llu]\n", kind, amount);
        }
    }
    if (_supportsFeatures(FEATURE_PROGRESS_SPEED_)) {
        printValue(" progress-speed-allow-short-time : ", progressSpeedAllowShortTime_.get(),
                   std::to_string(getProgressSpeedAllowShortTime()) + " usec");
    }
    printFlag(" no-agent       : %s%s\n", getNoAgent());
    printFlag(" ident-bound-agent : %s%s\n", getIdentBoundAgent());
    printValue(" ident-select   : ", identSelect_.get(), getIdentSelect());
    printFlag(" config-test    : %s%s\n", isConfigtest());
    printFlag(" system-info    : %s%s\n", systemInfo_ > 0);
    if (level >= 3) {
        printFlag(" run-host-benchmark : %s%s\n", runHostBenchmark_ > 0);
        printValue(" run-host-benchmark-categories : ", runHostBenchmarkCategories_.get(),
                   getRunHostBenchmarkCategories());
    }
    printValue(" config-file    : ", configFile_.get(), configFile_ ? configFile_->getValue() : "");
    if (applicationLogPath.empty() && !logFile_) {
        std::printf(" kiv-diag       : - [%s]\n", LOG_FILE_DEFAULT_);
    } else {
        printValue(" kiv-diag       : ", logFile_.get(), logFile_ ? logFile_->getValue() : "");
    }
    std::string statLog = "- [.kiv.statistics]";
    if (statLogFile_) statLog = statLogFile_->getValue().empty() ? "  [.kiv.statistics]" : statLogFile_->getValue();
    std::printf(" %s  : %s\n", statLogLabel.c_str(), statLog.c_str());
    const std::string& kivOut = kivOut_->getValue();
    std::printf(" kiv-out        : %s\n", kivOut.empty() ? "- [.kiv.out]" : kivOut.c_str());
    if (level >= 3) {
        if (multiRun_) {
            std::printf(" multi-run      : %s [%s, %s]\n", "enable",
                        multiRun_->hasRecordPath() ? multiRun_->getRecordPath().c_str() : "default",
                        multiRun_->hasOutputSwitch() ? multiRun_->getOutputSwitch().c_str() : "default");
        } else {
            std::printf(" multi-run      : %s\n", "disable");
        }
        printFlag(" include-conf-from-cwd : %s%s\n", getIncludeConfFromCwd());
        printFlag(" no-earlier-serv-compat : %s%s\n", getNoEarlierServerCompatibility());
    }
}

}  // namespace _kiv::_cli::_common::prop
