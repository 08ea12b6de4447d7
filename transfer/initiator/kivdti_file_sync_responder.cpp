#include "transfer/initiator/kivdti_file_sync_responder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>

#include "foundation/io/io_exceptions.h"
#include "foundation/io/luzo_directory_handle.h"
#include "foundation/io/luzo_file.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/session/records/kivd_document_root.h"
#include "protocol/session/records/kivd_exception.h"
#include "runtime/kiv_file.h"
#include "runtime/log/kiv_log.h"
#include "transfer/initiator/kivdti_manager.h"
#include "transfer/initiator/kivdti_source.h"
#include "transfer/initiator/kivdti_sync_file.h"
#include "transfer/kivd_transfer_file_filter.h"
#include "transfer/kivd_transfer_utility.h"
#include "transfer/session/kivp_session_initiator.h"
#include "transport/kivt_clock.h"

namespace _kiv::driver::transfer::initiator {

namespace lr = ::luzo::_rt;
using ::_kiv::_rt::KivFile;

namespace {

constexpr long long SOURCE_SUPPLY_WAIT = 16000;
constexpr unsigned int QUEUE_WAIT = 16000;

bool endsWithSeparator(const std::string& path) { return !path.empty() && path.back() == '/'; }

using ::luzo::io::LuzoFile;

// A source named "src/" is normalised to "src/.": the same directory, of which entries are
// "src/name".
std::string asDirectoryPrefix(std::string path) {
    path = LuzoFile::withoutTrailingSeparators(path);
    while (path.size() > 2 && path.compare(path.size() - 2, 2, "/.") == 0) {
        path = LuzoFile::withoutTrailingSeparators(path.substr(0, path.size() - 2));
    }
    return path.empty() ? std::string("/") : path;
}

// The entry itself, never followed; errno tells why when false.
bool entryStatusAt(int directory, const std::string& name, struct stat& status) {
    return ::fstatat(directory, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
}

bool entryExistsAt(int directory, const std::string& name) {
    struct stat status {};
    return entryStatusAt(directory, name, status);
}

}  // namespace

KivdtiFileSyncResponder::KivdtiFileSyncResponder() : KivdWorker(MODULE_NUMBER_, CLAZZ, THREAD_NAME_) {}

KivdtiFileSyncResponder::~KivdtiFileSyncResponder() {
    stop();
    join();
}

void KivdtiFileSyncResponder::setManager(KivdtiManager* manager) {
    manager_ = manager;
    _setManager(manager);
}

KivdtiManager* KivdtiFileSyncResponder::_checkManager(int32_t line) const {
    if (manager_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, line);
    }
    return manager_;
}

::_kiv::driver::transfer::session::KivpSessionInitiator_* KivdtiFileSyncResponder::_checkSessInitiator(
    int32_t line) const {
    if (adapter_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, line);
    }
    return adapter_;
}

void KivdtiFileSyncResponder::setup() {
    KivdtiManager* manager = _checkManager(__LINE__);
    questions_.setCapacity(QUEUE_CAPACITY_);
    results_.setCapacity(QUEUE_CAPACITY_);
    KivdtiProperties& properties = manager->getProperties();
    properties.resetSourceIterator();
    uint32_t index = 0;
    while (properties.hasNextSource()) {
        const std::string path = properties.nextSource();
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "setup src %s", path.c_str());
        _setupMakeEntry(path, index++);
    }
    if (properties.isSourceSupplyFinished()) {
        notifySourceFinished();
    }
    deletionLimit_ = manager->isSyncEx() ? properties.getSyncExNumberOfMaximumDeletion() : -1;
    deletionCount_ = 0;
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "setup max_delete max=%lld, count=%llu", static_cast<long long>(deletionLimit_),
                  static_cast<unsigned long long>(deletionCount_));
    if (manager->pausesSyncModulesAtSetup()) {
        state_.notifyState(::_kiv::driver::KivdModuleState::PAUSED);
    }
    // Only a compatibility-mode peer reports its deleter's end.
    deleterFinished_ = !(manager->isSyncEx() && manager->isSyncExRsyncCompatible());
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "Done.");
}

