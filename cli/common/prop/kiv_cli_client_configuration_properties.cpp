/*
 * Reads line-based configuration files and single option texts into a properties object, turning
 * parse errors into an error state held by that object. parseConfiguration stores the path, loads
 * the common file of the same directory, then reads the named file; both pass through
 * _parseConfiguration, _parseOpenedFile and _parseLine. A line then goes to _update, which finds
 * its setter in KEY_SETTERS_, or to the derived class's update when more than common keys are
 * allowed. An Include line re-enters _parseConfiguration in the middle of the outer file. Path,
 * protection switch and number mode are members shared by these steps, so their order matters.
 */
#include "cli/common/prop/kiv_cli_client_configuration_properties.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "cli/common/prop/kiv_cli_property_exception.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/luzo_system.h"
#include "foundation/rt/shown_text.h"
#include "runtime/kiv_file.h"
#include "runtime/kiv_text.h"
#include "runtime/std/kiv_std_stoppable_stream.h"
#include "security/auth/kivsa_key_file_finder.h"

namespace _kiv::_cli::_common::prop {

namespace {

// Characters of a physical line kept for parsing and messages; a longer line is refused
// anyway, and what lies beyond is only scanned for its length.
constexpr size_t KEPT_LINE_CHARACTERS = 4096;

// The switches of _parseConfiguration after the path, for the common file and an include.
constexpr bool UNUSED = false;
// Passed as mustExist: a common file that vanishes between the existence test and the reading is
// then only logged, not recorded as an error.
constexpr bool MAY_BE_MISSING = false;
// Passed as mustExist for an Include, so a missing included file sets ERR_FILE_NOT_FOUND, unless
// an error is already held.
constexpr bool MUST_EXIST = true;
// Passed as commonOnly: the lines go to _update alone, whose table has no Include entry. So
// neither a common file nor an included one can include a further file, and no cycle can arise.
constexpr bool COMMON_KEYS_ONLY = true;

// Sets how the numbers of the lines read next are taken, and puts the setting back after them:
// an Include given by --config-option reads a file within a strict reading.
class ReadingNumbers {
public:
    // saved_ takes the old value before the body overwrites the setting. The guard holds a
    // reference, so the setting must outlive it; both users pass a member of the object whose
    // method holds the guard.
    ReadingNumbers(bool& setting, bool leading) : setting_(setting), saved_(setting) { setting_ = leading; }
    // Runs on early returns and on exceptions too, which is why the two users have no restoring
    // code of their own.
    ~ReadingNumbers() { setting_ = saved_; }
    // A copy would put the saved value back a second time, when the copy dies.
    ReadingNumbers(const ReadingNumbers&) = delete;
    ReadingNumbers& operator=(const ReadingNumbers&) = delete;

private:
    bool& setting_;
    bool saved_;
};

// Lets a FileHandle close its stream on whichever path leaves the scope. The result of fclose is
// dropped: the streams held here are only read, so no written data can be lost.
struct FileCloser {
    void operator()(FILE* file) const {
        if (file != nullptr) std::fclose(file);
    }
};
using FileHandle = std::unique_ptr<FILE, FileCloser>;

// CR is not a blank here; readPhysicalLine ends the text at it instead.
bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Reads one physical line whatever its length. kept holds the text up to the first CR, LF
// or NUL (at most KEPT_LINE_CHARACTERS of it); length is that text's length without its
// trailing blanks. False at the end of the file with nothing read.
bool readPhysicalLine(FILE* file, std::string& kept, size_t& length) {
    kept.clear();
    length = 0;
    // Tells an empty line from the end of the file: a lone LF gives true with kept empty and
    // length 0, and a last line without LF is returned as well.
    bool any = false;
    bool cut = false;
    size_t position = 0;
    // An int, since EOF must differ from all byte values; in a char the byte 0xFF could pass for
    // the end of the file.
    int c;
    while ((c = std::getc(file)) != EOF) {
        any = true;
        if (c == '\n') break;
        // The rest of the physical line is still consumed up to its LF. Otherwise it would come
        // back as a line of its own and shift the line numbers in messages.
        if (cut) continue;
        // Ending the text at CR makes CRLF files read like LF files: "Key a  " followed by CR LF
        // gives kept "Key a  " and length 5.
        if (c == '\r' || c == '\0') {
            cut = true;
            continue;
        }
        if (position < KEPT_LINE_CHARACTERS) kept.push_back(static_cast<char>(c));
        // Counts on past the kept part, so 5000 letters give 4096 kept characters but length 5000,
        // and the caller can refuse the line by its true length.
        ++position;
        if (!isBlank(static_cast<char>(c))) length = position;
    }
    return any;
}

// The line without its leading and trailing blanks.
std::string trimmedLine(const std::string& kept, size_t length) {
    // length can exceed what was kept, so the smaller of the two bounds the copy. "  Key a  " has
    // length 7 and gives characters 2 to 6, "Key a"; a line of blanks has length 0 and gives an
    // empty string.
    const size_t end = length < kept.size() ? length : kept.size();
    size_t start = 0;
    while (start < end && isBlank(kept[start])) ++start;
    return kept.substr(start, end - start);
}

// The quote a scan is currently inside. The other quote character does not close it:
// _parseOpenedFile passes over it, and _parseLine then throws UNBALANCED_QUOTE.
enum class Quote { NONE, SINGLE, DOUBLE };

// Only "no such entry" and "a path component is no directory" count as missing. Another failure,
// such as a denied search permission, counts as existing, so the later open fails and is reported
// instead of the file being skipped in silence. It relies on errno as tstat leaves it.
bool fileExists(const char* path) {
    struct stat st;
    return _kiv::_std::tstat(path, &st) == 0 || (errno != ENOENT && errno != ENOTDIR);
}

// The key a line starts with: what an error names, since the value may be a secret
// (a password under a mistyped key, say). Escaped: the file may hold any bytes, and the
// message goes to the terminal.
std::string keyOf(const std::string& line) {
    // "=" ends the shown key although _parseLine does not split at it. For "Foo=abc" the parser
    // sees one unknown key "Foo=abc", while the message names just "Foo" and keeps the value out
    // of it.
    const size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos) return std::string();
    const size_t end = line.find_first_of(" \t=", start);
    return ::luzo::_rt::shownText(line.substr(start, end == std::string::npos ? std::string::npos : end - start));
}

// " (mode 0666, owner 1000)", as a refusal of the entry shows it.
std::string modeText(const struct stat& status) {
    char text[64];
    // The mask drops the file type and keeps the permission bits with set-user, set-group and
    // sticky: st_mode 0100644 is shown as 0644. The longest usual text, with a ten-digit owner,
    // has 30 characters, well within the buffer.
    std::snprintf(text, sizeof(text), " (mode %04o, owner %u)", static_cast<unsigned>(status.st_mode & 07777),
                  static_cast<unsigned>(status.st_uid));
    return text;
}

// A stream over the opened file that gives up on a stop signal, so that a file that never ends
// (a device, a pipe) cannot hold the program; null when it cannot be made.
FileHandle stoppable(const FileHandle& file) {
    // The stream is made from the descriptor of file, so callers must keep file open while they
    // read. They declare the new handle after the old one, and reverse destruction closes the
    // stream first. A null file gives a null result, so one test after the call covers both
    // failures.
    return FileHandle(file ? _kiv::_std::openStoppableStream(fileno(file.get()), false) : nullptr);
}

// Why a file opened as fd from path may hold another user's lines: it, or the directory holding
// it, is owned by another user than the user or root, or writable by group or others; empty when
// neither.
std::string unprotectedBecause(int fd, const char* path) {
    const uint32_t user = ::geteuid();
    struct stat status {};
    // fstat asks about the file already open, so the answer concerns the bytes about to be read
    // even if path has since been renamed. A failed query returns text, and so counts as a reason
    // to refuse.
    if (::fstat(fd, &status) != 0) return std::strerror(errno);
    std::string problem = ::_kiv::auth::KivsaKeyFileFinder::protectionProblem(status, user);
    if (!problem.empty()) return "the file is " + problem + modeText(status);
    // A bare name such as "a.conf" has an empty parent path and means the working directory, hence
    // "."; "/etc/a.conf" gives "/etc".
    const std::string parent = std::filesystem::path(path).parent_path().string();
    const std::string directory = parent.empty() ? std::string(".") : parent;
    if (::stat(directory.c_str(), &status) != 0) {
        return "its directory " + ::luzo::_rt::shownText(directory) + ": " + std::strerror(errno);
    }
    // status now describes the directory; the file's own values were used up in the text above.
    problem = ::_kiv::auth::KivsaKeyFileFinder::protectionProblem(status, user);
    if (!problem.empty())
        return "its directory " + ::luzo::_rt::shownText(directory) + " is " + problem + modeText(status);
    return std::string();
}

}  // namespace

