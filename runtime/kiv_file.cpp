/*
 * Puts an engine object over a foundation file, which it owns alone in file_, and hands queries
 * and changes on to it. Access goes through _file(), _getFile() or a null check, so an object
 * without a file either throws or gives a neutral answer. Directory listing adds state of its own:
 * resetDirectoryIterator stores the filter, then _fetchNext pulls foundation entries, wraps and
 * filters them, and parks one in next_ for hasNext and createNext. Replacing the file drops that
 * parked entry too.
 */
#include "runtime/kiv_file.h"

#include <new>
#include <utility>

#include "foundation/rt/exceptions.h"

namespace _kiv::_rt {

namespace lr = ::luzo::_rt;
using ::luzo::io::LuzoFile;

namespace {

// Foundation factories report a failed allocation as std::bad_alloc or as LuzoStdException;
// both reach the caller as LuzoStdException naming this class.
template <class F>
auto _allocating(const char* clazz, int32_t line, F make) -> decltype(make()) {
    // Only std::bad_alloc is converted; other exceptions, such as those of _checkSource, pass
    // through unchanged.
    try {
        return make();
    } catch (const std::bad_alloc& e) {
        throw lr::LuzoStdException(clazz, line, e);
    }
}

}  // namespace

KivFile::KivFile(const boost::filesystem::path& path)
    : file_(_allocating(CLAZZ, __LINE__, [&] { return LuzoFile::createInstance(path); })) {}

KivFile::KivFile(const std::string& path)
    : file_(_allocating(CLAZZ, __LINE__, [&] { return LuzoFile::createInstance(path); })) {}

KivFile::KivFile(const std::string& directory, const std::string& name)
    : file_(_allocating(CLAZZ, __LINE__, [&] { return LuzoFile::createInstance(directory, name); })) {}

// The source is checked before it is dereferenced. It must hold a file, whereas createClone also
// accepts an object without one.
KivFile::KivFile(KivFile* other) {
    _checkSource(other);
    _copyInDeep(*other);
}

void KivFile::_checkSource(const KivFile* other) {
    if (other == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__, "The given input file is null.");
    }
    if (!other->isSubstantial()) {
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__, "The given input file is illegal state.");
    }
}

KivFile::KivFile(LuzoFile* file) : file_(file) {}

KivFile* KivFile::createInstance(const boost::filesystem::path& path) {
    // The constructor already converts failures of the foundation factory; this outer call covers
    // the allocation of the KivFile itself.
    return _allocating(CLAZZ, __LINE__, [&] { return new KivFile(path); });
}
KivFile* KivFile::createInstance(const std::string& path) {
    return _allocating(CLAZZ, __LINE__, [&] { return new KivFile(path); });
}
KivFile* KivFile::createInstance(const std::string& directory, const std::string& name) {
    return _allocating(CLAZZ, __LINE__, [&] { return new KivFile(directory, name); });
}
KivFile* KivFile::createInstance(KivFile* other) {
    return _allocating(CLAZZ, __LINE__, [&] { return new KivFile(other); });
}

KivFile::~KivFile() { _destruct(); }

// Turns a missing file into LuzoIllegalStateException instead of a null dereference. The reference
// is mutable although the method is const, which lets const methods such as mkdir act on the file.
LuzoFile& KivFile::_file() const {
    _checkFile();
    return *file_;
}

void KivFile::_checkFile() const {
    if (!file_) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
}

// Same rule as _file(), but with a message and a raw pointer. This object keeps ownership, so
// callers must not delete the result.
LuzoFile* KivFile::_getFile() const {
    if (!file_) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__, "No file is loaded yet.");
    }
    return file_.get();
}

// Makes a plain KivFile, so a derived class must override this to keep its class. The listing
// state (next_ and filter_) is not copied, and an object without a file gives a clone without one.
KivFile* KivFile::createClone() const {
    return _allocating(CLAZZ, __LINE__, [&] {
        std::unique_ptr<KivFile> clone(new KivFile());
        if (file_) {
            clone->file_.reset(file_->createClone());
        }
        return clone.release();
    });
}

KivFile* KivFile::createParent() const {
    std::unique_ptr<LuzoFile> parent(_allocating(CLAZZ, __LINE__, [&] { return _file().createParent(); }));
    if (!parent) {
        return nullptr;
    }
    // parent keeps ownership while _createParent runs, so a failed allocation or a null result
    // still frees the foundation file. It is released only once the result owns it; an override
    // must therefore not throw after its object has taken the file, or both would delete it.
    KivFile* result = _allocating(CLAZZ, __LINE__, [&] { return _createParent(parent.get()); });
    if (result == nullptr) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    parent.release();
    return result;
}

KivFile* KivFile::_createParent(LuzoFile* file) const { return new KivFile(file); }

KivFile* KivFile::_createNext(LuzoFile* file) { return new KivFile(file); }

