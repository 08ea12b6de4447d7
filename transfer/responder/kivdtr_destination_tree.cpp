/*
 * Carries out the file operations of a transfer's destination relative to open directory handles,
 * so that a path is checked and walked one component at a time. A path is first cut down to its
 * part below the destination and checked as text, then _locate and _walk turn it into a Place: the
 * open parent directory and the last name, on which the system call is made. Directories reached
 * before are kept open and missing ones remembered, both under mutex_; when a call finds nothing
 * through a kept directory, that directory is checked and the path walked once more. Changes made
 * through the tree move counters called stamps, by which an earlier look at a name is known to be
 * out of date.
 */
#include "transfer/responder/kivdtr_destination_tree.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <boost/filesystem/operations.hpp>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <new>
#include <utility>

#include "foundation/io/io_exceptions.h"
#include "foundation/io/luzo_file.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "foundation/rt/luzo_brief_lock.h"

namespace _kiv::driver::transfer::responder {

namespace lio = ::luzo::io;
namespace lr = ::luzo::_rt;

namespace {

// O_NOFOLLOW makes an open fail with ELOOP when the last name is a symbolic link, and O_CLOEXEC
// keeps the descriptor out of programs started by exec.
constexpr int FILE_FLAGS = O_NOFOLLOW | O_CLOEXEC;

// A directory its owner keeps closed to writing still lets the owner change what it holds, as the
// owner's own hand could: it is opened for one call and closed again. One is opened at a time, so
// no call sets back a mode another opened.
std::mutex CLOSED_DIRECTORIES;

// The constructor adds the owner's write and search bits if they are missing, and the destructor
// puts the former mode back: 0555 becomes 0755 for the call and then 0555 again. It has to be
// created with CLOSED_DIRECTORIES held, and the descriptor must stay open as long as the object
// lives, because only its number is stored.
class OpenedForOwner {
public:
    static constexpr mode_t OPEN = S_IWUSR | S_IXUSR;

    // same: a directory already opened or left alone for the call, which this one is not to touch.
    explicit OpenedForOwner(int directory, const struct stat* same = nullptr) : directory_(directory) {
        // The directory is left as it is when its status cannot be read, when another user owns
        // it, when both bits are already set, or when it is the one given as same. Inode numbers
        // repeat across file systems, so the device is compared as well.
        if (::fstat(directory, &status_) != 0 || status_.st_uid != ::geteuid() || (status_.st_mode & OPEN) == OPEN ||
            (same != nullptr && same->st_ino == status_.st_ino && same->st_dev == status_.st_dev)) {
            return;
        }
        // The mask drops the file type from st_mode and keeps the permission, set-id and sticky
        // bits. opened_ stays false when the change fails, so the destructor then restores
        // nothing.
        opened_ = ::fchmod(directory, (status_.st_mode & 07777) | OPEN) == 0;
    }
    // A copy would set the mode back a second time, possibly after another call has changed it.
    OpenedForOwner(const OpenedForOwner&) = delete;
    OpenedForOwner& operator=(const OpenedForOwner&) = delete;
    ~OpenedForOwner() {
        // Setting the mode back and logging can both overwrite errno; a caller that reads it after
        // this object is gone must still see the error of its own call.
        const int error = errno;
        if (opened_ && ::fchmod(directory_, status_.st_mode & 07777) != 0) {
            _LUZOLogInfo(KivdtrDestinationTree::CLAZZ, 0, __LINE__,
                         "The mode of a directory could not be set back (%d).", errno);
        }
        errno = error;
    }
    const struct stat& status() const { return status_; }

private:
    int directory_;
    struct stat status_ {};
    bool opened_ = false;
};

// The last name checked on this thread and what came of it: one entry's name is checked by
// several calls in a row (whether it is taken, its key, its look-up), each with the same text.
struct LastChecked {
    // The whole text as it was passed in, before anything was taken off.
    std::string text;
    // Without this flag an empty specifier would match the empty initial text and count as already
    // checked.
    bool known = false;
    bool accepted = false;
    // How many characters were taken off at the front and at the back: for "./a/b/" these are 2
    // and 1.
    size_t front = 0;
    size_t back = 0;
};
// One per thread, so it is read and written without a lock.
thread_local LastChecked lastChecked;

// The accepted form of a peer's specifier, a view into it: one leading "./" and one trailing "/"
// taken off; false when it is refused. Checked in place: every look-up checks its name.
bool trimmedSpecifier(std::string_view specifier, std::string_view& trimmed) {
    LastChecked& last = lastChecked;
    if (last.known && specifier.size() == last.text.size() && specifier == last.text) {
        // The view is cut from the caller's own text and not from last.text, which the next check
        // on this thread may overwrite.
        trimmed = specifier.substr(last.front, specifier.size() - last.front - last.back);
        return last.accepted;
    }
    trimmed = specifier;
    // One prefix and one trailing slash are removed, no more: "./a/" gives "a", but "././a" leaves
    // "./a" for the element check below. The length tests keep "./" and "/" from being reduced to
    // nothing.
    if (trimmed.size() > 2 && trimmed.compare(0, 2, "./") == 0) {
        trimmed.remove_prefix(2);
    }
    if (trimmed.size() > 1 && trimmed.back() == '/') {
        trimmed.remove_suffix(1);
    }
    const bool accepted = !trimmed.empty() && trimmed[0] != '/' && trimmed.find('\0') == std::string_view::npos &&
                          ::luzo::io::LuzoFile::hasOnlyRealElements(trimmed);
    // Cleared before the text is replaced, so that a failed assignment cannot leave a text paired
    // with the result of another name.
    last.known = false;
    try {
        last.text.assign(specifier);
    } catch (const std::bad_alloc&) {
        // Only the next call's shortcut is lost.
        return accepted;
    }
    last.accepted = accepted;
    // For "./a/b/", six characters long, the view "a/b" starts at 2 and has length 3, which leaves
    // 6 - 2 - 3 = 1 for the back.
    last.front = static_cast<size_t>(trimmed.data() - specifier.data());
    last.back = specifier.size() - last.front - trimmed.size();
    last.known = true;
    return accepted;
}

// Empty parts are kept: "a//b" gives "a", "" and "b", and an empty text gives one empty part.
// Callers that may meet doubled slashes have to skip the empty parts themselves.
std::vector<std::string> splitComponents(std::string_view text) {
    std::vector<std::string> parts;
    parts.reserve(static_cast<size_t>(std::count(text.begin(), text.end(), '/')) + 1);
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('/', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        parts.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// True when way names a directory on the way to relative (a leading run of its components).
bool isWayTo(std::string_view way, std::string_view relative) {
    // The separator test keeps "a/b" from passing as a way to "a/bc". The length test comes first
    // because it makes the index valid, and it also excludes the path itself.
    return way.size() < relative.size() && relative[way.size()] == '/' && relative.compare(0, way.size(), way) == 0;
}

// The user's own path, links in it followed.
std::string realPathOf(const std::string& path) {
    // Failure is reported as an empty string with errno left from realpath; _locate reads it
    // there.
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr) {
        return std::string();
    }
    return resolved;
}

}  // namespace

KivdtrDescriptor& KivdtrDescriptor::operator=(KivdtrDescriptor&& other) noexcept {
    // Without this test, assigning a descriptor to itself would close the file it is meant to
    // keep.
    if (this != &other) {
        reset();
        fd_ = other.release();
    }
    return *this;
}

// Returns what close returned, so a caller can notice a write error reported only at closing, or 0
// when nothing was open. The number is given up even when close fails, so it is not closed twice.
int KivdtrDescriptor::reset() noexcept {
    int result = 0;
    if (fd_ >= 0) {
        result = ::close(fd_);
        fd_ = -1;
    }
    return result;
}

// Works on the text alone; the file system is first asked when a root or an entry is needed.
// "/srv/in/" is stored as "/srv/in" with root name "in", and a bare "in" is its own root name.
KivdtrDestinationTree::KivdtrDestinationTree(const std::string& destination, bool keepDirlinks,
                                             std::shared_ptr<const ::_kiv::driver::KivdDocumentRoots> areas)
    : keepDirlinks_(keepDirlinks), areas_(std::move(areas)) {
    // A zero byte would end the path early once it is handed to a system call as a C string.
    if (destination.empty() || destination.find('\0') != std::string::npos) {
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__, "The destination is not usable.");
    }
    destination_ = destination;
    // Stops at one character, so that "/" and "///" both become "/".
    while (destination_.size() > 1 && destination_.back() == '/') {
        destination_.pop_back();
    }
    rootDirectory_ = destination_;
    const size_t slash = destination_.rfind('/');
    if (destination_ == "/") {
        // An empty root name marks the file system root, which has no entry in a parent; _locate
        // and _rootStatus test for it.
        rootName_.clear();
    } else if (slash == std::string::npos) {
        rootName_ = destination_;
    } else {
        rootName_ = destination_.substr(slash + 1);
    }
}

KivdtrDestinationTree::~KivdtrDestinationTree() = default;

// The new tree shares the document areas but never follows directory links below its own
// directory, whatever this tree is set to do.
std::unique_ptr<KivdtrDestinationTree> KivdtrDestinationTree::sibling(const std::string& directory) const {
    return std::make_unique<KivdtrDestinationTree>(directory, false, areas_);
}

// Returns this tree when it can reach the path, and otherwise a new one that auxiliary owns. The
// reference is therefore valid only while auxiliary keeps that tree, and a tree it held before is
// destroyed. A bare name outside the destination has an empty parent, which the constructor
// refuses.
KivdtrDestinationTree& KivdtrDestinationTree::reaching(const std::string& path,
                                                       std::unique_ptr<KivdtrDestinationTree>& auxiliary,
                                                       const std::string& directory) {
    if (isInside(path)) {
        return *this;
    }
    auxiliary = sibling(directory.empty() ? parentOf(path) : directory);
    return *auxiliary;
}

// Throws on every way through, and callers rely on that by having no return after it. The
// exception kind matters to them: ENOENT becomes LuzoFileNotFoundException, which _locateIfThere
// turns into a plain "not there". The text in call is also compared below, so its spelling is more
// than wording.
void KivdtrDestinationTree::_raise(const char* call, const std::string& name, int error, int line) {
    const std::string message = std::string("Calling ") + call + " was failed (" + name + ").";
    if (error == EPERM || error == EROFS) {
        throw lr::LuzoUnpermittedOperationException(CLAZZ, line, message + " " + std::strerror(error));
    }
    if (error == EACCES) {
        throw lr::LuzoSecurityException(CLAZZ, line, message + " " + std::strerror(error));
    }
    if (error == ENOENT) {
        throw lio::LuzoFileNotFoundException(CLAZZ, line, message, error);
    }
    // A rename or hard link across file systems is a plain I/O failure its caller may work around
    // (a temporary folder elsewhere); from the walk beneath an area, EXDEV means a link led out.
    const bool acrossDevices = std::strcmp(call, "renameat") == 0 || std::strcmp(call, "linkat") == 0;
    if (error == EXDEV && !acrossDevices) {
        throw lr::LuzoSecurityException(CLAZZ, line, message + " A symbolic link leads out of the document area.");
    }
    throw lio::LuzoIOException(CLAZZ, line, message, error);
}

// Goes from the outermost exception down through its causes and returns the text for the first one
// that points to an error number. Permission kinds carry no number here, so they give the text of
// EPERM or EACCES; the result is empty when nothing in the chain tells.
std::string KivdtrDestinationTree::causeOf(const lr::LuzoException& failure) {
    for (const lr::LuzoException* link = &failure; link != nullptr;
         link = link->hasCause() ? &link->getCause() : nullptr) {
        if (const auto* io = dynamic_cast<const lio::LuzoIOException*>(link)) {
            if (io->getErrno() != 0) {
                return std::strerror(io->getErrno());
            }
            // Applying attributes raises by kind alone.
            if (dynamic_cast<const lio::LuzoFileNotFoundException*>(link) != nullptr) {
                return std::strerror(ENOENT);
            }
        } else if (dynamic_cast<const lr::LuzoUnpermittedOperationException*>(link) != nullptr) {
            return std::strerror(EPERM);
        } else if (dynamic_cast<const lr::LuzoSecurityException*>(link) != nullptr) {
            return std::strerror(EACCES);
        }
    }
    return std::string();
}

// The raising form of the name check. It returns a string of its own, so the result outlives the
// specifier: "./a/b/" gives "a/b".
std::string KivdtrDestinationTree::checkSpecifier(std::string_view specifier) {
    std::string_view trimmed;
    if (!trimmedSpecifier(specifier, trimmed)) {
        // The name is the peer's: print only what is safe to print.
        std::string shown;
        for (char c : specifier) {
            shown += (c == '\0') ? '?' : c;
        }
        throw lr::LuzoSecurityException(CLAZZ, __LINE__, "The name of a destination entry is refused (" + shown + ").");
    }
    return std::string(trimmed);
}

// Works on the text alone: "a/b" gives "a", "/a" gives "/", "a" gives an empty string and "/"
// gives "/" again. A loop that climbs with it has to stop at both the empty string and "/".
std::string KivdtrDestinationTree::parentOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return std::string();
    }
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// A path ending in a slash has an empty name, which spelledInside skips.
std::string KivdtrDestinationTree::nameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Puts exactly one separator after a directory that lacks one: "/" and "a" give "/a", and "d" and
// "a" give "d/a". An empty directory leaves the name as it is.
std::string KivdtrDestinationTree::join(const std::string& directory, const std::string& name) {
    if (directory.empty()) {
        return name;
    }
    // One allocation: a received name is joined to the destination once per entry.
    std::string joined;
    joined.reserve(directory.size() + 1 + name.size());
    joined = directory;
    if (joined.back() != '/') {
        joined += '/';
    }
    joined += name;
    return joined;
}