// Maps key names to setters; _update walks it until the null name, so that entry must stay last.
// Some setters stand under several names, such as FileLockRetries and FileLockTrials, and the key
// text passed along tells the setter which was written. A name added here is accepted in common
// files, included files and wherever a program's update calls _update.
const KivCLIClientConfigurationProperties::KeySetter KivCLIClientConfigurationProperties::KEY_SETTERS_[] = {
    {"RequireServerCertificateSecurity", &KivCLIClientConfigurationProperties::_updateRequireServerCertificateSecurity},
    {"RejectFallbackServerCertificateSecurity", &KivCLIClientConfigurationProperties::_updateRejectFallbackServerCertificateSecurity},
    {"IgnoreCertificateCNInvalid", &KivCLIClientConfigurationProperties::_updateIgnoreCertificateCNInvalid},
    {"IgnoreCertificateDateInvalid", &KivCLIClientConfigurationProperties::_updateIgnoreCertificateDateInvalid},
    {"IgnoreUnknownCA", &KivCLIClientConfigurationProperties::_updateIgnoreUnknownCA},
    {"IgnoreRevocation", &KivCLIClientConfigurationProperties::_updateIgnoreRevocation},
    {"CACertificateFile", &KivCLIClientConfigurationProperties::_updateCACertificateFile},
    {"CACertificatePath", &KivCLIClientConfigurationProperties::_updateCACertificatePath},
    {"CARevocationFile", &KivCLIClientConfigurationProperties::_updateCARevocationFile},
    {"CARevocationPath", &KivCLIClientConfigurationProperties::_updateCARevocationPath},
    {"OCSPRevocationEnabled", &KivCLIClientConfigurationProperties::_updateOCSPRevocationEnabled},
    {"StrictHostKeyChecking", &KivCLIClientConfigurationProperties::_updateStrictHostKeyChecking},
    {"LocalPasswordAuthentication", &KivCLIClientConfigurationProperties::_updateLocalPasswordAuthentication},
    {"PAMAuthentication", &KivCLIClientConfigurationProperties::_updatePAMAuthentication},
    {"PubkeyAuthentication", &KivCLIClientConfigurationProperties::_updatePubkeyAuthentication},
    {"WinLogonUserAuthentication", &KivCLIClientConfigurationProperties::_updateWinLogonUserAuthentication},
    {"LocalHashedAccessAuthentication", &KivCLIClientConfigurationProperties::_updateLocalHashedAccessAuthentication},
    {"PubkeyAuthenticationPrior", &KivCLIClientConfigurationProperties::_updatePubkeyAuthenticationPrior},
    {"NumberOfPasswordPrompts", &KivCLIClientConfigurationProperties::_updateNumberOfPasswordPrompts},
    {"PrivateKeySearchDir", &KivCLIClientConfigurationProperties::_updatePrivateKeySearchDir},
    {"IdentitySearchDir", &KivCLIClientConfigurationProperties::_updatePrivateKeySearchDir},
    {"PrivateKeyFile", &KivCLIClientConfigurationProperties::_updatePrivateKeyFile},
    {"IdentityFile", &KivCLIClientConfigurationProperties::_updatePrivateKeyFile},
    {"AcceptableCryptMethod", &KivCLIClientConfigurationProperties::_updateAcceptableCryptMethod},
    {"AcceptableDigestMethod", &KivCLIClientConfigurationProperties::_updateAcceptableDigestMethod},
    {"DisableDataIntegrityChecking", &KivCLIClientConfigurationProperties::_updateDisableDataIntegrityChecking},
    {"AcceptDataIntegrityCheckingOnRejection", &KivCLIClientConfigurationProperties::_updateAcceptDataIntegrityCheckingOnRejection},
    {"TransportCharEncoding", &KivCLIClientConfigurationProperties::_updateTransportCharEncoding},
    {"HostEncoding", &KivCLIClientConfigurationProperties::_updateHostEncoding},
    {"CompressLevel", &KivCLIClientConfigurationProperties::_updateCompressLevel},
    {"HeaderCompress", &KivCLIClientConfigurationProperties::_updateHeaderCompress},
    {"ContentCompress", &KivCLIClientConfigurationProperties::_updateContentCompress},
    {"MaxConcurrentThread", &KivCLIClientConfigurationProperties::_updateMaxConcurrentThread},
    {"MaxReceiveFileSize", &KivCLIClientConfigurationProperties::_updateMaxReceiveFileSize},
    {"MaxSendFileSize", &KivCLIClientConfigurationProperties::_updateMaxSendFileSize},
    {"MaxRequestFileEntryAtOnce", &KivCLIClientConfigurationProperties::_updateMaxRequestFileEntryAtOnce},
    {"MaxBufferSize", &KivCLIClientConfigurationProperties::_updateMaxBufferSize},
    {"MaxReceiveRate", &KivCLIClientConfigurationProperties::_updateMaxReceiveRate},
    {"MaxSendRate", &KivCLIClientConfigurationProperties::_updateMaxSendRate},
    {"MaxConnectionReceiveRate", &KivCLIClientConfigurationProperties::_updateMaxConnectionReceiveRate},
    {"MaxConnectionSendRate", &KivCLIClientConfigurationProperties::_updateMaxConnectionSendRate},
    {"InitHeaderBlockSize", &KivCLIClientConfigurationProperties::_updateInitHeaderBlockSize},
    {"InitContentBlockSize", &KivCLIClientConfigurationProperties::_updateInitContentBlockSize},
    {"MaxHeaderBlockSize", &KivCLIClientConfigurationProperties::_updateMaxHeaderBlockSize},
    {"MaxContentBlockSize", &KivCLIClientConfigurationProperties::_updateMaxContentBlockSize},
    {"FileLock", &KivCLIClientConfigurationProperties::_updateFileLock},
    {"FileLockRetries", &KivCLIClientConfigurationProperties::_updateFileLockRetries},
    {"FileLockTrials", &KivCLIClientConfigurationProperties::_updateFileLockRetries},
    {"FileLockRetryInterval", &KivCLIClientConfigurationProperties::_updateFileLockRetryInterval},
    {"FileLockTrialInterval", &KivCLIClientConfigurationProperties::_updateFileLockRetryInterval},
    {"TransportTimeout", &KivCLIClientConfigurationProperties::_updateTransportTimeout},
    {"ApplicationLogLevel", &KivCLIClientConfigurationProperties::_updateApplicationLog},
    {"ApplicationLog", &KivCLIClientConfigurationProperties::_updateApplicationLog},
    {"DiagnosticLog", &KivCLIClientConfigurationProperties::_updateApplicationLog},
    {"ApplicationStatLog", &KivCLIClientConfigurationProperties::_updateApplicationStatLog},
    {"TransportStatLog", &KivCLIClientConfigurationProperties::_updateTransportStatLog},
    {"KivOutTimestamp", &KivCLIClientConfigurationProperties::_updateKivOutTimestamp},
    {"ApplicationStatLogSecurityEx", &KivCLIClientConfigurationProperties::_updateApplicationStatLogSecurityEx},
    {"UdpTransportExtensionBufferSize", &KivCLIClientConfigurationProperties::_updateUdpTransportExtensionBufferSize},
    {"TcpTransportSocketSendBuffer", &KivCLIClientConfigurationProperties::_updateTcpTransportSocketSendBuffer},
    {"SecondaryChannelConcurrentStartInterval", &KivCLIClientConfigurationProperties::_updateSecondaryChannelConcurrentStartInterval},
    {"ProtocolVersion", &KivCLIClientConfigurationProperties::_updateProtocolVersion},
    {"AssignThreadUDPTransport", &KivCLIClientConfigurationProperties::_updateAssignThreadUDPTransport},
    {"UdpTransportPaceControl", &KivCLIClientConfigurationProperties::_updateUdpTransportPaceControl},
    {"QwtpVerboseLog", &KivCLIClientConfigurationProperties::_updateQwtpVerboseLog},
    {"WSSIgnoreCertificateCNInvalid", &KivCLIClientConfigurationProperties::_updateWSSIgnoreCertificateCNInvalid},
    {"WSSIgnoreCertificateDateInvalid", &KivCLIClientConfigurationProperties::_updateWSSIgnoreCertificateDateInvalid},
    {"WSSIgnoreUnknownCA", &KivCLIClientConfigurationProperties::_updateWSSIgnoreUnknownCA},
    {"WSSIgnoreRevocation", &KivCLIClientConfigurationProperties::_updateWSSIgnoreRevocation},
    {"WSSCACertificateFile", &KivCLIClientConfigurationProperties::_updateWSSCACertificateFile},
    {"WSSOptions", &KivCLIClientConfigurationProperties::_updateWSSOptions},
    {"WSSCipherSuites", &KivCLIClientConfigurationProperties::_updateWSSCipherSuites},
    {"WSSCipherList", &KivCLIClientConfigurationProperties::_updateWSSCipherList},
    {"GetGrRMaxBufferSize", &KivCLIClientConfigurationProperties::_updateGetGrRMaxBufferSize},
    {"GetPwRMaxBufferSize", &KivCLIClientConfigurationProperties::_updateGetPwRMaxBufferSize},
    {"DisableInternalPerformanceProfiling", &KivCLIClientConfigurationProperties::_updateDisableInternalPerformanceProfiling},
    {"ChannelBondingFilterOutboundCapacity", &KivCLIClientConfigurationProperties::_updateChannelBondingFilterOutboundCapacity},
    {nullptr, nullptr},
};

