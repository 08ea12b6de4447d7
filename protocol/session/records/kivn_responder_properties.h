#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "protocol/session/records/kivn_accessors.h"
#include "protocol/session/records/kivn_properties.h"
#include "protocol/session/records/kivn_secret_text.h"

namespace _kiv::node {

// The serving node's settings: idle time-out and authentication limits, authorized keys and
// user lists, privilege separation, the server's certificate files, connection and buffer
// limits, the system, statistics and file-operation logs, the callback script and the local
// hashed-access manager. Every default is 0, false or the empty text. The hashed-access
// manager's password is a secret: wiped before its storage is released or replaced.
class KivnResponderProperties : public KivnProperties {
public:
    static constexpr const char* CLAZZ = "_kiv::node::KivnResponderProperties";

    KivnResponderProperties();
    KivnResponderProperties(const KivnResponderProperties& other);
    // Resets every value to its default, then copies.
    KivnResponderProperties& operator=(const KivnResponderProperties& other);
    ~KivnResponderProperties() override;
    void exportViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter* filter) override;
    void importViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter* filter) override;
    KivnResponderProperties* createClone() const override;
    // The serving side's own system-statistics flag, not the common one.
    bool isStatisticsLogSystem() const override { return v_.statisticsLogSystem; }
    void setStatisticsLogSystem(bool on) override { v_.statisticsLogSystem = on; }

    KIVN_TEXT(getHostEncoding, setHostEncoding, hostEncoding)
    KIVN_VALUE(uint32_t, getIdleTimeout, setIdleTimeout, idleTimeout)
    KIVN_TEXT(getAuthorizedKeySearchDirectory, setAuthorizedKeySearchDirectory, authorizedKeySearchDirectory)
    KIVN_VALUE(bool, isUsePrivilegeSeparation, setUsePrivilegeSeparation, usePrivilegeSeparation)
    KIVN_VALUE(bool, isUseProcessSeparation, setUseProcessSeparation, useProcessSeparation)
    KIVN_VALUE(bool, getNoSupplementalGroupInPrivilegeSeparation, setNoSupplementalGroupInPrivilegeSeparation,
               noSupplementalGroupInPrivilegeSeparation)
    KIVN_VALUE(bool, getAllowDenyUsersGroupsConfigured, setAllowDenyUsersGroupsConfigured,
               allowDenyUsersGroupsConfigured)
    KIVN_VALUE(uint32_t, getPrivilegeSeparationMinimumTargetUID, setPrivilegeSeparationMinimumTargetUID,
               privilegeSeparationMinimumTargetUID)
    KIVN_VALUE(uint32_t, getPrivilegeSeparationMinimumTargetGID, setPrivilegeSeparationMinimumTargetGID,
               privilegeSeparationMinimumTargetGID)
    KIVN_TEXT(getPrivilegeSeparationUser, setPrivilegeSeparationUser, privilegeSeparationUser)
    KIVN_VALUE(uint16_t, getPrivilegeSeparationUmask, setPrivilegeSeparationUmask, privilegeSeparationUmask)
    // Optional directory masks: a setter stores the value and marks it present, clearing stores
    // 0 and marks it absent.
    bool hasPrivilegeSeparationUmaskDir() const { return v_.privilegeSeparationUmaskDir.present; }
    uint16_t getPrivilegeSeparationUmaskDir() const { return v_.privilegeSeparationUmaskDir.value; }
    void setPrivilegeSeparationUmaskDir(uint16_t mask) { v_.privilegeSeparationUmaskDir = {true, mask}; }
    void clearPrivilegeSeparationUmaskDir() { v_.privilegeSeparationUmaskDir = {}; }
    KIVN_VALUE(uint16_t, getPrivilegeSeparationUmaskAnonymous, setPrivilegeSeparationUmaskAnonymous,
               privilegeSeparationUmaskAnonymous)
    bool hasPrivilegeSeparationUmaskAnonymousDir() const { return v_.privilegeSeparationUmaskAnonymousDir.present; }
    uint16_t getPrivilegeSeparationUmaskAnonymousDir() const { return v_.privilegeSeparationUmaskAnonymousDir.value; }
    void setPrivilegeSeparationUmaskAnonymousDir(uint16_t mask) {
        v_.privilegeSeparationUmaskAnonymousDir = {true, mask};
    }
    void clearPrivilegeSeparationUmaskAnonymousDir() { v_.privilegeSeparationUmaskAnonymousDir = {}; }
    // False whenever privilege separation is on, whatever was stored.
    bool isApplyUserPermission() const { return !v_.usePrivilegeSeparation && v_.applyUserPermission; }
    void setApplyUserPermission(bool on) { v_.applyUserPermission = on; }
    KIVN_TEXT(getPasswdFile, setPasswdFile, passwdFile)
    KIVN_TEXT(getServerCertificateFile, setServerCertificateFile, serverCertificateFile)
    KIVN_TEXT(getServerPrivateKeyFile, setServerPrivateKeyFile, serverPrivateKeyFile)
    KIVN_TEXT(getServerCertificateChainFile, setServerCertificateChainFile, serverCertificateChainFile)
    // Authorized-key files in insertion order.
    const std::vector<std::string>& getAuthorizedKeyFiles() const { return authorizedKeyFiles_; }
    void addAuthorizedKeyFile(const std::string& path);
    KIVN_TEXT(getAuthorizedKeysCommand, setAuthorizedKeysCommand, authorizedKeysCommand)
    KIVN_TEXT(getAuthorizedKeysCommandArgs, setAuthorizedKeysCommandArgs, authorizedKeysCommandArgs)
    KIVN_TEXT(getAuthorizedKeysCommandUser, setAuthorizedKeysCommandUser, authorizedKeysCommandUser)
    KIVN_TEXT(getUsersFile, setUsersFile, usersFile)
    KIVN_TEXT(getHashedAccessControlFile, setHashedAccessControlFile, hashedAccessControlFile)
    KIVN_VALUE(bool, isUseServerCertificateSecurity, setUseServerCertificateSecurity, useServerCertificateSecurity)
    KIVN_VALUE(bool, isRequireDataIntegrityChecking, setRequireDataIntegrityChecking, requireDataIntegrityChecking)
    KIVN_VALUE(int64_t, getMaximumTotalBufferSize, setMaximumTotalBufferSize, maximumTotalBufferSize)
    KIVN_VALUE(bool, getMaximumTotalBufferSizeOperationAware, setMaximumTotalBufferSizeOperationAware,
               maximumTotalBufferSizeOperationAware)
    KIVN_VALUE(uint64_t, getMaximumTotalConnection, setMaximumTotalConnection, maximumTotalConnection)
    KIVN_VALUE(uint64_t, getMaximumTCPConnection, setMaximumTCPConnection, maximumTCPConnection)
    KIVN_VALUE(uint64_t, getMaximumUDPConnection, setMaximumUDPConnection, maximumUDPConnection)
    KIVN_VALUE(uint64_t, getMaximumHTTPWSConnection, setMaximumHTTPWSConnection, maximumHTTPWSConnection)
    KIVN_VALUE(uint64_t, getMaximumConnectionPerUser, setMaximumConnectionPerUser, maximumConnectionPerUser)
    KIVN_VALUE(uint64_t, getMaximumConnectionPerSec, setMaximumConnectionPerSec, maximumConnectionPerSec)
    KIVN_VALUE(int32_t, getMaximumAuthenticationTries, setMaximumAuthenticationTries, maximumAuthenticationTries)
    KIVN_VALUE(bool, isPerformDefaultAuthenticationOnUserNotFound, setPerformDefaultAuthenticationOnUserNotFound,
               performDefaultAuthenticationOnUserNotFound)
    KIVN_TEXT(getSystemLogPath, setSystemLogPath, systemLogPath)
    bool isSystemLogRollingInFileSize() const { return v_.systemLogRolling.inFileSize; }
    bool isSystemLogRollingInDatePattern() const { return v_.systemLogRolling.inDatePattern; }
    int64_t getSystemLogRollingFileSize() const { return v_.systemLogRolling.fileSize; }
    int32_t getSystemLogRollingFileSizeNumberOfbackups() const { return v_.systemLogRolling.numberOfBackups; }
    const std::string& getSystemLogRollingDatePattern() const { return v_.systemLogRolling.datePattern; }
    void setSystemLogRolling(bool inFileSize, bool inDatePattern, int64_t fileSize, int32_t numberOfBackups,
                             const std::string& datePattern) {
        v_.systemLogRolling =
            ::_kiv::node::KivnRolling {inFileSize, inDatePattern, fileSize, numberOfBackups, datePattern};
    }
    KIVN_VALUE(int32_t, getSystemLogLevel, setSystemLogLevel, systemLogLevel)
    KIVN_VALUE(bool, isInvestigation, setInvestigation, investigation)
    KIVN_VALUE(int32_t, getSyslogOptions, setSyslogOptions, syslogOptions)
    KIVN_VALUE(int32_t, getSyslogFacility, setSyslogFacility, syslogFacility)
    KIVN_VALUE(bool, isForeground, setForeground, foreground)
    bool isStatisticsLogSystemRollingInFileSize() const { return v_.statisticsLogSystemRolling.inFileSize; }
    bool isStatisticsLogSystemRollingInDatePattern() const { return v_.statisticsLogSystemRolling.inDatePattern; }
    int64_t getStatisticsLogSystemRollingFileSize() const { return v_.statisticsLogSystemRolling.fileSize; }
    int32_t getStatisticsLogSystemRollingFileSizeNumberOfbackups() const {
        return v_.statisticsLogSystemRolling.numberOfBackups;
    }
    const std::string& getStatisticsLogSystemRollingDatePattern() const {
        return v_.statisticsLogSystemRolling.datePattern;
    }
    void setStatisticsLogSystemRolling(bool inFileSize, bool inDatePattern, int64_t fileSize, int32_t numberOfBackups,
                                       const std::string& datePattern) {
        v_.statisticsLogSystemRolling =
            ::_kiv::node::KivnRolling {inFileSize, inDatePattern, fileSize, numberOfBackups, datePattern};
    }
    KIVN_VALUE(bool, isFileOperationLog, setFileOperationLog, fileOperationLog)
    KIVN_TEXT(getFileOperationLogPath, setFileOperationLogPath, fileOperationLogPath)
    bool isFileOperationLogRollingInFileSize() const { return v_.fileOperationLogRolling.inFileSize; }
    bool isFileOperationLogRollingInDatePattern() const { return v_.fileOperationLogRolling.inDatePattern; }
    int64_t getFileOperationLogRollingFileSize() const { return v_.fileOperationLogRolling.fileSize; }
    int32_t getFileOperationLogRollingFileSizeNumberOfbackups() const {
        return v_.fileOperationLogRolling.numberOfBackups;
    }
    const std::string& getFileOperationLogRollingDatePattern() const { return v_.fileOperationLogRolling.datePattern; }
    void setFileOperationLogRolling(bool inFileSize, bool inDatePattern, int64_t fileSize, int32_t numberOfBackups,
                                    const std::string& datePattern) {
        v_.fileOperationLogRolling =
            ::_kiv::node::KivnRolling {inFileSize, inDatePattern, fileSize, numberOfBackups, datePattern};
    }
    KIVN_VALUE(bool, isPerformSystemAuthenticationRegardlessUsers, setPerformSystemAuthenticationRegardlessUsers,
               performSystemAuthenticationRegardlessUsers)
    KIVN_VALUE(bool, isUserDirectoryFallbackAvailable, setUserDirectoryFallbackAvailable,
               userDirectoryFallbackAvailable)
    KIVN_VALUE(bool, isRejectOnUserHomeDirectoryNotFound, setRejectOnUserHomeDirectoryNotFound,
               rejectOnUserHomeDirectoryNotFound)
    KIVN_VALUE(bool, getWinLogonUserNoRestrictedAccess, setWinLogonUserNoRestrictedAccess,
               winLogonUserNoRestrictedAccess)
    KIVN_VALUE(bool, isEnsureDestinationInFileTransfer, setEnsureDestinationInFileTransfer,
               ensureDestinationInFileTransfer)
    KIVN_VALUE(bool, isStatLogPerUserInPrivilegeSeparation, setStatLogPerUserInPrivilegeSeparation,
               statLogPerUserInPrivilegeSeparation)

    // The callback script run after each operation; the six values are set together.
    KIVN_GETTER(bool, isUsingCallbackScript, callbackScript.use)
    KIVN_TEXT_GETTER(getCallbackScriptPath, callbackScript.path)
    KIVN_TEXT_GETTER(getCallbackScriptDataStorePath, callbackScript.dataStorePath)
    KIVN_GETTER(bool, getCallbackScriptHomeIsolation, callbackScript.homeIsolation)
    KIVN_GETTER(bool, getCallbackScriptHomeIsolationLogical, callbackScript.homeIsolationLogical)
    KIVN_GETTER(bool, getCallbackScriptNoSymbolicLink, callbackScript.noSymbolicLink)
    void setCallbackScript(bool use, const std::string& path, const std::string& dataStorePath, bool homeIsolation,
                           bool homeIsolationLogical, bool noSymbolicLink);

    KIVN_VALUE(bool, getDisableMemoryManager, setDisableMemoryManager, disableMemoryManager)

    // Where and as whom the local hashed-access manager is reached.
    KIVN_TEXT_GETTER(getLocalHashedAccessManagerURL, localHashedAccessManagerURL)
    KIVN_TEXT_GETTER(getLocalHashedAccessManagerUsername, localHashedAccessManagerUsername)
    const std::string& getLocalHashedAccessManagerPassword() const {
        return v_.localHashedAccessManagerPassword.get();
    }
    void setLocalHashedAccessManager(const std::string& url, const std::string& username,
                                     const std::string& password);

    // The non-virtual twin of exportViaIPCIOFilter, with the same result.
    void exportViaIPCIOFilterEx(::_kiv::ipc::KivInterProcessIOFilter* filter);

