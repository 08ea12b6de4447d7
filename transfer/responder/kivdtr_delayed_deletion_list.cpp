#include "transfer/responder/kivdtr_delayed_deletion_list.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <set>
#include <vector>

#include "driver/kivd_manager.h"
#include "foundation/cutil/luzo_umask.h"
#include "foundation/io/io_exceptions.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "foundation/rt/text.h"
#include "protocol/session/records/kivd_document_root.h"
#include "protocol/session/records/kivd_exception.h"
#include "transfer/responder/kivdtr_sync_file.h"

namespace _kiv::driver::transfer::responder {

namespace lr = ::luzo::_rt;

namespace {

// The list files this process has open. Sessions of one serving process run at once, and two
// lists of one name truncated and interleaved each other's records.
std::mutex listsInUseMutex;
std::set<std::string> listsInUse;

// The process's name for a list in directory, or, while another of its lists holds that one,
// the same with ".1", ".2" and so on after it; taken until released.
std::string takeListName(const std::string& directory, const std::string& name) {
    std::lock_guard<std::mutex> lock(listsInUseMutex);
    std::string taken = name;
    for (unsigned n = 1; listsInUse.count(directory + "/" + taken) != 0; ++n) {
        taken = name + "." + std::to_string(n);
    }
    listsInUse.insert(directory + "/" + taken);
    return taken;
}

void releaseListName(const std::string& directory, const std::string& name) {
    std::lock_guard<std::mutex> lock(listsInUseMutex);
    listsInUse.erase(directory + "/" + name);
}

// The directory opened beneath the serving side's areas, so that a link in its place that leads
// out of them is not followed; by path where there are none (a client's own home). -1 with errno.
int openDirectoryBeneath(const ::_kiv::driver::KivdDocumentRoots* areas, const std::string& directory) {
    return areas != nullptr ? areas->openDirectoryBeneath(directory)
                            : ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// Makes the directory, with the parents it lacks, each in its parent opened beneath the areas.
bool makeDirectoriesBeneath(const ::_kiv::driver::KivdDocumentRoots& areas, const std::string& directory,
                            int depth = 0) {
    std::string name;
    int parent = areas.openParentBeneath(directory, name);
    if (parent < 0 && errno == ENOENT && depth < 64) {
        const size_t slash = directory.find_last_of('/');
        if (slash == std::string::npos || slash == 0 ||
            !makeDirectoriesBeneath(areas, directory.substr(0, slash), depth + 1)) {
            return false;
        }
        parent = areas.openParentBeneath(directory, name);
    }
    if (parent < 0) {
        return false;
    }
    const bool made = ::mkdirat(parent, name.c_str(), 0777 & ~Luzo_umask_get_extra_dumask()) == 0 || errno == EEXIST;
    ::close(parent);
    return made;
}

}  // namespace

KivdrTransferDelayedDeleteFiles::KivdrTransferDelayedDeleteFiles(const std::string& directory)
    : directory_(directory) {}

KivdrTransferDelayedDeleteFiles::~KivdrTransferDelayedDeleteFiles() {
    _closeStream();
    _releaseName();
    _closeDirectory();
}

void KivdrTransferDelayedDeleteFiles::_closeDirectory() {
    if (directoryFd_ >= 0) {
        ::close(directoryFd_);
        directoryFd_ = -1;
    }
}

void KivdrTransferDelayedDeleteFiles::_releaseName() {
    if (!listName_.empty()) {
        releaseListName(directory_, listName_);
        listName_.clear();
    }
}

std::unique_ptr<KivdrTransferDelayedDeleteFiles> KivdrTransferDelayedDeleteFiles::_allocate(
    const std::string& directory) {
    try {
        return std::unique_ptr<KivdrTransferDelayedDeleteFiles>(new KivdrTransferDelayedDeleteFiles(directory));
    } catch (const std::bad_alloc& e) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

KivdrTransferDelayedDeleteFiles* KivdrTransferDelayedDeleteFiles::createInstance(
    const std::string& directory, ::_kiv::driver::KivdManager& manager) {
    std::unique_ptr<KivdrTransferDelayedDeleteFiles> list = _allocate(directory);
    list->_setup(manager);
    return list.release();
}

KivdrTransferDelayedDeleteFiles* KivdrTransferDelayedDeleteFiles::createInstanceOrPrivate(
    const std::string& directory, ::_kiv::driver::KivdManager& manager) {
    if (!directory.empty()) {
        std::unique_ptr<KivdrTransferDelayedDeleteFiles> list = _allocate(directory);
        try {
            if (list->_makeDirectory(manager)) {
                list->_open();
                return list.release();
            }
        } catch (const ::_kiv::driver::KivdException&) {
            // The access rules refused the directory: that fails the run.
            throw;
        } catch (const lr::LuzoException& e) {
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "setup %s", e.what());
        }
        _LUZOLogInfo(CLAZZ, 0, __LINE__,
                     "The delayed deletion list cannot be kept in %s; a private temporary directory is used.",
                     directory.c_str());
    }
    return _createPrivate();
}

KivdrTransferDelayedDeleteFiles* KivdrTransferDelayedDeleteFiles::_createPrivate() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = (base != nullptr && base[0] != '\0') ? base : "/tmp";
    while (pattern.size() > 1 && pattern.back() == '/') {
        pattern.pop_back();
    }
    pattern += "/kiv-delayed-delete.XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // mkdtemp makes the directory with an unguessable name and mode 0700: nobody else can plant
    // or read the list in it.
    if (::mkdtemp(name.data()) == nullptr) {
        throw ::_kiv::driver::KivdException(
            CLAZZ, __LINE__, "Creating a directory to save information for files deleted in delay was failed.",
            REASON_SETUP_FAILED_);
    }
    try {
        std::unique_ptr<KivdrTransferDelayedDeleteFiles> list = _allocate(name.data());
        list->ownsDirectory_ = true;
        list->directoryFd_ = ::open(name.data(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (list->directoryFd_ < 0) {
            throw ::luzo::io::LuzoFileNotFoundException(CLAZZ, __LINE__, name.data());
        }
        list->_open();
        return list.release();
    } catch (...) {
        ::rmdir(name.data());
        throw;
    }
}

void KivdrTransferDelayedDeleteFiles::_setup(::_kiv::driver::KivdManager& manager) {
    if (!_makeDirectory(manager)) {
        throw ::_kiv::driver::KivdException(
            CLAZZ, __LINE__, "Creating a directory to save information for files deleted in delay was failed.",
            REASON_SETUP_FAILED_);
    }
    _open();
}

bool KivdrTransferDelayedDeleteFiles::_makeDirectory(::_kiv::driver::KivdManager& manager) {
    // On a serving side the home and its ".kiv" are the login's to change: the list is reached
    // through the directory opened beneath the areas, never through a link that leads out of them.
    const ::_kiv::driver::KivdDocumentRoots* areas = manager.getDocumentRoots();
    directoryFd_ = openDirectoryBeneath(areas, directory_);
    if (directoryFd_ >= 0) {
        return true;
    }
    // Missing, or under something that is no directory: made below, or refused as before.
    if (errno != ENOENT && errno != ENOTDIR) {
        const std::string why = errno == EXDEV ? "it leads out of the document area" : std::strerror(errno);
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "The delayed deletion list is not kept in %s: %s.", directory_.c_str(),
                     why.c_str());
        throw ::luzo::io::LuzoFileNotFoundException(CLAZZ, __LINE__, directory_ + ": " + why);
    }
    ::_kiv::_rt::KivFile directory(directory_);
    ::_kiv::driver::KivdManager::DOC_RJT_REASON rejected = ::_kiv::driver::KivdManager::DOC_RJT_REASON{};
    if (!manager.acquireMkdirs(directory, rejected)) {
        throw ::_kiv::driver::KivdException(
            CLAZZ, __LINE__,
            "Creating a directory to save information for files deleted in delay was failed due to the server "
            "access list.",
            REASON_SETUP_FAILED_);
    }
    if (!(areas != nullptr ? makeDirectoriesBeneath(*areas, directory_) : directory.mkdirs())) {
        return false;
    }
    directoryFd_ = openDirectoryBeneath(areas, directory_);
    return directoryFd_ >= 0;
}

void KivdrTransferDelayedDeleteFiles::_open() {
    try {
        listName_ = takeListName(directory_, FILE_NAME_PREFIX_ + std::to_string(::getpid()));
        listFile_.reset(new ::_kiv::_rt::KivFile(directory_, listName_));
    } catch (const std::bad_alloc& e) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, e);
    }
    const std::string path = listFile_->getPath();
    // The list names the user's files: it is the owner's alone, and a link planted in its place
    // is refused rather than followed.
    stream_ = _openList(O_WRONLY | O_CREAT | O_TRUNC, "w");
    if (stream_ == nullptr) {
        if (errno == ELOOP) {
            throw ::luzo::io::LuzoFileNotFoundException(
                CLAZZ, __LINE__, "The delayed deletion list is a symbolic link, which is not followed (" + path + ").");
        }
        throw ::luzo::io::LuzoFileNotFoundException(CLAZZ, __LINE__, path);
    }
    // A list left by an earlier process of the same number keeps its old mode otherwise.
    (void)::fchmod(::fileno(stream_), 0600);
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "setup done %s", path.c_str());
}

