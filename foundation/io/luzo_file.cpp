/*
 * Answers questions about one path: its spelled forms, its type, size and access rights and, for a
 * directory, its entries one by one. Type queries go to the system, or to a status held in the
 * object after holdStatus or holdStatusAt; a held answer, failures included, does not follow later
 * changes on disk. Failed queries pass through the error groups, which settle whether a code means
 * a plain answer or an exception. A listing needs resetDirectoryIterator first; hasNext and
 * createNext then share one waiting entry, which _fetchNext fills from batches of directory
 * records.
 */
#include "foundation/io/luzo_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

#include "foundation/io/io_exceptions.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "foundation/rt/text.h"

namespace fs = boost::filesystem;
using boost::system::error_code;

namespace luzo::io {

namespace {

using ::luzo::_rt::LuzoException;
using ::luzo::_rt::LuzoSecurityException;
using ::luzo::_rt::LuzoStdException;

bool inList(int value, std::initializer_list<int> values) {
    for (int v : values) {
        if (v == value) {
            return true;
        }
    }
    return false;
}

// Builds the fixed sentence of the messages: "A security error" and "reading existence of a file"
// give "A security error occurred in reading existence of a file."
std::string sentenceOf(const char* lead, const char* wording) {
    return std::string(lead) + " occurred in " + wording + ".";
}

// A path that normalising would leave as it is: no empty, "." or ".." element and no trailing
// separator (which normalising turns into "/."). Most paths a run handles are so, and the full
// normalisation costs a string per element.
bool isAlreadyNormal(const std::string& text) {
    if (text.empty() || text.back() == '/') {
        return false;
    }
    // A relative text is checked from its first character, so "a/b" passes while "./a" and
    // "a/../b" do not.
    if (text[0] != '/') {
        return LuzoFile::hasOnlyRealElements(text);
    }
    // The check starts after the root separator, since the empty text before it would count as an
    // empty element. A second separator, as in "//a", is left to the full normalisation.
    return text.size() > 1 && text[1] != '/' && LuzoFile::hasOnlyRealElements(text, 1);
}

}  // namespace

// Error classification.

// A link that leads round in a circle names nothing, as a dangling one does: asked through it, the
// entry is missing rather than a failure of the whole query.
bool LuzoFile::_isNotFound(const error_code& error) { return inList(error.value(), {ENOENT, ENOTDIR, ELOOP}); }

// Used for the status of the name itself. These codes mean that no link can be found there, so
// _isSymlink answers false for them instead of throwing.
bool LuzoFile::_isNotSymlink(const error_code& error) {
    return inList(error.value(), {ENOENT, ENOTDIR, ENOLINK, ELOOP});
}

bool LuzoFile::_isSecurityError(const error_code& error) { return error.value() == EACCES; }

// Kept apart from EACCES, which is the security group. The query path does not ask this group, so
// EPERM on a query ends as the general LuzoException.
bool LuzoFile::_isOperationNotPermittedError(const error_code& error) {
    return inList(error.value(), {EPERM, EROFS});
}

bool LuzoFile::_isIOError(int error) { return inList(error, {EIO, EPIPE}); }
bool LuzoFile::_isIOError(const error_code& error) { return _isIOError(error.value()); }

bool LuzoFile::_isNetworkError(int error) {
    return inList(error, {ENETDOWN, ENETUNREACH, ENETRESET, ECONNABORTED, ECONNRESET, ECONNREFUSED});
}
// Wider than the int overload by EHOSTUNREACH. The two are therefore not interchangeable: that
// code is an I/O kind as an error_code but falls in no group as a plain int.
bool LuzoFile::_isNetworkError(const error_code& error) {
    return _isNetworkError(error.value()) || error.value() == EHOSTUNREACH;
}

bool LuzoFile::_isNetworkModuleError(int error) {
    return inList(error, {ENOTSOCK, EPROTOTYPE, EPROTONOSUPPORT, ENOTCONN, EPROTO});
}
bool LuzoFile::_isNetworkModuleError(const error_code& error) { return _isNetworkModuleError(error.value()); }

bool LuzoFile::_isIOOperationError(int error) { return inList(error, {ENOTTY, ETIMEDOUT, ETIME}); }
bool LuzoFile::_isIOOperationError(const error_code& error) { return _isIOOperationError(error.value()); }

bool LuzoFile::_isIOKindErrors(int error) {
    return _isIOError(error) || _isNetworkError(error) || _isNetworkModuleError(error) || _isIOOperationError(error);
}
// Calls the error_code overloads one by one rather than passing error.value() to the int version,
// which would lose EHOSTUNREACH.
bool LuzoFile::_isIOKindErrors(const error_code& error) {
    return _isIOError(error) || _isNetworkError(error) || _isNetworkModuleError(error) || _isIOOperationError(error);
}

bool LuzoFile::_isStandardAPIError(int error) {
    return inList(error, {ENXIO, ENOMEM, EBUSY, ENODEV, EINVAL, EAGAIN, ENOTSUP});
}
bool LuzoFile::_isStandardAPIError(const error_code& error) { return _isStandardAPIError(error.value()); }

// Adds path and cause to a finished sentence, for example "An error occurred in X. (/a/b, error=2,
// No such file or directory)." An empty path is left out together with its comma.
std::string LuzoFile::_makeExceptionMessage(const std::string& sentence, const error_code& error) const {
    std::string text = sentence + " (";
    const std::string path = getPath();
    if (!path.empty()) {
        text += path + ", ";
    }
    text += "error=" + std::to_string(error.value()) + ", " + error.message() + ").";
    return text;
}

// The same form for a plain errno, but with the number alone and no system text for it.
std::string LuzoFile::_makeExceptionMessage(const std::string& sentence, int error) const {
    std::string text = sentence + " (";
    const std::string path = getPath();
    if (!path.empty()) {
        text += path + ", ";
    }
    text += "error=" + std::to_string(error) + ").";
    return text;
}

// Each branch throws, and callers that return a value end on this call without a return statement,
// so it must not come back. The groups share no code, so their order does not change which
// exception a code gets. Callers sort out "not found" beforehand; ENOENT arriving here would be
// thrown as LuzoException.
void LuzoFile::_raiseQueryError(const char* wording, const error_code& error, int32_t line) const {
    if (_isSecurityError(error)) {
        throw LuzoSecurityException(CLAZZ, line, _makeExceptionMessage(sentenceOf("A security error", wording), error));
    }
    if (_isIOKindErrors(error)) {
        throw LuzoIOException(CLAZZ, line, _makeExceptionMessage(sentenceOf("An I/O error", wording), error));
    }
    if (_isStandardAPIError(error)) {
        throw LuzoStdException(CLAZZ, line, _makeExceptionMessage(sentenceOf("A standard error", wording), error));
    }
    throw LuzoException(CLAZZ, line, _makeExceptionMessage(sentenceOf("An error", wording), error));
}

// For operations that change something: either throws or logs and returns false, so a caller can
// return its result directly. Codes outside the groups, such as ENOENT or EEXIST, are the ones
// that end as false. The line passed in is the caller's, so log and exception point to the failing
// operation.
bool LuzoFile::_reportChangeError(const char* wording, const error_code& error, int32_t line) const {
    if (_isOperationNotPermittedError(error)) {
        throw ::luzo::_rt::LuzoUnpermittedOperationException(
            CLAZZ, line, _makeExceptionMessage(sentenceOf("An operation permission error", wording), error));
    }
    if (_isSecurityError(error)) {
        throw LuzoSecurityException(CLAZZ, line, _makeExceptionMessage(sentenceOf("A security error", wording), error));
    }
    if (_isIOKindErrors(error)) {
        throw LuzoIOException(CLAZZ, line, _makeExceptionMessage(sentenceOf("An I/O error", wording), error));
    }
    if (_isStandardAPIError(error)) {
        throw LuzoStdException(CLAZZ, line, _makeExceptionMessage(sentenceOf("A standard error", wording), error));
    }
    _LUZOLogInfo(CLAZZ, 0, line, "%s", _makeExceptionMessage(sentenceOf("An error", wording), error).c_str());
    return false;
}

// The errno counterpart of _reportChangeError, with narrower groups: EROFS and EHOSTUNREACH match
// none of them here and end as a log entry and false.
bool LuzoFile::_reportChangeErrno(const char* wording, int error, int32_t line) const {
    if (error == EPERM) {
        throw ::luzo::_rt::LuzoUnpermittedOperationException(
            CLAZZ, line, _makeExceptionMessage(sentenceOf("An operation permission error", wording), error));
    }
    if (error == EACCES) {
        throw LuzoSecurityException(CLAZZ, line, _makeExceptionMessage(sentenceOf("A security error", wording), error));
    }
    if (_isIOKindErrors(error)) {
        throw LuzoIOException(CLAZZ, line, _makeExceptionMessage(sentenceOf("An I/O error", wording), error));
    }
    if (_isStandardAPIError(error)) {
        throw LuzoStdException(CLAZZ, line, _makeExceptionMessage(sentenceOf("A standard error", wording), error));
    }
    _LUZOLogInfo(CLAZZ, 0, line, "%s", _makeExceptionMessage(sentenceOf("An error", wording), error).c_str());
    return false;
}

// Construction.

namespace {

// Keeps what the system would read of a path: up to the first NUL.
void cutAtNul(fs::path& path) {
    // The string inside a path may hold a NUL, while system calls given c_str() stop there.
    // Cutting at construction keeps name, parent and comparison in step with the file the system
    // would open.
    const size_t nul = path.native().find('\0');
    if (nul != std::string::npos) {
        path = path.native().substr(0, nul);
    }
}

}  // namespace

LuzoFile::LuzoFile(const fs::path& path) : path_(path) { cutAtNul(path_); }

LuzoFile::LuzoFile(const std::string& path) : path_(path) { cutAtNul(path_); }

LuzoFile::LuzoFile(const std::string& directory, const std::string& name) {
    std::string joined = directory;
    // An empty directory leaves the name as it is (relative), never "/name".
    if (!name.empty()) {
        // "/a" and "b" give "/a/b", and "/a/" and "b" give the same. A name that starts with a
        // separator is still appended, not taken as absolute: "/a" and "/b" give "/a//b". With an
        // empty name the directory stays as given.
        if (!joined.empty() && joined.back() != '/') {
            joined += '/';
        }
        joined += name;
    }
    path_ = joined;
    cutAtNul(path_);
}

LuzoFile::~LuzoFile() { _destruct(); }

// The caller owns the returned object. A failed allocation is turned into LuzoStdException, as in
// the other create methods.
LuzoFile* LuzoFile::createInstance(const fs::path& path) {
    try {
        return new LuzoFile(path);
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

LuzoFile* LuzoFile::createInstance(const std::string& path) {
    try {
        return new LuzoFile(path);
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

LuzoFile* LuzoFile::createInstance(const std::string& directory, const std::string& name) {
    try {
        return new LuzoFile(directory, name);
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

// Copies the path and the cached verdict on its normal form. The held status and the listing are
// left behind, so a clone asks the system anew and must be reset before it can list.
void LuzoFile::_copyInDepp(const LuzoFile& other) {
    path_ = other.path_;
    // An atomic cannot be copied by assignment, hence load and store. Relaxed order is enough
    // because the value follows from the path alone and guards no other data.
    normal_.store(other.normal_.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

void LuzoFile::_destruct() { iteration_.reset(); }

// Created on first use, so objects that are never listed carry just an empty pointer. Methods that
// must not create it test iteration_ directly.
LuzoFile::Iteration& LuzoFile::_iteration() {
    if (!iteration_) {
        iteration_ = std::make_unique<Iteration>();
    }
    return *iteration_;
}

// Static path helpers.

std::string LuzoFile::normalizeTrailingDirectorySeparator(std::string path, bool keepDotEnding,
                                                          bool keepDriveRoot) {
    // Takes off one trailing separator at most: "/a/" gives "/a", but "/a//" gives "/a/". Texts
    // shorter than two characters are returned untouched, which keeps "/" from becoming empty.
    if (path.size() < 2) {
        return path;
    }
    bool driveOnly = false;
    // With keepDriveRoot, "c:/" keeps its separator, because "c:" would no longer name the root. A
    // bare "c:" has nothing to strip and simply runs through the tests below.
    if (keepDriveRoot && isWinRootPath(path, driveOnly) && !driveOnly) {
        return path;
    }
    if (path.back() == '/') {
        path.pop_back();
        return path;
    }
    // "/a/." gives "/a". The minimum of three characters protects "/.", which would otherwise
    // shrink to an empty path.
    if (path.size() >= 3 && !keepDotEnding && path.compare(path.size() - 2, 2, "/.") == 0) {
        path.resize(path.size() - 2);
    }
    return path;
}

std::string LuzoFile::normalizeTrailingDirectorySeparatorAsPlatformPath(const std::string& path, bool flag) {
    (void)flag;  // has no effect on this platform
    return normalizeTrailingDirectorySeparator(path, false, false);
}

// True for "c:" and "c:/" in either letter case, false for anything longer such as "c:/x".
// driveOnly is written only when the result is true, so a caller must not read it after false.
bool LuzoFile::isWinRootPath(const std::string& path, bool& driveOnly) {
    if (path.size() < 2) {
        return false;
    }
    const char c = path[0];
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (!letter || path[1] != ':') {
        return false;
    }
    if (path.size() == 2) {
        driveOnly = true;
        return true;
    }
    if (path.size() == 3 && path[2] == '/') {
        driveOnly = false;
        return true;
    }
    return false;
}

// Looks at the two leading backslashes alone; no server or share name needs to follow.
bool LuzoFile::isUNCPath(const std::string& path) { return path.size() >= 2 && path[0] == '\\' && path[1] == '\\'; }

// Strips the whole run of separators, unlike normalizeTrailingDirectorySeparator: "/a//" gives
// "/a". The last remaining character is kept, so "//" ends as "/".
std::string LuzoFile::withoutTrailingSeparators(std::string path) {
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

std::string LuzoFile::withoutRepeatedSeparators(const std::string& path) {
    std::string result;
    result.reserve(path.size());
    for (const char c : path) {
        // A separator is dropped when the result already ends with one, so a run shrinks to its
        // first: "//a///b/" gives "/a/b/". The leading double separator is folded too.
        if (c != '/' || result.empty() || result.back() != '/') {
            result += c;
        }
    }
    return result;
}

bool LuzoFile::endsWithSeparator(const std::string& path) {
    if (path.empty()) {
        return false;
    }
    if (path.back() == '/') {
        return true;
    }
    // "/a/." names the directory itself just as "/a/" does, so it counts. "/a." does not, as the
    // dot there belongs to the name.
    return path.size() >= 2 && path.compare(path.size() - 2, 2, "/.") == 0;
}

// Splits off one leading separator: "/a/b" gives root "/" and "a/b", while "//a" leaves "/a". For
// a relative path root is cleared, so no value from an earlier call stays in it.
std::string LuzoFile::removeRootPath(const std::string& path, std::string& root) {
    if (!path.empty() && path[0] == '/') {
        root = "/";
        return path.substr(1);
    }
    root.clear();
    return path;
}

bool LuzoFile::compareNames(const std::string& a, const std::string& b) { return ::luzo::_rt::tcscmp(a.c_str(), b.c_str()) == 0; }

bool LuzoFile::nameStartsWith(const std::string& name, const std::string& prefix) {
    // The prefix holds when the search returns the very start of the name. A match further in
    // gives another address and therefore false.
    return ::luzo::_rt::tcsstr(name.c_str(), prefix.c_str()) == name.c_str();
}

// Path forms.

LuzoFile* LuzoFile::createClone() const {
    try {
        // The unique_ptr keeps the new object until the copy is done, since copying the path may
        // itself run out of memory. After release the caller owns the clone.
        std::unique_ptr<LuzoFile> clone(new LuzoFile());
        clone->_copyInDepp(*this);
        return clone.release();
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

// "/a/b" gives an object for "/a", owned by the caller. Null comes back for a root, for an empty
// path, and for a single relative name such as "a", whose parent text is empty. The parent is
// taken from the text, with no look at the disk.
LuzoFile* LuzoFile::createParent() const {
    if (path_ == path_.root_path()) {
        return nullptr;
    }
    const fs::path parent = path_.parent_path();
    if (parent.empty()) {
        return nullptr;
    }
    return createInstance(parent);
}

// Compares the paths as spelled, so "/a/b" and "/a/./b" are different even though they name the
// same file.
bool LuzoFile::equals(LuzoFile& other) const { return compareNames(other.getPath(), getPath()); }

// The reference points into this object, so a caller that outlives the object needs a copy.
const std::string& LuzoFile::getPath() const { return path_.native(); }

std::string LuzoFile::_normalize(const fs::path& path) {
    // An empty path stays empty, while a path that normalising reduces to nothing becomes ".". The
    // two cases remain distinguishable to the caller.
    if (path.empty()) {
        return std::string();
    }
    if (isAlreadyNormal(path.string())) {
        return path.string();
    }
    const std::string text = path.lexically_normal().string();
    return text.empty() ? std::string(".") : text;
}

std::string LuzoFile::getNormalizedPath() const {
    // A negative value means not judged yet, 1 that the path is already normal, 0 that it needs
    // work. Threads that race here compute the same verdict from the same path, so relaxed order
    // does no harm. The verdict belongs to the current path_; changing path_ afterwards without
    // resetting it would give wrong answers.
    signed char normal = normal_.load(std::memory_order_relaxed);
    if (normal < 0) {
        normal = isAlreadyNormal(path_.native()) ? 1 : 0;
        normal_.store(normal, std::memory_order_relaxed);
    }
    // Only the verdict is cached, not the text, so a path that is not normal is worked out again
    // on each call.
    return normal == 1 ? path_.native() : _normalize(path_);
}

bool LuzoFile::hasOnlyRealElements(std::string_view text, size_t from) {
    size_t start = from;
    // The bound includes text.size() so that a trailing separator shows as an empty last element.
    // For "a/" the first element is "a", then start is 2, equal to the size, and length 0 gives
    // false. For "a" start also becomes 2, but the size is 1 and the loop ends with true.
    while (start <= text.size()) {
        size_t end = text.find('/', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const size_t length = end - start;
        // Only the exact elements "." and ".." are refused; names such as ".a" or "..." are
        // ordinary ones. The length is tested first, so text is not read past its end.
        if (length == 0 || (length == 1 && text[start] == '.') ||
            (length == 2 && text[start] == '.' && text[start + 1] == '.')) {
            return false;
        }
        start = end + 1;
    }
    return true;
}

namespace {

// fs::absolute asks the system for the working directory even when the path needs none: a
// serving side judges every file of a tree by its absolute path, and paid that call for each.
// A working directory removed meanwhile has no name: the path stays as given, still valid from
// the directory the process stands in.
fs::path absoluteOf(const fs::path& path) {
    if (path.is_absolute()) {
        return path;
    }
    error_code error;
    const fs::path base = fs::current_path(error);
    return error ? path : fs::absolute(path, base);
}

}  // namespace

// Puts the working directory in front but keeps "." and ".." as they are.
std::string LuzoFile::getAbsolutePath() const { return absoluteOf(path_).string(); }

// Made absolute first and normalised after, so leading ".." elements have something to cancel:
// "../x" seen from "/a/b" becomes "/a/b/../x" and then "/a/x". This is work on text, so links on
// the way are not resolved.
std::string LuzoFile::getNormalizedAbsolutePath() const { return _normalize(absoluteOf(path_)); }

std::string LuzoFile::getCanonicalPath() const {
    static constexpr const char* WORDING = "making a canonical path of a file";
    error_code error;
    const fs::path base = fs::current_path(error);
    fs::path resolved;
    // When the working directory cannot be read, its error is kept and judged below in place of
    // one from canonical.
    if (!error) {
        resolved = fs::canonical(path_, base, error);
    }
    if (!error) {
        return resolved.string();
    }
    if (_isSecurityError(error)) {
        throw LuzoSecurityException(CLAZZ, __LINE__,
                                    _makeExceptionMessage(sentenceOf("A security error", WORDING), error));
    }
    if (_isIOKindErrors(error)) {
        throw LuzoIOException(CLAZZ, __LINE__, _makeExceptionMessage(sentenceOf("An I/O error", WORDING), error));
    }
    // Other failures, a missing file among them, fall back to the normalised path as given. That
    // result is neither resolved nor made absolute: a missing "a/./b" gives "a/b".
    return _normalize(path_);
}

std::string LuzoFile::getName() const {
    // The library's answer costs a scan per character of the path; a plain last element after
    // an inner separator is cut out directly. Roots, a trailing separator and "//name" are left
    // to the library.
    const std::string& path = path_.native();
    const size_t separator = path.rfind('/');
    // In "/a/b" the last separator is at 2 and "b" is cut out. In "/a" it is at 0 and in "a/b" at
    // 1, so both take the library's way, as does "/a/b/", where nothing follows the separator.
    if (separator != std::string::npos && separator >= 2 && separator + 1 < path.size()) {
        return path.substr(separator + 1);
    }
    return path_.filename().string();
}

// Each way through throws. getSymlinkTargetNameAt depends on that, as it would otherwise go on
// with a negative length. A path that is no link (EINVAL) or is missing ends as LuzoStdException.
void LuzoFile::_raiseLinkReadFailure(const error_code& error) const {
    static constexpr const char* WORDING = "reading a symbolic link name";
    if (_isSecurityError(error)) {
        throw LuzoSecurityException(CLAZZ, __LINE__,
                                    _makeExceptionMessage(sentenceOf("A security error", WORDING), error));
    }
    if (_isIOKindErrors(error)) {
        throw LuzoIOException(CLAZZ, __LINE__, _makeExceptionMessage(sentenceOf("An I/O error", WORDING), error));
    }
    throw LuzoStdException(CLAZZ, __LINE__, _makeExceptionMessage(sentenceOf("A standard error", WORDING), error));
}

// Returns the text stored in the link, which may be relative to the link's directory or name
// nothing that exists.
std::string LuzoFile::getSymlinkTargetName() const {
    error_code error;
    const fs::path target = fs::read_symlink(path_, error);
    if (error) {
        _raiseLinkReadFailure(error);
    }
    return target.string();
}

std::string LuzoFile::getSymlinkTargetNameAt(int directory, const std::string& name) const {
    // readlinkat writes no closing NUL and cuts a long target without an error, so a length equal
    // to the buffer size proves nothing. A target of 256 characters fills the first buffer exactly
    // and is read again with 512; one of 255 is accepted at once.
    std::string target(256, '\0');
    for (;;) {
        const ssize_t length = ::readlinkat(directory, name.c_str(), target.data(), target.size());
        if (length < 0) {
            // The error_code is built straight from errno, before another call can change it. The
            // path in the message is this object's own, not the name that was passed in.
            _raiseLinkReadFailure(error_code(errno, boost::system::system_category()));
        }
        // A target that filled the buffer may have been cut: read again with more room.
        if (static_cast<size_t>(length) < target.size()) {
            target.resize(static_cast<size_t>(length));
            return target;
        }
        target.resize(target.size() * 2);
    }
}

// Queries.

namespace {

fs::file_type typeOfMode(mode_t mode) {
    switch (mode & S_IFMT) {
        case S_IFREG: return fs::regular_file;
        case S_IFDIR: return fs::directory_file;
        case S_IFLNK: return fs::symlink_file;
        case S_IFBLK: return fs::block_file;
        case S_IFCHR: return fs::character_file;
        case S_IFIFO: return fs::fifo_file;
        case S_IFSOCK: return fs::socket_file;
        default: return fs::type_unknown;
    }
}

// The status a query of the library gives for a status read by errno (0 when read).
fs::file_status statusOf(int readError, const struct stat& status, error_code& error) {
    if (readError != 0) {
        error.assign(readError, boost::system::system_category());
        // ELOOP is not turned into file_not_found here. It stays in error, where _isNotFound
        // counts it as missing.
        const bool notFound = readError == ENOENT || readError == ENOTDIR;
        return fs::file_status(notFound ? fs::file_not_found : fs::status_error);
    }
    error.clear();
    // The mask keeps the permission bits together with set-user, set-group and sticky, and drops
    // the type bits, which typeOfMode has already turned into the file type.
    return fs::file_status(typeOfMode(status.st_mode), static_cast<fs::perms>(status.st_mode & 07777));
}

void readHeldStatusAt(LuzoFile::HeldStatus& held, int directory, const std::string& name) {
    // The name itself is looked at first, because only a link needs the second call that follows
    // it. The errno of a failure is stored as part of the answer.
    held.linkError = ::fstatat(directory, name.c_str(), &held.link, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
    held.linkRead = true;
    // Cleared so that a target status from an earlier read cannot be taken for the new entry's.
    // For anything but a link it stays false, and _held fills it by copying.
    held.followedRead = false;
    if (held.linkError == 0 && S_ISLNK(held.link.st_mode)) {
        held.followedError = ::fstatat(directory, name.c_str(), &held.followed, 0) == 0 ? 0 : errno;
        held.followedRead = true;
    }
}

}  // namespace

// Only creates the empty holder; the first query that needs a status reads it. Calling it again
// keeps what is already held.
void LuzoFile::holdStatus() {
    if (!held_) {
        held_ = std::make_unique<HeldStatus>();
    }
}

// Reads at once and replaces an earlier held status. The name must be the entry that this object's
// path stands for, since later queries answer from it without comparing the two.
void LuzoFile::holdStatusAt(int directory, const std::string& name) {
    holdStatus();
    readHeldStatusAt(*held_, directory, name);
}

// Reads into a holder of its own, without a LuzoFile, and hands it to the caller.
std::unique_ptr<LuzoFile::HeldStatus> LuzoFile::readStatusAt(int directory, const std::string& name) {
    auto held = std::make_unique<HeldStatus>();
    readHeldStatusAt(*held, directory, name);
    return held;
}

const LuzoFile::HeldStatus& LuzoFile::_held(bool followLinks) const {
    // Callers must have checked held_. The holder is filled from a const method without a lock
    // here, so threads sharing one object need their own ordering around the first queries.
    HeldStatus& held = *held_;
    if (!held.linkRead) {
        // A failure is remembered like a success: once ENOENT is held, the entry stays missing for
        // this object until holdStatusAt reads it again.
        held.linkError = ::luzo::_std::tlstat(getPath().c_str(), &held.link) == 0 ? 0 : errno;
        held.linkRead = true;
    }
    if (followLinks && !held.followedRead) {
        // Anything but a link is its own target: its link status is the followed one.
        if (held.linkError != 0 || !S_ISLNK(held.link.st_mode)) {
            // The error is copied as well, so a missing entry costs one system call and not two.
            held.followedError = held.linkError;
            held.followed = held.link;
        } else {
            held.followedError = ::luzo::_std::tstat(getPath().c_str(), &held.followed) == 0 ? 0 : errno;
        }
        held.followedRead = true;
    }
    return held;
}

// Null has three meanings: nothing is held, the read failed, or the entry is a link. Callers then
// go on to the full query. A non-null result answers with and without following links, as the two
// agree for anything but a link. The pointer leads into the held status.
const struct stat* LuzoFile::_heldNonLink() const {
    if (!held_) {
        return nullptr;
    }
    const HeldStatus& held = _held(false);
    return held.linkError == 0 && !S_ISLNK(held.link.st_mode) ? &held.link : nullptr;
}

// False covers both nothing held and a failed read, and status is left untouched in either case.
bool LuzoFile::heldStatus(bool followLinks, struct stat& status) const {
    if (!held_) {
        return false;
    }
    const HeldStatus& held = _held(followLinks);
    const int error = followLinks ? held.followedError : held.linkError;
    if (error != 0) {
        return false;
    }
    status = followLinks ? held.followed : held.link;
    return true;
}

fs::file_status LuzoFile::_status(error_code& error) const {
    fs::file_status status;
    if (!held_) {
        status = fs::status(path_, error);
    } else {
        const HeldStatus& held = _held(true);
        status = statusOf(held.followedError, held.followed, error);
    }
    if (error.value() == ENAMETOOLONG) {
        // A link to a name longer than the system takes leads nowhere, as a dangling one does.
        error_code own;
        // A separate error_code keeps the first error intact. If the path itself is too long, the
        // look at the link fails as well and ENAMETOOLONG is reported unchanged.
        if (_linkStatus(own).type() == fs::symlink_file && !own) {
            error.assign(ENOENT, boost::system::system_category());
            return fs::file_status(fs::file_not_found);
        }
    }
    return status;
}

fs::file_status LuzoFile::_linkStatus(error_code& error) const {
    if (!held_) {
        return fs::symlink_status(path_, error);
    }
    const HeldStatus& held = _held(false);
    return statusOf(held.linkError, held.link, error);
}

// Asks the system about the given path and ignores the held status, which belongs to path_.
bool LuzoFile::_exists(const fs::path& path, error_code& error) const {
    const fs::file_status status = fs::status(path, error);
    return _existsBy(status, error);
}

bool LuzoFile::_existsBy(const fs::file_status& status, const error_code& error) const {
    if (!error) {
        return status.type() != fs::file_not_found && status.type() != fs::status_unknown;
    }
    // Missing is an answer, not a failure. Other errors, such as EACCES on a parent directory,
    // leave existence undecided and are thrown.
    if (_isNotFound(error)) {
        return false;
    }
    _raiseQueryError("reading existence of a file", error, __LINE__);
}

bool LuzoFile::exists(bool nonRef) const {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "exists %s non-ref %d ...", getPath().c_str(), nonRef ? 1 : 0);
    if (_heldNonLink() != nullptr) {
        return true;
    }
    if (!held_) {
        // One look that does not follow the last name settles all but a link: a name that is not
        // there is not there followed either, and anything else is what following would find.
        // A serving side asks this of every new file of a pushed tree, so that look is the only one.
        error_code linkError;
        const fs::file_status link = fs::symlink_status(path_, linkError);
        // Missing may show as an error or as the returned type, so both are tested. Errors outside
        // ENOENT and ENOTDIR are not settled here and go on to the full query below.
        if (linkError ? inList(linkError.value(), {ENOENT, ENOTDIR}) : link.type() == fs::file_not_found) {
            return false;
        }
        if (!linkError && link.type() != fs::symlink_file && link.type() != fs::status_unknown) {
            return true;
        }
    }
    error_code error;
    // _existsBy takes error by reference, and _status has filled it by the time the body runs.
    const bool found = _existsBy(_status(error), error);
    // Reached with a not-found error when a link leads nowhere. For a dangling link exists(true)
    // is therefore true and exists(false) is false.
    if (nonRef && _isNotFound(error)) {
        return _isSymlink();
    }
    return found;
}

bool LuzoFile::_isOfType(fs::file_type type, const char* wording, int32_t line) const {
    error_code error;
    const fs::file_status status = _status(error);
    // A missing path is of no type and gives false; other failures are thrown with the caller's
    // wording and line.
    if (!error) {
        return status.type() == type;
    }
    if (_isNotFound(error)) {
        return false;
    }
    _raiseQueryError(wording, error, line);
}

bool LuzoFile::_isFile() const { return _isOfType(fs::regular_file, "reading if the path is a file", __LINE__); }

bool LuzoFile::_isDirectory() const {
    return _isOfType(fs::directory_file, "reading if the path is a directory", __LINE__);
}

// Asks about the name without following it, so a dangling link is still reported as a link.
bool LuzoFile::_isSymlink() const {
    error_code error;
    const fs::file_status status = _linkStatus(error);
    if (!error) {
        return status.type() == fs::symlink_file;
    }
    if (_isNotSymlink(error)) {
        return false;
    }
    _raiseQueryError("reading if the path is a symbolic link", error, __LINE__);
}

// Follows links and throws on failure, so isDevice and isSpecial throw for a missing path where
// isFile and isDirectory return false. EACCES is told apart; other codes become
// LuzoFileNotFoundException.
uint16_t LuzoFile::_statMode() const {
    struct stat status {};
    int error = 0;
    if (held_) {
        const HeldStatus& held = _held(true);
        error = held.followedError;
        status = held.followed;
    } else if (::luzo::_std::tstat(getPath().c_str(), &status) != 0) {
        error = errno;
    }
    if (error != 0) {
        if (error == EACCES) {
            throw LuzoSecurityException(CLAZZ, __LINE__, "Taking information of a file by stat was failed.");
        }
        throw LuzoFileNotFoundException(CLAZZ, __LINE__, "Taking information of a file by stat was failed.");
    }
    // Sixteen bits hold the type bits as well as the permission bits of a mode.
    return static_cast<uint16_t>(status.st_mode);
}

bool LuzoFile::_isDevice() const { return _modeIsDevice(_statMode()); }

bool LuzoFile::_isSpecial() const { return _modeIsSpecial(_statMode()); }

// With nonRef a link counts as a link and gives false; without it the target decides. For a link
// to a regular file isFile(true) is false and isFile(false) is true. isDirectory, isDevice and
// isSpecial follow the same scheme.
bool LuzoFile::isFile(bool nonRef) const {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "is_file %s non-ref %d ...", getPath().c_str(), nonRef ? 1 : 0);
    if (const struct stat* held = _heldNonLink()) {
        return S_ISREG(held->st_mode);
    }
    if (nonRef && _isSymlink()) {
        return false;
    }
    return _isFile();
}

bool LuzoFile::isDirectory(bool nonRef) const {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "is_dir %s non-ref %d ...", getPath().c_str(), nonRef ? 1 : 0);
    if (const struct stat* held = _heldNonLink()) {
        return S_ISDIR(held->st_mode);
    }
    if (nonRef && _isSymlink()) {
        return false;
    }
    return _isDirectory();
}

bool LuzoFile::isSymlink() const {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "is_symlink %s ...", getPath().c_str());
    if (_heldNonLink() != nullptr) {
        return false;
    }
    return _isSymlink();
}

bool LuzoFile::isDevice(bool nonRef) const {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "is_dev %s non-ref %d ...", getPath().c_str(), nonRef ? 1 : 0);
    if (const struct stat* held = _heldNonLink()) {
        return _modeIsDevice(static_cast<uint16_t>(held->st_mode));
    }
    if (nonRef && _isSymlink()) {
        return false;
    }
    return _isDevice();
}

bool LuzoFile::isSpecial(bool nonRef) const {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "is_spec %s non-ref %d ...", getPath().c_str(), nonRef ? 1 : 0);
    if (const struct stat* held = _heldNonLink()) {
        return _modeIsSpecial(static_cast<uint16_t>(held->st_mode));
    }
    if (nonRef && _isSymlink()) {
        return false;
    }
    return _isSpecial();
}

bool LuzoFile::isAbsolute() const { return path_.has_root_directory(); }

bool LuzoFile::isRelative() const { return !isAbsolute(); }

// The answer is fixed, so a name with a leading dot does not count as hidden either.
bool LuzoFile::isHidden() const { return false; }

bool LuzoFile::isArchive() const { return false; }

// A missing path gives false, not true, so false does not mean that there is content.
bool LuzoFile::isEmpty() const {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "is_empty %s ...", getPath().c_str());
    error_code error;
    // The library's own emptiness test reports a wrong value for a failed stat; ask the status first.
    _status(error);
    bool result = false;
    if (!error) {
        // This looks at the disk even when a status is held, so it can see a change that the
        // status above did not.
        result = fs::is_empty(path_, error);
    }
    if (!error) {
        return result;
    }
    if (_isNotFound(error)) {
        return false;
    }
    _raiseQueryError("reading if the path is empty", error, __LINE__);
}

uint64_t LuzoFile::length() const {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "length %s ...", getPath().c_str());
    if (const struct stat* held = _heldNonLink()) {
        // Only regular files have a length here; directories, devices and the like give 0.
        return S_ISREG(held->st_mode) ? static_cast<uint64_t>(held->st_size) : 0;
    }
    error_code error;
    if (held_) {
        const fs::file_status status = _status(error);
        // Reached for a held link or a failed read. A link gives its target's size, and a dangling
        // one gives 0.
        if (!error && status.type() == fs::regular_file) {
            return static_cast<uint64_t>(_held(true).followed.st_size);
        }
        if (!error || _isNotFound(error)) {
            return 0;
        }
        _raiseQueryError("reading a length of a file", error, __LINE__);
    }
    const uintmax_t size = fs::file_size(path_, error);
    if (!error) {
        return size;
    }
    // file_size also fails for what is not a regular file, so the type decides what the failure
    // means: 0 for a directory or a missing path, an exception if it is a regular file after all.
    // The exception carries the error of file_size, not of the type query.
    if (!_isFile()) {
        return 0;
    }
    _raiseQueryError("reading a length of a file", error, __LINE__);
}

int64_t LuzoFile::lastModified() const {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "last_mod %s ...", getPath().c_str());
    try {
        LuzoFileAttributes attributes;
        // Links are not followed, so a link reports its own time and not that of its target.
        readAttributes(attributes, false, 0);
        struct timespec time {};
        attributes.getMTime(&time);
        // Milliseconds, with the rest cut off: 10 seconds and 250999999 nanoseconds give 10250.
        return static_cast<int64_t>(time.tv_sec) * 1000 + time.tv_nsec / 1000000;
    } catch (const LuzoException&) {
        // Failure is reported as 0, which a caller cannot tell from a file dated at the epoch
        // itself.
        return 0;
    }
}

bool LuzoFile::_canAccess(int test, bool effective) const {
    // access judges by the real user and group, so a question about the effective ones is refused
    // rather than answered wrongly.
    if (effective) {
        throw ::luzo::_rt::LuzoUnsupportedOperationException(CLAZZ, __LINE__);
    }
    // access follows links, so a link answers for its target and a dangling link is false.
    if (::access(getPath().c_str(), test) == 0) {
        return true;
    }
    const int error = errno;
    // Missing and denied both mean no access. Other codes, such as ENOTDIR or ELOOP, are thrown
    // with the errno as their value.
    if (error == ENOENT || error == EACCES) {
        return false;
    }
    throw LuzoStdException(CLAZZ, __LINE__, static_cast<int32_t>(error));
}

bool LuzoFile::canExecute(bool effective) const {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "can_exec %s effective %d ...", getPath().c_str(), effective ? 1 : 0);
    return _canAccess(X_OK, effective);
}

bool LuzoFile::canRead(bool effective) const {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "can_read %s effective %d ...", getPath().c_str(), effective ? 1 : 0);
    return _canAccess(R_OK, effective);
}

bool LuzoFile::canWrite(bool effective) const {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "can_write %s effective %d ...", getPath().c_str(), effective ? 1 : 0);
    return _canAccess(W_OK, effective);
}

// Attributes.

void LuzoFile::readAttributes(LuzoFileAttributes& attributes, bool followLinks, uint32_t request) const {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "read_attrs %s ...", getPath().c_str());
    // For anything but a link stat and lstat agree, so lstat is needed just for a link that is not
    // to be followed. With followLinks set, the link question is not asked at all.
    if (followLinks || !_isSymlink()) {
        attributes.loadAsStat(getPath(), request);
    } else {
        attributes.loadAsLstat(getPath(), request);
    }
}

// Describes a link itself, not its target. The caller owns the result.
LuzoFileAttributes* LuzoFile::createFileAttributes() const {
    if (_isSymlink()) {
        return LuzoFileAttributes::createByLoadLstat(getPath(), 0);
    }
    return LuzoFileAttributes::createByLoadStat(getPath(), 0);
}

bool LuzoFile::_statForDevice(const LuzoFile& file, bool followDirectoryLinks, dev_t& device) const {
    struct stat status {};
    const std::string path = file.getPath();
    // A link is followed only if the caller wants directory links followed and the target is a
    // directory. A link to a file is judged by the device that holds the link.
    const bool follow = !file.isSymlink() || (followDirectoryLinks && file.isDirectory(false));
    const int rc = follow ? ::luzo::_std::tstat(path.c_str(), &status) : ::luzo::_std::tlstat(path.c_str(), &status);
    if (rc != 0) {
        if (errno == EACCES) {
            throw LuzoSecurityException(CLAZZ, __LINE__, "Taking information of a file by stat was failed.");
        }
        throw LuzoFileNotFoundException(CLAZZ, __LINE__, "Taking information of a file by stat was failed.");
    }
    device = status.st_dev;
    return true;
}

bool LuzoFile::residesInDeviceOf(const LuzoFile& other, bool followDirectoryLinks) const {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "resides_in_device_of %s other %s ...", getPath().c_str(),
                  other.getPath().c_str());
    // exists(true) lets a dangling link take part, by its own device. If either path is missing
    // the answer is false, without the exception that _statForDevice would throw.
    if (!exists(true) || !other.exists(true)) {
        return false;
    }
    dev_t mine = 0;
    dev_t theirs = 0;
    _statForDevice(*this, followDirectoryLinks, mine);
    _statForDevice(other, followDirectoryLinks, theirs);
    return mine == theirs;
}

