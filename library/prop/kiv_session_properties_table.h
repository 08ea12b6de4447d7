#pragma once

// Every accessor of the session record, once (see kiv_property_table.h for the row kinds). The
// virtual rows stand in the order of the record's virtual operations.
#define KIV_SESSION_PROPERTIES_TABLE(FIELD, CHECKED, GETTER, SECRET, TEXTS, METHOD) \
    METHOD(V, void, setHost, (const std::string& host, uint16_t port), (host, port), ) \
    GETTER(V, std::string, host_, getHost, "") \
    GETTER(V, uint16_t, port_, getPort, 0) \
    METHOD(V, void, addTransportCharacterEncoding, (int32_t id), (id), ) \
    METHOD(V, uint64_t, getNumberOfTransportCharacterEncodings, (), (), const) \
    METHOD(V, int32_t, getTransportCharacterEncoding, (uint64_t index), (index), const) \
    METHOD(V, void, clearTransportCharacterEncodings, (), (), ) \
    METHOD(V, void, addDigestMethod, (int32_t id), (id), ) \
    METHOD(V, uint64_t, getNumberOfDigestMethods, (), (), const) \
    METHOD(V, int32_t, getDigestMethod, (uint64_t index), (index), const) \
    METHOD(V, bool, removeDigestMethod, (int32_t id), (id), ) \
    METHOD(V, void, clearDigestMethods, (), (), ) \
    METHOD(V, void, addCryptMethod, (int32_t id), (id), ) \
    METHOD(V, uint64_t, getNumberOfCryptMethods, (), (), const) \
    METHOD(V, int32_t, getCryptMethod, (uint64_t index), (index), const) \
    METHOD(V, void, clearCryptMethods, (), (), ) \
    FIELD(V, uint32_t, transportTimeout_, getTransportTimeout, setTransportTimeout, 180) \
    FIELD(P, int64_t, bandwidthLimitationSend_, getBandwidthLimitationSend, setBandwidthLimitationSend, 100000000000) \
    FIELD(P, int64_t, bandwidthLimitationRecv_, getBandwidthLimitationRecv, setBandwidthLimitationRecv, 100000000000) \
    FIELD(P, int64_t, bandwidthLimitationSendConnection_, getBandwidthLimitationSendConnection, setBandwidthLimitationSendConnection, 100000000000) \
    FIELD(P, int64_t, bandwidthLimitationRecvConnection_, getBandwidthLimitationRecvConnection, setBandwidthLimitationRecvConnection, 100000000000) \
    FIELD(VSG, bool, requireServerCertSecurity_, isRequireServerCertSecurity, setRequireServerCertSecurity, true) \
    FIELD(VSG, bool, rejectFallbackServerCertSecurity_, isRejectFallbackServerCertSecurity, setRejectFallbackServerCertSecurity, true) \
    FIELD(V, bool, ocspRevocationEnabled_, isOCSPRevocationEnabled, setOCSPRevocationEnabled, true) \
    CHECKED(V, int32_t, strictHostKeyChecking_, getStrictHostKeyChecking, setStrictHostKeyChecking, 2) \
    FIELD(V, bool, localPasswordAuthentication_, isLocalPasswordAuthentication, setLocalPasswordAuthentication, true) \
    FIELD(V, bool, pamAuthentication_, isPamAuthentication, setPamAuthentication, true) \
    FIELD(V, bool, winLogonUserAuthentication_, isWinLogonUserAuthentication, setWinLogonUserAuthentication, true) \
    FIELD(V, bool, pubKeyAuthentication_, isPubKeyAuthentication, setPubKeyAuthentication, true) \
    FIELD(V, bool, pubKeyAuthenticationPrior_, isPubKeyAuthenticationPrior, setPubKeyAuthenticationPrior, true) \
    FIELD(V, bool, localHashedAccessAuthentication_, getLocalHashedAccessAuthentication, setLocalHashedAccessAuthentication, true) \
    FIELD(P, int32_t, numberOfPasswordPrompts_, getNumberOfPasswordPrompts, setNumberOfPasswordPrompts, 3) \
    CHECKED(P, int32_t, transportProtocol_, getTransportProtocol, setTransportProtocol, 1) \
    FIELD(P, uint16_t, qwtpPort_, getQwtpPort, setQwtpPort, 65520) \
    FIELD(P, std::string, qwtpCongControl_, getQwtpCongControl, setQwtpCongControl, "") \
    FIELD(P, int64_t, qwtpSendingBufferSize_, getQwtpSendingBufferSize, setQwtpSendingBufferSize, 104857600) \
    FIELD(P, int64_t, qwtpReceivingBufferSize_, getQwtpReceivingBufferSize, setQwtpReceivingBufferSize, 209715200) \
    FIELD(P, int32_t, qwtpMss_, getQwtpMss, setQwtpMss, -1) \
    FIELD(P, uint64_t, qwtpExtensionBufferSize_, getQwtpExtensionBufferSize, setQwtpExtensionBufferSize, 0) \
    FIELD(P, int64_t, qwtpTargetThroughput_, getQwtpTargetThroughput, setQwtpTargetThroughput, 0) \
    FIELD(P, bool, qwtpPaceControl_, isQwtpPaceControl, setQwtpPaceControl, false) \
    FIELD(P, bool, webSocketNoSecure_, isWebSocketNoSecure, setWebSocketNoSecure, false) \
    FIELD(P, bool, webSocketSecureIgnoreCertCNInvalid_, isWebSocketSecureIgnoreCertCNInvalid, setWebSocketSecureIgnoreCertCNInvalid, false) \
    FIELD(P, bool, webSocketSecureIgnoreCertDateAndTimeInvalid_, isWebSocketSecureIgnoreCertDateAndTimeInvalid, setWebSocketSecureIgnoreCertDateAndTimeInvalid, false) \
    FIELD(P, bool, webSocketSecureIgnoreUnknownCA_, isWebSocketSecureIgnoreUnknownCA, setWebSocketSecureIgnoreUnknownCA, false) \
    FIELD(P, bool, webSocketSecureIgnoreRevocation_, isWebSocketSecureIgnoreRevocation, setWebSocketSecureIgnoreRevocation, false) \
    FIELD(P, std::string, webSocketSecureOptions_, getWebSocketSecureOptions, setWebSocketSecureOptions, "") \
    FIELD(P, std::string, webSocketCipherSuites_, getWebSocketCipherSuites, setWebSocketCipherSuites, "") \
    FIELD(P, std::string, webSocketCipherList_, getWebSocketCipherList, setWebSocketCipherList, "") \
    FIELD(P, std::string, webSocketCAFilePath_, getWebSocketCAFilePath, setWebSocketCAFilePath, "") \
    FIELD(P, bool, webSocketProxyDirect_, getWebSocketProxyDirect, setWebSocketProxyDirect, false) \
    FIELD(P, std::string, webSocketProxy_, getWebSocketProxy, setWebSocketProxy, "") \
    FIELD(P, std::string, webSocketProxyBypassList_, getWebSocketProxyBypassList, setWebSocketProxyBypassList, "") \
    FIELD(P, bool, compress_, isCompress, setCompress, false) \
    FIELD(P, bool, compressHeader_, isCompressHeader, setCompressHeader, true) \
    FIELD(P, bool, compressContent_, isCompressContent, setCompressContent, true) \
    FIELD(P, int32_t, compressLevel_, getCompressLevel, setCompressLevel, -1) \
    FIELD(P, std::string, privateKeySearchDir_, getPrivateKeySearchDir, setPrivateKeySearchDir, "") \
    METHOD(P, void, addPrivateKeyFile, (const std::string& path), (path), ) \
    METHOD(P, bool, hasPrivateKeyFiles, (), (), const) \
    METHOD(P, void, resetPrivateKeyFileIterator, (), (), const) \
    METHOD(P, bool, hasNextPrivateKeyFile, (), (), const) \
    METHOD(P, std::string, nextPrivateKeyfile, (), (), const) \
    FIELD(P, std::string, privateKeyFileSelector_, getPrivateKeyFileSelector, setPrivateKeyFileSelector, "") \
    FIELD(P, std::string, username_, getUsername, setUsername, "") \
    SECRET(passphrase_, getPassphrase, setPassphrase) \
    SECRET(hashphrase_, getHashphrase, setHashphrase) \
    FIELD(P, bool, sshKeyAgent_, getSshKeyAgent, setSshKeyAgent, true) \
    FIELD(P, bool, privateKeyFileBoundSshKeyAgent_, getPrivateKeyFileBoundSshKeyAgent, setPrivateKeyFileBoundSshKeyAgent, false) \
    FIELD(P, bool, ignoreCertCNInvalid_, isIgnoreCertCNInvalid, setIgnoreCertCNInvalid, false) \
    FIELD(P, bool, ignoreCertDateAndTimeInvalid_, isIgnoreCertDateAndTimeInvalid, setIgnoreCertDateAndTimeInvalid, false) \
    FIELD(P, bool, ignoreUnknownCA_, isIgnoreUnknownCA, setIgnoreUnknownCA, false) \
    FIELD(P, bool, ignoreRevocation_, isIgnoreRevocation, setIgnoreRevocation, false) \
    FIELD(P, bool, disableDataIntegrityChecking_, isDisableDataIntegrityChecking, setDisableDataIntegrityChecking, false) \
    FIELD(P, bool, acceptDataIntegrityCheckingOnRejection_, isAcceptDataIntegrityCheckingOnRejection, setAcceptDataIntegrityCheckingOnRejection, true) \
    METHOD(P, void, addEnvironmentVariableModifier, (uint8_t command, bool overwrite, const std::string& name, const std::string& value), (command, overwrite, name, value), ) \
    METHOD(P, bool, hasEnvironmentVariableModifiers, (), (), const) \
    METHOD(P, void, resetEnvironmentVariableModifierIterator, (), (), const) \
    METHOD(P, bool, hasNextEnvironmentVariableModifier, (), (), const) \
    METHOD(P, void, nextEnvironmentVariableModifier, (uint8_t& command, bool& overwrite, std::string& name, std::string& value), (command, overwrite, name, value), const) \
    FIELD(P, bool, uncAuthentication_, getUNCAuthentication, setUNCAuthentication, false) \
    METHOD(P, void, addUNCAuthenticationRequest, (const std::string& path, const std::string& username, const std::string& password, uint32_t flags), (path, username, password, flags), ) \
    METHOD(P, bool, hasUNCAuthenticationRequests, (), (), const) \
    METHOD(P, void, resetUNCAuthenticationRequestIterator, (), (), const) \
    METHOD(P, bool, hasNextUNCAuthenticationRequest, (), (), const) \
    METHOD(P, void, nextUNCAuthenticationRequest, (std::string& path, std::string& username, std::string& password, uint32_t& flags), (path, username, password, flags), const) \
    FIELD(P, bool, disableRateControl_, isDisableRateControl, setDisableRateControl, false) \
    FIELD(P, bool, disableInternalPerformanceProfiling_, isDisableInternalPerformanceProfiling, setDisableInternalPerformanceProfiling, false) \
    FIELD(P, bool, outOfOrderHeaderMessaging_, isOutOfOrderHeaderMessaging, setOutOfOrderHeaderMessaging, false) \
    FIELD(P, bool, waitForSecondaryChannelsStarted_, isWaitForSecondaryChannelsStarted, setWaitForSecondaryChannelsStarted, false) \
    FIELD(P, bool, skipChunkSupplier_, isSkipChunkSupplier, setSkipChunkSupplier, false) \
    FIELD(P, int32_t, multipleConnectionDegreeMaximum_, getMultipleConnectionDegreeMaximum, setMultipleConnectionDegreeMaximum, -1) \
    FIELD(P, bool, noEarlierServerCompatibility_, getNoEarlierServerCompatibility, setNoEarlierServerCompatibility, false)
