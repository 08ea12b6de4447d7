#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "foundation/security/luzo_user_security_context.h"
#include "protocol/session/kivp_application_attributes.h"
#include "protocol/session/kivp_environment_variable_modifier.h"
#include "protocol/session/kivp_session_secondary_channel_service_properties.h"
#include "protocol/session/kivp_string.h"
#include "protocol/session/records/kivd_document_root.h"
#include "runtime/kiv_inter_process.h"
#include "security/interaction/handler/kivp_event_default_handlers.h"
#include "security/kivp_privilege_separation_local_hashed_access_authz.h"
#include "security/kivp_privilege_separation_umask.h"
#include "security/kivp_session_security_properties.h"
#include "security/kivp_unc_authentication_requests.h"

namespace _kiv::node {
class KivnInitiatorProperties;
class KivnResponderProperties;
}  // namespace _kiv::node

namespace _kiv::proto {

// The plain settings of a session, one row each: type, field, getter, setter. Numbers default
// to 0 and flags to false. Lists, owned objects, secrets and the values that do more than store
// have their own accessors below.
#define KIVP_SESSION_PLAIN_PROPERTIES(X)                                                                  \
    X(uint8_t, applicationType_, getApplicationType, setApplicationType)                                 \
    X(bool, recordApplicationStatisticsSecurityEx_, isRecordApplicationStatisticsSecurityEx,            \
      setRecordApplicationStatisticsSecurityEx)                                                          \
    X(bool, outOfOrderHeaderMessaging_, isOutOfOrderHeaderMessaging, setOutOfOrderHeaderMessaging)       \
    X(bool, pauseRequiredOutOfOperation_, requirePauseOutOfOperation, setPauseRequiredOutOfOperation)    \
    X(uint8_t, negotiatedProtocolVersion_, getNegotiatedProtocolVersion, setNegotiatedProtocolVersion)   \
    X(uint16_t, characterTransferEncoding_, getCharacterTransferEncoding, setCharacterTransferEncoding)  \
    X(uint8_t, compressorAlgorithmToNotify_, getCompressorAlgorithmToNotify, setCompressorAlgorithmToNotify) \
    X(uint8_t, blockCipherFlagsToNotify_, getBlockCipherFlagsToNotify, setBlockCipherFlagsToNotify)      \
    X(uint8_t, blockCipherFlagsExtensionToNotify_, getBlockCipherFlagsExtensionToNotify,                 \
      setBlockCipherFlagsExtensionToNotify)                                                              \
    X(bool, noDataIntegrityChecking_, isNoDataIntegrityChecking, setNoDataIntegrityChecking)             \
    X(bool, noBlockCipherTransformation_, isNoBlockCipherTransformation, setNoBlockCipherTransformation) \
    X(bool, requireDataIntegrityChecking_, isRequireDataIntegrityChecking, setRequireDataIntegrityChecking) \
    X(bool, acceptDataIntegrityCheckingOnRejection_, isAcceptDataIntegrityCheckingOnRejection,           \
      setAcceptDataIntegrityCheckingOnRejection)                                                         \
    X(uint64_t, bufferSizeToNotify_, getBufferSizeToNotify, setBufferSizeToNotify)                       \
    X(uint64_t, bufferSize_, getBufferSize, setBufferSize)                                               \
    X(bool, requireAuth_, isRequireAuth, setRequireAuth)                                                 \
    X(bool, localHashedAccessAuthAvailable_, getLocalHashedAccessAuthAvailable,                          \
      setLocalHashedAccessAuthAvailable)                                                                 \
    X(int32_t, strictHostKeyChecking_, getStrictHostKeyChecking, setStrictHostKeyChecking)               \
    X(int32_t, maximumAuthenticationTries_, getMaximumAuthenticationTries, setMaximumAuthenticationTries) \
    X(bool, uncAuthentication_, getUNCAuthentication, setUNCAuthentication)                              \
    X(bool, useServerCertSecurity_, isUseServerCertSecurity, setUseServerCertSecurity)                   \
    X(bool, requireServerCertSecurity_, isRequireServerCertSecurity, setRequireServerCertSecurity)       \
    X(bool, rejectFallbackServerCertSecurity_, isRejectFallbackServerCertSecurity,                       \
      setRejectFallbackServerCertSecurity)                                                               \
    X(bool, ignoreCertCNInvalid_, isIgnoreCertCNInvalid, setIgnoreCertCNInvalid)                         \
    X(bool, ignoreCertDateAndTimeInvalid_, isIgnoreCertDateAndTimeInvalid, setIgnoreCertDateAndTimeInvalid) \
    X(bool, ignoreUnknownCA_, isIgnoreUnknownCA, setIgnoreUnknownCA)                                     \
    X(bool, ignoreRevocation_, isIgnoreRevocation, setIgnoreRevocation)                                  \
    X(bool, ocspRevocationEnabled_, isOCSPRevocationEnabled, setOCSPRevocationEnabled)                   \
    X(int64_t, connectionQwtpTargetThroughput_, getConnectionQwtpTargetThroughput,                       \
      setConnectionQwtpTargetThroughput)                                                                 \
    X(bool, webSocketNoSecure_, isWebSocketNoSecure, setWebSocketNoSecure)                               \
    X(bool, waitForSecondaryChannelsStarted_, isWaitForSecondaryChannelsStarted,                         \
      setWaitForSecondaryChannelsStarted)                                                                \
    X(uint16_t, qwtpCongestionModeToRequest_, getQwtpCongestionModeToRequest, setQwtpCongestionModeToRequest) \
    X(uint16_t, qwtpCongestionMode_, getQwtpCongestionMode, setQwtpCongestionMode)                       \
    X(uint16_t, qwtpCongestionModesPlus_, getQwtpCongestionModesPlus, setQwtpCongestionModesPlus)        \
    X(uint16_t, qwtpCongestionModesMinus_, getQwtpCongestionModesMinus, setQwtpCongestionModesMinus)     \
    X(uint16_t, totalConnections_, getTotalConnections, setTotalConnections)                             \
    X(uint64_t, totalRecvBufferSize_, getTotalRecvBufferSize, setTotalRecvBufferSize)                    \
    X(bool, noMultipleConnection_, getNoMultipleConnection, setNoMultipleConnection)                     \
    X(uint32_t, idleTimeout_, getIdleTimeout, setIdleTimeout)                                            \
    X(bool, applyUserPermission_, isApplyUserPermission, setApplyUserPermission)

// The authentication switches the client authentication reads through
// KivpSessionSecurityProperties: type, field, getter, setter.
#define KIVP_SESSION_LOGIN_PROPERTIES(X)                                                                  \
    X(bool, privateKeyPathBoundSshKeyAgent_, getPrivateKeyPathBoundSshKeyAgent,                          \
      setPrivateKeyPathBoundSshKeyAgent)                                                                 \
    X(bool, localPasswordAuthentication_, isLocalPasswordAuthentication, setLocalPasswordAuthentication) \
    X(bool, pamAuthentication_, isPamAuthentication, setPamAuthentication)                               \
    X(bool, winLogonUserAuthentication_, isWinLogonUserAuthentication, setWinLogonUserAuthentication)    \
    X(bool, pubKeyAuthentication_, isPubKeyAuthentication, setPubKeyAuthentication)                      \
    X(bool, pubKeyAuthenticationPrior_, isPubKeyAuthenticationPrior, setPubKeyAuthenticationPrior)       \
    X(bool, sshKeyAgentAuthentication_, getSshKeyAgentAuthentication, setSshKeyAgentAuthentication)      \
    X(bool, eCurvePubKeyAuthentication_, getECurvePubKeyAuthentication, setECurvePubKeyAuthentication)   \
    X(bool, localHashedAccessAuthentication_, getLocalHashedAccessAuthentication,                        \
      setLocalHashedAccessAuthentication)                                                                \
    X(bool, authenticationRetrySupport_, getAuthenticationRetrySupport, setAuthenticationRetrySupport)   \
    X(int32_t, numberOfPasswordPrompts_, getNumberOfPasswordPrompts, setNumberOfPasswordPrompts)

// The plain texts of a session: field, getter, setter.
#define KIVP_SESSION_TEXT_PROPERTIES(X)                                                                 \
    X(authModuleName_, getAuthModuleName, setAuthModuleName)                                           \
    X(username_, getUsername, setUsername)                                                             \
    X(privateKeysSearchDir_, getPrivateKeysSearchDir, setPrivateKeysSearchDir)                         \
    X(privateKeyPathDescription_, getPrivateKeyPathDescription, setPrivateKeyPathDescription)          \
    X(privateKeyPathDescriptionSelector_, getPrivateKeyPathDescriptionSelector,                        \
      setPrivateKeyPathDescriptionSelector)                                                            \
    X(workingDirectory_, getWorkingDirectory, setWorkingDirectory)                                     \
    X(privilegeSeparationUser_, getPrivilegeSeparationUser, setPrivilegeSeparationUser)

// Connection settings copied from the client node's properties, read only: type, field, getter.
#define KIVP_SESSION_CONNECTION_PROPERTIES(X)                                                   \
    X(uint16_t, connectionPort_, getConnectionPort)                                            \
    X(uint32_t, connectionTimeout_, getConnectionTimeout)                                      \
    X(uint16_t, connectionQwtpPort_, getConnectionQwtpPort)                                    \
    X(uint64_t, connectionQwtpSendingBufferSize_, getConnectionQwtpSendingBufferSize)          \
    X(uint64_t, connectionQwtpReceivingBufferSize_, getConnectionQwtpReceivingBufferSize)      \
    X(uint32_t, connectionQwtpMss_, getConnectionQwtpMss)                                      \
    X(uint64_t, connectionQwtpExtensionBufferSize_, getConnectionQwtpExtensionBufferSize)      \
    X(bool, connectionQwtpPaceControl_, isConnectionQwtpPaceControl)                           \
    X(uint64_t, tcpSocketSendBuffer_, getTcpSocketSendBuffer)                                  \
    X(bool, webSocketSecureIgnoreCertCNInvalid_, isWebSocketSecureIgnoreCertCNInvalid)         \
    X(bool, webSocketSecureIgnoreCertDateAndTimeInvalid_, isWebSocketSecureIgnoreCertDateAndTimeInvalid) \
    X(bool, webSocketSecureIgnoreUnknownCA_, isWebSocketSecureIgnoreUnknownCA)                 \
    X(bool, webSocketSecureIgnoreRevocation_, isWebSocketSecureIgnoreRevocation)               \
    X(bool, webSocketProxyDirect_, getWebSocketProxyDirect)                                    \
    X(int32_t, multipleConnectionDegreeMaximum_, getMultipleConnectionDegreeMaximum)           \
    X(uint32_t, secondaryChannelConcurrentStartInterval_, getSecondaryChannelConcurrentStartInterval)

#define KIVP_SESSION_CONNECTION_TEXTS(X)                                   \
    X(connectionQwtpCongControl_, getConnectionQwtpCongControl)           \
    X(tcpCongestionControl_, getTcpCongestionControl)                     \
    X(webSocketSecureOptions_, getWebSocketSecureOptions)                 \
    X(webSocketCipherSuites_, getWebSocketCipherSuites)                   \
    X(webSocketCipherList_, getWebSocketCipherList)                       \
    X(webSocketCAFilePath_, getWebSocketCAFilePath)                       \
    X(webSocketProxy_, getWebSocketProxy)                                 \
    X(webSocketProxyBypassList_, getWebSocketProxyBypassList)

// Every setting of one session: the client's offers, what the negotiation settled, the
// authentication switches and credentials, the server-certificate checks, the transport
// settings, the application's attributes and environment modifiers. Filled by the node layer
// before the session is built, completed by the session handler while it negotiates, then read.
// No lock of its own; no copy; it never goes to another process.
class KivpSessionProperties : public ::_kiv::ipc::KivInterProcessSharedData,
                              public ::_kiv::proto::security::KivpSessionSecurityProperties {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::KivpSessionProperties";

    // Bit 31 of the session options: run without application file I/O.
    static constexpr uint32_t OPTION_NO_APPLICATION_IO_ = 0x80000000U;

    static ::_kiv::proto::interaction::handler::KivpUsernameInputEventDefaultHandler USERNAME_INPUT_DEFAULT_HANDLER_;
    static ::_kiv::proto::interaction::handler::KivpPassphraseInputEventDefaultHandler
        PASSPHRASE_INPUT_DEFAULT_HANDLER_;

    // The client's properties: a null handler means the class's default one; the connection
    // settings are copied from the node's properties.
    static KivpSessionProperties* createInstance(
        uint8_t applicationType, ::_kiv::proto::interaction::handler::KivpUsernameInputEventHandler* usernameHandler,
        ::_kiv::proto::interaction::handler::KivpPassphraseInputEventHandler* passphraseHandler,
        const ::_kiv::node::KivnInitiatorProperties& nodeProperties);

    // All defaults, the default handlers and a multiple-connection degree maximum of -1.
    KivpSessionProperties();
    KivpSessionProperties(const KivpSessionProperties&) = delete;
    KivpSessionProperties& operator=(const KivpSessionProperties&) = delete;
    ~KivpSessionProperties() override;

    // Both log "Internal error." and raise KivInterProcessException.
    void exportViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter* filter) override;
    void importViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter* filter) override;