// Directory iteration.

void LuzoFile::resetDirectoryIterator() { _resetDirectoryIterator(nullptr); }

// The filter is kept as a plain pointer and used by later hasNext and createNext calls, so it must
// live as long as the listing.
void LuzoFile::resetDirectoryIterator(LuzoFilenameFilter* filter) { _resetDirectoryIterator(filter); }

void LuzoFile::Directory::close() {
    if (fd >= 0) {
        ::close(fd);
        // The mark makes a second close do nothing. Without it a number that the system has since
        // given to another file could be closed.
        fd = -1;
    }
}

void LuzoFile::_resetDirectoryIterator(LuzoFilenameFilter* filter) {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "reset_dir_it %s filter %p ...", getPath().c_str(),
                  static_cast<void*>(filter));
    // Asked before any state is touched, because it may throw; an earlier listing is then still as
    // it was.
    const bool directory = isDirectory(false);
    Iteration& iteration = _iteration();
    iteration.directory = directory;
    iteration.next.reset();
    iteration.endListing(true);
    if (!directory) {
        // A path that is no directory still counts as reset: hasNext answers false and createNext
        // null, instead of throwing the illegal state exception.
        iteration.reset = true;
        return;
    }
    // Opened as the library opens a directory to list it, so a refusal reads as before.
    const int fd = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        iteration.listed.fd = fd;
        iteration.ended = false;
        iteration.filter = filter;
        iteration.reset = true;
        return;
    }
    // errno is taken first, before building the message can change it.
    const error_code error(errno, boost::system::system_category());
    std::string sentence = "A security error occurred in resetting directory iterator";
    if (filter != nullptr) {
        sentence += " with a filter";
    }
    sentence += ".";
    const std::string message = _makeExceptionMessage(sentence, error);
    if (_isSecurityError(error)) {
        throw LuzoSecurityException(CLAZZ, __LINE__, message);
    }
    throw LuzoStdException(CLAZZ, __LINE__, message);
}

