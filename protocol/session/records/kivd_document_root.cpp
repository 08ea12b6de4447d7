/*
 * Decides whether a file may be used under a list of configured areas, each permitting or
 * rejecting, and then opens, renames or links files without letting a link carry the operation out
 * of the chosen area. The check compares the file's canonical and normalized forms, cached in a
 * context object, with the root of each area in list order. The calls ending in Beneath do not
 * take over the check's result: they find the area again from the path, open its root and walk the
 * remaining names one by one. An empty list of areas restricts nothing.
 */
#include "protocol/session/records/kivd_document_root.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <utility>

#include "foundation/io/luzo_directory_handle.h"
#include "foundation/io/luzo_file.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/session/records/kivd_exception.h"
#include "runtime/util/kivu_directory_tree.h"

namespace _kiv::driver {

namespace lr = ::luzo::_rt;
using ::_kiv::_rt::KivFile;

namespace {

// Applied to roots, homes and checked paths alike, since they are later compared as text, as in
// path == root.
std::string withoutTrailingSeparator(const std::string& path) {
    return ::luzo::io::LuzoFile::normalizeTrailingDirectorySeparator(path, false, false);
}

// As many links as the system itself follows in one path.
constexpr int MAX_LINKS = 40;

// Pushes the names in reverse, so that the back of pending is the next name to walk. What pending
// already holds stays beneath, which lets a link's target be walked before the names that followed
// the link. Empty names from leading, doubled or trailing slashes are dropped, while "." and ".."
// are kept: "/a//b/" pushes b, then a.
void pushNames(const std::string& path, std::vector<std::string>& pending) {
    std::vector<std::string> names;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) {
            end = path.size();
        }
        if (end > start) {
            names.push_back(path.substr(start, end - start));
        }
        // After the last name end is path.size(), so start becomes size + 1 and the loop ends. An
        // empty path makes one pass and adds nothing.
        start = end + 1;
    }
    for (auto name = names.rbegin(); name != names.rend(); ++name) {
        pending.push_back(*name);
    }
}

// Undoes the reversal of pushNames, giving the names in the order written; "/" and "" both give an
// empty list.
std::vector<std::string> namesOf(const std::string& path) {
    std::vector<std::string> names;
    pushNames(path, names);
    std::reverse(names.begin(), names.end());
    return names;
}

// The names of a path as the system walks them: empty names and "." dropped, ".." kept, so that
// it is taken against the directory the names before it reached, not against their text.
std::vector<std::string> walkedNames(const std::string& path) {
    std::vector<std::string> names;
    for (std::string& name : namesOf(path)) {
        if (name != ".") {
            names.push_back(std::move(name));
        }
    }
    return names;
}

// The empty list stands for the system's root, so the result is an absolute path in either case.
std::string joinNames(const std::vector<std::string>& names) {
    if (names.empty()) {
        return "/";
    }
    std::string path;
    for (const std::string& name : names) {
        path += "/" + name;
    }
    return path;
}

// The absolute path with every link followed, a dangling one to its target; names that do not
// exist are kept as they are after the nearest existing parent. False when the path cannot be
// resolved: not absolute, a loop or too many links, or a directory that may not be searched.
// prefixes, when given, gets for each k the resolved form of the path's first k names: from the
// same look-ups, what resolving those names alone gives, so an area's root above the path needs
// no walk of its own.
// stopped, when given, gets the resolved directory in which the system refused a name (EACCES: the
// directory may not be searched; ENAMETOOLONG: the name or the path is too long) where that stops
// the walk.
bool resolveCanonically(const std::string& absolute, std::string& resolvedPath,
                        std::vector<std::string>* prefixes = nullptr, std::string* stopped = nullptr) {
    if (absolute.empty() || absolute[0] != '/') {
        return false;
    }
    // pending is the stack of names still to walk, resolved the path reached so far. Example: in
    // /a/l/f with l linking to "../b", a is kept, l is replaced by ".." and b, the ".." removes a,
    // and the result is /b/f.
    std::vector<std::string> pending;
    pushNames(absolute, pending);
    std::vector<std::string> resolved;
    // The path's own names not yet taken lie at the bottom of pending: each time pending shrinks
    // below them, one more of them is wholly resolved, what its links led to included.
    size_t unresolved = pending.size();
    // Example: for /a/l/f with l linking to x/y, pending falls from 3 to 1, grows to 3 with x and
    // y, and falls again. /a is noted at 2, and the form of /a/l only when pending is back at 1,
    // as /a/x/y.
    const auto notePrefix = [&]() {
        if (prefixes != nullptr && pending.size() < unresolved) {
            prefixes->push_back(joinNames(resolved));
            unresolved = pending.size();
        }
    };
    if (prefixes != nullptr) {
        // Entry 0 is the form of no names at all, so that entry k belongs to the first k names.
        // Entries of an earlier walk are discarded.
        prefixes->assign(1, "/");
    }
    int links = 0;
    // A chain of links longer than the system follows opens nothing, as a link to nothing does:
    // from there on names are taken as they stand.
    bool following = true;
    while (!pending.empty()) {
        notePrefix();
        const std::string name = std::move(pending.back());
        pending.pop_back();
        // A dropped "." still counts as a name taken: notePrefix records the unchanged path for
        // it, which keeps the entries in step with namesOf, where "." is kept too.
        if (name == ".") {
            continue;
        }
        if (name == "..") {
            // The parent of the system's root is the root itself, so a ".." there changes nothing.
            if (!resolved.empty()) {
                resolved.pop_back();
            }
            continue;
        }
        resolved.push_back(name);
        if (!following) {
            continue;
        }
        const std::string candidate = joinNames(resolved);
        struct stat status {};
        // lstat describes the name itself, so a link shows up as a link and not as whatever it
        // leads to.
        if (::lstat(candidate.c_str(), &status) != 0) {
            // A name longer than the system takes is not there, as a missing one is not.
            if (errno == ENOENT || errno == ENOTDIR || (errno == ENAMETOOLONG && name.size() > NAME_MAX)) {
                // The name stays in resolved although nothing was found, so a file about to be
                // created has a canonical path too.
                continue;
            }
            const int error = errno;
            if ((error == EACCES || error == ENAMETOOLONG) && stopped != nullptr) {
                // The refused name is taken off again, because it is the directory holding it that
                // is reported.
                resolved.pop_back();
                *stopped = joinNames(resolved);
            }
            return false;
        }
        if (!S_ISLNK(status.st_mode)) {
            continue;
        }
        // The count runs over the whole walk, so links in separate names add up. The 41st link
        // stays in resolved as a plain name, and the names after it are no longer looked up,
        // though "." and ".." still take effect.
        if (++links > MAX_LINKS) {
            following = false;
            continue;
        }
        char target[PATH_MAX];
        const ssize_t length = ::readlink(candidate.c_str(), target, sizeof(target));
        // readlink cuts a long target without an error and adds no terminator, so a result that
        // fills the buffer is taken as cut.
        if (length <= 0 || static_cast<size_t>(length) >= sizeof(target)) {
            return false;
        }
        // The link's name gives way to its target. A relative target starts in the directory that
        // holds the link, an absolute one at the system's root, hence the clear.
        resolved.pop_back();
        if (target[0] == '/') {
            resolved.clear();
        }
        pushNames(std::string(target, static_cast<size_t>(length)), pending);
    }
    // The loop ends right after taking the last name, so that name's prefix has to be noted here.
    notePrefix();
    resolvedPath = joinNames(resolved);
    return true;
}

