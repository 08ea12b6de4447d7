#include "transfer/kivdt_file.h"

#include <sys/stat.h>

#include <cerrno>

#include "foundation/io/io_exceptions.h"
#include "foundation/io/luzo_file.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/session/records/kivd_exception.h"
#include "transfer/session/kivd_transfer_file_analysis_info.h"

namespace _kiv::driver::transfer {

namespace lr = ::luzo::_rt;
using ::luzo::io::LuzoFileAttributes;
using session::KivdTransferFileAnalysisInfo;

KivdtFile::KivdtFile(const std::string& specifier, uint64_t fileSize, uint32_t sequence, uint32_t sourceIndex,
                     bool directoryEnter, bool directoryExit, bool includesSourceDirectoryNameInSpecifier)
    : specifier_(specifier),
      sequence_(sequence),
      sourceIndex_(sourceIndex),
      dereference_(false),
      sizeGiven_(true),
      fileSize_(fileSize),
      directoryEnter_(directoryEnter),
      directoryExit_(directoryExit),
      includesSourceDirectoryName_(includesSourceDirectoryNameInSpecifier) {}

KivdtFile::KivdtFile(const std::string& specifier, ::_kiv::_rt::KivFile* file, uint32_t sequence,
                     uint32_t sourceIndex, bool keepLinks, bool directoryEnter, bool directoryExit,
                     bool includesSourceDirectoryNameInSpecifier, bool takeFile)
    : specifier_(specifier),
      sequence_(sequence),
      sourceIndex_(sourceIndex),
      dereference_(!keepLinks),
      sizeGiven_(false),
      directoryEnter_(directoryEnter),
      directoryExit_(directoryExit),
      includesSourceDirectoryName_(includesSourceDirectoryNameInSpecifier) {
    _checkSource(file);
    try {
        if (file->isFile(false) && !(keepLinks && file->isSymlink())) {
            fileSize_ = file->length();
        }
    } catch (const lr::LuzoSecurityException&) {
        // An entry the user may not look at has no size to know (it stays 0); it is still an
        // entry, so that it can be reported as denied.
    } catch (const lr::LuzoException&) {
        // So has one whose whole path is longer than the system takes, reported with that cause.
        if (!isNameTooLong(file->getPath())) {
            throw;
        }
    }
    if (takeFile) {
        _takeOver(*file);
    } else {
        ::_kiv::_rt::KivFile::_copyInDeep(*file);
    }
}

KivdtFile::~KivdtFile() { _destruct(); }

bool KivdtFile::isNameTooLong(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) != 0 && errno == ENAMETOOLONG;
}

void KivdtFile::_destruct() {
    counterAttributes_.reset();
    counterAnalysis_.reset();
    sequence_ = 0;
    acknowledgedPosition_ = 0;
    fileSize_ = 0;
    dereference_ = false;
    sizeGiven_ = false;
    writtenPosition_ = 0;
    writtenPositionLimitReported_ = false;
    abortReason_ = 0;
    directoryEnter_ = false;
    directoryExit_ = false;
    includesSourceDirectoryName_ = false;
    counterStat_ = false;
    counterSize_ = 0;
    counterLastModified_ = 0;
}

uint64_t KivdtFile::length() const { return sizeGiven_ ? fileSize_ : KivdOperationFile::length(); }

void KivdtFile::_readFileAttributes(LuzoFileAttributes& attributes, uint32_t flags) {
    const std::string path = getPath();
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "read_fattrs %s derefSymlink %d ...", path.c_str(), dereference_ ? 1 : 0);
    ::luzo::io::LuzoFile* file = _getFile();
    try {
        file->readAttributes(attributes, dereference_, flags);
    } catch (const ::luzo::io::LuzoFileNotFoundException&) {
        const bool dangling = dereference_ && file->isSymlink() && !file->exists(false) && file->exists(true);
        if (!dangling) {
            throw;
        }
        _updateDerefSymlink(false);
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "read_fattrs re_read_without_dereference");
        file->readAttributes(attributes, false, flags);
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "read_fattrs read %d, len=%zu, data=%p", attributes.getType(),
                  static_cast<size_t>(attributes.getLength()), static_cast<const void*>(attributes.getBufferPtr()));
}

void KivdtFile::_updateDerefSymlink(bool dereference) {
    dereference_ = dereference;
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "update_deref_symlink done (deref_symlink=%d)", dereference ? 1 : 0);
}

namespace {

// Runs a getter of the local record; its failure becomes the driver's failure with reason 0.
template <class F>
auto askRecord(int32_t line, F getter) -> decltype(getter()) {
    try {
        return getter();
    } catch (const lr::LuzoException& e) {
        throw ::_kiv::driver::KivdException(KivdtFile::CLAZZ, line, &e, 0);
    }
}

}  // namespace

