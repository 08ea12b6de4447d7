#include "transfer/responder/kivdtr_file_finder.h"

#include <sys/stat.h>

#include <new>

#include "driver/kivd_utility.h"
#include "foundation/io/io_exceptions.h"
#include "foundation/io/luzo_file.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/session/records/kivd_document_root.h"
#include "protocol/session/records/kivd_exception.h"
#include "runtime/log/kiv_log.h"
#include "transfer/kivdt_read_failure.h"
#include "transfer/responder/kivdtr_destination.h"
#include "transfer/responder/kivdtr_destination_tree.h"
#include "transfer/responder/kivdtr_manager.h"
#include "transfer/responder/kivdtr_properties.h"
#include "transfer/responder/kivdtr_sync_file.h"

namespace _kiv::driver::transfer::responder {

namespace lr = ::luzo::_rt;
using ::_kiv::_rt::KivFile;
using ::_kiv::driver::KivdDocumentRoot;
using ::_kiv::driver::KivdException;
using ::_kiv::driver::KivdModuleState;

KivdtrFileFinderContext::KivdtrFileFinderContext(KivdtrManager* manager,
                                                 ::_kiv::driver::KivdOperationFileQueue* queue,
                                                 const KivdtrDestination* destination)
    : manager_(manager), queue_(queue) {
    if (manager == nullptr || queue == nullptr || destination == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    try {
        if (destination->isDirectory(false) || destination->isFile(false)) {
            findBase_.reset(destination->createClone());
        } else {
            findBase_.reset(destination->createParent());
            if (findBase_ == nullptr) {
                throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__);
            }
            const std::string name = destination->getName();
            const std::string expression =
                manager->isUseRegularExpression() ? name : ::_kiv::driver::KivdUtility::makeRegexAsWildcard(name);
            pattern_ = ::_kiv::driver::KivdUtility::compileRegex(expression, CLAZZ, __LINE__);
        }
    } catch (const lr::LuzoException& e) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, &e);
    }
    if (manager->keepsTransferInOneFileSystem()) {
        device_.reset(findBase_->createClone());
    }
    identifier_ = "./";
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "construct find_at %s", findBase_->getPath().c_str());
}

KivdtrFileFinderContext::KivdtrFileFinderContext(KivdtrManager* manager,
                                                 ::_kiv::driver::KivdOperationFileQueue* queue,
                                                 KivdtrFileFinderContext* parent)
    : manager_(manager), queue_(queue), parent_(parent) {
    if (manager == nullptr || queue == nullptr || parent == nullptr || parent->findBase_ == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    const std::string parentPath = ::luzo::io::LuzoFile::withoutTrailingSeparators(parent->findBase_->getPath());
    findBase_.reset(KivFile::createInstance(parentPath + "/" + parent->childName_));
    device_ = parent->device_;
    pattern_ = parent->pattern_;
    identifier_ = parent->identifier_ + parent->childName_ + "/";
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "construct find_at %s (%s)", findBase_->getPath().c_str(), identifier_.c_str());
}

KivdtrFileFinderContext::~KivdtrFileFinderContext() {
    if (findBase_ != nullptr && iterating_) {
        try {
            findBase_->abortDirectoryIterator();
        } catch (const lr::LuzoException&) {
        }
    }
    // An entry registered but not queued belongs to the manager's map, which releases it.
}

bool KivdtrFileFinderContext::_offDevice(const KivFile& entry) const {
    return device_ != nullptr && manager_->isSyncExRsyncCompatible() && !entry.residesInDeviceOf(*device_, true);
}

bool KivdtrFileFinderContext::_matches(const std::string& name) const {
    return pattern_ == nullptr || boost::regex_match(name, *pattern_);
}

