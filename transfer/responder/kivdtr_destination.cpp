/*
 * Builds destination objects on the heap and answers file questions for a made-up destination that
 * touches no disk. The factories and clones go through one allocating helper, and the pointer they
 * return is the caller's to delete. The made-up destination answers from its stored file count and
 * length alone: a count of zero makes it a file, any other count a directory. Its iterator is a
 * single index, which createNext advances and the reset and abort calls move to either end.
 */
#include "transfer/responder/kivdtr_destination.h"

#include <memory>
#include <new>

#include "foundation/rt/exceptions.h"

namespace _kiv::driver::transfer::responder {

namespace lr = ::luzo::_rt;

namespace {

// The allocation returns null instead of throwing, so a shortage is raised as LuzoStdException
// with the caller's class and line. Exceptions from the constructor of T pass through unchanged.
template <class T, class... A>
T* allocate(const char* clazz, int32_t line, A&&... arguments) {
    T* made = new (std::nothrow) T(std::forward<A>(arguments)...);
    if (made == nullptr) {
        throw lr::LuzoStdException(clazz, line, std::bad_alloc());
    }
    return made;
}

}  // namespace

KivdtrDestination* KivdtrDestination::createInstance(const std::string& path) {
    return allocate<KivdtrDestination>(CLAZZ, __LINE__, path);
}

KivdtrDestination* KivdtrDestination::createInstance(const std::string& directory, const std::string& path) {
    return allocate<KivdtrDestination>(CLAZZ, __LINE__, directory, path);
}

KivdtrDestination::~KivdtrDestination() = default;

KivdtrDestination* KivdtrDestination::createClone() const {
    return allocate<KivdtrDestination>(CLAZZ, __LINE__, getPath());
}

KivdtrNoApplicationIODestination* KivdtrNoApplicationIODestination::createInstance(const std::string& path,
                                                                                   uint32_t numberOfFiles,
                                                                                   int64_t fileLength) {
    return allocate<KivdtrNoApplicationIODestination>(CLAZZ, __LINE__, path, numberOfFiles, fileLength);
}

KivdtrNoApplicationIODestination::KivdtrNoApplicationIODestination(const std::string& path, uint32_t numberOfFiles,
                                                                   int64_t fileLength)
    : KivdtrDestination(path), numberOfFiles_(numberOfFiles), fileLength_(fileLength) {}

KivdtrNoApplicationIODestination::~KivdtrNoApplicationIODestination() = default;

KivdtrNoApplicationIODestination* KivdtrNoApplicationIODestination::createClone() const {
    auto* clone = createInstance(getPath(), numberOfFiles_, fileLength_);
    // The clone continues the iteration where this object stands; a fresh instance would begin
    // again at index 0.
    clone->index_ = index_;
    return clone;
}

uint64_t KivdtrNoApplicationIODestination::length() const {
    // A negative length counts as 0, since the cast alone would turn -1 into the largest uint64_t
    // value.
    return fileLength_ < 0 ? 0 : static_cast<uint64_t>(fileLength_);
}
bool KivdtrNoApplicationIODestination::exists(bool) const { return true; }
bool KivdtrNoApplicationIODestination::isFile(bool) const { return numberOfFiles_ == 0; }
bool KivdtrNoApplicationIODestination::isDirectory(bool) const { return numberOfFiles_ != 0; }
bool KivdtrNoApplicationIODestination::isSymlink() const { return false; }
bool KivdtrNoApplicationIODestination::isDeadSymlink() const { return false; }
bool KivdtrNoApplicationIODestination::isDevice(bool) const { return false; }
bool KivdtrNoApplicationIODestination::isSpecial(bool) const { return false; }
bool KivdtrNoApplicationIODestination::isHidden() const { return false; }
bool KivdtrNoApplicationIODestination::isArchive() const { return false; }
bool KivdtrNoApplicationIODestination::isEmpty() const { return fileLength_ <= 0; }

void KivdtrNoApplicationIODestination::resetDirectoryIterator() {
    if (numberOfFiles_ != 0) {
        index_ = 0;
    }
}

void KivdtrNoApplicationIODestination::resetDirectoryIterator(::_kiv::_rt::KivFilenameFilter*) {
    resetDirectoryIterator();
}

void KivdtrNoApplicationIODestination::abortDirectoryIterator() {
    if (numberOfFiles_ != 0) {
        // hasNext answers false from here on, until the iterator is reset.
        index_ = numberOfFiles_;
    }
}

bool KivdtrNoApplicationIODestination::hasNext() { return index_ < numberOfFiles_; }

::_kiv::_rt::KivFile* KivdtrNoApplicationIODestination::createNext() {
    if (!hasNext()) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__, "No further file.");
    }
    // With path "/d" and two files this gives "/d/file_nodiskio_0", then "/d/file_nodiskio_1";
    // after that hasNext is false and the next call raises. Each child has a file count of 0, so
    // it is a plain file.
    const std::string path = getPath() + "/file_nodiskio_" + std::to_string(index_++);
    return createInstance(path, 0, fileLength_);
}

}  // namespace _kiv::driver::transfer::responder
