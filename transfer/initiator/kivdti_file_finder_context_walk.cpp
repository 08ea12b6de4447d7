// The walk of a finder context: one step per call, each taking one directory entry, offering
// one enter, exit or implied-directory entry, or retrying the entry that waits for room.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "driver/kivd_utility.h"
#include "foundation/io/io_exceptions.h"
#include "foundation/io/luzo_file.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "foundation/rt/failure_detail.h"
#include "protocol/session/records/kivd_document_root.h"
#include "protocol/session/records/kivd_exception.h"
#include "runtime/kiv_file.h"
#include "runtime/log/kiv_log.h"
#include "transfer/initiator/kivdi_transfer_output_listener_impl.h"
#include "transfer/initiator/kivdti_file.h"
#include "transfer/initiator/kivdti_file_finder_context.h"
#include "transfer/initiator/kivdti_manager.h"
#include "transfer/initiator/kivdti_source.h"
#include "transfer/kivd_transfer_file_filter.h"
#include "transfer/kivd_transfer_rsync_compatible_log.h"
#include "transfer/kivdt_file_map.h"
#include "transfer/kivdt_output.h"
#include "transfer/kivdt_read_failure.h"


namespace _kiv::driver::transfer::initiator {

namespace lr = ::luzo::_rt;
using ::_kiv::_rt::KivFile;
using ::_kiv::driver::KivdException;
using ::luzo::io::LuzoFile;

namespace {

std::string withoutTrailingSeparator(const std::string& path) {
    return LuzoFile::normalizeTrailingDirectorySeparator(path, false, false);
}

std::string join(const std::string& directory, const std::string& name) {
    if (directory.empty()) {
        return name;
    }
    return directory.back() == '/' ? directory + name : directory + "/" + name;
}

// join, into a buffer the caller keeps, so that a walk step allocates nothing for the name.
void joinInto(std::string& out, const std::string& directory, const std::string& name) {
    out.assign(directory);
    if (!directory.empty() && directory.back() != '/') {
        out += '/';
    }
    out += name;
}

// The first eight bytes of a name, the first the highest, a shorter name filled with zeros: names
// hold no zero byte, so one name's key below another's means the name sorts before it.
uint64_t sortKeyOf(const std::string& name) {
    uint64_t key = 0;
    const size_t length = std::min<size_t>(name.size(), 8);
    for (size_t i = 0; i < 8; ++i) {
        key = (key << 8) | (i < length ? static_cast<unsigned char>(name[i]) : 0U);
    }
    return key;
}

void logCaught(const char* component, int line, const lr::LuzoException& e) {
    if (KIVLogGetLevel() > 2) {
        _LUZOLogInfo(component, 0, line, "%s", e.getMessages().c_str());
    } else {
        _LUZOLogDebug(component, 0, line, "%s", e.what());
    }
}

std::string kindsOf(const KivdtiFile& file) {
    std::string kinds;
    auto add = [&kinds](bool present, const char* name) {
        if (present) {
            if (!kinds.empty()) {
                kinds += ", ";
            }
            kinds += name;
        }
    };
    add(file.isToPerformAsDirectory(), "dir");
    add(file.isToPerformAsLink(), "symlink");
    add(file.isToPerformAsDevice(), "dev");
    add(file.isToPerformAsSpecial(), "special");
    add(file.isDirectoryEnter(), "dir_enter");
    add(file.isDirectoryExit(), "dir_exit");
    return kinds;
}

}  // namespace

uint8_t KivdtiFileFinderContext::perform() {
    if (!_retryPending()) {
        return PERF_PENDING_;
    }
    // An access-denied or vanished report ends the context once it is placed.
    if (securityReported_ || vanishReported_ || findBase_ == nullptr) {
        return PERF_END_;
    }
    if (sourceDenied_ || sourceTooLong_) {
        securityReported_ = true;
        const uint8_t code = _placeAborted(*findBase_, _nameForPeer(findBase_->getPath()),
                                           sourceDenied_ ? REASON_FILE_ACCESS_DENIED_ : REASON_FIND_FILE_ERROR_,
                                           sourceDenied_ ? std::string() : std::strerror(ENAMETOOLONG));
        return code == PERF_NEXT_ ? PERF_END_ : code;
    }
    try {
        return _performInner();
    } catch (const lr::LuzoSecurityException& e) {
        return _onSecurityError(e);
    } catch (const ::luzo::io::LuzoFileNotFoundException& e) {
        return _onVanished(e);
    }
}

uint8_t KivdtiFileFinderContext::_onVanished(const lr::LuzoException& e) {
    logCaught(CLAZZ, __LINE__, e);
    // Removed or renamed away between two looks of the walk: named as an entry that is not there.
    // A listed entry's walk goes on with the next one; the context's own entry ends it.
    const bool own = !currentEntry_;
    if (own) {
        vanishReported_ = true;
        sourceMissing_ = parent_ == nullptr;
    }
    const uint8_t code = _placeCurrentAborted(REASON_FILE_NOT_FOUND_);
    return code == PERF_NEXT_ && own ? PERF_END_ : code;
}

uint8_t KivdtiFileFinderContext::_placeCurrentAborted(uint16_t reason) {
    // An entry whose file was made already gave its path to that file: it is named again.
    std::unique_ptr<KivFile> named;
    if (currentEntry_ && !currentEntry_->isSubstantial()) {
        named.reset(KivFile::createInstance(join(findBase_->getPath(), currentEntryName_)));
    }
    KivFile& file = named ? *named : currentEntry_ ? *currentEntry_ : *findBase_;
    // On a server the entry is named from the session's directory in the area, as its files are,
    // not by the server's own path.
    return _placeAborted(file, _nameForPeer(file.getPath()), reason);
}

uint8_t KivdtiFileFinderContext::_onSecurityError(const lr::LuzoException& e) {
    logCaught(CLAZZ, __LINE__, e);
    if (securityReported_) {
        return PERF_END_;
    }
    securityReported_ = true;
    // A directory the user may not read but the rules exclude is passed over, as it would be if
    // it could be read: the receiving side leaves it out.
    if (!currentEntry_ && parent_ != nullptr && _isExcludedOnReceipt(withoutTrailingSeparator(relativePath_), true)) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "perform skipped [excluded_directory_not_readable] (%s).",
                      findBase_->getPath().c_str());
        return PERF_END_;
    }
    const uint8_t code = _placeCurrentAborted(REASON_FILE_ACCESS_DENIED_);
    return code == PERF_NEXT_ ? PERF_END_ : code;
}

uint8_t KivdtiFileFinderContext::_performInner() {
    return _isDirectory() ? _performAsDirectory() : _performAsFile();
}