KivCLIClientConfigurationProperties::~KivCLIClientConfigurationProperties() = default;

// A hand-kept choice of the names in KEY_SETTERS_, not derived from it: a new key must be added
// here too if it is to be offered. Of names that share a setter only one is listed, for instance
// IdentityFile but not PrivateKeyFile.
std::vector<std::string> KivCLIClientConfigurationProperties::getOptionNames() {
    return {REQUIRE_SERV_CERT_SEC_,
            REJECT_FALLBACK_SERV_CERT_SEC_,
            IGNORE_CERT_CN_INVALID_,
            IGNORE_CERT_DATE_INVALID_,
            IGNORE_UNKNOWN_CA_,
            IGNORE_REVOCATION_,
            CA_CERT_FILE_,
            CA_REVOCATION_FILE_,
            OCSP_REVOCATION_ENABLED_,
            STRICT_HOST_KEY_CHECKING_,
            LOCAL_PASSWD_AUTH_,
            PAM_AUTH_,
            PUBKEY_AUTH_,
            WIN_LOGON_USER_AUTH_,
            IDENT_SEARCH_DIR_,
            IDENT_FILE_,
            ACCPT_CRYPT_METHOD_,
            ACCPT_DIGEST_METHOD_,
            TRANSPORT_CHAR_ENC_,
            COMP_LEVEL_,
            HEADER_COMPRESS_,
            CONTENT_COMPRESS_,
            MAX_RECV_FILE_SIZE_,
            MAX_SEND_FILE_SIZE_,
            MAX_REQ_FILE_ENTRY_AT_ONCE_,
            MAX_BUF_SIZE_,
            MAX_RECV_RATE_,
            MAX_SEND_RATE_,
            MAX_CONN_RECV_RATE_,
            MAX_CONN_SEND_RATE_,
            INIT_HEADER_BLOCK_SIZE_,
            INIT_CONTENT_BLOCK_SIZE_,
            MAX_HEADER_BLOCK_SIZE_,
            MAX_CONTENT_BLOCK_SIZE_,
            FILE_LOCK_,
            FILE_LOCK_TRIALS_,
            FILE_LOCK_TRIAL_INTERVAL_,
            TRANSPORT_TIMEO_,
            DIAG_LOG_,
            APP_STAT_LOG_,
            TRANSPORT_STAT_LOG_,
            KIV_OUT_TIMESTAMP_,
            WSS_IGNORE_CERT_CN_INVALID_,
            WSS_IGNORE_CERT_DATE_INVALID_,
            WSS_IGNORE_UNKNOWN_CA_,
            WSS_IGNORE_REVOCATION_,
            WSS_CA_CERT_FILE_,
            WSS_OPTIONS_,
            WSS_CIPHER_SUITES_,
            WSS_CIPHER_LIST_};
}

