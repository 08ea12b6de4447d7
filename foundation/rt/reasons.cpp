#include "foundation/rt/reasons.h"

#include <algorithm>
#include <iterator>

namespace _kiv::reason {

namespace {

constexpr Row ROWS[] = {
    {NO_ERROR, "NO_ERROR", Form::SILENT, nullptr, nullptr, 0},
    {ALREADY_DONE, "ALREADY_DONE", Form::SILENT, nullptr, nullptr, 90},
    {CONFIRM_DIFFERENCE, "CONFIRM_DIFFERENCE", Form::SILENT, nullptr, nullptr, 90},
    {CONFIRM_OVERWRITE, "CONFIRM_OVERWRITE", Form::SILENT, nullptr, nullptr, 90},
    {CONFIRM_RESUME, "CONFIRM_RESUME", Form::SILENT, nullptr, nullptr, 90},
    {CONFIRM_RESUME_AND_DIFFERENCE, "CONFIRM_RESUME_AND_DIFFERENCE", Form::SILENT, nullptr, nullptr, 90},
    {RESUME, "RESUME", Form::SILENT, nullptr, nullptr, 90},
    {NOT_MODIFIED, "NOT_MODIFIED", Form::SILENT, nullptr, nullptr, 90},
    {NOT_DIFFERENT, "NOT_DIFFERENT", Form::SILENT, nullptr, nullptr, 90},
    {NOT_PERMITTED, "NOT_PERMITTED", Form::SILENT, nullptr, nullptr, 90},
    {NOT_CONFIRMED_OVERWRITE, "NOT_CONFIRMED_OVERWRITE", Form::SILENT, nullptr, nullptr, 90},
    {NOT_STOPPING, "NOT_STOPPING", Form::SILENT, nullptr, nullptr, 90},
    {SKIP_MODIFIED, "SKIP_MODIFIED", Form::SILENT, nullptr, nullptr, 90},
    {SKIP_SIZE, "SKIP_SIZE", Form::SILENT, nullptr, nullptr, 90},
    {SKIP_MODIFIED_SIZE_IDENT, "SKIP_MODIFIED_SIZE_IDENT", Form::SILENT, nullptr, nullptr, 90},
    {SKIP_NEW, "SKIP_NEW", Form::SILENT, nullptr, nullptr, 90},
    {SKIP_EXISTING, "SKIP_EXISTING", Form::SILENT, nullptr, nullptr, 90},
    {SKIP_SIZE_NOT_APPLICABLE, "SKIP_SIZE_NOT_APPLICABLE", Form::SILENT, nullptr, nullptr, 90},
    {DELETED, "DELETED", Form::SILENT, nullptr, nullptr, 90},
    {NOT_DELETED, "NOT_DELETED", Form::SILENT, nullptr, nullptr, 90},
    {ALREADY_EXISTS, "ALREADY_EXISTS", Form::SILENT, nullptr, nullptr, 90},
    {SKIP_MODIFIED_AND_SIZE, "SKIP_MODIFIED_AND_SIZE", Form::SILENT, nullptr, nullptr, 90},
    {DEVICE_EXCLUDED, "DEVICE_EXCLUDED", Form::SILENT, nullptr, nullptr, 90},
    {CONFLICTED_DELETED, "CONFLICTED_DELETED", Form::SILENT, nullptr, nullptr, 90},
    {LIMIT_REACHED, "LIMIT_REACHED", Form::SILENT, nullptr, nullptr, 90},
    {SKIPPED, "SKIPPED", Form::SILENT, nullptr, nullptr, 90},
    {UNKNOWN_ENCODING, "UNKNOWN_ENCODING", Form::PLAIN, "Unknown character encoding", nullptr, 90},
    {UNKNOWN_BCIPH, "UNKNOWN_BCIPH", Form::PLAIN, "Unknown cipher suite", nullptr, 90},
    {UNKNOWN_COMPR, "UNKNOWN_COMPR", Form::PLAIN, "Unknown compression method", nullptr, 90},
    {AUTH_REQUIRED, "AUTH_REQUIRED", Form::PLAIN, "Authentication required", "Authentication is required.", 72},
    {FILE_ENTRY_NOT_FOUND, "FILE_ENTRY_NOT_FOUND", Form::PLAIN, "No such file to process", nullptr, 90},
    {FILE_ENTRY_ERROR, "FILE_ENTRY_ERROR", Form::PLAIN, "cannot process file", nullptr, 90},
    {FIND_FILE_ERROR, "FIND_FILE_ERROR", Form::PLAIN, "cannot search for file to process", nullptr, 90},
    {AUTH_FAILED, "AUTH_FAILED", Form::PLAIN, "Authentication failed", "Authentication was failed.", 72},
    {NEGOTIATION_FAILED, "NEGOTIATION_FAILED", Form::PLAIN, "Negotiation failed about running configuration", "Negotiating a session with a remote server was failed.", 79},
    {KEY_EXHG_REQUIRED, "KEY_EXHG_REQUIRED", Form::PLAIN, "Key exchange required", "Key exchange between client and server is required.", 79},
    {APPLICATION_NOT_SUPPORTED, "APPLICATION_NOT_SUPPORTED", Form::PLAIN, "Application not supported by server", nullptr, 90},
    {SILENT_9FF9, "SILENT_9FF9", Form::SILENT, nullptr, nullptr, 90},
    {CLOSING_SIGNAL, "CLOSING_SIGNAL", Form::SILENT, nullptr, nullptr, 90},
    {IDLING_TIMEOUT, "IDLING_TIMEOUT", Form::SILENT, nullptr, nullptr, 90},
    {UNEXPECTED_TERMINATION, "UNEXPECTED_TERMINATION", Form::PLAIN, "Unexpectedly terminated", nullptr, 90},
    {APPLICATION_ABORTED, "APPLICATION_ABORTED", Form::PLAIN, "Application aborted", "Application was aborted.", 99},
    {SESSION_ABORTED, "SESSION_ABORTED", Form::PLAIN, "Session aborted", "Session was aborted.", 99},
    {FILE_REQQ_FULL, "FILE_REQQ_FULL", Form::SILENT, nullptr, nullptr, 90},
    {FILE_NOT_FOUND, "FILE_NOT_FOUND", Form::PLAIN, "No such file or directory", "File is not found.", 90},
    {FILE_ALREADY_EXISTS, "FILE_ALREADY_EXISTS", Form::PLAIN, "File already exists", "File already exists.", 90},
    {FILE_ACCESS_DENIED, "FILE_ACCESS_DENIED", Form::PLAIN, "Permission denied", nullptr, 90},
    {DIGEST_ERROR, "DIGEST_ERROR", Form::PLAIN, "Digest mismatch or calculation failed", nullptr, 90},
    {WRITE_ERROR, "WRITE_ERROR", Form::PLAIN, "cannot write file", nullptr, 90},
    {CREATE_DIR_ERROR, "CREATE_DIR_ERROR", Form::PLAIN, "cannot create directory", nullptr, 90},
    {CREATE_LINK_ERROR, "CREATE_LINK_ERROR", Form::PLAIN, "cannot create link", nullptr, 90},
    {READ_ERROR, "READ_ERROR", Form::PLAIN, "cannot read file", nullptr, 90},
    {IS_DIR, "IS_DIR", Form::PLAIN, "File is directory", "File is directory.", 90},
    {NOT_DIRECTORY, "NOT_DIRECTORY", Form::PLAIN, "File is not directory", "File is not directory.", 90},
    {RENAME_ERROR, "RENAME_ERROR", Form::PLAIN, "cannot rename file", nullptr, 90},
    {DELETE_ERROR, "DELETE_ERROR", Form::PLAIN, "cannot delete file", nullptr, 90},
    {SAME_FILE, "SAME_FILE", Form::PLAIN, "Files are same (ident)", "Files are the same file.", 90},
    {OPERATION_NOT_SUPPORTED, "OPERATION_NOT_SUPPORTED", Form::PLAIN, "Operation not supported", nullptr, 90},
    {MODIFY_ATTRIBUTE_ERROR, "MODIFY_ATTRIBUTE_ERROR", Form::PLAIN, "cannot modify file attribute", nullptr, 90},
    {DIRECTORY_EXISTS, "DIRECTORY_EXISTS", Form::PLAIN, "cannot overwrite directory", "Cannot overwrite directory.", 90},
    {NON_DIRECTORY_EXISTS, "NON_DIRECTORY_EXISTS", Form::PLAIN, "cannot overwrite non-directory", "Cannot overwrite non-directory.", 90},
    {DESTINATION_NOT_DIRECTORY, "DESTINATION_NOT_DIRECTORY", Form::PLAIN, "Destination is not directory", nullptr, 90},
    {DIRECTORIES_OMITTED, "DIRECTORIES_OMITTED", Form::PLAIN, "Directories omitted", nullptr, 90},
    {TEMPORARY_FILE_ERROR, "TEMPORARY_FILE_ERROR", Form::PLAIN, "cannot allocate temporary file", nullptr, 90},
    {FINALIZE_ERROR, "FINALIZE_ERROR", Form::PLAIN, "cannot finalize temporary file", nullptr, 90},
    {CREATE_DEVICE_ERROR, "CREATE_DEVICE_ERROR", Form::PLAIN, "cannot create device", nullptr, 90},
    {CREATE_SPECIAL_ERROR, "CREATE_SPECIAL_ERROR", Form::PLAIN, "cannot create special file", nullptr, 90},
    {DIRECTORY_NOT_EMPTY, "DIRECTORY_NOT_EMPTY", Form::PLAIN, "cannot delete non-empty directory", nullptr, 90},
    {DANGLING_SYMLINK, "DANGLING_SYMLINK", Form::PLAIN, "cannot write through dangling symlink", "Cannot write through dangling symlink.", 90},
    {DIRECT_IO_INVALID, "DIRECT_IO_INVALID", Form::PLAIN, "Direct I/O invalid argument", nullptr, 90},
    {FILE_TOO_LARGE, "FILE_TOO_LARGE", Form::PLAIN, "File too large", nullptr, 90},
    {MISS_LAST_MODIFIED, "MISS_LAST_MODIFIED", Form::SILENT, nullptr, nullptr, 90},
    {FILE_OUT_OF_DOC_ROOT, "FILE_OUT_OF_DOC_ROOT", Form::PLAIN, "Permission denied out of server document area", nullptr, 90},
    {FILE_SIZE_OVER_LIMIT, "FILE_SIZE_OVER_LIMIT", Form::PLAIN, "Over file size limitation", nullptr, 90},
    {BUSY, "BUSY", Form::CONNECTION, ": Server busy", "Connecting to a remote server was failed.", 71},
    {CONNECTION_REFUSED, "CONNECTION_REFUSED", Form::CONNECTION, ": Connection refused", "Connecting to a remote server was failed.", 71},
    {SILENT_B003, "SILENT_B003", Form::SILENT, nullptr, nullptr, 90},
    {END_POINT_BUSY, "END_POINT_BUSY", Form::SILENT, nullptr, nullptr, 90},
    {OPERATION_NOT_PERMITTED, "OPERATION_NOT_PERMITTED", Form::PLAIN, "Operation not permitted", nullptr, 90},
    {QUOTA_EXCEEDED, "QUOTA_EXCEEDED", Form::PLAIN, "Disk quota exceeded", nullptr, 90},
    {SILENT_BFF2, "SILENT_BFF2", Form::SILENT, nullptr, nullptr, 90},
    {BIND_BUSY, "BIND_BUSY", Form::SILENT, nullptr, nullptr, 90},
    {DUPLICATE_ID, "DUPLICATE_ID", Form::SILENT, nullptr, nullptr, 90},
    {BIND_REFUSED, "BIND_REFUSED", Form::SILENT, nullptr, nullptr, 90},
    {NO_SESSION_ID, "NO_SESSION_ID", Form::SILENT, nullptr, nullptr, 90},
    {PAYLOAD_MEMORY, "PAYLOAD_MEMORY", Form::PLAIN, "Server resource insufficient", nullptr, 90},
    {INCOMPATIBLE_FEATURE, "INCOMPATIBLE_FEATURE", Form::PLAIN, "Feature incompatible", "Feature is incompatible with the server.", 79},
    {RESOURCE_LIMIT, "RESOURCE_LIMIT", Form::PLAIN, "Aborted by resource limit", nullptr, 90},
    {INCOMPATIBLE_VERSION, "INCOMPATIBLE_VERSION", Form::PLAIN, "Protocol version incompatible", "Protocol version is incompatible with the server.", 79},
    {SETUP_FAILURE, "SETUP_FAILURE", Form::PLAIN, "Application setup failed", nullptr, 91},
    {NET_UNAVAIL, "NET_UNAVAIL", Form::PLAIN, "Connection unavailable", nullptr, 73},
    {DISK_FULL, "DISK_FULL", Form::PLAIN, "No space left on device", nullptr, 90},
    {SESS_NOT_FOUND, "SESS_NOT_FOUND", Form::SILENT, nullptr, nullptr, 90},
    {PROTO_ERROR, "PROTO_ERROR", Form::PLAIN, "Application protocol failure", nullptr, 90},
    {LIBRARY_CLEANUP, "LIBRARY_CLEANUP", Form::SILENT, nullptr, nullptr, 90},
    {INTERNAL_ERROR, "INTERNAL_ERROR", Form::PLAIN, "Unexplained internal failure", nullptr, 90},
    {GENERAL_ERROR, "GENERAL_ERROR", Form::PLAIN, "Unexplained failure", nullptr, 90},
};

}  // namespace

std::span<const Row> rows() { return ROWS; }

const Row* rowOf(uint16_t value) {
    const Row* at = std::lower_bound(std::begin(ROWS), std::end(ROWS), value,
                                     [](const Row& row, uint16_t v) { return row.value < v; });
    return at != std::end(ROWS) && at->value == value ? at : nullptr;
}

uint8_t exitCodeOf(uint16_t value) {
    const Row* row = rowOf(value);
    return row != nullptr ? row->exitCode : EXIT_CODE_OTHER;
}

}  // namespace _kiv::reason