uint8_t KivdtiFileFinderContext::_performAsFile() {
    const uint8_t check = _enteringCheck();
    if (check != PERF_NEXT_) {
        return check;
    }
    if (entriesTaken_ == 0) {
        if (_isImpliedEnterDue()) {
            return _offerImplied(true);
        }
        entriesTaken_ = 1;
        currentEntryName_ = findBase_->getName();
        const bool relative = numberOfSources_ > 1 || impliedDirectories_;
        if (relative) {
            return _handle(*findBase_, join(relativePath_, currentEntryName_), true, true,
                           includesSourceDirectoryName_, true);
        }
        constexpr bool PATH_SPECIFIER = false;
        constexpr bool RELATIVE_SPECIFIER = false;
        constexpr bool INCLUDES = false;
        constexpr bool OWN_ENTRY = true;
        return _handle(*findBase_, currentEntryName_, PATH_SPECIFIER, RELATIVE_SPECIFIER, INCLUDES, OWN_ENTRY);
    }
    if (_isImpliedExitDue()) {
        return _offerImplied(false);
    }
    return PERF_END_;
}

uint8_t KivdtiFileFinderContext::_performAsDirectory() {
    const uint8_t check = _enteringCheck();
    if (check != PERF_NEXT_) {
        return check;
    }
    const auto& properties = manager_->getProperties();
    const bool recursive = manager_->isCopyInRecursive();
    if (parent_ != nullptr && !recursive && properties.isSyncExDirsNoRecursive()) {
        if (_isEnterDue()) {
            return _offerEnter();
        }
        entriesTaken_++;
        return _offerExitOrEnd();
    }
    if (!iterationStarted_) {
        bool listed = true;
        size_t depth = 0;
        for (const KivdtiFileFinderContext* context = parent_; context != nullptr; context = context->parent_) {
            ++depth;
        }
        // The directory the names are read from stays open for their statuses and link targets.
        const bool keepOpen = depth < DIRECTORIES_OPEN_DEPTH_;
        try {
            findBase_->keepListedDirectoryOpen(keepOpen);
            try {
                findBase_->resetDirectoryIterator();
            } catch (const lr::LuzoSecurityException&) {
                throw;
            } catch (const lr::LuzoException& e) {
                // Removed or renamed away since the walk found it: named as an entry that is not
                // there, and the walk goes on with what follows it.
                struct stat status {};
                if (::stat(findBase_->getPath().c_str(), &status) != 0 && errno == ENOENT) {
                    // Before the listing there is no current entry: the context's own is named.
                    return _onVanished(e);
                }
                // Not there by its name when it was opened, or swapped since it was found: a
                // failure to read this directory, reported with it, not of the whole walk.
                throw KivdException(CLAZZ, __LINE__, &e, 0);
            }
            _requireListedInArea();
            // One that lists names but cannot be searched is denied too, not emptied in silence.
            ::_kiv::driver::transfer::requireSearchable(findBase_->getPath(), CLAZZ, __LINE__,
                                                        findBase_->listedDirectory());
        } catch (const lr::LuzoSecurityException& e) {
            // Without recursion a directory named without a trailing separator is sent itself and
            // nothing of what it holds: it needs no reading.
            const bool itselfOnly = parent_ == nullptr && !recursive && properties.isSyncExDirsNoRecursive() &&
                                    !LuzoFile::endsWithSeparator(findBase_->getPath());
            if (!itselfOnly) {
                throw;
            }
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "perform_dir not_listed [itself_only] (%s). %s",
                          findBase_->getPath().c_str(), e.what());
            listed = false;
        }
        iterationStarted_ = true;
        try {
            while (listed && findBase_->hasNext()) {
                std::unique_ptr<KivFile> entry(findBase_->createNext());
                if (entry) {
                    std::string name = entry->getName();
                    // A pattern's listing holds only what it matches: the rest is never judged.
                    if (_isRegexTopLevel()) {
                        const bool matches = KivdUtility::matchesWithRegex(name, *regex_);
                        patternMatched_ = patternMatched_ || matches;
                        if (!matches && !manager_->isAnyDirs()) continue;
                    }
                    entries_.push_back(Entry {std::move(name), std::move(entry), nullptr, false});
                }
            }
        } catch (const lr::LuzoException& e) {
            throw KivdException(CLAZZ, __LINE__, &e, 0);
        }
        _sortEntries();
        if (!entries_.empty() && keepOpen) {
            const int listedDirectory = findBase_->listedDirectory();
            if (listedDirectory >= 0) {
                directory_.fd = listedDirectory;
            } else {
                directory_.open(findBase_->getPath());
            }
        } else {
            findBase_->closeListedDirectory();
        }
        _startLookAhead();
    } else if (lookAhead_ != nullptr && !lookAhead_->isGoingOn(lookAheadRun_)) {
        // Back from a subdirectory, whose walk ended this listing's run.
        _startLookAhead();
    }
    if (nextEntry_ < entries_.size()) {
        if (_isEnterDue()) {
            return _offerEnter();
        }
        const size_t index = nextEntry_++;
        Entry& entry = entries_[index];
        // Claimed true, the helper is done with the entry; taken over, a look of it is still under
        // way, which writes only the entry's own status and reads its name. An entry the helper
        // read in a run ended since is not read again.
        bool takenOver = false;
        const bool lookedAhead =
            lookAhead_ != nullptr &&
            (lookAhead_->claim(lookAheadRun_, index - lookAheadFrom_, &takenOver) || (!takenOver && entry.looked));
        currentEntry_ = std::move(entry.file);
        if (!currentEntry_) {
            return PERF_NEXT_;
        }
        // Nothing changes through the entry while the step judges it: its type queries share one
        // status, read relative to the directory when it is open (no path walk per entry), by the
        // helper when it got there first.
        if (lookedAhead) {
            currentEntry_->holdStatusRead(std::move(entry.ahead));
        } else {
            if (directory_.fd >= 0) {
                currentEntry_->holdStatusAt(directory_.fd, entry.name);
            } else {
                currentEntry_->holdStatus();
            }
        }
        if (directoriesOnly_ && !currentEntry_->isDirectory(false)) {
            return PERF_NEXT_;
        }
        entriesTaken_++;
        if (takenOver) {
            currentEntryName_ = entry.name;
        } else {
            currentEntryName_ = std::move(entry.name);
        }
        joinInto(specifier_, relativePath_, currentEntryName_);
        return _handle(*currentEntry_, specifier_, true, true, includesSourceDirectoryName_, false);
    }
    if (lookAhead_ != nullptr) {
        lookAhead_->finish(lookAheadRun_);
    }
    currentEntry_.reset();
    entries_.clear();
    entries_.shrink_to_fit();
    directory_.close();
    findBase_->closeListedDirectory();
    // Once its enter marker went out, the directory is closed by its exit marker, whatever its
    // entries came to: offered as an empty directory instead, it left the peer inside it, and a
    // run with -m failed at the next exit.
    const bool nothingSent =
        !enterDone_ && (entriesTaken_ == 0 || (!directoryItselfOffered_ && entriesOffered_ == 0));
    // A source directory given without a trailing separator is sent itself, with -d too: empty,
    // it was otherwise not made at all.
    const bool itselfWanted =
        directoryEntryWanted_ && (recursive || manager_->getProperties().isSyncExDirsNoRecursive());
    if (nothingSent && (parent_ != nullptr || itselfWanted)) {
        // Sent itself, the directory comes with the implied directories that lead to it, as a
        // file does: else the peer made them with its own mode and time.
        if (_isImpliedEnterDue()) {
            return _offerImplied(true);
        }
        entriesTaken_++;
        currentEntryName_ = "./";
        directoryItselfOffered_ = true;
        return _handle(*findBase_, withoutTrailingSeparator(relativePath_), true, true, includesSourceDirectoryName_,
                       true);
    }
    if (directoryItselfOffered_ && _isImpliedExitDue()) {
        return _offerImplied(false);
    }
    // A pattern that matched nothing names a source that is not there.
    if (_isRegexTopLevel() && !patternMatched_ && !patternReported_) {
        patternReported_ = true;
        std::unique_ptr<KivFile> pattern(KivFile::createInstance(join(findBase_->getPath(), patternName_)));
        const uint8_t code = _placeAborted(*pattern, _nameForPeer(pattern->getPath()), REASON_FILE_NOT_FOUND_);
        return code == PERF_NEXT_ ? PERF_END_ : code;
    }
    return _offerExitOrEnd();
}

