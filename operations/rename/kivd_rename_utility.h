#pragma once

#include <cstdint>
#include <string>

#include "driver/kivd_utility.h"
#include "protocol/session/records/kivd_document_root.h"
#include "runtime/kiv_file.h"

namespace _kiv::driver::rename {

// The path rules both rename halves share. Every file result is a new object the caller deletes.
class KivdRenameUtility : public ::_kiv::driver::KivdUtility {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::rename::KivdRenameUtility";

    // True for more than one source; else whether the destination exists and is a directory,
    // a symbolic link followed (a dangling one does not exist), looked at through its parent
    // opened beneath the areas (without areas, by path), or is a link that stands for one (see
    // createDestinationDereferenced). The two flags take no part.
    static bool isDestinationAsDirectory(const ::_kiv::driver::KivdDocumentRoots* areas,
                                         ::_kiv::_rt::KivFile& destination, bool destinationDirectory,
                                         bool noDestinationDirectory, uint64_t numberOfSources);
    // The canonical path of a destination that is a symbolic link which, followed beneath the
    // areas, leads out of them, but whose canonical path, looked at beneath them, is a directory
    // (out of the area and back into it): that directory is the destination, as it is the
    // system's, and the link is never renamed over. Null for any other destination.
    static ::_kiv::_rt::KivFile* createDestinationDereferenced(const ::_kiv::driver::KivdDocumentRoots* areas,
                                                               ::_kiv::_rt::KivFile& destination);
    // Whether the path's last name is "." or "..": it names a directory by the way there, not an
    // entry that a rename could move.
    static bool endsInDots(const std::string& path);
    // The destination joined with the source's name as a directory, else a copy of it.
    static ::_kiv::_rt::KivFile* createRenameTo(::_kiv::_rt::KivFile& source, ::_kiv::_rt::KivFile& destination,
                                               bool asDirectory);
    // A relative file under the base directory; any other a copy.
    static ::_kiv::_rt::KivFile* createFrom(::_kiv::_rt::KivFile& file, const std::string& baseDirectory);
};

}  // namespace _kiv::driver::rename
