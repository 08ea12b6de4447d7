#pragma once

#include <time.h>

#include <boost/filesystem/path.hpp>
#include <cstdint>
#include <memory>
#include <string>

#include "foundation/io/luzo_file.h"
#include "foundation/io/luzo_file_attributes.h"

namespace _kiv::_rt {

class KivFile;

// The engine's name filter of a directory iteration.
class KivFilenameFilter {
public:
    virtual ~KivFilenameFilter() = default;
    virtual bool accept(const KivFile& directory, const std::string& name) = 0;
};

// The engine's file object over a foundation file. Derived classes override _createParent and
// _createNext so that parents and directory entries come out in their own class.
class KivFile {
public:
    static constexpr const char* CLAZZ = "_kiv::_rt::KivFile";

    KivFile() = default;
    explicit KivFile(const boost::filesystem::path& path);
    explicit KivFile(const std::string& path);
    KivFile(const std::string& directory, const std::string& name);
    explicit KivFile(KivFile* other);
    // Takes ownership of file.
    explicit KivFile(::luzo::io::LuzoFile* file);
    KivFile(const KivFile&) = delete;
    KivFile& operator=(const KivFile&) = delete;

    static KivFile* createInstance(const boost::filesystem::path& path);
    static KivFile* createInstance(const std::string& path);
    static KivFile* createInstance(const std::string& directory, const std::string& name);
    static KivFile* createInstance(KivFile* other);

    virtual ~KivFile();
    virtual KivFile* createClone() const;
    virtual KivFile* createParent() const;
    virtual bool equals(KivFile& other) const;
    virtual const std::string& getPath() const;
    virtual std::string getNormalizedPath() const;
    virtual std::string getAbsolutePath() const;
    virtual std::string getNormalizedAbsolutePath() const;
    virtual std::string getCanonicalPath() const;
    virtual std::string getName() const;
    virtual std::string getSymlinkTargetName() const;
    virtual uint64_t length() const;
    virtual bool exists(bool nonRef) const;
    virtual bool isAbsolute() const;
    virtual bool isRelative() const;
    virtual bool isFile(bool nonRef) const;
    virtual bool isDirectory(bool nonRef) const;
    virtual bool isSymlink() const;
    virtual bool isDeadSymlink() const;
    virtual bool isDevice(bool nonRef) const;
    virtual bool isSpecial(bool nonRef) const;
    virtual bool isHidden() const;
    virtual bool isArchive() const;
    virtual bool isEmpty() const;
    virtual int64_t lastModified() const;
    virtual bool canExecute(bool effective) const;
    virtual bool canRead(bool effective) const;
    virtual bool canWrite(bool effective) const;
    virtual bool mkdir() const;
    virtual bool mkdirs() const;
    virtual bool mklink(const std::string& target) const;
    virtual bool mksymlink(const std::string& target) const;
    virtual bool mkdevice(unsigned short mode, int device) const;
    virtual bool mkspecial(unsigned short mode) const;
    virtual bool renameTo(KivFile& destination);
    virtual bool _delete();
    virtual void resetDirectoryIterator();
    virtual void resetDirectoryIterator(KivFilenameFilter* filter);
    virtual void abortDirectoryIterator();
    virtual bool hasNext();
    virtual KivFile* createNext();
    // See LuzoFile::keepListedDirectoryOpen, listedDirectory and closeListedDirectory; a file
    // object over no foundation file lists through no directory (-1).
    void keepListedDirectoryOpen(bool keep);
    // See LuzoFile::setListingEndsWhenRemoved.
    void setListingEndsWhenRemoved(bool ends);
    int listedDirectory() const;
    void closeListedDirectory();
    // See LuzoFile::getSymlinkTargetNameAt.
    std::string getSymlinkTargetNameAt(int directory, const std::string& name) const;

    void readAttributes(::luzo::io::LuzoFileAttributes& attributes, bool followLinks) const;
    void writeAttributes(unsigned char type, void* record, unsigned long length) const;
    void writeUnixOwners(unsigned int uid, unsigned int gid) const;
    void writeUnixModes(unsigned short mode) const;
    void writeTimestamps(timespec* accessTime, timespec* modificationTime) const;
    void touch() const;
    // See LuzoFile::holdStatus: the type queries of one walk step read the status once.
    void holdStatus();
    // See LuzoFile::holdStatusAt.
    void holdStatusAt(int directory, const std::string& name);
    // See LuzoFile::readStatusAt and holdStatusRead.
    void holdStatusRead(std::unique_ptr<::luzo::io::LuzoFile::HeldStatus> status);
    // See LuzoFile::heldStatus.
    bool heldStatus(bool followLinks, struct stat& status) const;
    // See LuzoFile::forgetHeldStatus.
    void forgetHeldStatus() noexcept;
    bool residesInDeviceOf(const KivFile& other, bool followDirectoryLinks) const;
    void trimEndingHoles() const;
    bool isSubstantial() const { return file_ != nullptr; }

protected:
    // Each wraps the given foundation file (the result owns it) in an object of the caller's class.
    virtual KivFile* _createParent(::luzo::io::LuzoFile* file) const;
    virtual KivFile* _createNext(::luzo::io::LuzoFile* file);

    void _loadFile(std::string& path);
    void _loadFile(boost::filesystem::path& path);
    // Null or without a foundation file: nothing to copy or take over from.
    static void _checkSource(const KivFile* other);
    void _copyInDeep(const KivFile& other);
    // What _copyInDeep leaves, without the copy: the foundation file is moved over from other,
    // which is left without one (isSubstantial false). A status held moves with it.
    void _takeOver(KivFile& other);
    void _copyInDeepForParent(const KivFile& other, ::luzo::io::LuzoFile* file);
    void _copyInDeepForNext(const KivFile& other, ::luzo::io::LuzoFile* file);
    void _destruct();
    void _initIterator();
    void _checkFile() const;
    void _fetchNext();
    ::luzo::io::LuzoFile* _getFile() const;

private:
    ::luzo::io::LuzoFile& _file() const;

    std::unique_ptr<::luzo::io::LuzoFile> file_;
    std::unique_ptr<KivFile> next_;
    KivFilenameFilter* filter_ = nullptr;
};

}  // namespace _kiv::_rt