void KivdtiFileFinderContext::_requireListedInArea() const {
    // Opened by its name, the directory listed must be the one reached beneath the area: a
    // directory on the way swapped for a link since the check would list what lies outside.
    const ::_kiv::driver::KivdDocumentRoots* areas = manager_->getDocumentRoots();
    const int listed = findBase_->listedDirectory();
    if (areas == nullptr || listed < 0) {
        return;
    }
    const int beneath = areas->openDirectoryBeneath(findBase_->getAbsolutePath());
    struct stat reached {};
    const bool looked = beneath >= 0 && ::fstat(beneath, &reached) == 0;
    if (beneath >= 0) {
        ::close(beneath);
    }
    if (!looked) {
        throw lr::LuzoSecurityException(CLAZZ, __LINE__,
                                        "The directory is not reached in the area (" + findBase_->getPath() + ").");
    }
    ::_kiv::driver::transfer::requireListedIsReached(listed, reached, findBase_->getPath(), CLAZZ, __LINE__);
}

void KivdtiFileFinderContext::_sortEntries() {
    // The order is sorted in place of the entries, which then move once each: per entry the name's
    // first bytes as one number, so that most comparisons are one, and its place in the listing.
    std::vector<std::pair<uint64_t, uint32_t>> order;
    order.reserve(entries_.size());
    for (size_t i = 0; i < entries_.size(); ++i) {
        order.emplace_back(sortKeyOf(entries_[i].name), static_cast<uint32_t>(i));
    }
    // By name, byte by byte: the keys order as the names' first bytes do.
    std::sort(order.begin(), order.end(), [this](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : entries_[a.second].name < entries_[b.second].name;
    });
    std::vector<Entry> sorted;
    sorted.reserve(entries_.size());
    for (const auto& place : order) {
        sorted.push_back(std::move(entries_[place.second]));
    }
    entries_ = std::move(sorted);
}

void KivdtiFileFinderContext::_startLookAhead() {
    if (lookAhead_ == nullptr || directory_.fd < 0 || entries_.size() - nextEntry_ < LOOK_AHEAD_ENTRIES_) {
        return;
    }
    // The listing stays as it is until the run is finished; the walk moves an entry out only
    // once it has claimed it, and the helper touches only entries it has begun.
    lookAheadFrom_ = nextEntry_;
    lookAheadRun_ = lookAhead_->start(entries_.size() - nextEntry_,
                                      [entries = &entries_, from = nextEntry_, fd = directory_.fd](size_t i) {
                                          Entry& entry = (*entries)[from + i];
                                          if (!entry.looked) {
                                              entry.ahead = ::luzo::io::LuzoFile::readStatusAt(fd, entry.name);
                                              entry.looked = true;
                                          }
                                          return true;
                                      });
}

void KivdtiFileFinderContext::Directory::open(const std::string& path) {
    close();
    fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    owned = fd >= 0;
}

void KivdtiFileFinderContext::Directory::close() {
    if (fd >= 0 && owned) {
        ::close(fd);
    }
    fd = -1;
    owned = false;
}

std::string KivdtiFileFinderContext::_linkTargetOf(const ::_kiv::_rt::KivFile& entry) const {
    // The entry being judged lies in the open directory under the name it was listed by.
    if (&entry == currentEntry_.get() && directory_.fd >= 0) {
        return entry.getSymlinkTargetNameAt(directory_.fd, currentEntryName_);
    }
    return entry.getSymlinkTargetName();
}

uint8_t KivdtiFileFinderContext::_enteringCheck() {
    if (enteringFailed_) {
        return PERF_END_;
    }
    if (enteringChecked_ || entriesTaken_ != 0 || parent_ != nullptr || findBase_ == nullptr) {
        return PERF_NEXT_;
    }
    enteringChecked_ = true;
    uint16_t reason = 0;
    const auto& properties = manager_->getProperties();
    if (!findBase_->exists(true)) {
        reason = REASON_FILE_NOT_FOUND_;
        sourceMissing_ = true;
    } else if (directoryEntryWanted_ && !manager_->isCopyInRecursive() && !properties.isSyncExDirsNoRecursive() &&
               KivdtiSource::asDirectory(*findBase_, manager_->isSyncEx(), manager_->isFollowSymbolicLink())) {
        reason = REASON_DIRECTORY_OMITTED_;
    }
    if (reason == 0 && _isOwnNameHidden()) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "perform skipped [rejected_by_filter] (%s).", findBase_->getPath().c_str());
        enteringFailed_ = true;
        return PERF_END_;
    }
    if (reason == 0) {
        return PERF_NEXT_;
    }
    enteringFailed_ = true;
    const uint8_t code = _placeAborted(*findBase_, _nameForPeer(findBase_->getPath()), reason);
    return code == PERF_NEXT_ ? PERF_END_ : code;
}

