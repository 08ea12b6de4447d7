#pragma once

#include <boost/filesystem/path.hpp>
#include <string>

#include "runtime/kiv_file.h"

namespace _kiv::driver {

// The driver's file object: the engine's file, cloned in its own class.
class KivdFile : public ::_kiv::_rt::KivFile {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::KivdFile";

    KivdFile() = default;
    explicit KivdFile(const boost::filesystem::path& path) : KivFile(path) {}
    explicit KivdFile(const std::string& path) : KivFile(path) {}
    KivdFile(const std::string& directory, const std::string& name) : KivFile(directory, name) {}
    // A deep copy of the other file's path.
    explicit KivdFile(::_kiv::_rt::KivFile* other) : KivFile(other) {}
    KivdFile(const KivdFile&) = delete;
    KivdFile& operator=(const KivdFile&) = delete;
    ~KivdFile() override;

    KivdFile* createClone() const override;

private:
    void _copyInDeep(const KivFile& other) { KivFile::_copyInDeep(other); }
    void _copyInDeepForParent(const KivFile& other, ::luzo::io::LuzoFile* file) {
        KivFile::_copyInDeepForParent(other, file);
    }
    void _copyInDeepForNext(const KivFile& other, ::luzo::io::LuzoFile* file) {
        KivFile::_copyInDeepForNext(other, file);
    }
};

// A file a driver reads from; its clone is a plain KivdFile.
class KivdInputFile : public KivdFile {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::KivdInputFile";

    KivdInputFile() = default;
    explicit KivdInputFile(const std::string& path) : KivdFile(path) {}
    KivdInputFile(const std::string& directory, const std::string& name) : KivdFile(directory, name) {}
    explicit KivdInputFile(::_kiv::_rt::KivFile* other) : KivdFile(other) {}
    ~KivdInputFile() override;
};

}  // namespace _kiv::driver
