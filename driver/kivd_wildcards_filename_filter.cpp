/*
 * Expands a wildcard name into the matching entries of the parent directory of a path. Loading
 * compiles the pattern and looks up the first match at once; from then on next_ holds the one
 * match not yet handed out, so hasNext only tests it, and createNext gives it away and searches
 * for the following one. A pattern that cannot be compiled or matched ends the walk and leaves a
 * refusal code, so an empty walk needs a look at getRefusal to be told from a failed one.
 */
#include "driver/kivd_wildcards_filename_filter.h"

#include <stdexcept>

#include "driver/kivd_utility.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "foundation/rt/reasons.h"

namespace _kiv::driver {

namespace lr = ::luzo::_rt;
using ::_kiv::_rt::KivFile;

namespace {

std::string refusedPattern(const std::string& pattern) {
    return "The wildcard pattern cannot be used (" + pattern + ").";
}

}  // namespace

KivdWildcardsFilenameFilter::~KivdWildcardsFilenameFilter() {
    if (directory_) {
        directory_->abortDirectoryIterator();
    }
}

bool KivdWildcardsFilenameFilter::loadWildcardsPattern(const std::string& name, const std::string& specifier,
                                                       const std::string& path, bool walk) {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "load_wcard_pattern pattern %s specifier %s file %s wcard_it_ %p ...",
                  name.c_str(), specifier.c_str(), path.c_str(), static_cast<void*>(directory_.get()));
    // The object can be loaded again for another name: an unfinished walk is aborted here, and the
    // waiting match and the refusal of the earlier pattern are cleared before anything can return.
    if (directory_) {
        directory_->abortDirectoryIterator();
        directory_.reset();
    }
    next_.reset();
    refusal_ = 0;
    if (!KivdUtility::hasWildcards(name)) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "load_wcard_pattern skipped [no_wcard].");
        return false;
    }
    if (specifier.size() < name.size() || specifier.compare(specifier.size() - name.size(), name.size(), name) != 0) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "load_wcard_pattern skipped_to_throw [cannot_replace_tail] (%s pattern %s).",
                      specifier.c_str(), name.c_str());
        throw lr::LuzoIllegalArgumentException(
            CLAZZ, __LINE__,
            "The given path specifier dose not contain the given pattern at the tail (" + specifier +
                ", pattern=" + name + ").");
    }
    KivFile file {path};
    std::unique_ptr<KivFile> parent(file.createParent());
    if (!parent) {
        throw lr::LuzoIllegalArgumentException(
            CLAZZ, __LINE__,
            "The given file dose not have a parent directory though giving a wildcard pattern for filenames.");
    }
    baseSpecifier_ = specifier.substr(0, specifier.size() - name.size());
    wildcard_ = name;
    try {
        pattern_ = KivdUtility::compileRegex(KivdUtility::makeRegexAsWildcard(name), CLAZZ, __LINE__,
                                             refusedPattern(name));
    } catch (const lr::LuzoIllegalArgumentException& e) {
        // Still true, because the name does hold wildcards: the caller finds no match and reads
        // the cause from getRefusal.
        _refuse(e);
        return true;
    }
    directory_ = std::move(parent);
    // Without a walk, or when the parent is not a directory, hasNext is false with refusal 0, but
    // pattern_ stays loaded for accept.
    if (walk && directory_->isDirectory(false)) {
        directory_->resetDirectoryIterator();
        _advance();
    } else {
        directory_.reset();
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "load_wcard_pattern done (regex %s base_specifier %s wcard_it_ %p).",
                  pattern_ ? pattern_->str().c_str() : "-", baseSpecifier_.c_str(),
                  static_cast<void*>(directory_.get()));
    return true;
}

bool KivdWildcardsFilenameFilter::accept(const KivFile&, const std::string& name) {
    // Nothing matches before a pattern is loaded or after one was refused.
    if (!pattern_) {
        return false;
    }
    try {
        // Not through KivdUtility::matchesWithRegex, which takes a match the engine gives up on for
        // no match: here that would end a wildcard silently short.
        return boost::regex_match(name, *pattern_);
    } catch (const std::runtime_error&) {
        // A match the engine gives up on (too complex) ends the walk like the filter's other failures.
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__, refusedPattern(wildcard_));
    }
}

// Leaves next_ at the following match, or null at the end. A refusal in the middle of the walk
// does not take back matches already handed out.
void KivdWildcardsFilenameFilter::_advance() {
    next_.reset();
    try {
        while (directory_ && directory_->hasNext()) {
            std::unique_ptr<KivFile> entry(directory_->createNext());
            if (entry && accept(*directory_, entry->getName())) {
                next_ = std::move(entry);
                return;
            }
        }
    } catch (const lr::LuzoIllegalArgumentException& e) {
        _refuse(e);
    }
}

void KivdWildcardsFilenameFilter::_refuse(const lr::LuzoIllegalArgumentException& e) {
    _LUZOLogInfo(CLAZZ, 0, __LINE__, "%s", e.getMessages().c_str());
    // directory_ is still null when the refusal comes from compiling the pattern, and set when it
    // comes from a match during the walk.
    if (directory_) {
        directory_->abortDirectoryIterator();
        directory_.reset();
    }
    pattern_.reset();
    next_.reset();
    // The shell hands such a word on as it stands, and no file of that name is there: it fails as
    // a missing file does, as chmod, ln and mv then say.
    refusal_ = ::_kiv::reason::FILE_NOT_FOUND;
}

bool KivdWildcardsFilenameFilter::hasNext() { return next_ != nullptr; }

KivFile* KivdWildcardsFilenameFilter::createNext() {
    if (!next_) {
        return nullptr;
    }
    // Ownership must leave next_ before _advance, which resets it and would otherwise delete the
    // file being returned.
    KivFile* result = next_.release();
    _advance();
    return result;
}

std::string KivdWildcardsFilenameFilter::getSpecifier(const std::string& name) const {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "get_specifier fname %s base_specifier %s ...", name.c_str(),
                  baseSpecifier_.c_str());
    std::string specifier = baseSpecifier_ + name;
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "get_specifier done (%s).", specifier.c_str());
    return specifier;
}

}  // namespace _kiv::driver
