#include "transfer/initiator/kivdti_no_application_io_source.h"

#include <new>

#include "foundation/rt/exceptions.h"

namespace _kiv::driver::transfer::initiator {

namespace lr = ::luzo::_rt;

KivdtiNoApplicationIOSource::KivdtiNoApplicationIOSource(const std::string& absolutePath,
                                                         const std::string& relativePath, uint32_t index,
                                                         uint32_t numberOfFiles, int64_t fileLength,
                                                         bool checksExistence)
    : KivdtiSource(absolutePath, relativePath, index),
      numberOfFiles_(numberOfFiles),
      fileLength_(fileLength),
      checksExistence_(checksExistence) {}

KivdtiNoApplicationIOSource::~KivdtiNoApplicationIOSource() = default;

KivdtiNoApplicationIOSource* KivdtiNoApplicationIOSource::createInstance(const std::string& absolutePath,
                                                                         const std::string& relativePath,
                                                                         uint32_t index, uint32_t numberOfFiles,
                                                                         int64_t fileLength) {
    try {
        return new KivdtiNoApplicationIOSource(absolutePath, relativePath, index, numberOfFiles, fileLength, true);
    } catch (const std::bad_alloc& e) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

KivdtiNoApplicationIOSource* KivdtiNoApplicationIOSource::createClone() const {
    try {
        auto* clone = new KivdtiNoApplicationIOSource(
            getPath(), relativePathFile_ ? relativePathFile_->getPath() : std::string(), index_, numberOfFiles_,
            fileLength_, checksExistence_);
        clone->nextPosition_ = nextPosition_;
        return clone;
    } catch (const std::bad_alloc& e) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

bool KivdtiNoApplicationIOSource::exists(bool nonRef) const {
    return checksExistence_ ? KivdtiSource::exists(nonRef) : true;
}

void KivdtiNoApplicationIOSource::resetDirectoryIterator() {
    if (numberOfFiles_ != 0) {
        nextPosition_ = 0;
    }
}

void KivdtiNoApplicationIOSource::abortDirectoryIterator() {
    if (numberOfFiles_ != 0) {
        nextPosition_ = numberOfFiles_;
    }
}

bool KivdtiNoApplicationIOSource::hasNext() { return numberOfFiles_ != 0 && nextPosition_ < numberOfFiles_; }

KivdtiNoApplicationIOSource* KivdtiNoApplicationIOSource::createNext() {
    if (!hasNext()) {
        return nullptr;
    }
    const std::string path = getPath() + CHILD_NAME_ + std::to_string(nextPosition_);
    KivdtiNoApplicationIOSource* child = nullptr;
    try {
        child = new KivdtiNoApplicationIOSource(path, std::string(), index_, 0, fileLength_, false);
    } catch (const std::bad_alloc& e) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, e);
    }
    nextPosition_++;
    return child;
}

}  // namespace _kiv::driver::transfer::initiator
