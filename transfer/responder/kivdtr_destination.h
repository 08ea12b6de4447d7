#pragma once

#include <cstdint>
#include <string>

#include "protocol/session/records/kivd_file.h"

namespace _kiv::driver::transfer::responder {

// The destination root named on the command line or in the request.
class KivdtrDestination : public ::_kiv::driver::KivdInputFile {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::responder::KivdtrDestination";

    // A failed allocation raises LuzoStdException.
    static KivdtrDestination* createInstance(const std::string& path);
    static KivdtrDestination* createInstance(const std::string& directory, const std::string& path);

    explicit KivdtrDestination(const std::string& path) : KivdInputFile(path) {}
    KivdtrDestination(const std::string& directory, const std::string& path) : KivdInputFile(directory, path) {}
    ~KivdtrDestination() override;

    // A deep copy.
    KivdtrDestination* createClone() const override;
};

// Stands in for the destination of a run without application I/O: numberOfFiles non-zero makes it
// a directory of that many files of fileLength bytes each, named "/file_nodiskio_" and the index.
class KivdtrNoApplicationIODestination : public KivdtrDestination {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::responder::KivdtrNoApplicationIODestination";

    static KivdtrNoApplicationIODestination* createInstance(const std::string& path, uint32_t numberOfFiles,
                                                            int64_t fileLength);
    KivdtrNoApplicationIODestination(const std::string& path, uint32_t numberOfFiles, int64_t fileLength);
    ~KivdtrNoApplicationIODestination() override;

    KivdtrNoApplicationIODestination* createClone() const override;
    uint64_t length() const override;
    bool exists(bool nonRef) const override;
    bool isFile(bool nonRef) const override;
    bool isDirectory(bool nonRef) const override;
    bool isSymlink() const override;
    bool isDeadSymlink() const override;
    bool isDevice(bool nonRef) const override;
    bool isSpecial(bool nonRef) const override;
    bool isHidden() const override;
    bool isArchive() const override;
    bool isEmpty() const override;
    void resetDirectoryIterator() override;
    void resetDirectoryIterator(::_kiv::_rt::KivFilenameFilter* filter) override;
    void abortDirectoryIterator() override;
    bool hasNext() override;
    // The next synthetic file; the caller deletes it. LuzoIllegalStateException past the end.
    ::_kiv::_rt::KivFile* createNext() override;

private:
    uint32_t numberOfFiles_ = 0;
    int64_t fileLength_ = 0;
    uint32_t index_ = 0;
};

}  // namespace _kiv::driver::transfer::responder