// A null array counts as empty, so callers can compare the count without a test of their own.
int KivCLIClientConfigurationProperties::_countValues(const char** values) {
    int count = 0;
    if (values != nullptr) {
        while (values[count] != nullptr) ++count;
    }
    return count;
}

// Replaces whatever error was held before; callers that want to keep an earlier one test
// errorCode_ first, as _parseConfiguration does for a missing file. Both texts are cut to their
// buffers and stay null-terminated. Values from files must come in as arguments, never as the
// format.
void KivCLIClientConfigurationProperties::_setError(int code, const char* path, const char* format, ...) {
    errorCode_ = code;
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(errorMessage_, sizeof(errorMessage_), format, arguments);
    va_end(arguments);
    std::snprintf(errorConfigPath_, sizeof(errorConfigPath_), "%s", ::luzo::_rt::shownText(path).c_str());
}

// An error in the common file does not stop the named file from being read: the first call returns
// normally and leaves its error in the object.
void KivCLIClientConfigurationProperties::parseConfiguration(const char* path, bool unused, bool includeConfFromCwd,
                                                             bool mustExist) {
    _onBeforeParsingConfiguration(path, includeConfFromCwd);
    _parseConfiguration(path, unused, mustExist, false);
}

// Runs once for each top-level file, not for the common file or an include, so the resets below
// cover one whole reading made of all three. configPath_ has to be set before the common file is
// looked for, since its directory comes from there.
void KivCLIClientConfigurationProperties::_onBeforeParsingConfiguration(const char* path, bool includeConfFromCwd) {
    if (path == nullptr) throw ::luzo::_rt::LuzoNullPointerException(CLAZZ, __LINE__);
    configPath_ = path;
    includeConfFromCwd_ = includeConfFromCwd;
    // A list property may not exist yet, for example when its key has not been read, hence the
    // null tests.
    if (acceptableCryptMethod_) acceptableCryptMethod_->resetAdding();
    if (acceptableDigestMethod_) acceptableDigestMethod_->resetAdding();
    if (transportCharEncoding_) transportCharEncoding_->resetAdding();
    if (privateKeyFile_) privateKeyFile_->resetAdding();
    if (deepDiskBenchmarkBlockSizes_) deepDiskBenchmarkBlockSizes_->resetAdding();
    _onBeforeParsingConfigurationLoadCommon();
}

