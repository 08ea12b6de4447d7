#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "protocol/session/records/kivd_file.h"

namespace _kiv::_rt {
class KivFile;
}  // namespace _kiv::_rt

namespace _kiv::driver::transfer::initiator {

// One source operand of the sending side: the operand's absolute path (a trailing separator as
// written stays), its position among the sources and, for a relative operand, the operand as it
// was written.
class KivdtiSource : public ::_kiv::driver::KivdInputFile {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::initiator::KivdtiSource";

    // The relative path file is made only from a non-empty relativePath.
    KivdtiSource(const std::string& absolutePath, const std::string& relativePath, uint32_t index);
    ~KivdtiSource() override;

    // A deep copy with its own relative path file.
    KivdtiSource* createClone() const override;

    virtual uint32_t getIndex() const { return index_; }
    virtual bool hasRelativePathFile() const { return relativePathFile_ != nullptr; }
    // LuzoIllegalStateException when the operand was absolute.
    virtual const ::_kiv::_rt::KivFile& getRelativePathFile() const;

    // Where the operand is: a relative one in the files-from source directory (compatibility mode
    // with a files-from list) or else in the current directory; without a current directory
    // KivdException marked thrown by another reason. "dir/.." stands for its content, as "dir/."
    // does, so it comes back with a trailing separator.
    static std::string absolutePathOf(const std::string& path, bool rsyncCompatible, const std::string& filesFrom,
                                      const std::string& filesFromSourceDirectory,
                                      const std::string& currentDirectory);
    // A new source for the operand (the caller owns it), placed by absolutePathOf. The
    // no-application-I/O settings choose a synthetic source.
    static KivdtiSource* createEntry(const std::string& path, uint32_t index, bool noApplicationIO,
                                     uint32_t numberOfFiles, int64_t fileSize, bool usingSpecialDevices,
                                     uint32_t timeToMeasureInSec, bool rsyncCompatible, const std::string& filesFrom,
                                     const std::string& filesFromSourceDirectory,
                                     const std::string& currentDirectory);
    static KivdtiSource* createInstance(const std::string& absolutePath, const std::string& relativePath,
                                        uint32_t index);

    // A directory after following links; a symbolic link to one counts only without SyncEx or
    // with link following.
    static bool asDirectory(const ::_kiv::_rt::KivFile& file, bool syncEx, bool followSymbolicLink);
    // Whether this source is listed as a directory: a real directory always, a link to one as
    // the link settings say.
    bool willPerformAsDirectory(bool recursive, bool syncEx, bool followSymbolicLink, bool dereferenceSource) const;

protected:
    std::unique_ptr<::_kiv::_rt::KivFile> relativePathFile_;
    uint32_t index_ = 0;
};

}  // namespace _kiv::driver::transfer::initiator