void LuzoFile::_fetchNext() {
    // The room the C library takes to read a directory.
    static constexpr size_t RECORDS_ROOM = 32768;
    Iteration& iteration = *iteration_;
    // Goes round until one entry is accepted or the listing ends. Afterwards next is either set or
    // empty, and empty means the end. Once ended is set a further call does nothing, even if the
    // descriptor was kept open.
    while (!iteration.ended && iteration.listed.fd >= 0) {
        if (iteration.nextRecord >= iteration.recordsRead) {
            if (!iteration.records) {
                // Allocated at the first read and left uninitialised, since getdents64 tells how
                // many bytes it wrote and nothing beyond them is read.
                iteration.records = std::make_unique_for_overwrite<char[]>(RECORDS_ROOM);
            }
            const ssize_t read = ::getdents64(iteration.listed.fd, iteration.records.get(), RECORDS_ROOM);
            if (read <= 0) {
                // A directory removed while it was listed was empty when it went: for a walk that
                // asks so, its listing ends.
                const int code = read < 0 && !(errno == ENOENT && iteration.endsWhenRemoved) ? errno : 0;
                // The code was saved before this call, which may change errno. Ending the listing
                // ahead of the throw means that a later hasNext does not run into the same failing
                // read.
                iteration.endListing(!iteration.keepOpen);
                if (code != 0) {
                    // Leaves as the library's filesystem_error and not as a Luzo exception, so a
                    // caller of hasNext or createNext has to expect both kinds.
                    throw fs::filesystem_error("boost::filesystem::directory_iterator::operator++", path_,
                                               error_code(code, boost::system::system_category()));
                }
                return;
            }
            iteration.nextRecord = 0;
            iteration.recordsRead = static_cast<size_t>(read);
        }
        const auto* entry = reinterpret_cast<const struct dirent64*>(iteration.records.get() + iteration.nextRecord);
        // Records differ in length, so the step comes from the record itself. It is taken before
        // the tests below, whose continue would otherwise meet the same record again without end.
        // The name stays valid, as the buffer is not refilled before this method returns.
        iteration.nextRecord += entry->d_reclen;
        const char* name = entry->d_name;
        // Skips exactly "." and "..", which would lead a recursive walk back into itself or
        // upwards. Names such as ".a" pass.
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) {
            continue;
        }
        // The name is made only for a filter to judge.
        if (iteration.filter != nullptr && !iteration.filter->accept(*this, name)) {
            continue;
        }
        // Joined once, at its length, and not cut again: a listed name ends at its NUL, and this
        // directory's path was cut at one already.
        std::unique_ptr<LuzoFile> next;
        try {
            next.reset(new LuzoFile());
            const std::string& directory = path_.native();
            const size_t length = std::strlen(name);
            std::string joined;
            // "/a" and "bc" need 2 + 1 + 2 = 5 characters, the length of "/a/bc", so the text is
            // allocated once. If the directory already ends with a separator, one character stays
            // spare.
            joined.reserve(directory.size() + 1 + length);
            joined.append(directory);
            // An empty directory path adds no separator, as in the constructor, so the entry does
            // not turn into an absolute path.
            if (!directory.empty() && directory.back() != '/') {
                joined += '/';
            }
            joined.append(name, length);
            next->path_ = joined;
        } catch (const std::bad_alloc& e) {
            throw LuzoStdException(CLAZZ, __LINE__, e);
        }
        iteration.next = std::move(next);
        return;
    }
}

