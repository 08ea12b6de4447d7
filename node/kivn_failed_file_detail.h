#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "driver/kivd_errno_reason.h"
#include "driver/kivd_utility.h"
#include "foundation/rt/failure_detail.h"
#include "foundation/rt/reasons.h"

namespace _kiv::node {

// Notes a file the serving side refused for the run's failure line: the operation's own failure
// text with the file, and the file's reason as its cause where the serving side sent one more
// telling than the operation's own reason (a missing file, a refused access). A run that reports
// its last failed file replaces what an earlier one noted.
// The reasons a serving side sends for a failed system call's error (kivdReasonOfErrno): their
// texts are the cause of the operation's failure.
inline bool isSystemCause(uint16_t value) {
    switch (value) {
        case reason::FILE_NOT_FOUND:
        case reason::NOT_DIRECTORY:
        case reason::FILE_ACCESS_DENIED:
        case reason::OPERATION_NOT_PERMITTED:
        case reason::DIRECTORY_NOT_EMPTY:
        case reason::DISK_FULL:
        case reason::QUOTA_EXCEEDED:
            return true;
        default:
            return false;
    }
}

// A name of more bytes than a file system takes, or a path of more than a path may hold: no system
// keeps it, whatever reason the serving side could send for it.
inline bool kivnIsNameTooLong(const std::string& path) { return ::_kiv::driver::kivdReasonOfLength(path) != 0; }

inline constexpr const char* NAME_TOO_LONG = "File name too long";

inline reason::FailureDetail kivnFailedFileDetail(uint16_t reason, uint16_t ownReason, const char* lead,
                                                  const std::string& path) {
    const reason::Row* row = reason::rowOf(reason);
    reason::FailureDetail detail;
    detail.reason = reason;
    detail.name = ::_kiv::driver::KivdUtility::escaped(path);
    if (reason == ownReason) {
        detail.text = lead;
    } else if (isSystemCause(reason) && row != nullptr && row->text != nullptr) {
        detail.text = lead;
        detail.cause = row->text;
    }
    // Any other reason (a refusal of the document area, say) keeps its own text, with the file.
    if (kivnIsNameTooLong(path)) {
        detail.text = lead;
        detail.cause = NAME_TOO_LONG;
    }
    return detail;
}

inline void kivnNoteFailedFile(uint16_t reason, uint16_t ownReason, const char* lead, const std::string& path,
                               bool last = false) {
    if (!reason::isFailure(reason)) {
        return;
    }
    const reason::FailureDetail detail = kivnFailedFileDetail(reason, ownReason, lead, path);
    if (last) {
        reason::clearFailureDetail();
    }
    reason::noteFailureDetail(detail);
}

// Shows a failed file on a line of its own while the run goes on; the program sets it, as only it
// knows how its lines begin. Without it the run's last line alone names a failed file.
using KivnFailedFileLine = void (*)(const reason::FailureDetail& detail);
inline std::atomic<KivnFailedFileLine> KIVN_FAILED_FILE_LINE {nullptr};
inline void kivnSetFailedFileLine(KivnFailedFileLine line) { KIVN_FAILED_FILE_LINE.store(line); }

// A run that reports its first failed file: each one is shown as it fails, where the program set a
// line, and its reason is noted as shown so that the run's last line does not name it again.
inline void kivnShowFailedFile(uint16_t reason, uint16_t ownReason, const char* lead, const std::string& path) {
    if (!reason::isFailure(reason)) {
        return;
    }
    const reason::FailureDetail detail = kivnFailedFileDetail(reason, ownReason, lead, path);
    if (const KivnFailedFileLine line = KIVN_FAILED_FILE_LINE.load(); line != nullptr) {
        line(detail);
        reason::noteFailureShown(reason);
    }
    reason::noteFailureDetail(detail);
}

// A run that reports its last failed file: the one noted before is shown as this one takes its
// place, where the program set a line.
inline void kivnShowFailedFileReplaced(uint16_t reason, uint16_t ownReason, const char* lead, const std::string& path) {
    if (!reason::isFailure(reason)) {
        return;
    }
    static std::mutex replacing;
    std::lock_guard<std::mutex> lock(replacing);
    const KivnFailedFileLine line = KIVN_FAILED_FILE_LINE.load();
    const std::optional<reason::FailureDetail> earlier = reason::peekFailureDetail();
    if (line != nullptr && earlier.has_value()) line(*earlier);
    kivnNoteFailedFile(reason, ownReason, lead, path, true);
}

}  // namespace _kiv::node