#define KIVP_SESSION_PLAIN_ACCESSORS(T, field, getter, setter) \
    T getter() const noexcept { return field; }               \
    void setter(T value) noexcept { field = value; }
    KIVP_SESSION_PLAIN_PROPERTIES(KIVP_SESSION_PLAIN_ACCESSORS)
#undef KIVP_SESSION_PLAIN_ACCESSORS

#define KIVP_SESSION_LOGIN_ACCESSORS(T, field, getter, setter) \
    T getter() const noexcept override { return field; }      \
    void setter(T value) noexcept { field = value; }
    KIVP_SESSION_LOGIN_PROPERTIES(KIVP_SESSION_LOGIN_ACCESSORS)
#undef KIVP_SESSION_LOGIN_ACCESSORS

#define KIVP_SESSION_TEXT_ACCESSORS(field, getter, setter)      \
    const std::string& getter() const noexcept { return field; } \
    void setter(const std::string& value) { field = value; }
    KIVP_SESSION_TEXT_PROPERTIES(KIVP_SESSION_TEXT_ACCESSORS)
#undef KIVP_SESSION_TEXT_ACCESSORS
    const std::string& getRemoteHostname() const noexcept override { return remoteHostname_; }
    void setRemoteHostname(const std::string& value) { remoteHostname_ = value; }