uint16_t KivdtFile::getMode() const {
    return askRecord(__LINE__, [this] { return attributes_.getMode(); });
}
uint32_t KivdtFile::getUID() const {
    return askRecord(__LINE__, [this] { return attributes_.getUID(); });
}
uint32_t KivdtFile::getGID() const {
    return askRecord(__LINE__, [this] { return attributes_.getGID(); });
}
int64_t KivdtFile::getATime(struct timespec* time) const {
    return askRecord(__LINE__, [this, time] { return attributes_.getATime(time); });
}
int64_t KivdtFile::getMTime(struct timespec* time) const {
    return askRecord(__LINE__, [this, time] { return attributes_.getMTime(time); });
}
int64_t KivdtFile::getCTime(struct timespec* time) const {
    return askRecord(__LINE__, [this, time] { return attributes_.getCTime(time); });
}

void KivdtFile::setCounterFileStat(int64_t size, int64_t lastModified) {
    counterSize_ = size;
    counterLastModified_ = lastModified;
    counterStat_ = true;
}

void KivdtFile::setCounterFileAttributes(uint8_t type, uint16_t length, const void* bytes) {
    LuzoFileAttributes record;
    record.load(type, bytes, length);
    setCounterFileAttributes(record);
}

void KivdtFile::setCounterFileAttributes(const LuzoFileAttributes& record) {
    struct timespec modified {0, 0};
    CounterAttributes values;
    values.mode = record.getMode();
    values.uid = record.getUID();
    values.gid = record.getGID();
    values.modified = record.getMTime(&modified);
    counterAttributes_ = values;
}

void KivdtFile::_checkCounterFattrs(int32_t line) const {
    if (!counterAttributes_) {
        throw lr::LuzoIllegalStateException(CLAZZ, line);
    }
}

void KivdtFile::_checkCounterFainfo(int32_t line) const {
    if (!counterAnalysis_) {
        throw lr::LuzoIllegalStateException(CLAZZ, line);
    }
}

uint16_t KivdtFile::getCounterFileMode() const {
    _checkCounterFattrs(__LINE__);
    return counterAttributes_->mode;
}
uint32_t KivdtFile::getCounterFileUID() const {
    _checkCounterFattrs(__LINE__);
    return counterAttributes_->uid;
}
uint32_t KivdtFile::getCounterFileGID() const {
    _checkCounterFattrs(__LINE__);
    return counterAttributes_->gid;
}
int64_t KivdtFile::getCounterFileMTime(struct timespec* time) const {
    _checkCounterFattrs(__LINE__);
    if (time == nullptr) {
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__, "The input of a timespec is null.");
    }
    // The record carries whole seconds.
    time->tv_sec = static_cast<time_t>(counterAttributes_->modified);
    time->tv_nsec = 0;
    return counterAttributes_->modified;
}

void KivdtFile::setCounterFileAnalysisInformation(uint8_t type, uint16_t length, const void* bytes) {
    // The old block goes first, so a malformed new one leaves none rather than a stale one.
    counterAnalysis_.reset();
    counterAnalysis_.reset(KivdTransferFileAnalysisInfo::createInstance(type, bytes, length));
}

unsigned short KivdtFile::getCounterFileAnalysisInformationChecksumLength() const {
    _checkCounterFainfo(__LINE__);
    return counterAnalysis_->getChecksumLength();
}

const unsigned char* KivdtFile::getCounterFileAnalysisInformationChecksumPtr() const {
    _checkCounterFainfo(__LINE__);
    return counterAnalysis_->getChecksumPtr();
}

void KivdtFile::queryCounterFileAnalysisInformationItemChanges(unsigned char* out) const {
    _checkCounterFainfo(__LINE__);
    counterAnalysis_->queryItemChanges(out);
}

void KivdtFile::addWrittenPosition(int64_t bytes) {
    if (bytes < 0) {
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    bool saturated = false;
    if (writtenPosition_ == MAX_WRITTEN_POSITION_) {
        saturated = true;
    } else if (bytes > MAX_WRITTEN_POSITION_ - writtenPosition_) {
        writtenPosition_ = MAX_WRITTEN_POSITION_;
        saturated = true;
    } else {
        writtenPosition_ += bytes;
    }
    if (saturated && !writtenPositionLimitReported_) {
        writtenPositionLimitReported_ = true;
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "A written position of a file '%s' is reached to the maximum.",
                     specifier_.c_str());
    }
}

KivdtSyncFile::~KivdtSyncFile() { sequence_ = 0; }

KivdtDirectory::~KivdtDirectory() = default;

KivdtDirectory* KivdtDirectory::createClone() const {
    return isSubstantial() ? new KivdtDirectory(getPath()) : new KivdtDirectory();
}

}  // namespace _kiv::driver::transfer