// Each early return means that no common file applies. Trouble with the named file is not reported
// here, because _parseConfiguration opens it again right afterwards and records the error then.
void KivCLIClientConfigurationProperties::_onBeforeParsingConfigurationLoadCommon() {
    if (!preloadingCommon_) return;
    std::unique_ptr<_kiv::_rt::KivFile> parent;
    {
        _kiv::_rt::KivFile file(configPath_);
        // createParent hands over an object that the caller must delete; null means that there is
        // no parent, and so no directory to look in.
        parent.reset(file.createParent());
    }
    if (!parent) return;
    std::string commonPath = parent->getPath();
    // Adds the separator only where it is lacking: "/etc" becomes "/etc/", while "/" stays as it
    // is and does not become "//".
    if (commonPath.empty() || commonPath.back() != '/') commonPath += '/';
    commonPath += COMMON_CONFIG_FILE_;
    if (!fileExists(commonPath.c_str())) return;

    {
        // A first pass over the named file, just to look for Include. Both handles are closed at
        // the end of this block, before any parsing starts.
        FileHandle opened(_kiv::_std::tfopen(configPath_.c_str(), "r"));
        FileHandle file = stoppable(opened);
        if (!file) return;
        std::string line;
        size_t length = 0;
        while (readPhysicalLine(file.get(), line, length)) {
            // Only "Include" in the first column means the file chooses its own common file.
            if (line.compare(0, std::strlen(INCLUDE_), INCLUDE_) == 0) return;
        }
        // After a failed read an Include may have gone unseen, so the common file is left out
        // rather than read on a guess.
        if (std::ferror(file.get())) return;
    }
    // Read because it lies beside the file, not because the user named it: only if nobody else
    // wrote it, as the files read by default. The common file named itself is read as it is.
    struct stat named {};
    struct stat common {};
    // Device and inode together identify a file, so "kiv-common.conf" and "./kiv-common.conf"
    // count as the same one. If either stat fails, itself is false and the stricter check applies.
    const bool itself = ::stat(configPath_.c_str(), &named) == 0 && ::stat(commonPath.c_str(), &common) == 0 &&
                        named.st_dev == common.st_dev && named.st_ino == common.st_ino;
    const bool required = protectionRequired_;
    // Only ever tightens: a requirement already set by the caller stays even when the file is the
    // common one itself.
    protectionRequired_ = required || !itself;
    // The switch is a member, and the named file is read next under the caller's own setting. It
    // must therefore be put back on a throw as well as on a normal return.
    try {
        _parseConfiguration(commonPath.c_str(), UNUSED, MAY_BE_MISSING, COMMON_KEYS_ONLY);
    } catch (...) {
        protectionRequired_ = required;
        throw;
    }
    protectionRequired_ = required;
}