// A directory named as a source that arrives under its own name is hidden whole by a rule for that
// name, as a file named as a source is, and with it the implied directories that lead to it.
bool KivdtiFileFinderContext::_isOwnNameHidden() const {
    return !additionalDirectoryName_.empty() && relativePath_ != "./" &&
           _isRejectedByFilter(withoutTrailingSeparator(relativePath_), true);
}

bool KivdtiFileFinderContext::_noApplicationIOExcluded() {
    return manager_->isNoApplicationIO() &&
           (manager_->getNoApplicationIONumberOfFiles() != 0 || manager_->getNoApplicationIOFileSize() != 0);
}

bool KivdtiFileFinderContext::_isEnterDue() {
    if (entriesTaken_ != 0 || enterDone_ || _noApplicationIOExcluded() || _isRegexTopLevel()) {
        return false;
    }
    return manager_->isUseFileFilterHandler() || manager_->isUseProperCopyAndSync() ||
           manager_->isSyncExRsyncCompatible();
}

bool KivdtiFileFinderContext::_isExitDue() {
    if ((entriesTaken_ == 0 && !enterDone_) || directoryItselfOffered_ || exitDone_ || _noApplicationIOExcluded() ||
        _isRegexTopLevel()) {
        return false;
    }
    if (manager_->isUseFileFilterHandler() || manager_->isSyncExRsyncCompatible()) {
        return true;
    }
    return manager_->isPreserveFileAttributesTimestampsOnDirectoryExit() &&
           !manager_->isPreserveFileAttributesTimestampsNoDirectory() &&
           (manager_->isPreserveFileAttributesAll() || manager_->isPreserveFileAttributesTimestamps());
}

uint8_t KivdtiFileFinderContext::_offerEnter() {
    if (!impliedEnterPaths_.empty()) {
        return _offerImplied(true);
    }
    enterDone_ = true;
    return _offerOwnMarker(true);
}

uint8_t KivdtiFileFinderContext::_offerExitOrEnd() {
    // The directory is left before the implied directories it lies in, as it was entered after
    // them: the receiver leaves the directory it entered last.
    if (_isExitDue()) {
        exitDone_ = true;
        return _offerOwnMarker(false);
    }
    if (exitDone_ && !impliedExitPaths_.empty()) {
        return _offerImplied(false);
    }
    return PERF_END_;
}

uint8_t KivdtiFileFinderContext::_offerOwnMarker(bool enter) {
    KivdtiFile* file = _createFile(*findBase_, withoutTrailingSeparator(relativePath_), std::string(),
                                   {.pathSpecifier = true, .relativeSpecifier = true, .directory = true,
                                    .directoryEnter = enter, .directoryExit = !enter,
                                    .includes = includesSourceDirectoryName_});
    return _place(file);
}

bool KivdtiFileFinderContext::_isImpliedEnterDue() {
    return entriesTaken_ == 0 && !impliedEnterPaths_.empty() && !_noApplicationIOExcluded() &&
           manager_->isSyncExRsyncCompatible() && manager_->getProperties().isSyncExRelative();
}

bool KivdtiFileFinderContext::_isImpliedExitDue() {
    return entriesTaken_ != 0 && !impliedExitPaths_.empty() && !_noApplicationIOExcluded() &&
           manager_->isSyncExRsyncCompatible() && manager_->getProperties().isSyncExRelative();
}

uint8_t KivdtiFileFinderContext::_offerImplied(bool enter) {
    std::deque<std::string>& paths = enter ? impliedEnterPaths_ : impliedExitPaths_;
    std::deque<std::string>& names = enter ? impliedEnterNames_ : impliedExitNames_;
    if (paths.empty() || names.empty()) {
        return PERF_DO_NOT_ANYTHING_;
    }
    // The queues hold the deepest first: enters go from the shallowest down, exits from the
    // deepest up, so the receiver leaves each directory after the ones inside it.
    std::string path = rootPart_ + withoutTrailingSeparator(enter ? paths.back() : paths.front());
    const std::string name = withoutTrailingSeparator(enter ? names.back() : names.front());
    if (enter) {
        paths.pop_back();
        names.pop_back();
    } else {
        paths.pop_front();
        names.pop_front();
    }
    // A relative implied path names a directory below the session's current directory, not the
    // process's.
    if (!path.empty() && path[0] != '/' && !manager_->getCurrentDirectory().empty()) {
        path = join(manager_->getCurrentDirectory(), path);
    }
    std::unique_ptr<KivFile> directory(KivFile::createInstance(path));
    KivdtiFile* file = _createFile(*directory, name, std::string(),
                                   {.pathSpecifier = true, .relativeSpecifier = true, .directory = true,
                                    .directoryEnter = enter, .directoryExit = !enter,
                                    .includes = includesSourceDirectoryName_});
    return _place(file);
}

uint8_t KivdtiFileFinderContext::_handle(KivFile& entry, const std::string& specifier, bool pathSpecifier,
                                         bool relativeSpecifier, bool includes, bool ownEntry) {
    if (_followingLoops(entry)) {
        // Sent as the link it is, a directory the run was asked to copy was left a link at the
        // destination, and the run said nothing.
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "perform failed [too_many_links] (%s).", entry.getPath().c_str());
        return _placeAborted(entry, specifier, REASON_FIND_FILE_ERROR_, std::strerror(ELOOP));
    }
    if (entry.isDirectory(false)) {
        if (ownEntry && _isDirectory()) {
            return _performEmptyDirectory(entry, specifier, pathSpecifier, relativeSpecifier, includes);
        }
        return _performChildDirectory(entry, specifier, pathSpecifier, relativeSpecifier, includes, ownEntry);
    }
    return _performFile(entry, specifier, pathSpecifier, relativeSpecifier, includes, ownEntry);
}

// A link to a directory that -k copies (seen from its own directory, where it leads to one) that
// cannot be followed by its path for the links on the way. A link that leads nowhere itself is
// -k's to keep as a link; -L fails every link it cannot follow as one that leads nowhere.
bool KivdtiFileFinderContext::_followingLoops(const KivFile& entry) const {
    if (!manager_->isFollowSymbolicLink() || manager_->isCopySymbolicLink() || !entry.isSymlink()) {
        return false;
    }
    struct stat status {};
    if (::stat(entry.getPath().c_str(), &status) == 0 || errno != ELOOP) {
        return false;
    }
    const std::string path = LuzoFile::withoutTrailingSeparators(entry.getPath());
    const size_t slash = path.rfind('/');
    const std::string parent = slash == std::string::npos ? std::string(".") : slash == 0 ? "/" : path.substr(0, slash);
    const int directory = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0) {
        return false;
    }
    const bool leadsToDirectory =
        ::fstatat(directory, path.substr(slash + 1).c_str(), &status, 0) == 0 && S_ISDIR(status.st_mode);
    ::close(directory);
    return leadsToDirectory;
}