private:
    struct OptionalMask {
        bool present = false;
        uint16_t value = 0;
    };
    struct CallbackScript {
        bool use = false;
        std::string path;
        std::string dataStorePath;
        bool homeIsolation = false;
        bool homeIsolationLogical = false;
        bool noSymbolicLink = false;
    };
    struct Values {
        std::string hostEncoding;
        uint32_t idleTimeout = 0;
        std::string authorizedKeySearchDirectory;
        bool usePrivilegeSeparation = false;
        bool useProcessSeparation = false;
        bool noSupplementalGroupInPrivilegeSeparation = false;
        bool allowDenyUsersGroupsConfigured = false;
        uint32_t privilegeSeparationMinimumTargetUID = 0;
        uint32_t privilegeSeparationMinimumTargetGID = 0;
        std::string privilegeSeparationUser;
        uint16_t privilegeSeparationUmask = 0;
        OptionalMask privilegeSeparationUmaskDir;
        uint16_t privilegeSeparationUmaskAnonymous = 0;
        OptionalMask privilegeSeparationUmaskAnonymousDir;
        bool applyUserPermission = false;
        std::string passwdFile;
        std::string serverCertificateFile;
        std::string serverPrivateKeyFile;
        std::string serverCertificateChainFile;
        std::string authorizedKeysCommand;
        std::string authorizedKeysCommandArgs;
        std::string authorizedKeysCommandUser;
        std::string usersFile;
        std::string hashedAccessControlFile;
        bool useServerCertificateSecurity = false;
        bool requireDataIntegrityChecking = false;
        int64_t maximumTotalBufferSize = 0;
        bool maximumTotalBufferSizeOperationAware = false;
        uint64_t maximumTotalConnection = 0;
        uint64_t maximumTCPConnection = 0;
        uint64_t maximumUDPConnection = 0;
        uint64_t maximumHTTPWSConnection = 0;
        uint64_t maximumConnectionPerUser = 0;
        uint64_t maximumConnectionPerSec = 0;
        int32_t maximumAuthenticationTries = 3;
        bool performDefaultAuthenticationOnUserNotFound = false;
        std::string systemLogPath;
        KivnRolling systemLogRolling;
        int32_t systemLogLevel = 0;
        bool investigation = false;
        int32_t syslogOptions = 0;
        int32_t syslogFacility = 0;
        bool foreground = false;
        bool statisticsLogSystem = false;
        KivnRolling statisticsLogSystemRolling;
        bool fileOperationLog = false;
        std::string fileOperationLogPath;
        KivnRolling fileOperationLogRolling;
        bool performSystemAuthenticationRegardlessUsers = false;
        bool userDirectoryFallbackAvailable = false;
        bool rejectOnUserHomeDirectoryNotFound = false;
        bool winLogonUserNoRestrictedAccess = false;
        bool ensureDestinationInFileTransfer = false;
        bool statLogPerUserInPrivilegeSeparation = false;
        CallbackScript callbackScript;
        bool disableMemoryManager = false;
        std::string localHashedAccessManagerURL;
        std::string localHashedAccessManagerUsername;
        KivnSecretText localHashedAccessManagerPassword;
    };

    void _copy(const KivnResponderProperties& other, bool withCommonPart);

    Values v_;
    std::vector<std::string> authorizedKeyFiles_;
};

}  // namespace _kiv::node
