/*
 * Declares the abstract base with which client programs read their configuration and then query
 * it. A caller runs parseConfiguration or updateOption, looks at the error state and the notices,
 * and fetches values through typed getters. Lines of a top-level file and option texts come back
 * through the pure virtual update, from which a derived class reaches the common keys by _update
 * and _updateInclude. Values live in property objects owned by unique_ptr, where null means that
 * no property is held. Reader flags and error buffers are plain members without a lock, so
 * concurrent use needs outside synchronisation.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/common/prop/kiv_cli_application_log_property.h"
#include "cli/common/prop/kiv_cli_boolean_property.h"
#include "cli/common/prop/kiv_cli_deep_disk_benchmark_block_sizes_property.h"
#include "cli/common/prop/kiv_cli_identity_files_property.h"
#include "cli/common/prop/kiv_cli_log_properties.h"
#include "cli/common/prop/kiv_cli_method_list_properties.h"
#include "cli/common/prop/kiv_cli_scalar_properties.h"

namespace _kiv::_cli::_common::prop {

// The configuration object of every client program: reads configuration files and
// --config-option texts (one key and up to seven values a line), keeps the common keys as
// typed properties, records the first problem of each reading step, validates and dumps.
// Each program derives its own class, which handles Include and its own keys in update.
class KivCLIClientConfigurationProperties {
public:
    // Handed with __LINE__ to exceptions and log calls, so that they name the place they came
    // from.
    static constexpr const char* CLAZZ = "_kiv::_cli::_common::prop::KivCLIClientConfigurationProperties";

    // Joined to the directory of the top-level file: for "/etc/kiv/a.conf" the reader looks for
    // "/etc/kiv/kiv-common.conf".
    static constexpr const char* COMMON_CONFIG_FILE_ = "kiv-common.conf";
    // Used in two ways: _updateInclude compares it as a whole key without regard to case, while
    // the search before the common file is loaded wants exactly this text at the very start of a
    // line.
    static constexpr const char* INCLUDE_ = "Include";
    // In bytes and for lines of files only; option texts are not measured. Leading blanks and a
    // comment count towards it, while trailing blanks, the line end and a byte-order mark do not.
    static constexpr size_t MAX_LINE_LENGTH = 256;
    // The key is not counted. _parseLine keeps one more element than this for the terminating
    // null.
    static constexpr size_t MAX_VALUES = 7;
    // Includes the terminating null, so at most 1023 characters of a message are kept and the rest
    // is cut off.
    static constexpr size_t ERROR_MESSAGE_SIZE = 1024;
    // Applies to the path in its displayable form, which can be longer than the path itself once
    // bytes are escaped.
    static constexpr size_t ERROR_PATH_SIZE = 2048;

    // Error codes of the reader itself; the key setters raise theirs (KivCLIPropertyException).
    static constexpr int ERR_LINE_TOO_LONG = 99;
    // Raised when "#" appears inside an open quote, as in: Key "a # b". A value therefore cannot
    // contain that character, quoted or not, when it comes from a file.
    static constexpr int ERR_QUOTE_NOT_COMPLETED = 60;
    // Recorded only for a file that must exist, and only while no other error is held.
    static constexpr int ERR_FILE_NOT_FOUND = 200;
    // Covers more than a failed open: a file refused for its owner or permissions and one whose
    // reading broke off carry this code too, and the message tells the refusal apart.
    static constexpr int ERR_CANNOT_OPEN = 201;
    // For a library exception raised by a line that is not a KivCLIPropertyException and so brings
    // no code of its own, such as an Include path that cannot be resolved.
    static constexpr int ERR_OTHER = 255;

    // These names serve getOptionNames and other users of the class. The dispatch table spells its
    // names out again as literals, so a renamed key has to be changed in both places or it will be
    // offered but not accepted.
    static constexpr const char* REQUIRE_SERV_CERT_SEC_ = "RequireServerCertificateSecurity";
    static constexpr const char* REJECT_FALLBACK_SERV_CERT_SEC_ = "RejectFallbackServerCertificateSecurity";
    static constexpr const char* IGNORE_CERT_CN_INVALID_ = "IgnoreCertificateCNInvalid";
    static constexpr const char* IGNORE_CERT_DATE_INVALID_ = "IgnoreCertificateDateInvalid";
    static constexpr const char* IGNORE_UNKNOWN_CA_ = "IgnoreUnknownCA";
    static constexpr const char* IGNORE_REVOCATION_ = "IgnoreRevocation";
    static constexpr const char* CA_CERT_FILE_ = "CACertificateFile";
    static constexpr const char* CA_CERT_PATH_ = "CACertificatePath";
    static constexpr const char* CA_REVOCATION_FILE_ = "CARevocationFile";
    static constexpr const char* CA_REVOCATION_PATH_ = "CARevocationPath";
    static constexpr const char* OCSP_REVOCATION_ENABLED_ = "OCSPRevocationEnabled";
    static constexpr const char* LOCAL_PASSWD_AUTH_ = "LocalPasswordAuthentication";
    static constexpr const char* PAM_AUTH_ = "PAMAuthentication";
    static constexpr const char* PUBKEY_AUTH_ = "PubkeyAuthentication";
    static constexpr const char* WIN_LOGON_USER_AUTH_ = "WinLogonUserAuthentication";
    static constexpr const char* LOCAL_HASHED_ACC_AUTH_ = "LocalHashedAccessAuthentication";
    static constexpr const char* PUBKEY_AUTH_PRIOR_ = "PubkeyAuthenticationPrior";
    static constexpr const char* NUM_PW_PROMPTS_ = "NumberOfPasswordPrompts";
    // Shares its setter with IDENT_SEARCH_DIR_; the two are alternative spellings of one setting.
    static constexpr const char* PRIVKEY_SEARCH_DIR_ = "PrivateKeySearchDir";
    static constexpr const char* DISABLE_DATA_INTEGRITY_CHECKING_ = "DisableDataIntegrityChecking";
    static constexpr const char* ACCEPT_DATA_INTEGRITY_CHECKING_ON_REJECTION_ = "AcceptDataIntegrityCheckingOnRejection";
    static constexpr const char* HOST_ENC_ = "HostEncoding";
    static constexpr const char* COMP_LEVEL_ = "CompressLevel";
    static constexpr const char* HEADER_COMPRESS_ = "HeaderCompress";
    static constexpr const char* CONTENT_COMPRESS_ = "ContentCompress";
    static constexpr const char* MAX_CONCUR_THREAD_ = "MaxConcurrentThread";
    static constexpr const char* MAX_RECV_FILE_SIZE_ = "MaxReceiveFileSize";
    static constexpr const char* MAX_SEND_FILE_SIZE_ = "MaxSendFileSize";
    static constexpr const char* MAX_REQ_FILE_ENTRY_AT_ONCE_ = "MaxRequestFileEntryAtOnce";
    static constexpr const char* MAX_BUF_SIZE_ = "MaxBufferSize";
    static constexpr const char* MAX_RECV_RATE_ = "MaxReceiveRate";
    static constexpr const char* MAX_SEND_RATE_ = "MaxSendRate";
    static constexpr const char* MAX_CONN_RECV_RATE_ = "MaxConnectionReceiveRate";
    static constexpr const char* MAX_CONN_SEND_RATE_ = "MaxConnectionSendRate";
    static constexpr const char* INIT_HEADER_BLOCK_SIZE_ = "InitHeaderBlockSize";
    static constexpr const char* INIT_CONTENT_BLOCK_SIZE_ = "InitContentBlockSize";
    static constexpr const char* MAX_HEADER_BLOCK_SIZE_ = "MaxHeaderBlockSize";
    static constexpr const char* MAX_CONTENT_BLOCK_SIZE_ = "MaxContentBlockSize";
    static constexpr const char* FILE_LOCK_ = "FileLock";
    // FILE_LOCK_TRIALS_ is dispatched to the same setter, and the retry interval likewise has a
    // second name in FILE_LOCK_TRIAL_INTERVAL_.
    static constexpr const char* FILE_LOCK_RETRIES_ = "FileLockRetries";
    static constexpr const char* FILE_LOCK_RETRY_INTERVAL_ = "FileLockRetryInterval";
    static constexpr const char* TRANSPORT_TIMEO_ = "TransportTimeout";
    static constexpr const char* KIV_OUT_TIMESTAMP_ = "KivOutTimestamp";
    static constexpr const char* APP_STAT_LOG_SEC_EX_ = "ApplicationStatLogSecurityEx";
    static constexpr const char* UDP_TRANSPORT_EXT_BUF_SIZE_ = "UdpTransportExtensionBufferSize";
    static constexpr const char* UDP_TRANSPORT_TARGET_THP_ = "UdpTransportTargetThroughput";
    static constexpr const char* TCP_TRANSPORT_CONG_CTRL_ = "TcpTransportCongestionControl";
    static constexpr const char* TCP_TRANSPORT_SO_SNDBUF_ = "TcpTransportSocketSendBuffer";
    static constexpr const char* WSS_IGNORE_CERT_CN_INVALID_ = "WSSIgnoreCertificateCNInvalid";
    static constexpr const char* WSS_IGNORE_CERT_DATE_INVALID_ = "WSSIgnoreCertificateDateInvalid";
    static constexpr const char* WSS_IGNORE_UNKNOWN_CA_ = "WSSIgnoreUnknownCA";
    static constexpr const char* WSS_IGNORE_REVOCATION_ = "WSSIgnoreRevocation";
    static constexpr const char* WSS_CA_CERT_FILE_ = "WSSCACertificateFile";
    static constexpr const char* WSS_OPTIONS_ = "WSSOptions";
    static constexpr const char* WSS_CIPHER_SUITES_ = "WSSCipherSuites";
    static constexpr const char* WSS_CIPHER_LIST_ = "WSSCipherList";
    static constexpr const char* SCH_CONCUR_START_INTERVAL_ = "SecondaryChannelConcurrentStartInterval";
    static constexpr const char* DISK_BMARK_RUN_TIME_ = "DiskBenchmarkRunTime";
    static constexpr const char* DISK_BMARK_DIR_ = "DiskBenchmarkDirectory";
    static constexpr const char* DISK_BMARK_PREALLOC_ = "DiskBenchmarkPreAllocation";
    static constexpr const char* DISK_BMARK_PREALLOCSIZE_ = "DiskBenchmarkPreAllocationSize";
    static constexpr const char* DISK_BMARK_DALIGNSIZE_ = "DiskBenchmarkDirectAlignmentSize";
    static constexpr const char* DISK_BMARK_DIRECT_MALLOC_ = "DiskBenchmarkDirectMalloc";
    static constexpr const char* DISK_BMARK_ANOWAIT_ = "DiskBenchmarkAsyncNoWait";
    static constexpr const char* DISK_BMARK_AMAXEVENTS_ = "DiskBenchmarkAsyncMaxEvents";
    static constexpr const char* DISK_BMARK_AMAXGETEVENTS_ = "DiskBenchmarkAsyncMaxGetEvents";
    static constexpr const char* DISK_BMARK_AGETEVENTS_TIMEO_ = "DiskBenchmarkAsyncGetEventsTimeout";
    static constexpr const char* DISK_BMARK_AREQPOOLSIZE_ = "DiskBenchmarkAsyncRequestPoolSize";
    static constexpr const char* DDISK_BMARK_FSIZE_ = "DeepDiskBenchmarkFileSize";
    static constexpr const char* DDISK_BMARK_FSPACE_REQUIRED_ = "DeepDiskBenchmarkFreeSpaceRequired";
    static constexpr const char* GETGRR_MAX_BUFSIZE_ = "GetGrRMaxBufferSize";
    static constexpr const char* GETPWR_MAX_BUFSIZE_ = "GetPwRMaxBufferSize";
    static constexpr const char* PROTO_VERSION_ = "ProtocolVersion";
    static constexpr const char* ASSIGN_THREAD_UDP_TRANSPORT_ = "AssignThreadUDPTransport";
    static constexpr const char* UDP_TRANSPORT_PACE_CTRL_ = "UdpTransportPaceControl";
    static constexpr const char* QWTP_VERBOSE_LOG_ = "QwtpVerboseLog";
    static constexpr const char* DISABLE_RATE_CTRL_ = "DisableRateControl";
    static constexpr const char* DISABLE_INTERNAL_PERF_PROF_ = "DisableInternalPerformanceProfiling";
    static constexpr const char* CHANNEL_BONDING_FILTER_OUTBOUND_CAPACITY_ = "ChannelBondingFilterOutboundCapacity";
    // Of this name and PRIVKEY_SEARCH_DIR_, this is the one listed by getOptionNames.
    static constexpr const char* IDENT_SEARCH_DIR_ = "IdentitySearchDir";
    // Handled by the same setter as IDENT_FILE_, so files may use either name.
    static constexpr const char* PRIVKEY_FILE_ = "PrivateKeyFile";
    static constexpr const char* IDENT_FILE_ = "IdentityFile";
    static constexpr const char* STRICT_HOST_KEY_CHECKING_ = "StrictHostKeyChecking";
    static constexpr const char* ACCPT_CRYPT_METHOD_ = "AcceptableCryptMethod";
    static constexpr const char* ACCPT_DIGEST_METHOD_ = "AcceptableDigestMethod";
    static constexpr const char* TRANSPORT_CHAR_ENC_ = "TransportCharEncoding";
    static constexpr const char* FILE_LOCK_TRIALS_ = "FileLockTrials";
    static constexpr const char* FILE_LOCK_TRIAL_INTERVAL_ = "FileLockTrialInterval";
    // This name, APP_LOG_ and DIAG_LOG_ all lead to _updateApplicationLog; getOptionNames lists
    // only the last of them.
    static constexpr const char* APP_LOG_LEVEL_ = "ApplicationLogLevel";
    static constexpr const char* APP_LOG_ = "ApplicationLog";
    static constexpr const char* DIAG_LOG_ = "DiagnosticLog";
    static constexpr const char* APP_STAT_LOG_ = "ApplicationStatLog";
    static constexpr const char* TRANSPORT_STAT_LOG_ = "TransportStatLog";
    static constexpr const char* DDISK_BMARK_BSIZES_ = "DeepDiskBenchmarkBlockSizes";
    static constexpr const char* DISK_BMARK_DALIGNED_MALLOC_ = "DiskBenchmarkDirectAlignedMalloc";

    KivCLIClientConfigurationProperties();
    // Virtual, so that a program's object can be destroyed through a pointer to this base.
    virtual ~KivCLIClientConfigurationProperties();
    // The properties are held by unique_ptr and have one owner; a program shares the object by
    // reference instead of copying it.
    KivCLIClientConfigurationProperties(const KivCLIClientConfigurationProperties&) = delete;
    KivCLIClientConfigurationProperties& operator=(const KivCLIClientConfigurationProperties&) = delete;

    // A line of the program's keys: the common keys first (_update), then Include
    // (_updateInclude) and the program's own; any other key raises code 52.
    virtual bool update(const char* key, const char** values) = 0;
    // Calls _validate.
    virtual void validate() = 0;
    // _onBeforePrint, the program's own lines, _print(level, false), _onAfterPrint.
    virtual void print(int level) const = 0;

    // One top-level file, preceded by kiv-common.conf of its directory (read only when nobody else
    // can have written it, as a file read by default: no option named it). Problems are recorded
    // in the error state; only a null path and foreign exceptions reach the caller.
    void parseConfiguration(const char* path, bool unused, bool includeConfFromCwd, bool mustExist);
    // One --config-option text, written like a configuration line.
    void updateOption(const char* text);
    // While set, a file read (its common file and includes too) is refused, as a key file is,
    // when it or the directory holding it is owned by another user than the user or root, or
    // writable by group or others: the files read by default, which no option named.
    void setProtectionRequired(bool required) { protectionRequired_ = required; }

    // Counts files read to their end without an error, not calls of parseConfiguration. A
    // top-level file with a common file beside it and one Include adds 3: the common file first,
    // then the included one, then the file itself.
    int getCountParsed() const { return countParsed_; }
    // 0 as long as no problem was recorded. Check it after each reading step: parseConfiguration
    // and updateOption return nothing, and a bad line shows only here.
    int getErrorCode() const { return errorCode_; }
    // Points into a buffer of this object: an empty string at first, overwritten by the next
    // recorded error. Copy it if it has to outlast either the object or a further reading.
    const char* getErrorMessage() const { return errorMessage_; }
    // Escaped for display, so it is not fit for opening the file again. It is "-" when an option
    // text, not a file, caused the error.
    const char* getErrorConfigPath() const { return errorConfigPath_; }
    // What the reading took but did not take whole, one line each, naming the file, its line and
    // the key: the values whose text after their number was ignored.
    const std::vector<std::string>& getNotices() const { return notices_; }

    // The keys offered to --show-config-options.
    static std::vector<std::string> getOptionNames();
    // Entries before the terminating null; 0 for a null array.
    static int countValues(const char** values) { return _countValues(values); }

    bool isRequireServerCertificateSecurity() const;
    bool isRejectFallbackServerCertificateSecurity() const;
    bool isIgnoreCertificateCNInvalid() const;
    bool isIgnoreCertificateDateInvalid() const;
    bool isIgnoreUnknownCA() const;
    bool isIgnoreRevocation() const;
    // Tests only whether a property object is held and never throws. The has methods without an
    // argument in this class all work this way, so they can be asked before the matching getter.
    bool hasCACertificateFile() const { return caCertificateFile_ != nullptr; }
    // Getters that return a reference give out a string that is not the caller's own. Copy it if
    // more configuration may be read while it is in use, since a setter is free to replace the
    // property behind it.
    const std::string& getCACertificateFile() const;
    bool hasCACertificatePath() const { return caCertificatePath_ != nullptr; }
    const std::string& getCACertificatePath() const;
    bool hasCARevocationFile() const { return caRevocationFile_ != nullptr; }
    const std::string& getCARevocationFile() const;
    bool hasCARevocationPath() const { return caRevocationPath_ != nullptr; }
    const std::string& getCARevocationPath() const;
    bool isOCSPRevocationEnabled() const;
    bool isLocalPasswordAuthentication() const;
    bool isPAMAuthentication() const;
    bool isPubkeyAuthentication() const;
    bool isWinLogonUserAuthentication() const;
    bool getLocalHashedAccessAuthentication() const;
    bool isPubkeyAuthenticationPrior() const;
    int32_t getNumberOfPasswordPrompts() const;
    bool hasPrivateKeySearchDir() const { return privateKeySearchDir_ != nullptr; }
    const std::string& getPrivateKeySearchDir() const;
    bool isDisableDataIntegrityChecking() const;
    bool isAcceptDataIntegrityCheckingOnRejection() const;
    const std::string& getHostEncoding() const;
    int32_t getCompressLevel() const;
    bool isHeaderCompress() const;
    bool isContentCompress() const;
    uint64_t getMaxConcurrentThread() const;
    uint64_t getMaxReceiveFileSize() const;
    uint64_t getMaxSendFileSize() const;
    uint64_t getMaxRequestFileEntryAtOnce() const;
    uint64_t getMaxBufferSize() const;
    uint64_t getMaxReceiveRate() const;
    uint64_t getMaxSendRate() const;
    uint64_t getMaxConnectionReceiveRate() const;
    uint64_t getMaxConnectionSendRate() const;
    uint64_t getInitHeaderBlockSize() const;
    uint64_t getInitContentBlockSize() const;
    uint64_t getMaxHeaderBlockSize() const;
    uint64_t getMaxContentBlockSize() const;
    bool isFileLock() const;
    uint32_t getFileLockRetries() const;
    uint32_t getFileLockRetryInterval() const;
    uint32_t getTransportTimeout() const;
    bool getKivOutTimestamp() const;
    bool isApplicationStatLogSecurityEx() const;
    uint64_t getUdpTransportExtensionBufferSize() const;
    uint64_t getUdpTransportTargetThroughput() const;
    const std::string& getTcpTransportCongestionControl() const;
    uint64_t getTcpTransportSocketSendBuffer() const;
    bool isWebSocketSecureIgnoreCertificateCNInvalid() const;
    bool isWebSocketSecureIgnoreCertificateDateInvalid() const;
    bool isWebSocketSecureIgnoreUnknownCA() const;
    bool isWebSocketSecureIgnoreRevocation() const;
    // The public name says WebSocketSecure where the key and the member say WSS; the member behind
    // it is wssCACertificateFile_.
    bool hasWebSocketSecureCACertificateFile() const { return wssCACertificateFile_ != nullptr; }
    const std::string& getWebSocketSecureCACertificateFile() const;
    bool hasWebSocketSecureOptions() const { return wssOptions_ != nullptr; }
    const std::string& getWebSocketSecureOptions() const;
    bool hasWebSocketSecureCipherSuites() const { return wssCipherSuites_ != nullptr; }
    const std::string& getWebSocketSecureCipherSuites() const;
    bool hasWebSocketSecureCipherList() const { return wssCipherList_ != nullptr; }
    const std::string& getWebSocketSecureCipherList() const;
    uint32_t getSecondaryChannelConcurrentStartInterval() const;
    int getDiskBenchmarkRunTime() const;
    std::string getDiskBenchmarkDirectory() const;
    std::string getDiskBenchmarkPreAllocation() const;
    int64_t getDiskBenchmarkPreAllocationSize() const;
    uint64_t getDiskBenchmarkDirectAlignmentSize() const;
    std::string getDiskBenchmarkDirectMalloc() const;
    bool getDiskBenchmarkAsyncNoWait() const;
    int getDiskBenchmarkAsyncMaxEvents() const;
    int getDiskBenchmarkAsyncMaxGetEvents() const;
    int64_t getDiskBenchmarkAsyncGetEventsTimeout() const;
    uint32_t getDiskBenchmarkAsyncRequestPoolSize() const;
    int64_t getDeepDiskBenchmarkFileSizes() const;
    uint64_t getDeepDiskBenchmarkFreeSpaceRequired() const;
    uint32_t getGetGrRMaxBufferSize() const;
    uint32_t getGetPwRMaxBufferSize() const;
    uint32_t getProtocolVersion() const;
    bool isAssignThreadUDPTransport() const;
    bool isUdpTransportPaceControl() const;
    bool isQwtpVerboseLog() const;
    bool isDisableRateControl() const;
    bool isDisableInternalPerformanceProfiling() const;
    uint64_t getChannelBondingFilterOutboundCapacity() const;

    const std::string& getStrictHostKeyChecking() const;
    bool isStrictHostKeyCheckingYes() const;
    bool isStrictHostKeyCheckingNo() const;
    bool isStrictHostKeyCheckingAsk() const;

    // Plural in the name but still one pointer: the property object holds the whole list, whose
    // size comes from getNumberOfPrivateKeyFiles.
    bool hasPrivateKeyFiles() const { return privateKeyFile_ != nullptr; }
    size_t getNumberOfPrivateKeyFiles() const;
    // Returns a string by value, unlike the method and encoding getters below, so the result stays
    // valid whatever happens to the list.
    std::string getPrivateKeyFile(size_t index) const;

    // Without an argument this says only that a list is held, not which names are in it. The
    // overload below takes a name; mixing the two up compiles without complaint.
    bool hasAcceptableCryptMethod() const { return acceptableCryptMethod_ != nullptr; }
    size_t getNumberOfAcceptableCryptMethods() const;
    const std::string& getAcceptableCryptMethod(size_t index) const;
    bool hasAcceptableCryptMethod(const std::string& name) const;

    // Has the same pair of overloads as the crypt methods: this one merely tests the pointer.
    bool hasAcceptableDigestMethod() const { return acceptableDigestMethod_ != nullptr; }
    size_t getNumberOfAcceptableDigestMethods() const;
    const std::string& getAcceptableDigestMethod(size_t index) const;
    bool hasAcceptableDigestMethod(const std::string& name) const;

    bool hasTransportCharEncoding() const { return transportCharEncoding_ != nullptr; }
    size_t getNumberOfTransportCharEncodings() const;
    const std::string& getTransportCharEncoding(size_t index) const;

    int32_t getApplicationLogLevel() const;
    const std::string& getApplicationLogLevelAsString() const;
    bool isApplicationLogEnabled() const;
    bool isApplicationLogRollingInFileSize() const;
    bool isApplicationLogRollingInDatePattern() const;
    int64_t getApplicationLogRollingFileSize() const;
    int32_t getApplicationLogRollingFileSizeNumberOfBackups() const;
    const std::string& getApplicationLogRollingDatePattern() const;
    std::string getApplicationLogPath() const;

    bool isApplicationStatLog() const;
    bool isApplicationStatLogRollingInFileSize() const;
    bool isApplicationStatLogRollingInDatePattern() const;
    int64_t getApplicationStatLogRollingFileSize() const;
    int32_t getApplicationStatLogRollingFileSizeNumberOfBackups() const;
    const std::string& getApplicationStatLogRollingDatePattern() const;

    bool isTransportStatLog() const;
    bool isTransportStatLogRollingInFileSize() const;
    bool isTransportStatLogRollingInDatePattern() const;
    int64_t getTransportStatLogRollingFileSize() const;
    int32_t getTransportStatLogRollingFileSizeNumberOfBackups() const;
    const std::string& getTransportStatLogRollingDatePattern() const;
    uint32_t getTransportStatLogAmountOfCache() const;

    // One of the list properties whose resetAdding is called at the start of each top-level file.
    bool hasDeepDiskBenchmarkBlockSizes() const { return deepDiskBenchmarkBlockSizes_ != nullptr; }
    size_t getNumberOfDeepDiskBenchmarkBlockSizes() const;
    uint64_t getDeepDiskBenchmarkBlockSize(size_t index) const;
    std::string getDeepDiskBenchmarkDescription() const;

protected:
    // An Include path: absolute as written, "~" the user's home, otherwise relative to the including
    // file's directory (to the working directory only when fromCwd).
    static std::string _resolveIncludePathOf(const char* path, const std::string& includingFile, bool fromCwd);
    // The preparing half of parseConfiguration, kept apart so that a derived class can run it with
    // a parsing step of its own. It must come before _parseConfiguration, because it sets the path
    // from which relative includes are resolved.
    void _onBeforeParsingConfiguration(const char* path, bool includeConfFromCwd);
    // Expects configPath_ to be set. It returns without reading anything when preloading is off,
    // when the directory has no common file, or when the named file has an Include at the start of
    // a line.
    void _onBeforeParsingConfigurationLoadCommon();
    // While cleared, a file parsed as a top-level one has no kiv-common.conf read before it: an
    // included file brings in no common file of its own directory.
    void _setPreloadingCommon(bool preloading) { preloadingCommon_ = preloading; }
    // Lets a derived class remember the setting before it changes it, and put it back afterwards.
    bool _isPreloadingCommon() const { return preloadingCommon_; }
    // One file. With commonOnly only common keys are taken.
    void _parseConfiguration(const char* path, bool unused, bool mustExist, bool commonOnly);
    // Splits one writable line into key and values and applies it.
    void _parseLine(char* line, bool commonOnly);
    // The common dispatcher: false when key names no common key.
    bool _update(const char* key, const char** values);
    // The Include rule for every program's update: false when key is not Include. Otherwise
    // exactly one value (else code 71), a path resolved against the configuration file's
    // directory (or "~", or the working directory with --include-conf-from-cwd), read with
    // common keys only and required to exist.
    bool _updateInclude(const char* key, const char** values);
    // Static, as it looks only at the array. It relies on the terminating null: an array without
    // one would be read past its end.
    static int _countValues(const char** values);
    // The number of a key's value. In a file the value's leading number counts and the text after
    // it is ignored and told (getNotices), as stored files have always been read; a --config-option
    // text must be the number alone.
    long long _numberOf(const std::string& key, const char* text, long long minimum, long long maximum,
                        const std::string& what);
    // The unsigned counterpart of _numberOf. It takes no minimum, since zero is the lowest value
    // the type can hold.
    unsigned long long _countOf(const std::string& key, const char* text, unsigned long long maximum,
                                const std::string& what);

    // Not virtual: a program's validate override calls it, and that override is what the reader
    // runs after each file.
    void _validate();
    // Empty here and not virtual, like _onAfterPrint: a function of the same name in a derived
    // class hides it and is not reached through a base reference.
    void _onBeforePrint() const {}
    void _onAfterPrint(int) const {}
    void _print(int level, bool fileLockAtLevelOne) const;

private:
    using Setter = void (KivCLIClientConfigurationProperties::*)(const std::string&, const char**);
    // One row of the dispatch table. The name is a literal and owns nothing; the setter is a
    // pointer to a non-static member, so a call needs an object, as in (this->*setter)(key,
    // values).
    struct KeySetter {
        const char* name;
        Setter setter;
    };
    // Declared without a size, because the definition alone knows the number of rows. Code that
    // walks it has to stop at the row whose name is null.
    static const KeySetter KEY_SETTERS_[];

    // The attribute makes the compiler check the arguments against the format. Its positions count
    // the hidden this as 1, so format is the fourth and the variable arguments begin at the fifth;
    // adding a parameter in front means changing both numbers.
    void _setError(int code, const char* path, const char* format, ...) __attribute__((format(printf, 4, 5)));
    // Supplies the current file and the working-directory switch to _resolveIncludePathOf, which
    // is static and can be used without them.
    std::string _resolveIncludePath(const char* path) const;
    // Neither opens nor closes file; the caller owns the stream and must keep it open for the
    // whole call. path serves for messages and notices only.
    void _parseOpenedFile(std::FILE* file, const char* path, bool commonOnly);

    // Throws when no property is held. line is the caller's __LINE__, so the exception points at
    // the check that failed and not at this shared helper.
    template <class P>
    void _checkProperty(const std::unique_ptr<P>& property, int line) const {
        if (!property) throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, line);
    }
    static const char* _singleValue(const char** values);
    // Takes the unique_ptr itself by reference, as the other shared setters do, since a property
    // that is still null needs an object created and not just a new value.
    void _setYesNo(std::unique_ptr<KivCLIBooleanProperty>& property, const std::string& key, const char** values);
    void _setStrictYesNo(std::unique_ptr<KivCLIBooleanProperty>& property, const std::string& key,
                         const char** values);
    void _setText(std::unique_ptr<KivCLIStringProperty>& property, const std::string& key, const char** values);
    void _setInteger(std::unique_ptr<KivCLIIntegerProperty>& property, const std::string& key, const char** values);
    void _setUInteger(std::unique_ptr<KivCLIUIntegerProperty>& property, const std::string& key,
                      const char** values);
    void _setCount(std::unique_ptr<KivCLIULongProperty>& property, const std::string& key, const char** values);
    // Overloaded on the property's width. The maximum is 64 bits wide in both overloads, so the
    // one for 32-bit properties needs a maximum that fits its type.
    void _setSize(std::unique_ptr<KivCLIULongProperty>& property, const std::string& key, const char** values,
                  bool zeroAllowed, uint64_t maximum);
    void _setSize(std::unique_ptr<KivCLIUIntegerProperty>& property, const std::string& key, const char** values,
                  bool zeroAllowed, uint64_t maximum);
    void _setCompressLevel(std::unique_ptr<KivCLIIntegerProperty>& property, const std::string& key,
                           const char** values);
    void _setProtocolVersion(std::unique_ptr<KivCLIUIntegerProperty>& property, const std::string& key,
                             const char** values);

    // The _update methods taking key and values share one signature because KEY_SETTERS_ stores
    // them as Setter; one with other parameters could not be listed. key is spelled as the user
    // wrote it. values holds at most seven entries before its null, and these point into the line
    // buffer, so they must be copied to be kept.
    void _updateRequireServerCertificateSecurity(const std::string& key, const char** values);
    void _updateRejectFallbackServerCertificateSecurity(const std::string& key, const char** values);
    void _updateIgnoreCertificateCNInvalid(const std::string& key, const char** values);
    void _updateIgnoreCertificateDateInvalid(const std::string& key, const char** values);
    void _updateIgnoreUnknownCA(const std::string& key, const char** values);
    void _updateIgnoreRevocation(const std::string& key, const char** values);
    void _updateCACertificateFile(const std::string& key, const char** values);
    void _updateCACertificatePath(const std::string& key, const char** values);
    void _updateCARevocationFile(const std::string& key, const char** values);
    void _updateCARevocationPath(const std::string& key, const char** values);
    void _updateOCSPRevocationEnabled(const std::string& key, const char** values);
    void _updateLocalPasswordAuthentication(const std::string& key, const char** values);
    void _updatePAMAuthentication(const std::string& key, const char** values);
    void _updatePubkeyAuthentication(const std::string& key, const char** values);
    void _updateWinLogonUserAuthentication(const std::string& key, const char** values);
    void _updateLocalHashedAccessAuthentication(const std::string& key, const char** values);
    void _updatePubkeyAuthenticationPrior(const std::string& key, const char** values);
    void _updateNumberOfPasswordPrompts(const std::string& key, const char** values);
    // Reached by both PrivateKeySearchDir and IdentitySearchDir.
    void _updatePrivateKeySearchDir(const std::string& key, const char** values);
    void _updateDisableDataIntegrityChecking(const std::string& key, const char** values);
    void _updateAcceptDataIntegrityCheckingOnRejection(const std::string& key, const char** values);
    void _updateHostEncoding(const std::string& key, const char** values);
    void _updateCompressLevel(const std::string& key, const char** values);
    void _updateHeaderCompress(const std::string& key, const char** values);
    void _updateContentCompress(const std::string& key, const char** values);
    void _updateMaxConcurrentThread(const std::string& key, const char** values);
    void _updateMaxReceiveFileSize(const std::string& key, const char** values);
    void _updateMaxSendFileSize(const std::string& key, const char** values);
    void _updateMaxRequestFileEntryAtOnce(const std::string& key, const char** values);
    void _updateMaxBufferSize(const std::string& key, const char** values);
    void _updateMaxReceiveRate(const std::string& key, const char** values);
    void _updateMaxSendRate(const std::string& key, const char** values);
    void _updateMaxConnectionReceiveRate(const std::string& key, const char** values);
    void _updateMaxConnectionSendRate(const std::string& key, const char** values);
    void _updateInitHeaderBlockSize(const std::string& key, const char** values);
    void _updateInitContentBlockSize(const std::string& key, const char** values);
    void _updateMaxHeaderBlockSize(const std::string& key, const char** values);
    void _updateMaxContentBlockSize(const std::string& key, const char** values);
    void _updateFileLock(const std::string& key, const char** values);
    // Reached by both FileLockRetries and FileLockTrials.
    void _updateFileLockRetries(const std::string& key, const char** values);
    // Reached by both FileLockRetryInterval and FileLockTrialInterval.
    void _updateFileLockRetryInterval(const std::string& key, const char** values);
    void _updateTransportTimeout(const std::string& key, const char** values);
    void _updateKivOutTimestamp(const std::string& key, const char** values);
    void _updateApplicationStatLogSecurityEx(const std::string& key, const char** values);
    void _updateUdpTransportExtensionBufferSize(const std::string& key, const char** values);
    void _updateTcpTransportSocketSendBuffer(const std::string& key, const char** values);
    void _updateWSSIgnoreCertificateCNInvalid(const std::string& key, const char** values);
    void _updateWSSIgnoreCertificateDateInvalid(const std::string& key, const char** values);
    void _updateWSSIgnoreUnknownCA(const std::string& key, const char** values);
    void _updateWSSIgnoreRevocation(const std::string& key, const char** values);
    void _updateWSSCACertificateFile(const std::string& key, const char** values);
    void _updateWSSOptions(const std::string& key, const char** values);
    void _updateWSSCipherSuites(const std::string& key, const char** values);
    void _updateWSSCipherList(const std::string& key, const char** values);
    void _updateSecondaryChannelConcurrentStartInterval(const std::string& key, const char** values);
    void _updateGetGrRMaxBufferSize(const std::string& key, const char** values);
    void _updateGetPwRMaxBufferSize(const std::string& key, const char** values);
    void _updateProtocolVersion(const std::string& key, const char** values);
    void _updateAssignThreadUDPTransport(const std::string& key, const char** values);
    void _updateUdpTransportPaceControl(const std::string& key, const char** values);
    void _updateQwtpVerboseLog(const std::string& key, const char** values);
    void _updateDisableInternalPerformanceProfiling(const std::string& key, const char** values);
    void _updateChannelBondingFilterOutboundCapacity(const std::string& key, const char** values);
    void _updateStrictHostKeyChecking(const std::string& key, const char** values);
    // Reached by both PrivateKeyFile and IdentityFile; the key argument is the only sign of which
    // was used.
    void _updatePrivateKeyFile(const std::string& key, const char** values);
    void _updateAcceptableCryptMethod(const std::string& key, const char** values);
    void _updateAcceptableDigestMethod(const std::string& key, const char** values);
    void _updateTransportCharEncoding(const std::string& key, const char** values);
    // Serves three keys, ApplicationLogLevel, ApplicationLog and DiagnosticLog, so a change here
    // alters all of them.
    void _updateApplicationLog(const std::string& key, const char** values);
    void _updateApplicationStatLog(const std::string& key, const char** values);
    void _updateTransportStatLog(const std::string& key, const char** values);

    // The _check methods are const and take no argument: they can look at the members but cannot
    // create or replace a property. What they find can only leave them as an exception or another
    // side effect, since they return nothing.
    void _checkRequireServerCertificateSecurity() const;
    void _checkRejectFallbackServerCertificateSecurity() const;
    void _checkIgnoreCertificateCNInvalid() const;
    void _checkIgnoreCertificateDateInvalid() const;
    void _checkIgnoreUnknownCA() const;
    void _checkIgnoreRevocation() const;
    void _checkCACertificateFile() const;
    void _checkCACertificatePath() const;
    void _checkCARevocationFile() const;
    void _checkCARevocationPath() const;
    void _checkOCSPRevocationEnabled() const;
    void _checkLocalPasswordAuthentication() const;
    void _checkPAMAuthentication() const;
    void _checkPubkeyAuthentication() const;
    void _checkWinLogonUserAuthentication() const;
    void _checkLocalHashedAccessAuthentication() const;
    void _checkPubkeyAuthenticationPrior() const;
    void _checkNumberOfPasswordPrompts() const;
    void _checkPrivateKeySearchDir() const;
    void _checkDisableDataIntegrityChecking() const;
    void _checkAcceptDataIntegrityCheckingOnRejection() const;
    void _checkHostEncoding() const;
    void _checkCompressLevel() const;
    void _checkHeaderCompress() const;
    void _checkContentCompress() const;
    void _checkMaxConcurrentThread() const;
    void _checkMaxReceiveFileSize() const;
    void _checkMaxSendFileSize() const;
    void _checkMaxRequestFileEntryAtOnce() const;
    void _checkMaxBufferSize() const;
    void _checkMaxReceiveRate() const;
    void _checkMaxSendRate() const;
    void _checkMaxConnectionReceiveRate() const;
    void _checkMaxConnectionSendRate() const;
    void _checkInitHeaderBlockSize() const;
    void _checkInitContentBlockSize() const;
    void _checkMaxHeaderBlockSize() const;
    void _checkMaxContentBlockSize() const;
    void _checkFileLock() const;
    void _checkFileLockRetries() const;
    void _checkFileLockRetryInterval() const;
    void _checkTransportTimeout() const;
    void _checkKivOutTimestamp() const;
    void _checkApplicationStatLogSecurityEx() const;
    void _checkUdpTransportExtensionBufferSize() const;
    void _checkUdpTransportTargetThroughput() const;
    void _checkTcpTransportCongestionControl() const;
    void _checkTcpTransportSocketSendBuffer() const;
    void _checkWSSIgnoreCertificateCNInvalid() const;
    void _checkWSSIgnoreCertificateDateInvalid() const;
    void _checkWSSIgnoreUnknownCA() const;
    void _checkWSSIgnoreRevocation() const;
    void _checkWSSCACertificateFile() const;
    void _checkWSSOptions() const;
    void _checkWSSCipherSuites() const;
    void _checkWSSCipherList() const;
    void _checkSecondaryChannelConcurrentStartInterval() const;
    void _checkDiskBenchmarkRunTime() const;
    void _checkDiskBenchmarkDirectory() const;
    void _checkDiskBenchmarkPreAllocation() const;
    void _checkDiskBenchmarkPreAllocationSize() const;
    void _checkDiskBenchmarkDirectAlignmentSize() const;
    void _checkDiskBenchmarkDirectMalloc() const;
    void _checkDiskBenchmarkAsyncNoWait() const;
    void _checkDiskBenchmarkAsyncMaxEvents() const;
    void _checkDiskBenchmarkAsyncMaxGetEvents() const;
    void _checkDiskBenchmarkAsyncGetEventsTimeout() const;
    void _checkDiskBenchmarkAsyncRequestPoolSize() const;
    void _checkDeepDiskBenchmarkFileSize() const;
    void _checkDeepDiskBenchmarkFreeSpaceRequired() const;
    void _checkGetGrRMaxBufferSize() const;
    void _checkGetPwRMaxBufferSize() const;
    void _checkProtocolVersion() const;
    void _checkAssignThreadUDPTransport() const;
    void _checkUdpTransportPaceControl() const;
    void _checkQwtpVerboseLog() const;
    void _checkDisableRateControl() const;
    void _checkDisableInternalPerformanceProfiling() const;
    void _checkChannelBondingFilterOutboundCapacity() const;
    void _checkStrictHostKeyChecking() const;
    void _checkPrivateKeyFile() const;
    void _checkAcceptableCryptMethod() const;
    void _checkAcceptableDigestMethod() const;
    void _checkTransportCharEncoding() const;
    void _checkApplicationLog() const;
    void _checkApplicationStatLog() const;
    void _checkTransportStatLog() const;
    void _checkDeepDiskBenchmarkBlockSizes() const;

    void _printLine(int level, int minimum, const char* label, const std::string& value) const;
    void _printYesNo(int level, int minimum, const char* label, bool value) const;

    // Raised by _parseOpenedFile after validate, so a file for which validate throws is not
    // counted.
    int countParsed_ = 0;
    // Nonzero also changes behaviour: a missing file that must exist is then only logged, and the
    // earlier error is kept.
    int errorCode_ = 0;
    // A fixed array, so recording a message needs no memory for storing it. Zero-filled, which
    // makes getErrorMessage return an empty string before any error.
    char errorMessage_[ERROR_MESSAGE_SIZE] = {};
    char errorConfigPath_[ERROR_PATH_SIZE] = {};
    // The top-level file of the latest reading, as a copy of the caller's text. It stays set
    // afterwards, so a relative Include in a later option text is resolved against that file's
    // directory; while it is empty, such an Include throws.
    std::string configPath_;
    // Set anew by each top-level file and, like configPath_, still in force for an option text
    // that follows.
    bool includeConfFromCwd_ = false;
    // Raised for a while during the loading of the common file and then put back, so its value in
    // the middle of a reading can differ from what setProtectionRequired was given.
    bool protectionRequired_ = false;
    // On unless a derived class turns it off. It is not reset between files, so whoever clears it
    // has to set it again.
    bool preloadingCommon_ = true;
    // Set while a file's lines are read: a number may carry text after it.
    bool leadingNumbers_ = false;
    // The ignored text of the line being read, told once the line is taken.
    std::string ignoredInLine_;
    // Grows over all files read by this object; nothing in the reader empties it. A line that is
    // refused adds no entry, because the reader leaves before that step.
    std::vector<std::string> notices_;

    // The property pointers start out null and own their objects. Null is different from a
    // property holding "no": the has methods and _checkProperty tell the two apart, and code that
    // dereferences one of these pointers has to rule out null first.
    std::unique_ptr<KivCLIBooleanProperty> requireServerCertificateSecurity_;
    std::unique_ptr<KivCLIBooleanProperty> rejectFallbackServerCertificateSecurity_;
    std::unique_ptr<KivCLIBooleanProperty> ignoreCertificateCNInvalid_;
    std::unique_ptr<KivCLIBooleanProperty> ignoreCertificateDateInvalid_;
    std::unique_ptr<KivCLIBooleanProperty> ignoreUnknownCA_;
    std::unique_ptr<KivCLIBooleanProperty> ignoreRevocation_;
    std::unique_ptr<KivCLIStringProperty> caCertificateFile_;
    std::unique_ptr<KivCLIStringProperty> caCertificatePath_;
    std::unique_ptr<KivCLIStringProperty> caRevocationFile_;
    std::unique_ptr<KivCLIStringProperty> caRevocationPath_;
    std::unique_ptr<KivCLIBooleanProperty> ocspRevocationEnabled_;
    std::unique_ptr<KivCLIBooleanProperty> localPasswordAuthentication_;
    std::unique_ptr<KivCLIBooleanProperty> pamAuthentication_;
    std::unique_ptr<KivCLIBooleanProperty> pubkeyAuthentication_;
    std::unique_ptr<KivCLIBooleanProperty> winLogonUserAuthentication_;
    std::unique_ptr<KivCLIBooleanProperty> localHashedAccessAuthentication_;
    std::unique_ptr<KivCLIBooleanProperty> pubkeyAuthenticationPrior_;
    std::unique_ptr<KivCLIIntegerProperty> numberOfPasswordPrompts_;
    std::unique_ptr<KivCLIStringProperty> privateKeySearchDir_;
    std::unique_ptr<KivCLIBooleanProperty> disableDataIntegrityChecking_;
    std::unique_ptr<KivCLIBooleanProperty> acceptDataIntegrityCheckingOnRejection_;
    std::unique_ptr<KivCLIStringProperty> hostEncoding_;
    std::unique_ptr<KivCLIIntegerProperty> compressLevel_;
    std::unique_ptr<KivCLIBooleanProperty> headerCompress_;
    std::unique_ptr<KivCLIBooleanProperty> contentCompress_;
    // Counts, sizes and rates use the 64-bit unsigned property, whose getters return uint64_t, so
    // limits beyond 4294967295 can be held.
    std::unique_ptr<KivCLIULongProperty> maxConcurrentThread_;
    std::unique_ptr<KivCLIULongProperty> maxReceiveFileSize_;
    std::unique_ptr<KivCLIULongProperty> maxSendFileSize_;
    std::unique_ptr<KivCLIULongProperty> maxRequestFileEntryAtOnce_;
    std::unique_ptr<KivCLIULongProperty> maxBufferSize_;
    std::unique_ptr<KivCLIULongProperty> maxReceiveRate_;
    std::unique_ptr<KivCLIULongProperty> maxSendRate_;
    std::unique_ptr<KivCLIULongProperty> maxConnectionReceiveRate_;
    std::unique_ptr<KivCLIULongProperty> maxConnectionSendRate_;
    std::unique_ptr<KivCLIULongProperty> initHeaderBlockSize_;
    std::unique_ptr<KivCLIULongProperty> initContentBlockSize_;
    std::unique_ptr<KivCLIULongProperty> maxHeaderBlockSize_;
    std::unique_ptr<KivCLIULongProperty> maxContentBlockSize_;
    std::unique_ptr<KivCLIBooleanProperty> fileLock_;
    // 32 bits wide, so _setSize and similar helpers need a maximum that fits; compare the 64-bit
    // members above.
    std::unique_ptr<KivCLIUIntegerProperty> fileLockRetries_;
    std::unique_ptr<KivCLIUIntegerProperty> fileLockRetryInterval_;
    std::unique_ptr<KivCLIUIntegerProperty> transportTimeout_;
    std::unique_ptr<KivCLIBooleanProperty> kivOutTimestamp_;
    std::unique_ptr<KivCLIBooleanProperty> applicationStatLogSecurityEx_;
    std::unique_ptr<KivCLIULongProperty> udpTransportExtensionBufferSize_;
    std::unique_ptr<KivCLIULongProperty> udpTransportTargetThroughput_;
    std::unique_ptr<KivCLIStringProperty> tcpTransportCongestionControl_;
    std::unique_ptr<KivCLIULongProperty> tcpTransportSocketSendBuffer_;
    std::unique_ptr<KivCLIBooleanProperty> wssIgnoreCertificateCNInvalid_;
    std::unique_ptr<KivCLIBooleanProperty> wssIgnoreCertificateDateInvalid_;
    std::unique_ptr<KivCLIBooleanProperty> wssIgnoreUnknownCA_;
    std::unique_ptr<KivCLIBooleanProperty> wssIgnoreRevocation_;
    std::unique_ptr<KivCLIStringProperty> wssCACertificateFile_;
    std::unique_ptr<KivCLIStringProperty> wssOptions_;
    std::unique_ptr<KivCLIStringProperty> wssCipherSuites_;
    std::unique_ptr<KivCLIStringProperty> wssCipherList_;
    std::unique_ptr<KivCLIUIntegerProperty> secondaryChannelConcurrentStartInterval_;
    std::unique_ptr<KivCLIIntegerProperty> diskBenchmarkRunTime_;
    std::unique_ptr<KivCLIStringProperty> diskBenchmarkDirectory_;
    std::unique_ptr<KivCLIStringProperty> diskBenchmarkPreAllocation_;
    // Signed, unlike the alignment size next to it; getDiskBenchmarkPreAllocationSize returns
    // int64_t to match.
    std::unique_ptr<KivCLILongProperty> diskBenchmarkPreAllocationSize_;
    std::unique_ptr<KivCLIULongProperty> diskBenchmarkDirectAlignmentSize_;
    std::unique_ptr<KivCLIStringProperty> diskBenchmarkDirectMalloc_;
    std::unique_ptr<KivCLIBooleanProperty> diskBenchmarkAsyncNoWait_;
    std::unique_ptr<KivCLIIntegerProperty> diskBenchmarkAsyncMaxEvents_;
    std::unique_ptr<KivCLIIntegerProperty> diskBenchmarkAsyncMaxGetEvents_;
    std::unique_ptr<KivCLILongProperty> diskBenchmarkAsyncGetEventsTimeout_;
    std::unique_ptr<KivCLIUIntegerProperty> diskBenchmarkAsyncRequestPoolSize_;
    std::unique_ptr<KivCLILongProperty> deepDiskBenchmarkFileSize_;
    std::unique_ptr<KivCLIULongProperty> deepDiskBenchmarkFreeSpaceRequired_;
    std::unique_ptr<KivCLIUIntegerProperty> getGrRMaxBufferSize_;
    std::unique_ptr<KivCLIUIntegerProperty> getPwRMaxBufferSize_;
    std::unique_ptr<KivCLIUIntegerProperty> protocolVersion_;
    std::unique_ptr<KivCLIBooleanProperty> assignThreadUDPTransport_;
    std::unique_ptr<KivCLIBooleanProperty> udpTransportPaceControl_;
    std::unique_ptr<KivCLIBooleanProperty> qwtpVerboseLog_;
    std::unique_ptr<KivCLIBooleanProperty> disableRateControl_;
    std::unique_ptr<KivCLIBooleanProperty> disableInternalPerformanceProfiling_;
    std::unique_ptr<KivCLIULongProperty> channelBondingFilterOutboundCapacity_;
    std::unique_ptr<KivCLIStrictHostKeyCheckingProperty> strictHostKeyChecking_;
    // This and the next three, together with deepDiskBenchmarkBlockSizes_, are the lists that get
    // resetAdding when a top-level file starts. A new list property that collects values over
    // several lines has to be added to that place too.
    std::unique_ptr<KivCLIIdentityFilesProperty> privateKeyFile_;
    std::unique_ptr<KivCLIAcceptableCryptMethodProperty> acceptableCryptMethod_;
    std::unique_ptr<KivCLIAcceptableDigestMethodProperty> acceptableDigestMethod_;
    std::unique_ptr<KivCLITransportCharEncodingProperty> transportCharEncoding_;
    // Holds level, rolling and path settings in one object, which is why several getters and three
    // keys share this single pointer.
    std::unique_ptr<KivCLIApplicationLogProperty> applicationLog_;
    std::unique_ptr<KivCLIApplicationStatLogProperty> applicationStatLog_;
    std::unique_ptr<KivCLITransportStatLogProperty> transportStatLog_;
    // Stands apart from the other lists but takes part in the same resetAdding round.
    std::unique_ptr<KivCLIDeepDiskBenchmarkBlockSizesProperty> deepDiskBenchmarkBlockSizes_;
};

}  // namespace _kiv::_cli::_common::prop