void KivCLIClientConfigurationProperties::_parseConfiguration(const char* path, bool, bool mustExist,
                                                              bool commonOnly) {
    if (path == nullptr) throw ::luzo::_rt::LuzoNullPointerException(CLAZZ, __LINE__);
    // An included path is the file's text.
    const std::string shown = ::luzo::_rt::shownText(path);
    if (!fileExists(path)) {
        // With an error already recorded, a missing file is only logged, so that the earlier
        // message is not overwritten.
        if (mustExist && errorCode_ == 0) {
            _setError(ERR_FILE_NOT_FOUND, path, "Specified config file does not exist.: %s", shown.c_str());
        } else {
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "parse_config skipped [file_not_found] (%s).", path);
        }
        return;
    }
    FileHandle opened(_kiv::_std::tfopen(path, "r"));
    FileHandle file = stoppable(opened);
    if (!file) {
        _setError(ERR_CANNOT_OPEN, path, "Could not open config file : %s", shown.c_str());
        return;
    }
    // Checked after opening and before the first line is parsed, so a refused file changes no
    // property.
    if (protectionRequired_) {
        const std::string problem = unprotectedBecause(fileno(opened.get()), path);
        if (!problem.empty()) {
            _setError(ERR_CANNOT_OPEN, path, "Bad owner or permissions on config file : %s: %s", shown.c_str(),
                      problem.c_str());
            return;
        }
    }
    _parseOpenedFile(file.get(), path, commonOnly);
}