bool KivdtiFileFinderContext::_liesOnBaseDevice(const KivFile& entry) const {
    return oneFileSystemBase_ == nullptr || entry.residesInDeviceOf(*oneFileSystemBase_, manager_->isFollowSymbolicLink());
}

bool KivdtiFileFinderContext::_regexMatches() const {
    return regex_ == nullptr || KivdUtility::matchesWithRegex(currentEntryName_, *regex_);
}

uint8_t KivdtiFileFinderContext::_performFile(KivFile& entry, const std::string& specifier, bool pathSpecifier,
                                              bool relativeSpecifier, bool includes, bool ownEntry) {
    const auto& properties = manager_->getProperties();
    // Read only until the entry is offered: the file made of it takes the path over.
    const std::string& path = entry.getPath();
    const char* p = path.c_str();
    const bool topLevelOwnEntry = ownEntry && parent_ == nullptr;
    if (skipOwnFiles_ && !topLevelOwnEntry && _hasKivSpecificFileName(entry)) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "perform_file skipped [kiv_specific_file_name] (%s).", p);
        return PERF_NEXT_;
    }
    if (!topLevelOwnEntry && _isWrittenByThisRun(entry)) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "perform_file skipped [written_by_this_run] (%s).", p);
        return PERF_NEXT_;
    }
    if (parent_ == nullptr && findBase_->isDirectory(false) && !manager_->isCopyInRecursive() &&
        properties.isSyncExDirsNoRecursive() && !LuzoFile::endsWithSeparator(findBase_->getPath())) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__,
                      "perform_file skipped [top_dir_no_recursive_but_dirs_without_ending_path_sep] (%s).", p);
        return PERF_NEXT_;
    }
    const bool rsyncCompatible = manager_->isSyncExRsyncCompatible();
    if (rsyncCompatible && manager_->keepsTransferInOneFileSystem() && !_liesOnBaseDevice(entry)) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "perform_file skipped [out_of_file_system] (%s).", p);
        return PERF_NEXT_;
    }
    bool device = false;
    bool special = false;
    // A link sent as a link is a link whatever it points to: a link to a FIFO or a device is not
    // that file.
    const bool sentAsLink = _requiresToPerformAsSymlink(entry, false, ownEntry);
    if (rsyncCompatible && !sentAsLink && entry.exists(false)) {
        if (entry.isDevice(false)) {
            if (!properties.isSyncExDevices()) {
                _LUZOLogDebug(CLAZZ, 0, __LINE__, "perform_file skipped [device_file] (%s).", p);
                return _placeAborted(entry, specifier, REASON_DEVICE_EXCLUDED_);
            }
            device = true;
        } else if (entry.isSpecial(false)) {
            if (!properties.isSyncExSpecials()) {
                _LUZOLogDebug(CLAZZ, 0, __LINE__, "perform_file skipped [special_file] (%s).", p);
                return _placeAborted(entry, specifier, REASON_DEVICE_EXCLUDED_);
            }
            special = true;
        }
    }
    if (manager_->getNoDeadSymbolicLink() && entry.isDeadSymlink()) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "perform_file skipped [dead_symlink] (%s).", p);
        return PERF_NEXT_;
    }
    if (manager_->isNoCopyFileStartInDot() && !currentEntryName_.empty() && currentEntryName_[0] == DOT_) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "perform_file skipped [fname_start_with_dot] (%s).", p);
        return PERF_NEXT_;
    }
    const bool syncEx = manager_->isSyncEx();
    if (sentAsLink) {
        if (syncEx && !properties.isSyncExMakeFilelinks()) {
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "perform_file skipped [no_make_filelinks] (%s).", p);
            return _skipNonRegular(entry, specifier, false);
        }
        if (syncEx && properties.isSyncExSafeLinks() && !_isSafeSymlink(&entry) &&
            _skipsUnsafeLink(entry, specifier)) {
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "perform_file skipped [unsafe_link] (%s).", p);
            return PERF_NEXT_;
        }
        if (!_regexMatches()) {
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "perform_file skipped [regex_not_matched] (%s).", p);
            return PERF_NEXT_;
        }
        if (_isRejectedByFilter(specifier, false)) {
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "perform_file skipped [rejected_by_filter] (%s).", p);
            return PERF_NEXT_;
        }
        std::string target;
        try {
            target = _linkTargetOf(entry);
        } catch (const lr::LuzoException& e) {
            throw KivdException(CLAZZ, __LINE__, &e, 0);
        }
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "perform_file symlink_target %s", target.c_str());
        const uint8_t code = _offer(entry, specifier, target,
                                    {.pathSpecifier = pathSpecifier, .relativeSpecifier = relativeSpecifier,
                                     .link = true, .includes = includes});
        if (code == PERF_NEXT_) {
            entriesOffered_++;
        }
        return code;
    }
    if (!manager_->isCopyHidden() && entry.isHidden()) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "perform_file skipped [hidden_file] (%s).", p);
        return PERF_NEXT_;
    }
    if (manager_->isNoCopyEmptyFile() && entry.isEmpty()) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "perform_file skipped [empty_file] (%s).", p);
        return PERF_NEXT_;
    }
    if (!_regexMatches()) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "perform_file skipped [regex_not_matched] (%s).", p);
        return PERF_NEXT_;
    }
    if (_isRejectedByFilter(specifier, false)) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "perform_file skipped [rejected_by_filter] (%s).", p);
        return PERF_NEXT_;
    }
    if (KivdiTransferUtility::requireFileValidationInFinder_9173_9433(manager_->getProtocolVersion())) {
        const long long length = static_cast<long long>(entry.length());
        const long long maximum = manager_->getMaximumFileSize();
        if (maximum >= 0 && length > maximum) {
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "perform_file skipped [over_max_fsize] (%s, %lld).", p, maximum);
            return PERF_NEXT_;
        }
        const long long minimum = properties.getSyncExMinimumFileSize();
        if (syncEx && minimum >= 0 && length < minimum) {
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "perform_file skipped [under_min_fsize] (%s, %lld).", p, minimum);
            return PERF_NEXT_;
        }
        KivdManager::DOC_RJT_REASON rejection = KivdManager::DOC_RJT_REASON::DOC_RJT_REASON_NONE;
        const bool referent = manager_->isCopySymbolicLink() || manager_->isFollowSymbolicLink();
        if (!manager_->acquire(entry, KivdManager::DOC_ACC::DOC_ACC_READ, referent, rejection)) {
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "perform_file skipped [rejected_by_docroot] (%s, reason=%u).", p,
                          static_cast<unsigned>(rejection));
            return PERF_NEXT_;
        }
    }
    if (entry.isDeadSymlink()) {
        // The receiving side would leave an excluded entry out, and all that lies in an excluded
        // directory: a link to nothing it never takes is no failure of the run. One the user
        // named as a source still is.
        if (!topLevelOwnEntry &&
            (_isExcludedOnReceipt(specifier, false) ||
             ::_kiv::driver::transfer::filter::KivdTransferFileFilterList::anyDirectoryAbove(
                 specifier, [this](const std::string& directory) { return _isExcludedOnReceipt(directory, true); }))) {
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "perform_file skipped [dead_symlink_excluded] (%s).", p);
            return PERF_NEXT_;
        }
        // A link followed to nothing has no data to send: it fails here, before the receiving
        // side makes way for it and removes what stands under its name.
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "perform_file failed [dead_symlink_followed] (%s).", p);
        return _placeAborted(entry, specifier, REASON_FILE_NOT_FOUND_);
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "perform_file file found_at %s (%s, r=%s)", p, currentEntryName_.c_str(),
                  specifier.c_str());
    const uint8_t code = _offer(entry, specifier, std::string(),
                                {.pathSpecifier = pathSpecifier, .relativeSpecifier = relativeSpecifier,
                                 .device = device, .special = special, .includes = includes});
    if (code == PERF_NEXT_) {
        entriesOffered_++;
    }
    return code;
}

