// The common keys: their defaults, setters, guards and getters.
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "cli/common/prop/kiv_cli_client_configuration_properties.h"
#include "cli/common/prop/kiv_cli_number_text.h"
#include "cli/common/prop/kiv_cli_property_exception.h"
#include "foundation/rt/shown_text.h"
#include "runtime/kiv_text.h"
#include "runtime/util/kivu_number_in_bytes_or_bits.h"

namespace _kiv::_cli::_common::prop {

namespace {

// Throws with a code and no text of its own. Since it does not return, a caller such as
// _singleValue can carry on below the call as if its condition had held. The line is a parameter
// because __LINE__ written here would be the same number for each refusal.
[[noreturn]] void refuse(const char* clazz, int line, uint8_t code) { throw KivCLIPropertyException(clazz, line, code); }

// A size with an optional unit; a text that is no size is refused rather than read as 0.
uint64_t sizeOf(const std::string& key, const char* text) {
    // The result alone cannot tell a written zero from a text that could not be read, as both can
    // come out as 0. The condition below therefore looks at the text again whenever the value is
    // 0.
    const uint64_t value = _kiv::util::KivuNumberInBytesOrBits::parse(text, false);
    // A zero stands only when the text consists wholly of the digit 0: for "000" strspn counts 3
    // of 3 characters and 0 is returned, while "0k", if it comes out as 0, counts 1 of 2 and is
    // refused. Null and empty texts are caught first, so strspn and strlen are not handed a null
    // pointer. Whether a real zero is welcome is left to _setSize.
    if (value == 0 && (text == nullptr || *text == '\0' || std::strspn(text, "0") != std::strlen(text))) {
        throw KivCLIPropertyException(KivCLINumberText::CLAZZ, __LINE__,
                                      key + " " + (text != nullptr ? text : "") + ": not a size",
                                      KivCLIPropertyException::INVALID_VALUE);
    }
    return value;
}

// "KEY TEXT: read as VALUE, "IGNORED" after the number ignored".
std::string ignoredLine(const std::string& key, const char* text, const std::string& value,
                        const std::string& ignored) {
    // Both pieces that come from the user's text pass through shownText before they enter the
    // message; the key and the number, which the callers build with std::to_string, go in as they
    // are.
    return key + " " + ::luzo::_rt::shownText(text) + ": read as " + value + ", \"" +
           ::luzo::_rt::shownText(ignored) + "\" after the number ignored";
}

// The comparison function returns 0 for equal words, as strcmp does, hence the test against 0.
bool is(const char* text, const char* word) { return _kiv::_rt::tcscasecmp(text, word) == 0; }

// All values joined by single blanks.
std::string joined(const char** values) {
    // Reads up to the null pointer that ends the array; without that end mark the loop would run
    // past it. A null array and an array with no entries both give an empty text. The bounds
    // between values are not kept: {"DEBUG", "no", nullptr} becomes "DEBUG no", the same text a
    // single value "DEBUG no" would give.
    std::string text;
    for (const char** value = values; value != nullptr && *value != nullptr; ++value) {
        // Compares positions, not contents, so the first value gets no blank in front even when it
        // is itself empty.
        if (value != values) text += ' ';
        text += *value;
    }
    return text;
}

}  // namespace

// Gives most properties a default, each owned by its unique_ptr. Some members stay empty on
// purpose of the code below: the CA and revocation files and paths, the key search directory, the
// WSS certificate file, options and cipher texts, and the three lists of crypt methods, digest
// methods and encodings. Their getters can be used only after a value was given. No line reads
// another property, so the order of the lines is free.
KivCLIClientConfigurationProperties::KivCLIClientConfigurationProperties() {
    requireServerCertificateSecurity_.reset(KivCLIBooleanProperty::createInstance(REQUIRE_SERV_CERT_SEC_, bool(true), false));
    rejectFallbackServerCertificateSecurity_.reset(KivCLIBooleanProperty::createInstance(REJECT_FALLBACK_SERV_CERT_SEC_, bool(true), false));
    ignoreCertificateCNInvalid_.reset(KivCLIBooleanProperty::createInstance(IGNORE_CERT_CN_INVALID_, bool(false), false));
    ignoreCertificateDateInvalid_.reset(KivCLIBooleanProperty::createInstance(IGNORE_CERT_DATE_INVALID_, bool(false), false));
    ignoreUnknownCA_.reset(KivCLIBooleanProperty::createInstance(IGNORE_UNKNOWN_CA_, bool(false), false));
    ignoreRevocation_.reset(KivCLIBooleanProperty::createInstance(IGNORE_REVOCATION_, bool(false), false));
    ocspRevocationEnabled_.reset(KivCLIBooleanProperty::createInstance(OCSP_REVOCATION_ENABLED_, bool(true), false));
    localPasswordAuthentication_.reset(KivCLIBooleanProperty::createInstance(LOCAL_PASSWD_AUTH_, bool(true), false));
    pamAuthentication_.reset(KivCLIBooleanProperty::createInstance(PAM_AUTH_, bool(true), false));
    pubkeyAuthentication_.reset(KivCLIBooleanProperty::createInstance(PUBKEY_AUTH_, bool(true), false));
    winLogonUserAuthentication_.reset(KivCLIBooleanProperty::createInstance(WIN_LOGON_USER_AUTH_, bool(true), false));
    localHashedAccessAuthentication_.reset(KivCLIBooleanProperty::createInstance(LOCAL_HASHED_ACC_AUTH_, bool(true), false));
    pubkeyAuthenticationPrior_.reset(KivCLIBooleanProperty::createInstance(PUBKEY_AUTH_PRIOR_, bool(true), false));
    numberOfPasswordPrompts_.reset(KivCLIIntegerProperty::createInstance(NUM_PW_PROMPTS_, int32_t(3), true));
    disableDataIntegrityChecking_.reset(KivCLIBooleanProperty::createInstance(DISABLE_DATA_INTEGRITY_CHECKING_, bool(false), false));
    acceptDataIntegrityCheckingOnRejection_.reset(KivCLIBooleanProperty::createInstance(ACCEPT_DATA_INTEGRITY_CHECKING_ON_REJECTION_, bool(true), false));
    hostEncoding_.reset(KivCLIStringProperty::createInstance(HOST_ENC_, "UTF8", true));
    // -1 is the lowest level _setCompressLevel accepts, so the default can also be written out in
    // a configuration.
    compressLevel_.reset(KivCLIIntegerProperty::createInstance(COMP_LEVEL_, int32_t(-1), true));
    headerCompress_.reset(KivCLIBooleanProperty::createInstance(HEADER_COMPRESS_, bool(true), false));
    contentCompress_.reset(KivCLIBooleanProperty::createInstance(CONTENT_COMPRESS_, bool(true), false));
    maxConcurrentThread_.reset(KivCLIULongProperty::createInstance(MAX_CONCUR_THREAD_, uint64_t(0), true));
    // 9223372036854775807 is the largest signed 64-bit number. The dump prints this default as
    // "unlimited" for both file sizes, so changing the number here changes what the user is shown.
    maxReceiveFileSize_.reset(KivCLIULongProperty::createInstance(MAX_RECV_FILE_SIZE_, uint64_t(9223372036854775807ULL), true));
    maxSendFileSize_.reset(KivCLIULongProperty::createInstance(MAX_SEND_FILE_SIZE_, uint64_t(9223372036854775807ULL), true));
    maxRequestFileEntryAtOnce_.reset(KivCLIULongProperty::createInstance(MAX_REQ_FILE_ENTRY_AT_ONCE_, uint64_t(50), true));
    maxBufferSize_.reset(KivCLIULongProperty::createInstance(MAX_BUF_SIZE_, uint64_t(1073741824ULL), true));
    // The four rate defaults are held in an eighth of the unit shown: the dump prints 12500000000
    // times 8, that is 100000000000. Code that compares a stored rate with a printed one has to
    // allow for that factor.
    maxReceiveRate_.reset(KivCLIULongProperty::createInstance(MAX_RECV_RATE_, uint64_t(12500000000ULL), true));
    maxSendRate_.reset(KivCLIULongProperty::createInstance(MAX_SEND_RATE_, uint64_t(12500000000ULL), true));
    maxConnectionReceiveRate_.reset(KivCLIULongProperty::createInstance(MAX_CONN_RECV_RATE_, uint64_t(12500000000ULL), true));
    maxConnectionSendRate_.reset(KivCLIULongProperty::createInstance(MAX_CONN_SEND_RATE_, uint64_t(12500000000ULL), true));
    // Each initial size starts equal to its maximum: 51200 is 50 times 1024, and 1048576 is 1024
    // times 1024. So raising an initial size by a single byte without raising the maximum is
    // already a conflict, which validation reports as error 54. Keep the pairs in step when a
    // default changes.
    initHeaderBlockSize_.reset(KivCLIULongProperty::createInstance(INIT_HEADER_BLOCK_SIZE_, uint64_t(51200), true));
    initContentBlockSize_.reset(KivCLIULongProperty::createInstance(INIT_CONTENT_BLOCK_SIZE_, uint64_t(1048576), true));
    maxHeaderBlockSize_.reset(KivCLIULongProperty::createInstance(MAX_HEADER_BLOCK_SIZE_, uint64_t(51200), true));
    maxContentBlockSize_.reset(KivCLIULongProperty::createInstance(MAX_CONTENT_BLOCK_SIZE_, uint64_t(1048576), true));
    fileLock_.reset(KivCLIBooleanProperty::createInstance(FILE_LOCK_, bool(false), false));
    fileLockRetries_.reset(KivCLIUIntegerProperty::createInstance(FILE_LOCK_RETRIES_, uint32_t(0), true));
    fileLockRetryInterval_.reset(KivCLIUIntegerProperty::createInstance(FILE_LOCK_RETRY_INTERVAL_, uint32_t(3), true));
    transportTimeout_.reset(KivCLIUIntegerProperty::createInstance(TRANSPORT_TIMEO_, uint32_t(180), true));
    kivOutTimestamp_.reset(KivCLIBooleanProperty::createInstance(KIV_OUT_TIMESTAMP_, bool(false), false));
    applicationStatLogSecurityEx_.reset(KivCLIBooleanProperty::createInstance(APP_STAT_LOG_SEC_EX_, bool(true), false));
    // 2147483648 is 2 to the power of 31, one more than a signed 32-bit number can hold, which is
    // why the property is an unsigned 64-bit one and the literal carries ULL.
    udpTransportExtensionBufferSize_.reset(KivCLIULongProperty::createInstance(UDP_TRANSPORT_EXT_BUF_SIZE_, uint64_t(2147483648ULL), true));
    udpTransportTargetThroughput_.reset(KivCLIULongProperty::createInstance(UDP_TRANSPORT_TARGET_THP_, uint64_t(1250000000ULL), true));
    tcpTransportCongestionControl_.reset(KivCLIStringProperty::createInstance(TCP_TRANSPORT_CONG_CTRL_, "", true));
    tcpTransportSocketSendBuffer_.reset(KivCLIULongProperty::createInstance(TCP_TRANSPORT_SO_SNDBUF_, uint64_t(0), true));
    wssIgnoreCertificateCNInvalid_.reset(KivCLIBooleanProperty::createInstance(WSS_IGNORE_CERT_CN_INVALID_, bool(false), false));
    wssIgnoreCertificateDateInvalid_.reset(KivCLIBooleanProperty::createInstance(WSS_IGNORE_CERT_DATE_INVALID_, bool(false), false));
    wssIgnoreUnknownCA_.reset(KivCLIBooleanProperty::createInstance(WSS_IGNORE_UNKNOWN_CA_, bool(false), false));
    wssIgnoreRevocation_.reset(KivCLIBooleanProperty::createInstance(WSS_IGNORE_REVOCATION_, bool(false), false));
    secondaryChannelConcurrentStartInterval_.reset(KivCLIUIntegerProperty::createInstance(SCH_CONCUR_START_INTERVAL_, uint32_t(16), true));
    diskBenchmarkRunTime_.reset(KivCLIIntegerProperty::createInstance(DISK_BMARK_RUN_TIME_, int32_t(10), false));
    diskBenchmarkDirectory_.reset(KivCLIStringProperty::createInstance(DISK_BMARK_DIR_, "", false));
    diskBenchmarkPreAllocation_.reset(KivCLIStringProperty::createInstance(DISK_BMARK_PREALLOC_, "none", false));
    diskBenchmarkPreAllocationSize_.reset(KivCLILongProperty::createInstance(DISK_BMARK_PREALLOCSIZE_, int64_t(0), false));
    diskBenchmarkDirectAlignmentSize_.reset(KivCLIULongProperty::createInstance(DISK_BMARK_DALIGNSIZE_, uint64_t(0), false));
    diskBenchmarkDirectMalloc_.reset(KivCLIStringProperty::createInstance(DISK_BMARK_DIRECT_MALLOC_, "posix", false));
    diskBenchmarkAsyncNoWait_.reset(KivCLIBooleanProperty::createInstance(DISK_BMARK_ANOWAIT_, bool(false), false));
    diskBenchmarkAsyncMaxEvents_.reset(KivCLIIntegerProperty::createInstance(DISK_BMARK_AMAXEVENTS_, int32_t(16), false));
    diskBenchmarkAsyncMaxGetEvents_.reset(KivCLIIntegerProperty::createInstance(DISK_BMARK_AMAXGETEVENTS_, int32_t(1), false));
    diskBenchmarkAsyncGetEventsTimeout_.reset(KivCLILongProperty::createInstance(DISK_BMARK_AGETEVENTS_TIMEO_, int64_t(0), false));
    diskBenchmarkAsyncRequestPoolSize_.reset(KivCLIUIntegerProperty::createInstance(DISK_BMARK_AREQPOOLSIZE_, uint32_t(32), false));
    // 17179869184 is 16 times 1024 cubed. The free space asked for on the next line, 34359738368,
    // is twice that, so the two numbers belong together when either is changed.
    deepDiskBenchmarkFileSize_.reset(KivCLILongProperty::createInstance(DDISK_BMARK_FSIZE_, int64_t(17179869184LL), false));
    deepDiskBenchmarkFreeSpaceRequired_.reset(KivCLIULongProperty::createInstance(DDISK_BMARK_FSPACE_REQUIRED_, uint64_t(34359738368ULL), false));
    // 524288 is 512 times 1024, and the default on the next line, 65536, is 64 times 1024. Both
    // live in 32-bit properties, so their setters cap the value at UINT32_MAX.
    getGrRMaxBufferSize_.reset(KivCLIUIntegerProperty::createInstance(GETGRR_MAX_BUFSIZE_, uint32_t(524288), false));
    getPwRMaxBufferSize_.reset(KivCLIUIntegerProperty::createInstance(GETPWR_MAX_BUFSIZE_, uint32_t(65536), false));
    // 2 is also the only number _setProtocolVersion lets through, so this property holds 2 whether
    // or not the key was configured.
    protocolVersion_.reset(KivCLIUIntegerProperty::createInstance(PROTO_VERSION_, uint32_t(2), true));
    assignThreadUDPTransport_.reset(KivCLIBooleanProperty::createInstance(ASSIGN_THREAD_UDP_TRANSPORT_, bool(false), false));
    udpTransportPaceControl_.reset(KivCLIBooleanProperty::createInstance(UDP_TRANSPORT_PACE_CTRL_, bool(true), false));
    qwtpVerboseLog_.reset(KivCLIBooleanProperty::createInstance(QWTP_VERBOSE_LOG_, bool(false), false));
    disableRateControl_.reset(KivCLIBooleanProperty::createInstance(DISABLE_RATE_CTRL_, bool(false), false));
    disableInternalPerformanceProfiling_.reset(KivCLIBooleanProperty::createInstance(DISABLE_INTERNAL_PERF_PROF_, bool(false), false));
    channelBondingFilterOutboundCapacity_.reset(KivCLIULongProperty::createInstance(CHANNEL_BONDING_FILTER_OUTBOUND_CAPACITY_, uint64_t(2147483648ULL), true));
    // From here on the defaults are given as configuration texts such as "ask" or "INFO", not as
    // typed values, so they take the same textual form that the setters hand to these classes.
    strictHostKeyChecking_.reset(KivCLIStrictHostKeyCheckingProperty::createInstance(STRICT_HOST_KEY_CHECKING_, "ask", true));
    // Takes the key alone; there is no default text to pass. The dump of an untouched
    // configuration shows "-" for this key, followed by a bracketed list of six files.
    privateKeyFile_.reset(KivCLIIdentityFilesProperty::createInstance(PRIVKEY_FILE_));
    applicationLog_.reset(KivCLIApplicationLogProperty::createInstance(APP_LOG_, "INFO", true));
    applicationStatLog_.reset(KivCLIApplicationStatLogProperty::createInstance(APP_STAT_LOG_, "yes", true));
    transportStatLog_.reset(KivCLITransportStatLogProperty::createInstance(TRANSPORT_STAT_LOG_, "no", true));
    deepDiskBenchmarkBlockSizes_.reset(KivCLIDeepDiskBenchmarkBlockSizesProperty::createInstance(DDISK_BMARK_BSIZES_));
}

// Reads a signed number within the given bounds. leadingNumbers_ picks the mode: when it is set,
// the parser gets a place to put whatever follows the number, and that leftover is turned into a
// note in ignoredInLine_. When it is not set, the parser gets a null pointer, so ignored stays
// empty and no note arises. For "12abc" in the lenient mode, the value is 12 and the note names
// "abc".
long long KivCLIClientConfigurationProperties::_numberOf(const std::string& key, const char* text, long long minimum,
                                                         long long maximum, const std::string& what) {
    std::string ignored;
    const long long value =
        KivCLINumberText::key(key, text, minimum, maximum, what, leadingNumbers_ ? &ignored : nullptr);
    // Written only when something was left over. A number without leftovers does not clear an
    // older note, so a caller that wants one note per line has to empty ignoredInLine_ itself
    // between lines.
    if (!ignored.empty()) ignoredInLine_ = ignoredLine(key, text, std::to_string(value), ignored);
    return value;
}

// The unsigned twin of _numberOf. It exists because counts may go up to UINT64_MAX, which is
// 18446744073709551615, while a long long ends at 9223372036854775807. It takes no minimum, as an
// unsigned value cannot lie below 0.
unsigned long long KivCLIClientConfigurationProperties::_countOf(const std::string& key, const char* text,
                                                                 unsigned long long maximum, const std::string& what) {
    std::string ignored;
    const unsigned long long value =
        KivCLINumberText::keyUnsigned(key, text, maximum, what, leadingNumbers_ ? &ignored : nullptr);
    if (!ignored.empty()) ignoredInLine_ = ignoredLine(key, text, std::to_string(value), ignored);
    return value;
}

// The gate for keys that take just one value: none or several are refused before any text is
// parsed, so "CompressLevel 1 9" fails on its count and not on its numbers. The returned pointer
// is the caller's own array entry, not a copy, and must not be kept beyond the call.
const char* KivCLIClientConfigurationProperties::_singleValue(const char** values) {
    if (_countValues(values) != 1) refuse(CLAZZ, __LINE__, KivCLIPropertyException::WRONG_NUMBER_OF_VALUES);
    return values[0];
}

// The pattern shared by the scalar setters: parse first, store second. A refused value throws
// before the property is touched, so the former value stays in force. The property comes as a
// reference to its unique_ptr because an empty one is created here; key is needed for that case
// alone.
void KivCLIClientConfigurationProperties::_setYesNo(std::unique_ptr<KivCLIBooleanProperty>& property,
                                                    const std::string& key, const char** values) {
    const bool value = KivCLIBooleanProperty::parseYesNo(_singleValue(values));
    if (property) {
        property->setValue(value);
    } else {
        property.reset(KivCLIBooleanProperty::createInstance(key, value, false));
    }
}

// Used for RequireServerCertificateSecurity, RejectFallbackServerCertificateSecurity and
// OCSPRevocationEnabled, which all start as yes. The word is checked before _setYesNo is called,
// so an answer such as "off" throws INVALID_VALUE and the check stays on.
void KivCLIClientConfigurationProperties::_setStrictYesNo(std::unique_ptr<KivCLIBooleanProperty>& property,
                                                          const std::string& key, const char** values) {
    // A certificate check is switched off only by a plain "no"; a misspelt word is no answer.
    const char* value = _singleValue(values);
    if (!is(value, "yes") && !is(value, "no")) refuse(CLAZZ, __LINE__, KivCLIPropertyException::INVALID_VALUE);
    // Goes through the array a second time, including the count check, which passes again because
    // nothing has changed the values in between.
    _setYesNo(property, key, values);
}

// Looks at nothing but the number of values; the text itself is passed on without a check here. An
// existing property is changed through update, so the object stays the same one, and only a first
// value for a key without a default creates a new one.
void KivCLIClientConfigurationProperties::_setText(std::unique_ptr<KivCLIStringProperty>& property,
                                                   const std::string& key, const char** values) {
    const char* value = _singleValue(values);
    if (property) {
        property->update(value);
    } else {
        property.reset(KivCLIStringProperty::createInstance(key, value, false));
    }
}

void KivCLIClientConfigurationProperties::_setInteger(std::unique_ptr<KivCLIIntegerProperty>& property,
                                                      const std::string& key, const char** values) {
    // No number is a refused value; a number outside 32 bits an illegal argument, as it always was.
    const long long number = _numberOf(key, _singleValue(values), LLONG_MIN, LLONG_MAX, "not a number");
    if (number < INT32_MIN || number > INT32_MAX) throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    if (property) {
        // The cast loses nothing, since the range check above has already turned away whatever
        // does not fit in 32 bits.
        property->setValue(static_cast<int32_t>(number));
    } else {
        property.reset(KivCLIIntegerProperty::createInstance(key, static_cast<int32_t>(number), false));
    }
}

// Example for the lower end: -1 passes the range, becomes 18446744073709551615 as an unsigned long
// long, and the cast to 32 bits keeps the low half, 4294967295. Values from 0 upwards come through
// both casts unchanged, and -2 or 4294967296 fails the range check before any cast.
void KivCLIClientConfigurationProperties::_setUInteger(std::unique_ptr<KivCLIUIntegerProperty>& property,
                                                       const std::string& key, const char** values) {
    // -1 stands for the largest count; other negative numbers are no count.
    const long long number =
        _numberOf(key, _singleValue(values), -1, UINT32_MAX, KivCLINumberText::range(-1, UINT32_MAX));
    const uint32_t value = static_cast<uint32_t>(static_cast<unsigned long long>(number));
    if (property) {
        property->setValue(value);
    } else {
        property.reset(KivCLIUIntegerProperty::createInstance(key, value, false));
    }
}

// The 64-bit counterpart of _setUInteger. The special value has to be matched as text, because
// _countOf works on unsigned numbers and the full range up to UINT64_MAX would not fit the signed
// reader. Only the exact text "-1" matches; "-1x" goes on to _countOf like any other text. Zero is
// accepted.
void KivCLIClientConfigurationProperties::_setCount(std::unique_ptr<KivCLIULongProperty>& property,
                                                    const std::string& key, const char** values) {
    const char* text = _singleValue(values);
    // -1 stands for the largest count, as it always has.
    const uint64_t value = text != nullptr && std::strcmp(text, "-1") == 0
                               ? UINT64_MAX
                               : _countOf(key, text, UINT64_MAX, "not a count");
    if (property) {
        property->setValue(value);
    } else {
        property.reset(KivCLIULongProperty::createInstance(key, value, false));
    }
}

// Reads sizes with units, so "2M" is stored as 2097152. Two refusals apply: sizeOf turns away
// texts that are no size, and this method turns away a well-formed 0 when zeroAllowed is false.
// The callers of this overload pass UINT64_MAX as maximum, which no uint64_t can exceed, so for
// them only the zero rule bites.
void KivCLIClientConfigurationProperties::_setSize(std::unique_ptr<KivCLIULongProperty>& property,
                                                   const std::string& key, const char** values, bool zeroAllowed,
                                                   uint64_t maximum) {
    const uint64_t value = sizeOf(key, _singleValue(values));
    if ((value == 0 && !zeroAllowed) || value > maximum) refuse(CLAZZ, __LINE__, KivCLIPropertyException::INVALID_VALUE);
    if (property) {
        property->setValue(value);
    } else {
        property.reset(KivCLIULongProperty::createInstance(key, value, false));
    }
}

// Chosen by the type of the property for the 32-bit sizes. The value is still read as 64 bits so
// that an oversized one can be seen: "4G" is 4294967296, one over UINT32_MAX, and is refused. Were
// it cast without the check, it would turn into 0.
void KivCLIClientConfigurationProperties::_setSize(std::unique_ptr<KivCLIUIntegerProperty>& property,
                                                   const std::string& key, const char** values, bool zeroAllowed,
                                                   uint64_t maximum) {
    const uint64_t value = sizeOf(key, _singleValue(values));
    // The last test holds even if a caller passes a larger maximum, so the casts below can rely on
    // it.
    if ((value == 0 && !zeroAllowed) || value > maximum || value > UINT32_MAX) {
        refuse(CLAZZ, __LINE__, KivCLIPropertyException::INVALID_VALUE);
    }
    if (property) {
        property->setValue(static_cast<uint32_t>(value));
    } else {
        property.reset(KivCLIUIntegerProperty::createInstance(key, static_cast<uint32_t>(value), false));
    }
}

// Both ends are included, so -1 and 9 pass while -2 and 10 are refused. The same pair of numbers
// is given once as the bounds and once to build the message, and the two have to change together.
void KivCLIClientConfigurationProperties::_setCompressLevel(std::unique_ptr<KivCLIIntegerProperty>& property,
                                                            const std::string& key, const char** values) {
    const auto level =
        static_cast<int>(_numberOf(key, _singleValue(values), -1, 9, KivCLINumberText::range(-1, 9)));
    if (property) {
        property->setValue(level);
    } else {
        property.reset(KivCLIIntegerProperty::createInstance(key, int32_t{level}, false));
    }
}

// Cuts the text at the first dot when at least one character follows and the rest holds only
// digits and dots: "2.4.0" has its dot at position 1 and "4.0" behind it, so "2" remains. "2." and
// "2.x" are left whole and go to the number check as written. "3.1" is cut to "3" and fails there,
// as the range is 2 to 2.
void KivCLIClientConfigurationProperties::_setProtocolVersion(std::unique_ptr<KivCLIUIntegerProperty>& property,
                                                              const std::string& key, const char** values) {
    // "2", or the version as it is shown ("2.4", "2.4.0"): the major number is what is chosen.
    std::string text = _singleValue(values) != nullptr ? _singleValue(values) : "";
    const size_t dot = text.find('.');
    // The size test comes before the search so that a text ending in its dot is not taken for a
    // version; the search alone would find nothing wrong after such a dot.
    if (dot != std::string::npos && dot + 1 < text.size() &&
        text.find_first_not_of("0123456789.", dot + 1) == std::string::npos) {
        text.erase(dot);
    }
    // Called for its refusal only: with 2 as both bounds there is a single value that can come
    // back, so the result is dropped and 2 is stored below. It goes straight to the parser and not
    // through _numberOf, so the leadingNumbers_ mode does not apply to this key.
    KivCLINumberText::key(key, text.c_str(), 2, 2, "not a protocol version this program speaks (2)");
    if (property) {
        property->setValue(2);
    } else {
        property.reset(KivCLIUIntegerProperty::createInstance(key, uint32_t{2}, false));
    }
}

// One guard for each property, shared by the code that reads it. __LINE__ is taken here, on the
// guard's own line, so each guard hands a different number to _checkProperty and the number
// identifies the property concerned.
void KivCLIClientConfigurationProperties::_checkRequireServerCertificateSecurity() const { _checkProperty(requireServerCertificateSecurity_, __LINE__); }

// The getters all follow this order: guard first, then the dereference. The guard has to stop the
// call when the property is empty, because the next line goes through the pointer without looking
// at it again.
bool KivCLIClientConfigurationProperties::isRequireServerCertificateSecurity() const {
    _checkRequireServerCertificateSecurity();
    return requireServerCertificateSecurity_->getValue();
}

// The setters named _update are the path from a configuration key to its property; each one picks
// the rule that fits its key. This one takes the strict rule, so a misspelt word throws and the
// server certificate requirement keeps its former value.
void KivCLIClientConfigurationProperties::_updateRequireServerCertificateSecurity(const std::string& key, const char** values) {
    _setStrictYesNo(requireServerCertificateSecurity_, key, values);
}

void KivCLIClientConfigurationProperties::_checkRejectFallbackServerCertificateSecurity() const { _checkProperty(rejectFallbackServerCertificateSecurity_, __LINE__); }

bool KivCLIClientConfigurationProperties::isRejectFallbackServerCertificateSecurity() const {
    _checkRejectFallbackServerCertificateSecurity();
    return rejectFallbackServerCertificateSecurity_->getValue();
}

// Strict for the same reason as the setter above: a word that is neither yes nor no must not count
// as an answer for a check that is on by default.
void KivCLIClientConfigurationProperties::_updateRejectFallbackServerCertificateSecurity(const std::string& key, const char** values) {
    _setStrictYesNo(rejectFallbackServerCertificateSecurity_, key, values);
}

void KivCLIClientConfigurationProperties::_checkIgnoreCertificateCNInvalid() const { _checkProperty(ignoreCertificateCNInvalid_, __LINE__); }

bool KivCLIClientConfigurationProperties::isIgnoreCertificateCNInvalid() const {
    _checkIgnoreCertificateCNInvalid();
    return ignoreCertificateCNInvalid_->getValue();
}

// Uses the ordinary yes/no rule, in which parseYesNo alone judges the word. The property starts as
// no, so an untouched configuration does not ignore a wrong common name.
void KivCLIClientConfigurationProperties::_updateIgnoreCertificateCNInvalid(const std::string& key, const char** values) {
    _setYesNo(ignoreCertificateCNInvalid_, key, values);
}

void KivCLIClientConfigurationProperties::_checkIgnoreCertificateDateInvalid() const { _checkProperty(ignoreCertificateDateInvalid_, __LINE__); }

bool KivCLIClientConfigurationProperties::isIgnoreCertificateDateInvalid() const {
    _checkIgnoreCertificateDateInvalid();
    return ignoreCertificateDateInvalid_->getValue();
}

void KivCLIClientConfigurationProperties::_updateIgnoreCertificateDateInvalid(const std::string& key, const char** values) {
    _setYesNo(ignoreCertificateDateInvalid_, key, values);
}

void KivCLIClientConfigurationProperties::_checkIgnoreUnknownCA() const { _checkProperty(ignoreUnknownCA_, __LINE__); }

bool KivCLIClientConfigurationProperties::isIgnoreUnknownCA() const {
    _checkIgnoreUnknownCA();
    return ignoreUnknownCA_->getValue();
}

// Changes only the property for the main connection; the WSS keys further down have a property and
// setter of their own, so setting one does not move the other.
void KivCLIClientConfigurationProperties::_updateIgnoreUnknownCA(const std::string& key, const char** values) {
    _setYesNo(ignoreUnknownCA_, key, values);
}

void KivCLIClientConfigurationProperties::_checkIgnoreRevocation() const { _checkProperty(ignoreRevocation_, __LINE__); }

bool KivCLIClientConfigurationProperties::isIgnoreRevocation() const {
    _checkIgnoreRevocation();
    return ignoreRevocation_->getValue();
}

void KivCLIClientConfigurationProperties::_updateIgnoreRevocation(const std::string& key, const char** values) {
    _setYesNo(ignoreRevocation_, key, values);
}

// The constructor leaves this property empty, so here the guard can really meet a missing value.
// The same holds for the CA path and for the revocation file and path below.
void KivCLIClientConfigurationProperties::_checkCACertificateFile() const { _checkProperty(caCertificateFile_, __LINE__); }

// Hands out the property's text by reference without copying it. A caller that keeps it across a
// later update of the key, or beyond the life of this object, should take a copy.
const std::string& KivCLIClientConfigurationProperties::getCACertificateFile() const {
    _checkCACertificateFile();
    return caCertificateFile_->getValue();
}

// The first value creates the property inside _setText, and later ones update it. From the first
// accepted value on, the getter passes its guard.
void KivCLIClientConfigurationProperties::_updateCACertificateFile(const std::string& key, const char** values) {
    _setText(caCertificateFile_, key, values);
}

void KivCLIClientConfigurationProperties::_checkCACertificatePath() const { _checkProperty(caCertificatePath_, __LINE__); }

const std::string& KivCLIClientConfigurationProperties::getCACertificatePath() const {
    _checkCACertificatePath();
    return caCertificatePath_->getValue();
}

void KivCLIClientConfigurationProperties::_updateCACertificatePath(const std::string& key, const char** values) {
    _setText(caCertificatePath_, key, values);
}

void KivCLIClientConfigurationProperties::_checkCARevocationFile() const { _checkProperty(caRevocationFile_, __LINE__); }

const std::string& KivCLIClientConfigurationProperties::getCARevocationFile() const {
    _checkCARevocationFile();
    return caRevocationFile_->getValue();
}

void KivCLIClientConfigurationProperties::_updateCARevocationFile(const std::string& key, const char** values) {
    _setText(caRevocationFile_, key, values);
}

void KivCLIClientConfigurationProperties::_checkCARevocationPath() const { _checkProperty(caRevocationPath_, __LINE__); }

const std::string& KivCLIClientConfigurationProperties::getCARevocationPath() const {
    _checkCARevocationPath();
    return caRevocationPath_->getValue();
}

void KivCLIClientConfigurationProperties::_updateCARevocationPath(const std::string& key, const char** values) {
    _setText(caRevocationPath_, key, values);
}

void KivCLIClientConfigurationProperties::_checkOCSPRevocationEnabled() const { _checkProperty(ocspRevocationEnabled_, __LINE__); }

bool KivCLIClientConfigurationProperties::isOCSPRevocationEnabled() const {
    _checkOCSPRevocationEnabled();
    return ocspRevocationEnabled_->getValue();
}

// The third key under the strict rule: revocation checking through OCSP starts as yes, and it
// takes a plainly written no to turn it off.
void KivCLIClientConfigurationProperties::_updateOCSPRevocationEnabled(const std::string& key, const char** values) {
    _setStrictYesNo(ocspRevocationEnabled_, key, values);
}

void KivCLIClientConfigurationProperties::_checkLocalPasswordAuthentication() const { _checkProperty(localPasswordAuthentication_, __LINE__); }

bool KivCLIClientConfigurationProperties::isLocalPasswordAuthentication() const {
    _checkLocalPasswordAuthentication();
    return localPasswordAuthentication_->getValue();
}

void KivCLIClientConfigurationProperties::_updateLocalPasswordAuthentication(const std::string& key, const char** values) {
    _setYesNo(localPasswordAuthentication_, key, values);
}

// The authentication switches are separate properties, each on by default; turning one off leaves
// the others as they are. How they work together is not settled by these getters.
void KivCLIClientConfigurationProperties::_checkPAMAuthentication() const { _checkProperty(pamAuthentication_, __LINE__); }

bool KivCLIClientConfigurationProperties::isPAMAuthentication() const {
    _checkPAMAuthentication();
    return pamAuthentication_->getValue();
}

void KivCLIClientConfigurationProperties::_updatePAMAuthentication(const std::string& key, const char** values) {
    _setYesNo(pamAuthentication_, key, values);
}

void KivCLIClientConfigurationProperties::_checkPubkeyAuthentication() const { _checkProperty(pubkeyAuthentication_, __LINE__); }

bool KivCLIClientConfigurationProperties::isPubkeyAuthentication() const {
    _checkPubkeyAuthentication();
    return pubkeyAuthentication_->getValue();
}

void KivCLIClientConfigurationProperties::_updatePubkeyAuthentication(const std::string& key, const char** values) {
    _setYesNo(pubkeyAuthentication_, key, values);
}

void KivCLIClientConfigurationProperties::_checkWinLogonUserAuthentication() const { _checkProperty(winLogonUserAuthentication_, __LINE__); }

bool KivCLIClientConfigurationProperties::isWinLogonUserAuthentication() const {
    _checkWinLogonUserAuthentication();
    return winLogonUserAuthentication_->getValue();
}

void KivCLIClientConfigurationProperties::_updateWinLogonUserAuthentication(const std::string& key, const char** values) {
    _setYesNo(winLogonUserAuthentication_, key, values);
}

void KivCLIClientConfigurationProperties::_checkLocalHashedAccessAuthentication() const { _checkProperty(localHashedAccessAuthentication_, __LINE__); }

bool KivCLIClientConfigurationProperties::getLocalHashedAccessAuthentication() const {
    _checkLocalHashedAccessAuthentication();
    return localHashedAccessAuthentication_->getValue();
}

void KivCLIClientConfigurationProperties::_updateLocalHashedAccessAuthentication(const std::string& key, const char** values) {
    _setYesNo(localHashedAccessAuthentication_, key, values);
}

void KivCLIClientConfigurationProperties::_checkPubkeyAuthenticationPrior() const { _checkProperty(pubkeyAuthenticationPrior_, __LINE__); }

bool KivCLIClientConfigurationProperties::isPubkeyAuthenticationPrior() const {
    _checkPubkeyAuthenticationPrior();
    return pubkeyAuthenticationPrior_->getValue();
}

void KivCLIClientConfigurationProperties::_updatePubkeyAuthenticationPrior(const std::string& key, const char** values) {
    _setYesNo(pubkeyAuthenticationPrior_, key, values);
}

void KivCLIClientConfigurationProperties::_checkNumberOfPasswordPrompts() const { _checkProperty(numberOfPasswordPrompts_, __LINE__); }

// The setter admits the whole signed 32-bit range, so 0 and negative numbers can come back from
// here. A caller that counts prompts down must not take a positive number for granted.
int32_t KivCLIClientConfigurationProperties::getNumberOfPasswordPrompts() const {
    _checkNumberOfPasswordPrompts();
    return numberOfPasswordPrompts_->getValue();
}

// The key has no range of its own: "-5" is stored as it is, "2147483648" throws the illegal
// argument exception, and more than one value is refused by the count.
void KivCLIClientConfigurationProperties::_updateNumberOfPasswordPrompts(const std::string& key, const char** values) {
    _setInteger(numberOfPasswordPrompts_, key, values);
}

void KivCLIClientConfigurationProperties::_checkPrivateKeySearchDir() const { _checkProperty(privateKeySearchDir_, __LINE__); }

// Has no default in the constructor, so it must not be called on an untouched configuration unless
// the caller is ready for the guard to object. The dump shows such a key as "-" with the standard
// directory in brackets.
const std::string& KivCLIClientConfigurationProperties::getPrivateKeySearchDir() const {
    _checkPrivateKeySearchDir();
    return privateKeySearchDir_->getValue();
}

void KivCLIClientConfigurationProperties::_updatePrivateKeySearchDir(const std::string& key, const char** values) {
    _setText(privateKeySearchDir_, key, values);
}

void KivCLIClientConfigurationProperties::_checkDisableDataIntegrityChecking() const { _checkProperty(disableDataIntegrityChecking_, __LINE__); }

bool KivCLIClientConfigurationProperties::isDisableDataIntegrityChecking() const {
    _checkDisableDataIntegrityChecking();
    return disableDataIntegrityChecking_->getValue();
}

void KivCLIClientConfigurationProperties::_updateDisableDataIntegrityChecking(const std::string& key, const char** values) {
    _setYesNo(disableDataIntegrityChecking_, key, values);
}

void KivCLIClientConfigurationProperties::_checkAcceptDataIntegrityCheckingOnRejection() const { _checkProperty(acceptDataIntegrityCheckingOnRejection_, __LINE__); }

bool KivCLIClientConfigurationProperties::isAcceptDataIntegrityCheckingOnRejection() const {
    _checkAcceptDataIntegrityCheckingOnRejection();
    return acceptDataIntegrityCheckingOnRejection_->getValue();
}

void KivCLIClientConfigurationProperties::_updateAcceptDataIntegrityCheckingOnRejection(const std::string& key, const char** values) {
    _setYesNo(acceptDataIntegrityCheckingOnRejection_, key, values);
}

void KivCLIClientConfigurationProperties::_checkHostEncoding() const { _checkProperty(hostEncoding_, __LINE__); }

const std::string& KivCLIClientConfigurationProperties::getHostEncoding() const {
    _checkHostEncoding();
    return hostEncoding_->getValue();
}

// The name is stored without being compared with a list of known encodings, so a misspelt one is
// accepted at this point. Unlike TransportCharEncoding this is a single text: a second line
// replaces the first instead of adding to it.
void KivCLIClientConfigurationProperties::_updateHostEncoding(const std::string& key, const char** values) {
    _setText(hostEncoding_, key, values);
}

void KivCLIClientConfigurationProperties::_checkCompressLevel() const { _checkProperty(compressLevel_, __LINE__); }

int32_t KivCLIClientConfigurationProperties::getCompressLevel() const {
    _checkCompressLevel();
    return compressLevel_->getValue();
}

// Has a setter rule of its own because of its narrow range; the plain integer rule would let 10
// through.
void KivCLIClientConfigurationProperties::_updateCompressLevel(const std::string& key, const char** values) {
    _setCompressLevel(compressLevel_, key, values);
}

void KivCLIClientConfigurationProperties::_checkHeaderCompress() const { _checkProperty(headerCompress_, __LINE__); }

bool KivCLIClientConfigurationProperties::isHeaderCompress() const {
    _checkHeaderCompress();
    return headerCompress_->getValue();
}

void KivCLIClientConfigurationProperties::_updateHeaderCompress(const std::string& key, const char** values) {
    _setYesNo(headerCompress_, key, values);
}

void KivCLIClientConfigurationProperties::_checkContentCompress() const { _checkProperty(contentCompress_, __LINE__); }

bool KivCLIClientConfigurationProperties::isContentCompress() const {
    _checkContentCompress();
    return contentCompress_->getValue();
}

void KivCLIClientConfigurationProperties::_updateContentCompress(const std::string& key, const char** values) {
    _setYesNo(contentCompress_, key, values);
}

void KivCLIClientConfigurationProperties::_checkMaxConcurrentThread() const { _checkProperty(maxConcurrentThread_, __LINE__); }

uint64_t KivCLIClientConfigurationProperties::getMaxConcurrentThread() const {
    _checkMaxConcurrentThread();
    return maxConcurrentThread_->getValue();
}

// A count, so units are not meant here, and 0, the default, can be set again explicitly. "-1" is
// stored as 18446744073709551615.
void KivCLIClientConfigurationProperties::_updateMaxConcurrentThread(const std::string& key, const char** values) {
    _setCount(maxConcurrentThread_, key, values);
}

void KivCLIClientConfigurationProperties::_checkMaxReceiveFileSize() const { _checkProperty(maxReceiveFileSize_, __LINE__); }

uint64_t KivCLIClientConfigurationProperties::getMaxReceiveFileSize() const {
    _checkMaxReceiveFileSize();
    return maxReceiveFileSize_->getValue();
}

// Zero is refused, so 0 cannot be used to mean "no limit"; the state without a limit is the
// default from the constructor. "1G" is stored as 1073741824 and printed as that number.
void KivCLIClientConfigurationProperties::_updateMaxReceiveFileSize(const std::string& key, const char** values) {
    _setSize(maxReceiveFileSize_, key, values, false, UINT64_MAX);
}

void KivCLIClientConfigurationProperties::_checkMaxSendFileSize() const { _checkProperty(maxSendFileSize_, __LINE__); }

uint64_t KivCLIClientConfigurationProperties::getMaxSendFileSize() const {
    _checkMaxSendFileSize();
    return maxSendFileSize_->getValue();
}

void KivCLIClientConfigurationProperties::_updateMaxSendFileSize(const std::string& key, const char** values) {
    _setSize(maxSendFileSize_, key, values, false, UINT64_MAX);
}

void KivCLIClientConfigurationProperties::_checkMaxRequestFileEntryAtOnce() const { _checkProperty(maxRequestFileEntryAtOnce_, __LINE__); }

uint64_t KivCLIClientConfigurationProperties::getMaxRequestFileEntryAtOnce() const {
    _checkMaxRequestFileEntryAtOnce();
    return maxRequestFileEntryAtOnce_->getValue();
}

// Read by the count rule, where "0" is a valid answer, in contrast to the size keys around it.
void KivCLIClientConfigurationProperties::_updateMaxRequestFileEntryAtOnce(const std::string& key, const char** values) {
    _setCount(maxRequestFileEntryAtOnce_, key, values);
}

void KivCLIClientConfigurationProperties::_checkMaxBufferSize() const { _checkProperty(maxBufferSize_, __LINE__); }

uint64_t KivCLIClientConfigurationProperties::getMaxBufferSize() const {
    _checkMaxBufferSize();
    return maxBufferSize_->getValue();
}

// Accepts a unit, so the default could be written as "1G", which is 1073741824. The upper bound is
// that of the type; whether so much memory can be had is not looked at here.
void KivCLIClientConfigurationProperties::_updateMaxBufferSize(const std::string& key, const char** values) {
    _setSize(maxBufferSize_, key, values, false, UINT64_MAX);
}

void KivCLIClientConfigurationProperties::_checkMaxReceiveRate() const { _checkProperty(maxReceiveRate_, __LINE__); }

// Returns the stored unit, not the printed one. The default comes back as 12500000000 even though
// the dump line for this key reads 100000000000.
uint64_t KivCLIClientConfigurationProperties::getMaxReceiveRate() const {
    _checkMaxReceiveRate();
    return maxReceiveRate_->getValue();
}

void KivCLIClientConfigurationProperties::_updateMaxReceiveRate(const std::string& key, const char** values) {
    _setSize(maxReceiveRate_, key, values, false, UINT64_MAX);
}

void KivCLIClientConfigurationProperties::_checkMaxSendRate() const { _checkProperty(maxSendRate_, __LINE__); }

uint64_t KivCLIClientConfigurationProperties::getMaxSendRate() const {
    _checkMaxSendRate();
    return maxSendRate_->getValue();
}

// Takes any size from 1 up to the largest 64-bit number. Multiplying the result by 8 can overflow:
// "4E" is 4611686018427387904, which is 2 to the power of 62, and eight times that is 2 to the
// power of 65. Convert with a wider type, or as text.
void KivCLIClientConfigurationProperties::_updateMaxSendRate(const std::string& key, const char** values) {
    _setSize(maxSendRate_, key, values, false, UINT64_MAX);
}

void KivCLIClientConfigurationProperties::_checkMaxConnectionReceiveRate() const { _checkProperty(maxConnectionReceiveRate_, __LINE__); }

uint64_t KivCLIClientConfigurationProperties::getMaxConnectionReceiveRate() const {
    _checkMaxConnectionReceiveRate();
    return maxConnectionReceiveRate_->getValue();
}

// The rates per connection are stored apart from the overall rates, and this setter does not
// compare the two; a connection rate above MaxReceiveRate is accepted as it is.
void KivCLIClientConfigurationProperties::_updateMaxConnectionReceiveRate(const std::string& key, const char** values) {
    _setSize(maxConnectionReceiveRate_, key, values, false, UINT64_MAX);
}

void KivCLIClientConfigurationProperties::_checkMaxConnectionSendRate() const { _checkProperty(maxConnectionSendRate_, __LINE__); }

uint64_t KivCLIClientConfigurationProperties::getMaxConnectionSendRate() const {
    _checkMaxConnectionSendRate();
    return maxConnectionSendRate_->getValue();
}

void KivCLIClientConfigurationProperties::_updateMaxConnectionSendRate(const std::string& key, const char** values) {
    _setSize(maxConnectionSendRate_, key, values, false, UINT64_MAX);
}

void KivCLIClientConfigurationProperties::_checkInitHeaderBlockSize() const { _checkProperty(initHeaderBlockSize_, __LINE__); }

uint64_t KivCLIClientConfigurationProperties::getInitHeaderBlockSize() const {
    _checkInitHeaderBlockSize();
    return initHeaderBlockSize_->getValue();
}

// Does not compare the size with MaxHeaderBlockSize. A file may raise the initial size on one line
// and the maximum on a later one, and a check here would refuse the first line although the whole
// is consistent. The comparison therefore belongs to validation: 51201 is stored here and reported
// there.
void KivCLIClientConfigurationProperties::_updateInitHeaderBlockSize(const std::string& key, const char** values) {
    _setSize(initHeaderBlockSize_, key, values, false, UINT64_MAX);
}

void KivCLIClientConfigurationProperties::_checkInitContentBlockSize() const { _checkProperty(initContentBlockSize_, __LINE__); }

uint64_t KivCLIClientConfigurationProperties::getInitContentBlockSize() const {
    _checkInitContentBlockSize();
    return initContentBlockSize_->getValue();
}

// The same split applies to the content pair: "2M" is accepted and stored as 2097152, and only
// validation holds it against the maximum, by default 1048576.
void KivCLIClientConfigurationProperties::_updateInitContentBlockSize(const std::string& key, const char** values) {
    _setSize(initContentBlockSize_, key, values, false, UINT64_MAX);
}

void KivCLIClientConfigurationProperties::_checkMaxHeaderBlockSize() const { _checkProperty(maxHeaderBlockSize_, __LINE__); }

uint64_t KivCLIClientConfigurationProperties::getMaxHeaderBlockSize() const {
    _checkMaxHeaderBlockSize();
    return maxHeaderBlockSize_->getValue();
}

void KivCLIClientConfigurationProperties::_updateMaxHeaderBlockSize(const std::string& key, const char** values) {
    _setSize(maxHeaderBlockSize_, key, values, false, UINT64_MAX);
}

void KivCLIClientConfigurationProperties::_checkMaxContentBlockSize() const { _checkProperty(maxContentBlockSize_, __LINE__); }

uint64_t KivCLIClientConfigurationProperties::getMaxContentBlockSize() const {
    _checkMaxContentBlockSize();
    return maxContentBlockSize_->getValue();
}

// Raising the maximum after a conflict has been reported changes the stored number but does not
// withdraw the error; to avoid the report, both keys have to agree by the time validation runs.
void KivCLIClientConfigurationProperties::_updateMaxContentBlockSize(const std::string& key, const char** values) {
    _setSize(maxContentBlockSize_, key, values, false, UINT64_MAX);
}

void KivCLIClientConfigurationProperties::_checkFileLock() const { _checkProperty(fileLock_, __LINE__); }

bool KivCLIClientConfigurationProperties::isFileLock() const {
    _checkFileLock();
    return fileLock_->getValue();
}

// An ordinary switch that starts as no. The retry count and interval below are stored whether or
// not locking is on.
void KivCLIClientConfigurationProperties::_updateFileLock(const std::string& key, const char** values) {
    _setYesNo(fileLock_, key, values);
}

void KivCLIClientConfigurationProperties::_checkFileLockRetries() const { _checkProperty(fileLockRetries_, __LINE__); }

uint32_t KivCLIClientConfigurationProperties::getFileLockRetries() const {
    _checkFileLockRetries();
    return fileLockRetries_->getValue();
}

// "-1" is accepted and read back as 4294967295, the largest 32-bit count. 0 is the default and may
// also be written out.
void KivCLIClientConfigurationProperties::_updateFileLockRetries(const std::string& key, const char** values) {
    _setUInteger(fileLockRetries_, key, values);
}

void KivCLIClientConfigurationProperties::_checkFileLockRetryInterval() const { _checkProperty(fileLockRetryInterval_, __LINE__); }

// The dump prints this number with "sec" behind it, under the name FileLockTrialInterval, so 3
// appears as "3 sec". The getter returns the bare number without a unit.
uint32_t KivCLIClientConfigurationProperties::getFileLockRetryInterval() const {
    _checkFileLockRetryInterval();
    return fileLockRetryInterval_->getValue();
}

void KivCLIClientConfigurationProperties::_updateFileLockRetryInterval(const std::string& key, const char** values) {
    _setUInteger(fileLockRetryInterval_, key, values);
}

void KivCLIClientConfigurationProperties::_checkTransportTimeout() const { _checkProperty(transportTimeout_, __LINE__); }

uint32_t KivCLIClientConfigurationProperties::getTransportTimeout() const {
    _checkTransportTimeout();
    return transportTimeout_->getValue();
}

// Zero and -1 both pass. The latter becomes 4294967295, so code that multiplies the timeout, for
// instance to get milliseconds, needs more than 32 bits.
void KivCLIClientConfigurationProperties::_updateTransportTimeout(const std::string& key, const char** values) {
    _setUInteger(transportTimeout_, key, values);
}

void KivCLIClientConfigurationProperties::_checkKivOutTimestamp() const { _checkProperty(kivOutTimestamp_, __LINE__); }

bool KivCLIClientConfigurationProperties::getKivOutTimestamp() const {
    _checkKivOutTimestamp();
    return kivOutTimestamp_->getValue();
}

void KivCLIClientConfigurationProperties::_updateKivOutTimestamp(const std::string& key, const char** values) {
    _setYesNo(kivOutTimestamp_, key, values);
}

void KivCLIClientConfigurationProperties::_checkApplicationStatLogSecurityEx() const { _checkProperty(applicationStatLogSecurityEx_, __LINE__); }

bool KivCLIClientConfigurationProperties::isApplicationStatLogSecurityEx() const {
    _checkApplicationStatLogSecurityEx();
    return applicationStatLogSecurityEx_->getValue();
}

void KivCLIClientConfigurationProperties::_updateApplicationStatLogSecurityEx(const std::string& key, const char** values) {
    _setYesNo(applicationStatLogSecurityEx_, key, values);
}

void KivCLIClientConfigurationProperties::_checkUdpTransportExtensionBufferSize() const { _checkProperty(udpTransportExtensionBufferSize_, __LINE__); }

// Must stay 64 bits wide: the default of 2147483648 does not fit a signed 32-bit number, and
// narrowing it to int32_t would make it negative.
uint64_t KivCLIClientConfigurationProperties::getUdpTransportExtensionBufferSize() const {
    _checkUdpTransportExtensionBufferSize();
    return udpTransportExtensionBufferSize_->getValue();
}

void KivCLIClientConfigurationProperties::_updateUdpTransportExtensionBufferSize(const std::string& key, const char** values) {
    _setSize(udpTransportExtensionBufferSize_, key, values, false, UINT64_MAX);
}

void KivCLIClientConfigurationProperties::_checkUdpTransportTargetThroughput() const { _checkProperty(udpTransportTargetThroughput_, __LINE__); }

uint64_t KivCLIClientConfigurationProperties::getUdpTransportTargetThroughput() const {
    _checkUdpTransportTargetThroughput();
    return udpTransportTargetThroughput_->getValue();
}

void KivCLIClientConfigurationProperties::_checkTcpTransportCongestionControl() const { _checkProperty(tcpTransportCongestionControl_, __LINE__); }

const std::string& KivCLIClientConfigurationProperties::getTcpTransportCongestionControl() const {
    _checkTcpTransportCongestionControl();
    return tcpTransportCongestionControl_->getValue();
}

void KivCLIClientConfigurationProperties::_checkTcpTransportSocketSendBuffer() const { _checkProperty(tcpTransportSocketSendBuffer_, __LINE__); }

uint64_t KivCLIClientConfigurationProperties::getTcpTransportSocketSendBuffer() const {
    _checkTcpTransportSocketSendBuffer();
    return tcpTransportSocketSendBuffer_->getValue();
}

// The one 64-bit size here for which zero is allowed, which matches its default of 0. Only a text
// made of zeros counts: "0" is stored, while an empty text is refused by sizeOf before the zero
// rule is reached.
void KivCLIClientConfigurationProperties::_updateTcpTransportSocketSendBuffer(const std::string& key, const char** values) {
    _setSize(tcpTransportSocketSendBuffer_, key, values, true, UINT64_MAX);
}

void KivCLIClientConfigurationProperties::_checkWSSIgnoreCertificateCNInvalid() const { _checkProperty(wssIgnoreCertificateCNInvalid_, __LINE__); }

// The public names spell out WebSocketSecure, while the members, guards and setters say WSS; the
// two forms refer to the same properties. Search for both when changing one of them.
bool KivCLIClientConfigurationProperties::isWebSocketSecureIgnoreCertificateCNInvalid() const {
    _checkWSSIgnoreCertificateCNInvalid();
    return wssIgnoreCertificateCNInvalid_->getValue();
}

void KivCLIClientConfigurationProperties::_updateWSSIgnoreCertificateCNInvalid(const std::string& key, const char** values) {
    _setYesNo(wssIgnoreCertificateCNInvalid_, key, values);
}

void KivCLIClientConfigurationProperties::_checkWSSIgnoreCertificateDateInvalid() const { _checkProperty(wssIgnoreCertificateDateInvalid_, __LINE__); }

bool KivCLIClientConfigurationProperties::isWebSocketSecureIgnoreCertificateDateInvalid() const {
    _checkWSSIgnoreCertificateDateInvalid();
    return wssIgnoreCertificateDateInvalid_->getValue();
}

void KivCLIClientConfigurationProperties::_updateWSSIgnoreCertificateDateInvalid(const std::string& key, const char** values) {
    _setYesNo(wssIgnoreCertificateDateInvalid_, key, values);
}

void KivCLIClientConfigurationProperties::_checkWSSIgnoreUnknownCA() const { _checkProperty(wssIgnoreUnknownCA_, __LINE__); }

bool KivCLIClientConfigurationProperties::isWebSocketSecureIgnoreUnknownCA() const {
    _checkWSSIgnoreUnknownCA();
    return wssIgnoreUnknownCA_->getValue();
}

// Kept apart from ignoreUnknownCA_: an answer given for the main connection is not carried over to
// the WebSocket one, and each has to be set by its own key.
void KivCLIClientConfigurationProperties::_updateWSSIgnoreUnknownCA(const std::string& key, const char** values) {
    _setYesNo(wssIgnoreUnknownCA_, key, values);
}

void KivCLIClientConfigurationProperties::_checkWSSIgnoreRevocation() const { _checkProperty(wssIgnoreRevocation_, __LINE__); }

bool KivCLIClientConfigurationProperties::isWebSocketSecureIgnoreRevocation() const {
    _checkWSSIgnoreRevocation();
    return wssIgnoreRevocation_->getValue();
}

void KivCLIClientConfigurationProperties::_updateWSSIgnoreRevocation(const std::string& key, const char** values) {
    _setYesNo(wssIgnoreRevocation_, key, values);
}

void KivCLIClientConfigurationProperties::_checkWSSCACertificateFile() const { _checkProperty(wssCACertificateFile_, __LINE__); }

// Has no default, as with the CA file of the main connection, and there is no falling back to that
// file here: if only the other key was set, this guard still finds its property empty.
const std::string& KivCLIClientConfigurationProperties::getWebSocketSecureCACertificateFile() const {
    _checkWSSCACertificateFile();
    return wssCACertificateFile_->getValue();
}

void KivCLIClientConfigurationProperties::_updateWSSCACertificateFile(const std::string& key, const char** values) {
    _setText(wssCACertificateFile_, key, values);
}

void KivCLIClientConfigurationProperties::_checkWSSOptions() const { _checkProperty(wssOptions_, __LINE__); }

const std::string& KivCLIClientConfigurationProperties::getWebSocketSecureOptions() const {
    _checkWSSOptions();
    return wssOptions_->getValue();
}

// Takes a single value, so several options have to arrive as one text; two separate values are
// refused by the count check in _setText.
void KivCLIClientConfigurationProperties::_updateWSSOptions(const std::string& key, const char** values) {
    _setText(wssOptions_, key, values);
}

void KivCLIClientConfigurationProperties::_checkWSSCipherSuites() const { _checkProperty(wssCipherSuites_, __LINE__); }

const std::string& KivCLIClientConfigurationProperties::getWebSocketSecureCipherSuites() const {
    _checkWSSCipherSuites();
    return wssCipherSuites_->getValue();
}

void KivCLIClientConfigurationProperties::_updateWSSCipherSuites(const std::string& key, const char** values) {
    _setText(wssCipherSuites_, key, values);
}

// The cipher list and the cipher suites are two properties without defaults, so one may be set
// while the other is not. Code that reads both must be prepared for each guard separately.
void KivCLIClientConfigurationProperties::_checkWSSCipherList() const { _checkProperty(wssCipherList_, __LINE__); }

const std::string& KivCLIClientConfigurationProperties::getWebSocketSecureCipherList() const {
    _checkWSSCipherList();
    return wssCipherList_->getValue();
}

void KivCLIClientConfigurationProperties::_updateWSSCipherList(const std::string& key, const char** values) {
    _setText(wssCipherList_, key, values);
}

void KivCLIClientConfigurationProperties::_checkSecondaryChannelConcurrentStartInterval() const { _checkProperty(secondaryChannelConcurrentStartInterval_, __LINE__); }

uint32_t KivCLIClientConfigurationProperties::getSecondaryChannelConcurrentStartInterval() const {
    _checkSecondaryChannelConcurrentStartInterval();
    return secondaryChannelConcurrentStartInterval_->getValue();
}

// Follows the 32-bit count rule: 0 is allowed, and "-1" gives 4294967295, which for an interval is
// a very long wait and not an "off".
void KivCLIClientConfigurationProperties::_updateSecondaryChannelConcurrentStartInterval(const std::string& key, const char** values) {
    _setUInteger(secondaryChannelConcurrentStartInterval_, key, values);
}

void KivCLIClientConfigurationProperties::_checkDiskBenchmarkRunTime() const { _checkProperty(diskBenchmarkRunTime_, __LINE__); }

int KivCLIClientConfigurationProperties::getDiskBenchmarkRunTime() const {
    _checkDiskBenchmarkRunTime();
    return diskBenchmarkRunTime_->getValue();
}

void KivCLIClientConfigurationProperties::_checkDiskBenchmarkDirectory() const { _checkProperty(diskBenchmarkDirectory_, __LINE__); }

// The text getters of the disk benchmark return a copy, unlike those above that return a
// reference, so the result stays valid on its own whatever happens to this object.
std::string KivCLIClientConfigurationProperties::getDiskBenchmarkDirectory() const {
    _checkDiskBenchmarkDirectory();
    return diskBenchmarkDirectory_->getValue();
}

void KivCLIClientConfigurationProperties::_checkDiskBenchmarkPreAllocation() const { _checkProperty(diskBenchmarkPreAllocation_, __LINE__); }

std::string KivCLIClientConfigurationProperties::getDiskBenchmarkPreAllocation() const {
    _checkDiskBenchmarkPreAllocation();
    return diskBenchmarkPreAllocation_->getValue();
}

void KivCLIClientConfigurationProperties::_checkDiskBenchmarkPreAllocationSize() const { _checkProperty(diskBenchmarkPreAllocationSize_, __LINE__); }

// Signed, while the alignment size below is unsigned; comparing the two directly would convert a
// negative number into a huge one.
int64_t KivCLIClientConfigurationProperties::getDiskBenchmarkPreAllocationSize() const {
    _checkDiskBenchmarkPreAllocationSize();
    return diskBenchmarkPreAllocationSize_->getValue();
}

void KivCLIClientConfigurationProperties::_checkDiskBenchmarkDirectAlignmentSize() const { _checkProperty(diskBenchmarkDirectAlignmentSize_, __LINE__); }

uint64_t KivCLIClientConfigurationProperties::getDiskBenchmarkDirectAlignmentSize() const {
    _checkDiskBenchmarkDirectAlignmentSize();
    return diskBenchmarkDirectAlignmentSize_->getValue();
}

void KivCLIClientConfigurationProperties::_checkDiskBenchmarkDirectMalloc() const { _checkProperty(diskBenchmarkDirectMalloc_, __LINE__); }

std::string KivCLIClientConfigurationProperties::getDiskBenchmarkDirectMalloc() const {
    _checkDiskBenchmarkDirectMalloc();
    return diskBenchmarkDirectMalloc_->getValue();
}

void KivCLIClientConfigurationProperties::_checkDiskBenchmarkAsyncNoWait() const { _checkProperty(diskBenchmarkAsyncNoWait_, __LINE__); }

bool KivCLIClientConfigurationProperties::getDiskBenchmarkAsyncNoWait() const {
    _checkDiskBenchmarkAsyncNoWait();
    return diskBenchmarkAsyncNoWait_->getValue();
}

void KivCLIClientConfigurationProperties::_checkDiskBenchmarkAsyncMaxEvents() const { _checkProperty(diskBenchmarkAsyncMaxEvents_, __LINE__); }

int KivCLIClientConfigurationProperties::getDiskBenchmarkAsyncMaxEvents() const {
    _checkDiskBenchmarkAsyncMaxEvents();
    return diskBenchmarkAsyncMaxEvents_->getValue();
}

void KivCLIClientConfigurationProperties::_checkDiskBenchmarkAsyncMaxGetEvents() const { _checkProperty(diskBenchmarkAsyncMaxGetEvents_, __LINE__); }

int KivCLIClientConfigurationProperties::getDiskBenchmarkAsyncMaxGetEvents() const {
    _checkDiskBenchmarkAsyncMaxGetEvents();
    return diskBenchmarkAsyncMaxGetEvents_->getValue();
}

void KivCLIClientConfigurationProperties::_checkDiskBenchmarkAsyncGetEventsTimeout() const { _checkProperty(diskBenchmarkAsyncGetEventsTimeout_, __LINE__); }

// Signed 64 bits, with 0 as the default, so a caller has to decide what a negative number would
// mean before passing it on.
int64_t KivCLIClientConfigurationProperties::getDiskBenchmarkAsyncGetEventsTimeout() const {
    _checkDiskBenchmarkAsyncGetEventsTimeout();
    return diskBenchmarkAsyncGetEventsTimeout_->getValue();
}

void KivCLIClientConfigurationProperties::_checkDiskBenchmarkAsyncRequestPoolSize() const { _checkProperty(diskBenchmarkAsyncRequestPoolSize_, __LINE__); }

uint32_t KivCLIClientConfigurationProperties::getDiskBenchmarkAsyncRequestPoolSize() const {
    _checkDiskBenchmarkAsyncRequestPoolSize();
    return diskBenchmarkAsyncRequestPoolSize_->getValue();
}

void KivCLIClientConfigurationProperties::_checkDeepDiskBenchmarkFileSize() const { _checkProperty(deepDiskBenchmarkFileSize_, __LINE__); }

// Returns one number although the name is in the plural; the list of sizes in the deep benchmark
// is that of the blocks, read through getDeepDiskBenchmarkBlockSize.
int64_t KivCLIClientConfigurationProperties::getDeepDiskBenchmarkFileSizes() const {
    _checkDeepDiskBenchmarkFileSize();
    return deepDiskBenchmarkFileSize_->getValue();
}

void KivCLIClientConfigurationProperties::_checkDeepDiskBenchmarkFreeSpaceRequired() const { _checkProperty(deepDiskBenchmarkFreeSpaceRequired_, __LINE__); }

// Independent of the file size once set: the default is twice the default file size, but nothing
// here recomputes it when the other changes.
uint64_t KivCLIClientConfigurationProperties::getDeepDiskBenchmarkFreeSpaceRequired() const {
    _checkDeepDiskBenchmarkFreeSpaceRequired();
    return deepDiskBenchmarkFreeSpaceRequired_->getValue();
}

void KivCLIClientConfigurationProperties::_checkGetGrRMaxBufferSize() const { _checkProperty(getGrRMaxBufferSize_, __LINE__); }

uint32_t KivCLIClientConfigurationProperties::getGetGrRMaxBufferSize() const {
    _checkGetGrRMaxBufferSize();
    return getGrRMaxBufferSize_->getValue();
}

// The 32-bit property selects the second _setSize overload. "1M" is stored as 1048576, "0" is
// allowed, and "4G" is refused because it is one more than UINT32_MAX.
void KivCLIClientConfigurationProperties::_updateGetGrRMaxBufferSize(const std::string& key, const char** values) {
    _setSize(getGrRMaxBufferSize_, key, values, true, UINT32_MAX);
}

void KivCLIClientConfigurationProperties::_checkGetPwRMaxBufferSize() const { _checkProperty(getPwRMaxBufferSize_, __LINE__); }

uint32_t KivCLIClientConfigurationProperties::getGetPwRMaxBufferSize() const {
    _checkGetPwRMaxBufferSize();
    return getPwRMaxBufferSize_->getValue();
}

// Same bounds as the setter for the group buffer, but a separate property with a smaller default,
// so raising one leaves the other unchanged.
void KivCLIClientConfigurationProperties::_updateGetPwRMaxBufferSize(const std::string& key, const char** values) {
    _setSize(getPwRMaxBufferSize_, key, values, true, UINT32_MAX);
}

void KivCLIClientConfigurationProperties::_checkProtocolVersion() const { _checkProperty(protocolVersion_, __LINE__); }

// Gives the major number only. Whatever accepted form was configured, "2" or "2.4.0", the result
// is 2 and the rest of the version text is not kept.
uint32_t KivCLIClientConfigurationProperties::getProtocolVersion() const {
    _checkProtocolVersion();
    return protocolVersion_->getValue();
}

void KivCLIClientConfigurationProperties::_updateProtocolVersion(const std::string& key, const char** values) {
    _setProtocolVersion(protocolVersion_, key, values);
}

void KivCLIClientConfigurationProperties::_checkAssignThreadUDPTransport() const { _checkProperty(assignThreadUDPTransport_, __LINE__); }

bool KivCLIClientConfigurationProperties::isAssignThreadUDPTransport() const {
    _checkAssignThreadUDPTransport();
    return assignThreadUDPTransport_->getValue();
}

void KivCLIClientConfigurationProperties::_updateAssignThreadUDPTransport(const std::string& key, const char** values) {
    _setYesNo(assignThreadUDPTransport_, key, values);
}

void KivCLIClientConfigurationProperties::_checkUdpTransportPaceControl() const { _checkProperty(udpTransportPaceControl_, __LINE__); }

bool KivCLIClientConfigurationProperties::isUdpTransportPaceControl() const {
    _checkUdpTransportPaceControl();
    return udpTransportPaceControl_->getValue();
}

// Starts as yes, unlike the UDP thread switch above. The level 3 dump lists both only once they
// have left their defaults, so for this one it is "no" that makes the line appear.
void KivCLIClientConfigurationProperties::_updateUdpTransportPaceControl(const std::string& key, const char** values) {
    _setYesNo(udpTransportPaceControl_, key, values);
}

void KivCLIClientConfigurationProperties::_checkQwtpVerboseLog() const { _checkProperty(qwtpVerboseLog_, __LINE__); }

bool KivCLIClientConfigurationProperties::isQwtpVerboseLog() const {
    _checkQwtpVerboseLog();
    return qwtpVerboseLog_->getValue();
}

void KivCLIClientConfigurationProperties::_updateQwtpVerboseLog(const std::string& key, const char** values) {
    _setYesNo(qwtpVerboseLog_, key, values);
}

void KivCLIClientConfigurationProperties::_checkDisableRateControl() const { _checkProperty(disableRateControl_, __LINE__); }

bool KivCLIClientConfigurationProperties::isDisableRateControl() const {
    _checkDisableRateControl();
    return disableRateControl_->getValue();
}

void KivCLIClientConfigurationProperties::_checkDisableInternalPerformanceProfiling() const { _checkProperty(disableInternalPerformanceProfiling_, __LINE__); }

bool KivCLIClientConfigurationProperties::isDisableInternalPerformanceProfiling() const {
    _checkDisableInternalPerformanceProfiling();
    return disableInternalPerformanceProfiling_->getValue();
}

// Also a switch that the level 3 dump shows only when it was turned to yes; a missing line there
// means the default is in force, not that the key is unknown.
void KivCLIClientConfigurationProperties::_updateDisableInternalPerformanceProfiling(const std::string& key, const char** values) {
    _setYesNo(disableInternalPerformanceProfiling_, key, values);
}

void KivCLIClientConfigurationProperties::_checkChannelBondingFilterOutboundCapacity() const { _checkProperty(channelBondingFilterOutboundCapacity_, __LINE__); }

uint64_t KivCLIClientConfigurationProperties::getChannelBondingFilterOutboundCapacity() const {
    _checkChannelBondingFilterOutboundCapacity();
    return channelBondingFilterOutboundCapacity_->getValue();
}

// Zero is refused, so the filter capacity cannot be switched off through this key. "2G" gives
// 2147483648, the same as the default.
void KivCLIClientConfigurationProperties::_updateChannelBondingFilterOutboundCapacity(const std::string& key, const char** values) {
    _setSize(channelBondingFilterOutboundCapacity_, key, values, false, UINT64_MAX);
}

// The allowed words are not checked here; the property class receives the text on both paths and
// is the place to change when another word is to be accepted. Only the number of values is settled
// before it is called.
void KivCLIClientConfigurationProperties::_updateStrictHostKeyChecking(const std::string& key, const char** values) {
    const char* value = _singleValue(values);
    if (strictHostKeyChecking_) {
        strictHostKeyChecking_->update(value);
    } else {
        strictHostKeyChecking_.reset(KivCLIStrictHostKeyCheckingProperty::createInstance(key, value, false));
    }
}

// Creation takes no value for this class, so update runs in either case. Moving it into an else
// branch, as in the neighbouring setters, would lose the value whenever the property had just been
// created.
void KivCLIClientConfigurationProperties::_updatePrivateKeyFile(const std::string& key, const char** values) {
    const char* value = _singleValue(values);
    if (!privateKeyFile_) privateKeyFile_.reset(KivCLIIdentityFilesProperty::createInstance(key));
    privateKeyFile_->update(value);
}

// Passes the whole array, so a line may carry several methods or none, and _singleValue is not
// used. The first line creates the list and later ones add to it: PLAIN followed by AES128/CBC
// gives both, in that order. The constructor leaves the list empty for this reason; with defaults
// already in place, the first configured line would be added to them, and methods the user meant
// to exclude would stay acceptable.
void KivCLIClientConfigurationProperties::_updateAcceptableCryptMethod(const std::string& key, const char** values) {
    if (acceptableCryptMethod_) {
        acceptableCryptMethod_->addMethods(values);
    } else {
        acceptableCryptMethod_.reset(KivCLIAcceptableCryptMethodProperty::createInstance(key, values, false));
    }
}

// Also additive and without a default at construction, so a file that names only MD5 ends up with
// only MD5. This setter does not empty the list; starting afresh for another file means resetting
// the pointer before its first line.
void KivCLIClientConfigurationProperties::_updateAcceptableDigestMethod(const std::string& key, const char** values) {
    if (acceptableDigestMethod_) {
        acceptableDigestMethod_->addMethods(values);
    } else {
        acceptableDigestMethod_.reset(KivCLIAcceptableDigestMethodProperty::createInstance(key, values, false));
    }
}

// A line without any encoding still creates the property. It then counts as set although it holds
// no entry, and validation leaves it that way instead of filling in UTF8.
void KivCLIClientConfigurationProperties::_updateTransportCharEncoding(const std::string& key, const char** values) {
    if (transportCharEncoding_) {
        transportCharEncoding_->addEncodings(values);
    } else {
        transportCharEncoding_.reset(KivCLITransportCharEncodingProperty::createInstance(key, values, false));
    }
}

// The log keys take a sequence of words, so the values are put back into one text and the property
// class splits it by its own rules. For "DEBUG no FileSize 1M 2 /d" that text carries the level,
// the switch, the rotation and the path together, and no count of values is enforced here.
void KivCLIClientConfigurationProperties::_updateApplicationLog(const std::string& key, const char** values) {
    const std::string text = joined(values);
    if (applicationLog_) {
        applicationLog_->update(text);
    } else {
        applicationLog_.reset(KivCLIApplicationLogProperty::createInstance(key, text, false));
    }
}

// The same route as for the application log, but into a class whose text starts with yes or no and
// has no level in front, so the two texts are not interchangeable.
void KivCLIClientConfigurationProperties::_updateApplicationStatLog(const std::string& key, const char** values) {
    const std::string text = joined(values);
    if (applicationStatLog_) {
        applicationStatLog_->update(text);
    } else {
        applicationStatLog_.reset(KivCLIApplicationStatLogProperty::createInstance(key, text, false));
    }
}

// Starts as no, where the application statistics start as yes. A new text goes to update on the
// existing object, so whether parts left out of it keep their former setting is for that class to
// decide.
void KivCLIClientConfigurationProperties::_updateTransportStatLog(const std::string& key, const char** values) {
    const std::string text = joined(values);
    if (transportStatLog_) {
        transportStatLog_->update(text);
    } else {
        transportStatLog_.reset(KivCLITransportStatLogProperty::createInstance(key, text, false));
    }
}

// The guards for the properties with classes of their own stand together here, apart from their
// setters and getters. A new getter for such a property needs its guard called first, just as for
// the plain ones.
void KivCLIClientConfigurationProperties::_checkStrictHostKeyChecking() const {
    _checkProperty(strictHostKeyChecking_, __LINE__);
}
void KivCLIClientConfigurationProperties::_checkPrivateKeyFile() const { _checkProperty(privateKeyFile_, __LINE__); }
void KivCLIClientConfigurationProperties::_checkAcceptableCryptMethod() const {
    _checkProperty(acceptableCryptMethod_, __LINE__);
}
void KivCLIClientConfigurationProperties::_checkAcceptableDigestMethod() const {
    _checkProperty(acceptableDigestMethod_, __LINE__);
}
void KivCLIClientConfigurationProperties::_checkTransportCharEncoding() const {
    _checkProperty(transportCharEncoding_, __LINE__);
}
void KivCLIClientConfigurationProperties::_checkApplicationLog() const { _checkProperty(applicationLog_, __LINE__); }
void KivCLIClientConfigurationProperties::_checkApplicationStatLog() const {
    _checkProperty(applicationStatLog_, __LINE__);
}
void KivCLIClientConfigurationProperties::_checkTransportStatLog() const { _checkProperty(transportStatLog_, __LINE__); }
void KivCLIClientConfigurationProperties::_checkDeepDiskBenchmarkBlockSizes() const {
    _checkProperty(deepDiskBenchmarkBlockSizes_, __LINE__);
}

// Gives the configured word as text. For decisions, prefer the three questions below, which leave
// the comparison of the word to the property class and spare the caller from spelling it.
const std::string& KivCLIClientConfigurationProperties::getStrictHostKeyChecking() const {
    _checkStrictHostKeyChecking();
    return strictHostKeyChecking_->getValue();
}
bool KivCLIClientConfigurationProperties::isStrictHostKeyCheckingYes() const {
    _checkStrictHostKeyChecking();
    return strictHostKeyChecking_->isYes();
}
bool KivCLIClientConfigurationProperties::isStrictHostKeyCheckingNo() const {
    _checkStrictHostKeyChecking();
    return strictHostKeyChecking_->isNo();
}
bool KivCLIClientConfigurationProperties::isStrictHostKeyCheckingAsk() const {
    _checkStrictHostKeyChecking();
    return strictHostKeyChecking_->isAsk();
}

// Use this as the bound for getPrivateKeyFile. The number comes from the property class, not from
// a count of configured lines kept here.
size_t KivCLIClientConfigurationProperties::getNumberOfPrivateKeyFiles() const {
    _checkPrivateKeyFile();
    return privateKeyFile_->getNumberOfIdentityFiles();
}
// The index is passed on without a range check at this level; callers keep it below
// getNumberOfPrivateKeyFiles. The name comes back by value and can be kept.
std::string KivCLIClientConfigurationProperties::getPrivateKeyFile(size_t index) const {
    _checkPrivateKeyFile();
    return privateKeyFile_->getIdentityFile(index);
}

// An unset list is not a count of 0: the guard steps in first. Call this only after validation has
// filled in the defaults or a list was configured.
size_t KivCLIClientConfigurationProperties::getNumberOfAcceptableCryptMethods() const {
    _checkAcceptableCryptMethod();
    return acceptableCryptMethod_->getNumberOfMethods();
}
// The reference points into the list, and a later line for the same key adds to that list, which
// may move its entries. Take a copy if the name must outlive further reading of the configuration.
const std::string& KivCLIClientConfigurationProperties::getAcceptableCryptMethod(size_t index) const {
    _checkAcceptableCryptMethod();
    return acceptableCryptMethod_->getMethod(index);
}
// Guarded like the other two, so asking about a method before any list exists does not simply
// answer false. After validation, the question covers the default methods as well.
bool KivCLIClientConfigurationProperties::hasAcceptableCryptMethod(const std::string& name) const {
    _checkAcceptableCryptMethod();
    return acceptableCryptMethod_->hasMethod(name);
}

size_t KivCLIClientConfigurationProperties::getNumberOfAcceptableDigestMethods() const {
    _checkAcceptableDigestMethod();
    return acceptableDigestMethod_->getNumberOfMethods();
}
// Entries come in the order in which they were given, or in the order of the defaults, which is
// XXH3, SHA256, SHA160. Index 0 is the first of them.
const std::string& KivCLIClientConfigurationProperties::getAcceptableDigestMethod(size_t index) const {
    _checkAcceptableDigestMethod();
    return acceptableDigestMethod_->getMethod(index);
}
bool KivCLIClientConfigurationProperties::hasAcceptableDigestMethod(const std::string& name) const {
    _checkAcceptableDigestMethod();
    return acceptableDigestMethod_->hasMethod(name);
}

// Can return 0 with the property present, after a TransportCharEncoding line without values.
// Callers that take entry 0 have to check the count first.
size_t KivCLIClientConfigurationProperties::getNumberOfTransportCharEncodings() const {
    _checkTransportCharEncoding();
    return transportCharEncoding_->getNumberOfEncodings();
}
const std::string& KivCLIClientConfigurationProperties::getTransportCharEncoding(size_t index) const {
    _checkTransportCharEncoding();
    return transportCharEncoding_->getEncoding(index);
}

// The level as a number, while the next getter gives its name; both come from the same property
// and so change together when the key is updated.
int32_t KivCLIClientConfigurationProperties::getApplicationLogLevel() const {
    _checkApplicationLog();
    return applicationLog_->getLevel();
}
const std::string& KivCLIClientConfigurationProperties::getApplicationLogLevelAsString() const {
    _checkApplicationLog();
    return applicationLog_->getLevelAsString();
}
bool KivCLIClientConfigurationProperties::isApplicationLogEnabled() const {
    _checkApplicationLog();
    return applicationLog_->isEnabled();
}
// Rotation by size and rotation by date are asked separately, and the dump prints them separately
// too, as "size=" and "pattern=". Ask the matching question before using a rolling size, backup
// count or pattern.
bool KivCLIClientConfigurationProperties::isApplicationLogRollingInFileSize() const {
    _checkApplicationLog();
    return applicationLog_->isRollingInFileSize();
}
bool KivCLIClientConfigurationProperties::isApplicationLogRollingInDatePattern() const {
    _checkApplicationLog();
    return applicationLog_->isRollingInDatePattern();
}
// In bytes: "FileSize 1M 2" gives 1048576 here and 2 as the number of backups. Without rotation by
// size, the dump shows 0 for both.
int64_t KivCLIClientConfigurationProperties::getApplicationLogRollingFileSize() const {
    _checkApplicationLog();
    return applicationLog_->getRollingFileSize();
}
int32_t KivCLIClientConfigurationProperties::getApplicationLogRollingFileSizeNumberOfBackups() const {
    _checkApplicationLog();
    return applicationLog_->getRollingFileSizeNumberOfBackups();
}
const std::string& KivCLIClientConfigurationProperties::getApplicationLogRollingDatePattern() const {
    _checkApplicationLog();
    return applicationLog_->getRollingDatePattern();
}
// Returned by value, unlike the date pattern above. No path is part of the default text "INFO", so
// callers should be ready for a configuration that names none.
std::string KivCLIClientConfigurationProperties::getApplicationLogPath() const {
    _checkApplicationLog();
    return applicationLog_->getPath();
}

// Answers whether the log is switched on, although its name reads like the log itself. The
// rotation getters below answer even when it is off, as their guard asks only whether the property
// exists.
bool KivCLIClientConfigurationProperties::isApplicationStatLog() const {
    _checkApplicationStatLog();
    return applicationStatLog_->isEnabled();
}
bool KivCLIClientConfigurationProperties::isApplicationStatLogRollingInFileSize() const {
    _checkApplicationStatLog();
    return applicationStatLog_->isRollingInFileSize();
}
bool KivCLIClientConfigurationProperties::isApplicationStatLogRollingInDatePattern() const {
    _checkApplicationStatLog();
    return applicationStatLog_->isRollingInDatePattern();
}
int64_t KivCLIClientConfigurationProperties::getApplicationStatLogRollingFileSize() const {
    _checkApplicationStatLog();
    return applicationStatLog_->getRollingFileSize();
}
int32_t KivCLIClientConfigurationProperties::getApplicationStatLogRollingFileSizeNumberOfBackups() const {
    _checkApplicationStatLog();
    return applicationStatLog_->getRollingFileSizeNumberOfBackups();
}
const std::string& KivCLIClientConfigurationProperties::getApplicationStatLogRollingDatePattern() const {
    _checkApplicationStatLog();
    return applicationStatLog_->getRollingDatePattern();
}

// Reads its own property, so switching the application statistics on or off does not show here.
bool KivCLIClientConfigurationProperties::isTransportStatLog() const {
    _checkTransportStatLog();
    return transportStatLog_->isEnabled();
}
bool KivCLIClientConfigurationProperties::isTransportStatLogRollingInFileSize() const {
    _checkTransportStatLog();
    return transportStatLog_->isRollingInFileSize();
}
bool KivCLIClientConfigurationProperties::isTransportStatLogRollingInDatePattern() const {
    _checkTransportStatLog();
    return transportStatLog_->isRollingInDatePattern();
}
int64_t KivCLIClientConfigurationProperties::getTransportStatLogRollingFileSize() const {
    _checkTransportStatLog();
    return transportStatLog_->getRollingFileSize();
}
int32_t KivCLIClientConfigurationProperties::getTransportStatLogRollingFileSizeNumberOfBackups() const {
    _checkTransportStatLog();
    return transportStatLog_->getRollingFileSizeNumberOfBackups();
}
const std::string& KivCLIClientConfigurationProperties::getTransportStatLogRollingDatePattern() const {
    _checkTransportStatLog();
    return transportStatLog_->getRollingDatePattern();
}
// Asks hasAmountOfCache first and gives 0 when no amount was set, so the caller needs no second
// question. The price is that a configured amount of 0 and a missing one look the same from
// outside.
uint32_t KivCLIClientConfigurationProperties::getTransportStatLogAmountOfCache() const {
    _checkTransportStatLog();
    return transportStatLog_->hasAmountOfCache() ? transportStatLog_->getAmountOfCache() : 0;
}

// The constructor creates the block size list from the key alone, so the count is available
// without any configuration. It bounds the index of the next getter, which hands the index on
// unchecked.
size_t KivCLIClientConfigurationProperties::getNumberOfDeepDiskBenchmarkBlockSizes() const {
    _checkDeepDiskBenchmarkBlockSizes();
    return deepDiskBenchmarkBlockSizes_->getNumberOfBlockSizes();
}
uint64_t KivCLIClientConfigurationProperties::getDeepDiskBenchmarkBlockSize(size_t index) const {
    _checkDeepDiskBenchmarkBlockSizes();
    return deepDiskBenchmarkBlockSizes_->getBlockSize(index);
}
// Built by the same property that holds the block sizes, so the text and the sizes have one
// source; it is returned by value and does not follow later changes.
std::string KivCLIClientConfigurationProperties::getDeepDiskBenchmarkDescription() const {
    _checkDeepDiskBenchmarkBlockSizes();
    return deepDiskBenchmarkBlockSizes_->getDescription();
}

}  // namespace _kiv::_cli::_common::prop
