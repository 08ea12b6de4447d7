/*
 * Decides whether a path named by the receiving peer belongs to a given source, and if so points
 * the entry at the matching path on this side. setSource drives this: it refuses specifiers that
 * leave the transfer root, matches the specifier against the name the source travels under, joins
 * the remainder to the source's normalized path and loads the file there. That travel name comes
 * from travelNameOf or relativeNameOf, or is the source's last component when none is given. A
 * source index fixed beforehand is kept through setSource.
 */
#include "transfer/initiator/kivdti_sync_file.h"

#include <mutex>
#include <new>

#include "foundation/io/luzo_file.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "runtime/kiv_file.h"
#include "transfer/kivdt_name_case.h"

namespace _kiv::driver::transfer::initiator {

namespace lr = ::luzo::_rt;

namespace {

// The path without a trailing separator (or a trailing "/." that normalizing leaves); "/" stays.
std::string withoutTrailingSeparator(std::string path) {
    // Taking off one ending can uncover another, hence the loop: "a/./" becomes "a/." and then
    // "a". The size checks keep "/" from being emptied.
    for (;;) {
        if (path.size() > 1 && path.back() == '/') {
            path.pop_back();
        } else if (path.size() > 2 && path.compare(path.size() - 2, 2, "/.") == 0) {
            path.resize(path.size() - 2);
        } else {
            return path;
        }
    }
}

bool endsWithSeparator(const std::string& path) { return !path.empty() && path.back() == '/'; }

// The last component of the path, ignoring trailing separators.
std::string lastComponent(const std::string& path) {
    // Without the trimming, "dir/a/" would give an empty name instead of "a". The root "/" does
    // give an empty name, and a path without a separator is returned whole.
    const std::string trimmed = withoutTrailingSeparator(path);
    const size_t slash = trimmed.rfind('/');
    return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

}  // namespace

KivdtiSyncFile* KivdtiSyncFile::createInstance(uint32_t sequence, const std::string& specifier) {
    try {
        return new KivdtiSyncFile(sequence, specifier);
    } catch (const std::bad_alloc& e) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

KivdtiSyncFile::KivdtiSyncFile(uint32_t sequence, const std::string& specifier)
    : KivdtSyncFile(sequence), specifier_(specifier) {}

KivdtiSyncFile::~KivdtiSyncFile() = default;

uint8_t KivdtiSyncFile::updateState(uint8_t state, uint8_t* previous) {
    // _updateState is called with the entry's mutex held. Both overloads take the same one, so a
    // state and its reason change in one step.
    std::lock_guard<std::mutex> lock(_getMutex());
    return _updateState(state, previous);
}

uint8_t KivdtiSyncFile::updateState(uint8_t state, uint16_t reason, uint8_t* previous) {
    std::lock_guard<std::mutex> lock(_getMutex());
    return _updateState(state, reason, previous);
}

bool KivdtiSyncFile::hasFixedSourceIndex() const { return sourceIndexFixed_; }

uint32_t KivdtiSyncFile::getFixedSourceIndex() const {
    // Zero is a valid index, so the flag and not the value tells whether one was fixed.
    if (!sourceIndexFixed_) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return sourceIndex_;
}

void KivdtiSyncFile::fixSourceIndex(uint32_t index) {
    sourceIndexFixed_ = true;
    sourceIndex_ = index;
}

void KivdtiSyncFile::setAbortReason(uint16_t reason) { abortReason_ = reason; }
uint16_t KivdtiSyncFile::getAbortReason() const { return abortReason_; }
const std::string& KivdtiSyncFile::getSpecifier() const { return specifier_; }

bool KivdtiSyncFile::isContainedSpecifier(const std::string& specifier) {
    if (specifier.empty() || specifier[0] == '/') {
        return false;
    }
    size_t begin = 0;
    // Walks the components between separators. With "a/../b" it looks at "a", then at "..", and
    // answers false. A last component without a separator ends at size(), which puts begin at
    // size() + 1 and ends the loop.
    while (begin <= specifier.size()) {
        size_t end = specifier.find('/', begin);
        if (end == std::string::npos) {
            end = specifier.size();
        }
        // Whole components are compared, so names that merely start with two dots, such as "..b",
        // are accepted.
        if (specifier.compare(begin, end - begin, "..") == 0 && end - begin == 2) {
            return false;
        }
        begin = end + 1;
    }
    return true;
}

std::string KivdtiSyncFile::relativeNameOf(const std::string& givenPath) {
    std::string path = ::luzo::io::LuzoFile::withoutRepeatedSeparators(givenPath);
    // "top/./" and "." anchor at their end: the entries travel at the root; "top/." is "top".
    if (path == "." || path == "./" || (path.size() >= 3 && path.compare(path.size() - 3, 3, "/./") == 0)) {
        return std::string();
    }
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    if (path.size() >= 2 && path.compare(path.size() - 2, 2, "/.") == 0) {
        path.erase(path.size() - 2);
    }
    // Cuts at the first marker: "/srv/./www/a/" has already lost its last separator, the marker is
    // found at 4, and erasing 7 characters leaves "www/a".
    const size_t marker = path.find("/./");
    if (marker != std::string::npos) {
        path.erase(0, marker + 3);
    }
    // What remains must be relative, so "./a" becomes "a" and "/a/b" becomes "a/b". For "/" alone
    // nothing is left, which means the transfer root.
    while (path.compare(0, 2, "./") == 0) {
        path.erase(0, 2);
    }
    while (!path.empty() && path[0] == '/') {
        path.erase(0, 1);
    }
    return path;
}

std::optional<std::string> KivdtiSyncFile::travelNameOf(const std::string& givenPath, bool relative) {
    if (relative) {
        return relativeNameOf(givenPath);
    }
    const std::string trimmed = ::luzo::io::LuzoFile::withoutTrailingSeparators(givenPath);
    // The separator is looked for in the path as given, since trimmed has lost it. "dir/" and
    // "dir/." give the empty name, plain "dir" gives none, and the caller must keep these two
    // results apart.
    if (endsWithSeparator(givenPath) || trimmed == "." ||
        (trimmed.size() >= 2 && trimmed.compare(trimmed.size() - 2, 2, "/.") == 0)) {
        return std::string();
    }
    return std::nullopt;
}

bool KivdtiSyncFile::_canSetSourceAsDir(const ::_kiv::_rt::KivFile& source, const std::string* relativeName,
                                        std::string& part) const {
    if (relativeName != nullptr) {
        // A relative name "srv/www" takes "./srv/www/a.txt" and leaves "a.txt". An empty name
        // gives an empty head, which matches every specifier and leaves it whole, including its
        // "./".
        const std::string head = relativeName->empty() ? std::string() : "./" + *relativeName + "/";
        if (specifier_.compare(0, head.size(), head) != 0) {
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "can_set_src_as_dir skipped [head_not_matched, maybe_out_of_transfer].");
            return false;
        }
        part = specifier_.substr(head.size());
    } else if (endsWithSeparator(source.getPath())) {
        // A source written with a trailing separator stands for its content.
        part = specifier_;
    } else {
        // The separator at the end of the head keeps similar names apart: source "/data/top" takes
        // "./top/x" with the part "x", but not "./topmost/x".
        const std::string head = "./" + lastComponent(source.getPath()) + "/";
        if (specifier_.compare(0, head.size(), head) != 0) {
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "can_set_src_as_dir skipped [head_not_matched, maybe_out_of_transfer].");
            return false;
        }
        part = specifier_.substr(head.size());
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "can_set_src_as_dir done (%s).", part.c_str());
    return true;
}

bool KivdtiSyncFile::_canSetSourceAsFile(const ::_kiv::_rt::KivFile& source, const std::string* relativeName) const {
    // The specifier may name a file at the root with or without the leading "./", so both "a" and
    // "./a" match a source called "a".
    const std::string name = relativeName != nullptr ? *relativeName : lastComponent(source.getPath());
    const std::string inCurrentDirectory = "./" + name;
    // The names match as the source's volume compares them: where it tells case apart, "A" is not the source "a".
    const bool ignoreCase = ::_kiv::driver::transfer::kivdtVolumeIgnoresCase(source.getPath());
    if (!::_kiv::driver::transfer::kivdtSameName(specifier_, name, ignoreCase) &&
        !::_kiv::driver::transfer::kivdtSameName(specifier_, inCurrentDirectory, ignoreCase)) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "set_src skipped [spec_src_name_not_match, name %s, name_in_curdir %s].",
                      name.c_str(), inCurrentDirectory.c_str());
        return false;
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "can_set_src_as_file done.");
    return true;
}