uint8_t KivdtiFileFinderContext::_performChildDirectory(KivFile& entry, const std::string& specifier,
                                                        bool pathSpecifier, bool relativeSpecifier, bool includes,
                                                        bool ownEntry) {
    const auto& properties = manager_->getProperties();
    // Read only until the entry is offered: the file made of it takes the path over.
    const std::string& path = entry.getPath();
    const char* p = path.c_str();
    const bool topLevelOwnEntry = ownEntry && parent_ == nullptr;
    if (skipOwnFiles_ && !topLevelOwnEntry && _hasKivSpecificFileName(entry)) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "perform_file skipped [kiv_specific_file_name] (%s).", p);
        return PERF_NEXT_;
    }
    if (!topLevelOwnEntry && _isWrittenByThisRun(entry)) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "perform_file skipped [written_by_this_run] (%s).", p);
        return PERF_NEXT_;
    }
    if (specifier.size() >= MAX_PATH_LENGTH_) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "perform_child_dir skipped [over_max_path_len] (%s, %s).", p,
                      specifier.c_str());
        // Everything below it stays missing at the destination: the peer and the record must learn it.
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "A directory is not entered since its path is too long (%s).",
                     KivdUtility::escaped(specifier).c_str());
        return _placeAborted(entry, specifier, REASON_FIND_FILE_ERROR_);
    }
    if (!manager_->isCopyInRecursive()) {
        if (parent_ != nullptr) {
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "perform_child_dir skipped [no_recursive_in_child] (%s).", p);
            return PERF_NEXT_;
        }
        if (_isDirectory() &&
            !(LuzoFile::endsWithSeparator(findBase_->getPath()) && properties.isSyncExDirsNoRecursive())) {
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "perform_child_dir skipped [no_recursive_on_src] (%s).", p);
            return PERF_NEXT_;
        }
    }
    if (manager_->isSyncExRsyncCompatible() && manager_->keepsTransferInOneFileSystem() && !_liesOnBaseDevice(entry)) {
        if (!(manager_->createsBoundaryDirectoriesAroundOneFileSystem() && _liesOnBaseDevice(*findBase_))) {
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "perform_child_dir skipped [out_of_file_system] (%s).", p);
            return PERF_NEXT_;
        }
    }
    if (manager_->getNoDeadSymbolicLink() && entry.isDeadSymlink()) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "perform_child_dir skipped [dead_symlink] (%s).", p);
        return PERF_NEXT_;
    }
    if (manager_->isNoCopyDirectoryStartInDot() && !currentEntryName_.empty() && currentEntryName_[0] == DOT_) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "perform_child_dir skipped [fname_start_with_dot] (%s).", p);
        return PERF_NEXT_;
    }
    const bool syncEx = manager_->isSyncEx();
    const bool regexPasses = manager_->isAnyDirs() || _regexMatches();
    if (_requiresToPerformAsSymlink(entry, true, ownEntry)) {
        if (syncEx && !properties.isSyncExMakeDirlinks()) {
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "perform_child_dir skipped [no_make_dirlinks] (%s).", p);
            return _skipNonRegular(entry, specifier, true);
        }
        if (syncEx && properties.isSyncExSafeLinks() && !_isSafeSymlink(&entry) &&
            _skipsUnsafeLink(entry, specifier)) {
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "perform_child_dir skipped [unsafe_link] (%s).", p);
            return PERF_NEXT_;
        }
        if (!regexPasses) {
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "perform_child_dir skipped [regex_not_matched] (%s).", p);
            return PERF_NEXT_;
        }
        if (_isRejectedByFilter(specifier, true)) {
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "perform_child_dir skipped [rejected_by_filter] (%s).", p);
            return PERF_NEXT_;
        }
        std::string target;
        try {
            target = _linkTargetOf(entry);
        } catch (const lr::LuzoException& e) {
            throw KivdException(CLAZZ, __LINE__, &e, 0);
        }
        const uint8_t code = _offer(entry, specifier, target,
                                    {.pathSpecifier = pathSpecifier, .relativeSpecifier = relativeSpecifier,
                                     .directory = true, .link = true, .includes = includes});
        if (code == PERF_NEXT_) {
            entriesOffered_++;
        }
        return code;
    }
    if (!manager_->isCopyHidden() && entry.isHidden()) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "perform_child_dir skipped [hidden_file] (%s).", p);
        return PERF_NEXT_;
    }
    if (!regexPasses) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "perform_child_dir skipped [regex_not_matched] (%s).", p);
        return PERF_NEXT_;
    }
    if (_isRejectedByFilter(specifier, true)) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "perform_child_dir skipped [rejected_by_filter] (%s).", p);
        return PERF_NEXT_;
    }
    if (!manager_->carriesText(specifier)) {
        // Not entered: every name below it would be refused one by one.
        return _refuseName(entry, specifier, true);
    }
    if (!_claim(specifier, true)) {
        return PERF_NEXT_;
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "perform_child_dir dir found_at %s (%s)", p, specifier.c_str());
    entriesOffered_++;
    return PERF_NEW_CTX_;
}

