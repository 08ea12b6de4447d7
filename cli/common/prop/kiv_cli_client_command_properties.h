#pragma once

#include <getopt.h>

#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "cli/common/prop/kiv_cli_boolean_property.h"
#include "cli/common/prop/kiv_cli_multi_run_property.h"
#include "cli/common/prop/kiv_cli_qwtp_property.h"
#include "cli/common/prop/kiv_cli_remote_operation_call_property.h"
#include "cli/common/prop/kiv_cli_scalar_properties.h"

namespace _kiv::_cli::_common::prop {

class KivCLIClientConfigurationProperties;

// The long options every client program shares; each program's option class derives from it
// and hands every long option it does not handle itself to _update.
class KivCLIClientCommandProperties {
public:
    static constexpr const char* CLAZZ = "_kiv::_cli::_common::prop::KivCLIClientCommandProperties";

    // Feature bits of the program's option table.
    static constexpr uint64_t FEATURE_MCD_ = 1ULL << 63;
    static constexpr uint64_t FEATURE_AHEAD_LISTING_ = 1ULL << 61;
    static constexpr uint64_t FEATURE_PROGRESS_SPEED_ = 1ULL << 60;

    static constexpr const char* CONFIG_TEST_ = "config-test";
    static constexpr const char* CONFIGTEST_ = "configtest";
    static constexpr const char* HELP_ = "help";
    static constexpr const char* VERSION_ = "version";
    static constexpr const char* CONF_OPT_ = "config-option";
    static constexpr const char* KIV_OUT_ = "kiv-out";
    static constexpr const char* INVESTIGATION_ = "investigation";
    static constexpr const char* SHOW_CONFIG_OPTS_ = "show-config-options";
    static constexpr const char* SYS_INFO_ = "system-info";
    static constexpr const char* RUN_HOST_BENCHMARK_ = "run-host-benchmark";
    static constexpr const char* RUN_HOST_BENCHMARK_CATG_ = "run-host-benchmark-categories";
    static constexpr const char* USER_ = "user";
    static constexpr const char* PASSWORD_ = "password";
    static constexpr const char* ACC_HASH_ = "access-hash";
    static constexpr const char* RUN_LOCK_ = "run-lock";
    static constexpr const char* RUN_LOCK_FILE_ = "run-lock-file";
    static constexpr const char* NO_AGENT_ = "no-agent";
    static constexpr const char* IDENT_BOUND_AGENT_ = "ident-bound-agent";
    static constexpr const char* IDENT_SELECT_ = "ident-select";
    static constexpr const char* CONFIG_FILE_ = "config-file";
    static constexpr const char* CONFIGFILE_ = "configfile";
    static constexpr const char* LOG_FILE_ = "log-file";
    static constexpr const char* LOGFILE_ = "logfile";
    static constexpr const char* KIV_DIAG_ = "kiv-diag";
    static constexpr const char* LOG_FILE_DEFAULT_ = ".kiv.diag";
    static constexpr const char* STAT_LOG_FILE_ = "stat-log-file";
    static constexpr const char* STATLOGFILE_ = "statlogfile";
    static constexpr const char* RUN_TIME_LIMIT_ = "run-time-limit";
    static constexpr const char* UDP_ = "udp";
    static constexpr const char* QWTP_ = "qwtp";
    static constexpr const char* QWTP_CONG_ = "qwtp-cong";
    static constexpr const char* QWTP_MSS_ = "qwtp-mss";
    static constexpr const char* QWTP_SNDBUF_ = "qwtp-sndbuf";
    static constexpr const char* QWTP_RCVBUF_ = "qwtp-rcvbuf";
    static constexpr const char* MULTIRUN_ = "multi-run";
    static constexpr const char* ROC_ = "roc";
    static constexpr const char* WSS_ = "wss";
    static constexpr const char* WS_ = "ws";
    static constexpr const char* WSS_NO_CHECK_CERT_ = "wss-no-check-certificate";
    static constexpr const char* WS_PROXY_DIRECT_ = "ws-proxy-direct";
    static constexpr const char* WS_PROXY_ = "ws-proxy";
    static constexpr const char* TCP_ = "tcp";
    static constexpr const char* MCD_ = "mcd";
    static constexpr const char* NO_AHEAD_LISTING_ = "no-ahead-listing";
    static constexpr const char* AHEAD_LISTING_DEPTH_ = "ahead-listing-depth";
    static constexpr const char* PROGRESS_SPEED_ALLOW_SHORT_TIME_ = "progress-speed-allow-short-time";
    static constexpr const char* FIO_EXT_ = "fio-extension";
    static constexpr const char* FIO_DIRECT_ = "fio-direct";
    static constexpr const char* FIO_DIRECT_ALIGN_ = "fio-direct-align";
    static constexpr const char* FIO_DIRECT_ALIGN_LOCAL_ = "fio-direct-align-local";
    static constexpr const char* FIO_DIRECT_ALIGN_REMOTE_ = "fio-direct-align-remote";
    static constexpr const char* FIO_DIRECT_MALLOC_ = "fio-direct-malloc";
    static constexpr const char* FIO_DIRECT_ALIGNED_MALLOC_ = "fio-direct-aligned-malloc";
    static constexpr const char* FIO_DIRECT_REUSE_ALIGNED_ = "fio-direct-reuse-aligned";
    static constexpr const char* FIO_DIRECT_THRESHOLD_ = "fio-direct-threshold";
    static constexpr const char* FIO_ASYNC_LINUX_ = "fio-async-linux";
    static constexpr const char* FIO_ASYNC_MAX_EVENTS_ = "fio-async-max-events";
    static constexpr const char* FIO_ASYNC_MAX_GET_EVENTS_ = "fio-async-max-get-events";
    static constexpr const char* FIO_ASYNC_GET_EVENTS_TIMEO_ = "fio-async-get-events-timeo";
    static constexpr const char* FIO_FALLOC_ = "fio-fallocate";
    static constexpr const char* FIO_FALLOC_UNIT_ = "fio-fallocate-unit";
    static constexpr const char* FIO_NO_EXT_LOCAL_ = "fio-no-extension-local";
    static constexpr const char* FIO_NO_EXT_REMOTE_ = "fio-no-extension-remote";
    static constexpr const char* FIO_EXT_ALWAYS_ = "fio-extension-always";
    static constexpr const char* INCLUDE_CONF_FROM_CWD_ = "include-conf-from-cwd";
    static constexpr const char* NO_EARLIER_SERV_COMPAT_ = "no-earlier-serv-compat";