bool KivdtrDestinationTree::isAcceptableSpecifier(const std::string& specifier) {
    std::string_view trimmed;
    return trimmedSpecifier(specifier, trimmed);
}

// Compares text only and neither resolves links nor checks the names. The remainder is a view into
// path and is set only for Relative::below, so path has to outlive it.
KivdtrDestinationTree::Relative KivdtrDestinationTree::_relativeView(const std::string& path,
                                                                    std::string_view& remainder) const {
    size_t trimmed = path.size();
    // Only the test for the root uses the trimmed length: "/srv/in//" is the root of "/srv/in". A
    // slash at the end of a longer path stays in the remainder, and the name check takes it off.
    while (trimmed > 1 && path[trimmed - 1] == '/' && trimmed > destination_.size()) {
        --trimmed;
    }
    if (trimmed == destination_.size() && path.compare(0, trimmed, destination_) == 0) {
        return Relative::root;
    }
    // The root directory needs its own case, because the general one expects a separator after the
    // destination: "/etc" has its separator at 0, not at 1.
    if (destination_ == "/" && !path.empty() && path[0] == '/') {
        remainder = std::string_view(path).substr(1);
    } else if (path.size() > destination_.size() + 1 && path.compare(0, destination_.size(), destination_) == 0 &&
               path[destination_.size()] == '/') {
        // For the destination "/srv/in", the path "/srv/in/a/b" leaves "a/b", while "/srv/inner"
        // was turned away by the separator test.
        remainder = std::string_view(path).substr(destination_.size() + 1);
    } else {
        return Relative::outside;
    }
    return Relative::below;
}

std::string KivdtrDestinationTree::_checkedRelative(const std::string& path, bool& isRoot) const {
    return std::string(_checkedRelativeView(path, isRoot));
}

// Raises for a path outside and for a refused name, and returns an empty view for the destination
// itself. The view points into path, so callers that keep it longer use _checkedRelative.
std::string_view KivdtrDestinationTree::_checkedRelativeView(const std::string& path, bool& isRoot) const {
    std::string_view remainder;
    const Relative where = _relativeView(path, remainder);
    isRoot = where == Relative::root;
    if (isRoot) {
        return std::string_view();
    }
    if (where == Relative::outside) {
        throw lr::LuzoSecurityException(CLAZZ, __LINE__, "The path lies outside the destination (" + path + ").");
    }
    // The checked name is already its components joined by single separators.
    std::string_view trimmed;
    if (!trimmedSpecifier(remainder, trimmed)) {
        // Judges the same text again and so raises with the message for refused names; the return
        // below is reached only with an accepted one.
        checkSpecifier(remainder);
    }
    return trimmed;
}

// Has three answers: true for the destination itself, false for a path below it, and no value for
// one that lies outside or has a refused name. It does not raise for any of them.
std::optional<bool> KivdtrDestinationTree::_rootIfInside(const std::string& path) const {
    std::string_view remainder;
    const Relative where = _relativeView(path, remainder);
    if (where == Relative::root) {
        return true;
    }
    std::string_view trimmed;
    if (where == Relative::outside || !trimmedSpecifier(remainder, trimmed)) {
        return std::nullopt;
    }
    return false;
}

bool KivdtrDestinationTree::isInside(const std::string& path) const {
    return _rootIfInside(path).has_value();
}

// Rewrites a path that enters the destination through another spelling, such as a link, into the
// tree's own spelling. With "/home/in" linking to the destination "/srv/in", "/home/in/new/x" has
// "new" and "x" missing and becomes "/srv/in/new/x". Whenever a step gives no clear answer, the
// path is returned as it came.
std::string KivdtrDestinationTree::spelledInside(const std::string& path) const {
    if (path.empty() || !_openRootConst()) {
        return path;
    }
    // The deepest directory of the path that is there; the names below it are yet to be made.
    std::string existing = path;
    std::vector<std::string> missing;
    struct stat status {};
    while (::stat(existing.c_str(), &status) != 0) {
        const std::string name = nameOf(existing);
        // A missing name can be set aside and added again later, but ".." cannot: what it leads to
        // depends on the directory before it.
        if (errno != ENOENT || name == ".." || existing == "/" || existing.empty()) {
            return path;
        }
        if (!name.empty() && name != ".") {
            // The path is climbed from its end, so inserting at the front keeps the names in their
            // written order.
            missing.insert(missing.begin(), name);
        }
        const std::string parent = parentOf(existing);
        existing = parent.empty() ? std::string(".") : parent;
    }
    if (!S_ISDIR(status.st_mode)) {
        return path;
    }
    const std::string real = realPathOf(existing);
    const std::string base = _realRoot();
    if (real.empty() || base.empty()) {
        return path;
    }
    std::string relative;
    if (real != base) {
        // With the separator included, "/srv/in2" does not count as lying below "/srv/in"; "/"
        // already ends in one.
        const std::string prefix = base == "/" ? base : base + "/";
        if (real.compare(0, prefix.size(), prefix) != 0) {
            return path;
        }
        relative = real.substr(prefix.size());
    }
    // The tree's own walk must reach the directory the user's path reached.
    const std::string reachedPath = relative.empty() ? destination_ : join(destination_, relative);
    struct stat reached {};
    try {
        // Device and inode together identify the directory, so equal numbers show that both paths
        // reach the same one and not merely one of the same name.
        if (!isInside(reachedPath) || !lstat(reachedPath, reached) || reached.st_dev != status.st_dev ||
            reached.st_ino != status.st_ino) {
            return path;
        }
    } catch (const lr::LuzoException&) {
        return path;
    }
    std::string spelled = reachedPath;
    for (const std::string& name : missing) {
        spelled = join(spelled, name);
    }
    return isInside(spelled) ? spelled : path;
}

