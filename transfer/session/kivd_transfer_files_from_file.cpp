/*
 * Hands out the paths of a list one at a time, with a lookahead of one path kept in next_.
 * hasNextPath fills next_ from the list reader and getNextPath empties it again, so an empty next_
 * means that the reader has to be asked.
 */
#include "transfer/session/kivd_transfer_files_from_file.h"

#include <unistd.h>

#include <new>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"

namespace _kiv::driver::transfer::session {

KivdTransferFilesFromFile* KivdTransferFilesFromFile::createInstance(const std::string& listPath) {
    auto* file = new (std::nothrow) KivdTransferFilesFromFile(listPath);
    if (file == nullptr) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    return file;
}

KivdTransferFilesFromFile* KivdTransferFilesFromFile::createInstance(int descriptor, const std::string& listPath) {
    try {
        return new KivdTransferFilesFromFile(descriptor, listPath);
    } catch (const std::bad_alloc& e) {
        // Not yet the reader's: nothing else closes it.
        ::close(descriptor);
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

bool KivdTransferFilesFromFile::isRemotePath(const std::string& listPath) {
    return !listPath.empty() && listPath[0] == ':';
}

// ":/tmp/list" gives "/tmp/list"; a name without the colon comes back unchanged.
std::string KivdTransferFilesFromFile::getPathPart(const std::string& listPath) {
    return isRemotePath(listPath) ? listPath.substr(1) : listPath;
}

KivdTransferFilesFromFile::KivdTransferFilesFromFile(const std::string& listPath)
    : reader_(std::make_unique<::_kiv::driver::transfer::KivdTransferListFileReader>(listPath, CLAZZ)) {}

KivdTransferFilesFromFile::KivdTransferFilesFromFile(int descriptor, const std::string& listPath)
    : reader_(std::make_unique<::_kiv::driver::transfer::KivdTransferListFileReader>(descriptor, listPath, CLAZZ)) {}

::_kiv::_rt::KivFile* KivdTransferFilesFromFile::createClone() const {
    _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
    throw ::luzo::_rt::LuzoRuntimeException(CLAZZ, __LINE__);
}

// Takes off one slash only: "/a" becomes "a", "//a" becomes "/a".
std::string KivdTransferFilesFromFile::_normalize(const std::string& line) {
    return (!line.empty() && line[0] == '/') ? line.substr(1) : line;
}

// Calling it repeatedly loses nothing, as it reads only while next_ is empty. next_ is mutable so
// that this const method can fill it.
bool KivdTransferFilesFromFile::hasNextPath() const {
    std::string line;
    // A line of "/" alone normalizes to nothing and is skipped like an empty one.
    while (next_.empty() && reader_->readEntry(line)) {
        next_ = _normalize(line);
    }
    return !next_.empty();
}

std::string KivdTransferFilesFromFile::getNextPath() const {
    // Fills next_ itself, so callers need not ask hasNextPath first.
    if (!hasNextPath()) {
        throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    std::string path;
    // The swap also leaves next_ empty, which makes the following call read on instead of
    // returning this path again.
    path.swap(next_);
    return path;
}

}  // namespace _kiv::driver::transfer::session