    explicit KivCLIClientCommandProperties(uint64_t features);
    KivCLIClientCommandProperties(const KivCLIClientCommandProperties&) = delete;
    KivCLIClientCommandProperties& operator=(const KivCLIClientCommandProperties&) = delete;
    virtual ~KivCLIClientCommandProperties();

    // The program's option lines of the configuration dump; ends by calling _print.
    virtual void print(const std::string& applicationLogPath) const = 0;
    virtual bool hasConfigfile() const { return configFile_ != nullptr; }
    virtual std::string getConfigfile() const;

    void applyConfigOptions(KivCLIClientConfigurationProperties& configuration) const;
    uint16_t getDefaultPort() const;
    // Raises KivCLIRefusedValueException, naming the variable, when the environment variable the
    // default port is read from is set but is no port; a run that takes the default port checks it.
    void checkDefaultPort() const;
    static void getDefaultProtocol(bool& tcp, bool& qwtp, bool& wss, bool& ws);
    static std::list<std::string> getOptionNames();
    static const char* findLongOptName(const struct option* options, int value);
    static const char* findLongOptNameByIndex(const struct option* options, int index);
    bool supportsMultipleConnectionDegree() const { return _supportsFeatures(FEATURE_MCD_); }

    bool isConfigtest() const { return configTest_->getValue(); }
    int getConfigTestCount() const { return configTestCount_; }
    bool isHelp() const { return help_->getValue(); }
    int getHelpCount() const { return helpCount_; }
    bool isVersion() const { return version_->getValue(); }
    int getVersionCount() const { return versionCount_; }
    const std::list<std::string>& getConfigOptions() const { return configOptions_; }