// Stops at the first bad line. The properties set by the lines before it stay set, but validate is
// not run and the file is not counted as parsed.
void KivCLIClientConfigurationProperties::_parseOpenedFile(std::FILE* file, const char* path, bool commonOnly) {
    // Saved and restored around this file because an Include nests one reading inside another: an
    // outer strict reading becomes strict again once the included file is done.
    const ReadingNumbers reading(leadingNumbers_, true);
    std::string kept;
    size_t length = 0;
    int number = 0;
    while (readPhysicalLine(file, kept, length)) {
        ++number;
        // An editor that saves UTF-8 with a byte-order mark puts it before the first key.
        static constexpr const char BYTE_ORDER_MARK[] = "\xEF\xBB\xBF";
        // A line shorter than three bytes never equals the mark. When it matches, its third byte
        // is no blank, so length is at least 3 and the subtraction cannot wrap.
        if (number == 1 && kept.compare(0, 3, BYTE_ORDER_MARK) == 0) {
            kept.erase(0, 3);
            length -= 3;  // the mark's bytes are no blanks: length counted them
        }
        const std::string line = trimmedLine(kept, length);
        // Must come before the test for an empty line: 5000 blanks and then a letter leave only
        // blanks in kept, yet the length is 5001 and the line has to be refused. A length of 256
        // passes, 257 does not.
        if (length > MAX_LINE_LENGTH) {
            _setError(ERR_LINE_TOO_LONG, path, "Exceed length in line %d : %s", number, keyOf(line).c_str());
            return;
        }
        if (line.empty()) continue;

        // Cut the comment; a "#" inside an open quote is refused.
        std::vector<char> text(line.begin(), line.end());
        // A "#" starts a comment only outside quotes, so quotes are followed from the start of the
        // line. For "Key 'a' # note" the quote is closed again when "#" is met, and the text ends
        // after "Key 'a' ".
        Quote quote = Quote::NONE;
        size_t end = 0;
        for (; end < text.size(); ++end) {
            const char c = text[end];
            if (quote == Quote::NONE) {
                if (c == '#') break;
                if (c == '"') quote = Quote::DOUBLE;
                if (c == '\'') quote = Quote::SINGLE;
            } else if (c == '#') {
                _setError(ERR_QUOTE_NOT_COMPLETED, path, "Quote string is not completed in line %d : %s", number,
                          keyOf(line).c_str());
                return;
            } else if ((quote == Quote::DOUBLE && c == '"') || (quote == Quote::SINGLE && c == '\'')) {
                quote = Quote::NONE;
            }
        }
        text.resize(end);
        // _parseLine works on a writable C string, so the terminator is added after the cut.
        text.push_back('\0');
        // The line held only a comment; its leading blanks are already gone, so "#" was its first
        // character.
        if (text[0] == '\0') continue;
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "parse_config line %d : %s (%d chars)", number, keyOf(line).c_str(),
                      static_cast<int>(end));
        // Without this, text left behind by another line could be told as a notice for this one.
        ignoredInLine_.clear();
        try {
            _parseLine(text.data(), commonOnly);
        } catch (const KivCLIPropertyException& e) {
            // Messages name the key and never the value. An exception that neither handler
            // matches, such as a failed allocation, leaves this method uncaught.
            _setError(e.getErrorCode(), path, "Configuration file parse error in line %d : %s", number,
                      keyOf(line).c_str());
            return;
        } catch (const ::luzo::_rt::LuzoException&) {
            _setError(ERR_OTHER, path, "Configuration file parse error in line %d : %s", number, keyOf(line).c_str());
            return;
        }
        if (!ignoredInLine_.empty()) {
            notices_.push_back(::luzo::_rt::shownText(path) + ": line " + std::to_string(number) + ": " +
                               ignoredInLine_);
            ignoredInLine_.clear();
        }
    }
    // getc returns the same EOF for the end and for a failure, so the stream is asked once the
    // loop is over. The lines read until then have already been applied.
    if (std::ferror(file)) {
        // A directory, a read that failed part way or a stop: the file was not read to its end.
        _setError(ERR_CANNOT_OPEN, path, "Could not open config file : %s", ::luzo::_rt::shownText(path).c_str());
        return;
    }
    // Runs at the end of each file, the common and the included ones too, so validate may see a
    // state to which later lines of the outer file have yet to add.
    validate();
    ++countParsed_;
}

// Overwrites line while splitting it, and the key and values handed on point into that buffer.
// They are valid only during the call, so a setter must copy what it keeps.
void KivCLIClientConfigurationProperties::_parseLine(char* line, bool commonOnly) {
    if (line == nullptr) throw ::luzo::_rt::LuzoNullPointerException(CLAZZ, __LINE__);
    // Blanks inside quotes become "#" so that the split leaves quoted values whole.
    Quote quote = Quote::NONE;
    // In a file, "#" is free to serve as the mark: _parseOpenedFile cuts the line at one outside
    // quotes and refuses one inside. PrivateKeyFile "/a b/c" becomes PrivateKeyFile "/a#b/c",
    // splits into two tokens, and the value is turned back into /a b/c below.
    for (char* c = line; *c != '\0'; ++c) {
        if (quote == Quote::NONE) {
            if (*c == '"') quote = Quote::DOUBLE;
            if (*c == '\'') quote = Quote::SINGLE;
        } else if (quote == Quote::DOUBLE) {
            if (*c == '"') quote = Quote::NONE;
            if (*c == '\'') throw KivCLIPropertyException(CLAZZ, __LINE__, KivCLIPropertyException::UNBALANCED_QUOTE);
            if (*c == ' ') *c = '#';
        } else {
            if (*c == '\'') quote = Quote::NONE;
            if (*c == '"') throw KivCLIPropertyException(CLAZZ, __LINE__, KivCLIPropertyException::UNBALANCED_QUOTE);
            if (*c == ' ') *c = '#';
        }
    }

    static const char* const SEPARATORS = " \t'\"";
    char* cursor = nullptr;
    char* key = _kiv::_rt::tcstok_s(line, SEPARATORS, &cursor);
    if (key == nullptr) throw KivCLIPropertyException(CLAZZ, __LINE__, KivCLIPropertyException::NO_KEY);
    // The extra element stays null and ends the array even when all seven values are present;
    // _countValues and the setters depend on it.
    const char* values[MAX_VALUES + 1] = {};
    size_t count = 0;
    for (char* value = _kiv::_rt::tcstok_s(nullptr, SEPARATORS, &cursor); value != nullptr;
         value = _kiv::_rt::tcstok_s(nullptr, SEPARATORS, &cursor)) {
        // Tested before storing, so an eighth value throws instead of overwriting the terminator.
        if (count == MAX_VALUES) throw KivCLIPropertyException(CLAZZ, __LINE__, KivCLIPropertyException::TOO_MANY_VALUES);
        for (char* c = value; *c != '\0'; ++c) {
            if (*c == '#') *c = ' ';
        }
        values[count++] = value;
    }

    if (commonOnly) {
        // Include ends up here as well in a common or included file, and is refused as an unknown
        // key.
        if (!_update(key, values)) throw KivCLIPropertyException(CLAZZ, __LINE__, KivCLIPropertyException::UNKNOWN_KEY);
    } else {
        update(key, values);
    }
}

