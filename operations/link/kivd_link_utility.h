#pragma once

#include <cstddef>
#include <string>

#include "driver/kivd_utility.h"
#include "protocol/session/records/kivd_document_root.h"
#include "runtime/kiv_file.h"

namespace _kiv::driver::link {

// The path rules both halves share. Every result is a new file object the caller deletes, or
// null.
class KivdLinkUtility : public ::_kiv::driver::KivdUtility {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::link::KivdLinkUtility";

    // True for more than one target; else, with a dereferenced destination, whether it is an
    // existing directory; else whether the destination is an existing directory that is not
    // itself a symbolic link. The two flags do not change the result. Each is looked at through
    // its parent opened beneath the areas (without areas, by path).
    static bool isDestinationAsDirectory(const ::_kiv::driver::KivdDocumentRoots* areas,
                                         ::_kiv::_rt::KivFile& destination, ::_kiv::_rt::KivFile* dereferenced,
                                         bool destinationDirectory, bool noDestinationDirectory,
                                         size_t numberOfTargets);
    // The canonical path of a destination that is a symbolic link to a directory beneath the
    // areas, unless no-dereference; null otherwise.
    static ::_kiv::_rt::KivFile* createDestinationDereferenced(const ::_kiv::driver::KivdDocumentRoots* areas,
                                                               ::_kiv::_rt::KivFile& destination, bool noDereference);
    static ::_kiv::_rt::KivFile* createLinkTo(::_kiv::_rt::KivFile& target, ::_kiv::_rt::KivFile& base,
                                             bool asDirectory);
    static ::_kiv::_rt::KivFile* createLinkTarget(::_kiv::_rt::KivFile& target, const std::string& workingDirectory,
                                                 bool logical);
    static ::_kiv::_rt::KivFile* createSymlinkTarget(::_kiv::_rt::KivFile& target,
                                                    const std::string& workingDirectory, bool expand,
                                                    ::_kiv::_rt::KivFile* link);
    // The absolute path with its directories resolved as the system resolves them (links among
    // them followed) and its last name kept as written, so a link there is not followed; the
    // normalized text where its directory cannot be resolved.
    static std::string resolvedName(const std::string& path);
    // What the absolute path names with every link followed; its resolved name where it names
    // nothing.
    static std::string resolvedReferent(const std::string& path);
    // Whether making the link removes what the link is to lead to: the link name exists and is
    // the file the symbolic link's content (read from the link's own directory) or the hard
    // link's source names, itself or through links.
    static bool replacesItsReferent(const std::string& contentOrSource, const std::string& link, bool symbolic);
    // The path with every control character as "?", for the serving side's log lines and records.
    static std::string printable(const std::string& path);
    // A relative target without keep-relative is placed in the link's directory (normalized
    // absolute) or, without a link, in the working directory; otherwise it is copied.
    // LuzoIOException for a link without parent.
    static ::_kiv::_rt::KivFile* _createTargetNoDeref(::_kiv::_rt::KivFile& target, bool keepRelative,
                                                     const std::string& workingDirectory,
                                                     ::_kiv::_rt::KivFile* link);
};

}  // namespace _kiv::driver::link
