#pragma once

#include <cstdint>
#include <string>

namespace _kiv::_rt {
class KivFile;
}  // namespace _kiv::_rt

namespace _kiv::driver::transfer::initiator {

// What the sending side knows about a source path before it lists it: the entry the listing
// would start from, and whether that entry is walked as a directory.
class KivdtiSource {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::initiator::KivdtiSource";

    // A new entry for the source path (the caller owns it), or null when none can be made.
    static ::_kiv::_rt::KivFile* createEntry(const std::string& path, uint32_t flags, bool noApplicationIO,
                                             uint32_t numberOfFiles, uint64_t fileSize, bool usingSpecialDevices,
                                             uint32_t timeToMeasureInSec, bool rsyncCompatible,
                                             const std::string& filesFrom,
                                             const std::string& filesFromSourceDirectory,
                                             const std::string& workingDirectory);

    // True for a directory (following links); a link to a directory counts only without SyncEx or
    // with link following.
    static bool asDirectory(const ::_kiv::_rt::KivFile& file, bool syncEx, bool followSymbolicLinks);
};

}  // namespace _kiv::driver::transfer::initiator