uint8_t KivdtrFileFinderContext::perform() {
    if (toRegister_ != nullptr) {
        if (!manager_->putSyncFile(toRegister_.get())) {
            return RETRY_;
        }
        return _queue(toRegister_.release());
    }
    if (toQueue_ != nullptr) {
        return _offerFileForWaiting();
    }
    // A link does not count as a directory: it is offered as itself. The destination itself is
    // the exception: named by a link to a directory it is that directory, written into and walked.
    // Asked at the first step only: every later step of the directory would ask the file system twice.
    if (!kindKnown_) {
        walked_ = parent_ == nullptr ? findBase_->isDirectory(false)
                                     : findBase_->isDirectory(true) && !findBase_->isSymlink();
        kindKnown_ = true;
    }
    if (walked_) {
        if (!iterating_) {
            try {
                // The writer may remove a directory in the way of a source's file while it is
                // listed here: what it held is gone, and the walk goes on.
                findBase_->setListingEndsWhenRemoved(true);
                // Its entries' statuses are read relative to it: no path walk for each.
                findBase_->keepListedDirectoryOpen(true);
                _openForListing();
                _requireListedInTree();
                ::_kiv::driver::transfer::requireSearchable(findBase_->getPath(), CLAZZ, __LINE__,
                                                            findBase_->listedDirectory());
                // A directory whose mode the run changed is listed as it stood before: whether the
                // walk comes to it before or after the change must not decide what is deleted. Asked
                // once it is open, as the change is noted before it is made.
                if (manager_->wasClosedToListingBeforeOpening(findBase_->getPath())) {
                    throw lr::LuzoSecurityException(CLAZZ, __LINE__,
                                                    "Listing the directory was denied (" + findBase_->getPath() + ").");
                }
            } catch (const lr::LuzoException& e) {
                const auto& tree = manager_->getTree();
                if (tree == nullptr || !tree->isGone(findBase_->getPath())) {
                    // A directory the user may not read: what it holds is unknown, so it is
                    // passed over, kept whole and reported; the walk goes on with the rest. The
                    // destination itself too: ending the run here would keep whatever the
                    // transfer had written meanwhile, more or less by the timing.
                    if (manager_->isHaltInFailure() || !::_kiv::driver::transfer::isReadFailureOfTheFile(e)) {
                        throw;
                    }
                    _LUZOLogInfo(CLAZZ, 0, __LINE__, "A directory cannot be read for synchronization (%s). %s",
                                 findBase_->getPath().c_str(), e.what());
                    unreadable_ = true;
                    iterating_ = true;
                    endReported_ = true;
                    std::unique_ptr<KivFile> entry(findBase_->createClone());
                    childName_ = "./";
                    return _handle(*entry, identifier_, Kind::END_OF_DIRECTORY, false);
                }
                // Taken since it was found, by the deletion of a directory in the way: nothing of
                // it is left to offer.
                _LUZOLogDebug(CLAZZ, 0, __LINE__, "perform skipped [vanished] (%s).", findBase_->getPath().c_str());
                endReported_ = true;
                return DONE_;
            }
            iterating_ = true;
        }
        if (!unreadable_ && _hasNext()) {
            std::unique_ptr<KivFile> entry;
            try {
                entry.reset(findBase_->createNext());
            } catch (const lr::LuzoException& e) {
                throw KivdException(CLAZZ, __LINE__, &e, 0);
            }
            if (entry == nullptr) {
                throw KivdException(CLAZZ, __LINE__, 0);
            }
            // One status read answers every question the step asks of the entry.
            const int listed = findBase_->listedDirectory();
            if (listed >= 0) {
                entry->holdStatusAt(listed, entry->getName());
            } else {
                entry->holdStatus();
            }
            ++entries_;
            childName_ = entry->getName();
            const std::string relative = identifier_ + childName_;
            const bool directory = entry->isDirectory(true) && !entry->isSymlink();
            return _handle(*entry, relative, directory ? Kind::DIRECTORY : Kind::FILE, false);
        }
        if (parent_ == nullptr || endReported_) {
            return DONE_;
        }
        endReported_ = true;
        std::unique_ptr<KivFile> entry(findBase_->createClone());
        childName_ = "./";
        return _handle(*entry, identifier_, Kind::END_OF_DIRECTORY, entries_ == 0);
    }
    if (firstStepDone_) {
        return DONE_;
    }
    firstStepDone_ = true;
    std::unique_ptr<KivFile> entry(findBase_->createClone());
    childName_ = entry->getName();
    // A subdirectory swapped for a link or a file after it was listed is offered as itself, under
    // its place in the tree, and not walked.
    const std::string relative = parent_ == nullptr ? childName_ : identifier_.substr(0, identifier_.size() - 1);
    return _handle(*entry, relative, Kind::FILE, false);
}