// The key is left untouched when the answer is false.
bool KivdtrDestinationTree::isInside(const std::string& path, size_t& key) const {
    const std::optional<size_t> inside = _keyIfInside(path);
    if (!inside) {
        return false;
    }
    key = *inside;
    return true;
}

std::optional<size_t> KivdtrDestinationTree::_keyIfInside(const std::string& path) const {
    std::string_view remainder;
    const Relative where = _relativeView(path, remainder);
    if (where == Relative::root) {
        // The destination itself is known by the key of the empty text, the same one that is used
        // when its stamp is moved.
        return _keyOfRelative(std::string_view());
    }
    std::string_view trimmed;
    if (where == Relative::outside || !trimmedSpecifier(remainder, trimmed)) {
        return std::nullopt;
    }
    return _keyOfRelative(trimmed);
}

bool KivdtrDestinationTree::isRoot(const std::string& path) const {
    return _rootIfInside(path).value_or(false);
}

std::string KivdtrDestinationTree::relativeOf(const std::string& path) const {
    bool isRoot = false;
    return _checkedRelative(path, isRoot);
}

// Returns null while the destination is missing or is no directory, and asks again at the next
// call. Opening is done without the lock, so two threads may both open it; the first to store its
// handle wins and the other takes that one.
KivdtrDestinationTree::Handle KivdtrDestinationTree::_openRootConst() const {
    // Set once and never changed after: every look-up reads it without the lock.
    if (rootSet_.load(std::memory_order_acquire)) {
        return root_;
    }
    {
        ::luzo::_rt::LuzoBriefLock lock(mutex_);
        // Another thread may have stored the root between the test of the flag and the lock.
        if (root_) {
            return root_;
        }
    }
    if (areas_) {
        // A destination the user may write in and pass through but not list is still written
        // into, as the directories below it are.
        const int fd = areas_->openDirectoryBeneath(rootDirectory_);
        if (fd < 0) {
            // A destination that is not a directory holds no entries: a look below it finds
            // nothing, as below any other non-directory.
            if (errno == ENOENT || errno == ENOTDIR) {
                return nullptr;
            }
            _raise("openat", rootDirectory_, errno, __LINE__);
        }
        Handle handle = lio::LuzoDirectoryHandle::adopt(fd);
        ::luzo::_rt::LuzoBriefLock lock(mutex_);
        if (!root_) {
            root_ = handle;
            // Stored after root_ and with release order, so a thread that reads true with acquire
            // order also sees the finished handle.
            rootSet_.store(true, std::memory_order_release);
        }
        return root_;
    }
    // Until the destination is made every call asks again: one stat answers that more cheaply
    // than resolving the path component by component.
    struct stat status {};
    // If the status can be read, anything but a directory counts as absent; if not, only ENOENT
    // and ENOTDIR do. Other errors go on to the resolving below.
    const bool absent = ::stat(rootDirectory_.c_str(), &status) == 0 ? !S_ISDIR(status.st_mode)
                                                                      : errno == ENOENT || errno == ENOTDIR;
    if (absent) {
        return nullptr;
    }
    const std::string real = realPathOf(rootDirectory_);
    if (real.empty()) {
        return nullptr;
    }
    Handle handle;
    try {
        handle = lio::LuzoDirectoryHandle::openAbsolute(real);
    } catch (const lio::LuzoFileNotFoundException&) {
        return nullptr;
    }
    ::luzo::_rt::LuzoBriefLock lock(mutex_);
    if (!root_) {
        root_ = handle;
        // Kept together with the handle, so that _realRoot names the directory that was opened
        // even if a link in the path is changed later.
        rootReal_ = real;
        rootSet_.store(true, std::memory_order_release);
    }
    return root_;
}

// With document areas rootReal_ is never filled, so the path is resolved at each call; the same
// holds before the root has been opened.
std::string KivdtrDestinationTree::_realRoot() const {
    {
        ::luzo::_rt::LuzoBriefLock lock(mutex_);
        if (!rootReal_.empty()) {
            return rootReal_;
        }
    }
    return realPathOf(rootDirectory_);
}

int KivdtrDestinationTree::_absentRootError() const {
    // A file standing where the destination is named is no missing destination.
    struct stat status {};
    // lstat looks at the name itself, so a link that leads nowhere also gives ENOTDIR. The choice
    // decides the exception: _raise makes "file not found" only of ENOENT.
    return ::lstat(rootDirectory_.c_str(), &status) == 0 && !S_ISDIR(status.st_mode) ? ENOTDIR : ENOENT;
}

KivdtrDestinationTree::Handle KivdtrDestinationTree::_openRoot(bool create) {
    Handle root = _openRootConst();
    if (root || !create) {
        return root;
    }
    // Making the destination can bring several directories into being at once, so the stamps of
    // all names are moved instead of single ones.
    _touchAll();
    if (areas_) {
        _makeBeneath(rootDirectory_, nullptr);
        root = _openRootConst();
        if (!root) {
            _raise("mkdir", rootDirectory_, _absentRootError(), __LINE__);
        }
        return root;
    }
    boost::system::error_code error;
    // The error is used only if the root cannot be opened afterwards: when another process made
    // the directory meanwhile, opening it is all that counts.
    boost::filesystem::create_directories(rootDirectory_, error);
    root = _openRootConst();
    if (!root) {
        _raise("mkdir", rootDirectory_, error ? error.value() : ENOENT, __LINE__);
    }
    return root;
}

// Makes the directory and any missing ones above it. With only "/a" there, "/a/b/c" finds no
// parent, makes "/a/b" by calling itself, then opens that and makes "c". The created list
// therefore has parents before their children.
void KivdtrDestinationTree::_makeBeneath(const std::string& path, std::vector<std::string>* created) const {
    std::string name;
    int parent = areas_->openParentBeneath(path, name);
    // The last two tests end the recursion at a bare name and at "/", whose parent is "/" itself.
    if (parent < 0 && errno == ENOENT && !parentOf(path).empty() && parentOf(path) != path) {
        _makeBeneath(parentOf(path), created);
        parent = areas_->openParentBeneath(path, name);
    }
    if (parent < 0) {
        _raise("openat", parentOf(path), errno, __LINE__);
    }
    // Closes the parent on each way out, also when _raise throws.
    const KivdtrDescriptor held(parent);
    if (::mkdirat(parent, name.c_str(), 0777) == 0) {
        _touchAll();
        if (created != nullptr) {
            created->push_back(path);
        }
    } else if (errno != EEXIST) {
        // A directory that appeared in the meantime is accepted, but it is not listed as created.
        _raise("mkdirat", name, errno, __LINE__);
    }
}

// Works out the link's target as a list of names below the destination and then opens them one by
// one from the root, instead of letting the system follow the link. That way a target outside is
// noticed before anything is opened. A link "../c" in "a/b" starts from "a", "b", loses "b" and
// ends as "a/c".
KivdtrDestinationTree::Handle KivdtrDestinationTree::_followDirlink(const Handle& parent,
                                                                    const std::string& parentRelative,
                                                                    const std::string& name) const {
    char buffer[PATH_MAX];
    const ssize_t length = ::readlinkat(parent->descriptor(), name.c_str(), buffer, sizeof(buffer) - 1);
    if (length < 0) {
        _raise("readlinkat", name, errno, __LINE__);
    }
    // readlinkat adds no terminating zero, so the length it returned marks the end of the text.
    const std::string target(buffer, static_cast<size_t>(length));
    std::vector<std::string> resolved;
    std::string rest = target;
    if (!target.empty() && target[0] == '/') {
        // An absolute target must name a place below the destination, as the user wrote it or as it
        // really is: the directory the tree holds, whose path was resolved when it was opened.
        _openRootConst();
        const std::string real = _realRoot();
        bool matched = false;
        for (const std::string& base : {rootDirectory_, real}) {
            // An absolute target cannot start with a relative destination, and an empty resolved
            // path would otherwise match anything.
            if (base.empty() || base[0] != '/') {
                continue;
            }
            if (target == base) {
                rest.clear();
                matched = true;
                break;
            }
            if (target.size() > base.size() && target.compare(0, base.size(), base) == 0 && target[base.size()] == '/') {
                // The names start from the root here, with resolved left empty; a relative target
                // starts from the directory that holds the link.
                rest = target.substr(base.size() + 1);
                matched = true;
                break;
            }
        }
        if (!matched) {
            throw lr::LuzoSecurityException(CLAZZ, __LINE__, "A link to outside the destination is not followed (" + name + ").");
        }
    } else if (!parentRelative.empty()) {
        resolved = splitComponents(parentRelative);
    }
    if (!rest.empty()) {
        for (const std::string& component : splitComponents(rest)) {
            if (component.empty() || component == ".") {
                continue;
            }
            if (component == "..") {
                // With nothing left to go back from, the ".." would climb out of the destination.
                if (resolved.empty()) {
                    throw lr::LuzoSecurityException(CLAZZ, __LINE__,
                                                    "A link to outside the destination is not followed (" + name + ").");
                }
                resolved.pop_back();
                continue;
            }
            resolved.push_back(component);
        }
    }
    Handle current = _openRootConst();
    if (!current) {
        _raise("openat", rootDirectory_, ENOENT, __LINE__);
    }
    // Links inside the target are not followed again.
    for (const std::string& component : resolved) {
        try {
            current = current->openEntry(component);
        } catch (const lio::LuzoIOException& e) {
            // These two errors mean that a component is a link or no directory, and the walk stops
            // there. Other errors, such as a missing directory, reach the caller unchanged.
            if (e.getErrno() == ELOOP || e.getErrno() == ENOTDIR) {
                throw lr::LuzoSecurityException(CLAZZ, __LINE__, "A link in a link's target is not followed (" + name + ").");
            }
            throw;
        }
    }
    return current;
}

