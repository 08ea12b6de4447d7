#pragma once

// What the tests of attributes compare of an entry, before and after a run: its mode, owner,
// group and modification time.

#include <sys/stat.h>
#include <sys/types.h>

#include <ctime>

namespace kiv_testing {

struct EntryLook {
    mode_t mode = 0;
    uid_t uid = 0;
    gid_t gid = 0;
    time_t modified = 0;
    bool operator==(const EntryLook&) const = default;

    static EntryLook of(const struct stat& status) {
        return EntryLook {status.st_mode & 07777, status.st_uid, status.st_gid, status.st_mtim.tv_sec};
    }
};

}  // namespace kiv_testing
