#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "protocol/session/records/kivn_accessors.h"
#include "protocol/session/records/kivn_document_root_property.h"
#include "runtime/kiv_inter_process.h"

namespace _kiv::node {

// The settings a client and a serving node have in common. Plain values: setters store what
// they are given without checking it, getters return it; the reader of a value decides what it
// means. Sizes are in bytes, bandwidth limits in bits per second, time-outs in seconds; -1 for
// a limit means no limit.
class KivnProperties : public ::_kiv::ipc::KivInterProcessSharedData {
public:
    static constexpr const char* CLAZZ = "_kiv::node::KivnProperties";

    KivnProperties();
    KivnProperties(const KivnProperties& other);
    // Resets every value to its default, then copies.
    KivnProperties& operator=(const KivnProperties& other);
    ~KivnProperties() override;

    // Node properties never cross processes: both log "Internal error." and raise
    // KivInterProcessException; nothing is written to or read from the filter.
    void exportViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter* filter) override;
    void importViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter* filter) override;
    // A heap copy of the most derived class, owned by the caller.
    virtual KivnProperties* createClone() const;

    KIVN_VIRTUAL_TEXT(getApplicationName, setApplicationName, applicationName)

    // Ordered name lists; an index at or beyond the count raises std::out_of_range.
    virtual void addCharacterTransferEncoding(const std::string& name);
    virtual size_t getNumberOfCharacterTransferEncodings() const;
    virtual const std::string& getCharacterTransferEncoding(size_t index) const;
    virtual void addDigestMethod(const std::string& name);
    virtual size_t getNumberOfDigestMethod() const;
    virtual const std::string& getDigestMethod(size_t index) const;
    virtual void addCryptMethod(const std::string& name);
    virtual size_t getNumberOfCryptMethod() const;
    virtual const std::string& getCryptMethod(size_t index) const;

    KIVN_VIRTUAL_VALUE(int64_t, getBandwidthLimitationSend, setBandwidthLimitationSend, bandwidthLimitationSend)
    KIVN_VIRTUAL_VALUE(int64_t, getBandwidthLimitationRecv, setBandwidthLimitationRecv, bandwidthLimitationRecv)
    KIVN_VIRTUAL_VALUE(int64_t, getBandwidthLimitationSendConnection, setBandwidthLimitationSendConnection,
                       bandwidthLimitationSendConnection)
    KIVN_VIRTUAL_VALUE(int64_t, getBandwidthLimitationRecvConnection, setBandwidthLimitationRecvConnection,
                       bandwidthLimitationRecvConnection)
    KIVN_VIRTUAL_VALUE(uint32_t, getMaximumConcurrentThread, setMaximumConcurrentThread, maximumConcurrentThread)
    KIVN_VIRTUAL_VALUE(uint32_t, getMaximumAssignThreadQwtp, setMaximumAssignThreadQwtp, maximumAssignThreadQwtp)
    KIVN_VIRTUAL_VALUE(uint64_t, getBufferSize, setBufferSize, bufferSize)
    KIVN_VIRTUAL_VALUE(int64_t, getMaximumFileSizeToSend, setMaximumFileSizeToSend, maximumFileSizeToSend)
    KIVN_VIRTUAL_VALUE(int64_t, getMaximumFileSizeToRecv, setMaximumFileSizeToRecv, maximumFileSizeToRecv)
    KIVN_VIRTUAL_VALUE(uint64_t, getInitialHeaderBlockSize, setInitialHeaderBlockSize, initialHeaderBlockSize)
    KIVN_VIRTUAL_VALUE(uint64_t, getInitialContentBlockSize, setInitialContentBlockSize, initialContentBlockSize)
    KIVN_VIRTUAL_VALUE(uint64_t, getMaximumHeaderBlockSize, setMaximumHeaderBlockSize, maximumHeaderBlockSize)
    KIVN_VIRTUAL_VALUE(uint64_t, getMaximumContentBlockSize, setMaximumContentBlockSize, maximumContentBlockSize)
    KIVN_VIRTUAL_VALUE(uint32_t, getMaximumNumberOfFilesOnce, setMaximumNumberOfFilesOnce, maximumNumberOfFilesOnce)
    KIVN_VIRTUAL_VALUE(uint32_t, getTransportTimeout, setTransportTimeout, transportTimeout)
    KIVN_VIRTUAL_VALUE(bool, isUseFileLock, setUseFileLock, useFileLock)
    KIVN_VIRTUAL_VALUE(uint32_t, getFileLockRetries, setFileLockRetries, fileLockRetries)
    KIVN_VIRTUAL_VALUE(uint32_t, getFileLockRetryInterval, setFileLockRetryInterval, fileLockRetryInterval)

    // Atomic-like saving: the twelve values are set together by setAtomicLikeSaving.
    KIVN_VIRTUAL_GETTER(bool, isUseAtomicLikeSaving, atomicLikeSaving.use)
    KIVN_VIRTUAL_GETTER(bool, getExchangeAtomicLikeSavingParameters, atomicLikeSaving.exchangeParameters)
    KIVN_VIRTUAL_TEXT_GETTER(getAtomicLikeSavingPrefix, atomicLikeSaving.prefix)
    KIVN_VIRTUAL_TEXT_GETTER(getAtomicLikeSavingSuffix, atomicLikeSaving.suffix)
    KIVN_VIRTUAL_GETTER(uint16_t, getAtomicLikeSavingRandomPrefixLength, atomicLikeSaving.randomPrefixLength)
    KIVN_VIRTUAL_GETTER(uint16_t, getAtomicLikeSavingRandomSuffixLength, atomicLikeSaving.randomSuffixLength)
    KIVN_VIRTUAL_TEXT_GETTER(getAtomicLikeSavingTemporaryDirectory, atomicLikeSaving.temporaryDirectory)
    KIVN_VIRTUAL_TEXT_GETTER(getAtomicLikeSavingPartialDirectory, atomicLikeSaving.partialDirectory)
    KIVN_VIRTUAL_GETTER(int64_t, getAtomicLikeSavingThreshold, atomicLikeSaving.threshold)
    KIVN_VIRTUAL_GETTER(bool, getAtomicLikeSavingKeepOnAbort, atomicLikeSaving.keepOnAbort)
    KIVN_VIRTUAL_GETTER(bool, getAtomicLikeSavingKeepOnPartialDirectory, atomicLikeSaving.keepOnPartialDirectory)
    KIVN_VIRTUAL_GETTER(bool, isAtomicLikeSavingRejectOverwriteRequest, atomicLikeSaving.rejectOverwriteRequest)
    virtual void setAtomicLikeSaving(bool use, bool exchangeParameters, const std::string& prefix,
                                     const std::string& suffix, uint16_t randomPrefixLength,
                                     uint16_t randomSuffixLength, const std::string& temporaryDirectory,
                                     const std::string& partialDirectory, int64_t threshold, bool keepOnAbort,
                                     bool keepOnPartialDirectory, bool rejectOverwriteRequest);

    // Document areas of a serving side, owned by this object.
    virtual void addDocumentRootProperty(const std::string& name, bool reject, const std::string& path,
                                         int pathResolve, bool homeIsolation, bool read, bool write, bool overwrite,
                                         bool deletion);
    virtual size_t getNumberOfDocumentRootProperties() const;
    // The owned entry itself; an index at or beyond the count raises std::out_of_range.
    virtual const KivnDocumentRootProperty& getDocumentRootProperty(size_t index) const;

    KIVN_VIRTUAL_VALUE(bool, isRequireServerCertSecurity, setRequireServerCertSecurity, requireServerCertSecurity)
    KIVN_VIRTUAL_VALUE(bool, isRejectFallbackServerCertSecurity, setRejectFallbackServerCertSecurity,
                       rejectFallbackServerCertSecurity)
    KIVN_VIRTUAL_VALUE(bool, isOCSPRevocationEnabled, setOCSPRevocationEnabled, ocspRevocationEnabled)
    KIVN_VIRTUAL_VALUE(bool, isLocalPasswordAuthentication, setLocalPasswordAuthentication,
                       localPasswordAuthentication)
    KIVN_VIRTUAL_VALUE(bool, isPamAuthentication, setPamAuthentication, pamAuthentication)
    KIVN_VIRTUAL_VALUE(bool, isWinLogonUserAuthentication, setWinLogonUserAuthentication, winLogonUserAuthentication)
    KIVN_VIRTUAL_VALUE(bool, isPubKeyAuthentication, setPubKeyAuthentication, pubKeyAuthentication)
    KIVN_VIRTUAL_VALUE(bool, isPubKeyAuthenticationPrior, setPubKeyAuthenticationPrior, pubKeyAuthenticationPrior)
    KIVN_VIRTUAL_VALUE(bool, getLocalHashedAccessAuthentication, setLocalHashedAccessAuthentication,
                       localHashedAccessAuthentication)

    KIVN_VIRTUAL_TEXT(getStatisticsLogPath, setStatisticsLogPath, statisticsLogPath)
    KIVN_VIRTUAL_VALUE(bool, isStatisticsLogApplication, setStatisticsLogApplication, statisticsLogApplication)
    virtual bool isStatisticsLogApplicationRollingInFileSize() const {
        return v_.statisticsLogApplicationRolling.inFileSize;
    }
    virtual bool isStatisticsLogApplicationRollingInDatePattern() const {
        return v_.statisticsLogApplicationRolling.inDatePattern;
    }
    virtual int64_t getStatisticsLogApplicationRollingFileSize() const {
        return v_.statisticsLogApplicationRolling.fileSize;
    }
    virtual int32_t getStatisticsLogApplicationRollingFileSizeNumberOfbackups() const {
        return v_.statisticsLogApplicationRolling.numberOfBackups;
    }
    virtual const std::string& getStatisticsLogApplicationRollingDatePattern() const {
        return v_.statisticsLogApplicationRolling.datePattern;
    }
    virtual void setStatisticsLogApplicationRolling(bool inFileSize, bool inDatePattern, int64_t fileSize,
                                                    int32_t numberOfBackups, const std::string& datePattern) {
        v_.statisticsLogApplicationRolling =
            ::_kiv::node::KivnRolling {inFileSize, inDatePattern, fileSize, numberOfBackups, datePattern};
    }
    KIVN_VIRTUAL_VALUE(bool, isStatisticsLogApplicationSecurityEx, setStatisticsLogApplicationSecurityEx,
                       statisticsLogApplicationSecurityEx)
    KIVN_VIRTUAL_VALUE(bool, isStatisticsLogTransport, setStatisticsLogTransport, statisticsLogTransport)
    virtual bool isStatisticsLogTransportRollingInFileSize() const {
        return v_.statisticsLogTransportRolling.inFileSize;
    }
    virtual bool isStatisticsLogTransportRollingInDatePattern() const {
        return v_.statisticsLogTransportRolling.inDatePattern;
    }
    virtual int64_t getStatisticsLogTransportRollingFileSize() const {
        return v_.statisticsLogTransportRolling.fileSize;
    }
    virtual int32_t getStatisticsLogTransportRollingFileSizeNumberOfbackups() const {
        return v_.statisticsLogTransportRolling.numberOfBackups;
    }
    virtual const std::string& getStatisticsLogTransportRollingDatePattern() const {
        return v_.statisticsLogTransportRolling.datePattern;
    }
    virtual void setStatisticsLogTransportRolling(bool inFileSize, bool inDatePattern, int64_t fileSize,
                                                  int32_t numberOfBackups, const std::string& datePattern) {
        v_.statisticsLogTransportRolling =
            ::_kiv::node::KivnRolling {inFileSize, inDatePattern, fileSize, numberOfBackups, datePattern};
    }
    KIVN_VIRTUAL_VALUE(uint32_t, getStatisticsLogTransportAmountOfCache, setStatisticsLogTransportAmountOfCache,
                       statisticsLogTransportAmountOfCache)
    // A serving side keeps its own flag (KivnResponderProperties overrides both).
    KIVN_VIRTUAL_VALUE(bool, isStatisticsLogSystem, setStatisticsLogSystem, statisticsLogSystem)
    // The output record log handler of the caller's record context; not owned.
    KIVN_VIRTUAL_VALUE(void*, getOutputLogHandler, setOutputLogHandler, outputLogHandler)
    KIVN_VIRTUAL_VALUE(bool, isDisableRateControl, setDisableRateControl, disableRateControl)
    KIVN_VIRTUAL_VALUE(bool, isDisableInternalPerformanceProfiling, setDisableInternalPerformanceProfiling,
                       disableInternalPerformanceProfiling)
    KIVN_VIRTUAL_GETTER(uint32_t, getMtMemcpyNumThreads, mtMemcpyNumThreads)
    KIVN_VIRTUAL_GETTER(int32_t, getMtMemcpyWaitType, mtMemcpyWaitType)
    KIVN_VIRTUAL_GETTER(uint32_t, getMtMemcpyExpirationInNsec, mtMemcpyExpirationInNsec)
    KIVN_VIRTUAL_VALUE(int64_t, getRateLimitationWrite, setRateLimitationWrite, rateLimitationWrite)
    KIVN_VIRTUAL_VALUE(int64_t, getRateLimitationRead, setRateLimitationRead, rateLimitationRead)

    // Negative: not set.
    KIVN_VALUE(int64_t, getQwtpTargetThroughput, setQwtpTargetThroughput, qwtpTargetThroughput)
    void setMtMemcpy(uint32_t numThreads, int32_t waitType, uint32_t expirationInNsec);
    KIVN_TEXT(getTcpCongControl, setTcpCongControl, tcpCongControl)
    // 0 leaves the system's size.
    KIVN_VALUE(uint64_t, getTcpSocketSendBuffer, setTcpSocketSendBuffer, tcpSocketSendBuffer)
    KIVN_VALUE(uint32_t, getGetGrRMaxBufferSize, setGetGrRMaxBufferSize, getGrRMaxBufferSize)
    KIVN_VALUE(uint32_t, getGetPwRMaxBufferSize, setGetPwRMaxBufferSize, getPwRMaxBufferSize)

    // Copies every value of another object into this one, as the copy constructor does.
    void load(const KivnProperties& other);
    // The non-virtual twin of exportViaIPCIOFilter, with the same result.
    void exportViaIPCIOFilterEx(::_kiv::ipc::KivInterProcessIOFilter* filter);