FILE* KivdrTransferDelayedDeleteFiles::_openList(int flags, const char* mode) const {
    const int fd =
        ::openat(directoryFd_, listName_.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, 0600 & ~Luzo_umask_get_extra_fumask());
    if (fd < 0) {
        return nullptr;
    }
    FILE* stream = ::fdopen(fd, mode);
    if (stream == nullptr) {
        const int saved = errno;
        ::close(fd);
        errno = saved;
    }
    return stream;
}

std::string KivdrTransferDelayedDeleteFiles::getPath() const {
    return listFile_ != nullptr ? listFile_->getPath() : std::string();
}

void KivdrTransferDelayedDeleteFiles::_export(const KivdtrSyncFile* entry) {
    if (!exportUnlessReading(entry)) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
}

bool KivdrTransferDelayedDeleteFiles::exportUnlessReading(const KivdtrSyncFile* entry) {
    if (entry == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (importing_ || closed_ || stream_ == nullptr) {
        return false;
    }
    entry->_export(stream_);
    return true;
}

void KivdrTransferDelayedDeleteFiles::fixExport() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (importing_ || closed_) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    // A failed final write would lose deletions without a word.
    if (!_closeStream()) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, "Writing the delayed deletion list was failed.");
    }
    stream_ = _openList(O_RDONLY, "r");
    if (stream_ == nullptr) {
        throw ::luzo::io::LuzoFileNotFoundException(CLAZZ, __LINE__, getPath());
    }
    importing_ = true;
}

KivdtrSyncFile* KivdrTransferDelayedDeleteFiles::createByImport() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_ || !importing_ || stream_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return KivdtrSyncFile::createInstanceByImport(stream_);
}

void KivdrTransferDelayedDeleteFiles::close() {
    std::lock_guard<std::mutex> lock(mutex_);
    _closeStream();
    if (directoryFd_ >= 0 && !listName_.empty()) {
        (void)::unlinkat(directoryFd_, listName_.c_str(), 0);
    }
    _closeDirectory();
    if (ownsDirectory_) {
        ::rmdir(directory_.c_str());
    }
    _releaseName();
    closed_ = true;
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "close done %s", getPath().c_str());
}

bool KivdrTransferDelayedDeleteFiles::_closeStream() {
    if (stream_ == nullptr) {
        return true;
    }
    const bool closed = std::fclose(stream_) == 0;
    stream_ = nullptr;
    return closed;
}

}  // namespace _kiv::driver::transfer::responder
