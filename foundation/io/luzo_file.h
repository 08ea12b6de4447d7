#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

#include <atomic>
#include <boost/filesystem.hpp>
#include <boost/system/error_code.hpp>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/io/luzo_file_attributes.h"

namespace luzo::io {

class LuzoFile;

// Decides by entry name which entries a directory walk hands out.
class LuzoFilenameFilter {
public:
    virtual ~LuzoFilenameFilter() = default;
    virtual bool accept(const LuzoFile& directory, const std::string& name) = 0;
};

// The path-based file object: path forms, queries, creation, rename, delete, attribute reads and
// writes, and a directory walk. Every query asks the file system afresh, unless the status is held.
class LuzoFile {
public:
    static constexpr const char* CLAZZ = "luzo::io::LuzoFile";

    LuzoFile() = default;
    explicit LuzoFile(const boost::filesystem::path& path);
    explicit LuzoFile(const std::string& path);
    LuzoFile(const std::string& directory, const std::string& name);
    LuzoFile(const LuzoFile&) = delete;
    LuzoFile& operator=(const LuzoFile&) = delete;

    static LuzoFile* createInstance(const boost::filesystem::path& path);
    static LuzoFile* createInstance(const std::string& path);
    static LuzoFile* createInstance(const std::string& directory, const std::string& name);

    // Static path helpers: texts only, no file-system access.
    // No element of text (between separators, and at either end) is empty, "." or "..".
    static bool hasOnlyRealElements(std::string_view text, size_t from = 0);
    static std::string normalizeTrailingDirectorySeparator(std::string path, bool keepDotEnding,
                                                           bool keepDriveRoot);
    static std::string normalizeTrailingDirectorySeparatorAsPlatformPath(const std::string& path, bool flag);
    static bool isWinRootPath(const std::string& path, bool& driveOnly);
    static bool isUNCPath(const std::string& path);
    static bool endsWithSeparator(const std::string& path);
    // The path without the "/" it ends in, "/" itself kept.
    static std::string withoutTrailingSeparators(std::string path);
    // The path with each run of "/" made one: "a//b" names what "a/b" does.
    static std::string withoutRepeatedSeparators(const std::string& path);
    static std::string removeRootPath(const std::string& path, std::string& root);
    static bool compareNames(const std::string& a, const std::string& b);
    static bool nameStartsWith(const std::string& name, const std::string& prefix);

