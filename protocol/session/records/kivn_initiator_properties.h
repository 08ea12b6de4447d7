#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "protocol/session/records/kivn_accessors.h"
#include "protocol/session/records/kivn_environment_variable_modifier.h"
#include "protocol/session/records/kivn_properties.h"
#include "protocol/session/records/kivn_secret_text.h"
#include "protocol/session/records/kivn_unc_authentication_request.h"

namespace _kiv::node {

// The client node's settings: remote host, port and transport, dry-run modes, compression,
// credentials and identity files, QwTP, WebSocket and TCP options, certificate leniency,
// environment-variable modifiers and UNC logons for the serving side, run-time limits and
// bonding. Each client operation adds a subclass of its own. The pass phrase and the hash
// phrase are secrets: wiped before their storage is released or replaced.
class KivnInitiatorProperties : public KivnProperties {
public:
    static constexpr const char* CLAZZ = "_kiv::node::KivnInitiatorProperties";

    static const char* const TRANSPORT_SOCK_;
    static const char* const TRANSPORT_QWTP_;
    static const char* const TRANSPORT_WS_;

    KivnInitiatorProperties();
    // Deep copies; the list cursors are not copied (a copy iterates from its reset).
    KivnInitiatorProperties(const KivnInitiatorProperties& other);
    KivnInitiatorProperties& operator=(const KivnInitiatorProperties& other);
    ~KivnInitiatorProperties() override;
    KivnInitiatorProperties* createClone() const override;

    KIVN_TEXT(getHost, setHost, host)
    KIVN_VALUE(uint16_t, getPort, setPort, port)
    // Compared without regard to case with the three TRANSPORT_ names.
    KIVN_TEXT(getTransportProto, setTransportProto, transportProto)

    // A measuring run without application file I/O; the seven values are set together.
    KIVN_GETTER(bool, isNoApplicationIO, noApplicationIO.on)
    KIVN_GETTER(uint32_t, getNoApplicationIONumberOfFiles, noApplicationIO.numberOfFiles)
    KIVN_GETTER(int64_t, getNoApplicationIOFileSize, noApplicationIO.fileSize)
    KIVN_GETTER(uint32_t, getNoApplicationIOTimeToMeasureInSec, noApplicationIO.timeToMeasureInSec)
    KIVN_GETTER(bool, isNoApplicationIOUsingSpecialDevices, noApplicationIO.usingSpecialDevices)
    KIVN_GETTER(bool, isNoApplicationIOReadingDevZero, noApplicationIO.readingDevZero)
    KIVN_GETTER(bool, isNoApplicationIOReadingDevZeroViaMmap, noApplicationIO.readingDevZeroViaMmap)
    void setNoApplicationIO(bool on, uint32_t numberOfFiles, int64_t fileSize, uint32_t timeToMeasureInSec,
                            bool usingSpecialDevices, bool readingDevZero, bool readingDevZeroViaMmap);

    KIVN_VALUE(bool, getNoContentTransmission, setNoContentTransmission, noContentTransmission)
    KIVN_VALUE(bool, isCompress, setCompress, compress)
    KIVN_VALUE(bool, isCompressHeader, setCompressHeader, compressHeader)
    KIVN_VALUE(bool, isCompressContent, setCompressContent, compressContent)
    // -1 asks for the deflate library's default level.
    KIVN_VALUE(int32_t, getCompressLevel, setCompressLevel, compressLevel)
    KIVN_TEXT(getPrivateKeySearchDir, setPrivateKeySearchDir, privateKeySearchDir)
    // Identity files in insertion order.
    const std::vector<std::string>& getPrivateKeyFiles() const { return privateKeyFiles_; }
    void addPrivateKeyFile(const std::string& path);
    KIVN_TEXT(getPrivateKeyFileSelector, setPrivateKeyFileSelector, privateKeyFileSelector)
    KIVN_TEXT(getUsername, setUsername, username)
    const std::string& getPassphrase() const { return v_.passphrase.get(); }
    void setPassphrase(const std::string& passphrase) { v_.passphrase.assign(passphrase); }
    const std::string& getHashphrase() const { return v_.hashphrase.get(); }
    void setHashphrase(const std::string& hashphrase) { v_.hashphrase.assign(hashphrase); }
    KIVN_VALUE(bool, getSshKeyAgent, setSshKeyAgent, sshKeyAgent)
    KIVN_VALUE(bool, getPrivateKeyFileBoundSshKeyAgent, setPrivateKeyFileBoundSshKeyAgent,
               privateKeyFileBoundSshKeyAgent)
    KIVN_VALUE(int32_t, getNumberOfPasswordPrompts, setNumberOfPasswordPrompts, numberOfPasswordPrompts)