// A file missing here is an illegal state, one missing in other an illegal argument. This object
// is checked first, so with both missing the illegal state is reported.
bool KivFile::equals(KivFile& other) const {
    LuzoFile& mine = _file();
    if (!other.file_) {
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    return mine.equals(*other.file_);
}

// The reference comes straight from the foundation file; do not use it after this object has
// replaced or dropped that file.
const std::string& KivFile::getPath() const { return _file().getPath(); }
std::string KivFile::getNormalizedPath() const { return _file().getNormalizedPath(); }
std::string KivFile::getAbsolutePath() const { return _file().getAbsolutePath(); }
std::string KivFile::getNormalizedAbsolutePath() const { return _file().getNormalizedAbsolutePath(); }
std::string KivFile::getCanonicalPath() const { return _file().getCanonicalPath(); }
std::string KivFile::getName() const { return _file().getName(); }
std::string KivFile::getSymlinkTargetName() const { return _file().getSymlinkTargetName(); }
uint64_t KivFile::length() const { return _file().length(); }
bool KivFile::exists(bool nonRef) const { return _file().exists(nonRef); }
bool KivFile::isAbsolute() const { return _file().isAbsolute(); }
bool KivFile::isRelative() const { return _file().isRelative(); }
bool KivFile::isFile(bool nonRef) const { return _file().isFile(nonRef); }
bool KivFile::isDirectory(bool nonRef) const { return _file().isDirectory(nonRef); }
bool KivFile::isSymlink() const { return _file().isSymlink(); }

// With true, exists asks about the link itself, with false about its target. A link whose target
// was removed gives true, true and then false, so the result is true; a regular file already fails
// at isSymlink.
bool KivFile::isDeadSymlink() const {
    LuzoFile& file = _file();
    return file.exists(true) && file.isSymlink() && !file.exists(false);
}

void KivFile::holdStatus() { _file().holdStatus(); }

void KivFile::holdStatusAt(int directory, const std::string& name) { _file().holdStatusAt(directory, name); }

void KivFile::holdStatusRead(std::unique_ptr<::luzo::io::LuzoFile::HeldStatus> status) {
    _file().holdStatusRead(std::move(status));
}

// Without a file this answers false and leaves status untouched rather than throwing.
bool KivFile::heldStatus(bool followLinks, struct stat& status) const {
    return file_ != nullptr && file_->heldStatus(followLinks, status);
}

bool KivFile::isDevice(bool nonRef) const { return _file().isDevice(nonRef); }
bool KivFile::isSpecial(bool nonRef) const { return _file().isSpecial(nonRef); }
bool KivFile::isHidden() const { return _file().isHidden(); }
bool KivFile::isArchive() const { return _file().isArchive(); }
bool KivFile::isEmpty() const { return _file().isEmpty(); }
int64_t KivFile::lastModified() const { return _file().lastModified(); }
bool KivFile::canExecute(bool effective) const { return _file().canExecute(effective); }
bool KivFile::canRead(bool effective) const { return _file().canRead(effective); }
bool KivFile::canWrite(bool effective) const { return _file().canWrite(effective); }
bool KivFile::mkdir() const { return _file().mkdir(); }
bool KivFile::mkdirs() const { return _file().mkdirs(); }
bool KivFile::mklink(const std::string& target) const { return _file().mklink(target); }
bool KivFile::mksymlink(const std::string& target) const { return _file().mksymlink(target); }
bool KivFile::mkdevice(unsigned short mode, int device) const { return _file().mkdevice(mode, device); }
bool KivFile::mkspecial(unsigned short mode) const { return _file().mkspecial(mode); }

bool KivFile::renameTo(KivFile& destination) {
    LuzoFile& mine = _file();
    // Needed before destination.file_ is dereferenced below; both objects must hold a file.
    destination._checkFile();
    return mine.renameTo(*destination.file_);
}

bool KivFile::_delete() { return _file()._delete(); }

// Goes through the virtual one-argument form, so an override of that form also serves this call.
void KivFile::resetDirectoryIterator() { resetDirectoryIterator(nullptr); }

void KivFile::resetDirectoryIterator(KivFilenameFilter* filter) {
    LuzoFile& file = _file();
    _initIterator();
    // The engine's filter sees entries of the engine's class, so the foundation walks unfiltered.
    file.resetDirectoryIterator();
    // Must follow _initIterator, which clears filter_. The filter is not owned and has to stay
    // alive while entries are being fetched.
    filter_ = filter;
}

void KivFile::keepListedDirectoryOpen(bool keep) {
    if (file_) {
        file_->keepListedDirectoryOpen(keep);
    }
}

void KivFile::setListingEndsWhenRemoved(bool ends) {
    if (file_) {
        file_->setListingEndsWhenRemoved(ends);
    }
}

int KivFile::listedDirectory() const { return file_ ? file_->listedDirectory() : -1; }

void KivFile::closeListedDirectory() {
    if (file_) {
        file_->closeListedDirectory();
    }
}

std::string KivFile::getSymlinkTargetNameAt(int directory, const std::string& name) const {
    return _file().getSymlinkTargetNameAt(directory, name);
}

void KivFile::abortDirectoryIterator() {
    LuzoFile& file = _file();
    file.abortDirectoryIterator();
    _initIterator();
}

// Repeated calls do not advance: an entry once fetched waits in next_ until createNext takes it.
bool KivFile::hasNext() {
    _checkFile();
    if (!next_) {
        _fetchNext();
    }
    return next_ != nullptr;
}

// Hands over the waiting entry or fetches one. The caller owns the result; null means the listing
// has ended.
KivFile* KivFile::createNext() {
    _checkFile();
    if (!next_) {
        _fetchNext();
    }
    return next_.release();
}

void KivFile::_fetchNext() {
    LuzoFile& file = _file();
    // Cleared first, so that next_ is empty if the listing ends or anything below throws.
    next_.reset();
    for (;;) {
        std::unique_ptr<LuzoFile> entry(_allocating(CLAZZ, __LINE__, [&] { return file.createNext(); }));
        if (!entry) {
            return;
        }
        std::unique_ptr<KivFile> wrapped(_allocating(CLAZZ, __LINE__, [&] { return _createNext(entry.get()); }));
        if (!wrapped) {
            throw lr::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
        }
        // From here wrapped alone owns the foundation entry. As in createParent, releasing earlier
        // would leak it on a failure.
        entry.release();
        if (filter_ != nullptr && !filter_->accept(*this, wrapped->getName())) {
            // The rejected entry is freed with wrapped as this pass ends, and the search goes on.
            continue;
        }
        next_ = std::move(wrapped);
        return;
    }
}

void KivFile::readAttributes(::luzo::io::LuzoFileAttributes& attributes, bool followLinks) const {
    _getFile()->readAttributes(attributes, followLinks, 0);
}

void KivFile::writeAttributes(unsigned char type, void* record, unsigned long length) const {
    _getFile()->writeAttributes(type, record, length);
}

void KivFile::writeUnixOwners(unsigned int uid, unsigned int gid) const { _getFile()->writeUnixOwners(uid, gid); }

void KivFile::writeUnixModes(unsigned short mode) const { _getFile()->writeUnixModes(mode); }

void KivFile::writeTimestamps(timespec* accessTime, timespec* modificationTime) const {
    _getFile()->writeTimestamps(accessTime, modificationTime);
}

void KivFile::touch() const { _getFile()->touch(); }

// Both objects must hold a file; either one without it raises the illegal state of _getFile.
bool KivFile::residesInDeviceOf(const KivFile& other, bool followDirectoryLinks) const {
    return _getFile()->residesInDeviceOf(*other._getFile(), followDirectoryLinks);
}

void KivFile::trimEndingHoles() const { _getFile()->trimEndingHoles(); }

void KivFile::_loadFile(std::string& path) {
    // The old file goes first, so if the factory throws, this object is left without a file.
    _destruct();
    file_.reset(_allocating(CLAZZ, __LINE__, [&] { return LuzoFile::createInstance(path); }));
}

void KivFile::_loadFile(boost::filesystem::path& path) {
    _destruct();
    file_.reset(_allocating(CLAZZ, __LINE__, [&] { return LuzoFile::createInstance(path); }));
}

// other must be a different object, because _destruct would drop the file before it could be
// cloned. Without a file in other, this object ends up without one as well.
void KivFile::_copyInDeep(const KivFile& other) {
    _destruct();
    if (other.file_) {
        file_.reset(_allocating(CLAZZ, __LINE__, [&] { return other.file_->createClone(); }));
    }
    _initIterator();
}

void KivFile::_takeOver(KivFile& other) {
    _destruct();
    file_ = std::move(other.file_);
    // file_ has already moved, so this only frees an entry other had fetched ahead from the
    // listing it no longer has.
    other._destruct();
    _initIterator();
}

// Checks file_ itself instead of using _file(), whose exception would end the program in a
// noexcept method.
void KivFile::forgetHeldStatus() noexcept {
    if (file_) {
        file_->forgetHeldStatus();
    }
}

// Takes ownership of file, which must not be the one already held, since _destruct frees that
// first.
void KivFile::_copyInDeepForParent(const KivFile& /*other*/, LuzoFile* file) {
    _destruct();
    file_.reset(file);
    _initIterator();
}

void KivFile::_copyInDeepForNext(const KivFile& /*other*/, LuzoFile* file) {
    _destruct();
    file_.reset(file);
    _initIterator();
}

void KivFile::_destruct() {
    next_.reset();
    file_.reset();
}

// Resets only the wrapper's half of a listing; the foundation's own position is handled by the
// callers that reset or abort it.
void KivFile::_initIterator() {
    next_.reset();
    filter_ = nullptr;
}

}  // namespace _kiv::_rt
