#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "protocol/session/records/kivd_document_root.h"
#include "runtime/kiv_file.h"
#include "runtime/util/kivu_directory_tree.h"

namespace _kiv::driver {

// Whether the home is named inside a permitting area, by its normalized text.
inline bool kivdHomeNamedInAreas(const KivdDocumentRoots* areas, const std::string& home) {
    if (areas == nullptr || home.empty()) {
        return false;
    }
    const std::string normalized = ::_kiv::_rt::KivFile(home).getNormalizedAbsolutePath();
    for (size_t i = 0; const KivdDocumentRoot* root = areas->get(i); ++i) {
        if (!root->getDeny() &&
            ::_kiv::util::KivuDirectoryTree::includesPathUnderDirectoryTree(normalized, root->getRootPath(), false)) {
            return true;
        }
    }
    return false;
}

// A login's home opened for reading: a home named inside a permitting document area is opened
// beneath the areas, so a link the login put at its name (or above it, in the area) leads
// nowhere outside; a home elsewhere, or without areas, is the configuration's and is opened as
// named. -1 with errno when it cannot be opened; ledOut is set when the home lies in an area but
// its opening was refused for leading out of it (a link out or into a reject area, or a loop),
// whatever lies at the link's end, there or not.
inline int kivdOpenHomeBeneath(const KivdDocumentRoots* areas, const std::string& home, bool& ledOut) {
    ledOut = false;
    if (!kivdHomeNamedInAreas(areas, home)) {
        return ::open(home.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    const int fd = areas->openDirectoryBeneath(home);
    if (fd < 0) {
        const int error = errno;
        ledOut = error == EXDEV || error == EACCES || error == ELOOP;
        errno = error;
    }
    return fd;
}

// Whether a home named inside a document area leads out of it, as kivdOpenHomeBeneath judges.
inline bool kivdHomeLeadsOutOfAreas(const KivdDocumentRoots& areas, const std::string& home) {
    bool ledOut = false;
    const int fd = kivdOpenHomeBeneath(&areas, home, ledOut);
    if (fd >= 0) {
        ::close(fd);
    }
    return ledOut;
}

}  // namespace _kiv::driver