    KIVN_VALUE(uint16_t, getQwtpPort, setQwtpPort, qwtpPort)
    KIVN_TEXT(getQwtpCongControl, setQwtpCongControl, qwtpCongControl)
    KIVN_VALUE(int64_t, getQwtpSendingBufferSize, setQwtpSendingBufferSize, qwtpSendingBufferSize)
    KIVN_VALUE(int64_t, getQwtpReceivingBufferSize, setQwtpReceivingBufferSize, qwtpReceivingBufferSize)
    // Negative leaves the segment size unset.
    KIVN_VALUE(int32_t, getQwtpMss, setQwtpMss, qwtpMss)
    KIVN_VALUE(uint64_t, getQwtpExtensionBufferSize, setQwtpExtensionBufferSize, qwtpExtensionBufferSize)
    KIVN_VALUE(bool, isQwtpPaceControl, setQwtpPaceControl, qwtpPaceControl)

    KIVN_VALUE(bool, isWebSocketNoSecure, setWebSocketNoSecure, webSocketNoSecure)
    KIVN_VALUE(bool, isWebSocketSecureIgnoreCertCNInvalid, setWebSocketSecureIgnoreCertCNInvalid,
               webSocketSecureIgnoreCertCNInvalid)
    KIVN_VALUE(bool, isWebSocketSecureIgnoreCertDateAndTimeInvalid, setWebSocketSecureIgnoreCertDateAndTimeInvalid,
               webSocketSecureIgnoreCertDateAndTimeInvalid)
    KIVN_VALUE(bool, isWebSocketSecureIgnoreUnknownCA, setWebSocketSecureIgnoreUnknownCA,
               webSocketSecureIgnoreUnknownCA)
    KIVN_VALUE(bool, isWebSocketSecureIgnoreRevocation, setWebSocketSecureIgnoreRevocation,
               webSocketSecureIgnoreRevocation)
    KIVN_TEXT(getWebSocketSecureOptions, setWebSocketSecureOptions, webSocketSecureOptions)
    KIVN_TEXT(getWebSocketCipherSuites, setWebSocketCipherSuites, webSocketCipherSuites)
    KIVN_TEXT(getWebSocketCipherList, setWebSocketCipherList, webSocketCipherList)
    KIVN_TEXT(getWebSocketCAFilePath, setWebSocketCAFilePath, webSocketCAFilePath)
    KIVN_VALUE(bool, getWebSocketProxyDirect, setWebSocketProxyDirect, webSocketProxyDirect)
    // Empty: the WebSocket transport takes the proxy from the environment.
    KIVN_TEXT(getWebSocketProxy, setWebSocketProxy, webSocketProxy)
    KIVN_TEXT(getWebSocketProxyBypassList, setWebSocketProxyBypassList, webSocketProxyBypassList)