void KivdtrFileFinderContext::_openForListing() {
    try {
        findBase_->resetDirectoryIterator();
    } catch (const lr::LuzoSecurityException&) {
        throw;
    } catch (const lr::LuzoException& e) {
        // Not there by its name when it was opened, gone or swapped since it was found: a failure
        // to read this directory, not of the walk.
        throw ::luzo::io::LuzoIOException(
            CLAZZ, __LINE__, "Opening the directory to list it was failed (" + findBase_->getPath() + ").", &e);
    }
}

void KivdtrFileFinderContext::_requireListedInTree() const {
    // Opened by its name, the directory listed must be the one the tree reaches without following
    // a link: a directory on the way swapped for a link since would list what lies outside.
    const auto& tree = manager_->getTree();
    const int listed = findBase_->listedDirectory();
    const std::string& path = findBase_->getPath();
    if (tree == nullptr || listed < 0 || !tree->isInside(path)) {
        return;
    }
    struct stat reached {};
    if (!tree->lstat(path, reached)) {
        throw ::luzo::io::LuzoFileNotFoundException(CLAZZ, __LINE__, "The directory is gone (" + path + ").");
    }
    ::_kiv::driver::transfer::requireListedIsReached(listed, reached, path, CLAZZ, __LINE__);
}

bool KivdtrFileFinderContext::_hasNext() {
    try {
        return findBase_->hasNext();
    } catch (const std::exception& e) {
        // Taken while it was read, by the deletion of a directory in the way: the listing ends.
        const auto& tree = manager_->getTree();
        if (tree != nullptr && tree->isGone(findBase_->getPath())) {
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "perform listing ended [vanished] (%s).", findBase_->getPath().c_str());
            return false;
        }
        if (const auto* failure = dynamic_cast<const lr::LuzoException*>(&e)) {
            throw KivdException(CLAZZ, __LINE__, failure, 0);
        }
        const lr::LuzoStdException cause(CLAZZ, __LINE__, e);
        throw KivdException(CLAZZ, __LINE__, &cause, 0);
    }
}