// Turns failure into an empty string; belowRoot in turn matches nothing against an empty root, so
// a root that cannot be resolved takes no path.
std::string canonicalOf(const std::string& absolute) {
    std::string resolved;
    return resolveCanonically(absolute, resolved) ? resolved : std::string();
}

// The part of path below root ("" for root itself); false when path does not lie under root.
bool belowRoot(const std::string& path, const std::string& root, std::string& rest) {
    if (root.empty() || !::_kiv::util::KivuDirectoryTree::includesPathUnderDirectoryTree(path, root, false)) {
        return false;
    }
    // Example: root /srv/a has 6 characters, so /srv/a/x/f is cut at 7 and leaves x/f. For path
    // equal to root, 7 would lie past the end and substr would throw, hence the min. The root "/"
    // already ends in its slash, so one character is cut.
    rest = root == "/" ? path.substr(1) : path.substr(std::min(path.size(), root.size() + 1));
    return true;
}

// Owns a file descriptor and closes it when the scope ends; a negative value is held without any
// effect. Moving leaves -1 behind, so that a vector can hold the descriptors of a walk without
// closing one twice.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor(Descriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    ~Descriptor() {
        if (fd_ >= 0) {
            // The functions here report failure through errno while their Descriptors are being
            // destroyed, so close must not overwrite it.
            const int saved = errno;
            ::close(fd_);
            errno = saved;
        }
    }
    int get() const { return fd_; }

private:
    int fd_;
};

// A directory opened for listing, or for search alone where listing is refused: one that grants
// only search is still walked through.
template <class Open>
int listingOrSearching(Open open) {
    const int fd = open(O_RDONLY | O_DIRECTORY);
    // Only EACCES leads to the second try; any other failure goes to the caller at once with errno
    // as open left it. The callable therefore has to bear being run twice.
    if (fd >= 0 || errno != EACCES) {
        return fd;
    }
    return open(::luzo::io::LuzoDirectoryHandle::searchOnlyAccessMode() | O_DIRECTORY);
}

// With O_NOFOLLOW a link under this name makes the open fail instead of being followed, and
// openBelow then reads the link itself.
int openDirectoryAt(int directory, const std::string& name) {
    return listingOrSearching(
        [directory, &name](int flags) { return ::openat(directory, name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC); });
}

// Below an open root, the names of relative opened one at a time without the system following a
// link: a link is read and its target walked the same way, and one that leads above the root
// (by ".." or an absolute target elsewhere) fails with EXDEV. resolved gets the names walked.
// The area's root as configured, and its canonical form, walked only when an absolute link asks.
class AreaBases {
public:
    explicit AreaBases(const std::string& configured) : configured_(configured) {}
    // ".." at the system's root stays there, as the system takes it.
    bool isSystemRoot() const { return configured_ == "/"; }
    // Gives the part of an absolute target below the area's root. Example: with the configured
    // root /srv/a being a link to /data/a, the target /srv/a/x matches the first test and
    // /data/a/x the second, and both give x.
    bool below(const std::string& path, std::string& rest) {
        if (belowRoot(path, configured_, rest)) {
            return true;
        }
        // A flag of its own marks the look-up as done, since an empty canonical_ is a valid
        // outcome: a root that cannot be resolved is not tried again for each link.
        if (!canonicalKnown_) {
            canonical_ = canonicalOf(configured_);
            canonicalKnown_ = true;
        }
        return belowRoot(path, canonical_, rest);
    }

private:
    // Held by reference, so the string given to the constructor must outlive this object.
    const std::string& configured_;
    bool canonicalKnown_ = false;
    std::string canonical_;
};