private:
    struct AtomicLikeSaving {
        bool use = false;
        bool exchangeParameters = false;
        std::string prefix;
        std::string suffix;
        uint16_t randomPrefixLength = 0;
        uint16_t randomSuffixLength = 0;
        std::string temporaryDirectory;
        std::string partialDirectory;
        int64_t threshold = 0;
        bool keepOnAbort = false;
        bool keepOnPartialDirectory = false;
        bool rejectOverwriteRequest = false;
    };
    struct Values {
        std::string applicationName;
        int64_t bandwidthLimitationSend = -1;
        int64_t bandwidthLimitationRecv = -1;
        int64_t bandwidthLimitationSendConnection = -1;
        int64_t bandwidthLimitationRecvConnection = -1;
        uint32_t maximumConcurrentThread = 0;
        uint32_t maximumAssignThreadQwtp = 0;
        uint64_t bufferSize = 0;
        int64_t maximumFileSizeToSend = -1;
        int64_t maximumFileSizeToRecv = -1;
        uint64_t initialHeaderBlockSize = 0;
        uint64_t initialContentBlockSize = 0;
        uint64_t maximumHeaderBlockSize = 0;
        uint64_t maximumContentBlockSize = 0;
        uint32_t maximumNumberOfFilesOnce = 0;
        uint32_t transportTimeout = 0;
        bool useFileLock = false;
        uint32_t fileLockRetries = 0;
        uint32_t fileLockRetryInterval = 0;
        AtomicLikeSaving atomicLikeSaving;
        bool requireServerCertSecurity = false;
        bool rejectFallbackServerCertSecurity = false;
        bool ocspRevocationEnabled = false;
        bool localPasswordAuthentication = false;
        bool pamAuthentication = false;
        bool winLogonUserAuthentication = false;
        bool pubKeyAuthentication = false;
        bool pubKeyAuthenticationPrior = false;
        bool localHashedAccessAuthentication = false;
        std::string statisticsLogPath;
        bool statisticsLogApplication = false;
        KivnRolling statisticsLogApplicationRolling;
        bool statisticsLogApplicationSecurityEx = false;
        bool statisticsLogTransport = false;
        KivnRolling statisticsLogTransportRolling;
        uint32_t statisticsLogTransportAmountOfCache = 0;
        bool statisticsLogSystem = false;
        void* outputLogHandler = nullptr;
        bool disableRateControl = false;
        bool disableInternalPerformanceProfiling = false;
        uint32_t mtMemcpyNumThreads = 0;
        int32_t mtMemcpyWaitType = 0;
        uint32_t mtMemcpyExpirationInNsec = 0;
        int64_t rateLimitationWrite = 0;
        int64_t rateLimitationRead = 0;
        int64_t qwtpTargetThroughput = 0;
        std::string tcpCongControl;
        uint64_t tcpSocketSendBuffer = 0;
        uint32_t getGrRMaxBufferSize = 0;
        uint32_t getPwRMaxBufferSize = 0;
    };

    void _copy(const KivnProperties& other);

    Values v_;
    std::vector<std::string> characterTransferEncodings_;
    std::vector<std::string> digestMethods_;
    std::vector<std::string> cryptMethods_;
    std::vector<std::unique_ptr<KivnDocumentRootProperty>> documentRoots_;
};

}  // namespace _kiv::node