    std::string getKivOut() const { return kivOut_->getValue(); }
    bool isInvestigation() const { return investigation_->getValue(); }
    int getShowConfigOptions() const { return showConfigOptions_; }
    int getSystemInfo() const { return systemInfo_; }
    int getRunHostBenchmark() const { return runHostBenchmark_; }
    std::string getRunHostBenchmarkCategories() const { return runHostBenchmarkCategories_->getValue(); }
    bool hasUsername() const { return user_ != nullptr; }
    std::string getUsername() const;
    static std::string getUsernameFromEnv();
    bool hasPassword() const { return password_ != nullptr; }
    std::string getPassword() const;
    static std::string getPasswordFromEnv();
    bool hasAccessHash() const { return accessHash_ != nullptr; }
    std::string getAccessHash() const;
    static std::string getAccessHashFromEnv();
    bool getRunLock() const { return runLock_->getValue(); }
    std::string getRunLockFile() const { return runLockFile_->getValue(); }
    bool getNoAgent() const { return noAgent_->getValue(); }
    bool getIdentBoundAgent() const { return identBoundAgent_->getValue(); }
    const std::string& getIdentSelect() const { return identSelect_ ? identSelect_->getValue() : emptyString_; }
    bool hasLogfile() const { return logFile_ != nullptr; }
    std::string getLogfile() const;
    bool hasStatlogfile() const { return statLogFile_ != nullptr; }
    std::string getStatlogfile() const;
    int32_t getRuntimeLimit() const { return runTimeLimit_->getValue(); }

    bool hasQwtp() const { return qwtp_ != nullptr; }
    bool hasQwtpCongControl() const { return qwtp_ && qwtp_->hasCongControl(); }
    std::string getQwtpCongControl() const;
    bool isQwtpBiPort() const { return qwtp_ && qwtp_->isBiPort(); }
    uint16_t getQwtpPort() const;
    int64_t getQwtpSendingBufferSize() const;
    int64_t getQwtpReceivingBufferSize() const;
    int32_t getQwtpMss() const;

    bool hasMultiRun() const { return multiRun_ != nullptr; }
    bool hasMultiRunRecordPath() const;
    std::string getMultiRunRecordPath() const;
    bool hasMultiRunOutputSwitch() const;
    std::string getMultiRunOutputSwitch() const;
    bool isMultiRunOutputSwitchThroughOnApplicationLogging() const;
    bool isMultiRunOutputSwitchSetOnApplicationLogging() const;

    bool hasRemoteOperationCall() const { return roc_ != nullptr; }
    std::string getRemoteOperationCallHostname() const;
    bool hasRemoteOperationCallPort() const;
    uint16_t getRemoteOperationCallPort() const;

    bool isWebSocket() const { return webSocket_->getValue(); }
    bool isWebSocketNoSecure() const { return webSocketNoSecure_->getValue(); }
    bool getWebSocketSecureNoCheckCertificate() const { return wssNoCheckCertificate_->getValue(); }
    bool getWebSocketProxyDirect() const { return wsProxyDirect_->getValue(); }
    bool hasWebSocketProxy() const { return wsProxy_ != nullptr; }
    std::string getWebSocketProxy() const;
    static std::string getWebSocketProxyFromEnv();
    bool getTcp() const { return tcp_->getValue(); }
    int32_t getMultipleConnectionDegree() const { return mcd_ ? mcd_->getValue() : -1; }
    bool getNoAheadListing() const { return noAheadListing_->getValue(); }
    int32_t getAheadListingExtensionType() const { return aheadListingType_->getValue(); }
    uint64_t getAheadListingExtensionSize() const { return aheadListingSize_->getValue(); }
    uint32_t getProgressSpeedAllowShortTime() const { return progressSpeedAllowShortTime_->getValue(); }