uint8_t KivdtiFileFinderContext::_performEmptyDirectory(KivFile& entry, const std::string& specifier,
                                                        bool pathSpecifier, bool relativeSpecifier, bool includes) {
    const std::string path = entry.getPath();
    const char* p = path.c_str();
    if (manager_->isSyncExRsyncCompatible() && manager_->keepsTransferInOneFileSystem() && !_liesOnBaseDevice(entry)) {
        const KivFile* holder = parent_ != nullptr ? parent_->findBase_.get() : oneFileSystemBase_.get();
        const bool holderOnBase = holder == nullptr || _liesOnBaseDevice(*holder);
        if (!(manager_->createsBoundaryDirectoriesAroundOneFileSystem() && holderOnBase)) {
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "perform_empty_dir skipped [out_of_file_system] (%s).", p);
            return PERF_NEXT_;
        }
    }
    // -m prunes the source's empty directories, never the top of the transfer: a source given
    // with its trailing separator, whose own name is not sent.
    if (manager_->isNoCopyEmptyDirectory() && !(parent_ == nullptr && !includes)) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "perform_empty_dir skipped [no_copy_empty_dir] (%s).", p);
        return PERF_NEXT_;
    }
    if (_isRejectedByFilter(specifier, true)) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "perform_empty_dir skipped [rejected_by_filter] (%s).", p);
        return PERF_NEXT_;
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "perform_empty_dir empty_dir found_at %s (%s, r=%s)", p,
                  currentEntryName_.c_str(), specifier.c_str());
    const uint8_t code = _offer(entry, specifier, std::string(),
                                {.pathSpecifier = pathSpecifier, .relativeSpecifier = relativeSpecifier,
                                 .directory = true, .includes = includes});
    if (code == PERF_NEXT_) {
        entriesOffered_++;
    }
    return code;
}

bool KivdtiFileFinderContext::_requiresToPerformAsSymlink(const KivFile& entry, bool directory, bool ownEntry) const {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "require_to_perform_as_symlink (%s dir=%d) ...", entry.getPath().c_str(),
                  directory ? 1 : 0);
    bool result = false;
    if (directory ? manager_->isFollowSymbolicLink()
                  : (manager_->isCopySymbolicLink() ||
                     (ownEntry && parent_ == nullptr && !manager_->isSyncEx() && manager_->isDereferenceSource()))) {
        result = false;
    } else if (entry.isSymlink()) {
        result = !(manager_->isSyncEx() && manager_->getProperties().isSyncExCopyUnsafeLinks() &&
                   !_isSafeSymlink(&entry));
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, result ? "require_to_perform_as_symlink done (1)."
                                             : "require_to_perform_as_symlink done (0).");
    return result;
}

bool KivdtiFileFinderContext::_hasKivSpecificFileName(const KivFile& entry) {
    const std::string name = entry.getName();
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "has_kiv_specific_file_name %s ...", name.c_str());
    const bool result = LuzoFile::compareNames(name, ".kiv.out") || LuzoFile::compareNames(name, ".kiv.in") ||
                        LuzoFile::compareNames(name, ".kiv.diag") || LuzoFile::nameStartsWith(name, ".kiv.statistics.");
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "has_kiv_specific_file_name done (result=%d).", result ? 1 : 0);
    return result;
}

bool KivdtiFileFinderContext::_isWrittenByThisRun(KivFile& entry) {
    // A link the walk follows is judged by the file it copies.
    struct stat status {};
    if (!entry.heldStatus(manager_->isFollowSymbolicLink(), status)) {
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        return false;
    }
    if (!runFilesRead_) {
        runFilesRead_ = true;
        // Listed again when more were found than there was room for: one may open meanwhile.
        for (size_t room = 8;; room *= 2) {
            runFiles_.resize(room);
            const size_t found = LUZOFileAppenderListWrittenFiles(runFiles_.data(), runFiles_.size());
            if (found <= room) {
                runFiles_.resize(found);
                break;
            }
        }
    }
    return std::any_of(runFiles_.begin(), runFiles_.end(), [&status](const LUZOFileIdentity& file) {
        return file.device == status.st_dev && file.inode == status.st_ino;
    });
}

bool KivdtiFileFinderContext::_isRejectedByFilter(const std::string& specifier, bool directory) const {
    return manager_->getProperties().getSyncExFileFilterList().rejects(
        specifier, directory, ::_kiv::driver::transfer::filter::KivdTransferFileFilter::OP_SOURCE_LISTING_);
}

bool KivdtiFileFinderContext::_isExcludedOnReceipt(const std::string& specifier, bool directory) const {
    return manager_->getProperties().getSyncExFileFilterList().rejects(
        specifier, directory, ::_kiv::driver::transfer::filter::KivdTransferFileFilter::OP_DESTINATION_FILE_RESPONDING_);
}

KivdtiFile* KivdtiFileFinderContext::_createFile(KivFile& file, const std::string& specifier,
                                                 const std::string& linkTarget, const EntryKind& kind) {
    const unsigned int sequence = manager_->nextSequence();
    // The listing's entry is done with once its file is made: the file takes its path over
    // instead of a copy. The find base and the implied directories stay the context's.
    const bool takeFile = &file == currentEntry_.get();
    try {
        return KivdtiFile::createInstance(&file, sequence, specifier, linkTarget, kind.pathSpecifier,
                                          kind.relativeSpecifier, kind.directory, kind.link, kind.device, kind.special,
                                          sourceIndex_, kind.directoryEnter, kind.directoryExit, kind.includes,
                                          takeFile);
    } catch (const lr::LuzoException& e) {
        throw KivdException(CLAZZ, __LINE__, &e, 0);
    }
}

uint8_t KivdtiFileFinderContext::_offer(KivFile& entry, const std::string& specifier, const std::string& linkTarget,
                                        const EntryKind& kind) {
    if (!manager_->carriesText(specifier) || !manager_->carriesText(linkTarget)) {
        return _refuseName(entry, specifier, kind.directory);
    }
    if (!_claim(specifier, kind.directory && !kind.link)) {
        return PERF_NEXT_;
    }
    KivdtiFile* file = _createFile(entry, specifier, linkTarget, kind);
    if (manager_->hasOutputRecordFinder()) {
        std::unique_ptr<::_kiv::driver::transfer::KivdtOutputRecord> record;
        try {
            record.reset(manager_->findOutputRecord(file->getPath(), sourceIndex_));
        } catch (...) {
            file->release();
            throw;
        }
        if (record) {
            if (record->hasResult("OK")) {
                // Completed by the previous run: reported, not sent; the manager takes the entry.
                manager_->notifyFileCompleted(file, 1, record.get());
                return PERF_NEXT_;
            }
            if (record->hasResult("NG") || record->hasResult("SW") || record->hasResult("ST")) {
                file->setResumeRequest(record->hasResult("ST"));
                _LUZOLogDebug(CLAZZ, 0, __LINE__, "offer_file NG/SW/ST %s, resume_request=%d",
                              file->getPath().c_str(), file->isResumeRequest() ? 1 : 0);
            } else {
                _LUZOLogDebug(CLAZZ, 0, __LINE__, "offer_file ---- %s", file->getPath().c_str());
            }
        }
    }
    for (KivdtiFileFinderContext* context = this; context != nullptr && context->pendingDirectory_ != nullptr;
         context = context->parent_) {
        file->addDirectory(context->pendingDirectory_.release());
    }
    return _place(file);
}

