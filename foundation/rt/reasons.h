#pragma once

#include <cstdint>
#include <span>

// Every reason value of the system, defined once: the 16-bit code that travels in reset headers,
// error and abort bodies, ends a run and picks the program's failure line and exit code. Bit 15
// set is a failure; 0 is success. Classes keep their own names for these as aliases.
namespace _kiv::reason {

inline constexpr uint16_t NO_ERROR = 0x0000;  // success
inline constexpr uint16_t ALREADY_DONE = 0x0001;  // nothing left to do
inline constexpr uint16_t CONFIRM_DIFFERENCE = 0x2001;  // asks the sender to compare digests
inline constexpr uint16_t CONFIRM_OVERWRITE = 0x2002;  // asks whether to overwrite
inline constexpr uint16_t CONFIRM_RESUME = 0x2003;  // asks whether to resume
inline constexpr uint16_t CONFIRM_RESUME_AND_DIFFERENCE = 0x2004;  // asks whether to resume after a digest comparison
inline constexpr uint16_t RESUME = 0x2401;  // resumes at a position
inline constexpr uint16_t NOT_MODIFIED = 0x2C01;  // skipped: not modified
inline constexpr uint16_t NOT_DIFFERENT = 0x2C02;  // skipped: not different
inline constexpr uint16_t NOT_PERMITTED = 0x2C03;  // skipped: not permitted, or a declined replacement
inline constexpr uint16_t NOT_CONFIRMED_OVERWRITE = 0x2C04;  // skipped: overwrite not confirmed
inline constexpr uint16_t NOT_STOPPING = 0x2C05;  // failed but the operation goes on
inline constexpr uint16_t SKIP_MODIFIED = 0x2C06;  // skipped: newer on the receiver
inline constexpr uint16_t SKIP_SIZE = 0x2C07;  // skipped: same size
inline constexpr uint16_t SKIP_MODIFIED_SIZE_IDENT = 0x2C08;  // skipped: same time and size
inline constexpr uint16_t SKIP_NEW = 0x2C09;  // skipped: not on the receiver
inline constexpr uint16_t SKIP_EXISTING = 0x2C0A;  // skipped: on the receiver
inline constexpr uint16_t SKIP_SIZE_NOT_APPLICABLE = 0x2C0B;  // skipped: size out of the bounds
inline constexpr uint16_t DELETED = 0x2C0C;  // deleted as extraneous
inline constexpr uint16_t NOT_DELETED = 0x2C0D;  // kept though extraneous
inline constexpr uint16_t ALREADY_EXISTS = 0x2C0E;  // skipped: already present
inline constexpr uint16_t SKIP_MODIFIED_AND_SIZE = 0x2C0F;  // skipped: time and size
inline constexpr uint16_t DEVICE_EXCLUDED = 0x2C10;  // skipped: a device left out
inline constexpr uint16_t CONFLICTED_DELETED = 0x2FFC;  // deleted after a conflict
inline constexpr uint16_t LIMIT_REACHED = 0x2FFE;  // deletion limit reached
inline constexpr uint16_t SKIPPED = 0x2FFF;  // skipped by the application
inline constexpr uint16_t UNKNOWN_ENCODING = 0x9001;
inline constexpr uint16_t UNKNOWN_BCIPH = 0x9002;
inline constexpr uint16_t UNKNOWN_COMPR = 0x9003;
inline constexpr uint16_t AUTH_REQUIRED = 0x9004;
inline constexpr uint16_t FILE_ENTRY_NOT_FOUND = 0x9005;
inline constexpr uint16_t FILE_ENTRY_ERROR = 0x9006;
inline constexpr uint16_t FIND_FILE_ERROR = 0x9007;
inline constexpr uint16_t AUTH_FAILED = 0x9008;
inline constexpr uint16_t NEGOTIATION_FAILED = 0x9009;
inline constexpr uint16_t KEY_EXHG_REQUIRED = 0x900A;
inline constexpr uint16_t APPLICATION_NOT_SUPPORTED = 0x900B;
inline constexpr uint16_t SILENT_9FF9 = 0x9FF9;  // no name of its own; silent on the terminal
inline constexpr uint16_t CLOSING_SIGNAL = 0x9FFA;  // closing signal of an aborted operation
inline constexpr uint16_t IDLING_TIMEOUT = 0x9FFB;  // session idling time-out
inline constexpr uint16_t UNEXPECTED_TERMINATION = 0x9FFC;
inline constexpr uint16_t APPLICATION_ABORTED = 0x9FFD;  // an application signal stopped the run
inline constexpr uint16_t SESSION_ABORTED = 0x9FFE;
inline constexpr uint16_t FILE_REQQ_FULL = 0x9FFF;  // file request queue full
inline constexpr uint16_t FILE_NOT_FOUND = 0xA001;
inline constexpr uint16_t FILE_ALREADY_EXISTS = 0xA002;
inline constexpr uint16_t FILE_ACCESS_DENIED = 0xA003;
inline constexpr uint16_t DIGEST_ERROR = 0xA004;
inline constexpr uint16_t WRITE_ERROR = 0xA005;
inline constexpr uint16_t CREATE_DIR_ERROR = 0xA006;
inline constexpr uint16_t CREATE_LINK_ERROR = 0xA007;
inline constexpr uint16_t READ_ERROR = 0xA008;
inline constexpr uint16_t IS_DIR = 0xA009;
inline constexpr uint16_t NOT_DIRECTORY = 0xA00A;
inline constexpr uint16_t RENAME_ERROR = 0xA00B;
inline constexpr uint16_t DELETE_ERROR = 0xA00C;
inline constexpr uint16_t SAME_FILE = 0xA00D;
inline constexpr uint16_t OPERATION_NOT_SUPPORTED = 0xA00E;
inline constexpr uint16_t MODIFY_ATTRIBUTE_ERROR = 0xA00F;
inline constexpr uint16_t DIRECTORY_EXISTS = 0xA010;
inline constexpr uint16_t NON_DIRECTORY_EXISTS = 0xA011;
inline constexpr uint16_t DESTINATION_NOT_DIRECTORY = 0xA012;
inline constexpr uint16_t DIRECTORIES_OMITTED = 0xA013;
inline constexpr uint16_t TEMPORARY_FILE_ERROR = 0xA014;
inline constexpr uint16_t FINALIZE_ERROR = 0xA015;
inline constexpr uint16_t CREATE_DEVICE_ERROR = 0xA016;
inline constexpr uint16_t CREATE_SPECIAL_ERROR = 0xA017;
inline constexpr uint16_t DIRECTORY_NOT_EMPTY = 0xA018;
inline constexpr uint16_t DANGLING_SYMLINK = 0xA019;
inline constexpr uint16_t DIRECT_IO_INVALID = 0xA01A;
inline constexpr uint16_t FILE_TOO_LARGE = 0xA01B;
inline constexpr uint16_t MISS_LAST_MODIFIED = 0xAFFD;  // modification time missing; silent on the terminal
inline constexpr uint16_t FILE_OUT_OF_DOC_ROOT = 0xAFFE;
inline constexpr uint16_t FILE_SIZE_OVER_LIMIT = 0xAFFF;
inline constexpr uint16_t BUSY = 0xB001;
inline constexpr uint16_t CONNECTION_REFUSED = 0xB002;
inline constexpr uint16_t SILENT_B003 = 0xB003;  // no name of its own; silent on the terminal
inline constexpr uint16_t END_POINT_BUSY = 0xB801;  // an end point stayed busy in the registry
inline constexpr uint16_t OPERATION_NOT_PERMITTED = 0xB802;
inline constexpr uint16_t QUOTA_EXCEEDED = 0xBFF1;
inline constexpr uint16_t SILENT_BFF2 = 0xBFF2;  // no name of its own; silent on the terminal
inline constexpr uint16_t BIND_BUSY = 0xBFF3;  // no secondary channel free to bind a joining connection
inline constexpr uint16_t DUPLICATE_ID = 0xBFF4;  // a session identifier registered twice
inline constexpr uint16_t BIND_REFUSED = 0xBFF5;  // a joining connection's binding refused
inline constexpr uint16_t NO_SESSION_ID = 0xBFF6;  // a joining connection without a session identifier
inline constexpr uint16_t PAYLOAD_MEMORY = 0xBFF7;
inline constexpr uint16_t INCOMPATIBLE_FEATURE = 0xBFF8;
inline constexpr uint16_t RESOURCE_LIMIT = 0xBFF9;
inline constexpr uint16_t INCOMPATIBLE_VERSION = 0xBFFA;
inline constexpr uint16_t SETUP_FAILURE = 0xBFFB;
inline constexpr uint16_t NET_UNAVAIL = 0xBFFC;
inline constexpr uint16_t DISK_FULL = 0xBFFD;
inline constexpr uint16_t SESS_NOT_FOUND = 0xBFFE;  // session not found; silent on the terminal
inline constexpr uint16_t PROTO_ERROR = 0xBFFF;
inline constexpr uint16_t LIBRARY_CLEANUP = 0xFFFD;  // the library's last clean-up aborted the command; silent
inline constexpr uint16_t INTERNAL_ERROR = 0xFFFE;
inline constexpr uint16_t GENERAL_ERROR = 0xFFFF;

// How a program's failure line shows a reason.
enum class Form : uint8_t {
    SILENT,      // no line (also every reason without bit 15)
    PLAIN,       // "<program>: <text>"
    CONNECTION,  // "<program>: connect to host <host> port <port> <text>"
};

// One row per reason value.
struct Row {
    uint16_t value;
    const char* name;     // the constant's name above
    Form form;
    const char* text;     // the failure line's text; null when silent
    const char* logText;  // the text logged at the end of a run; null for none
    uint8_t exitCode;     // the command's exit code
};

// The command's exit code of a value without a row.
inline constexpr uint8_t EXIT_CODE_OTHER = 90;

constexpr bool isFailure(uint16_t value) { return (value & 0x8000) != 0; }

// The rows, ordered by value.
std::span<const Row> rows();
// The row of a value; null for a value without one.
const Row* rowOf(uint16_t value);
// The command's exit code of a value: its row's, EXIT_CODE_OTHER without one.
uint8_t exitCodeOf(uint16_t value);

}  // namespace _kiv::reason