uint8_t KivdtrFileFinderContext::_handle(KivFile& entry, const std::string& relative, Kind kind, bool empty) {
    const std::string path = entry.getPath();
    const std::string name = entry.getName();
    const KivdtrProperties& p = manager_->getProperties();
    const auto skip = [&](const char* format) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, format, path.c_str());
        return HANDLED_;
    };
    if (kind == Kind::DIRECTORY) {
        if (relative.size() > MAXIMUM_RELATIVE_PATH_) {
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "perform_child_dir skipped [over_max_path_len] (%s, %s).", path.c_str(),
                          relative.c_str());
            return TOO_LONG_;
        }
        if (manager_->isBackupDirectoryOfRun(path)) {
            // Made by this run's backups after the walk began; not an entry of the destination.
            return skip("perform_child_dir skipped [backup_dir_of_run] (%s).");
        }
        if (manager_->isPartialDirectoryOfRun(relative)) {
            // Holds what a cut-off copy kept for the next run to resume from.
            return skip("perform_child_dir skipped [partial_dir] (%s).");
        }
        if (manager_->isBackupByRenamingName(name)) {
            // A backup's name, kept as a file of that name is: what it holds is not the walk's.
            return skip("perform_child_dir skipped [backup_suffix_found_on_path_tail] (%s).");
        }
        if (manager_->isNoCopyDirectoryStartWithDot() && !name.empty() && name[0] == '.') {
            return skip("perform_child_dir skipped [name_start_with_dot] (%s).");
        }
        // Without recursion --dirs still sends the directories of the top: one of them here is
        // judged as itself, and not entered, since what it holds is never sent.
        const bool alone = !manager_->isFindInRecursive();
        if (alone && !p.isSyncExDirsNoRecursive()) {
            return skip("perform_child_dir skipped [no_recursive] (%s).");
        }
        if (entry.isHidden() && !p.isCopyHidden()) {
            return skip("perform_child_dir skipped [hidden_file] (%s).");
        }
        if (!manager_->isFindAlongAnyDir() && !_matches(name)) {
            return skip("perform_child_dir skipped [regex_not_matched] (%s).");
        }
        // The skips above go by name alone; what follows looks at the entry, which past PATH_MAX
        // cannot be reached by its path.
        if (path.size() >= PATH_MAX) {
            return _offerUnreachable(entry, relative);
        }
        if (_offDevice(entry)) {
            return skip("perform_child_dir skipped [out_of_file_system] (%s).");
        }
        if (alone) {
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "perform_child_dir dir found_at %s (%s, not entered)", path.c_str(),
                          relative.c_str());
            return _offerFile(entry, relative + "/");
        }
        if (!manager_->carriesText(relative)) {
            // Nothing below it could be judged either: the directory is named once, not entered.
            return _offerFile(entry, relative);
        }
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "perform_child_dir dir found_at %s (%s)", path.c_str(), relative.c_str());
        return ENTER_;
    }
    if (kind == Kind::END_OF_DIRECTORY) {
        if (_offDevice(entry)) {
            return skip("perform_empty_or_end_of_dir skipped [out_of_file_system] (%s).");
        }
        // An empty directory here is still an entry of the destination: -m prunes what the
        // source sends, and left out of this walk an extraneous one was never deleted.
        _LUZOLogDebug(CLAZZ, 0, __LINE__,
                      empty ? "perform_empty_or_end_of_dir empty_dir found_at %s (%s, r=%s)"
                            : "perform_empty_or_end_of_dir end_of_dir found_at %s (%s, r=%s)",
                      path.c_str(), relative.c_str(), identifier_.c_str());
        return _offerFile(entry, relative);
    }
    if (manager_->isBackupByRenamingName(name)) {
        return skip("perform_file skipped [backup_suffix_found_on_path_tail] (%s).");
    }
    if (entry.isHidden() && !p.isCopyHidden()) {
        return skip("perform_file skipped [hidden_file] (%s).");
    }
    if (path.size() >= PATH_MAX) {
        return _offerUnreachable(entry, relative);
    }
    if (_offDevice(entry)) {
        return skip("perform_file skipped [out_of_file_system] (%s).");
    }
    const bool link = entry.isSymlink();
    if (!link && manager_->isTemporaryFileInUse(path, name)) {
        // A file being written now under its temporary name, or renamed into place since: the
        // copy's, not an extraneous entry.
        return skip("perform_file skipped [live_temporary_file] (%s).");
    }
    if (p.isNoCopyEmptyFile() && !link && entry.isFile(true) && entry.length() == 0) {
        return skip("perform_file skipped [empty_file] (%s).");
    }
    if (p.getNoDeadSymbolicLink() && link && entry.isDeadSymlink()) {
        return skip("perform_file skipped [dead_symlink] (%s).");
    }
    if (manager_->isNoCopyFileStartWithDot() && !name.empty() && name[0] == '.') {
        return skip("perform_file [name_start_with_dot] (%s).");
    }
    if (!_matches(name)) {
        return skip("perform_file skipped [regex_not_matched] (%s).");
    }
    const int64_t maximum = manager_->getMaximumFileSize();
    if (maximum >= 0 && !link && entry.isFile(true) && static_cast<int64_t>(entry.length()) > maximum) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "perform_file skipped [over_max_fsize] (%s, %lld).", path.c_str(),
                      static_cast<long long>(entry.length()));
        return HANDLED_;
    }
    KivdDocumentRoot::DOC_RJT_REASON rejected = KivdDocumentRoot::DOC_RJT_REASON_NONE;
    if (!_acquireToRead(entry, link, rejected)) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "perform_file skipped [docroot] (%s, reason=%u).", path.c_str(),
                      static_cast<unsigned>(rejected));
        return HANDLED_;
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "perform_file file found_at %s (%s, r=%s)", path.c_str(), relative.c_str(),
                  identifier_.c_str());
    return _offerFile(entry, relative);
}

// A link is judged where it lies, never by what it points to: the walk only reads it and a
// deletion removes the link alone, so one that points out of the area is still extraneous.
bool KivdtrFileFinderContext::_acquireToRead(KivFile& entry, bool link,
                                             KivdDocumentRoot::DOC_RJT_REASON& rejected) {
    if (!link) {
        return manager_->acquire(entry, KivdDocumentRoot::DOC_ACC_READ, rejected);
    }
    std::unique_ptr<KivFile> parent(entry.createParent());
    return parent != nullptr && manager_->acquire(*parent, KivdDocumentRoot::DOC_ACC_READ, true, rejected);
}