// Opens one directory below parent and, with create, makes it if it is missing. With missing given
// and create false, an absent name gives null and sets the flag instead of raising, which spares
// an exception for each look at a path that is not there.
KivdtrDestinationTree::Handle KivdtrDestinationTree::_openChild(const Handle& parent, const std::string& parentRelative,
                                                                const std::string& name, bool create,
                                                                std::vector<std::string>* created,
                                                                bool* missing) const {
    if (missing != nullptr && !create) {
        int error = 0;
        Handle child = parent->tryOpenEntry(name, error);
        if (child) {
            return child;
        }
        if (error == ENOENT) {
            *missing = true;
            return nullptr;
        }
        // Anything else is judged below exactly as without the quiet form.
    }
    // A directory put in the name's place between an open and its look is opened again, as often
    // as a walk beneath the area would.
    constexpr int MAXIMUM_REPLACEMENTS = 40;
    int replacements = 0;
    // The first round may find the name missing and make it, and the second opens what was made. A
    // name missing in the second round as well is an error.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            return parent->openEntry(name);
        } catch (const lio::LuzoFileNotFoundException&) {
            if (!create || attempt != 0) {
                throw;
            }
            // EEXIST means that someone else made the name between the open and this call; the
            // next round opens whatever stands there.
            if (::mkdirat(parent->descriptor(), name.c_str(), 0777) != 0 && errno != EEXIST) {
                _raise("mkdirat", name, errno, __LINE__);
            }
            const std::string relative = parentRelative.empty() ? name : parentRelative + "/" + name;
            stamps_[_keyOfRelative(relative)]++;
            // A new entry changes the times of its directory, so an earlier look at the parent is
            // out of date too.
            stamps_[_keyOfRelative(parentRelative)]++;
            if (created != nullptr) {
                // The destination "/" already ends in the separator: "/" and "a" have to give
                // "/a", not "//a".
                created->push_back(destination_ == "/" ? "/" + relative : destination_ + "/" + relative);
            }
        } catch (const lio::LuzoIOException& e) {
            if (e.getErrno() != ELOOP && e.getErrno() != ENOTDIR) {
                throw;
            }
            struct stat status {};
            // The open tells only that no directory could be entered. This look at the name itself
            // tells a link from a file, and from a directory that has just been put there.
            if (::fstatat(parent->descriptor(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISLNK(status.st_mode)) {
                if (keepDirlinks_) {
                    return _followDirlink(parent, parentRelative, name);
                }
                throw lr::LuzoSecurityException(CLAZZ, __LINE__,
                                                "A symbolic link stands where a directory must be (" + name + ").");
            }
            if (S_ISDIR(status.st_mode) && ++replacements <= MAXIMUM_REPLACEMENTS) {
                // Takes back the increment of the loop, so a replacement does not use up the round
                // meant for a created directory. The separate count ends it after 40.
                --attempt;
                continue;
            }
            if (!create) {
                // A name below a plain file is reported as not found, with ENOTDIR kept as its
                // number, so quiet look-ups treat it as any other missing entry.
                throw lio::LuzoFileNotFoundException(CLAZZ, __LINE__, "Not a directory (" + name + ").", ENOTDIR);
            }
            throw;
        }
    }
    _raise("openat", name, ENOENT, __LINE__);
}

// Reaches a directory by the cheapest way that works: a kept handle of the same name, a remembered
// miss, the nearest kept directory above it, and last the walk from the top. Walk::find raises
// when a directory is missing, Walk::quiet reports it in the result and Walk::create makes it.
KivdtrDestinationTree::Walked KivdtrDestinationTree::_walk(const Handle& top, std::string_view wanted, Walk how,
                                                           std::vector<std::string>* created, bool named) const {
    Walked walked;
    // Without named the copy of the text is spared, but the Place built from the result then has
    // no parentRelative. Such a place serves for looking only, since _touch builds its key from
    // that text.
    if (named) {
        walked.relative.assign(wanted);
    }
    // The top is returned without being marked as kept, so _dropIfRemoved leaves it alone.
    if (wanted.empty()) {
        walked.directory = top;
        return walked;
    }
    const bool create = how == Walk::create;
    const bool quiet = how == Walk::quiet;
    Handle hit;
    // The nearest kept directory on the way: a deep directory is reached from it, not from the top.
    Handle base;
    std::string baseRelative;
    {
        ::luzo::_rt::LuzoBriefLock lock(mutex_);
        auto nearest = kept_.end();
        for (auto slot = kept_.begin(); slot != kept_.end(); ++slot) {
            if (slot->relative != wanted) {
                // The longest kept way wins: for "a/b/c", a kept "a/b" is preferred to "a". A
                // creating walk does not use one and starts from the top.
                if (!create && isWayTo(slot->relative, wanted) &&
                    (nearest == kept_.end() || slot->relative.size() > nearest->relative.size())) {
                    nearest = slot;
                }
                continue;
            }
            nearest = kept_.end();
            // A look-up takes the kept handle on trust and checks it only after a miss. A creating
            // walk checks it below, before anything is made in it.
            walked.kept = !create;
            // Moves the slot to the front and leaves the order of the others as it was; the list
            // runs from most to least recently used, and _keep drops from its end.
            std::rotate(kept_.begin(), slot, slot + 1);
            hit = kept_.front().directory;
            break;
        }
        if (nearest != kept_.end()) {
            // Used, it stays kept while the directories below it come and go.
            std::rotate(kept_.begin(), nearest, nearest + 1);
            base = kept_.front().directory;
            baseRelative = kept_.front().relative;
        }
    }
    if (hit) {
        struct stat status {};
        // A directory removed since it was kept has no links left; walk again then. Asked outside
        // the lock the other module threads take for every look-up.
        if (walked.kept || (::fstat(hit->descriptor(), &status) == 0 && status.st_nlink > 0)) {
            walked.directory = hit;
            return walked;
        }
        // The removed directory would keep failing for the calls after this one, so it leaves the
        // list before the path is walked anew.
        _forget(hit);
    }
    // Split only past the kept directories: a kept one is found by its joined name alone.
    const std::vector<std::string> components = splitComponents(wanted);
    const size_t count = components.size();
    // Taken before the walk: a directory made after it moves the stamp, one made before is found.
    // A kept directory needs none, so it is summed only here.
    const uint64_t way = quiet ? _wayStamp(components, count) : 0;
    if (quiet) {
        ::luzo::_rt::LuzoBriefLock lock(mutex_);
        for (auto slot = absent_.begin(); slot != absent_.end(); ++slot) {
            if (slot->relative != wanted) {
                continue;
            }
            // The remembered miss holds only while no stamp on the way has moved. Directories made
            // by other processes move no stamp, so after KEPT_MISSES_CHECKED_ uses the answer is
            // thrown away and the path walked again.
            if (slot->stamp == way && ++slot->misses < KEPT_MISSES_CHECKED_) {
                walked.missing = true;
                return walked;
            }
            absent_.erase(slot);
            break;
        }
    }
    if (base) {
        Handle current = _walkBelow(base, baseRelative, components, count);
        if (current) {
            _keep(std::string(wanted), current);
            walked.directory = current;
            // Trusted as a kept directory is: checked by the caller when a call through it finds nothing.
            walked.kept = true;
            return walked;
        }
    }
    Handle current = top;
    std::string reached;
    for (size_t i = 0; i < count; ++i) {
        // Only a quiet walk passes the flag; in the other modes a missing directory is raised or
        // made.
        current = _openChild(current, reached, components[i], create, created, quiet ? &walked.missing : nullptr);
        if (!current) {
            if (quiet && walked.missing) {
                ::luzo::_rt::LuzoBriefLock lock(mutex_);
                // The list is kept as short as the one of open directories, with the newest miss
                // in front and the oldest dropped.
                if (absent_.size() >= KEPT_DIRECTORIES_) {
                    absent_.pop_back();
                }
                absent_.insert(absent_.begin(), Absent {std::string(wanted), way, 0});
            }
            return walked;
        }
        reached = reached.empty() ? components[i] : reached + "/" + components[i];
    }
    _keep(std::string(wanted), current);
    walked.directory = current;
    return walked;
}

