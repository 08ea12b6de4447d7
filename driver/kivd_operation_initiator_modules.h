#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "driver/kivd_errno_reason.h"
#include "driver/kivd_input_file_list.h"
#include "driver/kivd_manager.h"
#include "driver/kivd_operation_file.h"
#include "driver/kivd_utility.h"
#include "driver/kivd_wildcards_filename_filter.h"
#include "driver/kivd_worker.h"
#include "foundation/io/io_exceptions.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "foundation/rt/reasons.h"
#include "protocol/messages/struct/header/kivp_struct_extension_header.h"
#include "protocol/session/records/kivd_document_root.h"
#include "protocol/session/records/kivd_exception.h"
#include "runtime/kiv_file.h"
#include "runtime/log/kiv_log.h"
#include "transport/kivt_clock.h"

namespace _kiv::driver {

// The reason an access check's refusal is reported with.
inline uint16_t kivdOperationRefusalOf(KivdDocumentRoot::DOC_RJT_REASON reason) {
    using Reasons = ::_kiv::proto::msg::_struct::header::KivpStructResetExtensionHeader;
    return reason == KivdDocumentRoot::DOC_RJT_REASON_NOT_INCLUDED ? Reasons::REASON_FILE_OUT_OF_DOC_ROOT
                                                                   : Reasons::REASON_FILE_ACCESS_DENIED;
}

// Asked before anything looks at a path the client named: a path outside every document area
// gets this one refusal whatever lies there, so the answer tells nothing about the place. 0 when
// an area takes it, when none is configured, and for a reject area (whose refusal follows later).
inline uint16_t kivdOperationRefusalOutsideAreas(KivdManager& manager, ::_kiv::_rt::KivFile& file) {
    KivdDocumentRoot::DOC_RJT_REASON reason = KivdDocumentRoot::DOC_RJT_REASON_NONE;
    if (manager.acquire(file, file, reason) || reason != KivdDocumentRoot::DOC_RJT_REASON_NOT_INCLUDED) {
        return 0;
    }
    return kivdOperationRefusalOf(reason);
}

// What lies at an absolute path, for the checks of a serving operation: asked through the parent
// opened beneath the document areas (without areas, by path), never by the path again, so a
// directory swapped for a link to outside shows nothing of what lies there. With follow a symbolic
// link at the path is followed, beneath the areas too: one that leads nowhere is nothing, one that
// leads out of them is seen as the link itself. `status` is what was seen; `error` is the system's
// cause where nothing was, or where a link was followed no further (EXDEV: out of the areas).
struct KivdLook {
    bool exists = false;
    struct stat status {};
    int error = 0;
    bool isDirectory() const { return exists && S_ISDIR(status.st_mode); }
    bool isLink() const { return exists && S_ISLNK(status.st_mode); }
};

inline KivdLook kivdLookBeneath(const KivdDocumentRoots* areas, const std::string& absolutePath, bool follow) {
    KivdLook look;
    // The name itself: a trailing '/' would follow a link there.
    std::string path = absolutePath;
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    const auto nothing = [](int error) {
        KivdLook none;
        none.error = error;
        return none;
    };
    if (areas == nullptr) {
        if (::lstat(path.c_str(), &look.status) != 0) {
            return nothing(errno);
        }
        look.exists = true;
        if (follow && S_ISLNK(look.status.st_mode)) {
            struct stat followed {};
            if (::stat(path.c_str(), &followed) == 0) {
                look.status = followed;
            } else if (errno == ENOENT || errno == ELOOP) {
                return nothing(errno);
            }
        }
        return look;
    }
    for (int links = 0; links < 40; ++links) {
        std::string name;
        const int parent = areas->openParentBeneath(path, name);
        if (parent < 0) {
            // Out of the areas through a link followed: only the link itself was seen.
            look.error = errno;
            return look;
        }
        struct stat status {};
        char target[PATH_MAX];
        ssize_t length = -1;
        const bool found = ::fstatat(parent, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
        int error = errno;
        if (found && follow && S_ISLNK(status.st_mode)) {
            length = ::readlinkat(parent, name.c_str(), target, sizeof(target));
            error = length < 0 ? errno : ENAMETOOLONG;
        }
        ::close(parent);
        if (!found) {
            return nothing(error);
        }
        if (!follow || !S_ISLNK(status.st_mode)) {
            look.exists = true;
            look.status = status;
            return look;
        }
        if (!look.exists) {
            look.exists = true;
            look.status = status;
        }
        if (length <= 0 || static_cast<size_t>(length) >= sizeof(target)) {
            return nothing(error);
        }
        const std::string text(target, static_cast<size_t>(length));
        const size_t slash = path.find_last_of('/');
        path = text[0] == '/' ? text : (slash == std::string::npos ? text : path.substr(0, slash + 1) + text);
    }
    return nothing(ELOOP);
}

// Removes the name at an absolute path, on a serving side in its parent opened beneath the areas.
inline bool kivdRemoveNameBeneath(const KivdDocumentRoots* areas, const std::string& absolutePath) {
    if (areas == nullptr) {
        return ::unlink(absolutePath.c_str()) == 0;
    }
    std::string name;
    const int parent = areas->openParentBeneath(absolutePath, name);
    if (parent < 0) {
        return false;
    }
    const bool removed = ::unlinkat(parent, name.c_str(), 0) == 0;
    ::close(parent);
    return removed;
}

// Whether the session's user may read the directory's names: it is opened for reading beneath
// the areas (without areas, by path), never for search alone; 0, or the system's error.
inline int kivdListingErrorBeneath(const KivdDocumentRoots* areas, const std::string& directory) {
    const int fd = areas != nullptr ? areas->openBeneath(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                                    : ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    ::close(fd);
    return 0;
}

// A directory opened to be listed beneath the areas (without areas, by path), or -1 with errno.
inline int kivdOpenDirectoryBeneath(const KivdDocumentRoots* areas, const std::string& directory) {
    return areas != nullptr ? areas->openDirectoryBeneath(directory)
                            : ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// The names of a directory that the loaded pattern of filter matches, at most `most` of them, read
// through the directory opened beneath the areas (without areas, by path): listed by path, a
// directory swapped for a link to outside would give the names there to the client. None where
// the directory cannot be opened. A name the expression engine gives up on raises the filter's
// LuzoIllegalArgumentException.
inline std::vector<std::string> kivdListMatchesBeneath(const KivdDocumentRoots* areas, const std::string& directory,
                                                       KivdWildcardsFilenameFilter& filter,
                                                       size_t most = std::numeric_limits<size_t>::max()) {
    std::vector<std::string> matches;
    const int fd = kivdOpenDirectoryBeneath(areas, directory);
    if (fd < 0) {
        return matches;
    }
    DIR* listing = ::fdopendir(fd);
    if (listing == nullptr) {
        ::close(fd);
        return matches;
    }
    std::unique_ptr<DIR, int (*)(DIR*)> closing(listing, ::closedir);
    const ::_kiv::_rt::KivFile at(directory);
    while (matches.size() < most) {
        const dirent* entry = ::readdir(listing);
        if (entry == nullptr) {
            break;
        }
        const std::string name = entry->d_name;
        if (name != "." && name != ".." && filter.accept(at, name)) {
            matches.push_back(name);
        }
    }
    return matches;
}

// Whether the serving side may not list a directory (beneath the areas): a pattern there is
// refused rather than walked.
inline bool kivdListingRefused(const KivdDocumentRoots* areas, const std::string& directory) {
    const int fd = kivdOpenDirectoryBeneath(areas, directory);
    if (fd >= 0) {
        // Opened for passing through alone: it may not be read.
        const int flags = ::fcntl(fd, F_GETFL);
        ::close(fd);
        return flags < 0 || (flags & O_ACCMODE) != O_RDONLY || (flags & O_PATH) != 0;
    }
    return errno == EACCES || errno == EPERM;
}

// A failure a module turns into an entry's reason: the messages at INFO from log level 3 on, the
// exception's text at DEBUG below.
inline void kivdOperationLogCaught(const char* clazz, int line, const ::luzo::_rt::LuzoException& e) {
    if (KIVLogGetLevel() > 2) {
        _LUZOLogInfo(clazz, 0, line, "%s", e.getMessages().c_str());
    } else {
        _LUZOLogDebug(clazz, 0, line, "%s", e.what());
    }
}

// Module 1 of the serving half of a single-operation driver: takes the client's sources (the
// wildcards expanded), makes one entry of each and hands it to the requester. The operation
// (Derived) makes the entry (`_createNextFile`), names the file the access checks read
// (`_createReferent`) and says whether a relative source stays relative (`_keepsRelative`); with
// CutsWorkingDirectory a relative source is walked under the working directory and the matches
// of its wildcards are made relative again.
template <class Derived, class Worker, class File, class Source, class Manager, bool CutsWorkingDirectory>
class KivdOperationFileFinder : public Worker {
public:
    void setManager(Manager* manager) {
        kivdSetOnce(manager_, manager, this->_clazz(), __LINE__);
        this->_setManager(manager);
    }
    void setFilesOnWaiting(KivdOperationFileQueue* queue) { kivdSetOnce(waiting_, queue, this->_clazz(), __LINE__); }
    void setup() {
        Manager* manager = _manager();
        auto& properties = const_cast<std::remove_cvref_t<decltype(manager->getProperties())>&>(manager->getProperties());
        properties.resetSourceIterator();
        uint32_t index = 0;
        while (properties.hasNextSource()) {
            std::unique_ptr<Source> source(_setupMakeEntry(properties.nextSource(), index++));
            Source* added = source.get();
            sources_.add(source.release());
            manager->onSourceAdded(*added);
        }
        if (properties.isSourceSupplyFinished()) {
            sources_.finishSupply();
        }
        sources_.resetIterator();
    }
    // A later source; KivdException (thrown by another reason) once the list is closed.
    void notifySource(const std::string& text) {
        if (sources_.isSupplyFinished()) {
            throw KivdException(this->_clazz(), __LINE__, true);
        }
        std::unique_ptr<Source> source(_setupMakeEntry(text, static_cast<uint32_t>(sources_.size())));
        Source* added = source.get();
        sources_.add(source.release());
        _manager()->onSourceAdded(*added);
    }
    void notifySourceFinished() { sources_.finishSupply(); }

protected:
    using Reasons = ::_kiv::proto::msg::_struct::header::KivpStructResetExtensionHeader;

    KivdOperationFileFinder(uint8_t module, const char* clazz, const char* threadName)
        : Worker(module, clazz, threadName) {}

    // The next entry (the caller owns it), or null when no source is left for now.
    File* _createNextEntry() {
        Manager* manager = _manager();
        for (;;) {
            if (wildcardSource_ != nullptr) {
                if (File* entry = _createNextFileFromFilter(); entry != nullptr) {
                    return entry;
                }
            }
            auto* source = static_cast<Source*>(sources_.next());
            if (source == nullptr) {
                return nullptr;
            }
            std::string walked = source->getPath();
            if constexpr (CutsWorkingDirectory) {
                cutPrefix_.clear();
                if (source->isRelative()) {
                    if (manager->getCurrentDirectory().empty()) {
                        throw KivdException(this->_clazz(), __LINE__, true);
                    }
                    cutPrefix_ = manager->getCurrentDirectory();
                    walked = ::_kiv::_rt::KivFile(cutPrefix_, source->getPath()).getPath();
                }
            }
            const std::string name = source->getName();
            if (KivdUtility::hasWildcards(name)) {
                // A directory the areas do not let us read is never listed: the source itself is refused.
                std::unique_ptr<::_kiv::_rt::KivFile> directory;
                if constexpr (CutsWorkingDirectory) {
                    ::_kiv::_rt::KivFile walkedFile {walked};
                    directory.reset(walkedFile.createParent());
                } else {
                    directory.reset(source->createParent());
                }
                // One no system takes is never looked at: its pattern fails alone for its length.
                if (directory != nullptr) {
                    if (const uint16_t tooLong = kivdReasonOfLength(directory->getAbsolutePath()); tooLong != 0) {
                        return _evaluate(source->getSpecifier(), *source, source->getIndex(), tooLong);
                    }
                }
                KivdDocumentRoot::DOC_RJT_REASON reason = KivdDocumentRoot::DOC_RJT_REASON_NONE;
                if (directory != nullptr && !manager->acquireReferPath(*directory, reason)) {
                    return _evaluate(source->getSpecifier(), *source, source->getIndex(),
                                     kivdOperationRefusalOf(reason));
                }
                // One the serving side may not list refuses its pattern alone, before the filter
                // would fail to walk it.
                if (directory != nullptr && kivdListingRefused(manager->getDocumentRoots(), directory->getPath())) {
                    return _evaluate(source->getSpecifier(), *source, source->getIndex(),
                                     Reasons::REASON_FILE_ACCESS_DENIED);
                }
            }
            bool pattern = false;
            try {
                pattern = filter_.loadWildcardsPattern(name, source->getSpecifier(), walked, false);
                if (pattern) {
                    _listMatches(walked);
                }
            } catch (const ::luzo::_rt::LuzoIllegalArgumentException& e) {
                // A pattern that cannot be used, or a name the expression engine gives up on, names
                // no file, as the shell passes such a pattern on as it is: it fails alone, under its
                // own name, and the other sources go on.
                kivdOperationLogCaught(this->_clazz(), __LINE__, e);
                return _evaluate(source->getSpecifier(), *source, source->getIndex(), Reasons::REASON_FILE_NOT_FOUND);
            }
            if (pattern) {
                wildcardSource_ = source;
                wildcardMatched_ = false;
                continue;
            }
            return _evaluate(source->getSpecifier(), *source, source->getIndex());
        }
    }

    // 0, or out of the document root when the referent may not be read or the target not made.
    // A name no system takes is refused for its length before anything looks at it.
    uint16_t _validateOutOfDocumentPoints(::_kiv::_rt::KivFile& file, ::_kiv::_rt::KivFile& target) {
        Manager* manager = _manager();
        std::unique_ptr<::_kiv::_rt::KivFile> referent(_derived()->_createReferent(file, target));
        for (const ::_kiv::_rt::KivFile* named : {referent.get(), &target}) {
            if (const uint16_t refused = kivdReasonOfLength(named->getAbsolutePath()); refused != 0) {
                return refused;
            }
        }
        KivdDocumentRoot::DOC_RJT_REASON reason = KivdDocumentRoot::DOC_RJT_REASON_NONE;
        if (!manager->acquireReferPath(*referent, reason) && reason == KivdDocumentRoot::DOC_RJT_REASON_NOT_INCLUDED) {
            return Reasons::REASON_FILE_OUT_OF_DOC_ROOT;
        }
        reason = KivdDocumentRoot::DOC_RJT_REASON_NONE;
        if (!manager->acquireCreate(target, reason) && reason == KivdDocumentRoot::DOC_RJT_REASON_NOT_INCLUDED) {
            return Reasons::REASON_FILE_OUT_OF_DOC_ROOT;
        }
        return 0;
    }

    Manager* _manager() const { return kivdBound(manager_, this->_clazz(), __LINE__); }

    uint8_t _step() override {
        Manager* manager = _manager();
        if (notPut_) {
            if (!manager->putFile(notPut_.get())) {
                return Worker::STATUS_PAUSED_;
            }
            notOffered_ = notPut_.release();
        }
        if (notOffered_ != nullptr) {
            if (!_offerFileForAccepted(notOffered_)) {
                return Worker::STATUS_PAUSED_;
            }
            notOffered_ = nullptr;
        }
        std::unique_ptr<File> entry(_createNextEntry());
        if (!entry) {
            if (sources_.isSupplyFinished() && !sources_.hasNext() && wildcardSource_ == nullptr) {
                manager->onModuleFinished(this->getModuleNumber(), Worker::STATUS_FINISHED_, this->getState());
                return Worker::STATUS_FINISHED_;
            }
            // The list is still open: idle (with the loop's short pause) rather than spin.
            return Worker::STATUS_IDLE_;
        }
        if (!manager->putFile(entry.get())) {
            notPut_ = std::move(entry);
            return Worker::STATUS_PAUSED_;
        }
        File* put = entry.release();
        if (!_offerFileForAccepted(put)) {
            notOffered_ = put;
            return Worker::STATUS_PAUSED_;
        }
        return Worker::STATUS_DONE_;
    }
    uint8_t _onAborted() override {
        _manager()->onModuleFinished(this->getModuleNumber(), Worker::STATUS_ABORTED_, this->getState());
        return Worker::STATUS_ABORTED_;
    }

private:
    Derived* _derived() { return static_cast<Derived*>(this); }

    // The operation's entry of one file. A file the serving side may not look at (a directory
    // on its way it may not search) is refused alone with the access refusal; the others go on.
    File* _evaluate(const std::string& specifier, ::_kiv::_rt::KivFile& file, uint32_t sourceIndex,
                    uint16_t refusal = 0) {
        try {
            return _derived()->_createNextFile(specifier, file, sourceIndex, refusal);
        } catch (const ::luzo::_rt::LuzoSecurityException& e) {
            if (refusal != 0) {
                throw;
            }
            kivdOperationLogCaught(this->_clazz(), __LINE__, e);
            return _derived()->_createNextFile(specifier, file, sourceIndex, Reasons::REASON_FILE_ACCESS_DENIED);
        }
    }

    Source* _setupMakeEntry(const std::string& text, uint32_t index) {
        Manager* manager = _manager();
        std::string path = text;
        if (!path.empty() && path[0] == '~') {
            path = manager->getHomeDirectory() + path.substr(1);
        }
        ::_kiv::_rt::KivFile file {path};
        if (file.isRelative() && !_derived()->_keepsRelative()) {
            if (manager->getCurrentDirectory().empty()) {
                throw KivdException(this->_clazz(), __LINE__, true);
            }
            path = ::_kiv::_rt::KivFile(manager->getCurrentDirectory(), path).getPath();
        }
        return new Source(path, index, text);
    }

    // The matches of the loaded pattern in the walked path's directory, read beneath the areas.
    void _listMatches(const std::string& walked) {
        matches_.clear();
        nextMatch_ = 0;
        std::unique_ptr<::_kiv::_rt::KivFile> directory(::_kiv::_rt::KivFile(walked).createParent());
        if (directory != nullptr) {
            matchDirectory_ = directory->getPath();
            matches_ = kivdListMatchesBeneath(_manager()->getDocumentRoots(), matchDirectory_, filter_);
        }
    }

    File* _createNextFileFromFilter() {
        std::unique_ptr<::_kiv::_rt::KivFile> match;
        if (nextMatch_ < matches_.size()) {
            match = std::make_unique<::_kiv::_rt::KivFile>(matchDirectory_, matches_[nextMatch_++]);
        }
        if (match == nullptr) {
            Source* source = wildcardSource_;
            wildcardSource_ = nullptr;
            if (filter_.getRefusal() != 0) {
                // A pattern that cannot be used fails alone, under its own name.
                return _derived()->_createNextFile(source->getSpecifier(), *source, source->getIndex(),
                                                   filter_.getRefusal());
            }
            if (wildcardMatched_) {
                return nullptr;
            }
            // A pattern that matches nothing fails as a missing file does, under the pattern's name.
            return _evaluate(source->getSpecifier(), *source, source->getIndex(), Reasons::REASON_FILE_NOT_FOUND);
        }
        // Known before the first match is made into an entry: several matches need a directory.
        if (!wildcardMatched_ && nextMatch_ < matches_.size()) {
            _manager()->noteSeveralTargets();
        }
        wildcardMatched_ = true;
        if constexpr (CutsWorkingDirectory) {
            if (!cutPrefix_.empty()) {
                std::unique_ptr<::_kiv::_rt::KivFile> cut(_cut(*match));
                return _createMatch(filter_.getSpecifier(cut->getName()), *cut);
            }
        }
        return _createMatch(filter_.getSpecifier(match->getName()), *match);
    }

    // A match whose name the transfer encoding cannot carry (asking the client with it would end
    // the session) fails alone, under its escaped name; the other matches go on.
    File* _createMatch(const std::string& specifier, ::_kiv::_rt::KivFile& match) {
        Manager* manager = _manager();
        if (manager->carriesText(specifier)) {
            return _evaluate(specifier, match, wildcardSource_->getIndex());
        }
        const std::string carried = manager->carriedName(specifier);
        _LUZOLogInfo(this->_clazz(), 0, __LINE__, "The name of a file cannot be carried in the transfer encoding (%s).",
                     carried.c_str());
        return _evaluate(carried, match, wildcardSource_->getIndex(), Reasons::REASON_UNKNOWN_ENCODING);
    }

    // The match below the working directory made relative to it (the caller deletes it).
    ::_kiv::_rt::KivFile* _cut(::_kiv::_rt::KivFile& match) {
        const char* clazz = this->_clazz();
        _LUZOLogDebug(clazz, 0, __LINE__, "create_next_file_from_filter cutting work_dir (path=%s, given_work_dir=%s ...",
                      KivdUtility::printable(match.getPath()).c_str(), KivdUtility::printable(cutPrefix_).c_str());
        std::string path = match.getPath();
        if (path.compare(0, cutPrefix_.size(), cutPrefix_) != 0) {
            throw KivdException(clazz, __LINE__, "Unexpected path was found from a wildcard path.", 0);
        }
        path.erase(0, cutPrefix_.size());
        if (!path.empty() && path[0] == '/') {
            path.erase(0, 1);
        }
        _LUZOLogDebug(clazz, 0, __LINE__, "create_next_file_from_filter work_dir cut (%s).",
                      KivdUtility::printable(path).c_str());
        auto cut = std::make_unique<::_kiv::_rt::KivFile>(path);
        if (path.empty() || !cut->isRelative()) {
            throw KivdException(clazz, __LINE__, "Unexpected path was created from a wildcard path (not relative).", 0);
        }
        return cut.release();
    }

    bool _offerFileForAccepted(File* entry) {
        if (waiting_ == nullptr) {
            throw ::luzo::_rt::LuzoIllegalStateException(this->_clazz(), __LINE__);
        }
        std::lock_guard<std::mutex> lock(waiting_->getMutex());
        if (!waiting_->offerInLock(entry)) {
            return false;
        }
        _manager()->notifyFileWaiting(entry);
        return true;
    }

    KivdInputFileList sources_;
    KivdWildcardsFilenameFilter filter_;
    Source* wildcardSource_ = nullptr;
    // The matches of the pattern being walked, and the next one to take.
    std::string matchDirectory_;
    std::vector<std::string> matches_;
    size_t nextMatch_ = 0;
    // Whether the pattern being walked has matched an entry yet.
    bool wildcardMatched_ = false;
    std::string cutPrefix_;
    Manager* manager_ = nullptr;
    KivdOperationFileQueue* waiting_ = nullptr;
    std::unique_ptr<File> notPut_;
    File* notOffered_ = nullptr;
};

// Module 2 of the serving half: one confirm request per entry and, once the performer (module 3)
// is done with it, one notify request, and the client's answers. `State` is the module state
// of the two exchanges; `Adapter` the serving session adapter.
template <class Worker, class State, class File, class Manager, class Adapter>
class KivdOperationFileRequester : public Worker {
public:
    void setSessionInitiator(Adapter* adapter) { kivdSetOnce(adapter_, adapter, this->_clazz(), __LINE__); }
    void setManager(Manager* manager) {
        kivdSetOnce(manager_, manager, this->_clazz(), __LINE__);
        this->_setManager(manager);
    }
    void setFinderState(KivdModuleState* state) { kivdSetOnce(finderState_, state, this->_clazz(), __LINE__); }
    KivdOperationFileQueue& getFilesOnWaiting() { return waiting_; }
    KivdOperationFileQueue& getFilesOnAccepted() { return accepted_; }
    State& getStateConfirming() { return confirming_; }
    State& getStateNotifying() { return notifying_; }
    // Defined below, instantiated by each operation where its adapter is complete.
    void setup();
    // KivdException (reason 0) for a sequence in neither exchange.
    void notifyFileResponse(uint32_t sequence, uint16_t reason) {
        const char* clazz = this->_clazz();
        Manager* manager = _manager();
        if (auto* entry = static_cast<File*>(confirmation_.get(sequence)); entry != nullptr) {
            if (reason == 0) {
                {
                    std::unique_lock<std::mutex> lock(accepted_.getMutex());
                    manager->notifyFileAccepted(entry);
                    while (!accepted_.offerInLock(entry)) {
                        _throwWhenAborting();
                        ::_kiv::transport::KivtTimeSource::current().waitFor(accepted_.getCond(), lock,
                                                                             WAIT_MICROSECONDS_);
                    }
                }
                // Left by sequence only: the performer may already be done with the entry.
                confirmation_.remove(sequence);
                return;
            }
            confirmation_.remove(sequence);
            if (reason == Reasons::REASON_FILE_REQQ_FULL) {
                // The client could not hold the entry: it ends here so that the requester can finish.
                _LUZOLogInfo(clazz, 0, __LINE__, "File fail to request (%u).", sequence);
                manager->notifyFileRejected(entry, reason);
                return;
            }
            manager->notifyFileRejected(entry, reason);
            if (reason::isFailure(reason) && reason != Reasons::REASON_FILE_ALREADY_EXISTS) {
                manager->abort(reason);
            }
            return;
        }
        if (auto* entry = static_cast<File*>(notification_.get(sequence)); entry != nullptr) {
            notification_.remove(sequence);
            if (reason == 0) {
                manager->notifyFileCompleted(entry);
                return;
            }
            if (reason == Reasons::REASON_FILE_REQQ_FULL) {
                _LUZOLogInfo(clazz, 0, __LINE__, "File fail to request (%u).", sequence);
                manager->notifyFileRejected(entry, reason);
                return;
            }
            manager->notifyFileRejected(entry, reason);
            if (reason::isFailure(reason)) {
                manager->abort(reason);
            }
            return;
        }
        _LUZOLogErr(clazz, 0, __LINE__, "Notifying a response of file was failed (%u, %u).", sequence,
                    static_cast<unsigned>(reason));
        throw KivdException(clazz, __LINE__, 0);
    }
    void notifyBlockSize(uint32_t size) {
        const char* clazz = this->_clazz();
        const uint32_t saved = blockSize_.load();
        if (saved == size) {
            _LUZOLogDebug(clazz, 0, __LINE__, "notify_block_size skipped [same_block_size] (saved=%u, given=%u).", saved,
                          size);
            return;
        }
        if (blockSizeNew_.load()) {
            _LUZOLogDebug(clazz, 0, __LINE__, "notify_block_size already_notified (saved=%u, given=%u).", saved, size);
        }
        blockSize_.store(size);
        blockSizeNew_.store(true);
    }

protected:
    using Reasons = ::_kiv::proto::msg::_struct::header::KivpStructResetExtensionHeader;
    static constexpr long long WAIT_MICROSECONDS_ = 16000;

    KivdOperationFileRequester(uint8_t module, const char* clazz, const char* threadName)
        : Worker(module, clazz, threadName) {
        constexpr size_t unbounded = std::numeric_limits<size_t>::max();
        waiting_.setCapacity(unbounded);
        confirmation_.setCapacity(unbounded);
        accepted_.setCapacity(unbounded);
        performed_.setCapacity(unbounded);
        notification_.setCapacity(unbounded);
    }

    // The queue of entries the performer is done with, and the performer's state.
    KivdOperationFileQueue& _getFilesOnPerformed() { return performed_; }
    void _setPerformerState(KivdModuleState* state) { kivdSetOnce(performerState_, state, this->_clazz(), __LINE__); }

    uint8_t _step() override;
    uint8_t _onAborted() override;
    void _onFirstStep() override {
        if (confirming_.isWaiting()) {
            confirming_.notifyState(KivdModuleState::PERFORMING);
        }
        if (notifying_.isWaiting()) {
            notifying_.notifyState(KivdModuleState::PERFORMING);
        }
    }

private:
    Adapter* _adapter() const { return kivdBound(adapter_, this->_clazz(), __LINE__); }
    Manager* _manager() const { return kivdBound(manager_, this->_clazz(), __LINE__); }
    void _throwWhenAborting() const {
        if (this->_hasAbort()) {
            throw KivdException(this->_clazz(), __LINE__, true);
        }
    }
    void _putInto(KivdOperationFileMap& map, File* entry) {
        KivdOperationFile* previous = nullptr;
        while (!map.put(entry->getSequence(), entry, &previous)) {
            _throwWhenAborting();
            map.waitForPut(WAIT_MICROSECONDS_);
        }
    }
    void _offerConfirm(File* entry, uint16_t reason);
    void _offerNotify(File* entry, uint16_t reason);
    void _confirm(File* entry) {
        Manager* manager = _manager();
        if (entry->getAbortReason() != 0) {
            _offerConfirm(entry, entry->getAbortReason());
            manager->notifyFileRejected(entry, entry->getAbortReason());
            return;
        }
        _putInto(confirmation_, entry);
        manager->notifyFileConfirming(entry);
        // Once offered, the answer may move the entry on at any time: it is not touched again here.
        _offerConfirm(entry, 0);
    }
    void _notify(File* entry) {
        _putInto(notification_, entry);
        _manager()->notifyFileNotifying(entry);
        _offerNotify(entry, 0);
    }

    State confirming_;
    State notifying_;
    KivdOperationFileQueue waiting_;
    KivdOperationFileMap confirmation_;
    KivdOperationFileQueue accepted_;
    KivdOperationFileQueue performed_;
    KivdOperationFileMap notification_;
    Adapter* adapter_ = nullptr;
    Manager* manager_ = nullptr;
    KivdModuleState* finderState_ = nullptr;
    KivdModuleState* performerState_ = nullptr;
    std::atomic<uint32_t> blockSize_ {0};
    std::atomic<bool> blockSizeNew_ {false};
};

template <class Worker, class State, class File, class Manager, class Adapter>
void KivdOperationFileRequester<Worker, State, File, Manager, Adapter>::setup() {
    Manager* manager = _manager();
    _adapter()->setMaximumNumberOfFileRequests(manager->getMaximumNumberOfFileRequestsOnce());
    _adapter()->requestHeaderBlockSizeSetup(manager->getInitialHeaderBlockSize(),
                                            manager->getMaximumHeaderBlockSize());
}

template <class Worker, class State, class File, class Manager, class Adapter>
uint8_t KivdOperationFileRequester<Worker, State, File, Manager, Adapter>::_step() {
    Adapter* adapter = _adapter();
    Manager* manager = _manager();
    bool worked = false;
    if (auto* entry = static_cast<File*>(waiting_.poll()); entry != nullptr) {
        _confirm(entry);
        worked = true;
    } else if (finderState_ != nullptr && finderState_->isFinished()) {
        adapter->flushFileRequestsToConfirm();
        if (waiting_.size() == 0 && confirmation_.size() == 0 && !confirming_.isFinished()) {
            confirming_.finish();
        }
    }
    if (auto* entry = static_cast<File*>(performed_.poll()); entry != nullptr) {
        _notify(entry);
        worked = true;
    } else if (performerState_ != nullptr && performerState_->isFinished()) {
        adapter->flushFileRequestsToNotify();
        if (performed_.size() == 0 && notification_.size() == 0 && !notifying_.isFinished()) {
            notifying_.finish();
        }
    }
    if (!worked) {
        const bool othersFinished = finderState_ != nullptr && finderState_->isFinished() &&
                                    performerState_ != nullptr && performerState_->isFinished();
        if (othersFinished && waiting_.size() == 0 && confirmation_.size() == 0 && accepted_.size() == 0 &&
            performed_.size() == 0 && notification_.size() == 0) {
            if (manager->supportsOperationModuleControl()) {
                adapter->shutdownFileRequests(true);
            }
            manager->onModuleFinished(this->getModuleNumber(), Worker::STATUS_FINISHED_, this->getState());
            if (!manager->supportsOperationModuleControl()) {
                adapter->noFurtherRequests();
            }
            return Worker::STATUS_FINISHED_;
        }
        adapter->flushFileRequestsToConfirm();
        adapter->flushFileRequestsToNotify();
        return Worker::STATUS_IDLE_;
    }
    if (blockSizeNew_.exchange(false)) {
        adapter->requestHeaderBlockSizeUsing(blockSize_.load());
    }
    return Worker::STATUS_DONE_;
}

template <class Worker, class State, class File, class Manager, class Adapter>
uint8_t KivdOperationFileRequester<Worker, State, File, Manager, Adapter>::_onAborted() {
    Manager* manager = _manager();
    Adapter* adapter = _adapter();
    if (manager->supportsOperationModuleControl()) {
        adapter->shutdownFileRequests(false);
    }
    manager->onModuleFinished(this->getModuleNumber(), Worker::STATUS_ABORTED_, this->getState());
    if (!manager->supportsOperationModuleControl()) {
        adapter->noFurtherRequests();
    }
    return Worker::STATUS_ABORTED_;
}

template <class Worker, class State, class File, class Manager, class Adapter>
void KivdOperationFileRequester<Worker, State, File, Manager, Adapter>::_offerConfirm(File* entry, uint16_t reason) {
    Adapter* adapter = _adapter();
    while (!adapter->requestFileToConfirm(*entry, reason)) {
        _throwWhenAborting();
        adapter->waitForRequestFileToConfirm(WAIT_MICROSECONDS_);
    }
}

template <class Worker, class State, class File, class Manager, class Adapter>
void KivdOperationFileRequester<Worker, State, File, Manager, Adapter>::_offerNotify(File* entry, uint16_t reason) {
    Adapter* adapter = _adapter();
    while (!adapter->requestFileToNotify(*entry, reason)) {
        _throwWhenAborting();
        adapter->waitForRequestFileToNotify(WAIT_MICROSECONDS_);
    }
}


// Module 3 of the serving half: performs the operation on each accepted entry; the entry then
// goes on to the notify exchange or is rejected. The operation (Derived) performs one entry
// (`_performFile`, which it may run through `_performCaught`).
template <class Derived, class Worker, class File, class Manager, class Adapter>
class KivdOperationFilePerformer : public Worker {
public:
    void setSessionInitiator(Adapter* adapter) { kivdSetOnce(adapter_, adapter, this->_clazz(), __LINE__); }
    void setManager(Manager* manager) {
        kivdSetOnce(manager_, manager, this->_clazz(), __LINE__);
        this->_setManager(manager);
    }
    void setFileQueueOnAccepted(KivdOperationFileQueue* queue) {
        kivdSetOnce(accepted_, queue, this->_clazz(), __LINE__);
    }
    void setRequesterStateConfirming(KivdModuleState* state) {
        kivdSetOnce(confirming_, state, this->_clazz(), __LINE__);
    }
    void setup() {}

protected:
    using Reasons = ::_kiv::proto::msg::_struct::header::KivpStructResetExtensionHeader;
    static constexpr long long WAIT_MICROSECONDS_ = 16000;
    static constexpr uint16_t REASON_NOT_PERMITTED_OPERATION_ = ::_kiv::reason::OPERATION_NOT_PERMITTED;

    KivdOperationFilePerformer(uint8_t module, const char* clazz, const char* threadName)
        : Worker(module, clazz, threadName) {}

    void _setFileQueueOnPerformed(KivdOperationFileQueue* queue) {
        kivdSetOnce(performed_, queue, this->_clazz(), __LINE__);
    }
    Adapter* _adapter() const { return kivdBound(adapter_, this->_clazz(), __LINE__); }
    Manager* _manager() const { return kivdBound(manager_, this->_clazz(), __LINE__); }

    uint8_t _step() override {
        if (accepted_ == nullptr || confirming_ == nullptr) {
            throw ::luzo::_rt::LuzoIllegalStateException(this->_clazz(), __LINE__);
        }
        if (auto* entry = static_cast<File*>(accepted_->poll()); entry != nullptr) {
            static_cast<Derived*>(this)->_performFile(entry);
            return Worker::STATUS_DONE_;
        }
        if (confirming_->isFinished() && accepted_->size() == 0) {
            _manager()->onModuleFinished(this->getModuleNumber(), Worker::STATUS_FINISHED_, this->getState());
            return Worker::STATUS_FINISHED_;
        }
        // Answers may still come, after a user's prompt: idle with the loop's short pause rather than spin.
        return Worker::STATUS_IDLE_;
    }
    uint8_t _onAborted() override {
        _manager()->onModuleFinished(this->getModuleNumber(), Worker::STATUS_ABORTED_, this->getState());
        return Worker::STATUS_ABORTED_;
    }

    // Runs the step and turns a failure into the entry's reason (an abort is passed on); a
    // non-zero reason rejects the entry.
    template <class Perform>
    void _performCaught(File* entry, Perform perform) {
        namespace lr = ::luzo::_rt;
        const char* clazz = this->_clazz();
        uint16_t reason = 0;
        try {
            reason = perform();
        } catch (const KivdException& e) {
            if (e.isThrownByAnotherReason()) {
                throw;
            }
            kivdOperationLogCaught(clazz, __LINE__, e);
            reason = Reasons::REASON_INTERNAL_ERROR;
        } catch (const ::luzo::io::LuzoFileNotFoundException& e) {
            kivdOperationLogCaught(clazz, __LINE__, e);
            reason = Reasons::REASON_FILE_NOT_FOUND;
        } catch (const lr::LuzoSecurityException& e) {
            kivdOperationLogCaught(clazz, __LINE__, e);
            reason = Reasons::REASON_FILE_ACCESS_DENIED;
        } catch (const lr::LuzoUnpermittedOperationException& e) {
            kivdOperationLogCaught(clazz, __LINE__, e);
            reason = REASON_NOT_PERMITTED_OPERATION_;
        } catch (const lr::LuzoException& e) {
            kivdOperationLogCaught(clazz, __LINE__, e);
            reason = Reasons::REASON_INTERNAL_ERROR;
        }
        if (reason != 0) {
            _handlePerformingAbort(entry, reason);
        }
    }

    // LuzoIllegalStateException before the queue of performed entries is set.
    void _checkPerformedQueue() const {
        if (performed_ == nullptr) {
            throw ::luzo::_rt::LuzoIllegalStateException(this->_clazz(), __LINE__);
        }
    }
    // Hands the performed entry on to the notify exchange; `notify` tells the manager, in the
    // queue's lock.
    template <class Notify>
    void _offerPerformed(File* entry, Notify notify) {
        std::unique_lock<std::mutex> lock(performed_->getMutex());
        notify();
        while (!performed_->offerInLock(entry)) {
            if (this->_hasAbort()) {
                throw KivdException(this->_clazz(), __LINE__, true);
            }
            ::_kiv::transport::KivtTimeSource::current().waitFor(performed_->getCond(), lock, WAIT_MICROSECONDS_);
        }
    }
    // Defined below, instantiated by each operation where its adapter is complete.
    void _handlePerformingAbort(File* entry, uint16_t reason);

private:
    Adapter* adapter_ = nullptr;
    Manager* manager_ = nullptr;
    KivdOperationFileQueue* accepted_ = nullptr;
    KivdOperationFileQueue* performed_ = nullptr;
    KivdModuleState* confirming_ = nullptr;
};

template <class Derived, class Worker, class File, class Manager, class Adapter>
void KivdOperationFilePerformer<Derived, Worker, File, Manager, Adapter>::_handlePerformingAbort(File* entry,
                                                                                               uint16_t reason) {
    Adapter* adapter = _adapter();
    while (!adapter->requestFileToNotify(*entry, reason)) {
        if (this->_hasAbort()) {
            throw KivdException(this->_clazz(), __LINE__, true);
        }
        adapter->waitForRequestFileToNotify(WAIT_MICROSECONDS_);
    }
    _manager()->notifyFileRejected(entry, reason);
}

}  // namespace _kiv::driver