// Returns a descriptor the caller owns, or -1 with errno set. flags and mode apply to the final
// name alone, so O_CREAT can make the file but no directory on the way. opened and resolved grow
// and shrink together, one entry for each directory below the root; root itself stays the caller's
// and is not closed here.
int openBelow(int root, AreaBases& bases, const std::string& relative, int flags, mode_t mode,
              std::vector<std::string>& resolved) {
    std::vector<std::string> pending;
    pushNames(relative, pending);
    std::vector<Descriptor> opened;
    resolved.clear();
    int links = 0;
    while (!pending.empty()) {
        const std::string name = std::move(pending.back());
        pending.pop_back();
        if (name == ".") {
            continue;
        }
        if (name == "..") {
            // An empty resolved means the walk stands at the area's root, where ".." would lead
            // out of the area.
            if (resolved.empty()) {
                if (bases.isSystemRoot()) {
                    continue;
                }
                errno = EXDEV;
                return -1;
            }
            // A ".." goes back to the directory the walk came through, which is still open, and is
            // not looked up by the system. For x/../f, x is opened and closed again, and f is
            // opened in the root.
            resolved.pop_back();
            opened.pop_back();
            continue;
        }
        const int directory = opened.empty() ? root : opened.back().get();
        // Any name still pending, even a ".", makes this one a directory to pass through: "f/."
        // fails with ENOTDIR when f is a plain file. A link as final name puts its target on
        // pending, and the target's last name then becomes the final one.
        const bool last = pending.empty();
        const int fd = last ? ::openat(directory, name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode)
                            : openDirectoryAt(directory, name);
        if (fd >= 0) {
            resolved.push_back(name);
            if (last) {
                return fd;
            }
            opened.emplace_back(fd);
            continue;
        }
        const int error = errno;
        struct stat status {};
        // These three errors are how systems report a link met with O_NOFOLLOW, or a name that is
        // no directory. Any other error is final, such as EEXIST for a link met with O_CREAT and
        // O_EXCL. The fstatat tells a link from the rest, and errno is put back because that look
        // may change it.
        if ((error != ELOOP && error != ENOTDIR && error != EMLINK) ||
            ::fstatat(directory, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            errno = error;
            return -1;
        }
        if (!S_ISLNK(status.st_mode)) {
            // A link when opened, or a non-directory when walked through, and something else now:
            // the name was replaced in between, and is opened again as it now stands.
            const bool replaced = error != ENOTDIR || S_ISDIR(status.st_mode);
            // Retries draw on the same allowance as links, so a name that keeps being replaced
            // cannot keep the loop running for ever. A plain file that gave ENOTDIR is not a
            // replacement, and its error is returned as it is.
            if (!replaced || ++links > MAX_LINKS) {
                errno = error;
                return -1;
            }
            pending.push_back(name);
            continue;
        }
        char target[PATH_MAX];
        const ssize_t length = ::readlinkat(directory, name.c_str(), target, sizeof(target));
        if (length < 0 && errno == EINVAL && ++links <= MAX_LINKS) {
            // No longer a link: replaced since the look, as above.
            pending.push_back(name);
            continue;
        }
        // Too many links, an unreadable or empty target and one that fills the buffer all end as
        // ELOOP, whatever errno readlinkat left.
        if (++links > MAX_LINKS || length <= 0 || static_cast<size_t>(length) >= sizeof(target)) {
            errno = ELOOP;
            return -1;
        }
        const std::string text(target, static_cast<size_t>(length));
        if (text[0] == '/') {
            // An absolute target must name a place in the area, as configured or as it really is.
            std::string rest;
            if (!bases.below(text, rest)) {
                errno = EXDEV;
                return -1;
            }
            // The walk starts again at the area's root: the directories held so far are closed,
            // rest is walked from there, and the names that followed the link come after it.
            resolved.clear();
            opened.clear();
            pushNames(rest, pending);
        } else {
            // The link itself was never added to opened, so the back of opened is still the
            // directory holding it, where a relative target begins.
            pushNames(text, pending);
        }
    }
    // The names ended at a directory already open ("" or a last "." or "..").
    const int directory = opened.empty() ? root : opened.back().get();
    // Opening "." gives the caller a descriptor of its own with the flags asked for. The one in
    // directory could not be handed out, as it is closed by opened or by the owner of root.
    return ::openat(directory, ".", flags | O_CLOEXEC, mode);
}

}  // namespace

// Resolves the path once and keeps the outcome, failure included: an empty result with
// canonicalKnown_ set means it could not be resolved. The cache does not look at which file it is
// asked for, so a context must serve a single file; the check of two files uses two contexts.
const std::string& KivdDocumentRootAcquisitionContext::getCanonicalPath(const KivFile& file) {
    if (!canonicalKnown_) {
        const std::string absolute = file.getAbsolutePath();
        stopped_.clear();
        if (!resolveCanonically(absolute, canonical_, &prefixes_, &stopped_)) {
            // A failed walk may have noted some prefixes already. They are dropped, so that
            // getCanonicalRoot resolves the root by itself.
            canonical_.clear();
            prefixes_.clear();
        } else {
            names_ = namesOf(absolute);
        }
        canonicalKnown_ = true;
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "create_canonical_path %s => %s", file.getPath().c_str(),
                      canonical_.c_str());
    }
    return canonical_;
}

std::string KivdDocumentRootAcquisitionContext::getCanonicalRoot(const KivFile& file, const std::string& root) {
    getCanonicalPath(file);
    const std::vector<std::string> rootNames = namesOf(root);
    // Reuses the file's own walk when the root's names are the first names of its path: for
    // /srv/a/x/f and the root /srv/a, the answer is prefixes_[2]. The size tests come first
    // because std::equal reads as many entries of names_ as the root has names. A root elsewhere
    // gets a walk of its own.
    if (!canonical_.empty() && rootNames.size() < prefixes_.size() && rootNames.size() <= names_.size() &&
        std::equal(rootNames.begin(), rootNames.end(), names_.begin())) {
        return prefixes_[rootNames.size()];
    }
    return canonicalOf(root);
}

const std::string& KivdDocumentRootAcquisitionContext::getNormalizedPath(const KivFile& file) {
    if (!normalizedKnown_) {
        normalized_ = withoutTrailingSeparator(file.getNormalizedAbsolutePath());
        normalizedKnown_ = true;
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "create_normalized_path %s => %s", file.getPath().c_str(),
                      normalized_.c_str());
    }
    return normalized_;
}

// Refuses a relative path by throwing. rootPath_ is what files are compared with, and it may
// differ later from the path given to KivdFile, because setupHomeIsolation can narrow it.
KivdDocumentRoot::KivdDocumentRoot(const std::string& name, bool reject, const std::string& path,
                                   int32_t pathResolve, bool homeIsolation)
    : KivdFile(path), name_(name), reject_(reject), pathResolve_(pathResolve),
      pathResolveText_(pathResolveToString(pathResolve)), homeIsolation_(homeIsolation) {
    if (!isAbsolute()) {
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    rootPath_ = withoutTrailingSeparator(getNormalizedPath());
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "setup name=%s, reject=%d, path=%s[%s], home_iso=%d", name_.c_str(),
                  reject_ ? 1 : 0, rootPath_.c_str(), pathResolveText_.c_str(), homeIsolation_ ? 1 : 0);
}

// Copies the fields one by one, so a field added to the class has to be added here too or clones
// lose it. KivdDocumentRoots holds clones only, so such a loss would show up in its checks.
KivdDocumentRoot::KivdDocumentRoot(const KivdDocumentRoot* other)
    : KivdFile(const_cast<KivdDocumentRoot*>(other)), name_(other->name_), reject_(other->reject_),
      rootPath_(other->rootPath_), pathResolve_(other->pathResolve_), pathResolveText_(other->pathResolveText_),
      homeIsolation_(other->homeIsolation_), read_(other->read_), write_(other->write_),
      overwrite_(other->overwrite_), delete_(other->delete_), noChildDirectory_(other->noChildDirectory_),
      specificFiles_(other->specificFiles_) {}