    bool getFileIOExtension() const { return fioExtension_->getValue(); }
    bool getFileIODirect() const { return fioDirect_->getValue(); }
    uint32_t getFileIODirectAlignmentLocal() const { return fioAlignLocal_ ? fioAlignLocal_->getValue() : 0; }
    uint32_t getFileIODirectAlignmentRemote() const { return fioAlignRemote_ ? fioAlignRemote_->getValue() : 0; }
    std::string getFileIODirectMalloc() const { return fioDirectMalloc_->getValue(); }
    bool getFileIODirectReuseAligned() const { return fioDirectReuseAligned_->getValue(); }
    int64_t getFileIODirectThreshold() const { return fioDirectThreshold_ ? fioDirectThreshold_->getValue() : 1073741824; }
    bool getFileIOAsyncLinux() const { return fioAsyncLinux_->getValue(); }
    int32_t getFileIOAsyncMaxEvents() const { return fioAsyncMaxEvents_->getValue(); }
    int32_t getFileIOAsyncMaxGetEvents() const { return fioAsyncMaxGetEvents_->getValue(); }
    int64_t getFileIOAsyncGetEventsTimeout() const { return fioAsyncGetEventsTimeout_->getValue(); }
    std::string getFileIOFallocate() const { return fioFallocate_->getValue(); }
    int64_t getFileIOFallocateUnit() const { return fioFallocateUnit_->getValue(); }
    bool getFileIONoExtensionLocal() const { return fioNoExtLocal_->getValue(); }
    bool getFileIONoExtensionRemote() const { return fioNoExtRemote_->getValue(); }
    bool getFileIOExtensionAlways() const { return fioExtAlways_->getValue(); }
    bool getIncludeConfFromCwd() const { return includeConfFromCwd_->getValue(); }
    bool getNoEarlierServerCompatibility() const { return noEarlierServCompat_->getValue(); }

protected:
    bool _update(const std::string& name, const char* value);
    // _update, refusing wrong benchmark categories where they are given: the categories are read
    // only when the benchmark runs.
    bool _updateCheckingCategories(const std::string& name, const char* value);
    bool _supportsFeatures(uint64_t wanted) const { return _supportsFeatures(features_, wanted); }
    static bool _supportsFeatures(uint64_t features, uint64_t wanted) { return (features & wanted) == wanted; }

    // The configuration-test dump of the common options, as much of it as the number of
    // --config-test options asks for. applicationLogPath is the configuration's diagnostic log;
    // logOptionName is the program's name of its diagnostic-log option (the line is labelled
    // kiv-diag whatever it is); statLogLabel labels the statistics-log line.
    void _print(const std::string& applicationLogPath) const;
    void _print(const std::string& applicationLogPath, const std::string& logOptionName,
                const std::string& statLogLabel) const;

    // The environment variable the default port of the chosen transport comes from; none for a
    // fixed port.
    const char* _defaultPortVariable() const;
    static uint16_t _getTcpDefaultPort();
    static uint16_t _getQwtpDefaultUniPort();
    static uint16_t _getWssDefaultPort();
    static uint16_t _getWsDefaultPort();
    static void _getDefaultProtocol(bool& tcp, bool& qwtp, bool& wss, bool& ws);

private:
    // A text option's property: made when first given, updated in place after.
    static void _setText(std::unique_ptr<KivCLIStringProperty>& property, const std::string& name, const char* value);
    KivCLIQwtpProperty& _sessionPortQwtp(const std::string& name);
    static uint32_t _parseAlignment(const char* value);
    static int64_t _parsePositiveSize(const char* value);
    static int32_t _parseNotBelowMinusOne(const std::string& name, const char* value);
    void _updateAheadListingDepth(const std::string& name, const char* value);

    uint64_t features_;
    std::unique_ptr<KivCLIBooleanProperty> configTest_;
    int configTestCount_ = 0;
    std::unique_ptr<KivCLIBooleanProperty> help_;
    int helpCount_ = 0;
    std::unique_ptr<KivCLIBooleanProperty> version_;
    int versionCount_ = 0;

