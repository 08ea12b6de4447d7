#include "cli/common/front/kiv_cli_record_claim.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "cli/common/prop/kiv_cli_client_command_properties.h"
#include "foundation/rt/shown_text.h"

namespace _kiv::_cli::_common {

namespace {

constexpr const char* DEFAULT_OUTPUT = ".kiv.out";

bool hasOption(const struct option* table, const std::string& name) {
    for (const struct option* entry = table; entry != nullptr && entry->name != nullptr; ++entry) {
        if (name == entry->name) return true;
    }
    return false;
}

}  // namespace

int KivCLIRecordClaim::claim(const std::string& path) {
    release();
    // A record of the default name is claimed through the directory it lies in, which exists
    // before any run writes the record and stays when a rerun renames it; whether a run names it by
    // default or with --kiv-out, both claim the same directory. A record of another name is claimed
    // through its own file, opened without truncating what another run writes. "-" and "!" are the
    // standard outputs; a device (/dev/null) is no record two runs share.
    if (path.empty() || path == "-" || path == "!") {
        return -1;
    }
    const size_t slash = path.find_last_of('/');
    const bool defaultName = path.compare(slash == std::string::npos ? 0 : slash + 1, std::string::npos,
                                          DEFAULT_OUTPUT) == 0;
    int fd = -1;
    if (defaultName) {
        const std::string directory = slash == std::string::npos ? std::string(".")
                                      : slash == 0               ? std::string("/")
                                                                 : path.substr(0, slash);
        fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } else {
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0640);
    }
    if (fd < 0) {
        return -1;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !(defaultName ? S_ISDIR(status.st_mode) : S_ISREG(status.st_mode))) {
        ::close(fd);
        return -1;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        return error == EWOULDBLOCK ? 0 : -1;
    }
    descriptor_ = fd;
    return 1;
}

std::string KivCLIRecordClaim::claimRecordOf(const prop::KivCLIClientCommandProperties& options,
                                             const struct option* table) {
    if (options.hasMultiRun()) {
        return std::string();
    }
    const std::string path = options.getKivOut().empty() ? std::string(DEFAULT_OUTPUT) : options.getKivOut();
    if (claim(path) != 0) {
        return std::string();
    }
    // Only what the program takes is offered.
    std::string use;
    for (const char* name : {"multi-run", "kiv-out"}) {
        if (hasOption(table, name)) use += (use.empty() ? "; use --" : " or --") + std::string(name);
    }
    return "the output record file \"" + ::luzo::_rt::shownText(path) +
           "\" is being written by another run in this directory" + (use.empty() ? use : use + " to run side by side");
}

void KivCLIRecordClaim::release() {
    if (descriptor_ >= 0) {
        ::close(descriptor_);
        descriptor_ = -1;
    }
}

}  // namespace _kiv::_cli::_common