// A link left out for want of --links is reported as skipped, so the run names it as rsync
// does, unless the name rules leave it out anyway.
uint8_t KivdtiFileFinderContext::_skipNonRegular(KivFile& entry, const std::string& specifier, bool directory) {
    if (!manager_->isSyncExRsyncCompatible() || !_regexMatches() || _isRejectedByFilter(specifier, directory)) {
        return PERF_NEXT_;
    }
    return _placeAborted(entry, specifier, REASON_DEVICE_EXCLUDED_);
}

bool KivdtiFileFinderContext::_claim(const std::string& specifier, bool directory) {
    if (numberOfSources_ < 2) {
        return true;
    }
    std::string name = specifier;
    while (name.rfind("./", 0) == 0) {
        name.erase(0, 2);
    }
    while (!name.empty() && name.back() == '/') {
        name.pop_back();
    }
    if (name == ".") {
        name.clear();
    }
    if (manager_->claimDestinationName(name, sourceIndex_, directory)) {
        return true;
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "offer_file skipped [name_of_an_earlier_source] (%s).", specifier.c_str());
    return false;
}

// Sent under another name the file would be written there: the peer learns of it only under its
// escaped name, and only as a failure.
uint8_t KivdtiFileFinderContext::_refuseName(KivFile& entry, const std::string& specifier, bool directory) {
    const std::string shown = KivdUtility::escaped(specifier);
    // What the receiving side would leave out anyway fails nothing.
    if (_isExcludedOnReceipt(specifier, directory)) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "offer_file skipped [excluded_name_not_carried] (%s).", shown.c_str());
        return PERF_NEXT_;
    }
    _LUZOLogInfo(CLAZZ, 0, __LINE__, "The name of a file cannot be carried in the transfer encoding (%s).",
                 shown.c_str());
    return _placeAborted(entry, specifier, REASON_UNKNOWN_CHARACTER_ENCODING_);
}

// A serving side names a source it cannot send below its current directory, as its client named
// it: where its areas lie is not the client's to learn.
std::string KivdtiFileFinderContext::_nameForPeer(const std::string& spelt) const {
    // The receiving side refuses a name with "." or ".." in it, and would report a missing source
    // spelt "./x" as refused: it gets the name's plain form.
    const std::string path = std::filesystem::path(spelt).lexically_normal().string();
    const std::string& current = manager_->getCurrentDirectory();
    if (manager_->getDocumentRoots() == nullptr || current.empty()) {
        return path;
    }
    const std::string below = current.back() == '/' ? current : current + "/";
    return path.rfind(below, 0) == 0 ? path.substr(below.size()) : path;
}

uint8_t KivdtiFileFinderContext::_placeAborted(KivFile& file, const std::string& specifier, uint16_t reason,
                                               const std::string& cause) {
    // Escaped, a name is ASCII at the latest, which every transfer encoding carries.
    std::string carried = specifier;
    if (!manager_->carriesText(carried)) {
        carried = KivdUtility::escaped(specifier);
    }
    if (!manager_->carriesText(carried)) {
        carried = KivdUtility::escaped(specifier, true);
    }
    KivdtiFile* entry =
        _createFile(file, carried, std::string(), {.pathSpecifier = true});
    entry->setAbortReason(reason);
    if (!cause.empty()) {
        // The line that names the entry says why, where this half prints it.
        ::_kiv::reason::noteFileCause(entry->getSequence(), cause);
    }
    return _place(entry);
}

uint8_t KivdtiFileFinderContext::_place(KivdtiFile* file) {
    pendingForMap_ = nullptr;
    pendingForQueue_ = nullptr;
    bool put = false;
    try {
        put = manager_->putFile(file);
    } catch (...) {
        file->release();
        throw;
    }
    if (!put) {
        pendingForMap_ = file;
        return PERF_PENDING_;
    }
    return _offerToQueue(file, true);
}

uint8_t KivdtiFileFinderContext::_offerToQueue(KivdtiFile* file, bool first) {
    if (waitingQueue_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__, "No waiting queue is bound.");
    }
    // Once queued, the requester may answer and drop the entry before the lines below ran (a
    // local copy answers at once): held until this step is done with it.
    file->retain();
    struct Held {
        KivdtiFile* file;
        ~Held() { file->release(); }
    } held {file};
    if (first) {
        // Told before it is queued: the requester may take the entry all the way to its answer at
        // once, and a "waiting" told after that set it back to its first state, where the answer
        // was refused and the run failed.
        statistics_.updateOnFileOfferedForWaiting(file->getFileSize());
        manager_->notifyFileWaiting(file);
    }
    if (!waitingQueue_->offer(file)) {
        pendingForQueue_ = file;
        return PERF_PENDING_;
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "offer_file pushed %s, path=%s [%s]", file->getSpecifier().c_str(),
                  file->getPath().c_str(), kindsOf(*file).c_str());
    return PERF_NEXT_;
}

bool KivdtiFileFinderContext::_retryPending() {
    if (pendingForMap_ != nullptr) {
        if (!manager_->putFile(pendingForMap_)) {
            return false;
        }
        KivdtiFile* file = pendingForMap_;
        pendingForMap_ = nullptr;
        return _offerToQueue(file, true) == PERF_NEXT_;
    }
    if (pendingForQueue_ != nullptr) {
        KivdtiFile* file = pendingForQueue_;
        pendingForQueue_ = nullptr;
        return _offerToQueue(file, false) == PERF_NEXT_;
    }
    return true;
}

bool KivdtiFileFinderContext::_skipsUnsafeLink(const KivFile& link, const std::string& specifier) const {
    if (manager_->getDocumentRoots() != nullptr) {
        return false;
    }
    const std::string name = specifier.rfind("./", 0) == 0 ? specifier.substr(2) : specifier;
    std::string target;
    try {
        target = link.getSymlinkTargetName();
    } catch (const lr::LuzoException&) {
        // Unreadable now: skipped all the same, named without its target.
    }
    _KIV_RsyncCompatLog(KIV_RSYNC_COMPAT_INFO_SYMSAFE, 0, 0, "ignoring unsafe symlink \"%s\" -> \"%s\"", name.c_str(),
                        target.c_str());
    return true;
}

}  // namespace _kiv::driver::transfer::initiator