bool LuzoFile::hasNext() {
    if (!iteration_ || !iteration_->reset) {
        throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    if (!iteration_->directory) {
        return false;
    }
    // The waiting entry is not consumed, so hasNext may be called repeatedly without skipping
    // anything.
    if (iteration_->next) {
        return true;
    }
    _fetchNext();
    return iteration_->next != nullptr;
}

LuzoFile* LuzoFile::createNext() {
    if (!iteration_ || !iteration_->reset) {
        throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    if (!iteration_->directory) {
        return nullptr;
    }
    // Works without a preceding hasNext. An entry that hasNext already fetched is handed out and
    // not fetched again.
    if (!iteration_->next) {
        _fetchNext();
    }
    // The caller owns the entry, or gets null at the end. Releasing empties next, which makes the
    // following call fetch.
    return iteration_->next.release();
}

// Demands a preceding reset and throws without one, whereas closeListedDirectory accepts an object
// that was never listed.
void LuzoFile::abortDirectoryIterator() {
    if (!iteration_ || !iteration_->reset) {
        throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    closeListedDirectory();
}

// May be called before the reset, as it creates the iteration state if needed. _fetchNext reads
// the flag when the entries run out.
void LuzoFile::keepListedDirectoryOpen(bool keep) { _iteration().keepOpen = keep; }

// The descriptor remains the iteration's own and must not be closed by the caller. It suits the
// methods that take a directory and a name, such as readStatusAt; -1 means that none is open.
int LuzoFile::listedDirectory() const { return iteration_ ? iteration_->listed.fd : -1; }

void LuzoFile::closeListedDirectory() {
    if (iteration_) {
        iteration_->endListing(true);
    }
}

}  // namespace luzo::io