void KivdtiFileSyncResponder::_setupMakeEntry(const std::string& path, uint32_t index) {
    KivdtiManager* manager = _checkManager(__LINE__);
    const KivdtiProperties& properties = manager->getProperties();
    Source source;
    // Found where the finder finds it: a list's names stand in the list's source directory.
    source.file.reset(KivFile::createInstance(KivdtiSource::absolutePathOf(
        path, properties.isSyncExRsyncCompatible(), properties.getSyncExFilesFrom(),
        properties.getSyncExFilesFromSourceDirectory(), manager->getCurrentDirectory())));
    source.index = index;
    // A list's names travel as they stand in the list (its --relative), or by their last name.
    source.travelName = KivdtiSyncFile::travelNameOf(path, properties.isSyncExRelative());
    std::lock_guard<std::mutex> lock(sourcesMutex_);
    sources_.push_back(std::move(source));
}

void KivdtiFileSyncResponder::notifySource(const std::string& path) {
    if (_isSourceSupplyFinished()) {
        throw KivdException(CLAZZ, __LINE__, true);
    }
    if (manager_ == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    uint32_t index = 0;
    {
        std::lock_guard<std::mutex> lock(sourcesMutex_);
        index = static_cast<uint32_t>(sources_.size());
    }
    _setupMakeEntry(path, index);
}

void KivdtiFileSyncResponder::notifySourceFinished() {
    std::lock_guard<std::mutex> lock(sourcesMutex_);
    sourceSupplyFinished_ = true;
}

bool KivdtiFileSyncResponder::_isSourceSupplyFinished() {
    std::lock_guard<std::mutex> lock(sourcesMutex_);
    return sourceSupplyFinished_;
}

void KivdtiFileSyncResponder::notifyFin() {
    if (!requestsFinished_.exchange(true)) {
        _LUZOVLogDebug(CLAZZ, 0, __LINE__, "Done.");
    }
}

void KivdtiFileSyncResponder::notifySyncDeleterFin() {
    if (!deleterFinished_.exchange(true)) {
        _LUZOVLogDebug(CLAZZ, 0, __LINE__, "Done.");
    }
}

void KivdtiFileSyncResponder::_offer(::_kiv::driver::KivdOperationFileQueue& queue, KivdtiSyncFile* file) {
    std::unique_lock<std::mutex> lock(queue.getMutex());
    while (!queue.offerInLock(file)) {
        queue.getCond().wait_for(lock, std::chrono::microseconds(QUEUE_WAIT));
        if (_hasAbort()) {
            throw KivdException(CLAZZ, __LINE__, true);
        }
    }
}

void KivdtiFileSyncResponder::notifyFileSync(KivdtiSyncFile* file, uint16_t reason, bool isResult) {
    if (file == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    KivdtiManager* manager = _checkManager(__LINE__);
    if (isResult) {
        file->setAbortReason(reason);
        _offer(results_, file);
        return;
    }
    statistics_.updateOnFileForConfirming();
    manager->notifySyncFileConfirming(file);
    file->setAbortReason(reason);
    statistics_.updateOnFileForAccepted();
    manager->notifySyncFileAccepted(file);
    _offer(questions_, file);
}

uint8_t KivdtiFileSyncResponder::_onAborted() {
    // A paused module cannot be marked finished directly.
    if (state_.isPaused()) {
        state_.notifyState(::_kiv::driver::KivdModuleState::PERFORMING);
    }
    _checkManager(__LINE__)->onModuleFinished(MODULE_NUMBER_, STATUS_ABORTED_, state_);
    return STATUS_ABORTED_;
}

void KivdtiFileSyncResponder::_logSecurityFailure(const lr::LuzoSecurityException& exception) {
    _LUZOLogInfo(CLAZZ, 0, __LINE__,
                 "You have a security error during responding to requests of file synchronization. %s",
                 exception.getMessages().c_str());
}

uint8_t KivdtiFileSyncResponder::_step() {
    KivdtiManager* manager = _checkManager(__LINE__);
    bool answered = false;
    if (auto* question = static_cast<KivdtiSyncFile*>(questions_.poll())) {
        statistics_.updateOnFileForSyncing();
        manager->notifySyncFileSyncing(question);
        _makeFileSyncResponse(question);
        answered = true;
    }
    if (auto* result = static_cast<KivdtiSyncFile*>(results_.poll())) {
        statistics_.updateOnFileForCompleted();
        manager->notifySyncFileCompleted(result, result->getAbortReason());
        return STATUS_DONE_;
    }
    if (answered) {
        // The next question is answered at once: a pause after each answer cost every destination
        // entry a millisecond or two. The answers go out bundled once the questions run out.
        return STATUS_DONE_;
    }
    _checkSessInitiator(__LINE__)->flushSyncFileResponses();
    if (requestsFinished_ && deleterFinished_ && questions_.size() == 0 && results_.size() == 0) {
        manager->onModuleFinished(MODULE_NUMBER_, STATUS_FINISHED_, state_);
        return STATUS_FINISHED_;
    }
    return STATUS_IDLE_;
}

void KivdtiFileSyncResponder::_answer(KivdtiSyncFile* file, uint16_t code, Told told) {
    _respond(file->getSequence(), code);
    statistics_.updateOnFileForCompleted();
    if (told == Told::COMPLETED) {
        _checkManager(__LINE__)->notifySyncFileCompleted(file, code);
    } else if (told == Told::REJECTED) {
        _checkManager(__LINE__)->notifySyncFileRejected(file, code);
    }
}

void KivdtiFileSyncResponder::_respond(uint32_t sequence, uint16_t code) {
    ::_kiv::driver::transfer::session::KivpSessionInitiator_* adapter = _checkSessInitiator(__LINE__);
    while (!adapter->respondSyncFile(sequence, code, false)) {
        adapter->waitForRespondSyncFile(0);
        if (_hasAbort()) {
            throw KivdException(CLAZZ, __LINE__, true);
        }
    }
}

void KivdtiFileSyncResponder::_waitForSourceSupply() {
    while (!_isSourceSupplyFinished()) {
        ::_kiv::transport::KivtTimeSource::current().sleep(SOURCE_SUPPLY_WAIT);
        if (_hasAbort()) {
            throw KivdException(CLAZZ, __LINE__, true);
        }
    }
}

bool KivdtiFileSyncResponder::_willPerformAsDirectoryOnce(const KivFile& source, uint32_t index) {
    // The sources are all known before the first answer, and what kind each is stays for the run:
    // asked once, not twice for every destination entry.
    if (index >= asDirectory_.size()) {
        asDirectory_.resize(index + 1);
    }
    if (!asDirectory_[index].has_value()) {
        asDirectory_[index] = _willPerformAsDirectory(source);
    }
    return *asDirectory_[index];
}

bool KivdtiFileSyncResponder::_willPerformAsDirectory(const KivFile& source) const {
    KivdtiManager* manager = _checkManager(__LINE__);
    if (!source.isDirectory(false)) {
        return false;
    }
    if (!source.isSymlink()) {
        return true;
    }
    if (manager->isSyncEx()) {
        return manager->isFollowSymbolicLink();
    }
    return (manager->isFollowSymbolicLink() || manager->isDereferenceSource()) && manager->isCopyInRecursive();
}

void KivdtiFileSyncResponder::_makeFileSyncResponse(KivdtiSyncFile* file) {
    if (file == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    KivdtiManager* manager = _checkManager(__LINE__);
    const std::string specifier = file->getSpecifier();
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "make_fsync_resp %s ...", specifier.c_str());

    // A path outside the transfer is never looked up: the answer would tell the peer which paths
    // exist here.
    if (!KivdtiSyncFile::isContainedSpecifier(specifier)) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__,
                     "A file synchronization request for a path outside of the transfer was kept as existing : %s.",
                     specifier.c_str());
        _answer(file, ANSWER_KEEP_, Told::COMPLETED);
        return;
    }

    _waitForSourceSupply();
    // The files stay where they are; the list itself may grow on another thread.
    struct Taken {
        const KivFile* file;
        uint32_t index;
        std::optional<std::string> travelName;
    };
    std::vector<Taken> sources;
    {
        std::lock_guard<std::mutex> lock(sourcesMutex_);
        for (const Source& source : sources_) {
            sources.push_back(Taken {source.file.get(), source.index, source.travelName});
        }
    }
    const KivdtiProperties& properties = manager->getProperties();
    const bool excludedAway = properties.isSyncExDeleteExcluded() &&
                              _isExcludedAway(properties.getSyncExFileFilterList(), specifier);
    bool anyAsDirectory = false;
    for (const Taken& entry : sources) {
        const KivFile* source = entry.file;
        const uint32_t index = entry.index;
        const bool asDirectory = _willPerformAsDirectoryOnce(*source, index);
        if (!file->setSource(*source, index, asDirectory, entry.travelName ? &*entry.travelName : nullptr)) {
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "make_fsync_resp set_src_failed");
            continue;
        }
        anyAsDirectory = anyAsDirectory || asDirectory;
        bool exists = !excludedAway && _existsOrOutOfFileSystem(file, source);
        // Virtual sources (a measurement without disk I/O) hold nothing of the destination; a trial
        // run reads the real sources, and keeps what they hold.
        if (manager->isNoApplicationIO() && manager->getNoApplicationIONumberOfFiles() != 0) {
            exists = false;
        }
        if (exists) {
            file->fixSourceIndex(index);
            _answer(file, ANSWER_KEEP_, Told::COMPLETED);
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "make_fsync_resp done.");
            return;
        }
    }
    if (!anyAsDirectory) {
        _answer(file, ANSWER_KEEP_, Told::COMPLETED);
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "make_fsync_resp done (not_determined_in_existence, unknown_source_index).");
        return;
    }

    _LUZOLogDebug(CLAZZ, 0, __LINE__, "make_fsync_resp not_found_in_any_sources_as_dir");
    const uint16_t asked = file->getAbortReason();
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "make_fsync_resp check_delete_limit (count=%lld, max=%lld, abort=%u) ...",
                  static_cast<long long>(deletionCount_), static_cast<long long>(deletionLimit_),
                  static_cast<unsigned>(asked));
    if (asked != 0) {
        _answer(file, asked, Told::REJECTED);
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "make_fsync_resp done (reason %04X).", static_cast<unsigned>(asked));
        return;
    }
    if (deletionLimit_ >= 0 && deletionCount_ >= static_cast<uint64_t>(deletionLimit_)) {
        _answer(file, ANSWER_LIMIT_REACHED_, Told::REJECTED);
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "make_fsync_resp done (reason %04X).",
                      static_cast<unsigned>(ANSWER_LIMIT_REACHED_));
        return;
    }
    if (_isProtectedByFilter(properties.getSyncExFileFilterList(), specifier, properties.isSyncExDeleteExcluded())) {
        _answer(file, ANSWER_PROTECTED_, Told::COMPLETED);
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "make_fsync_resp done (reason %04X).",
                      static_cast<unsigned>(ANSWER_PROTECTED_));
        return;
    }
    const bool compatible = manager->isSyncEx() && manager->isSyncExRsyncCompatible();
    ++deletionCount_;
    // In compatibility mode the entry completes with the peer's report of the deletion.
    _answer(file, ANSWER_NOT_FOUND_, compatible ? Told::LATER : Told::COMPLETED);
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "make_fsync_resp done (not_found).");
}