// Continues a walk from a kept directory and returns null whenever that does not succeed. It
// creates nothing, so the caller can repeat the whole walk from the top.
KivdtrDestinationTree::Handle KivdtrDestinationTree::_walkBelow(const Handle& base, const std::string& baseRelative,
                                                                const std::vector<std::string>& components,
                                                                size_t count) const {
    // One more than the number of slashes is the number of components already behind: "a/b" has
    // one slash, so the walk goes on at index 2.
    const size_t first = static_cast<size_t>(std::count(baseRelative.begin(), baseRelative.end(), '/')) + 1;
    Handle current = base;
    std::string reached = baseRelative;
    try {
        for (size_t i = first; i < count && current; ++i) {
            bool missing = false;
            current = _openChild(current, reached, components[i], false, nullptr, &missing);
            reached += '/';
            reached += components[i];
        }
    } catch (const lr::LuzoException&) {
        current = nullptr;
    }
    // Whatever goes wrong below a kept directory is left to the walk from the top, which answers
    // a missing or unreachable directory as it always has.
    return current;
}

// Puts the directory in front as the most recently used. An older slot of the same name is removed
// first, so a name occurs once and the stale handle is not found again.
void KivdtrDestinationTree::_keep(const std::string& relative, const Handle& directory) const {
    ::luzo::_rt::LuzoBriefLock lock(mutex_);
    for (auto slot = kept_.begin(); slot != kept_.end(); ++slot) {
        if (slot->relative == relative) {
            kept_.erase(slot);
            break;
        }
    }
    if (kept_.size() >= KEPT_DIRECTORIES_) {
        kept_.pop_back();
    }
    kept_.insert(kept_.begin(), Kept {relative, directory, false, 0});
}

// The raising form: a missing parent directory is an exception here. The last name itself is not
// looked at and may be absent.
KivdtrDestinationTree::Place KivdtrDestinationTree::locate(const std::string& path) const {
    Place place;
    _locate(path, place, false);
    return place;
}

// Fills place with the open parent directory and the name in it. False is returned only in quiet
// mode, for a parent or destination that is not there; refused paths and other errors raise in
// both modes.
bool KivdtrDestinationTree::_locate(const std::string& path, Place& place, bool quiet, bool named) const {
    bool isRoot = false;
    const std::string_view relative = _checkedRelativeView(path, isRoot);
    if (isRoot) {
        place.isRoot = true;
        if (rootName_.empty()) {
            // The file system root has no parent to name it in, so it is opened itself and
            // addressed as ".".
            place.directory = lio::LuzoDirectoryHandle::openAbsolute("/");
            place.name = ".";
            return true;
        }
        if (areas_) {
            std::string name;
            const int fd = areas_->openParentBeneath(rootDirectory_, name);
            if (fd < 0) {
                const int error = errno;
                if (quiet && error == ENOENT) {
                    return false;
                }
                _raise("openat", parentOf(rootDirectory_), error, __LINE__);
            }
            place.directory = lio::LuzoDirectoryHandle::adopt(fd);
            // The name in the parent opened, which a last "." or ".." of the path is not.
            place.name = name;
            return true;
        }
        const size_t slash = rootDirectory_.rfind('/');
        // "in" has the parent ".", "/in" has "/" and "/srv/in" has "/srv".
        const std::string parent =
            slash == std::string::npos ? std::string(".") : (slash == 0 ? std::string("/") : rootDirectory_.substr(0, slash));
        const std::string real = realPathOf(parent);
        if (real.empty()) {
            const int error = errno == 0 ? ENOENT : errno;
            if (quiet && error == ENOENT) {
                return false;
            }
            _raise("realpath", parent, error, __LINE__);
        }
        place.directory = lio::LuzoDirectoryHandle::openAbsolute(real);
        place.name = rootName_;
        return true;
    }
    Handle root = _openRootConst();
    if (!root) {
        if (quiet) {
            return false;
        }
        _raise("openat", rootDirectory_, _absentRootError(), __LINE__);
    }
    const size_t slash = relative.rfind('/');
    // For "a/b/c" the walk goes to "a/b" and "c" is the name; a single name has nothing before the
    // slash and is looked up in the root itself.
    Walked walked = _walk(root, slash == std::string_view::npos ? std::string_view() : relative.substr(0, slash),
                          quiet ? Walk::quiet : Walk::find, nullptr, named);
    place.directory = std::move(walked.directory);
    place.parentRelative = std::move(walked.relative);
    place.kept = walked.kept;
    if (!place.directory) {
        return false;
    }
    place.name.assign(slash == std::string_view::npos ? relative : relative.substr(slash + 1));
    return true;
}

// True tells the caller that the kept directory was removed and that locating the path again may
// succeed. A removed directory that is still open has a link count of 0 and no longer holds any
// names. The check may change errno, so callers save or set it again.
bool KivdtrDestinationTree::_dropIfRemoved(const Place& place) const {
    struct stat status {};
    if (!place.kept || (::fstat(place.directory->descriptor(), &status) == 0 && status.st_nlink > 0)) {
        return false;
    }
    _forget(place.directory);
    return true;
}

// Spares the status call for most misses: after one check in a round, the following misses are
// trusted until their count reaches KEPT_MISSES_CHECKED_. With a limit of 4, three are trusted and
// the fourth is checked.
bool KivdtrDestinationTree::_dropIfRemovedOnMiss(const Place& place) const {
    if (!place.kept) {
        return false;
    }
    {
        ::luzo::_rt::LuzoBriefLock lock(mutex_);
        for (Kept& slot : kept_) {
            if (slot.directory != place.directory) {
                continue;
            }
            // A name can go missing behind any look-up; a miss within the round is trusted.
            if (slot.checked && ++slot.misses < KEPT_MISSES_CHECKED_) {
                return false;
            }
            slot.checked = true;
            slot.misses = 0;
            // A handle no longer in the list is found by no slot and is checked below all the
            // same.
            break;
        }
    }
    return _dropIfRemoved(place);
}

void KivdtrDestinationTree::_forget(const Handle& directory) const {
    ::luzo::_rt::LuzoBriefLock lock(mutex_);
    for (auto slot = kept_.begin(); slot != kept_.end(); ++slot) {
        // Compared by handle and not by name, so a newer directory already kept under the same
        // name stays.
        if (slot->directory == directory) {
            kept_.erase(slot);
            return;
        }
    }
}

void KivdtrDestinationTree::endRound() const {
    ::luzo::_rt::LuzoBriefLock lock(mutex_);
    for (Kept& slot : kept_) {
        // The first miss through each kept directory is checked again in the next round, and
        // remembered misses are dropped, because other processes may have changed the tree in
        // between.
        slot.checked = false;
    }
    absent_.clear();
}

// Adds up the counters of each directory on the way: for "a/b" those of "a" and "a/b", plus the
// one for all. The counters only go up, so an equal sum means that none of them has moved.
uint64_t KivdtrDestinationTree::_wayStamp(const std::vector<std::string>& components, size_t count) const {
    uint64_t sum = stampAll_.load();
    std::string walked;
    for (size_t i = 0; i < count; ++i) {
        if (i != 0) {
            walked += '/';
        }
        walked += components[i];
        sum += stamps_[_keyOfRelative(walked)].load();
    }
    return sum;
}

// calloc delivers the counters already at zero; memory from it has to go back through free, which
// is what Free does.
KivdtrDestinationTree::Stamps::Stamps() : counters_(static_cast<uint64_t*>(std::calloc(STAMP_KEYS_, sizeof(uint64_t)))) {
    if (!counters_) {
        throw std::bad_alloc();
    }
}

void KivdtrDestinationTree::Stamps::Free::operator()(uint64_t* counters) const { std::free(counters); }

size_t KivdtrDestinationTree::_keyOfRelative(std::string_view relative) {
    // Different names may share a key. For the stamps this costs at most a needless new look, as a
    // change to one name then also moves the other's counter.
    return std::hash<std::string_view> {}(relative) % STAMP_KEYS_;
}

size_t KivdtrDestinationTree::keyOf(const std::string& path) const {
    // Hashed in place; a path refused raises below as relativeOf does.
    if (const std::optional<size_t> inside = _keyIfInside(path)) {
        return *inside;
    }
    return _keyOfRelative(relativeOf(path));
}

// Stores a look taken earlier for takeEnteredLook to hand out later. The list has its own mutex
// and a fixed limit; when it is full the oldest look, at the front, is given up.
void KivdtrDestinationTree::keepEnteredLook(size_t key, uint64_t stamp, bool parentReached, const struct stat& status) {
    std::lock_guard<std::mutex> lock(enteredMutex_);
    if (entered_.size() >= ENTERED_LOOKS_KEPT_) {
        entered_.erase(entered_.begin());
    }
    entered_.push_back({key, stamp, parentReached, status});
}

