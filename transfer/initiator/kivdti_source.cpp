#include "transfer/initiator/kivdti_source.h"

#include <limits>
#include <new>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/session/records/kivd_exception.h"
#include "runtime/kiv_file.h"
#include "transfer/initiator/kivdti_no_application_io_source.h"

namespace _kiv::driver::transfer::initiator {

namespace lr = ::luzo::_rt;
using ::_kiv::_rt::KivFile;

KivdtiSource::KivdtiSource(const std::string& absolutePath, const std::string& relativePath, uint32_t index)
    : KivdInputFile(absolutePath), index_(index) {
    if (!relativePath.empty()) {
        relativePathFile_.reset(KivFile::createInstance(relativePath));
    }
}

KivdtiSource::~KivdtiSource() = default;

KivdtiSource* KivdtiSource::createClone() const {
    return createInstance(getPath(), relativePathFile_ ? relativePathFile_->getPath() : std::string(), index_);
}

const KivFile& KivdtiSource::getRelativePathFile() const {
    if (!relativePathFile_) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__, "The source has no relative path.");
    }
    return *relativePathFile_;
}

KivdtiSource* KivdtiSource::createInstance(const std::string& absolutePath, const std::string& relativePath,
                                           uint32_t index) {
    try {
        return new KivdtiSource(absolutePath, relativePath, index);
    } catch (const std::bad_alloc& e) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

namespace {

// "dir/.." names a directory by a step up: it stands for its content, as "dir/." does, and not for
// an entry named "..".
std::string asContentWhenAStepUp(const std::string& path) {
    const bool stepUp = path == ".." || (path.size() >= 3 && path.compare(path.size() - 3, 3, "/..") == 0);
    return stepUp ? path + "/" : path;
}

}  // namespace

std::string KivdtiSource::absolutePathOf(const std::string& given, bool rsyncCompatible, const std::string& filesFrom,
                                         const std::string& filesFromSourceDirectory,
                                         const std::string& currentDirectory) {
    const std::string path = asContentWhenAStepUp(given);
    std::string intermediate;
    if (rsyncCompatible && !filesFrom.empty()) {
        intermediate = filesFromSourceDirectory;
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "setup_make_entry intermediate_path %s", intermediate.c_str());
    }
    const KivFile operand(path);
    if (!operand.isRelative()) {
        return path;
    }
    if (currentDirectory.empty()) {
        throw KivdException(CLAZZ, __LINE__, true);
    }
    std::string base = currentDirectory;
    if (!intermediate.empty()) {
        const KivFile im(intermediate);
        if (im.isRelative()) {
            const KivFile joined(currentDirectory, intermediate);
            base = joined.getPath();
        } else {
            base = intermediate;
        }
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "setup_make_entry parent_from_intermediate %s, im=%s", base.c_str(),
                      intermediate.c_str());
    }
    const KivFile joined(base, path);
    return joined.getPath();
}

KivdtiSource* KivdtiSource::createEntry(const std::string& path, uint32_t index, bool noApplicationIO,
                                        uint32_t numberOfFiles, int64_t fileSize, bool usingSpecialDevices,
                                        uint32_t timeToMeasureInSec, bool rsyncCompatible,
                                        const std::string& filesFrom, const std::string& filesFromSourceDirectory,
                                        const std::string& currentDirectory) {
    const std::string absolutePath =
        absolutePathOf(path, rsyncCompatible, filesFrom, filesFromSourceDirectory, currentDirectory);
    const std::string relativePath = KivFile(path).isRelative() ? path : std::string();

    if (noApplicationIO && numberOfFiles != 0) {
        const KivFile probe(absolutePath);
        if (probe.isDirectory(false)) {
            return KivdtiNoApplicationIOSource::createInstance(absolutePath, relativePath, index, numberOfFiles,
                                                               fileSize);
        }
        if (numberOfFiles >= 2) {
            _LUZOLogInfo(CLAZZ, 0, __LINE__,
                         "Performing file transfer without disk I/O as a file though the number of files is more "
                         "than one since the source path is a file.");
        }
        return KivdtiNoApplicationIOSource::createInstance(absolutePath, relativePath, index, 0, fileSize);
    }
    if (!noApplicationIO && usingSpecialDevices && timeToMeasureInSec != 0) {
        const KivFile probe(absolutePath);
        const uint32_t files = probe.isDirectory(false) ? KivdtiNoApplicationIOSource::UNLIMITED_FILES_ : 0;
        return KivdtiNoApplicationIOSource::createInstance(absolutePath, relativePath, index, files,
                                                           std::numeric_limits<int64_t>::max());
    }
    return createInstance(absolutePath, relativePath, index);
}

bool KivdtiSource::asDirectory(const KivFile& file, bool syncEx, bool followSymbolicLink) {
    if (!file.isDirectory(false)) {
        return false;
    }
    return !file.isSymlink() || !syncEx || followSymbolicLink;
}

bool KivdtiSource::willPerformAsDirectory(bool recursive, bool syncEx, bool followSymbolicLink,
                                          bool dereferenceSource) const {
    if (!isDirectory(false)) {
        return false;
    }
    if (!isSymlink()) {
        return true;
    }
    if (syncEx) {
        return followSymbolicLink;
    }
    return (followSymbolicLink || dereferenceSource) && recursive;
}

}  // namespace _kiv::driver::transfer::initiator