// With --delete-excluded an entry the rules exclude is not the source's to keep, even where the
// source has one of its name that the walk passed over (a link without -l): its copy goes too.
bool KivdtiFileSyncResponder::_isExcludedAway(
    const ::_kiv::driver::transfer::filter::KivdTransferFileFilterList& filters, const std::string& specifier) {
    const Asked asked = _asked(specifier);
    return filters.rejects(asked.path, asked.directory,
                           ::_kiv::driver::transfer::filter::KivdTransferFileFilter::OP_DESTINATION_FILE_RESPONDING_);
}

// The receiving side asks for a directory with its trailing separator; the rules take the path
// without it and are told the kind.
KivdtiFileSyncResponder::Asked KivdtiFileSyncResponder::_asked(const std::string& specifier) {
    Asked asked;
    asked.path = LuzoFile::withoutTrailingSeparators(specifier);
    asked.directory = endsWithSeparator(specifier) && asked.path != ".";
    return asked;
}

bool KivdtiFileSyncResponder::_isProtectedByFilter(
    const ::_kiv::driver::transfer::filter::KivdTransferFileFilterList& filters, const std::string& specifier,
    bool deleteExcluded) {
    const auto rejects = [&filters, deleteExcluded](const std::string& path, bool directory) {
        return filters.keepsFromDeletion(path, directory, deleteExcluded);
    };
    // An excluded directory is never entered by the transfer, so nothing under it is the
    // transfer's to delete: each directory above the entry is asked first, as a directory.
    const Asked asked = _asked(specifier);
    return ::_kiv::driver::transfer::filter::KivdTransferFileFilterList::anyDirectoryAbove(
               asked.path, [&rejects](const std::string& directory) { return rejects(directory, true); }) ||
           rejects(asked.path, asked.directory);
}