    std::unique_ptr<KivCLIStringProperty> kivOut_;
    std::unique_ptr<KivCLIBooleanProperty> investigation_;
    int showConfigOptions_ = 0;
    int systemInfo_ = 0;
    int runHostBenchmark_ = 0;
    std::unique_ptr<KivCLIStringProperty> runHostBenchmarkCategories_;
    std::unique_ptr<KivCLIStringProperty> user_;
    std::unique_ptr<KivCLIStringProperty> password_;
    std::unique_ptr<KivCLIStringProperty> accessHash_;
    std::unique_ptr<KivCLIBooleanProperty> runLock_;
    std::unique_ptr<KivCLIStringProperty> runLockFile_;
    std::unique_ptr<KivCLIBooleanProperty> noAgent_;
    std::unique_ptr<KivCLIBooleanProperty> identBoundAgent_;
    std::unique_ptr<KivCLIStringProperty> identSelect_;
    std::unique_ptr<KivCLIStringProperty> configFile_;
    std::unique_ptr<KivCLIStringProperty> logFile_;
    std::unique_ptr<KivCLIStringProperty> statLogFile_;
    std::unique_ptr<KivCLIIntegerProperty> runTimeLimit_;
    std::unique_ptr<KivCLIQwtpProperty> qwtp_;
    std::unique_ptr<KivCLIMultiRunProperty> multiRun_;
    std::unique_ptr<KivCLIRemoteOperationCallProperty> roc_;
    std::unique_ptr<KivCLIBooleanProperty> webSocket_;
    std::unique_ptr<KivCLIBooleanProperty> webSocketNoSecure_;
    std::unique_ptr<KivCLIBooleanProperty> wssNoCheckCertificate_;
    std::unique_ptr<KivCLIBooleanProperty> wsProxyDirect_;
    std::unique_ptr<KivCLIStringProperty> wsProxy_;
    std::unique_ptr<KivCLIBooleanProperty> tcp_;
    std::unique_ptr<KivCLIIntegerProperty> mcd_;
    std::unique_ptr<KivCLIBooleanProperty> noAheadListing_;
    std::unique_ptr<KivCLIStringProperty> aheadListingText_;
    std::unique_ptr<KivCLIIntegerProperty> aheadListingType_;
    std::unique_ptr<KivCLIULongProperty> aheadListingSize_;
    std::unique_ptr<KivCLIUIntegerProperty> progressSpeedAllowShortTime_;
    std::unique_ptr<KivCLIBooleanProperty> fioExtension_;
    std::unique_ptr<KivCLIBooleanProperty> fioDirect_;
    std::unique_ptr<KivCLIUIntegerProperty> fioAlignLocal_;
    std::unique_ptr<KivCLIUIntegerProperty> fioAlignRemote_;
    std::unique_ptr<KivCLIStringProperty> fioDirectMalloc_;
    std::unique_ptr<KivCLIBooleanProperty> fioDirectReuseAligned_;
    std::unique_ptr<KivCLILongProperty> fioDirectThreshold_;
    std::unique_ptr<KivCLIBooleanProperty> fioAsyncLinux_;
    std::unique_ptr<KivCLIIntegerProperty> fioAsyncMaxEvents_;
    std::unique_ptr<KivCLIIntegerProperty> fioAsyncMaxGetEvents_;
    std::unique_ptr<KivCLILongProperty> fioAsyncGetEventsTimeout_;
    std::unique_ptr<KivCLIStringProperty> fioFallocate_;
    std::unique_ptr<KivCLILongProperty> fioFallocateUnit_;
    std::unique_ptr<KivCLIBooleanProperty> fioNoExtLocal_;
    std::unique_ptr<KivCLIBooleanProperty> fioNoExtRemote_;
    std::unique_ptr<KivCLIBooleanProperty> fioExtAlways_;
    std::unique_ptr<KivCLIBooleanProperty> includeConfFromCwd_;
    std::unique_ptr<KivCLIBooleanProperty> noEarlierServCompat_;

    std::list<std::string> configOptions_;
    std::string emptyString_;
};

}  // namespace _kiv::_cli::_common::prop