KivdDocumentRoot::~KivdDocumentRoot() = default;

// The caller owns the returned object. DOC_PRSLV_NONE is refused before anything is built, and
// running out of memory is reported as a LuzoStdException.
KivdDocumentRoot* KivdDocumentRoot::createInstance(const std::string& name, bool reject, const std::string& path,
                                                   int32_t pathResolve, bool homeIsolation) {
    if (pathResolve == DOC_PRSLV_NONE) {
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    try {
        return new KivdDocumentRoot(name, reject, path, pathResolve, homeIsolation);
    } catch (const std::bad_alloc& e) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

KivdDocumentRoot* KivdDocumentRoot::createClone() const {
    try {
        return new KivdDocumentRoot(this);
    } catch (const std::bad_alloc& e) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

std::string KivdDocumentRoot::pathResolveToString(int32_t pathResolve) {
    switch (pathResolve) {
        case DOC_PRSLV_CANONICAL:
            return "canonical";
        case DOC_PRSLV_NORMALIZED:
            return "normalized";
        case DOC_PRSLV_CANONICAL_OR_NORMALIZED:
            return "canonical or normalized";
        case DOC_PRSLV_CANONICAL_AND_NORMALIZED:
            return "canonical and normalized";
        default:
            return std::string();
    }
}

// An area cannot be passed through this interface: export and import both log an unexpected error
// and throw.
void KivdDocumentRoot::exportViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter*) {
    _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
    throw ::_kiv::ipc::KivInterProcessException(CLAZZ, __LINE__);
}

void KivdDocumentRoot::importViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter*) {
    _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
    throw ::_kiv::ipc::KivInterProcessException(CLAZZ, __LINE__);
}

// Compares the four rights alone; name, root and the reject flag may differ. The check of two
// files uses it to demand equal rights on both sides.
bool KivdDocumentRoot::equalsAsAccess(KivdDocumentRoot& other) const {
    return read_ == other.read_ && write_ == other.write_ && overwrite_ == other.overwrite_ &&
           delete_ == other.delete_;
}

void KivdDocumentRoot::setAccesses(bool read, bool write, bool overwrite, bool deletion) {
    read_ = read;
    write_ = write;
    overwrite_ = overwrite;
    delete_ = deletion;
}

// The first name added changes how the area matches: from then on _includedInAsNormalizedPath goes
// by the listed names and no longer by the whole tree.
bool KivdDocumentRoot::addSpecificFile(const std::string& name) {
    specificFiles_.push_back(name);
    return true;
}

std::string KivdDocumentRoot::toString() const {
    auto flag = [](bool b) { return b ? std::string("1") : std::string("0"); };
    std::string text = "name=" + name_ + ", reject=" + flag(reject_) + ", path=" + getPath() + "[" +
                       pathResolveText_ + "], home_iso=" + flag(homeIsolation_) + ", permission[r=" + flag(read_) +
                       ", w=" + flag(write_) + ", o=" + flag(overwrite_) + ", d=" + flag(delete_) + "]";
    if (noChildDirectory_ || !specificFiles_.empty()) {
        text += ", no_child_dir=" + flag(noChildDirectory_) + ", specific_files[";
        for (size_t i = 0; i < specificFiles_.size(); ++i) {
            text += (i == 0 ? "" : ", ") + specificFiles_[i];
        }
        text += "]";
    }
    return text;
}

void KivdDocumentRoot::setupHomeIsolation(const std::string& home) {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "setup_home_iso %s ...", home.c_str());
    if (!homeIsolation_) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "setup_home_iso skipped [no_home_isolation].");
        return;
    }
    const std::string homePath = withoutTrailingSeparator(KivFile(home).getNormalizedAbsolutePath());
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "setup_home_iso normalized %s", homePath.c_str());
    // Example: root /home and home /home/u give the new root /home/u, while a home outside the
    // root leaves the area at its full extent. The old root is overwritten, so a second call is
    // tested against the first home: /home/v would then be skipped.
    if (::_kiv::util::KivuDirectoryTree::includesPathUnderDirectoryTree(homePath, rootPath_, false)) {
        rootPath_ = homePath;
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "setup_home_iso done (new, %s).", rootPath_.c_str());
    } else {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "setup_home_iso skipped [not_included_in_dir_tree].");
    }
}

bool KivdDocumentRoot::_includedInAsNormalizedPath(const std::string& path, bool specificMode) const {
    return _includedInAsNormalizedPath(rootPath_, path, specificMode);
}

bool KivdDocumentRoot::_includedInAsNormalizedPath(const std::string& root, const std::string& path,
                                                   bool specificMode) const {
    // Example: with root /d and the listed file x, /d/x is taken in both modes and /d itself only
    // outside specific mode; /d/y and /d/x/z are not taken.
    if (!specificFiles_.empty()) {
        for (const std::string& name : specificFiles_) {
            if (path == root + "/" + name) {
                return true;
            }
        }
        return !specificMode && path == root;
    }
    // No listed files means no further limit by name in this mode. For a permitting area,
    // _includedByForms has by then established that the canonical path lies under the canonical
    // root.
    if (specificMode) {
        return true;
    }
    return ::_kiv::util::KivuDirectoryTree::includesPathUnderDirectoryTree(path, root, noChildDirectory_);
}

// canonical selects the form of the file, while the root compared stays rootPath_ in both cases. A
// LuzoException raised while the form is built leaves as a KivdException.
bool KivdDocumentRoot::_includedIn(KivdDocumentRootAcquisitionContext& context, const KivFile& file,
                                   bool canonical, bool specificMode) {
    try {
        const std::string& path = canonical ? context.getCanonicalPath(file) : context.getNormalizedPath(file);
        _LUZOLogDebug(CLAZZ, 0, __LINE__, canonical ? "included_in canonical %s" : "included_in normalized %s",
                      path.c_str());
        return _includedInAsNormalizedPath(path, specificMode);
    } catch (const lr::LuzoException& e) {
        throw KivdException(CLAZZ, __LINE__, &e, 0);
    }
}