uint8_t KivdtrFileFinderContext::_offerUnreachable(KivFile& entry, const std::string& relative) {
    // Every look by that path fails (ENAMETOOLONG): what a directory there holds is unknown, and
    // ending the walk for it would leave the whole destination unsynchronised.
    _LUZOLogInfo(CLAZZ, 0, __LINE__, "A destination entry lies too deep to be walked for synchronization (%s).",
                 relative.c_str());
    return _offerFile(entry, relative, true);
}

uint8_t KivdtrFileFinderContext::_offerFile(KivFile& entry, const std::string& relative, bool unreachable) {
    // The peer cannot judge a name the transfer encoding cannot carry (asking with it ended the
    // whole session): it stays, and goes as a failed entry under its escaped name, so the run
    // names it instead of keeping it without a word.
    const bool uncarried = !manager_->carriesText(relative);
    std::string specifier = relative;
    if (uncarried) {
        specifier = ::_kiv::driver::KivdUtility::escaped(relative);
        if (!manager_->carriesText(specifier)) {
            specifier = ::_kiv::driver::KivdUtility::escaped(relative, true);
        }
        _LUZOLogInfo(CLAZZ, 0, __LINE__,
                     "The name of a destination entry cannot be carried in the transfer encoding, so it is kept (%s).",
                     specifier.c_str());
    }
    // Measured here, where the entry's status is held: the clone the sync entry takes asks afresh.
    offeredLength_ = entry.isFile(true) && !entry.isSymlink() ? entry.length() : 0;
    try {
        toRegister_.reset(KivdtrSyncFile::createInstance(entry.createClone(), manager_->nextSequence(), specifier));
    } catch (const std::bad_alloc&) {
        throw KivdException(CLAZZ, __LINE__, 0);
    }
    if (unreadable_) {
        toRegister_->setUnreadable();
    }
    if (uncarried) {
        toRegister_->setUncarried();
    }
    if (unreachable) {
        toRegister_->setUnreachable();
    }
    if (!manager_->putSyncFile(toRegister_.get())) {
        return RETRY_;
    }
    return _queue(toRegister_.release());
}

uint8_t KivdtrFileFinderContext::_queue(KivdtrSyncFile* entry) {
    // Once queued, the sync modules may take the entry to its end and free it at once: it is
    // told waiting while it is still the walk's alone.
    statistics_.updateOnFileOfferedForWaiting(offeredLength_);
    manager_->notifySyncFileWaiting(entry);
    toQueue_ = entry;
    return _offerFileForWaiting();
}

uint8_t KivdtrFileFinderContext::_offerFileForWaiting() {
    {
        std::lock_guard<std::mutex> lock(queue_->getMutex());
        if (!queue_->offerInLock(toQueue_)) {
            return RETRY_;
        }
        queue_->getCond().notify_all();
    }
    toQueue_ = nullptr;
    return HANDLED_;
}

KivdtrFileFinder::~KivdtrFileFinder() {
    stop();
    join();
}

void KivdtrFileFinder::setManager(KivdtrManager* manager) {
    ::_kiv::driver::kivdSetOnce(manager_, manager, CLAZZ, __LINE__);
    _setManager(manager);
}

void KivdtrFileFinder::setFileQueueOnWaiting(::_kiv::driver::KivdOperationFileQueue* queue) {
    ::_kiv::driver::kivdSetOnce(queue_, queue, CLAZZ, __LINE__);
}

KivdtrManager* KivdtrFileFinder::_checkManager(int32_t line) const {
    if (manager_ == nullptr || queue_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, line);
    }
    return manager_;
}

void KivdtrFileFinder::setup() {
    KivdtrManager* manager = _checkManager(__LINE__);
    KivdtrDestination* destination = manager->getDestination();
    if (destination == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    const KivdtrProperties& p = manager->getProperties();
    if (p.isNoApplicationIO() && p.getNoApplicationIONumberOfFiles() != 0) {
        pending_.reset(KivdtrNoApplicationIODestination::createInstance(
            destination->getPath(), destination->isDirectory(false) ? p.getNoApplicationIONumberOfFiles() : 0,
            p.getNoApplicationIOFileSize()));
    } else {
        pending_.reset(destination->createClone());
    }
    if (manager->pausesSyncModulesAtSetup()) {
        state_.notifyState(KivdModuleState::PAUSED);
    }
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "Done.");
}