// Removes only the newest look with this key; an older one with the same key stays.
void KivdtrDestinationTree::forgetEnteredLook(size_t key) {
    std::lock_guard<std::mutex> lock(enteredMutex_);
    for (size_t i = entered_.size(); i-- > 0;) {
        if (entered_[i].key == key) {
            entered_.erase(entered_.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
    }
}

bool KivdtrDestinationTree::takeEnteredLook(size_t key, uint64_t& stamp, bool& parentReached, struct stat& status) {
    std::lock_guard<std::mutex> lock(enteredMutex_);
    // Searched from the end, so the newest look of a key is found first.
    for (size_t i = entered_.size(); i-- > 0;) {
        if (entered_[i].key != key) {
            continue;
        }
        stamp = entered_[i].stamp;
        parentReached = entered_[i].parentReached;
        status = entered_[i].status;
        // Drops the look just taken together with those entered after it. Looks entered before it
        // stay for later calls.
        entered_.resize(i);
        return true;
    }
    return false;
}

uint64_t KivdtrDestinationTree::stampOf(size_t key) const {
    // The shared counter is part of each stamp, so a single _touchAll makes the stamps of all
    // names differ from before. The remainder keeps a key from elsewhere within the table.
    return stampAll_.load() + stamps_[key % STAMP_KEYS_].load();
}

// To be called after an entry's content or attributes have changed. The name is put together from
// the place, which therefore has to carry its parentRelative.
void KivdtrDestinationTree::_touch(const Place& place) const {
    const std::string relative =
        place.isRoot ? std::string() : (place.parentRelative.empty() ? place.name : place.parentRelative + "/" + place.name);
    stamps_[_keyOfRelative(relative)]++;
}

void KivdtrDestinationTree::_touchNamed(const Place& place) const {
    _touch(place);
    if (!place.isRoot) {
        // An entry made, moved or removed changes its directory's times as well.
        stamps_[_keyOfRelative(place.parentRelative)]++;
    }
}

// For changes that reach more names than the one at hand, such as moving a directory with
// everything below it.
void KivdtrDestinationTree::_touchAll() const { stampAll_++; }

// Answers for the destination itself from its open handle, so a destination named by a link has
// the status of the directory it leads to. False does not mean that it is absent, only that the
// caller has to look the path up by name.
bool KivdtrDestinationTree::_rootStatus(const std::string& path, struct stat& status) const {
    // Compared in place: every status asked of the tree passes here first.
    size_t trimmed = path.size();
    while (trimmed > destination_.size() && path[trimmed - 1] == '/') {
        --trimmed;
    }
    if (trimmed != destination_.size() || path.compare(0, trimmed, destination_) != 0 || rootName_.empty()) {
        return false;
    }
    Handle root;
    {
        ::luzo::_rt::LuzoBriefLock lock(mutex_);
        // The handle is copied under the lock and used outside it, so the status call holds up no
        // other thread.
        root = root_;
    }
    if (!root) {
        // A destination that is no directory (yet) is looked up by its name.
        struct stat followed {};
        if (::stat(rootDirectory_.c_str(), &followed) != 0 || !S_ISDIR(followed.st_mode)) {
            return false;
        }
        root = _openRootConst();
    }
    // A destination removed behind the tree is looked up by its name again.
    return root && ::fstat(root->descriptor(), &status) == 0 && status.st_nlink > 0;
}

// Runs a call at the place of a path and once more if ENOENT came from a kept directory that has
// since been removed. The call must report failure as a negative result with errno set, and must
// tolerate running twice. Afterwards place is the one last tried, which the caller uses for its
// message or stamp.
template <class Call>
int KivdtrDestinationTree::_atPlace(const std::string& path, Place& place, Call call) const {
    place = locate(path);
    int result = call(place);
    if (result < 0 && errno == ENOENT) {
        if (!_dropIfRemoved(place)) {
            // The check in between may have changed errno, and the caller reads it to choose its
            // exception.
            errno = ENOENT;
            return result;
        }
        place = locate(path);
        result = call(place);
    }
    return result;
}

// Locates an entry after making the directories that lead to it; the entry itself is not made. For
// the destination itself that means the directories above it. What was made is added to created
// when a list is given.
KivdtrDestinationTree::Place KivdtrDestinationTree::locateCreating(const std::string& path,
                                                                   std::vector<std::string>* created) {
    bool isRoot = false;
    const std::string relative = _checkedRelative(path, isRoot);
    if (isRoot) {
        const size_t slash = rootDirectory_.rfind('/');
        if (areas_ && slash != std::string::npos && slash != 0) {
            std::string name;
            // The parent is opened only to learn whether it is there, and closed at once. An error
            // other than ENOENT is left for locate below, which meets it again and raises.
            const int fd = areas_->openParentBeneath(rootDirectory_, name);
            if (fd >= 0) {
                ::close(fd);
            } else if (errno == ENOENT) {
                _makeBeneath(rootDirectory_.substr(0, slash), created);
            }
        } else if (slash != std::string::npos && slash != 0) {
            const std::string parent = rootDirectory_.substr(0, slash);
            boost::system::error_code error;
            if (boost::filesystem::create_directories(parent, error)) {
                _touchAll();
                if (created != nullptr) {
                    created->push_back(parent);
                }
            }
        }
        return locate(path);
    }
    // Asked before _openRoot makes the destination, since afterwards nothing tells whether it was
    // there already.
    const bool rootMissing = !_openRootConst();
    Handle root = _openRoot(true);
    if (rootMissing && created != nullptr) {
        created->push_back(rootDirectory_);
    }
    const size_t slash = relative.rfind('/');
    Walked walked =
        _walk(root, slash == std::string::npos ? std::string() : relative.substr(0, slash), Walk::create, created);
    Place place;
    place.directory = std::move(walked.directory);
    place.parentRelative = std::move(walked.relative);
    place.name = slash == std::string::npos ? relative : relative.substr(slash + 1);
    return place;
}

// Turns a missing directory on the way into false. Refused names, links that are not followed and
// permission errors still raise.
bool KivdtrDestinationTree::_locateIfThere(const std::string& path, Place& place, bool named) const {
    try {
        return _locate(path, place, true, named);
    } catch (const lio::LuzoFileNotFoundException&) {
        return false;
    }
}

bool KivdtrDestinationTree::isGone(const std::string& path) const {
    struct stat status {};
    try {
        return !lstat(path, status);
    } catch (const lr::LuzoException&) {
        return false;
    }
}

bool KivdtrDestinationTree::lstat(const std::string& path, struct stat& status) const {
    bool parentReached = false;
    return lstat(path, status, parentReached);
}

bool KivdtrDestinationTree::lstat(const std::string& path, struct stat& status, bool& parentReached) const {
    // Tells the two kinds of "not there" apart: after a result of false, true means that the
    // directory was reached and the name is missing in it, and false that the directory itself was
    // not reached.
    parentReached = false;
    if (_rootStatus(path, status)) {
        parentReached = true;
        return true;
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
        Place place;
        if (!_locateIfThere(path, place, false)) {
            return false;
        }
        parentReached = true;
        if (::fstatat(place.directory->descriptor(), place.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
            return true;
        }
        const int error = errno;
        // One retry, and only if the kept directory turns out to have been removed; otherwise the
        // name really is missing.
        if (error == ENOENT && attempt == 0 && _dropIfRemovedOnMiss(place)) {
            continue;
        }
        if (error == ENOENT || error == ENOTDIR) {
            return false;
        }
        _raise("fstatat", place.name, error, __LINE__);
    }
    return false;
}

// Follows a link at the last name, while the directories before it are walked as for lstat. A
// failed status call gives false whatever its error, so a link that leads nowhere counts as not
// there.
bool KivdtrDestinationTree::statFollowed(const std::string& path, struct stat& status) const {
    if (_rootStatus(path, status)) {
        return true;
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
        Place place;
        if (!_locateIfThere(path, place, false)) {
            return false;
        }
        if (::fstatat(place.directory->descriptor(), place.name.c_str(), &status, 0) == 0) {
            return true;
        }
        const int error = errno;
        if (error == ENOENT && attempt == 0 && _dropIfRemovedOnMiss(place)) {
            continue;
        }
        return false;
    }
    return false;
}

bool KivdtrDestinationTree::exists(const std::string& path) const {
    struct stat status {};
    return lstat(path, status);
}

std::string KivdtrDestinationTree::readlink(const std::string& path) const {
    Place place;
    char buffer[PATH_MAX];
    ssize_t length = 0;
    _atPlace(path, place, [&](const Place& at) {
        // The length goes out through the captured variable, while _atPlace gets only the 0 or -1
        // it needs to decide on a retry. No room is kept for a terminating zero, because the
        // string is built from the length.
        length = ::readlinkat(at.directory->descriptor(), at.name.c_str(), buffer, sizeof(buffer));
        return length < 0 ? -1 : 0;
    });
    if (length < 0) {
        _raise("readlinkat", place.name, errno, __LINE__);
    }
    return std::string(buffer, static_cast<size_t>(length));
}

KivdtrDescriptor KivdtrDestinationTree::openRead(const std::string& path) const {
    Place place;
    const int fd = _atPlace(path, place, [](const Place& at) {
        return ::openat(at.directory->descriptor(), at.name.c_str(), O_RDONLY | FILE_FLAGS);
    });
    if (fd < 0) {
        _raise("openat", place.name, errno, __LINE__);
    }
    return KivdtrDescriptor(fd);
}

std::vector<std::string> KivdtrDestinationTree::list(const std::string& path) const {
    bool isRoot = false;
    // An empty path stands for the destination. The comma runs the check for its effect on isRoot
    // and then tests that flag, so an unacceptable path raises here.
    if (path.empty() || (_checkedRelative(path, isRoot), isRoot)) {
        Handle root = _openRootConst();
        if (!root) {
            _raise("openat", rootDirectory_, ENOENT, __LINE__);
        }
        std::vector<std::string> names = root->listEntries();
        // Reading a directory may move its access time: a look taken before is no longer its own.
        stamps_[_keyOfRelative(std::string())]++;
        return names;
    }
    const Place place = locate(path);
    // Opened like any directory on the way, so a link at this name is followed or refused by the
    // same rule; a missing name raises.
    std::vector<std::string> names =
        _openChild(place.directory, place.parentRelative, place.name, false, nullptr)->listEntries();
    _touch(place);
    return names;
}

// Makes the whole path, the last name included, and returns true if anything was made. Directories
// already there are no error.
bool KivdtrDestinationTree::mkdirs(const std::string& path, std::vector<std::string>* created) {
    bool isRoot = false;
    const std::string relative = _checkedRelative(path, isRoot);
    // The caller's list may hold entries from earlier calls, so the answer depends on its growth
    // and not on its size.
    const size_t before = created != nullptr ? created->size() : 0;
    std::vector<std::string> local;
    std::vector<std::string>* made = created != nullptr ? created : &local;
    const bool rootMissing = !_openRootConst();
    Handle root = _openRoot(true);
    if (rootMissing) {
        made->push_back(rootDirectory_);
    }
    if (!isRoot) {
        _walk(root, relative, Walk::create, made);
    }
    return made->size() > before;
}

bool KivdtrDestinationTree::mkdir(const std::string& path, mode_t mode) {
    Place place;
    if (_atPlace(path, place, [mode](const Place& at) {
            return ::mkdirat(at.directory->descriptor(), at.name.c_str(), mode);
        }) == 0) {
        _touchNamed(place);
        return true;
    }
    // False says only that the name is taken, by a directory or by anything else.
    if (errno == EEXIST) {
        return false;
    }
    _raise("mkdirat", place.name, errno, __LINE__);
}

// A name already taken gives an empty descriptor and no exception, so the caller can try another
// one. O_EXCL lets the system test and create in one step, and a link at the name counts as taken.
KivdtrDescriptor KivdtrDestinationTree::createExclusive(const std::string& path, mode_t mode) {
    Place place;
    const int fd = _atPlace(path, place, [mode](const Place& at) {
        return ::openat(at.directory->descriptor(), at.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | FILE_FLAGS, mode);
    });
    if (fd < 0) {
        if (errno == EEXIST) {
            return KivdtrDescriptor();
        }
        _raise("openat", place.name, errno, __LINE__);
    }
    _touchNamed(place);
    return KivdtrDescriptor(fd);
}

// Does not create: a missing file raises.
KivdtrDescriptor KivdtrDestinationTree::openAppend(const std::string& path) {
    Place place;
    const int fd = _atPlace(path, place, [](const Place& at) {
        return ::openat(at.directory->descriptor(), at.name.c_str(), O_WRONLY | O_APPEND | FILE_FLAGS);
    });
    if (fd < 0) {
        _raise("openat", place.name, errno, __LINE__);
    }
    // Owned before the checks, so the file is closed when one of them raises.
    KivdtrDescriptor descriptor(fd);
    struct stat status {};
    // Devices and pipes can be opened for writing as well, but only a regular file is accepted
    // here.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        _raise("openat", place.name, EINVAL, __LINE__);
    }
    _touch(place);
    return descriptor;
}

KivdtrDescriptor KivdtrDestinationTree::openInPlace(const std::string& path, bool truncate, mode_t mode) {
    Place place = locate(path);
    // Looked at before anything is unlinked through it.
    if (_dropIfRemoved(place)) {
        place = locate(path);
    }
    const int dirfd = place.directory->descriptor();
    // A link put at the name between the unlink and the open makes the open fail with ELOOP; the
    // second round removes that one too. A directory is not removed, and its open fails and is
    // raised.
    for (int attempt = 0; attempt < 2; ++attempt) {
        struct stat status {};
        if (::fstatat(dirfd, place.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(status.st_mode) &&
            !S_ISDIR(status.st_mode)) {
            // A link (or device, or pipe) at the name is replaced, never written through.
            if (::unlinkat(dirfd, place.name.c_str(), 0) != 0 && errno != ENOENT) {
                _raise("unlinkat", place.name, errno, __LINE__);
            }
            _touchNamed(place);
        }
        int fd = ::openat(dirfd, place.name.c_str(), O_WRONLY | O_CREAT | FILE_FLAGS | (truncate ? O_TRUNC : 0), mode);
        // EACCES may come from the mode of the user's own file, which can be lifted for a moment.
        if (fd < 0 && errno == EACCES) {
            fd = _openClosedFile(dirfd, place.name, truncate);
        }
        if (fd >= 0) {
            // The open may have made the file, so the stamp of its directory moves as well.
            _touchNamed(place);
            return KivdtrDescriptor(fd);
        }
        if (errno != ELOOP || attempt != 0) {
            _raise("openat", place.name, errno, __LINE__);
        }
    }
    _raise("openat", place.name, ELOOP, __LINE__);
}

// Returns an open descriptor, or -1 with errno set. A file of mode 0444 is 0644 while the second
// open runs and 0444 afterwards; the descriptor stays writable, since permission is checked at the
// open.
int KivdtrDestinationTree::_openClosedFile(int directory, const std::string& name, bool truncate) {
    // A file its owner keeps closed to writing is still the owner's to write: opened to read, it
    // is made writable for the one open and gets its mode back.
    const KivdtrDescriptor reading(::openat(directory, name.c_str(), O_RDONLY | FILE_FLAGS));
    struct stat status {};
    // The order matters: the mode is changed only after the file is known to be regular, the
    // user's own and closed to writing. If a condition fails, the error is the EACCES the caller
    // started with.
    if (!reading.valid() || ::fstat(reading.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_uid != ::geteuid() || (status.st_mode & S_IWUSR) != 0 ||
        ::fchmod(reading.get(), (status.st_mode & 07777) | S_IWUSR) != 0) {
        errno = EACCES;
        return -1;
    }
    KivdtrDescriptor writing(::openat(directory, name.c_str(), O_WRONLY | FILE_FLAGS));
    int error = errno;
    struct stat opened {};
    if (writing.valid() && (::fstat(writing.get(), &opened) != 0 || opened.st_ino != status.st_ino ||
                            opened.st_dev != status.st_dev)) {
        // Another entry took the name between the two opens: not the file made writable.
        writing.reset();
        error = EACCES;
    }
    // Done through the reading descriptor, so the mode goes back to the file it was taken from
    // even if the name now belongs to another.
    if (::fchmod(reading.get(), status.st_mode & 07777) != 0) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "The mode of a file could not be set back (%d).", errno);
    }
    // Emptied only now, after the inode check: with O_TRUNC in the open, another file that had
    // taken the name would already have lost its content.
    if (writing.valid() && truncate && ::ftruncate(writing.get(), 0) != 0) {
        error = errno;
        writing.reset();
    }
    // Set last, because the calls above may have overwritten it and the caller picks its exception
    // by it.
    errno = error;
    return writing.valid() ? writing.release() : -1;
}

// Returns whether the name is a directory. Kept directories are found by their names, and moving
// one changes the names of all below it, so the whole list is emptied.
bool KivdtrDestinationTree::_forgetMovedDirectory(const Place& place) const {
    struct stat status {};
    if (::fstatat(place.directory->descriptor(), place.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISDIR(status.st_mode)) {
        // The directory kept open may be the one that moves: a new one of that name is reached anew.
        _forgetAll();
        return true;
    }
    return false;
}

void KivdtrDestinationTree::_forgetAll() const {
    ::luzo::_rt::LuzoBriefLock lock(mutex_);
    kept_.clear();
}

void KivdtrDestinationTree::rename(const std::string& from, const std::string& to) { renameTo(from, *this, to); }

void KivdtrDestinationTree::renameTo(const std::string& from, KivdtrDestinationTree& other, const std::string& to) {
    _renameTo(from, other, to, true);
}

// With mayMoveDirectory false the look at the source is spared, and kept handles and the stamps of
// names below it are left alone. The loop ends by returning or raising; it goes round a second
// time only if a kept directory had been removed.
void KivdtrDestinationTree::_renameTo(const std::string& from, KivdtrDestinationTree& other, const std::string& to,
                                      bool mayMoveDirectory) {
    for (int attempt = 0;; ++attempt) {
        const Place source = locate(from);
        const Place target = other.locate(to);
        // Only a directory replaces a directory, so the source alone tells whether one moves.
        const bool directory = mayMoveDirectory && _forgetMovedDirectory(source);
        if (directory) {
            // The target may belong to another tree, with kept directories of its own.
            other._forgetAll();
        }
        const auto moved = [&] {
            if (::renameat(source.directory->descriptor(), source.name.c_str(), target.directory->descriptor(),
                           target.name.c_str()) != 0) {
                return false;
            }
            _touchNamed(source);
            other._touchNamed(target);
            // Each name below the moved directory now leads elsewhere, in both trees.
            if (directory) {
                _touchAll();
                other._touchAll();
            }
            return true;
        };
        if (moved()) {
            return;
        }
        int error = errno;
        if (error == EACCES) {
            // Held until both directories have their modes back: the guards are declared after the
            // lock and so end before it.
            std::lock_guard<std::mutex> lock(CLOSED_DIRECTORIES);
            const OpenedForOwner out(source.directory->descriptor());
            // In a rename within one directory, the first guard alone changes its mode and
            // restores it.
            const OpenedForOwner into(target.directory->descriptor(), &out.status());
            // Tried again also when neither needed opening: another call may have opened them
            // for the run since the first try.
            if (moved()) {
                return;
            }
            error = errno;
        }
        if (error == ENOENT && attempt == 0) {
            // Both sides are checked before the retry; testing them in one condition could skip
            // the second and leave its stale handle in the list.
            const bool sourceGone = _dropIfRemoved(source);
            if (other._dropIfRemoved(target) || sourceGone) {
                continue;
            }
        }
        _raise("renameat", source.name + " -> " + target.name, error, __LINE__);
    }
}

// Returns false when the entry is already gone, also if it vanishes during the call. With
// directory set, only an empty directory can be removed.
bool KivdtrDestinationTree::remove(const std::string& path, bool directory) {
    for (int attempt = 0;; ++attempt) {
        Place place;
        if (!_locateIfThere(path, place)) {
            return false;
        }
        if (directory) {
            // Kept handles to the directory and those below it are let go before it disappears.
            _forgetMovedDirectory(place);
        }
        int error = ::unlinkat(place.directory->descriptor(), place.name.c_str(), directory ? AT_REMOVEDIR : 0) == 0
                        ? 0
                        : errno;
        if (error == EACCES) {
            error = _removeInClosedDirectory(place, directory);
        }
        if (error == 0) {
            _touchNamed(place);
            if (directory) {
                _touchAll();
            }
            return true;
        }
        if (error == ENOENT) {
            if (attempt == 0 && _dropIfRemoved(place)) {
                continue;
            }
            return false;
        }
        _raise("unlinkat", place.name, error, __LINE__);
    }
}

// Returns the error number, or 0 on success. The value is computed before the guard puts the mode
// back, so that step cannot change it.
int KivdtrDestinationTree::_removeInClosedDirectory(const Place& place, bool directory) {
    std::lock_guard<std::mutex> lock(CLOSED_DIRECTORIES);
    // Tried again also when it needed no opening: the run may have opened it since the first try.
    const OpenedForOwner parent(place.directory->descriptor());
    return ::unlinkat(place.directory->descriptor(), place.name.c_str(), directory ? AT_REMOVEDIR : 0) == 0 ? 0 : errno;
}

// The target is stored as it is given; whether it may be followed is decided when a later walk
// meets the link.
void KivdtrDestinationTree::symlink(const std::string& path, const std::string& target) {
    Place place;
    if (_atPlace(path, place, [&target](const Place& at) {
            return ::symlinkat(target.c_str(), at.directory->descriptor(), at.name.c_str());
        }) != 0) {
        _raise("symlinkat", place.name, errno, __LINE__);
    }
    _touchNamed(place);
}

void KivdtrDestinationTree::hardlink(const std::string& path, const std::string& existing) {
    for (int attempt = 0;; ++attempt) {
        const Place from = locate(existing);
        const Place place = locate(path);
        // The flag 0 links the entry itself, so when existing names a symbolic link, the link and
        // not its target gets the second name.
        if (::linkat(from.directory->descriptor(), from.name.c_str(), place.directory->descriptor(), place.name.c_str(),
                     0) == 0) {
            _touchNamed(place);
            // The existing file gains a link and a new change time, so earlier looks at it are out
            // of date; its own directory has not changed.
            _touch(from);
            return;
        }
        const int error = errno;
        if (error == ENOENT && attempt == 0) {
            const bool fromGone = _dropIfRemoved(from);
            if (_dropIfRemoved(place) || fromGone) {
                continue;
            }
        }
        _raise("linkat", place.name, error, __LINE__);
    }
}

// The mode carries the file type along with the permissions, and device matters only for device
// types.
void KivdtrDestinationTree::mknod(const std::string& path, mode_t mode, dev_t device) {
    Place place;
    if (_atPlace(path, place, [mode, device](const Place& at) {
            return ::mknodat(at.directory->descriptor(), at.name.c_str(), mode, device);
        }) != 0) {
        _raise("mknodat", place.name, errno, __LINE__);
    }
    _touchNamed(place);
}

void KivdtrDestinationTree::chmod(const std::string& path, mode_t mode) {
    // Never inside another call's while-open: its mode given back would undo this one.
    std::lock_guard<std::mutex> lock(CLOSED_DIRECTORIES);
    _chmodHeld(path, mode);
}

// Gives the owner full access to a directory that lacks it: 0555 becomes 0755. True means that the
// mode was changed and that before holds the one to give back, for instance with chmod; on false
// before is not set.
bool KivdtrDestinationTree::openDirectoryToOwner(const std::string& path, mode_t& before,
                                                 const std::function<void(const struct stat&)>& noting) {
    std::lock_guard<std::mutex> lock(CLOSED_DIRECTORIES);
    struct stat status {};
    if (!lstat(path, status) || !S_ISDIR(status.st_mode) || (status.st_mode & S_IRWXU) == S_IRWXU) {
        return false;
    }
    if (noting) {
        // Called before the change, with the status as found. The lock is held and cannot be taken
        // twice by one thread, so noting must not call chmod or anything else that takes it.
        noting(status);
    }
    before = status.st_mode & 07777;
    _chmodHeld(path, before | S_IRWXU);
    return true;
}

// The caller must hold CLOSED_DIRECTORIES. changeMode reports a missing entry by an exception, so
// the retry for a removed kept directory is done here and not through _atPlace.
void KivdtrDestinationTree::_chmodHeld(const std::string& path, mode_t mode) {
    Place place = locate(path);
    try {
        place.directory->changeMode(place.name, mode);
    } catch (const lio::LuzoFileNotFoundException&) {
        if (!_dropIfRemoved(place)) {
            throw;
        }
        place = locate(path);
        place.directory->changeMode(place.name, mode);
    }
    _touch(place);
}

void KivdtrDestinationTree::chown(const std::string& path, uid_t uid, gid_t gid) {
    Place place = locate(path);
    try {
        place.directory->changeOwners(place.name, uid, gid);
    } catch (const lio::LuzoFileNotFoundException&) {
        // A kept directory that is still there means that the entry itself is missing, and the
        // first exception stands.
        if (!_dropIfRemoved(place)) {
            throw;
        }
        place = locate(path);
        place.directory->changeOwners(place.name, uid, gid);
    }
    _touch(place);
}

void KivdtrDestinationTree::utimensDirectory(const std::string& path, const struct timespec times[2]) {
    // The destination is its directory, as its status is, also when it is named by a link: the
    // link's own times are not the destination's.
    if (isRoot(path)) {
        const Handle root = _openRootConst();
        // Without an open root, the times are set by name below.
        if (root) {
            if (::futimens(root->descriptor(), times) != 0) {
                _raise("futimens", rootDirectory_, errno, __LINE__);
            }
            stamps_[_keyOfRelative(std::string())]++;
            return;
        }
    }
    utimens(path, times);
}

void KivdtrDestinationTree::utimens(const std::string& path, const struct timespec times[2]) {
    Place place;
    if (_atPlace(path, place, [times](const Place& at) {
            // Sets the times of a link itself and not of what it leads to. The first of the two is
            // the access time and the second the modification time.
            return ::utimensat(at.directory->descriptor(), at.name.c_str(), times, AT_SYMLINK_NOFOLLOW);
        }) != 0) {
        _raise("utimensat", place.name, errno, __LINE__);
    }
    _touch(place);
}

void KivdtrDestinationTree::saveAttributes(const std::string& path, lio::LuzoFileAttributes& record, bool& changed,
                                           const struct stat* status) {
    if (isRoot(path)) {
        // The destination is the directory it names, as for its times; one its owner may not
        // read is reached by its name in its parent.
        const Handle root = _openRootConst();
        const KivdtrDescriptor self(root ? ::openat(root->descriptor(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1);
        if (self.valid()) {
            // A status the caller already has is passed on; without one, record gets none and is
            // called in its shorter form.
            if (status != nullptr) {
                record.save(self.get(), path, changed, *status);
            } else {
                record.save(self.get(), path, changed);
            }
            stamps_[_keyOfRelative(std::string())]++;
            return;
        }
    }
    Place place = locate(path);
    // saveAt is not repeated after a failure, so a removed kept directory has to be found before
    // the call.
    if (_dropIfRemoved(place)) {
        place = locate(path);
    }
    record.saveAt(*place.directory, place.name, path, changed, status);
    _touch(place);
}

// For a source known not to be a directory. Moving a directory this way would leave kept handles
// and stamps standing for names that no longer lead to it.
void KivdtrDestinationTree::renameFileTo(const std::string& from, KivdtrDestinationTree& other, const std::string& to) {
    _renameTo(from, other, to, false);
}

}  // namespace _kiv::driver::transfer::responder
