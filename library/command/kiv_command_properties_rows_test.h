#pragma once

// The plain forwarders of the common settings, written from what each record must answer; the
// rows are read on any subclass, whose records the probe `P` reaches.

#include <functional>
#include <vector>

#include "library/command/kiv_command_face_rows_test.h"
#include "library/command/kiv_command_properties.h"

namespace kiv_command_testing {

template <class P, class F>
std::vector<kiv_command_testing::FaceRow<F, P>> sessionRows() {
    using Face = kiv::command::KivCommandProperties;
    using Rec = kiv::_prop::KivSessionProperties;
    using Probe = P;
    using FaceType = F;
    std::function<Rec&(Probe&)> recordOf = [](Probe& p) -> Rec& { return p.session(); };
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
        KIV_FACE_ROW(getQwtpExtensionBufferSize, setQwtpExtensionBufferSize, 0, 12345),
        KIV_FACE_ROW(getQwtpTargetThroughput, setQwtpTargetThroughput, 0, 12345),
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
        KIV_FACE_ROW(isDisableRateControl, setDisableRateControl, false, true),
        KIV_FACE_ROW(isDisableInternalPerformanceProfiling, setDisableInternalPerformanceProfiling, false, true),
        KIV_FACE_ROW(isOutOfOrderHeaderMessaging, setOutOfOrderHeaderMessaging, false, true),
        KIV_FACE_ROW(isWaitForSecondaryChannelsStarted, setWaitForSecondaryChannelsStarted, false, true),
        KIV_FACE_ROW(isSkipChunkSupplier, setSkipChunkSupplier, false, true),
        KIV_FACE_ROW(getMultipleConnectionDegreeMaximum, setMultipleConnectionDegreeMaximum, -1, 12345),
        KIV_FACE_ROW(getNoEarlierServerCompatibility, setNoEarlierServerCompatibility, false, true),
    };
}

template <class P, class F>
std::vector<kiv_command_testing::FaceRow<F, P>> hostRows() {
    using Face = kiv::command::KivCommandProperties;
    using Rec = kiv::_prop::KivHostProperties;
    using Probe = P;
    using FaceType = F;
    std::function<Rec&(Probe&)> recordOf = [](Probe& p) -> Rec& { return p.host(); };
    return {
        KIV_FACE_ROW(getApplicationName, setApplicationName, "", "ApplicationName"),
        KIV_FACE_ROW(getStatisticsLogPath, setStatisticsLogPath, "", "StatisticsLogPath"),
        KIV_FACE_ROW(isStatisticsLogApplication, setStatisticsLogApplication, false, true),
        KIV_FACE_ROW(isStatisticsLogApplicationSecurityEx, setStatisticsLogApplicationSecurityEx, true, false),
        KIV_FACE_ROW(isStatisticsLogTransport, setStatisticsLogTransport, false, true),
        KIV_FACE_ROW(getStatisticsLogTransportAmountOfCache, setStatisticsLogTransportAmountOfCache, 0, 12345),
        KIV_FACE_ROW(isOutputLoggingWithTimestamp, setOutputLoggingWithTimestamp, false, true),
        KIV_FACE_ROW(getTcpCongestionControl, setTcpCongestionControl, "", "TcpCongestionControl"),
        KIV_FACE_ROW(getTcpSocketSendBuffer, setTcpSocketSendBuffer, 0, 12345),
        KIV_FACE_ROW(getSecondaryChannelConcurrentStartInterval, setSecondaryChannelConcurrentStartInterval, 16, 12345),
    };
}

template <class P, class F>
std::vector<kiv_command_testing::FaceRow<F, P>> operationRows() {
    using Face = kiv::command::KivCommandProperties;
    using Rec = kiv::_prop::KivOperationProperties;
    using Probe = P;
    using FaceType = F;
    std::function<Rec&(Probe&)> recordOf = [](Probe& p) -> Rec& { return p.operation(); };
    return {
        KIV_FACE_ROW(getBufferSize, setBufferSize, 1073741824, 12345),
        KIV_FACE_ROW(getMaximumFileSizeToSend, setMaximumFileSizeToSend, -1, 12345),
        KIV_FACE_ROW(getMaximumFileSizeToRecv, setMaximumFileSizeToRecv, -1, 12345),
        KIV_FACE_ROW(getInitialHeaderBlockSize, setInitialHeaderBlockSize, 4096, 12345),
        KIV_FACE_ROW(getInitialContentBlockSize, setInitialContentBlockSize, 524288, 12345),
        KIV_FACE_ROW(getMaximumHeaderBlockSize, setMaximumHeaderBlockSize, 10485760, 12345),
        KIV_FACE_ROW(getMaximumContentBlockSize, setMaximumContentBlockSize, 104857600, 12345),
        KIV_FACE_ROW(getMaximumNumberOfFilesOnce, setMaximumNumberOfFilesOnce, 50, 12345),
        KIV_FACE_ROW(isUseFileLock, setUseFileLock, true, false),
        KIV_FACE_ROW(getFileLockRetries, setFileLockRetries, 0, 12345),
        KIV_FACE_ROW(getFileLockRetryInterval, setFileLockRetryInterval, 3, 12345),
        KIV_FACE_ROW(isAtomicLikeSavingOverwriteTemporaryFile, setAtomicLikeSavingOverwriteTemporaryFile, false, true),
        KIV_FACE_ROW(getNoContentTransmission, setNoContentTransmission, false, true),
        KIV_FACE_ROW(isValidateDocumentPointInCanonical, setValidateDocumentPointInCanonical, false, true),
        KIV_FACE_ROW(getRunTimeLimitation, setRunTimeLimitation, -1, 12345),
    };
}

template <class P, class F>
std::vector<FaceRow<F, P>> commonRows() {
    std::vector<FaceRow<F, P>> rows = sessionRows<P, F>();
    for (auto&& more : {hostRows<P, F>(), operationRows<P, F>()}) {
        rows.insert(rows.end(), more.begin(), more.end());
    }
    return rows;
}

}  // namespace kiv_command_testing