    KIVN_VALUE(bool, isIgnoreCertCNInvalid, setIgnoreCertCNInvalid, ignoreCertCNInvalid)
    KIVN_VALUE(bool, isIgnoreCertDateAndTimeInvalid, setIgnoreCertDateAndTimeInvalid, ignoreCertDateAndTimeInvalid)
    KIVN_VALUE(bool, isIgnoreUnknownCA, setIgnoreUnknownCA, ignoreUnknownCA)
    KIVN_VALUE(bool, isIgnoreRevocation, setIgnoreRevocation, ignoreRevocation)
    KIVN_VALUE(bool, isAtomicLikeSavingOverwriteTemporaryFile, setAtomicLikeSavingOverwriteTemporaryFile,
               atomicLikeSavingOverwriteTemporaryFile)
    KIVN_VALUE(bool, isDisableDataIntegrityChecking, setDisableDataIntegrityChecking, disableDataIntegrityChecking)
    KIVN_VALUE(bool, isAcceptDataIntegrityCheckingOnRejection, setAcceptDataIntegrityCheckingOnRejection,
               acceptDataIntegrityCheckingOnRejection)
    KIVN_VALUE(int32_t, getStrictHostKeyChecking, setStrictHostKeyChecking, strictHostKeyChecking)
    KIVN_VALUE(bool, isMultiRun, setMultiRun, multiRun)
    KIVN_TEXT(getMultiRunIdentifier, setMultiRunIdentifier, multiRunIdentifier)
    KIVN_VALUE(bool, isOutputLogging, setOutputLogging, outputLogging)
    KIVN_VALUE(bool, isOutOfOrderHeaderMessaging, setOutOfOrderHeaderMessaging, outOfOrderHeaderMessaging)
    KIVN_VALUE(bool, isWaitForSecondaryChannelsStarted, setWaitForSecondaryChannelsStarted,
               waitForSecondaryChannelsStarted)
    KIVN_VALUE(bool, isSkipChunkSupplier, setSkipChunkSupplier, skipChunkSupplier)
    KIVN_VALUE(uint32_t, getSecondaryChannelConcurrentStartInterval, setSecondaryChannelConcurrentStartInterval,
               secondaryChannelConcurrentStartInterval)
    KIVN_VALUE(bool, isValidateDocumentPointInCanonical, setValidateDocumentPointInCanonical,
               validateDocumentPointInCanonical)
    // Seconds.
    KIVN_VALUE(int32_t, getRunTimeLimitation, setRunTimeLimitation, runTimeLimitation)

    // The local time at which the run is stopped. Only the broken-down fields, the daylight-saving
    // flag and the offset from UTC are kept, not the zone name. A null time discards it.
    void setRunUntil(const tm* time);
    // False for a null destination or when no time is stored; else fills the destination (its
    // zone-name pointer left alone).
    bool queryRunUntil(tm* destination) const;

    KIVN_VALUE(int32_t, getMultipleConnectionDegreeMaximum, setMultipleConnectionDegreeMaximum,
               multipleConnectionDegreeMaximum)
    KIVN_VALUE(bool, getNoEarlierServerCompatibility, setNoEarlierServerCompatibility, noEarlierServerCompatibility)
    KIVN_TEXT(getWorkingDirectoryModifier, setWorkingDirectoryModifier, workingDirectoryModifier)
    KIVN_TEXT(getUserHomeDirectoryModifier, setUserHomeDirectoryModifier, userHomeDirectoryModifier)

    // Environment-variable modifiers for the serving side, with their own cursor.
    void addEnvironmentVariableModifier(uint8_t command, bool overwrite, const std::string& name,
                                        const std::string& value);
    bool hasEnvironmentVariableModifiers() const;
    void resetEnvironmentVariableModifierIterator();
    bool hasNextEnvironmentVariableModifier() const;
    // Copies the entry under the cursor into the out-parameters and advances; past the last entry
    // raises LuzoIllegalStateException and the cursor stays.
    void nextEnvironmentVariableModifier(uint8_t& command, bool& overwrite, std::string& name, std::string& value);