bool KivdtiFileSyncResponder::_existsOrOutOfFileSystem(KivdtiSyncFile* file, const KivFile* source) {
    if (file == nullptr || source == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    KivdtiManager* manager = _checkManager(__LINE__);
    const std::string path = file->getPath();
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "exists_or_out_of_fs %s src %s ...", path.c_str(), source->getPath().c_str());
    bool undetermined = false;
    bool exists = _existsBelowSource(path, *source, &undetermined);
    if (!exists && undetermined) {
        // Below a file or a link of the source, what the destination has is that entry's to
        // replace, not extraneous, and stays when the entry is skipped; below what cannot be
        // read, nothing is known to be missing.
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "exists_or_out_of_fs done (undetermined).");
        return true;
    }
    if (!exists && endsWithSeparator(path)) {
        // A non-directory of the name at the source keeps a destination directory.
        std::string bare = path;
        while (bare.size() > 1 && bare.back() == '/') {
            bare.pop_back();
        }
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "exists_or_out_of_fs check_dir_with_non_dirs %s ...", bare.c_str());
        exists = _existsBelowSource(bare, *source);
    }
    const bool keepOneFileSystem = manager->keepsTransferInOneFileSystem();
    if (!keepOneFileSystem || exists) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "exists_or_out_of_fs done (exists=%d, keep_one_fs=%d).", exists ? 1 : 0,
                      keepOneFileSystem ? 1 : 0);
        return exists;
    }
    const std::string sourcePath = source->getNormalizedPath();
    std::unique_ptr<KivFile> directory(file->createParent());
    while (directory != nullptr && directory->isSubstantial()) {
        const std::string step = directory->getNormalizedPath();
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "exists_or_out_of_fs %s", step.c_str());
        if (directory->exists(true) || step == sourcePath || step.empty() || step == "/") {
            break;
        }
        directory.reset(directory->createParent());
    }
    const bool outOfFileSystem =
        directory != nullptr && directory->isSubstantial() &&
        !directory->residesInDeviceOf(*source, manager->isFollowSymbolicLink());
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "exists_or_out_of_fs done (exists=%d, out_of_fs=%d, keep_one_fs=%d).", 0,
                  outOfFileSystem ? 1 : 0, 1);
    return outOfFileSystem;
}