uint8_t KivdtrFileFinder::perform() {
    std::lock_guard<std::mutex> lock(mutex_);
    return KivdWorker::perform();
}

void KivdtrFileFinder::query(KivdtrFileFinderStatistics& out) {
    std::lock_guard<std::mutex> lock(mutex_);
    statistics_.query(out);
    if (current_ != nullptr) {
        current_->queryInMerge(out);
    }
    for (const auto& context : parents_) {
        context->queryInMerge(out);
    }
}

uint8_t KivdtrFileFinder::_onAborted() {
    if (state_.isPaused()) {
        state_.notifyState(KivdModuleState::PERFORMING);
    }
    _checkManager(__LINE__)->onModuleFinished(MODULE_NUMBER_, STATUS_ABORTED_, state_);
    return STATUS_ABORTED_;
}

void KivdtrFileFinder::_logSecurityFailure(const lr::LuzoSecurityException& exception) {
    _LUZOLogInfo(CLAZZ, 0, __LINE__, "You have a security error during finding files for synchronization. %s",
                 exception.getMessages().c_str());
}

void KivdtrFileFinder::_finishContext() {
    std::unique_ptr<KivdtrFileFinderContext> done = std::move(current_);
    if (!parents_.empty()) {
        current_ = std::move(parents_.back());
        parents_.pop_back();
    }
    done->queryInMerge(statistics_);
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "finish_ctx done (stack=%zu, ctx=%p).", parents_.size(),
                  static_cast<void*>(done.get()));
}

uint8_t KivdtrFileFinder::_step() {
    KivdtrManager* manager = _checkManager(__LINE__);
    if (current_ == nullptr) {
        if (pending_ == nullptr) {
            _LUZOVLogDebug(CLAZZ, 0, __LINE__, "Finder finished.");
            manager->onModuleFinished(MODULE_NUMBER_, STATUS_FINISHED_, state_);
            return STATUS_FINISHED_;
        }
        // The walk starts once every source name was sent.
        if (supplierState_ != nullptr && !supplierState_->isFinished()) {
            return STATUS_DONE_;
        }
        try {
            current_ = std::make_unique<KivdtrFileFinderContext>(manager, queue_, pending_.get());
        } catch (const std::bad_alloc&) {
            throw lr::LuzoStdException(CLAZZ, __LINE__);
        }
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "perform ctx created (stack=%zu, ctx=%p).", parents_.size(),
                      static_cast<void*>(current_.get()));
        pending_.reset();
    }
    try {
        statistics_.startPerf();
        const uint8_t result = current_->perform();
        statistics_.endPerf();
        switch (result) {
            case KivdtrFileFinderContext::HANDLED_:
            case KivdtrFileFinderContext::TOO_LONG_:
                return STATUS_DONE_;
            case KivdtrFileFinderContext::ENTER_: {
                auto child = std::make_unique<KivdtrFileFinderContext>(manager, queue_, current_.get());
                parents_.push_back(std::move(current_));
                current_ = std::move(child);
                _LUZOLogDebug(CLAZZ, 0, __LINE__, "perform child_ctx created (stack=%zu, ctx=%p).", parents_.size(),
                              static_cast<void*>(current_.get()));
                return STATUS_DONE_;
            }
            case KivdtrFileFinderContext::RETRY_:
            case 3:
                return STATUS_IDLE_;
            case KivdtrFileFinderContext::DONE_:
                _finishContext();
                return STATUS_DONE_;
            default:
                manager->onModuleFinished(MODULE_NUMBER_, STATUS_ABORTED_, state_);
                return STATUS_ABORTED_;
        }
    } catch (const KivdException& e) {
        statistics_.endPerf();
        if (e.isThrownByAnotherReason()) {
            throw;
        }
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "You have an error during finding files at a file or a directory (%s). %s",
                     current_ != nullptr ? current_->getIdentifier().c_str() : "", e.what());
        if (manager->isHaltInFailure()) {
            manager->abort(REASON_FIND_FILE_ERROR_);
        } else if (current_ != nullptr) {
            _finishContext();
        }
        return STATUS_DONE_;
    }
}

}  // namespace _kiv::driver::transfer::responder