// Tells by its result whether the key is known; a bad value is reported by the setter's exception
// instead. That lets a program's update go on to its own keys after false.
bool KivCLIClientConfigurationProperties::_update(const char* key, const char** values) {
    if (key == nullptr) throw ::luzo::_rt::LuzoNullPointerException(CLAZZ, __LINE__);
    if (key[0] == '\0') throw KivCLIPropertyException(CLAZZ, __LINE__, KivCLIPropertyException::EMPTY_KEY);
    for (const KeySetter* entry = KEY_SETTERS_; entry->name != nullptr; ++entry) {
        // Case does not matter: "filelock" finds FileLock. The setter receives the key as it was
        // written, not as the table spells it.
        if (_kiv::_rt::tcscasecmp(key, entry->name) == 0) {
            (this->*(entry->setter))(std::string(key), values);
            return true;
        }
    }
    return false;
}

// True means only that the key was Include and was dealt with. A problem in the included file is
// left in the error state, not thrown from here.
bool KivCLIClientConfigurationProperties::_updateInclude(const char* key, const char** values) {
    if (key == nullptr || _kiv::_rt::tcscasecmp(key, INCLUDE_) != 0) return false;
    if (_countValues(values) != 1) {
        throw KivCLIPropertyException(CLAZZ, __LINE__, KivCLIPropertyException::WRONG_NUMBER_OF_VALUES);
    }
    const std::string path = _resolveIncludePath(values[0]);
    _parseConfiguration(path.c_str(), UNUSED, MUST_EXIST, COMMON_KEYS_ONLY);
    return true;
}

std::string KivCLIClientConfigurationProperties::_resolveIncludePath(const char* path) const {
    // configPath_ names the top-level file. That is also the file containing the Include line,
    // because included files cannot include others.
    return _resolveIncludePathOf(path, configPath_, includeConfFromCwd_);
}

std::string KivCLIClientConfigurationProperties::_resolveIncludePathOf(const char* path,
                                                                       const std::string& includingFile,
                                                                       bool fromCwd) {
    if (path[0] == '/') return path;
    if (path[0] == '~') {
        // "~" is the current user's home; a name after it is not looked up as another user.
        const std::string home = ::luzo::_rt::LuzoSystem::getHomeDirectory(nullptr);
        if (home.empty()) throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__);
        const char* rest = path + 1;
        // With home "/home/u", "~" gives "/home/u", "~/a" gives "/home/u/a" and "~bob/a" gives
        // "/home/u/bob/a".
        if (rest[0] == '/' || rest[0] == '\0') return home + rest;
        return home + "/" + rest;
    }
    if (fromCwd) return path;
    // Happens when a relative Include comes from an option text before any file was parsed: there
    // is no directory to start from.
    if (includingFile.empty()) throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__);
    _kiv::_rt::KivFile file(includingFile);
    std::unique_ptr<_kiv::_rt::KivFile> parent(file.createParent());
    if (!parent) throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    std::string joined = parent->getPath();
    // "b.conf" included by a file whose parent path is "/etc/kiv" gives "/etc/kiv/b.conf"; for the
    // root directory the slash is already there.
    if (joined.empty() || joined.back() != '/') joined += '/';
    return joined + path;
}

// Applies the text at once and does not run validate or count it as a parsed file; only a file
// that it includes does both.
void KivCLIClientConfigurationProperties::updateOption(const char* text) {
    if (text == nullptr) throw ::luzo::_rt::LuzoNullPointerException(CLAZZ, __LINE__);
    // The extra one copies the terminator too. The copy is needed because _parseLine writes into
    // its argument.
    std::vector<char> copy(text, text + std::strlen(text) + 1);
    // A value typed on the command line is read as strictly as an option.
    const ReadingNumbers reading(leadingNumbers_, false);
    try {
        _parseLine(copy.data(), false);
    } catch (const KivCLIPropertyException& e) {
        // "-" stands in the place of a path, since the text came from no file. As with files, only
        // the key is shown.
        _setError(e.getErrorCode(), "-", "Configuration parse error by --config-option : %s", keyOf(text).c_str());
    } catch (const ::luzo::_rt::LuzoException&) {
        _setError(ERR_OTHER, "-", "Configuration parse error by --config-option : %s", keyOf(text).c_str());
    } catch (const std::exception& e) {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Unexpected std::exception was caught.%s", e.what());
    } catch (...) {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Unexpected something as exception was caught.");
    }
}

}  // namespace _kiv::_cli::_common::prop
