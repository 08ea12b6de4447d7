#pragma once

#include <cstdint>
#include <string>

#include "driver/kivd_utility.h"
#include "foundation/rt/failure_detail.h"
#include "foundation/rt/reasons.h"

namespace _kiv::node {

// Notes a file the serving side refused for the run's failure line: the operation's own failure
// text with the file, and the file's reason as its cause where the serving side sent one more
// telling than the operation's own reason (a missing file, a refused access). A run that reports
// its last failed file replaces what an earlier one noted.
inline void kivnNoteFailedFile(uint16_t reason, uint16_t ownReason, const char* lead, const std::string& path,
                               bool last = false) {
    if (!reason::isFailure(reason)) {
        return;
    }
    const reason::Row* row = reason::rowOf(reason);
    reason::FailureDetail detail;
    detail.reason = reason;
    detail.text = lead;
    detail.name = ::_kiv::driver::KivdUtility::escaped(path);
    if (reason != ownReason && row != nullptr && row->text != nullptr) {
        detail.cause = row->text;
    }
    if (last) {
        reason::clearFailureDetail();
    }
    reason::noteFailureDetail(detail);
}

}  // namespace _kiv::node