#define KIVP_SESSION_CONNECTION_ACCESSORS(T, field, getter) \
    T getter() const noexcept { return field; }
    KIVP_SESSION_CONNECTION_PROPERTIES(KIVP_SESSION_CONNECTION_ACCESSORS)
#undef KIVP_SESSION_CONNECTION_ACCESSORS

#define KIVP_SESSION_CONNECTION_TEXT_ACCESSORS(field, getter) \
    const std::string& getter() const noexcept { return field; }
    KIVP_SESSION_CONNECTION_TEXTS(KIVP_SESSION_CONNECTION_TEXT_ACCESSORS)
#undef KIVP_SESSION_CONNECTION_TEXT_ACCESSORS

    const std::string& getConnectionHostname() const noexcept { return remoteHostname_; }

    // Session options: set ORs the bits in, clear clears them, has is true when every given bit is set.
    void setOptions(uint32_t bits) noexcept { _set_options(bits); }
    void clearOptions(uint32_t bits) noexcept { _clear_options(bits); }
    bool hasOptions(uint32_t bits) const noexcept { return _has_options(bits); }
    void setOptionsAsInt(uint32_t options) noexcept { options_ = options; }
    uint32_t getOptionsAsInt() const noexcept { return options_; }
    bool isNoApplicationIO() const noexcept { return _has_options(OPTION_NO_APPLICATION_IO_); }

    // The measurement run's parameters; setting them leaves bit 31 alone.
    void setNoApplicationIO(uint32_t numberOfFiles, uint64_t fileSize, bool usingSpecialDevices,
                            bool readingDevZero, bool readingDevZeroViaMmap, uint32_t timeToMeasureInSec) noexcept;
    uint32_t getNoApplicationIONumberOfFiles() const noexcept { return noAppIONumberOfFiles_; }
    uint64_t getNoApplicationIOFileSize() const noexcept { return noAppIOFileSize_; }
    bool isNoApplicationIOUsingSpecialDevices() const noexcept { return noAppIOUsingSpecialDevices_; }
    bool isNoApplicationIOReadingDevZero() const noexcept { return noAppIOReadingDevZero_; }
    bool isNoApplicationIOReadingDevZeroViaMmap() const noexcept { return noAppIOReadingDevZeroViaMmap_; }
    uint32_t getNoApplicationIOTimeToMeasureInSec() const noexcept { return noAppIOTimeToMeasureInSec_; }

    KivpApplicationAttributes* getApplicationAttributes() const noexcept { return applicationAttributes_.get(); }
    KivpApplicationAttributes* getCounterApplicationAttributes() const noexcept {
        return counterApplicationAttributes_.get();
    }
    KivpEnvironmentVariableModifierSet* getEnvironmentVariableModifierSet() const noexcept {
        return environmentVariableModifierSet_.get();
    }
    KivpEnvironmentVariableModifierSet* getEnvironmentVariableModifierSetAsResponse() const noexcept {
        return environmentVariableModifierSetAsResponse_.get();
    }

    // Only grows within a session: a version at or below the stored non-zero one is ignored.
    void setPeerProtocolVersion(uint8_t version);
    uint8_t getPeerProtocolVersion() const noexcept { return peerProtocolVersion_; }

    // The offered lists read from index 0, the first added; an index at or beyond the count
    // raises LuzoIllegalArgumentException and changes nothing.
    void addCharacterTransferEncoding(uint16_t codePage);
    size_t getNumberOfCharacterTransferEncodings() const noexcept { return encodings_.size(); }
    uint16_t getCharacterTransferEncoding(size_t index) const;
    void addMessageDigestAlgorithm(uint8_t algorithm);
    size_t getNumberOfMessageDigestAlgorithms() const noexcept { return digests_.size(); }
    uint8_t getMessageDigestAlgorithm(size_t index) const;
    void addBlockCipherTransformation(uint8_t transformation);
    size_t getNumberOfBlockCipherTransformations() const noexcept override { return ciphers_.size(); }
    uint8_t getBlockCipherTransformation(size_t index) const override;

    // The agreed digest, algorithm and length together.
    void setMessageDigset(uint8_t algorithm, uint16_t lengthInBits) noexcept;
    uint8_t getMessageDigestAlgorithm() const noexcept { return messageDigestAlgorithm_; }
    uint16_t getMessageDigestLengthInBits() const noexcept { return messageDigestLengthInBits_; }

    void addCompressorLevelToNotify(uint16_t levels) noexcept { compressorLevelsToNotify_ |= levels; }
    uint16_t getCompressorLevelsToNotify() const noexcept { return compressorLevelsToNotify_; }
    void addCompressorFlagsToNotify(uint8_t flags) noexcept { compressorFlagsToNotify_ |= flags; }
    uint8_t getCompressorFlagsToNotify() const noexcept { return compressorFlagsToNotify_; }
    void setCompressor(uint8_t algorithm, uint16_t level, bool headerMessages, bool contentMessages,
                       bool content) noexcept;
    uint8_t getCompressorAlgorithm() const noexcept { return compressorAlgorithm_; }
    uint16_t getCompressorLevel() const noexcept { return compressorLevel_; }
    bool isHeaderMessageCompression() const noexcept { return headerMessageCompression_; }
    bool isContentMessageCompression() const noexcept { return contentMessageCompression_; }
    bool isContentCompression() const noexcept { return contentCompression_; }

    void setBlockCipherTransformation(uint8_t transformation, bool headerMessages, bool contentMessages,
                                      bool content) noexcept;
    uint8_t getBlockCipherTransformation() const noexcept override { return blockCipherTransformation_; }
    bool isHeaderMessageSecurity() const noexcept { return headerMessageSecurity_; }
    bool isContentMessageSecurity() const noexcept { return contentMessageSecurity_; }
    bool isContentSecurity() const noexcept { return contentSecurity_; }

    // The session key: set copies the bytes (the block held before is wiped and freed), get only
    // lends it, take hands it over (delete[] by the caller) and leaves none with length 0.
    void setSharedKey(const void* bytes, uint16_t length) override;
    const uint8_t* getSharedKeyPtr() const noexcept { return sharedKey_.get(); }
    uint16_t getSharedKeyLength() const noexcept { return sharedKeyLength_; }
    uint8_t* takeSharedKeyPtr() noexcept;

    // The user name as it travels; the properties own the string and delete the one held before.
    void setUsernameBytes(KivpString* bytes) noexcept { usernameBytes_.reset(bytes); }
    KivpString* getUsernameBytes() const noexcept { return usernameBytes_.get(); }

    // Secrets: the text held before is wiped whenever a new one replaces it.
    void setPassphrase(const std::string& passphrase);
    const std::string& getPassphrase() const noexcept override { return passphrase_; }
    void erasePassphrase() noexcept override;
    void setHashphrase(const std::string& hashphrase);
    const std::string& getHashphrase() const noexcept override { return hashphrase_; }

    void setPrivateKeyPathDescriptions(const std::list<std::string>& descriptions) {
        privateKeyPathDescriptions_ = descriptions;
    }
    const std::list<std::string>& getPrivateKeyPathDescriptions() const noexcept {
        return privateKeyPathDescriptions_;
    }

    ::_kiv::proto::security::KivpUNCAuthenticationRequests* getUNCAuthenticationRequests() const noexcept {
        return uncAuthenticationRequests_.get();
    }

    // Appends a clone of the entry.
    void addSecondaryChannelServiceProperties(const KivpSessionSecondaryChannelServiceProperties& properties);
    size_t getNumberOfSecondaryChannelServiceProperties() const noexcept { return secondaryChannelServices_.size(); }
    void querySecondaryChannelServiceProperties(size_t index,
                                                KivpSessionSecondaryChannelServiceProperties& destination) const;

    // The peer's raw IPv4 (4 bytes) or IPv6 (16 bytes) address; other lengths are kept unformatted.
    void setPeerInetAddress(const void* bytes, size_t length);
    const uint8_t* getPeerInetAddressPtr() const noexcept { return peerInetAddress_.get(); }
    size_t getPeerInetAddressLength() const noexcept { return peerInetAddressLength_; }

    // Ask the user through the installed handlers; without an answer the value stays as it was.
    void requestUsername();
    void requestPassphrase();
    void requestPassphrase(const std::string& prompt, const std::string& prePrompt, bool leaveOutIdentity) override;

    // Serving side.
    static constexpr size_t MAX_GROUPS_ = 1000;

    // The idle time-out, user-directory fallback, home-directory rejection and authentication
    // tries of the serving node, and one document root for each of its document-root settings.
    void loadResponderNodeProperties(const ::_kiv::node::KivnResponderProperties& node);
    bool isUserDirectoryFallbackAvailable() const noexcept { return userDirectoryFallbackAvailable_; }
    bool isRejectOnUserHomeDirectoryNotFound() const noexcept { return rejectOnUserHomeDirectoryNotFound_; }

    // The user's Unix identity; groups is a table of MAX_GROUPS_ ids (null: none).
    void setUnixUserPermission(uint32_t uid, uint32_t gid, uint16_t numberOfGroups, const uint32_t* groups,
                               bool lookupGroups, const std::string& username);
    bool hasUnixUserPermissioin() const noexcept { return hasUnixUserPermission_; }
    uint32_t getUnixUserPermissioinUID() const noexcept { return unixUid_; }
    uint32_t getUnixUserPermissioinGID() const noexcept { return unixGid_; }
    uint16_t getUnixUserPermissioinNumGroups() const noexcept { return unixNumberOfGroups_; }
    // LuzoIllegalArgumentException outside 0..999.
    uint32_t getUnixUserPermissioinGroup(size_t index) const;
    bool getUnixUserPermissioinLookupGroups() const noexcept { return unixLookupGroups_; }
    const std::string& getUnixUserPermissionUsername() const noexcept { return unixUsername_; }

    // Keeps a clone made by the context itself; get raises LuzoIllegalStateException without one.
    void setUserSecurityContext(const ::luzo::_rt::LuzoUserSecurityContext& context);
    bool hasUserSecurityContext() const noexcept { return userSecurityContext_ != nullptr; }
    ::luzo::_rt::LuzoUserSecurityContext* getUserSecurityContext() const;

    // With a callback script in use, a leading "~" of its paths becomes the new home directory.
    void setUserHomeDirectory(const std::string& path);
    const std::string& getUserHomeDirectory() const noexcept { return userHomeDirectory_; }

    void setUmasks(const ::_kiv::proto::security::KivpPrivilegeSeparationUmask& user,
                   const ::_kiv::proto::security::KivpPrivilegeSeparationUmask& anonymous);
    void setUmask(const ::_kiv::proto::security::KivpPrivilegeSeparationUmask& user);
    const ::_kiv::proto::security::KivpPrivilegeSeparationUmask& getUmask() const noexcept { return umask_; }
    const ::_kiv::proto::security::KivpPrivilegeSeparationUmask& getUmaskAnonymous() const noexcept {
        return umaskAnonymous_;
    }
    void setUmaskApplied(const ::_kiv::proto::security::KivpPrivilegeSeparationUmask& applied);
    const ::_kiv::proto::security::KivpPrivilegeSeparationUmask& getUmaskApplied() const noexcept {
        return umaskApplied_;
    }

    // The first non-reject root added, owned; null before one.
    const ::_kiv::driver::KivdDocumentRoot* getDefaultDocumentRoot() const noexcept {
        return defaultDocumentRoot_.get();
    }
    const ::_kiv::driver::KivdDocumentRoots& getDocumentRoots() const noexcept { return documentRoots_; }

    // With a hash and at least one authorisation, the roots become one "hashed_access_control"
    // root per authorisation; otherwise nothing changes.
    void setLocalHashedAccessAuthorizations(
        const std::string& hash,
        const std::list<::_kiv::proto::security::KivpPrivilegeSeparationLocalHashedAccessAuthz>& authorizations);
    bool hasLocalHashedAccessAuthorization() const noexcept {
        return !localHashedAccessHash_.empty() && !documentRoots_.empty();
    }
    const std::string& getLocalHashedAccessHash() const noexcept { return localHashedAccessHash_; }

    // Narrows the roots to the user's home directory; nothing while it is empty.
    void setupHomeIsolation() { _setupHomeIsolation(); }

    void setCallbackScript(bool inUse, const std::string& path, const std::string& dataStorePath, bool homeIsolation,
                           bool homeIsolationLogical, bool noSymbolicLink);
    bool isUsingCallbackScript() const noexcept { return usingCallbackScript_; }
    const std::string& getCallbackScriptPath() const noexcept { return callbackScriptPath_; }
    const std::string& getCallbackScriptDataStorePath() const noexcept { return callbackScriptDataStorePath_; }
    bool getCallbackScriptHomeIsolation() const noexcept { return callbackScriptHomeIsolation_; }
    bool getCallbackScriptHomeIsolationLogical() const noexcept { return callbackScriptHomeIsolationLogical_; }
    bool getCallbackScriptNoSymbolicLink() const noexcept { return callbackScriptNoSymbolicLink_; }

    // Whether a path may be used, asked of the document roots; otherwise the reject reason is set.
    bool acquire(const ::_kiv::_rt::KivFile& file, int32_t access, int32_t& reason);
    bool acquire(const ::_kiv::_rt::KivFile& file, int32_t access, bool referent, int32_t& reason) {
        return _acquire(file, access, referent, reason);
    }
    bool acquire(const ::_kiv::_rt::KivFile& file, const ::_kiv::_rt::KivFile& other, int32_t& reason);
    bool acquire(const ::_kiv::_rt::KivFile& file, bool referent, const ::_kiv::_rt::KivFile& other,
                 bool otherReferent, int32_t& reason) {
        return _acquire(file, referent, other, otherReferent, reason);
    }
    bool acquireAsSpecificFiles(const ::_kiv::_rt::KivFile& file, int32_t access, int32_t& reason);
    bool acquireAsSpecificFiles(const ::_kiv::_rt::KivFile& file, int32_t access, bool referent, int32_t& reason) {
        return _acquireAsSpecificFiles(file, access, referent, reason);
    }
    bool acquireAsSpecificFiles(const ::_kiv::_rt::KivFile& file, const ::_kiv::_rt::KivFile& other,
                                int32_t& reason);
    bool acquireAsSpecificFiles(const ::_kiv::_rt::KivFile& file, bool referent, const ::_kiv::_rt::KivFile& other,
                                bool otherReferent, int32_t& reason) {
        return _acquireAsSpecificFiles(file, referent, other, otherReferent, reason);
    }
    bool hasNoChildDirectoryToAcquire() const { return documentRoots_.hasNoChildDirectoryToAcquire(); }
    bool hasSpecificFilesToAcquire() const { return documentRoots_.hasSpecificFilesToAcquire(); }
    bool hasMultipleSpecificFilesToAcquire() const { return documentRoots_.hasMultipleSpecificFilesToAcquire(); }
    void queryPathsToAcquireAsSpecificFiles(std::list<std::string>& paths) const {
        documentRoots_.queryPathsToAcquireAsSpecificFiles(paths);
    }

    // The login as messages name it: the user name or "anonymous", then "[module]" when a
    // module name is set, after a blank when the flag is set.
    std::string& queryLoginUsernameDescription(std::string& out, bool space) const;