    virtual ~LuzoFile();
    // From now on the type queries (exists, isFile, isDirectory, isSymlink, isDevice, isSpecial)
    // and length read the link status once (and the followed status once more only for a link)
    // and answer from them, so one walk step asks the file system once instead of once per query.
    // Only for an object nothing changes through while it is held; a clone starts without it.
    void holdStatus();
    // Holds the status (see holdStatus) and reads it now relative to an open directory that
    // holds the file under name, so the kernel walks no path for it; a link's target is read too.
    void holdStatusAt(int directory, const std::string& name);
    // The statuses read while held, by errno (0 when read); only held objects carry one.
    struct HeldStatus {
        bool linkRead = false;
        int linkError = 0;
        struct stat link {};
        bool followedRead = false;
        int followedError = 0;
        struct stat followed {};
    };
    // The status holdStatusAt reads, read into an object of its own on a thread that must not
    // touch the file; holdStatusRead then has the file hold it.
    static std::unique_ptr<HeldStatus> readStatusAt(int directory, const std::string& name);
    void holdStatusRead(std::unique_ptr<HeldStatus> status) noexcept { held_ = std::move(status); }
    // The held status, read now when not read yet: the link's own (lstat) when followLinks is
    // false, else the followed one (stat). False when no status is held or it could not be read.
    bool heldStatus(bool followLinks, struct stat& status) const;
    // Asks the file system afresh again, as a clone does: for an object handed on to threads that
    // must see the file as it is when they look.
    void forgetHeldStatus() noexcept { held_.reset(); }
    virtual LuzoFile* createClone() const;
    virtual LuzoFile* createParent() const;
    virtual bool equals(LuzoFile& other) const;
    // The queries below raise by one scheme when the file system refuses: LuzoSecurityException
    // for a permission error, LuzoIOException for an I/O error, LuzoStdException for other
    // system errors, LuzoException otherwise. A missing file answers false where a type is asked.
    // The path as given. A path is text up to its first NUL, as the system reads it: the rest is
    // cut when the object is made.
    virtual const std::string& getPath() const;
    virtual std::string getNormalizedPath() const;
    virtual std::string getAbsolutePath() const;
    virtual std::string getNormalizedAbsolutePath() const;
    virtual std::string getCanonicalPath() const;
    virtual std::string getName() const;
    virtual std::string getSymlinkTargetName() const;
    // The target read relative to an open directory that holds the link under name, so the
    // kernel walks no path for it; raises as getSymlinkTargetName does.
    std::string getSymlinkTargetNameAt(int directory, const std::string& name) const;
    virtual uint64_t length() const;
    virtual bool exists(bool nonRef) const;
    virtual bool isAbsolute() const;
    virtual bool isRelative() const;
    virtual bool isFile(bool nonRef) const;
    virtual bool isDirectory(bool nonRef) const;
    virtual bool isSymlink() const;
    virtual bool isDevice(bool nonRef) const;
    virtual bool isSpecial(bool nonRef) const;
    virtual bool isHidden() const;
    virtual bool isArchive() const;
    virtual bool isEmpty() const;
    virtual int64_t lastModified() const;
    virtual bool canExecute(bool effective) const;
    virtual bool canRead(bool effective) const;
    virtual bool canWrite(bool effective) const;
    // Creation, rename and delete: false when refused for a reason outside the scheme (logged);
    // LuzoUnpermittedOperationException for an operation not permitted, then the query scheme.
    virtual bool mkdir() const;
    virtual bool mkdirs() const;
    virtual bool mklink(const std::string& existing) const;
    virtual bool mksymlink(const std::string& target) const;
    virtual bool mkdevice(uint16_t mode, int32_t device) const;
    virtual bool mkspecial(uint16_t mode) const;
    virtual bool renameTo(LuzoFile& destination);
    virtual bool _delete();
    virtual void resetDirectoryIterator();
    virtual void resetDirectoryIterator(LuzoFilenameFilter* filter);
    virtual void abortDirectoryIterator();
    // Whether a directory emptied and removed while it is listed ends its listing (true) or raises
    // as any failure to read it does (false, the default); kept across resets.
    void setListingEndsWhenRemoved(bool ends) { _iteration().endsWhenRemoved = ends; }
    virtual bool hasNext();
    // The next entry of the walk, owned by the caller, or null; LuzoIllegalStateException before
    // resetDirectoryIterator.
    virtual LuzoFile* createNext();
    // Whether the next reset's listing keeps its directory open past the last entry (until the
    // next reset, an abort, closeListedDirectory or the object's end), so the caller can read the
    // entries relative to the directory it listed. Off by default: a deep walk holds many.
    void keepListedDirectoryOpen(bool keep);
    // The listing's open directory, or -1.
    int listedDirectory() const;
    void closeListedDirectory();

    void readAttributes(LuzoFileAttributes& attributes, bool followLinks, uint32_t request) const;
    LuzoFileAttributes* createFileAttributes() const;
    void writeAttributes(uint8_t type, void* record, uint64_t length) const;
    void writeUnixOwners(uint32_t uid, uint32_t gid) const;
    void writeUnixModes(uint16_t mode) const;
    void writeTimestamps(struct timespec* accessTime, struct timespec* modificationTime) const;
    void touch() const;
    bool residesInDeviceOf(const LuzoFile& other, bool followDirectoryLinks) const;
    void trimEndingHoles() const;

    // The mode tests on a 16-bit mode.
    static bool _modeIsDevice(uint16_t mode) { return (mode & 0xB000) == 0x2000; }
    static bool _modeIsFifo(uint16_t mode) { return mode >= 0x1000 && mode <= 0x1FFF; }
    static bool _modeIsSocket(uint16_t mode) { return mode >= 0xC000 && mode <= 0xCFFF; }
    static bool _modeIsSpecial(uint16_t mode) { return _modeIsFifo(mode) || _modeIsSocket(mode); }

private:
    bool _isFile() const;
    bool _isDirectory() const;
    bool _isSymlink() const;
    bool _isDevice() const;
    bool _isSpecial() const;
    // Whether the path, followed, is of the type; not found is false, other errors raise.
    bool _isOfType(boost::filesystem::file_type type, const char* wording, int32_t line) const;
    // The 16-bit mode of the path by stat, followed.
    uint16_t _statMode() const;
    bool _exists(const boost::filesystem::path& path, boost::system::error_code& error) const;
    // Found or not by a status read; errors other than not found raise.
    bool _existsBy(const boost::filesystem::file_status& status, const boost::system::error_code& error) const;
    bool _mkdir(const boost::filesystem::path& path, boost::system::error_code& error, bool extraUmask) const;
    bool _mkdirs(const boost::filesystem::path& path, boost::system::error_code& error, bool extraUmask) const;
    bool _mkfifo(uint16_t mode) const;
    bool _mksock(uint16_t mode) const;
    bool _mkdevice(uint16_t mode, int32_t device) const;
    bool _mkspecial(uint16_t mode) const;
    bool _canAccess(int test, bool effective) const;
    static std::string _normalize(const boost::filesystem::path& path);
    std::string _makeExceptionMessage(const std::string& sentence, const boost::system::error_code& error) const;
    std::string _makeExceptionMessage(const std::string& sentence, int error) const;
    // Raises a link target's read failure as the class its error belongs to.
    [[noreturn]] void _raiseLinkReadFailure(const boost::system::error_code& error) const;
    bool _statForDevice(const LuzoFile& file, bool followDirectoryLinks, dev_t& device) const;