bool KivdtiFileSyncResponder::_existsBelowSource(const std::string& path, const KivFile& source,
                                                 bool* undetermined) const {
    KivdtiManager* manager = _checkManager(__LINE__);
    const std::string base = asDirectoryPrefix(source.getNormalizedPath());
    const std::string entry = LuzoFile::withoutTrailingSeparators(path);
    const std::string prefix = base == "/" ? base : base + "/";
    if (entry == base || entry.compare(0, prefix.size(), prefix) != 0 || entry.size() == prefix.size()) {
        // The source itself is the user's path, its links the user's.
        return KivFile(path).exists(true);
    }
    // Missing only when the lookup says so: anything else on the way (a file, a link the walk
    // does not follow, a directory that cannot be read) leaves the entry undetermined.
    auto missingUnless = [undetermined](bool cannotTell) {
        if (undetermined != nullptr) {
            *undetermined = cannotTell;
        }
        return false;
    };
    const ::_kiv::driver::KivdDocumentRoots* areas = manager->getDocumentRoots();
    const bool followLinks = manager->isFollowSymbolicLink() ||
                             (manager->isSyncEx() && manager->getProperties().isSyncExCopyUnsafeLinks());
    if (followLinks && !manager->isFollowSymbolicLink() && _passesSafeLink(base, entry.substr(prefix.size()))) {
        // --copy-unsafe-links follows only the links that lead out: the walk sends a safe one as
        // a link, so nothing of the source lies below its name, and what the destination has
        // there is not the deletion's to judge.
        return missingUnless(true);
    }
    if (followLinks) {
        // Links on the way are looked through; the entry itself is the source's entry, a link
        // that leads nowhere too. Missing only when a name on the way is not there: a link to
        // nothing or a non-directory on the way leaves the entry undetermined, as a serving side
        // below sees it.
        if (areas == nullptr) {
            std::string walk = prefix;
            const std::string rest = entry.substr(prefix.size());
            for (size_t start = 0;;) {
                const size_t slash = rest.find('/', start);
                walk += rest.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
                struct stat status {};
                if (::lstat(walk.c_str(), &status) != 0) {
                    return missingUnless(errno != ENOENT);
                }
                if (slash == std::string::npos) {
                    return true;
                }
                if (::stat(walk.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
                    return missingUnless(true);
                }
                walk += '/';
                start = slash + 1;
            }
        }
        std::string name;
        const int parent = areas->openParentBeneath(entry, name);
        if (parent < 0) {
            return missingUnless(_undeterminedBeneathAreas(*areas, entry, prefix));
        }
        const bool found = entryExistsAt(parent, name);
        const int error = errno;
        ::close(parent);
        return found || missingUnless(error != ENOENT);
    }
    const std::string rest = entry.substr(prefix.size());
    const size_t lastSlash = rest.rfind('/');
    // The destination is asked about in its walk's order, a directory's entries one after another:
    // its source directory stays open for the next entry instead of being opened from the source
    // again. Only outside a document area, whose every look-up starts from the area.
    const std::string parentKey = prefix + (lastSlash == std::string::npos ? std::string() : rest.substr(0, lastSlash));
    if (areas == nullptr && lastParent_ != nullptr && lastParentKey_ == parentKey) {
        const std::string last = rest.substr(lastSlash == std::string::npos ? 0 : lastSlash + 1);
        if (last == "..") {
            return false;
        }
        if (entryExistsAt(lastParent_->descriptor(), last.empty() ? std::string(".") : last)) {
            return true;
        }
        return missingUnless(errno != ENOENT);
    }
    lastParent_.reset();
    const int top = areas != nullptr ? areas->openBeneath(base, O_RDONLY | O_DIRECTORY)
                                     : ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (top < 0) {
        return missingUnless(errno != ENOENT);
    }
    std::shared_ptr<::luzo::io::LuzoDirectoryHandle> directory = ::luzo::io::LuzoDirectoryHandle::adopt(top);
    size_t start = 0;
    for (size_t slash = rest.find('/'); slash != std::string::npos; slash = rest.find('/', start)) {
        const std::string name = rest.substr(start, slash - start);
        start = slash + 1;
        if (name.empty() || name == ".") {
            continue;
        }
        if (name == "..") {
            return false;
        }
        int error = 0;
        // A link or a non-directory on the way: nothing of that name lies below the source, but
        // what the destination has there is that entry's to replace.
        std::shared_ptr<::luzo::io::LuzoDirectoryHandle> next = directory->tryOpenEntry(name, error);
        if (!next) {
            return missingUnless(error != ENOENT);
        }
        directory = std::move(next);
    }
    const std::string last = rest.substr(start);
    if (last == "..") {
        return false;
    }
    if (areas == nullptr) {
        lastParentKey_ = parentKey;
        lastParent_ = directory;
    }
    if (entryExistsAt(directory->descriptor(), last.empty() ? std::string(".") : last)) {
        return true;
    }
    return missingUnless(errno != ENOENT);
}

// Whether a name on the way to rest below base (the last name not counted) is a link that stays
// inside base.
bool KivdtiFileSyncResponder::_passesSafeLink(const std::string& base, const std::string& rest) {
    std::string folder = base;
    for (size_t start = 0, slash = rest.find('/'); slash != std::string::npos;
         start = slash + 1, slash = rest.find('/', start)) {
        const std::string name = rest.substr(start, slash - start);
        const std::string step = (folder == "/" ? folder : folder + "/") + name;
        struct stat status {};
        if (::lstat(step.c_str(), &status) != 0) {
            return false;
        }
        if (S_ISLNK(status.st_mode)) {
            try {
                return ::_kiv::driver::transfer::KivdTransferUtility::linkTargetStaysInside(
                    base, folder, ::_kiv::_rt::KivFile(step).getSymlinkTargetName());
            } catch (const lr::LuzoException&) {
                return false;
            }
        }
        folder = step;
    }
    return false;
}

// Within a serving side's document area, for an entry whose parent could not be opened: whether
// the area can still say the entry is missing. Only a name on the way that is not there says so;
// a non-directory or a link on the way (not looked through), or a directory that cannot be opened
// beneath the area, leaves the entry undetermined.
bool KivdtiFileSyncResponder::_undeterminedBeneathAreas(const ::_kiv::driver::KivdDocumentRoots& areas,
                                                        const std::string& entry, const std::string& prefix) {
    for (size_t slash = entry.find('/', prefix.size()); slash != std::string::npos;
         slash = entry.find('/', slash + 1)) {
        const std::string step = entry.substr(0, slash);
        std::string name;
        const int parent = areas.openParentBeneath(step, name);
        if (parent < 0) {
            return true;
        }
        struct stat status {};
        const bool found = entryStatusAt(parent, name, status);
        const int error = errno;
        ::close(parent);
        if (!found) {
            return error != ENOENT;
        }
        if (!S_ISDIR(status.st_mode)) {
            return true;
        }
        const int opened = areas.openBeneath(step, O_RDONLY | O_DIRECTORY);
        if (opened < 0) {
            return true;
        }
        ::close(opened);
    }
    return true;
}

}  // namespace _kiv::driver::transfer::initiator