bool KivdDocumentRoot::_includedByResolution(KivdDocumentRootAcquisitionContext& context, const KivFile& file,
                                             bool specificMode) {
    if (pathResolve_ < DOC_PRSLV_CANONICAL || pathResolve_ > DOC_PRSLV_CANONICAL_AND_NORMALIZED) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    try {
        // _includedIn already reports its failures as KivdException, which passes through
        // unchanged. The direct calls to the context in _includedByForms can still raise other
        // Luzo exceptions, and those are converted here.
        return _includedByForms(context, file, specificMode);
    } catch (const KivdException&) {
        throw;
    } catch (const lr::LuzoException& e) {
        throw KivdException(CLAZZ, __LINE__, &e, 0);
    }
}

// The two kinds of area lean in opposite directions. A rejecting one ignores pathResolve_ and
// takes the file as soon as one form matches; a permitting one first demands that the canonical
// path lie under the canonical root and only then applies pathResolve_.
bool KivdDocumentRoot::_includedByForms(KivdDocumentRootAcquisitionContext& context, const KivFile& file,
                                        bool specificMode) {
    if (reject_) {
        // Refused wherever the file or what its links lead to lies in the area.
        if (_includedIn(context, file, false, specificMode) || _includedIn(context, file, true, specificMode)) {
            return true;
        }
        // The tests above used the root as configured. If that root is a link, say /srv/no to
        // /data/no, a file named /data/no/f matches neither of them, only the canonical root. When
        // both roots are equal, the test would merely repeat the one just made.
        const std::string& canonical = context.getCanonicalPath(file);
        const std::string canonicalRoot = context.getCanonicalRoot(file, rootPath_);
        return !canonical.empty() && !canonicalRoot.empty() && canonicalRoot != rootPath_ &&
               _includedInAsNormalizedPath(canonicalRoot, canonical, specificMode);
    }
    // No link may lead out of a permitting area, whatever its resolution, a "normalized" one too:
    // clients can make links, so a link inside the area must not open the files outside it.
    const std::string& canonical = context.getCanonicalPath(file);
    const std::string canonicalRoot = context.getCanonicalRoot(file, rootPath_);
    // An empty canonical path also results from other failures; only a recorded stopped directory
    // shows that the system refused a name, and it must lie in this area to count here.
    if (canonical.empty() && !context.getStoppedDirectory().empty() &&
        ::_kiv::util::KivuDirectoryTree::includesPathUnderDirectoryTree(context.getStoppedDirectory(), canonicalRoot,
                                                                          false)) {
        // A directory of the area that may not be searched, or a name in it too long: the file is
        // refused as one the area has without the access asked, not as one outside it.
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "included_in canonical stopped %s in %s",
                      context.getStoppedDirectory().c_str(), canonicalRoot.c_str());
        // _acquire does not replace this reason by "not included", so it is still there if no
        // later area takes the file.
        context.setReason(DOC_RJT_REASON_ACCESS_DENIED);
        return false;
    }
    // Example: with /srv/a/l linking to /etc, the file /srv/a/l/x has the canonical path /etc/x
    // and is refused by the area /srv/a, although its text lies below that root.
    if (!::_kiv::util::KivuDirectoryTree::includesPathUnderDirectoryTree(canonical, canonicalRoot, false)) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "included_in canonical %s outside %s", canonical.c_str(),
                      canonicalRoot.c_str());
        return false;
    }
    switch (pathResolve_) {
        case DOC_PRSLV_CANONICAL:
            return _includedIn(context, file, true, specificMode);
        case DOC_PRSLV_NORMALIZED:
            return _includedIn(context, file, false, specificMode);
        case DOC_PRSLV_CANONICAL_OR_NORMALIZED:
            return _includedIn(context, file, true, specificMode) || _includedIn(context, file, false, specificMode);
        default:
            return _includedIn(context, file, true, specificMode) && _includedIn(context, file, false, specificMode);
    }
}

bool KivdDocumentRoot::_checkAccessRights(int32_t access) const {
    switch (access) {
        case DOC_ACC_READ:
            return read_;
        case DOC_ACC_WRITE:
            return write_;
        case DOC_ACC_OVERWRITE:
            return overwrite_;
        case DOC_ACC_DELETE:
            return delete_;
        default:
            throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
}

// True means that this area decides about the file, not that access is granted: rejected tells
// which. False sends the caller on to the next area, with the context keeping the reason so far.
bool KivdDocumentRoot::_acquire(KivdDocumentRootAcquisitionContext& context, const KivFile& file, int32_t access,
                                bool referent, bool specificMode, bool& rejected) {
    _LUZOLogDebug(CLAZZ, 0, __LINE__,
                  "acquire file[%s, access=%u, referent=%d, specific=%d], doc_root[reject=%d, %s[%s]], reason=%u ...",
                  file.getPath().c_str(), static_cast<unsigned>(access), referent ? 1 : 0, specificMode ? 1 : 0,
                  reject_ ? 1 : 0, rootPath_.c_str(), pathResolveText_.c_str(),
                  static_cast<unsigned>(context.getReason()));
    if (!_includedByResolution(context, file, specificMode)) {
        // A weaker reason must not cover a stronger one: if an earlier area held the file without
        // the right asked, the answer stays "access denied" even when later areas do not include
        // it. A rejecting area that does not match leaves the reason alone.
        if (!reject_ && !context.hasReason(DOC_RJT_REASON_ACCESS_DENIED) &&
            !context.hasReason(DOC_RJT_REASON_REJECTED)) {
            context.setReason(DOC_RJT_REASON_NOT_INCLUDED);
        }
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "acquire skipped [not_included_in_path, reason=%u].",
                      static_cast<unsigned>(context.getReason()));
        return false;
    }
    // In a rejecting area the rights name the accesses it refuses. With only write set, a write is
    // rejected here, while a read falls through to the next area without a reason being recorded.
    if (!_checkAccessRights(access)) {
        if (!reject_) {
            context.setReason(DOC_RJT_REASON_ACCESS_DENIED);
        }
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "acquire skipped [access_rights_not_matched, reason=%u].",
                      static_cast<unsigned>(context.getReason()));
        return false;
    }
    if (reject_) {
        context.setReason(DOC_RJT_REASON_REJECTED);
    }
    rejected = reject_;
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "acquire done (reason=%u, rejected=%d).",
                  static_cast<unsigned>(context.getReason()), rejected ? 1 : 0);
    return true;
}