    // Query errors: raise by the scheme; the not-found group has been handled by the caller.
    [[noreturn]] void _raiseQueryError(const char* wording, const boost::system::error_code& error,
                                       int32_t line) const;
    // Creation, rename and delete errors: raise the expected classes, else log and answer false.
    bool _reportChangeError(const char* wording, const boost::system::error_code& error, int32_t line) const;
    bool _reportChangeErrno(const char* wording, int error, int32_t line) const;

    // errno groups of the error scheme, in the error-code form and, where both exist, the errno form.
    static bool _isNotFound(const boost::system::error_code& error);
    static bool _isNotSymlink(const boost::system::error_code& error);
    static bool _isSecurityError(const boost::system::error_code& error);
    static bool _isOperationNotPermittedError(const boost::system::error_code& error);
    static bool _isIOError(const boost::system::error_code& error);
    static bool _isIOError(int error);
    static bool _isNetworkError(const boost::system::error_code& error);
    static bool _isNetworkError(int error);
    static bool _isNetworkModuleError(const boost::system::error_code& error);
    static bool _isNetworkModuleError(int error);
    static bool _isIOOperationError(const boost::system::error_code& error);
    static bool _isIOOperationError(int error);
    static bool _isIOKindErrors(const boost::system::error_code& error);
    static bool _isIOKindErrors(int error);
    static bool _isStandardAPIError(const boost::system::error_code& error);
    static bool _isStandardAPIError(int error);

    void _resetDirectoryIterator(LuzoFilenameFilter* filter);
    void _fetchNext();
    void _destruct();
    void _copyInDepp(const LuzoFile& other);

    // The followed (stat) or the link (lstat) status: held once read while holding_, else read afresh.
    boost::filesystem::file_status _status(boost::system::error_code& error) const;
    boost::filesystem::file_status _linkStatus(boost::system::error_code& error) const;

    const HeldStatus& _held(bool followLinks) const;
    // The held status of a file that is no link, which answers every type query as it stands;
    // null when no status is held, it could not be read, or the file is a link.
    const struct stat* _heldNonLink() const;

    // The listed directory's descriptor, closed with its owner.
    struct Directory {
        Directory() = default;
        Directory(const Directory&) = delete;
        Directory& operator=(const Directory&) = delete;
        ~Directory() { close(); }
        void close();
        int fd = -1;
    };
    // A directory's iteration; made at its first reset, since a walk holds many file objects and
    // iterates few of them.
    struct Iteration {
        bool reset = false;
        // Whether the path was a directory when the walk was reset: asked once, not per entry.
        bool directory = false;
        Directory listed;
        // The records read from the directory and not handed out yet; given back once all are read.
        std::unique_ptr<char[]> records;
        size_t nextRecord = 0;
        size_t recordsRead = 0;
        // Every entry was read: a directory kept open is not read again.
        bool ended = false;
        bool keepOpen = false;
        bool endsWhenRemoved = false;
        // Marks every entry read and gives the records back; the directory is closed on request.
        void endListing(bool closeDirectory) {
            ended = true;
            records.reset();
            nextRecord = recordsRead = 0;
            if (closeDirectory) {
                listed.close();
            }
        }
        LuzoFilenameFilter* filter = nullptr;
        std::unique_ptr<LuzoFile> next;
    };
    Iteration& _iteration();

    boost::filesystem::path path_;
    // Whether path_ is already in normal form: -1 not asked yet. Asked many times per file by the
    // threads that handle it; each may store the same answer.
    mutable std::atomic<signed char> normal_ {-1};
    std::unique_ptr<HeldStatus> held_;
    std::unique_ptr<Iteration> iteration_;
};

}  // namespace luzo::io