private:
    void _set_options(uint32_t bits) noexcept { options_ |= bits; }
    void _clear_options(uint32_t bits) noexcept { options_ &= ~bits; }
    bool _has_options(uint32_t bits) const noexcept { return (options_ & bits) == bits; }
    void _load_shared_key(const void* bytes, uint16_t length);
    void _destruct() noexcept;
    void _destructSecondaryChannelServiceProps() noexcept;
    void _setupHomeIsolation();
    void _addDocumentRoot(const std::string& name, bool reject, const std::string& path, int32_t pathResolve,
                          bool homeIsolation, bool read, bool write, bool overwrite, bool deletion,
                          const ::_kiv::proto::security::KivpPrivilegeSeparationLocalHashedAccessAuthz* authz);
    bool _acquire(const ::_kiv::_rt::KivFile& file, int32_t access, bool referent, int32_t& reason);
    bool _acquire(const ::_kiv::_rt::KivFile& file, bool referent, const ::_kiv::_rt::KivFile& other,
                  bool otherReferent, int32_t& reason);
    bool _acquireAsSpecificFiles(const ::_kiv::_rt::KivFile& file, int32_t access, bool referent, int32_t& reason);
    bool _acquireAsSpecificFiles(const ::_kiv::_rt::KivFile& file, bool referent, const ::_kiv::_rt::KivFile& other,
                                 bool otherReferent, int32_t& reason);