// This form, without an access, serves the check of two files. No single right is tested, since
// KivdDocumentRoots compares the rights of the two areas found; a rejecting area therefore takes
// every file it includes.
bool KivdDocumentRoot::_acquire(KivdDocumentRootAcquisitionContext& context, const KivFile& file, bool referent,
                                bool specificMode, bool& rejected) {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "acquire file[%s, referent=%d, specific=%d], doc_root[reject=%d, %s[%s]], reason=%u ...",
                  file.getPath().c_str(), referent ? 1 : 0, specificMode ? 1 : 0, reject_ ? 1 : 0, rootPath_.c_str(),
                  pathResolveText_.c_str(), static_cast<unsigned>(context.getReason()));
    if (!_includedByResolution(context, file, specificMode)) {
        if (!reject_ && !context.hasReason(DOC_RJT_REASON_ACCESS_DENIED) &&
            !context.hasReason(DOC_RJT_REASON_REJECTED)) {
            context.setReason(DOC_RJT_REASON_NOT_INCLUDED);
        }
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "acquire skipped [not_included_in_path, reason=%u].",
                      static_cast<unsigned>(context.getReason()));
        return false;
    }
    if (reject_) {
        context.setReason(DOC_RJT_REASON_REJECTED);
    }
    rejected = reject_;
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "acquire done (reason=%u, rejected=%d).",
                  static_cast<unsigned>(context.getReason()), rejected ? 1 : 0);
    return true;
}

bool KivdDocumentRoot::acquire(KivdDocumentRootAcquisitionContext& context, const KivFile& file, int32_t access,
                               bool referent, bool& rejected) {
    return _acquire(context, file, access, referent, false, rejected);
}

bool KivdDocumentRoot::acquire(KivdDocumentRootAcquisitionContext& context, const KivFile& file, bool referent,
                               bool& rejected) {
    return _acquire(context, file, referent, false, rejected);
}

bool KivdDocumentRoot::acquireAsSpecificFiles(KivdDocumentRootAcquisitionContext& context, const KivFile& file,
                                              int32_t access, bool referent, bool& rejected) {
    return _acquire(context, file, access, referent, true, rejected);
}

bool KivdDocumentRoot::acquireAsSpecificFiles(KivdDocumentRootAcquisitionContext& context, const KivFile& file,
                                              bool referent, bool& rejected) {
    return _acquire(context, file, referent, true, rejected);
}

// roots_ starts empty and is filled by the assignment, so the two lists own separate areas.
KivdDocumentRoots::KivdDocumentRoots(const KivdDocumentRoots& other) : KivInterProcessSharedData() {
    *this = other;
}

KivdDocumentRoots& KivdDocumentRoots::operator=(const KivdDocumentRoots& other) {
    if (this != &other) {
        // The clones are collected aside, so that an exception from one of them leaves roots_ as
        // it was. After the reserve, emplace_back needs no memory, so a fresh clone cannot be lost
        // between createClone and its owner.
        std::vector<std::unique_ptr<KivdDocumentRoot>> copies;
        copies.reserve(other.roots_.size());
        for (const auto& root : other.roots_) {
            copies.emplace_back(root->createClone());
        }
        roots_ = std::move(copies);
    }
    return *this;
}

KivdDocumentRoots::~KivdDocumentRoots() = default;

// As for a single area, neither direction is available for the list: both throw.
void KivdDocumentRoots::exportViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter*) {
    _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
    throw ::_kiv::ipc::KivInterProcessException(CLAZZ, __LINE__);
}

void KivdDocumentRoots::importViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter*) {
    _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
    throw ::_kiv::ipc::KivInterProcessException(CLAZZ, __LINE__);
}

