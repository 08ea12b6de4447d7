#pragma once

#include <cstdint>
#include <string>

#include "transfer/initiator/kivdti_source.h"

namespace _kiv::driver::transfer::initiator {

// A source whose files are never read from disk, for measuring the transfer alone: one file of
// the given length, or a directory of that many such files named "file_nodiskio_<n>".
class KivdtiNoApplicationIOSource : public KivdtiSource {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::initiator::KivdtiNoApplicationIOSource";
    static constexpr uint32_t UNLIMITED_FILES_ = 0xFFFFFFFFu;
    static constexpr const char* CHILD_NAME_ = "/file_nodiskio_";

    // numberOfFiles 0 makes a single file; checksExistence false makes a file that always exists.
    KivdtiNoApplicationIOSource(const std::string& absolutePath, const std::string& relativePath, uint32_t index,
                                uint32_t numberOfFiles, int64_t fileLength, bool checksExistence);
    ~KivdtiNoApplicationIOSource() override;

    static KivdtiNoApplicationIOSource* createInstance(const std::string& absolutePath,
                                                       const std::string& relativePath, uint32_t index,
                                                       uint32_t numberOfFiles, int64_t fileLength);

    KivdtiNoApplicationIOSource* createClone() const override;
    uint64_t length() const override { return static_cast<uint64_t>(fileLength_); }
    bool exists(bool nonRef) const override;
    bool isFile(bool) const override { return numberOfFiles_ == 0; }
    bool isDirectory(bool) const override { return numberOfFiles_ != 0; }
    bool isSymlink() const override { return false; }
    bool isDeadSymlink() const override { return false; }
    bool isDevice(bool) const override { return false; }
    bool isSpecial(bool) const override { return false; }
    bool isHidden() const override { return false; }
    bool isArchive() const override { return false; }
    bool isEmpty() const override { return fileLength_ <= 0; }
    using KivdtiSource::resetDirectoryIterator;
    void resetDirectoryIterator() override;
    void abortDirectoryIterator() override;
    bool hasNext() override;
    // The next synthetic child (the caller owns it), or null past the last.
    KivdtiNoApplicationIOSource* createNext() override;

    uint32_t getNumberOfFiles() const { return numberOfFiles_; }

private:
    uint32_t nextPosition_ = 0;
    uint32_t numberOfFiles_ = 0;
    int64_t fileLength_ = 0;
    bool checksExistence_ = true;
};

}  // namespace _kiv::driver::transfer::initiator