#define KIVP_SESSION_PLAIN_FIELD(T, field, getter, setter) T field {};
    KIVP_SESSION_PLAIN_PROPERTIES(KIVP_SESSION_PLAIN_FIELD)
    KIVP_SESSION_LOGIN_PROPERTIES(KIVP_SESSION_PLAIN_FIELD)
#undef KIVP_SESSION_PLAIN_FIELD
#define KIVP_SESSION_TEXT_FIELD(field, getter, setter) std::string field;
    KIVP_SESSION_TEXT_PROPERTIES(KIVP_SESSION_TEXT_FIELD)
#undef KIVP_SESSION_TEXT_FIELD
    std::string remoteHostname_;
#define KIVP_SESSION_CONNECTION_FIELD(T, field, getter) T field {};
    KIVP_SESSION_CONNECTION_PROPERTIES(KIVP_SESSION_CONNECTION_FIELD)
#undef KIVP_SESSION_CONNECTION_FIELD
#define KIVP_SESSION_CONNECTION_TEXT_FIELD(field, getter) std::string field;
    KIVP_SESSION_CONNECTION_TEXTS(KIVP_SESSION_CONNECTION_TEXT_FIELD)
#undef KIVP_SESSION_CONNECTION_TEXT_FIELD

    uint32_t options_ = 0;
    uint32_t noAppIONumberOfFiles_ = 0;
    uint64_t noAppIOFileSize_ = 0;
    bool noAppIOUsingSpecialDevices_ = false;
    bool noAppIOReadingDevZero_ = false;
    bool noAppIOReadingDevZeroViaMmap_ = false;
    uint32_t noAppIOTimeToMeasureInSec_ = 0;

    uint8_t peerProtocolVersion_ = 0;
    std::vector<uint16_t> encodings_;
    std::vector<uint8_t> digests_;
    std::vector<uint8_t> ciphers_;
    uint8_t messageDigestAlgorithm_ = 0;
    uint16_t messageDigestLengthInBits_ = 0;
    uint16_t compressorLevelsToNotify_ = 0;
    uint8_t compressorFlagsToNotify_ = 0;
    uint8_t compressorAlgorithm_ = 0;
    uint16_t compressorLevel_ = 0;
    bool headerMessageCompression_ = false;
    bool contentMessageCompression_ = false;
    bool contentCompression_ = false;
    uint8_t blockCipherTransformation_ = 0;
    bool headerMessageSecurity_ = false;
    bool contentMessageSecurity_ = false;
    bool contentSecurity_ = false;

    std::unique_ptr<uint8_t[]> sharedKey_;
    uint16_t sharedKeyLength_ = 0;
    std::unique_ptr<uint8_t[]> peerInetAddress_;
    size_t peerInetAddressLength_ = 0;

    std::unique_ptr<KivpString> usernameBytes_;
    std::string passphrase_;
    std::string hashphrase_;
    std::list<std::string> privateKeyPathDescriptions_;

    ::_kiv::proto::interaction::handler::KivpUsernameInputEventHandler* usernameHandler_;
    ::_kiv::proto::interaction::handler::KivpPassphraseInputEventHandler* passphraseHandler_;

    std::vector<std::unique_ptr<KivpSessionSecondaryChannelServiceProperties>> secondaryChannelServices_;
    std::unique_ptr<KivpApplicationAttributes> applicationAttributes_;
    std::unique_ptr<KivpApplicationAttributes> counterApplicationAttributes_;
    std::unique_ptr<KivpEnvironmentVariableModifierSet> environmentVariableModifierSet_;
    std::unique_ptr<KivpEnvironmentVariableModifierSet> environmentVariableModifierSetAsResponse_;
    std::unique_ptr<::_kiv::proto::security::KivpUNCAuthenticationRequests> uncAuthenticationRequests_;

    bool userDirectoryFallbackAvailable_ = false;
    bool rejectOnUserHomeDirectoryNotFound_ = false;
    bool hasUnixUserPermission_ = false;
    uint32_t unixUid_ = 0;
    uint32_t unixGid_ = 0;
    uint16_t unixNumberOfGroups_ = 0;
    std::array<uint32_t, MAX_GROUPS_> unixGroups_ {};
    bool unixLookupGroups_ = false;
    std::string unixUsername_;
    std::unique_ptr<::luzo::_rt::LuzoUserSecurityContext> userSecurityContext_;
    std::string userHomeDirectory_;
    ::_kiv::proto::security::KivpPrivilegeSeparationUmask umask_;
    ::_kiv::proto::security::KivpPrivilegeSeparationUmask umaskAnonymous_;
    ::_kiv::proto::security::KivpPrivilegeSeparationUmask umaskApplied_;
    ::_kiv::driver::KivdDocumentRoots documentRoots_;
    std::unique_ptr<::_kiv::driver::KivdDocumentRoot> defaultDocumentRoot_;
    std::string localHashedAccessHash_;
    bool usingCallbackScript_ = false;
    std::string callbackScriptPath_;
    std::string callbackScriptDataStorePath_;
    bool callbackScriptHomeIsolation_ = false;
    bool callbackScriptHomeIsolationLogical_ = false;
    bool callbackScriptNoSymbolicLink_ = false;
};

}  // namespace _kiv::proto