// Stores a clone, so later changes to root do not reach the list, and the caller keeps its object.
// The order of adding is the order of checking: a rejecting area for /srv/a/no has to come before
// a permitting one for /srv/a, or the latter takes the file first.
void KivdDocumentRoots::addDocumentRoot(KivdDocumentRoot& root) {
    std::unique_ptr<KivdDocumentRoot> clone(root.createClone());
    try {
        roots_.push_back(std::move(clone));
    } catch (const std::bad_alloc& e) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

// Changes the stored roots in place, so it has to run before the checks and opens that are to be
// confined to home.
void KivdDocumentRoots::setupHomeIsolation(const std::string& home) {
    for (auto& root : roots_) {
        root->setupHomeIsolation(home);
    }
}

bool KivdDocumentRoots::hasNoChildDirectoryToAcquire() const {
    for (const auto& root : roots_) {
        if (root->getNoChildDirectory()) {
            return true;
        }
    }
    return false;
}

bool KivdDocumentRoots::hasSpecificFilesToAcquire() const {
    for (const auto& root : roots_) {
        if (root->hasSpecificFiles()) {
            return true;
        }
    }
    return false;
}

bool KivdDocumentRoots::hasMultipleSpecificFilesToAcquire() const {
    size_t count = 0;
    for (const auto& root : roots_) {
        // The count rises only for areas with listed files, and the search ends at the second of
        // them.
        if (root->hasSpecificFiles() && ++count > 1) {
            return true;
        }
    }
    return false;
}

void KivdDocumentRoots::queryPathsToAcquireAsSpecificFiles(std::list<std::string>& paths) const {
    for (const auto& root : roots_) {
        if (root->hasSpecificFiles()) {
            paths.push_back(root->getPath());
        }
    }
}

bool KivdDocumentRoots::_acquire(const KivFile& file, int32_t access, bool referent, bool specificMode,
                                 int32_t& reason) {
    if (roots_.empty()) {
        reason = KivdDocumentRoot::DOC_RJT_REASON_NONE;
        return true;
    }
    // One context serves all areas, so the file's paths are built once and the reason carries over
    // from area to area.
    KivdDocumentRootAcquisitionContext context;
    for (auto& root : roots_) {
        bool rejected = false;
        const bool taken = specificMode ? root->acquireAsSpecificFiles(context, file, access, referent, rejected)
                                        : root->acquire(context, file, access, referent, rejected);
        if (taken) {
            reason = context.getReason();
            return !rejected;
        }
    }
    // No area took the file. The reason is what the areas left behind, for example "access denied"
    // from one that includes the file but lacks the right.
    reason = context.getReason();
    return false;
}

// Each file is matched with the first area that takes it. Success needs an area for both, equal
// rights in the two areas, and neither of them rejecting.
bool KivdDocumentRoots::_acquire(const KivFile& file, bool referent, const KivFile& file2, bool referent2,
                                 bool specificMode, int32_t& reason) {
    if (roots_.empty()) {
        reason = KivdDocumentRoot::DOC_RJT_REASON_NONE;
        return true;
    }
    reason = KivdDocumentRoot::DOC_RJT_REASON_NONE;
    KivdDocumentRootAcquisitionContext context;
    KivdDocumentRootAcquisitionContext context2;
    KivdDocumentRoot* found = nullptr;
    KivdDocumentRoot* found2 = nullptr;
    bool rejected = false;
    bool rejected2 = false;
    for (auto& root : roots_) {
        if (found != nullptr && found2 != nullptr) {
            break;
        }
        // The null test comes first, so once a file has its area, later ones are not asked about
        // it and cannot change its rejected flag.
        if (found == nullptr &&
            (specificMode ? root->acquireAsSpecificFiles(context, file, referent, rejected)
                          : root->acquire(context, file, referent, rejected))) {
            found = root.get();
            if (reason != context.getReason()) {
                reason = context.getReason();
            }
        }
        if (found2 == nullptr &&
            (specificMode ? root->acquireAsSpecificFiles(context2, file2, referent2, rejected2)
                          : root->acquire(context2, file2, referent2, rejected2))) {
            found2 = root.get();
            if (reason != context2.getReason()) {
                reason = context2.getReason();
            }
        }
    }
    if (found == nullptr || found2 == nullptr) {
        reason = KivdDocumentRoot::DOC_RJT_REASON_NOT_INCLUDED;
        return false;
    }
    // Example: a file in an area with read and write cannot be paired with a path in an area that
    // only reads, even though both paths lie in permitting areas.
    if (!found->equalsAsAccess(*found2)) {
        reason = KivdDocumentRoot::DOC_RJT_REASON_ACCESS_DENIED;
        return false;
    }
    return !rejected && !rejected2;
}

// Finds the permitting area for a path and the part of the path below its root, first by the names
// as written, then by where the links lead. Rejecting areas are passed over, since openBeneath
// tests those on the place it reached. Rights play no part here; they belong to acquire. Null
// means that no permitting area holds the path.
const KivdDocumentRoot* KivdDocumentRoots::_areaOf(const std::string& path, std::string& relative) const {
    // The names below the root are walked as written: a ".." among them is taken against the
    // directory reached (after a link, that link's target's parent), as the system takes it and
    // as the check's canonical form took it, never against the text before it.
    const std::vector<std::string> names = walkedNames(KivFile(path).getAbsolutePath());
    for (const auto& root : roots_) {
        if (root->getDeny()) {
            continue;
        }
        const std::vector<std::string> rootNames = namesOf(root->getRootPath());
        // Whole names are compared, so /srv/ab does not count as lying under /srv/a.
        if (rootNames.size() > names.size() || !std::equal(rootNames.begin(), rootNames.end(), names.begin())) {
            continue;
        }
        // Names that climb above the root by their text alone ("area/../area/f") leave it by that
        // way: the path is taken by its canonical form below.
        std::string below;
        // Counts how far the text stands below the root: "x/../f" gives 1, 0, 1 and stays inside,
        // while "../a/f" meets ".." at 0 and climbs. Links are not considered here; openBelow
        // deals with them during the walk.
        size_t depth = 0;
        bool climbs = false;
        for (size_t i = rootNames.size(); i < names.size() && !climbs; ++i) {
            if (names[i] != "..") {
                ++depth;
            } else if (depth == 0) {
                climbs = true;
            } else {
                --depth;
            }
            below += (below.empty() ? "" : "/") + names[i];
        }
        // Nothing lies above "/", and openBelow ignores a ".." there, so climbing does no harm to
        // the match.
        if (!climbs || root->getRootPath() == "/") {
            relative = below;
            return root.get();
        }
    }
    // A path the check took by its canonical form, through a link placed outside every area, or
    // out of an area's root and back into it.
    const std::string canonical = canonicalOf(KivFile(path).getAbsolutePath());
    for (const auto& root : roots_) {
        // Both sides are now compared by where their links lead. Example: with /l linking to
        // /srv/a, the path /l/f becomes /srv/a/f and gives f below the area /srv/a.
        if (!root->getDeny() && belowRoot(canonical, canonicalOf(root->getRootPath()), relative)) {
            return root.get();
        }
    }
    return nullptr;
}

// Compares with both forms of each rejecting root, because path may begin with a root as
// configured, while the rejecting area may itself be named through a link.
bool KivdDocumentRoots::_inRejectArea(const std::string& path) const {
    for (const auto& root : roots_) {
        if (root->getDeny() && (::_kiv::util::KivuDirectoryTree::includesPathUnderDirectoryTree(path, root->getRootPath(), false) ||
                                ::_kiv::util::KivuDirectoryTree::includesPathUnderDirectoryTree(path, canonicalOf(root->getRootPath()),
                                                                            false))) {
            return true;
        }
    }
    return false;
}

// Returns a descriptor the caller owns, or -1 with errno set: EXDEV when no permitting area holds
// the path or a link leads out of it, EACCES when the place reached lies in a rejecting area,
// otherwise the system's own error.
int KivdDocumentRoots::openBeneath(const std::string& path, int flags, mode_t mode) const {
    if (roots_.empty()) {
        // Without areas there is nothing to stay beneath, so this is a plain open in which the
        // system follows links.
        return ::open(path.c_str(), flags | O_CLOEXEC, mode);
    }
    std::string relative;
    const KivdDocumentRoot* area = _areaOf(path, relative);
    if (area == nullptr) {
        errno = EXDEV;
        return -1;
    }
    const std::string& rootPath = area->getRootPath();
    // The root is the configuration's: links in it are followed as the check followed them.
    const Descriptor root(::open(rootPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (root.get() < 0) {
        return -1;
    }
    std::vector<std::string> resolved;
    AreaBases bases(rootPath);
    const int fd = openBelow(root.get(), bases, relative, flags, mode, resolved);
    if (fd < 0) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "open_beneath %s refused (errno=%d).", path.c_str(), errno);
        return -1;
    }
    // Builds the path really walked, with each link below the root replaced by what it led to. The
    // root "/" becomes empty, since a name appended to it would otherwise begin with two slashes.
    std::string reached = rootPath == "/" ? std::string() : rootPath;
    for (const std::string& name : resolved) {
        reached += "/" + name;
    }
    // The test uses the names the walk went through and not the path asked for, so it also covers
    // a link that leads from the permitting area into a rejecting one within it.
    if (_inRejectArea(reached.empty() ? std::string("/") : reached)) {
        ::close(fd);
        // Set after the close, which may change errno itself.
        errno = EACCES;
        return -1;
    }
    return fd;
}

// Opens the directory that holds the last name and hands back that name for the calls that act on
// an entry. The last name is not looked up, so a link there is treated as the link itself.
// Example: /srv/a/d/f gives a descriptor of /srv/a/d and the name f.
int KivdDocumentRoots::openParentBeneath(const std::string& path, std::string& name) const {
    // If a final slash were left on, the text after the last slash would be empty and there would
    // be no name to act on.
    const std::string absolute = ::luzo::io::LuzoFile::withoutTrailingSeparators(KivFile(path).getAbsolutePath());
    const size_t slash = absolute.rfind('/');
    const std::string last = slash == std::string::npos ? absolute : absolute.substr(slash + 1);
    if (absolute == "/" || slash == std::string::npos || last == "." || last == "..") {
        // A last "." or ".." names the directory the walk reaches, itself: it has no name in a
        // parent to be renamed, removed or replaced by.
        name = ".";
        return openDirectoryBeneath(slash == std::string::npos ? std::string("/") : absolute);
    }
    name = last;
    // For a name directly under "/", the text before the slash is empty and would not name a
    // directory.
    const std::string parent = slash == 0 ? std::string("/") : absolute.substr(0, slash);
    // The parent is only passed through and written in: one the user may not list still serves.
    const std::string walked = joinNames(walkedNames(absolute));
    for (const auto& root : roots_) {
        const std::string& rootPath = root->getRootPath();
        // The parent of an area's own root lies above that area, where the walk from the root
        // cannot go. It is opened directly instead: for the root /srv/a, the result is /srv with
        // the name a.
        if (!root->getDeny() && rootPath == walked) {
            const size_t rootSlash = rootPath.rfind('/');
            const std::string rootParent = rootSlash == 0 ? std::string("/") : rootPath.substr(0, rootSlash);
            return listingOrSearching(
                [&rootParent](int flags) { return ::open(rootParent.c_str(), flags | O_CLOEXEC); });
        }
    }
    return openDirectoryBeneath(parent);
}

// A second try repeats the whole walk through openBeneath. An EACCES given for a rejecting area
// also leads to one, and it makes the same tests again.
int KivdDocumentRoots::openDirectoryBeneath(const std::string& path) const {
    return listingOrSearching([this, &path](int flags) { return openBeneath(path, flags); });
}

// Runs one system call with both parents held open, so it acts in the very directories that were
// walked, even if their paths change meanwhile. Each parent is found by itself and may lie in an
// area of its own; whether the pair is allowed is a matter for acquire. After a failure errno
// still tells the cause, as closing the parents preserves it.
template <class Call>
bool KivdDocumentRoots::_atParentsBeneath(const std::string& first, const std::string& second, Call call) const {
    std::string firstName;
    std::string secondName;
    const Descriptor firstParent(openParentBeneath(first, firstName));
    if (firstParent.get() < 0) {
        return false;
    }
    const Descriptor secondParent(openParentBeneath(second, secondName));
    return secondParent.get() >= 0 &&
           call(firstParent.get(), firstName.c_str(), secondParent.get(), secondName.c_str()) == 0;
}

// The entry itself is renamed, so a link as last name moves as a link, and an existing file under
// the new name is replaced.
bool KivdDocumentRoots::renameBeneath(const std::string& from, const std::string& to) const {
    return _atParentsBeneath(from, to, [](int fromParent, const char* fromName, int toParent, const char* toName) {
        return ::renameat(fromParent, fromName, toParent, toName);
    });
}

bool KivdDocumentRoots::linkBeneath(const std::string& existing, const std::string& link) const {
    return _atParentsBeneath(existing, link,
                             [](int existingParent, const char* existingName, int linkParent, const char* linkName) {
                                 // With flags 0 a symbolic link as last name is linked itself;
                                 // following it could give a name in the area to a file outside.
                                 return ::linkat(existingParent, existingName, linkParent, linkName, 0);
                             });
}

// Only the place of the new link is bound to an area. The target is stored as text and not
// examined here; if it leads out of the area, openBeneath refuses when a later open goes through
// it.
bool KivdDocumentRoots::symlinkBeneath(const std::string& target, const std::string& link, bool owners, uid_t uid,
                                       gid_t gid) const {
    std::string name;
    const Descriptor parent(openParentBeneath(link, name));
    if (parent.get() < 0 || ::symlinkat(target.c_str(), parent.get(), name.c_str()) != 0) {
        return false;
    }
    if (owners) {
        // As by path before: a link whose owners cannot be given stays made.
        (void)::fchownat(parent.get(), name.c_str(), uid, gid, AT_SYMLINK_NOFOLLOW);
    }
    return true;
}

// The public forms differ only in the mode they pass on: false here, true for those ending in
// AsSpecificFiles, where an area with listed files takes those files but not its root directory.
bool KivdDocumentRoots::acquire(const KivFile& file, int32_t access, bool referent, int32_t& reason) {
    return _acquire(file, access, referent, false, reason);
}

bool KivdDocumentRoots::acquire(const KivFile& file, bool referent, const KivFile& file2, bool referent2,
                                int32_t& reason) {
    return _acquire(file, referent, file2, referent2, false, reason);
}

bool KivdDocumentRoots::acquireAsSpecificFiles(const KivFile& file, int32_t access, bool referent, int32_t& reason) {
    return _acquire(file, access, referent, true, reason);
}

bool KivdDocumentRoots::acquireAsSpecificFiles(const KivFile& file, bool referent, const KivFile& file2,
                                               bool referent2, int32_t& reason) {
    return _acquire(file, referent, file2, referent2, true, reason);
}

}  // namespace _kiv::driver
