/*
 * Holds the table that ties each reason value to its name, failure line, log text and exit code,
 * and the lookups over it. rowOf finds a row by binary search; exitCodeOf builds on it and
 * supplies a default for values without a row. The table is constant and lives as long as the
 * program, so threads can read it without a lock and the pointers and the span handed out stay
 * valid. The search works only while the rows stand in ascending order of value, a rule the reason
 * table's test checks.
 */
#include "foundation/rt/reasons.h"

#include <algorithm>
#include <iterator>

namespace _kiv::reason {

namespace {

// The row's name is its constant's, spelt once.
#define ROW(name, form, text, logText, exitCode) {name, #name, Form::form, text, logText, exitCode}

// A new row goes where its value belongs, not its name: SETUP_FAILURE, 0xBFFB, stands between
// 0xBFFA and 0xBFFC. A value may appear only once. SILENT rows have a null text, the other forms
// need one, and CONNECTION texts begin with a colon because they follow the host and port. The log
// text is separate and may be null beside a printed text, as for WRITE_ERROR. Exit code 0 belongs
// to NO_ERROR alone: ALREADY_DONE is no failure by bit 15, yet its code is 90.
constexpr Row ROWS[] = {
    ROW(NO_ERROR, SILENT, nullptr, nullptr, 0),
    ROW(ALREADY_DONE, SILENT, nullptr, nullptr, 90),
    ROW(CONFIRM_DIFFERENCE, SILENT, nullptr, nullptr, 90),
    ROW(CONFIRM_OVERWRITE, SILENT, nullptr, nullptr, 90),
    ROW(CONFIRM_RESUME, SILENT, nullptr, nullptr, 90),
    ROW(CONFIRM_RESUME_AND_DIFFERENCE, SILENT, nullptr, nullptr, 90),
    ROW(RESUME, SILENT, nullptr, nullptr, 90),
    ROW(NOT_MODIFIED, SILENT, nullptr, nullptr, 90),
    ROW(NOT_DIFFERENT, SILENT, nullptr, nullptr, 90),
    ROW(NOT_PERMITTED, SILENT, nullptr, nullptr, 90),
    ROW(NOT_CONFIRMED_OVERWRITE, SILENT, nullptr, nullptr, 90),
    ROW(NOT_STOPPING, SILENT, nullptr, nullptr, 90),
    ROW(SKIP_MODIFIED, SILENT, nullptr, nullptr, 90),
    ROW(SKIP_SIZE, SILENT, nullptr, nullptr, 90),
    ROW(SKIP_MODIFIED_SIZE_IDENT, SILENT, nullptr, nullptr, 90),
    ROW(SKIP_NEW, SILENT, nullptr, nullptr, 90),
    ROW(SKIP_EXISTING, SILENT, nullptr, nullptr, 90),
    ROW(SKIP_SIZE_NOT_APPLICABLE, SILENT, nullptr, nullptr, 90),
    ROW(DELETED, SILENT, nullptr, nullptr, 90),
    ROW(NOT_DELETED, SILENT, nullptr, nullptr, 90),
    ROW(ALREADY_EXISTS, SILENT, nullptr, nullptr, 90),
    ROW(SKIP_MODIFIED_AND_SIZE, SILENT, nullptr, nullptr, 90),
    ROW(DEVICE_EXCLUDED, SILENT, nullptr, nullptr, 90),
    ROW(CONFLICTED_DELETED, SILENT, nullptr, nullptr, 90),
    ROW(LIMIT_REACHED, SILENT, nullptr, nullptr, 90),
    ROW(SKIPPED, SILENT, nullptr, nullptr, 90),
    ROW(UNKNOWN_ENCODING, PLAIN, "Unknown character encoding", nullptr, 90),
    ROW(UNKNOWN_BCIPH, PLAIN, "Unknown cipher suite", nullptr, 90),
    ROW(UNKNOWN_COMPR, PLAIN, "Unknown compression method", nullptr, 90),
    ROW(AUTH_REQUIRED, PLAIN, "Authentication required", "Authentication is required.", 72),
    ROW(FILE_ENTRY_NOT_FOUND, PLAIN, "No such file to process", nullptr, 90),
    ROW(FILE_ENTRY_ERROR, PLAIN, "cannot process file", nullptr, 90),
    ROW(FIND_FILE_ERROR, PLAIN, "cannot search for file to process", nullptr, 90),
    ROW(AUTH_FAILED, PLAIN, "Authentication failed", "Authentication was failed.", 72),
    ROW(NEGOTIATION_FAILED, PLAIN, "Negotiation failed about running configuration", "Negotiating a session with a remote server was failed.", 79),
    ROW(KEY_EXHG_REQUIRED, PLAIN, "Key exchange required", "Key exchange between client and server is required.", 79),
    ROW(APPLICATION_NOT_SUPPORTED, PLAIN, "Application not supported by server", nullptr, 90),
    ROW(SILENT_9FF9, SILENT, nullptr, nullptr, 90),
    ROW(CLOSING_SIGNAL, SILENT, nullptr, nullptr, 90),
    ROW(IDLING_TIMEOUT, SILENT, nullptr, nullptr, 90),
    ROW(UNEXPECTED_TERMINATION, PLAIN, "Unexpectedly terminated", nullptr, 90),
    ROW(APPLICATION_ABORTED, PLAIN, "Application aborted", "Application was aborted.", 99),
    ROW(SESSION_ABORTED, PLAIN, "Session aborted", "Session was aborted.", 99),
    ROW(FILE_REQQ_FULL, SILENT, nullptr, nullptr, 90),
    ROW(FILE_NOT_FOUND, PLAIN, "No such file or directory", "File is not found.", 90),
    ROW(FILE_ALREADY_EXISTS, PLAIN, "File already exists", "File already exists.", 90),
    ROW(FILE_ACCESS_DENIED, PLAIN, "Permission denied", nullptr, 90),
    ROW(DIGEST_ERROR, PLAIN, "Digest mismatch or calculation failed", nullptr, 90),
    ROW(WRITE_ERROR, PLAIN, "cannot write file", nullptr, 90),
    ROW(CREATE_DIR_ERROR, PLAIN, "cannot create directory", nullptr, 90),
    ROW(CREATE_LINK_ERROR, PLAIN, "cannot create link", nullptr, 90),
    ROW(READ_ERROR, PLAIN, "cannot read file", nullptr, 90),
    ROW(IS_DIR, PLAIN, "File is directory", "File is directory.", 90),
    ROW(NOT_DIRECTORY, PLAIN, "File is not directory", "File is not directory.", 90),
    ROW(RENAME_ERROR, PLAIN, "cannot rename file", nullptr, 90),
    ROW(DELETE_ERROR, PLAIN, "cannot delete file", nullptr, 90),
    ROW(SAME_FILE, PLAIN, "Files are same (ident)", "Files are the same file.", 90),
    ROW(OPERATION_NOT_SUPPORTED, PLAIN, "Operation not supported", nullptr, 90),
    ROW(MODIFY_ATTRIBUTE_ERROR, PLAIN, "cannot modify file attribute", nullptr, 90),
    ROW(DIRECTORY_EXISTS, PLAIN, "cannot overwrite directory", "Cannot overwrite directory.", 90),
    ROW(NON_DIRECTORY_EXISTS, PLAIN, "cannot overwrite non-directory", "Cannot overwrite non-directory.", 90),
    ROW(DESTINATION_NOT_DIRECTORY, PLAIN, "Destination is not directory", nullptr, 90),
    ROW(DIRECTORIES_OMITTED, PLAIN, "Directories omitted", nullptr, 90),
    ROW(TEMPORARY_FILE_ERROR, PLAIN, "cannot allocate temporary file", nullptr, 90),
    ROW(FINALIZE_ERROR, PLAIN, "cannot finalize temporary file", nullptr, 90),
    ROW(CREATE_DEVICE_ERROR, PLAIN, "cannot create device", nullptr, 90),
    ROW(CREATE_SPECIAL_ERROR, PLAIN, "cannot create special file", nullptr, 90),
    ROW(DIRECTORY_NOT_EMPTY, PLAIN, "cannot delete non-empty directory", nullptr, 90),
    ROW(DANGLING_SYMLINK, PLAIN, "cannot write through dangling symlink", "Cannot write through dangling symlink.", 90),
    ROW(DIRECT_IO_INVALID, PLAIN, "Direct I/O invalid argument", nullptr, 90),
    ROW(FILE_TOO_LARGE, PLAIN, "File too large", nullptr, 90),
    ROW(MISS_LAST_MODIFIED, SILENT, nullptr, nullptr, 90),
    ROW(FILE_OUT_OF_DOC_ROOT, PLAIN, "Permission denied out of server document area", nullptr, 90),
    ROW(FILE_SIZE_OVER_LIMIT, PLAIN, "Over file size limitation", nullptr, 90),
    ROW(BUSY, CONNECTION, ": Server busy", "Connecting to a remote server was failed.", 71),
    ROW(CONNECTION_REFUSED, CONNECTION, ": Connection refused", "Connecting to a remote server was failed.", 71),
    ROW(SILENT_B003, SILENT, nullptr, nullptr, 90),
    ROW(END_POINT_BUSY, SILENT, nullptr, nullptr, 90),
    ROW(OPERATION_NOT_PERMITTED, PLAIN, "Operation not permitted", nullptr, 90),
    ROW(QUOTA_EXCEEDED, PLAIN, "Disk quota exceeded", nullptr, 90),
    ROW(SILENT_BFF2, SILENT, nullptr, nullptr, 90),
    ROW(BIND_BUSY, SILENT, nullptr, nullptr, 90),
    ROW(DUPLICATE_ID, SILENT, nullptr, nullptr, 90),
    ROW(BIND_REFUSED, SILENT, nullptr, nullptr, 90),
    ROW(NO_SESSION_ID, SILENT, nullptr, nullptr, 90),
    ROW(PAYLOAD_MEMORY, PLAIN, "Server resource insufficient", nullptr, 90),
    ROW(INCOMPATIBLE_FEATURE, PLAIN, "Feature incompatible", "Feature is incompatible with the server.", 79),
    ROW(RESOURCE_LIMIT, PLAIN, "Aborted by resource limit", nullptr, 90),
    ROW(INCOMPATIBLE_VERSION, PLAIN, "Protocol version incompatible", "Protocol version is incompatible with the server.", 79),
    ROW(SETUP_FAILURE, PLAIN, "Application setup failed", nullptr, 91),
    ROW(NET_UNAVAIL, PLAIN, "Connection unavailable", nullptr, 73),
    ROW(DISK_FULL, PLAIN, "No space left on device", nullptr, 90),
    ROW(SESS_NOT_FOUND, SILENT, nullptr, nullptr, 90),
    ROW(PROTO_ERROR, PLAIN, "Application protocol failure", nullptr, 90),
    ROW(LIBRARY_CLEANUP, SILENT, nullptr, nullptr, 90),
    ROW(INTERNAL_ERROR, PLAIN, "Unexplained internal failure", nullptr, 90),
    ROW(GENERAL_ERROR, PLAIN, "Unexplained failure", nullptr, 90),
};

#undef ROW

}  // namespace

// The span views the table itself rather than a copy, so the address of a row reached through it
// equals the pointer rowOf returns for the same value.
std::span<const Row> rows() { return ROWS; }

// Finds the first row whose value is not below the one asked for, then checks that it is an exact
// match. For 0xA01C the search passes FILE_TOO_LARGE, 0xA01B, and stops at MISS_LAST_MODIFIED,
// 0xAFFD; the values differ, so the result is null. For 0xA01B it stops on the row itself. A row
// out of order could make this miss values that are in the table.
const Row* rowOf(uint16_t value) {
    // The comparison takes a row on the left and a bare value on the right, the order in which
    // lower_bound passes them, so no dummy row has to be built for the search.
    const Row* at = std::lower_bound(std::begin(ROWS), std::end(ROWS), value,
                                     [](const Row& row, uint16_t v) { return row.value < v; });
    // The end has to be ruled out before the row is read. While GENERAL_ERROR, 0xFFFF, is the last
    // row, each 16-bit value finds some row at or above it; the check keeps the lookup valid if
    // the table's end changes.
    return at != std::end(ROWS) && at->value == value ? at : nullptr;
}

// AUTH_FAILED gives 72 from its row, while 0x0002 has no row and gives EXIT_CODE_OTHER, 90. As the
// default is not 0, a value the table does not know cannot end a command as a success, even when
// its bit 15 is clear.
uint8_t exitCodeOf(uint16_t value) {
    const Row* row = rowOf(value);
    return row != nullptr ? row->exitCode : EXIT_CODE_OTHER;
}

}  // namespace _kiv::reason