bool KivdtiSyncFile::setSource(const ::_kiv::_rt::KivFile& source, uint32_t sourceIndex, bool asDirectory,
                               const std::string* relativeName) {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "set_src specifier %s src %s ...", specifier_.c_str(), source.getPath().c_str());
    // Comes first because the specifier is the peer's text and part of it is appended to the
    // source path below; a ".." in it could climb out of the source.
    if (!isContainedSpecifier(specifier_)) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "set_src skipped [spec_not_contained].");
        return false;
    }
    try {
        std::string path;
        if (asDirectory) {
            std::string part;
            if (!_canSetSourceAsDir(source, relativeName, part)) {
                return false;
            }
            path = withoutTrailingSeparator(source.getNormalizedPath());
            // The part may still start with "./" when the head was empty. A part of "." or nothing
            // stands for the source directory itself, so nothing is appended then.
            while (part.compare(0, 2, "./") == 0) {
                part.erase(0, 2);
            }
            if (part == ".") {
                part.clear();
            }
            if (!part.empty()) {
                // The root already ends in a separator: "/" and "etc" give "/etc", whereas "/top"
                // and "x" need one between them to give "/top/x".
                path += (path == "/" ? "" : "/") + part;
            }
        } else if (source.exists(true)) {
            // A single source of any kind (a link, a special file, a link to a directory sent as
            // a link) holds its name: the destination's entry of that name is not extraneous.
            if (!_canSetSourceAsFile(source, relativeName)) {
                return false;
            }
            path = withoutTrailingSeparator(source.getNormalizedPath());
        } else {
            return false;
        }
        // Loading comes before the index is stored, so if it throws, the entry keeps its former
        // source index.
        _loadFile(path);
        // An index fixed through fixSourceIndex wins over the index of the source that took the
        // entry.
        if (!sourceIndexFixed_) {
            sourceIndex_ = sourceIndex;
        }
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "set_src done (%s).", path.c_str());
        return true;
    } catch (const lr::LuzoException& e) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, &e);
    }
}

}  // namespace _kiv::driver::transfer::initiator