    KIVN_VALUE(bool, getUNCAuthentication, setUNCAuthentication, uncAuthentication)
    // Network-share logons for the serving side, with their own cursor.
    void addUNCAuthenticationRequest(const std::string& path, const std::string& username,
                                     const std::string& password, uint32_t flags);
    bool hasUNCAuthenticationRequests() const;
    void resetUNCAuthenticationRequestIterator();
    bool hasNextUNCAuthenticationRequest() const;
    void nextUNCAuthenticationRequest(std::string& path, std::string& username, std::string& password,
                                      uint32_t& flags);

private:
    struct NoApplicationIO {
        bool on = false;
        uint32_t numberOfFiles = 0;
        int64_t fileSize = 0;
        uint32_t timeToMeasureInSec = 0;
        bool usingSpecialDevices = false;
        bool readingDevZero = false;
        bool readingDevZeroViaMmap = false;
    };
    struct Values {
        std::string host;
        uint16_t port = 0;
        std::string transportProto;
        NoApplicationIO noApplicationIO;
        bool noContentTransmission = false;
        bool compress = false;
        bool compressHeader = false;
        bool compressContent = false;
        int32_t compressLevel = -1;
        std::string privateKeySearchDir;
        std::string privateKeyFileSelector;
        std::string username;
        KivnSecretText passphrase;
        KivnSecretText hashphrase;
        bool sshKeyAgent = false;
        bool privateKeyFileBoundSshKeyAgent = false;
        int32_t numberOfPasswordPrompts = 0;
        uint16_t qwtpPort = 0;
        std::string qwtpCongControl;
        int64_t qwtpSendingBufferSize = 0;
        int64_t qwtpReceivingBufferSize = 0;
        int32_t qwtpMss = 0;
        uint64_t qwtpExtensionBufferSize = 0;
        bool qwtpPaceControl = false;
        bool webSocketNoSecure = false;
        bool webSocketSecureIgnoreCertCNInvalid = false;
        bool webSocketSecureIgnoreCertDateAndTimeInvalid = false;
        bool webSocketSecureIgnoreUnknownCA = false;
        bool webSocketSecureIgnoreRevocation = false;
        std::string webSocketSecureOptions;
        std::string webSocketCipherSuites;
        std::string webSocketCipherList;
        std::string webSocketCAFilePath;
        bool webSocketProxyDirect = false;
        std::string webSocketProxy;
        std::string webSocketProxyBypassList;
        bool ignoreCertCNInvalid = false;
        bool ignoreCertDateAndTimeInvalid = false;
        bool ignoreUnknownCA = false;
        bool ignoreRevocation = false;
        bool atomicLikeSavingOverwriteTemporaryFile = false;
        bool disableDataIntegrityChecking = false;
        bool acceptDataIntegrityCheckingOnRejection = false;
        int32_t strictHostKeyChecking = 0;
        bool multiRun = false;
        std::string multiRunIdentifier;
        bool outputLogging = false;
        bool outOfOrderHeaderMessaging = false;
        bool waitForSecondaryChannelsStarted = false;
        bool skipChunkSupplier = false;
        uint32_t secondaryChannelConcurrentStartInterval = 0;
        bool validateDocumentPointInCanonical = false;
        int32_t runTimeLimitation = -1;  // no limit
        int32_t multipleConnectionDegreeMaximum = 0;
        bool noEarlierServerCompatibility = false;
        std::string workingDirectoryModifier;
        std::string userHomeDirectoryModifier;
        bool uncAuthentication = false;
    };

    void _copy(const KivnInitiatorProperties& other, bool withCommonPart);

    Values v_;
    std::vector<std::string> privateKeyFiles_;
    std::unique_ptr<tm> runUntil_;
    std::vector<std::unique_ptr<KivnEnvironmentVariableModifier>> environmentVariableModifiers_;
    size_t environmentVariableModifierCursor_ = 0;
    std::vector<std::unique_ptr<KivnUNCAuthenticationRequest>> uncAuthenticationRequests_;
    size_t uncAuthenticationRequestCursor_ = 0;
};

}  // namespace _kiv::node
