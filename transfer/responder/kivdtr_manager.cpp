/*
 * Runs the receiving side of a transfer: it holds the entries, settings, destination tree and
 * listeners, and turns each step of an entry into a state change, a counter, an output line and an
 * event. setup builds the destination and the tree, without which ensureFile refuses to work. An
 * entry goes from ensureFile through the notifyFile methods to completed, rejected or error, which
 * normally take it out of the maps and release it. Around that the manager pauses and resumes
 * modules to order deletion and transfer, applies attributes, opens closed directories for the run
 * and makes backups, with separate mutexes for the separate sets of shared state.
 */
#include "transfer/responder/kivdtr_manager.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

#include "driver/_session/kivd_session_driver.h"
#include "driver/kivd_runner.h"
#include "driver/kivd_utility.h"
#include "foundation/cutil/luzo_time.h"
#include "foundation/cutil/luzo_umask.h"
#include "foundation/io/io_exceptions.h"
#include "foundation/io/luzo_file.h"
#include "foundation/io/luzo_file_attributes.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "foundation/rt/reasons.h"
#include "protocol/session/kivd_access_rights_token.h"
#include "protocol/session/records/kivd_exception.h"
#include "protocol/session/version/kivp_protocol_version_utility.h"
#include "runtime/kiv_file.h"
#include "transfer/kivdt_data_chunk.h"
#include "transfer/kivdt_file_reader.h"
#include "transfer/kivdt_name_case.h"
#include "transfer/responder/kivdr_transfer_output_listener_impl.h"
#include "transfer/responder/kivdtr_destination.h"
#include "transfer/responder/kivdtr_destination_tree.h"
#include "transfer/responder/kivdtr_directory.h"
#include "transfer/responder/kivdtr_event_listener.h"
#include "transfer/responder/kivdtr_file.h"
#include "transfer/responder/kivdtr_file_sequence_generator.h"
#include "transfer/responder/kivdtr_properties.h"
#include "transfer/responder/kivdtr_sync_file.h"
#include "transfer/responder/kivdtr_working_file_map.h"
#include "transfer/session/kivd_transfer_file_analysis_info.h"
#include "transfer/session/kivdt_session_driver.h"
#include "transfer/session/kivp_session_responder.h"

namespace _kiv::driver::transfer::responder {

namespace lr = ::luzo::_rt;
using ::_kiv::driver::KivdException;
using ::_kiv::driver::KivdModuleState;
using ::_kiv::driver::transfer::KivdtFile;
using ::_kiv::driver::transfer::KivdtOutputRecord;
using ::_kiv::driver::transfer::KivdtProperties;
using ::_kiv::proto::version::KivpProtocolVersionUtility;

// Deletes the sync entries still held when the manager goes.
class KivdtrManager::SyncFileMap : public ::_kiv::driver::KivdOperationFileMap {
public:
    ~SyncFileMap() override { _destructFiles(); }
};

namespace {

constexpr unsigned long long UNLIMITED_ = std::numeric_limits<unsigned long long>::max();
// The sticky-and-umask masks of a compatibility-mode mode change.
constexpr uint16_t MOD_RSYNC_D_STICKY_UMASK_ = 05000;
constexpr uint16_t MOD_RSYNC_F_STICKY_UMASK_ = 07000;
// An entry rejected or failed for this reason still changes state, is counted and raises its
// event, but the output listener is told nothing.
constexpr uint16_t REASON_SILENT_ = ::_kiv::reason::FILE_OUT_OF_DOC_ROOT;

// The last local time a backup time stamp was made of, shared by every manager of the process.
std::mutex& stampMutex() {
    // Built on first use, which C++ does once even when several threads arrive together.
    static std::mutex mutex;
    return mutex;
}
struct tm& lastStamp() {
    // The zeroed value has day of month 0, which no real local time has, so the first manager of
    // the process finds its second free.
    static struct tm last {};
    return last;
}

// Compares the very fields the backup suffix is printed from. The daylight saving flag is left out
// on purpose of the result: two times that differ only there would print the same text, so they
// have to count as the same second.
bool sameSecond(const struct tm& a, const struct tm& b) {
    return a.tm_year == b.tm_year && a.tm_mon == b.tm_mon && a.tm_mday == b.tm_mday && a.tm_hour == b.tm_hour &&
           a.tm_min == b.tm_min && a.tm_sec == b.tm_sec;
}

// Joins the process umask with the extra mask of the entry's kind, if one is set. A umask of 022
// with an extra directory mask of 007 gives 027 for directories, while files stay at 022 unless
// they have an extra mask of their own.
uint16_t umaskOf(bool directory) {
    uint16_t mask = static_cast<uint16_t>(Luzo_umask_get());
    if (directory && Luzo_umask_has_extra_dumask()) {
        mask = static_cast<uint16_t>(mask | Luzo_umask_get_extra_dumask());
    } else if (!directory && Luzo_umask_has_extra_fumask()) {
        mask = static_cast<uint16_t>(mask | Luzo_umask_get_extra_fumask());
    }
    return mask;
}

// Listeners and events take signed sizes. A value above the signed maximum is cut to that maximum,
// so the largest unsigned value does not arrive as -1.
int64_t signedSize(unsigned long long value) {
    return value > static_cast<unsigned long long>(std::numeric_limits<int64_t>::max())
               ? std::numeric_limits<int64_t>::max()
               : static_cast<int64_t>(value);
}

// The enter and exit markers of a directory are entries of their own with their own sequence; the
// per-file counters leave them out so that one directory is not counted as several files.
bool isMarker(const KivdtrFile& file) { return file.isDirectoryEnter() || file.isDirectoryExit(); }

bool isRegular(const KivdtrFile& file) { return !isMarker(file) && file.isToPerformAsRegularFile(); }

std::string normalizedPathOf(const ::_kiv::_rt::KivFile& file) {
    return ::luzo::io::LuzoFile::normalizeTrailingDirectorySeparator(file.getNormalizedPath(), false, false);
}

// Called back through an untyped pointer, so the cast is right just because fill passes a
// KivdtrFile. Note the three texts: path is the normalized form, sourcePath the specifier, and
// destinationPath the path as the entry holds it.
void eventPaths(const void* entry, std::string& path, std::string& sourcePath, std::string& destinationPath) {
    const KivdtrFile& file = *static_cast<const KivdtrFile*>(entry);
    path = normalizedPathOf(file);
    sourcePath = file.getSpecifier();
    destinationPath = file.getPath();
}

// Every event is sent while the manager holds the entry.
void fill(KivdtrFileEvent& event, const KivdtrFile& file, uint16_t reason, int64_t size, int64_t amount,
          int64_t resumePosition) {
    // The event receives the entry's address and a function instead of finished texts. The entry
    // must therefore live until the listener has returned, which is why the finishing
    // notifications release it as their last step.
    event.setValues(file.getSourceIndex(), file.getSequence(), file.isDirectoryEnter(), file.isDirectoryExit(),
                    file.isToPerformAsLink(), file.isToPerformAsDirectory(), file.isToPerformAsDevice(),
                    file.isToPerformAsSpecial(), &eventPaths, &file, reason, size, amount, resumePosition);
}

// The source file's attributes as the peer sent them, zeros without them.
struct CounterAttributes {
    uint16_t mode = 0;
    uint32_t uid = 0;
    uint32_t gid = 0;
    int64_t modified = 0;
};

CounterAttributes counterAttributesOf(const KivdtrFile& file) {
    CounterAttributes attributes;
    if (file.hasCounterFileAttributes()) {
        attributes.mode = file.getCounterFileMode();
        attributes.uid = file.getCounterFileUID();
        attributes.gid = file.getCounterFileGID();
        // The call wants a timespec to fill, but just its return value is carried on to the output
        // listener.
        struct timespec time {0, 0};
        attributes.modified = file.getCounterFileMTime(&time);
    }
    return attributes;
}

// A missing state, or one that is not paused, is left alone. The unpause methods can therefore run
// again at each later module end without disturbing modules that already perform or have finished.
void resume(KivdModuleState* state) {
    if (state != nullptr && state->isPaused()) {
        state->notifyState(KivdModuleState::PERFORMING);
    }
}

// A module that was not wired in counts as finished, so that the session's end does not wait for
// something that will never report.
bool finishedOrAbsent(const KivdModuleState* state) { return state == nullptr || state->isFinished(); }

// The short text of a failure at low log levels, the chained messages above 2.
void logAttributeFailure(const char* clazz, int line, const char* format, unsigned int sequence,
                         const std::string& path, const lr::LuzoException& e) {
    _LUZOLogInfo(clazz, 0, line, format, sequence, path.c_str(), e.what());
}

}  // namespace

// ---- construction and wiring

KivdtrManager::KivdtrManager(const KivdtrTimeServices* time, KivdtrUnnamedFiles* unnamedFiles)
    : time_(time != nullptr ? time : &KivdtrTimeServices::system()),
      unnamedFiles_(unnamedFiles != nullptr ? unnamedFiles : &KivdtrUnnamedFiles::process()),
      defaultEventListener_(new KivdtrEventListenerImpl()),
      defaultOutputListener_(new KivdrTransferOutputListenerImpl()),
      listingMap_(new KivdtrWorkingFileMap()),
      workingMap_(new KivdtrWorkingFileMap()),
      sequenceGenerator_(new KivdtrFileSequenceGenerator()),
      syncFiles_(new SyncFileMap()),
      properties_(new KivdtrProperties()),
      directoryModifier_(new KivdtrDirectoryModifier()) {
    // Both listener pointers start at the defaults the manager owns, so they can be called without
    // a null test from here on.
    eventListener_ = defaultEventListener_.get();
    outputListener_ = defaultOutputListener_.get();
    _takeOrDeferBackupDirSuffix();
}

// Tears down by hand, in a fixed order, instead of leaving it to the order in which the members
// are declared.
KivdtrManager::~KivdtrManager() {
    // The maps give their holds back while the tree the entries use is still there.
    listingMap_.reset();
    workingMap_.reset();
    syncFiles_.reset();
    recordFinder_.reset();
    // The adapter and the module states are borrowed; they are cleared here, not deleted.
    adapter_ = nullptr;
    receiverState_ = writerState_ = responderState_ = digestCalculatorState_ = nullptr;
    finderState_ = syncRequesterState_ = syncDeleterState_ = sourceSupplierState_ = nullptr;
}

// Accepts one adapter for the manager's whole life: null and a second bind both throw. Anything
// that ends in _checkAdapter, such as finishing modules, aborting or pausing, throws until this
// has been called.
void KivdtrManager::bind(::_kiv::driver::transfer::session::KivpSessionResponder_* adapter) {
    if (adapter == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    if (adapter_ != nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    // Runs before adapter_ is set, so that a failure here leaves the manager unbound and a new
    // bind is still accepted.
    _bind(adapter);
    adapter_ = adapter;
}

// The listener stays the caller's and must outlive its use here; null goes back to the built-in
// one, which keeps the pointer usable at all times.
void KivdtrManager::setEventListener(KivdtrEventListener* listener) {
    eventListener_ = listener != nullptr ? listener : defaultEventListener_.get();
}

void KivdtrManager::setOutputListener(KivdrTransferOutputListener* listener) {
    outputListener_ = listener != nullptr ? listener : defaultOutputListener_.get();
}

// Fills a slot once and refuses null or a second state. The line comes from the calling setter, so
// the exception points at the setter that was misused and not at this helper.
void KivdtrManager::_setState(KivdModuleState*& slot, ::_kiv::driver::transfer::KivdtModuleState* state,
                              int32_t line) {
    if (state == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, line);
    }
    if (slot != nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, line);
    }
    slot = state;
}

void KivdtrManager::setDataChunkReceiverState(::_kiv::driver::transfer::KivdtModuleState* state) {
    _setState(receiverState_, state, __LINE__);
}
void KivdtrManager::setDataChunkWriterState(::_kiv::driver::transfer::KivdtModuleState* state) {
    _setState(writerState_, state, __LINE__);
}
void KivdtrManager::setFileResponderState(::_kiv::driver::transfer::KivdtModuleState* state) {
    _setState(responderState_, state, __LINE__);
}
void KivdtrManager::setFileDigestCalculatorState(::_kiv::driver::transfer::KivdtModuleState* state) {
    _setState(digestCalculatorState_, state, __LINE__);
}
void KivdtrManager::setFileFinderState(::_kiv::driver::transfer::KivdtModuleState* state) {
    _setState(finderState_, state, __LINE__);
}
void KivdtrManager::setFileSyncRequesterState(::_kiv::driver::transfer::KivdtModuleState* state) {
    _setState(syncRequesterState_, state, __LINE__);
}
void KivdtrManager::setFileSyncDeleterState(::_kiv::driver::transfer::KivdtModuleState* state) {
    _setState(syncDeleterState_, state, __LINE__);
}
void KivdtrManager::setSourceSupplierState(::_kiv::driver::transfer::KivdtModuleState* state) {
    _setState(sourceSupplierState_, state, __LINE__);
}

KivdtrProperties& KivdtrManager::getProperties() { return *properties_; }
const KivdtrProperties& KivdtrManager::getProperties() const { return *properties_; }
KivdtrDirectoryModifier& KivdtrManager::getDirectoryModifier() { return *directoryModifier_; }

// The order of the steps matters. The settings are loaded before anything reads them, the
// destination and its tree come before the backup directory is looked up in that tree, and the
// attribute switches are worked out before the directory rules take theirs.
void KivdtrManager::setup(::_kiv::driver::transfer::session::KivdtSessionDriver* sessionDriver,
                          ::_kiv::node::KivnProperties& nodeProperties,
                          ::_kiv::driver::KivdStringConverter* converter) {
    if (sessionDriver == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    KivdtrProperties& p = *properties_;
    _setStringConverter(converter);
    p.setup(sessionDriver, nodeProperties, converter);
    _setup(sessionDriver, p, ::_kiv::driver::KivdDocumentRoot::DOC_ACC_WRITE);
    _setupHashManager(p.getDigestMethod());
    _setupFileIOExtension(p);
    // Asked of every file the deletion walk meets: the settings are read once.
    temporaryNamePattern_ = {getAtomicLikeSavingPrefix(), getAtomicLikeSavingSuffix(),
                             static_cast<uint16_t>(getAtomicLikeSavingRandomPrefixLength()),
                             static_cast<uint16_t>(getAtomicLikeSavingRandomSuffixLength())};

    const int64_t bufferSize = p.getBufferSize();
    // A buffer size of zero or less means none was given, and the default stands in for it.
    dataBufferCapacity_ = bufferSize > 0 ? static_cast<uint64_t>(bufferSize) : DEFAULT_DATA_BUFFER_CAPACITY_;
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "setup buffering_capacity_in_session %llu",
                  static_cast<unsigned long long>(dataBufferCapacity_));

    listingMap_->setMark("listing");
    workingMap_->setMark("working");
    // The listing map has no byte limit, so under ahead listing the entry count set below is what
    // bounds it. The working map is limited by bytes in either mode, with some room beyond the
    // data buffer.
    listingMap_->setCapacity(UNLIMITED_);
    workingMap_->setCapacity(dataBufferCapacity_ + WORKING_MAP_EXTRA_BYTES_);
    if (p.getAheadListing()) {
        listingMap_->setCapacityInCount(static_cast<unsigned long>(AHEAD_LISTING_COUNT_));
        workingMap_->setCapacityInCount(static_cast<unsigned long>(AHEAD_LISTING_COUNT_));
    }
    workingMap_->setDumpConfiguration(p.getNumberOfSources(), p.isLoopback());
    syncFiles_->setCapacity(SYNC_FILE_CAPACITY_);

    // Must come first: the next call asks destination_ and tree_, which this one creates.
    _loadDestination();
    _noteBackupDirectoryOfRun();

    // The settings stay as they are from here on: every entry asks for its kind's switches.
    auto switches = std::make_unique<KivdtrAttributeSwitches[]>(4);
    // The index is two bits: 2 for a directory, 1 for a link, so kind 3 is both and 0 a plain
    // file. _attributeSwitches computes the same index, and the two must stay alike.
    for (int kind = 0; kind < 4; ++kind) {
        switches[kind] = _workOutAttributeSwitches((kind & 2) != 0, (kind & 1) != 0);
    }
    // Published in one move after all four are filled. As long as the member is null,
    // _attributeSwitches works the answer out afresh, so the loop above cannot read a half-filled
    // table.
    switchesByKind_ = std::move(switches);

    // In a trial run the directory modifier is left disabled, unless the settings ask for writes
    // to be kept even so.
    if (!p.isNoApplicationIO() || p.getNoApplicationIOKeepWrite()) {
        KivdtrDirectoryRules rules;
        rules.rsyncCompatible = p.isSyncExRsyncCompatible();
        rules.preserveAttributes = p.isPreservePermission();
        rules.switches = _attributeSwitches(true, false);
        // New directories take the whole-set switch without the per-kind exceptions.
        rules.switches.all = _isPreserveFileAttributesAll();
        rules.usingModeDirectoryPlus = p.isUsingModeDirectoryPlus();
        rules.usingModeDirectoryMinus = p.isUsingModeDirectoryMinus();
        rules.modeDirectoryPlus = p.getModeDirectoryPlus();
        rules.modeDirectoryMinus = p.getModeDirectoryMinus();
        rules.usingOwnerNumber = p.isUsingOwnerNumber();
        rules.usingGroupNumber = p.isUsingGroupNumber();
        rules.usingOwnerName = p.isUsingOwnerName();
        rules.usingGroupName = p.isUsingGroupName();
        rules.ownerNumber = p.getOwnerNumber();
        rules.groupNumber = p.getGroupNumber();
        rules.ownerName = p.getOwnerName();
        rules.groupName = p.getGroupName();
        directoryModifier_->enable(destination_.get(), this, rules, tree_);
        if (destination_->exists(true)) {
            destinationExists_ = true;
        } else {
            // A destination that does not exist yet is handed to the modifier as a directory
            // itself, with an empty specifier, and destinationExists_ is not set here.
            directoryModifier_->put(KivdtrDirectory::createInstance(destination_->getPath(), std::string()));
        }
    }

    // Earlier output is searched when a run resumes and a parser for it exists; otherwise
    // recordFinder_ stays null and findOutputRecord answers null. On a volume that ignores case
    // the search does too, or a record written under another spelling would be missed.
    if (sessionDriver->isResuming() && sessionDriver->getResumingOutputParser() != nullptr) {
        recordFinder_.reset(
            ::_kiv::driver::transfer::KivdtOutputRecordFinder::createInstance(sessionDriver->getResumingOutputParser()));
        if (destination_) {
            recordFinder_->setIgnoreCase(::_kiv::driver::transfer::kivdtVolumeIgnoresCase(destination_->getPath()));
        }
    }

    const bool compatible = p.isSyncExRsyncCompatible();
    defaultOutputListener_->setup(p.getNumberOfSources(), p.getOutputLogHandler(),
                                  p.getCallbackScriptParameterOutputLogHandler(),
                                  p.getCallbackScriptOutputOutputLogHandler(), getTransportEndPointForeign(),
                                  getLoginUsername(), !compatible, p.getSyncExRsyncCompatibleLogOutFormat(),
                                  p.isLoopback(), p.getProgressSpeedAllowShortTime());
    // These two go to whichever listener is current now, while the built-in one was set up above
    // in any case. A listener of the caller's has to be set before setup to hear them.
    outputListener_->onParametersDetermined(p);
    outputListener_->onDestinationDetermined(std::string(), 0, destination_->getPath());

    // Both the negotiated protocol and the setting must agree.
    // isNoDirectoryCreationBySourceDirectoryName throws when this is false, so its callers have to
    // know the answer first.
    properCopyAndSync_ = KivpProtocolVersionUtility::isSupported(
                             KivpProtocolVersionUtility::FEATURE_PROPER_CP_SYNC_SUPPORT_, getProtocolVersion()) &&
                         p.isUseProperCopyAndSync();
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "setup proper_cp_and_sync %d", properCopyAndSync_ ? 1 : 0);

    if (compatible && p.isSyncExBackup()) {
        if (!p.getSyncExBackupDirectory().empty()) {
            // A named backup directory takes the place of the time stamp and cancels one that was
            // put off, so getBackupDirSuffix will not wait for a free second. The lock is the one
            // under which that method reads both members.
            std::lock_guard<std::mutex> lock(stampMutex());
            backupDirSuffix_ = p.getSyncExBackupDirectory();
            backupDirSuffixDeferred_ = false;
        }
        // Two members tell the cases apart: backupSuffix_ holds a usable suffix either way, while
        // backupSuffixFromOption_ stays empty when the default was taken, so later code can see
        // whether the user named one.
        if (!p.getSyncExBackupSuffix().empty()) {
            backupSuffix_ = p.getSyncExBackupSuffix();
            backupSuffixFromOption_ = p.getSyncExBackupSuffix();
        } else {
            backupSuffix_ = DEFAULT_BACKUP_SUFFIX_;
            backupSuffixFromOption_.clear();
        }
    }

    // Paused modules wait for the ends that module control reports; without it nothing would
    // resume them, so nothing pauses.
    if (compatible && p.isSyncEx()) {
        const bool deletion = p.isSyncExDeleteBefore() || p.isSyncExDeleteAfter() || p.isSyncExDeleteDelay();
        if (deletion && _supportsOperationModuleControl()) {
            // Each timing pauses the side that has to come second: deleting before the transfer
            // pauses the transfer modules, deleting after it pauses the sync modules, and delayed
            // deletion pauses just the deleter while the search for extraneous entries runs
            // alongside.
            pauseTransferModules_ = p.isSyncExDeleteBefore();
            pauseSyncModules_ = p.isSyncExDeleteAfter();
            pauseSyncDeleter_ = p.isSyncExDeleteDelay();
        } else if (deletion) {
            _LUZOLogInfo(CLAZZ, 0, __LINE__, "The deletion on the destination runs alongside the transfer.");
        }
    }
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "Done.");
}

void KivdtrManager::_loadDestination() {
    const std::string given = properties_->getDestination();
    // "dst//sub" names "dst/sub"; the doubled separator would put every entry outside the tree's root.
    const std::string expanded = ::luzo::io::LuzoFile::withoutRepeatedSeparators(
        ::_kiv::driver::KivdUtility::replaceTildeAsHomeDirectory(given, getHomeDirectory()));
    ::luzo::io::LuzoFile probe(expanded);
    // Tested after the tilde is replaced: "~/in" would otherwise count as relative and end up
    // below the current directory.
    if (probe.isRelative()) {
        // A relative destination means nothing without a current directory, so setup fails here
        // instead of resolving it against the directory of the process.
        if (getCurrentDirectory().empty()) {
            throw KivdException(CLAZZ, __LINE__, true);
        }
        destination_.reset(KivdtrDestination::createInstance(getCurrentDirectory(), expanded));
    } else {
        destination_.reset(KivdtrDestination::createInstance(expanded));
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "load_dest %s", destination_->getPath().c_str());
    try {
        // The tree gets its own shared copy of the document roots, or null when the session has
        // none.
        const ::_kiv::driver::KivdDocumentRoots* areas = getDocumentRoots();
        tree_ = std::make_shared<KivdtrDestinationTree>(
            destination_->getPath(), properties_->isSyncExKeepDirlinks(),
            areas != nullptr ? std::make_shared<const ::_kiv::driver::KivdDocumentRoots>(*areas) : nullptr);
    } catch (const std::bad_alloc& e) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

namespace {

// A path without ".", ".." or repeated and trailing separators, so two spellings compare equal.
std::string lexicallyNormal(const std::string& path) {
    // The sets of backups, run entries, closed directories and pruned directories are keyed by
    // this form. Whoever adds to or asks one of them has to go through it, or "/d/a/" and "/d/./a"
    // would count as two paths.
    return ::luzo::io::LuzoFile::normalizeTrailingDirectorySeparator(::luzo::io::LuzoFile(path).getNormalizedPath(),
                                                                     false, false);
}

}  // namespace

// Works out two separate facts about a named backup directory. backupDirectoryInside_ is set when
// it lies below the destination, and backupDirectoryOfRun_ when it does not exist yet, which makes
// it a directory of this run's own making. Both are empty without compatible mode, backups and a
// named directory.
void KivdtrManager::_noteBackupDirectoryOfRun() {
    const KivdtrProperties& p = *properties_;
    backupDirectoryOfRun_.clear();
    backupDirectoryInside_.clear();
    if (!p.isSyncExRsyncCompatible() || !p.isSyncExBackup() || p.getSyncExBackupDirectory().empty()) {
        return;
    }
    try {
        const std::string directory =
            tree_->spelledInside(KivdtrFile::backupDirectoryPath(*destination_, p.getSyncExBackupDirectory()));
        if (tree_->isInside(directory) && !tree_->isRoot(directory)) {
            // The closing separator makes it a safe prefix to compare with: "/dst/bak/" matches
            // "/dst/bak/a" but not "/dst/bakery/a".
            backupDirectoryInside_ = lexicallyNormal(directory) + "/";
        }
        struct stat status {};
        // A path outside the destination is refused here; the walk never meets it anyway.
        if (!tree_->lstat(directory, status)) {
            // Reached when the look found nothing at that path; a directory from an earlier run
            // therefore leaves this member empty.
            backupDirectoryOfRun_ = lexicallyNormal(directory);
        }
    } catch (const lr::LuzoException&) {
        // A refused path just means there is no such directory to recognise. The prefix for
        // entries inside, if it was found before the refusal, stays.
        backupDirectoryOfRun_.clear();
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "note_backup_dir of_run=%s", backupDirectoryOfRun_.c_str());
}

bool KivdtrManager::isBackupDirectoryOfRun(const std::string& path) const {
    return !backupDirectoryOfRun_.empty() && lexicallyNormal(path) == backupDirectoryOfRun_;
}

bool KivdtrManager::keepsEarlierBackups() const {
    const KivdtrProperties& p = *properties_;
    return p.isSyncExRsyncCompatible() && p.isSyncExBackup() && !p.getSyncExBackupDirectory().empty() &&
           p.isSyncExDeleteExtraneousFromDestination();
}

// The caller holds the turn for as long as it keeps the returned lock; dropping the result ends it
// at once. The mutex is recursive because noteBackupOfRun and its companions lock it again, also
// from a thread that already has the turn.
std::unique_lock<std::recursive_mutex> KivdtrManager::takeBackupTurn() {
    return std::unique_lock<std::recursive_mutex>(backupTurn_);
}

void KivdtrManager::noteBackupOfRun(const std::string& path) {
    const std::lock_guard<std::recursive_mutex> turn(backupTurn_);
    backupsOfRun_.insert(lexicallyNormal(path));
}

bool KivdtrManager::isBackupOfRun(const std::string& path) const {
    const std::lock_guard<std::recursive_mutex> turn(backupTurn_);
    // The test for an empty set comes first and spares the normalizing of each path in runs that
    // have made no backup.
    return !backupsOfRun_.empty() && backupsOfRun_.count(lexicallyNormal(path)) != 0;
}

// Remembers what the run itself placed below the backup directory, and ignores the rest of the
// destination. With the prefix "/dst/bak/", "/dst/bak/a" is noted while "/dst/b" is not, and
// neither is "/dst/bak", which is shorter than the prefix.
void KivdtrManager::noteEntryOfRun(const std::string& path) {
    if (backupDirectoryInside_.empty()) {
        return;
    }
    std::string normal = lexicallyNormal(path);
    if (normal.compare(0, backupDirectoryInside_.size(), backupDirectoryInside_) != 0) {
        return;
    }
    const std::lock_guard<std::recursive_mutex> turn(backupTurn_);
    entriesOfRun_.insert(std::move(normal));
}

bool KivdtrManager::isEntryOfRun(const std::string& path) const {
    if (backupDirectoryInside_.empty()) {
        return false;
    }
    const std::lock_guard<std::recursive_mutex> turn(backupTurn_);
    return !entriesOfRun_.empty() && entriesOfRun_.count(lexicallyNormal(path)) != 0;
}

// Tells whether a name relative to the destination ends in the partial directory as configured. An
// absolute setting, an empty one or "." answers false, since none of them names a directory that
// recurs inside the directories of the destination.
bool KivdtrManager::isPartialDirectoryOfRun(const std::string& relative) const {
    std::string setting = getAtomicLikeSavingPartialDirectory();
    // Brings the setting to the plain form the comparison needs: "./.part/" loses its closing
    // separator and then its "./", leaving ".part". A lone "/" survives the first loop and is
    // turned away as absolute.
    while (setting.size() > 1 && setting.back() == '/') {
        setting.pop_back();
    }
    while (setting.rfind("./", 0) == 0) {
        setting.erase(0, 2);
    }
    if (setting.empty() || setting[0] == '/' || setting == ".") {
        return false;
    }
    std::string name = ::luzo::io::LuzoFile::withoutTrailingSeparators(relative);
    while (name.rfind("./", 0) == 0) {
        name.erase(0, 2);
    }
    // The character before the match has to be a separator. For the setting ".part", "sub/.part"
    // matches because position 3 is '/', while "x.part" fails on its 'x'.
    return name == setting || (name.size() > setting.size() && name[name.size() - setting.size() - 1] == '/' &&
                               name.compare(name.size() - setting.size(), setting.size(), setting) == 0);
}

// ---- maps

KivdtrFile* KivdtrManager::ensureFile(const std::string& specifier, unsigned int sequence, unsigned int sourceIndex,
                                      uint64_t fileSize, bool directoryEnter, bool directoryExit) {
    // Under ahead listing a new entry starts in the listing map and moves to the working map
    // later, so both are searched before one is created. Searching one alone could give a single
    // sequence two entries.
    const bool ahead = properties_->getAheadListing();
    KivdtrWorkingFileMap& map = ahead ? *listingMap_ : *workingMap_;
    // An entry that is already there is returned as it stands; the other arguments are not
    // compared with it.
    if (KivdtFile* present = map.get(sequence)) {
        return static_cast<KivdtrFile*>(present);
    }
    if (ahead) {
        if (KivdtFile* working = workingMap_->get(sequence)) {
            return static_cast<KivdtrFile*>(working);
        }
    }
    // Entries keep a share of the tree, so none can be made before setup has run.
    if (tree_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    const bool compatible = properties_->isSyncExRsyncCompatible();
    // Only a file moved aside uses the time stamp: the others do not wait for one put off.
    KivdtrFile* created = KivdtrFile::createInstance(
        specifier, fileSize, sequence, isMoveIfDestExists() ? getBackupDirSuffix() : backupDirSuffix_, backupSuffix_,
        backupSuffixFromOption_,
        compatible && properties_->isSyncExBackup(), getAccessRightsToken(), sourceIndex, directoryEnter,
        directoryExit, isJustOverwriteIfDestExists(), isRenameIfDestExists(), isMoveIfDestExists(),
        compatible ? properties_->getSyncExModifyWindow() : 0, tree_, time_);
    KivdtFile* previous = nullptr;
    bool put = false;
    try {
        put = map.put(sequence, created, &previous);
    } catch (...) {
        // The new entry still carries the hold it was created with. On an exception or a refused
        // put nobody else would give that up, so it is released on both ways out.
        created->release();
        throw;
    }
    if (!put) {
        created->release();
        // Null tells the caller that the map did not take the entry. It is not an exception, so it
        // has to be tested.
        return nullptr;
    }
    return created;
}

// Not finding an entry is a normal answer here: it is logged at debug level and null is returned,
// unlike querySyncFile, which throws.
KivdtrFile* KivdtrManager::queryFile(unsigned int sequence) {
    KivdtFile* found = nullptr;
    if (properties_->getAheadListing()) {
        // Listing first, then working. moveListingToWorking adds before it removes, so an entry
        // that has just left the listing map is already in the working one when that is asked.
        found = listingMap_->get(sequence);
    }
    if (found == nullptr) {
        found = workingMap_->get(sequence);
    }
    if (found == nullptr) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "query_file expected_not_found (seq=%u).", sequence);
    }
    return static_cast<KivdtrFile*>(found);
}

// Moves an entry by putting it into the working map first and taking it out of the listing map
// second. In between it is in both, so a query by another thread does not miss it. Calling this
// without ahead listing, or for a sequence that is not listed, is an error of the caller and
// throws.
bool KivdtrManager::moveListingToWorking(unsigned int sequence) {
    if (!properties_->getAheadListing()) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    KivdtFile* listed = listingMap_->get(sequence);
    if (listed == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    KivdtFile* previous = nullptr;
    // False means the working map did not take it. The entry is then still in the listing map, and
    // nothing has changed.
    if (!workingMap_->put(sequence, listed, &previous)) {
        return false;
    }
    // It was there a moment ago, so a miss means that someone else removed it in the meantime.
    if (listingMap_->remove(sequence) == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return true;
}

void KivdtrManager::_removeFromMaps(unsigned int sequence) {
    if (properties_->getAheadListing()) {
        listingMap_->remove(sequence);
    }
    workingMap_->remove(sequence);
}

// Gives the entry to the caller without releasing it, unlike _releaseEntry. If it was found in
// both maps, in the middle of a move, the working map's answer wins; null means it was in neither.
KivdtrFile* KivdtrManager::removeFile(unsigned int sequence) {
    KivdtFile* listed = nullptr;
    if (properties_->getAheadListing()) {
        listed = listingMap_->remove(sequence);
    }
    KivdtFile* working = workingMap_->remove(sequence);
    return static_cast<KivdtrFile*>(working != nullptr ? working : listed);
}

// Just the working map is told, as the listing map has no byte limit to account for.
void KivdtrManager::removeFileAmount(unsigned long long n) { workingMap_->removeAmount(n); }

unsigned int KivdtrManager::nextSequence() { return sequenceGenerator_->next(); }

bool KivdtrManager::putSyncFile(KivdtrSyncFile* file) {
    _checked(file, __LINE__);
    ::_kiv::driver::KivdOperationFile* previous = nullptr;
    return syncFiles_->put(file->getSequence(), file, &previous);
}

// A sync entry that is asked for by number is expected to exist, so a miss is logged as an error
// and thrown; callers need no null test.
KivdtrSyncFile* KivdtrManager::querySyncFile(unsigned int sequence) {
    auto* file = static_cast<KivdtrSyncFile*>(syncFiles_->get(sequence));
    if (file == nullptr) {
        _LUZOLogErr(CLAZZ, 0, __LINE__, "Expected file was not found (%u).", sequence);
        throw KivdException(CLAZZ, __LINE__, 0);
    }
    return file;
}

// Hands the entry over without deleting it, unlike _settle, which does both.
KivdtrSyncFile* KivdtrManager::removeSyncFile(unsigned int sequence) {
    return static_cast<KivdtrSyncFile*>(syncFiles_->remove(sequence));
}

size_t KivdtrManager::getSizeOfSyncFiles() { return syncFiles_->size(); }

void KivdtrManager::putDirectory(KivdtrDirectory* directory) { directoryModifier_->put(directory); }

void KivdtrManager::onPrePrivilegeSeparationReverting() {
    if (properties_->getAheadListing()) {
        listingMap_->onPrePrivilegeSeparationReverting();
    }
    workingMap_->onPrePrivilegeSeparationReverting();
}

// ---- module control

void KivdtrManager::onModuleFinished(unsigned char module, unsigned char status, KivdModuleState& state) {
    finishModule(module, status, state);
}

// Marks a module as finished and works out what its end sets free. The result tells whether module
// control is in use; when it is not, the state is marked and nothing else is looked at.
bool KivdtrManager::finishModule(unsigned char module, unsigned char status, KivdModuleState& state) {
    if (!_supportsOperationModuleControl()) {
        state.notifyState(KivdModuleState::FINISHED);
        return false;
    }
    // One module end is handled at a time. Of two modules that end together, the second one in
    // sees both as finished, so the last end is the one that finds all conditions met.
    std::lock_guard<std::mutex> lock(moduleMutex_);
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "on_module_finished responder mod_num=%u", static_cast<unsigned>(module));
    if (status == MODULE_FINISHED_NORMALLY_) {
        notifyModuleFinishedNormally(module);
    }
    // Has to come before the checks below, which ask every module's state, this one's included.
    state.notifyState(KivdModuleState::FINISHED);
    // Each unpause method tests its own conditions and returns quietly while they are not met, so
    // it is called at each end and not just at the last one.
    if (properties_->isSyncExRsyncCompatible()) {
        if (properties_->isSyncExDeleteBefore()) {
            _unpauseTransferModules();
        }
        if (properties_->isSyncExDeleteAfter()) {
            _unpauseSyncModules();
        }
        if (properties_->isSyncExDeleteDelay()) {
            _unpauseSyncDeleterModule();
        }
    }
    _noFurtherRequests();
    return true;
}

// Asks the writer and the responder alone, and needs both to be wired in. _noFurtherRequests is
// the stricter check, which also looks at the receiver and at the optional modules.
void KivdtrManager::notifyModuleFinished() {
    if (writerState_ == nullptr || responderState_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    if (writerState_->isFinished() && responderState_->isFinished()) {
        _checkAdapter(__LINE__)->noFurtherRequests();
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "no_further_requests done.");
    }
}

// These guards let the unpause methods use the states without further null tests. The digest
// calculator and the source supplier have no guard, which is why they are asked through
// finishedOrAbsent.
void KivdtrManager::_checkDataChunkReceiverState() const {
    if (receiverState_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
}
void KivdtrManager::_checkDataChunkWriterState() const {
    if (writerState_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
}
void KivdtrManager::_checkFileResponderState() const {
    if (responderState_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
}
void KivdtrManager::_checkFileFinderState() const {
    if (finderState_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
}
void KivdtrManager::_checkFileSyncRequesterState() const {
    if (syncRequesterState_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
}
void KivdtrManager::_checkFileSyncDeleterState() const {
    if (syncDeleterState_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
}
void KivdtrManager::_checkSessResponder() const { _checkAdapter(__LINE__); }

::_kiv::driver::transfer::session::KivpSessionResponder_* KivdtrManager::_checkAdapter(int32_t line) const {
    // The line is the caller's, so the exception tells which use came before bind.
    if (adapter_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, line);
    }
    return adapter_;
}

// For deletion before the transfer: once the finder, the requester and the deleter are all done,
// the paused transfer side starts. At an earlier module end the condition fails and nothing
// happens.
void KivdtrManager::_unpauseTransferModules() {
    _checkDataChunkReceiverState();
    _checkDataChunkWriterState();
    _checkFileResponderState();
    _checkFileFinderState();
    _checkFileSyncRequesterState();
    _checkFileSyncDeleterState();
    if (!(finderState_->isFinished() && syncRequesterState_->isFinished() && syncDeleterState_->isFinished())) {
        return;
    }
    resume(writerState_);
    resume(receiverState_);
    resume(digestCalculatorState_);
    resume(responderState_);
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "unpause_transfer_modules done.");
}

// The mirror image, for deletion after the transfer: the sync side stays paused until responder,
// digest calculator, receiver and writer have finished. A missing digest calculator does not hold
// it up.
void KivdtrManager::_unpauseSyncModules() {
    _checkDataChunkReceiverState();
    _checkDataChunkWriterState();
    _checkFileResponderState();
    _checkFileFinderState();
    _checkFileSyncRequesterState();
    _checkFileSyncDeleterState();
    if (!(responderState_->isFinished() && finishedOrAbsent(digestCalculatorState_) && receiverState_->isFinished() &&
          writerState_->isFinished())) {
        return;
    }
    resume(syncDeleterState_);
    resume(syncRequesterState_);
    resume(finderState_);
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "unpause_sync_modules done.");
}

// For delayed deletion the deleter comes last of all. It waits for the transfer modules and also
// for the finder and the requester, because the list it works through is complete only when those
// two have ended.
void KivdtrManager::_unpauseSyncDeleterModule() {
    _checkDataChunkReceiverState();
    _checkDataChunkWriterState();
    _checkFileResponderState();
    _checkFileFinderState();
    _checkFileSyncRequesterState();
    _checkFileSyncDeleterState();
    if (!(finderState_->isFinished() && syncRequesterState_->isFinished() && responderState_->isFinished() &&
          finishedOrAbsent(digestCalculatorState_) && receiverState_->isFinished() && writerState_->isFinished())) {
        return;
    }
    resume(syncDeleterState_);
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "unpause_sync_deleter_module done.");
}

// Tells the session that nothing more will be asked for, once every module has ended. Receiver,
// writer and responder must exist; each of the others may be absent and then counts as ended.
void KivdtrManager::_noFurtherRequests() {
    _checkDataChunkReceiverState();
    _checkDataChunkWriterState();
    _checkFileResponderState();
    auto* adapter = _checkAdapter(__LINE__);
    if (!(receiverState_->isFinished() && writerState_->isFinished() && responderState_->isFinished() &&
          finishedOrAbsent(finderState_) && finishedOrAbsent(digestCalculatorState_) &&
          finishedOrAbsent(syncRequesterState_) && finishedOrAbsent(syncDeleterState_) &&
          finishedOrAbsent(sourceSupplierState_))) {
        return;
    }
    adapter->noFurtherRequests();
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "no_further_requests done.");
}

// Pauses the session's requests during final writing, and copes with the two calls arriving in
// either order. If the end is reported before any pause, it is just remembered, and the pause that
// comes later does nothing; otherwise that late pause would have nobody left to lift it. Two
// pauses in a row, or a second end, are misuse and throw.
void KivdtrManager::pauseOnFinalWriting(bool pause) {
    std::lock_guard<std::mutex> lock(finalWritingMutex_);
    auto* adapter = _checkAdapter(__LINE__);
    if (pause) {
        if (finalWritingDone_) {
            return;
        }
        if (pausedOnFinalWriting_) {
            throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
        }
        adapter->requestPause(true);
        // Set after the request went out, so that a request that throws leaves no pause on record.
        pausedOnFinalWriting_ = true;
    } else {
        if (!pausedOnFinalWriting_) {
            if (finalWritingDone_) {
                throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
            }
            finalWritingDone_ = true;
            return;
        }
        adapter->requestPause(false);
        pausedOnFinalWriting_ = false;
        finalWritingDone_ = true;
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "pause_on_final_writing done pause=%d.", pause ? 1 : 0);
}

// ---- whole transfer

void KivdtrManager::notifyFinReceived() {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "notify_fin_received ...");
    // The base class records the fin first; the test below depends on it.
    KivdtManager::notifyFinReceived();
    // The transfer is over when both directions have ended, whichever comes second, so this method
    // and notifyFinSent make the same test.
    if (_isFinReceived() && _isFinSent()) {
        if (reason::isFailure(getReason())) {
            // Zero means that the stored reason is used, and that notifyFailure does not ask the
            // session to stop, as both sides have already ended.
            notifyFailure(0);
        } else {
            notifyCompleted();
        }
    }
}

void KivdtrManager::notifyFinSent() {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "notify_fin_sent ...");
    KivdtManager::notifyFinSent();
    if (_isFinReceived() && _isFinSent()) {
        if (reason::isFailure(getReason())) {
            notifyFailure(0);
        } else {
            notifyCompleted();
        }
    }
}

void KivdtrManager::notifyBegin() {
    KivdtrEvent event;
    eventListener_->onBegin(event);
}

void KivdtrManager::notifyListed() {
    outputListener_->onFilesListed();
    KivdtrEvent event;
    eventListener_->onListed(event);
}

void KivdtrManager::notifyCompleted() {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "notify_completed ...");
    // Shares the finishing turn with notifyFailure: a call that is not given it reports nothing.
    if (!_acquireToNotifyFinishing()) {
        return;
    }
    outputListener_->onFinished(true, 0);
    KivdtrEvent event;
    eventListener_->onCompleted(event);
}

void KivdtrManager::notifyFailure(unsigned short reason) {
    // A given reason wins over the stored one. Just a given one is recorded as notified and makes
    // the session stop its requests; a zero reports a failure that is already known.
    const unsigned short carried = reason != 0 ? reason : getReason();
    if (!_acquireToNotifyFinishing()) {
        return;
    }
    if (reason != 0) {
        _setReasonNotified(reason);
    }
    outputListener_->onFinished(false, carried);
    KivdtrEvent event;
    event.setValues(carried);
    eventListener_->onFailed(event);
    if (reason != 0) {
        _checkAdapter(__LINE__)->noFurtherRequests();
    }
}

void KivdtrManager::notifyUnloaded() {
    // Directories whose closing was put off get their mode back here, at the very end of the run.
    // It comes first so that a problem with the remaining entries cannot keep them open.
    _closeEveryOpened();
    const uint16_t result = workingMap_->dumpFilesRemaining(getReason(), outputListener_);
    // Entries left in the working map can turn an otherwise clean end into a failure, but they do
    // not replace a reason that is already set. The base class is called last so that it sees the
    // result.
    if (result != 0 && getReason() == 0) {
        _setReason(result);
    }
    KivdtManager::notifyUnloaded();
}

bool KivdtrManager::_abortRequestReset(unsigned short reason) { return _checkAdapter(__LINE__)->requestReset(reason); }

void KivdtrManager::_onAbortCompleted() { _checkAdapter(__LINE__)->abortRequests(); }

void KivdtrManager::_onAbortSet() { _checkAdapter(__LINE__)->abortRequests(); }

// ---- buffer limits and counters

void KivdtrManager::_queryLimits(bool& bonding, bool& encryption, bool& compression) {
    // The base call also gives a connection count and a value; they are received because it needs
    // somewhere to put them, and dropped.
    int connections = 1;
    unsigned int value = 0;
    _queryMaxBufferSizeLimitParameters(bonding, connections, encryption, compression, value);
}

void KivdtrManager::setupMaxBufferSizeLimit(KivdtrFileWriter* writer) {
    if (writer == nullptr) {
        return;
    }
    bool bonding = false;
    bool encryption = false;
    bool compression = false;
    _queryLimits(bonding, encryption, compression);
    // The writer is also told whether digests are calculated, which is judged by whether that
    // module's state was wired in. Call this after the states are set.
    writer->setupMaxBufferSizeLimit(bonding, encryption, compression, digestCalculatorState_ != nullptr);
}

void KivdtrManager::setupMaxBufferSizeLimit(::_kiv::driver::transfer::KivdtFileReader* reader) {
    _setupMaxBufferSizeLimit(reader, digestCalculatorState_ != nullptr);
}

void KivdtrManager::setupMaxBufferSizeLimit(::_kiv::driver::transfer::KivdtDataChunkQueue* queue) {
    if (queue == nullptr) {
        return;
    }
    bool bonding = false;
    bool encryption = false;
    bool compression = false;
    _queryLimits(bonding, encryption, compression);
    queue->setupMaxBufferSizeLimit(bonding, encryption, compression, false,
                                   properties_->getFileIOExtensionAsyncLinux());
}

void KivdtrManager::updateNumberOfPayloadBytes(unsigned int n) {
    // Counted for every chunk; the counter is atomic.
    payloadBytes_.fetch_add(n, std::memory_order_relaxed);
}

// Counts the bytes of a file whose content was not sent, so the totals still cover it.
void KivdtrManager::_updatePayloadBytesOnNoContentTramsmission(long long n) {
    // A negative count turned into the unsigned counter's type would add an enormous number.
    if (n < 0) {
        return;
    }
    std::lock_guard<std::mutex> lock(countersMutex_);
    payloadBytes_ += static_cast<uint64_t>(n);
}

KivdtOutputRecord* KivdtrManager::findOutputRecord(const std::string& path, unsigned int sourceIndex) {
    return recordFinder_ != nullptr ? recordFinder_->find(path, sourceIndex) : nullptr;
}

bool KivdtrManager::requestConfirmUI(const std::string& path, const std::string& sourcePath, long long sourceSize,
                                     const struct tm* sourceTime, const std::string& destinationPath,
                                     long long destinationSize, const struct tm* destinationTime) {
    return _requestConfirmUI(false, path, sourcePath, sourceSize, sourceTime, destinationPath, destinationSize,
                             destinationTime);
}

bool KivdtrManager::requestConfirmFF(bool sourceExists, bool sourceIsFile, bool sourceIsDirectory, bool sourceIsLink,
                                     unsigned int sourceIndex, const std::string& sourcePath, long long sourceSize,
                                     const struct tm* sourceTime, bool destinationExists, bool destinationIsFile,
                                     bool destinationIsDirectory, bool destinationIsLink,
                                     const std::string& destinationPath, long long destinationSize,
                                     const struct tm* destinationTime) {
    return _requestConfirmFF(false, sourceExists, sourceIsFile, sourceIsDirectory, sourceIsLink, sourceIndex,
                             sourcePath, sourceSize, sourceTime, destinationExists, destinationIsFile,
                             destinationIsDirectory, destinationIsLink, destinationPath, destinationSize,
                             destinationTime);
}

bool KivdtrManager::isConfirmFFEnabled() const {
    // Both are needed: the setting of this run and a handler that is really there to be asked.
    return properties_->isUseFileFilterHandler() && _isConfirmFFEnabled();
}

// ---- settings

namespace {
using Copy = KivdtProperties::COPY_MODE_TYPE;
using Overwrite = KivdtProperties::OVERWRITE_MODE_TYPE;
using FailAction = KivdtProperties::FAIL_ACTION_TYPE;
}  // namespace

// A sync run copies whatever its own rules select, so it answers yes here whatever copy mode is
// set, and the other copy-mode questions below all answer no. Code that asks them needs no
// separate test for sync.
bool KivdtrManager::isAllForCopy() const { return isSyncEx() || properties_->getCopyMode() == Copy::ALLCOPY; }
bool KivdtrManager::isUpdateForCopy() const { return !isSyncEx() && properties_->getCopyMode() == Copy::UPDATE; }
bool KivdtrManager::isDiffForCopy() const { return !isSyncEx() && properties_->getCopyMode() == Copy::DIFF; }
bool KivdtrManager::isDiffStrictForCopy() const {
    return !isSyncEx() && properties_->getCopyMode() == Copy::DIFF_STRICT;
}
bool KivdtrManager::isSyncForCopy() const {
    // Sync can be asked for through the copy mode or through the overwrite mode; either is enough.
    return !isSyncEx() &&
           (properties_->getCopyMode() == Copy::SYNC || properties_->getOverwriteMode() == Overwrite::SYNC);
}
bool KivdtrManager::isConfirmOverwriteIfDestExists() const {
    return !isSyncEx() && properties_->getOverwriteMode() == Overwrite::CONFIRM;
}
bool KivdtrManager::isJustOverwriteIfDestExists() const {
    return isSyncEx() || properties_->getOverwriteMode() == Overwrite::FORCE;
}
// An existing destination is renamed when the overwrite mode says so, or in a compatible run that
// makes backups without a backup directory. In a sync run this can hold together with
// isJustOverwriteIfDestExists, so the two are not alternatives.
bool KivdtrManager::isRenameIfDestExists() const {
    const KivdtrProperties& p = *properties_;
    return (!p.isSyncEx() && p.getOverwriteMode() == Overwrite::RENAME) ||
           (p.isSyncExRsyncCompatible() && p.isSyncExBackup() && p.getSyncExBackupDirectory().empty());
}
// Recognises by its name a backup that was made by renaming, which means a name ending in the
// suffix. With ".bak" as the suffix, "a.txt.bak" matches, and so does a file named just ".bak".
// With a backup directory the names carry no such meaning here, and the answer is false.
bool KivdtrManager::isBackupByRenamingName(const std::string& name) const {
    const KivdtrProperties& p = *properties_;
    if (!p.isSyncExRsyncCompatible() || !p.isSyncExBackup() || !p.getSyncExBackupDirectory().empty() ||
        backupSuffix_.empty() || name.size() < backupSuffix_.size()) {
        return false;
    }
    return name.compare(name.size() - backupSuffix_.size(), backupSuffix_.size(), backupSuffix_) == 0;
}
// The counterpart of isRenameIfDestExists: with backups on, a named backup directory chooses
// moving and an empty one renaming, so for backups just one of the two holds.
bool KivdtrManager::isMoveIfDestExists() const {
    const KivdtrProperties& p = *properties_;
    return (!p.isSyncEx() && p.getOverwriteMode() == Overwrite::MOVE) ||
           (p.isSyncExRsyncCompatible() && p.isSyncExBackup() && !p.getSyncExBackupDirectory().empty());
}
bool KivdtrManager::isHaltInFailure() const {
    const FailAction mode = properties_->getFailActionMode();
    // HALT_EX counts as a halt as well; isHaltExInFailure tells the two apart. A sync run does not
    // halt on a failed entry, it skips it.
    return !isSyncEx() && (mode == FailAction::HALT || mode == FailAction::HALT_EX);
}
bool KivdtrManager::isSkipInFailure() const {
    return isSyncEx() || properties_->getFailActionMode() == FailAction::SKIP;
}
bool KivdtrManager::isHaltExInFailure() const {
    return !isSyncEx() && properties_->getFailActionMode() == FailAction::HALT_EX;
}
bool KivdtrManager::getIntegrityCheckOnResume() const {
    return properties_->isResuming() && properties_->getIntegrityCheckOnResume();
}
bool KivdtrManager::isVerifyPayload() const {
    // A sync run listens to its checksum option alone and ignores the general verify setting.
    return properties_->isSyncEx() ? properties_->isSyncExUseChecksum() : properties_->isVerifyPayload();
}
bool KivdtrManager::isSyncExDevices() const {
    // Making device nodes needs privilege, so without --super or --no-super the answer follows the
    // privilege of the user.
    return properties_->isSyncExRsyncCompatible() && properties_->isSyncExDevices() &&
           _shouldPerformPrivilegedOperation("--devices", false);
}
bool KivdtrManager::isSyncExSpecials() const {
    // Any user may make a FIFO or a socket: only --no-super leaves them out.
    return properties_->isSyncExRsyncCompatible() && properties_->isSyncExSpecials() &&
           _shouldPerformPrivilegedOperation("--specials", true);
}
bool KivdtrManager::isSyncExRsyncCompatibleResumeImplied() const {
    const KivdtrProperties& p = *properties_;
    // Sending whole files rules out building on data that is already there, even when in-place
    // writing or kept partial files would allow it.
    if (!p.isSyncExRsyncCompatible() || p.isSyncExWholeFile()) {
        return false;
    }
    if (p.isSyncExInplace()) {
        return true;
    }
    // Kept partial data is the basis of the next run also without a partial directory: it then
    // stands under the destination's name.
    return p.getAtomicLikeSavingKeepOnAbort() || p.getAtomicLikeSavingKeepOnPartialDirectory();
}
// The setting is a number, not a switch. Any value but 0 keeps the transfer in one file system,
// and exactly 1 also creates the directories at the boundary: with 1 both methods answer true,
// with 2 just this one.
bool KivdtrManager::keepsTransferInOneFileSystem() const { return properties_->getSyncExOneFileSystem() != 0; }
bool KivdtrManager::createsBoundaryDirectoriesAroundOneFileSystem() const {
    return properties_->getSyncExOneFileSystem() == 1;
}
std::string KivdtrManager::getAtomicLikeSavingPartialDirectory() const {
    const std::string& configured = properties_->getAtomicLikeSavingPartialDirectory();
    // Keeping files in a partial directory needs a name for it, so a built-in one steps in when
    // none is configured. An empty result therefore means that no partial directory is used.
    if (configured.empty() && properties_->getAtomicLikeSavingKeepOnPartialDirectory()) {
        return ".~tmp~";
    }
    return configured;
}
bool KivdtrManager::isNoDirectoryCreationBySourceDirectoryName() const {
    if (!properCopyAndSync_) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return properties_->isNoDirectoryCreationBySourceDirectoryName();
}
uint32_t KivdtrManager::getMaximumNumberOfFileResponsesOnce() const {
    return properties_->getMaximumNumberOfFileResponsesOnce();
}
int64_t KivdtrManager::getMaximumFileSize() const { return properties_->getMaximumFileSize(); }

bool KivdtrManager::isNoCopyFileStartWithDot() const { return properties_->isNoCopyFileStartInDot(); }
bool KivdtrManager::isNoCopyDirectoryStartWithDot() const { return properties_->isNoCopyDirectoryStartInDot(); }
bool KivdtrManager::isFindInRecursive() const { return properties_->isCopyInRecursive(); }
bool KivdtrManager::isFindAlongAnyDir() const { return properties_->isAnyDirs(); }
bool KivdtrManager::isUseRegularExpression() const { return properties_->isRegex(); }

bool KivdtrManager::isSyncEx() const { return properties_->isSyncEx(); }
bool KivdtrManager::isSyncExRsyncCompatible() const { return properties_->isSyncExRsyncCompatible(); }
bool KivdtrManager::isSyncExUseChecksum() const { return properties_->isSyncExUseChecksum(); }
bool KivdtrManager::isSyncExWholeFile() const { return properties_->isSyncExWholeFile(); }
bool KivdtrManager::isSyncExInplace() const { return properties_->isSyncExInplace(); }
bool KivdtrManager::isSyncExDeleteExtraneousFromDestination() const {
    return properties_->isSyncExDeleteExtraneousFromDestination();
}
bool KivdtrManager::isSyncExDeleteBefore() const { return properties_->isSyncExDeleteBefore(); }
bool KivdtrManager::isSyncExDeleteAfter() const { return properties_->isSyncExDeleteAfter(); }
bool KivdtrManager::isSyncExDeleteDelay() const { return properties_->isSyncExDeleteDelay(); }
bool KivdtrManager::isSyncExBackup() const { return properties_->isSyncExBackup(); }
// A negative number means no limit, whereas 0 is a limit that allows no deletion at all.
bool KivdtrManager::limitsDeletions() const {
    return isSyncEx() && properties_->getSyncExNumberOfMaximumDeletion() >= 0;
}
// Takes room for a whole group of deletions or for none of it. With a limit of 10 and 8 made, a
// count of 3 would reach 11 and is refused without using anything up, while a count of 2 reaches
// exactly 10 and is let through. What is admitted but not carried out has to go back through
// returnDeletions.
bool KivdtrManager::admitDeletions(uint64_t count) {
    if (!limitsDeletions()) {
        return true;
    }
    const auto limit = static_cast<uint64_t>(properties_->getSyncExNumberOfMaximumDeletion());
    uint64_t made = deletionsMade_.load();
    // Several threads may ask at once. If another one changed the total in the meantime, the
    // exchange fails and loads the new total into made, and the limit is tested again with it.
    // Testing and adding separately could overrun the limit.
    do {
        if (made + count > limit) {
            return false;
        }
    } while (!deletionsMade_.compare_exchange_weak(made, made + count));
    return true;
}
// Give back no more than was admitted: the total is unsigned and would wrap round to a huge
// number, after which everything is refused.
void KivdtrManager::returnDeletions(uint64_t count) {
    if (limitsDeletions()) {
        deletionsMade_.fetch_sub(count);
    }
}
bool KivdtrManager::wasClearedToMakeWay(const std::string& specifier) const {
    const std::lock_guard<std::mutex> lock(clearedMutex_);
    return cleared_.count(specifier) != 0;
}

namespace {

// A directory is named with and without its trailing separator, an entry of the sending side's
// listing with a leading "./".
std::string trialName(const std::string& specifier) {
    // Both ways of writing a name must give one key: "./old/sub/" first loses its closing
    // separator and then its "./", which leaves "old/sub". A lone "/" is kept as it is.
    std::string name = specifier;
    while (name.size() > 1 && name.back() == '/') {
        name.pop_back();
    }
    while (name.rfind("./", 0) == 0) {
        name.erase(0, 2);
    }
    return name;
}

}  // namespace

void KivdtrManager::notifyEntryDeletedWithDirectory(const std::string& specifier) {
    // In a trial run the entries stay on disk, so more than one deletion path can come across the
    // same one. The set of names already reported keeps it from being listed twice; a real run
    // needs no such record.
    if (isNoApplicationIO()) {
        const std::lock_guard<std::mutex> lock(clearedMutex_);
        if (!trialDeleted_.insert(trialName(specifier)).second) {
            return;
        }
    }
    // Called after the lock is released, so a slow listener does not hold up the other users of
    // that mutex.
    outputListener_->onEntryDeletedWithDirectory(specifier);
}

// Answers whether this caller is the one to report an entry in a trial run. It is refused if the
// entry was already claimed, or if a directory above it was: once "old" is in the set, "old/sub/x"
// is refused, as it would have gone with "old".
bool KivdtrManager::claimTrialDeletion(const std::string& specifier) {
    const std::string name = trialName(specifier);
    const std::lock_guard<std::mutex> lock(clearedMutex_);
    // Cuts the name at each separator in turn, so "a/b/c" is tested for "a" and "a/b". The whole
    // name is left to the insert below.
    for (size_t end = name.find('/'); end != std::string::npos; end = name.find('/', end + 1)) {
        if (trialDeleted_.count(name.substr(0, end)) != 0) {
            return false;
        }
    }
    return trialDeleted_.insert(name).second;
}
// The entry counts as being cleared for as long as this object lives, so an early return or an
// exception in the owner's code cannot leave waiters behind.
KivdtrManager::ClearingToMakeWay::ClearingToMakeWay(KivdtrManager& manager, const std::string& specifier)
    : manager_(manager), specifier_(specifier) {
    const std::lock_guard<std::mutex> lock(manager_.clearedMutex_);
    manager_.clearing_.insert(specifier_);
}
KivdtrManager::ClearingToMakeWay::~ClearingToMakeWay() {
    {
        // One step, so that a waiter never sees the entry neither being cleared nor cleared.
        const std::lock_guard<std::mutex> lock(manager_.clearedMutex_);
        manager_.clearing_.erase(manager_.clearing_.find(specifier_));
        // An attempt that did not succeed ends without being noted, and wasClearedToMakeWay then
        // goes on answering no for it.
        if (cleared_) {
            manager_.cleared_.insert(specifier_);
        }
    }
    // Woken after the block has given up the mutex, which the waiters need to go on.
    manager_.clearingEnded_.notify_all();
}
// Waits until neither the entry nor a directory above it is being cleared. It ends early when
// stopped answers true and gives up after 60 seconds, and it does not say which of these happened.
// The caller has to look at the state again afterwards.
void KivdtrManager::waitWhileClearingAbove(const std::string& specifier, const std::function<bool()>& stopped) const {
    const auto underWay = [&] {
        // For "a/b/c" this tests "a", "a/b" and then, with end at npos, the whole "a/b/c". The
        // npos test therefore has to follow the lookup and not precede it.
        for (size_t end = specifier.find('/'); ; end = specifier.find('/', end + 1)) {
            if (clearing_.count(specifier.substr(0, end)) != 0) {
                return true;
            }
            if (end == std::string::npos) {
                return false;
            }
        }
    };
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::unique_lock<std::mutex> lock(clearedMutex_);
    while (underWay() && std::chrono::steady_clock::now() < until) {
        // The short slice keeps the stop condition in view even when no clearing ends and nobody
        // wakes this thread.
        clearingEnded_.wait_for(lock, std::chrono::milliseconds(10));
        // The callback runs without the mutex, because it is foreign code that may take a while or
        // come back to this manager.
        lock.unlock();
        const bool stop = stopped();
        lock.lock();
        if (stop) {
            return;
        }
    }
}
bool KivdtrManager::keepsDirectoryTimes() const {
    if (!isSyncEx() || !isSyncExRsyncCompatible() || !isPreserveFileAttributesTimestampsOnDirectoryExit()) {
        return false;
    }
    // Even where everything is preserved, what counts here is what remains of the switches once
    // they are cut down to the times.
    const KivdtrAttributeSwitches switches = _attributeSwitches(true, false).timesOnly();
    return switches.all || switches.timestamps || switches.modified;
}
bool KivdtrManager::isResuming() const { return properties_->isResuming(); }
bool KivdtrManager::isNoApplicationIO() const { return properties_->isNoApplicationIO(); }
bool KivdtrManager::isLoopback() const { return properties_->isLoopback(); }
KivdtProperties::COPY_MODE_TYPE KivdtrManager::getCopyMode() const { return properties_->getCopyMode(); }
KivdtProperties::OVERWRITE_MODE_TYPE KivdtrManager::getOverwriteMode() const {
    return properties_->getOverwriteMode();
}
KivdtProperties::FAIL_ACTION_TYPE KivdtrManager::getFailActionMode() const {
    return properties_->getFailActionMode();
}
bool KivdtrManager::isUseFileFilterHandler() const { return properties_->isUseFileFilterHandler(); }
std::string KivdtrManager::getDigestMethod() const { return properties_->getDigestMethod(); }
bool KivdtrManager::useFileLock() const { return properties_->useFileLock(); }
int32_t KivdtrManager::getFileLockRetries() const { return properties_->getFileLocksRetries(); }
int32_t KivdtrManager::getFileLockRetryInterval() const { return properties_->getFileLocksRetryInterval(); }
bool KivdtrManager::useAtomicLikeSaving() const { return properties_->useAtomicLikeSaving(); }
std::string KivdtrManager::getAtomicLikeSavingPrefix() const { return properties_->getAtomicLikeSavingPrefix(); }
std::string KivdtrManager::getAtomicLikeSavingSuffix() const { return properties_->getAtomicLikeSavingSuffix(); }
uint32_t KivdtrManager::getAtomicLikeSavingRandomPrefixLength() const {
    return properties_->getAtomicLikeSavingRandomPrefixLength();
}
uint32_t KivdtrManager::getAtomicLikeSavingRandomSuffixLength() const {
    return properties_->getAtomicLikeSavingRandomSuffixLength();
}
bool KivdtrManager::isTemporaryFileInUse(const std::string& path, const std::string& name) {
    // Only a random name tells a temporary file from a user's; the open is then paid only for
    // names of that shape.
    std::string middle;
    return tree_ != nullptr && temporaryNamePattern_.isRandom() &&
           KivdtrTemporaryLeftovers::split(name, temporaryNamePattern_, middle) && leftovers_.isInUse(*tree_, path);
}
std::string KivdtrManager::getAtomicLikeSavingTemporaryDirectory() const {
    return properties_->getAtomicLikeSavingTemporaryDirectory();
}
int64_t KivdtrManager::getAtomicLikeSavingThreshold() const { return properties_->getAtomicLikeSavingThreshold(); }
bool KivdtrManager::getAtomicLikeSavingKeepOnAbort() const { return properties_->getAtomicLikeSavingKeepOnAbort(); }
bool KivdtrManager::getAtomicLikeSavingKeepOnPartialDirectory() const {
    return properties_->getAtomicLikeSavingKeepOnPartialDirectory();
}
bool KivdtrManager::isAtomicLikeSavingRejectOverwriteRequest() const {
    return properties_->isAtomicLikeSavingRejectOverwriteRequest();
}
bool KivdtrManager::isAtomicLikeSavingOverwriteTemporaryFile() const {
    return properties_->isAtomicLikeSavingOverwriteTemporaryFile();
}
bool KivdtrManager::isAtomicLikeSavingEffectiveAccessValidation() const {
    return properties_->isAtomicLikeSavingEffectiveAccessValidation();
}
bool KivdtrManager::getAheadListing() const { return properties_->getAheadListing(); }
bool KivdtrManager::getNoContentTransmission() const { return properties_->getNoContentTransmission(); }
bool KivdtrManager::isPrivileged() const { return properties_->isPrivileged(); }
uint64_t KivdtrManager::getInitialHeaderBlockSize() const { return properties_->getInitialHeaderBlockSize(); }
uint64_t KivdtrManager::getMaximumHeaderBlockSize() const { return properties_->getMaximumHeaderBlockSize(); }
bool KivdtrManager::isAvailableForInteraction() const { return _checkSessDriver()->isAvailableForInteraction(); }
bool KivdtrManager::isUsingSessionSecurity() const { return properties_->isUsingSessionSecurity(); }
bool KivdtrManager::isUsingPrivilegeSeparation() const { return properties_->isUsingPrivilegeSeparation(); }

// Tells whether the file attributes of the other side are needed. A peer whose protocol cannot
// send them ends the matter. A filter handler or compatible mode always wants them; otherwise they
// serve the overwrite question, and flag has to match whether this session can interact, so just
// one value of flag gets a yes.
bool KivdtrManager::useFileAttrsCounterSite(bool flag) const {
    if (!KivpProtocolVersionUtility::isSupported(KivpProtocolVersionUtility::FEATURE_PROTO_FILE_STAT_SUPPORT_,
                                                 getProtocolVersion())) {
        return false;
    }
    if (properties_->isUseFileFilterHandler() || properties_->isSyncExRsyncCompatible()) {
        return true;
    }
    if (flag == isAvailableForInteraction() && !isSyncEx()) {
        return properties_->getOverwriteMode() == Overwrite::CONFIRM;
    }
    return false;
}

// Decides whether something that may need privilege is tried. --super wins over --no-super, and
// either wins over the user's real privilege. With neither, required makes the answer yes for any
// user, and without required it depends on the privilege. The option name is used for the log
// alone.
bool KivdtrManager::_shouldPerformPrivilegedOperation(const std::string& optionName, bool required) const {
    if (properties_->isSyncExSuper()) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "should_perform_privileged_op %s KEEP by --super.", optionName.c_str());
        return true;
    }
    if (properties_->isSyncExNoSuper()) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "should_perform_privileged_op %s OFF by --no-super.", optionName.c_str());
        return false;
    }
    const bool result = required || properties_->isPrivileged();
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "should_perform_privileged_op %s ON=%d by user's privilege.",
                  optionName.c_str(), result ? 1 : 0);
    return result;
}

bool KivdtrManager::shouldPerformPrivilegedOperation(bool required) const {
    return _shouldPerformPrivilegedOperation("no_option", required);
}

// ---- which attributes apply

bool KivdtrManager::isPreserveFileAttributes() const { return properties_->isPreservePermission(); }

// Everything is preserved when preservation is on and no single attribute was picked. As soon as
// one is named, say the modified time, this turns false and the separate switches decide.
bool KivdtrManager::_isPreserveFileAttributesAll() const {
    const KivdtrProperties& p = *properties_;
    return p.isPreservePermission() &&
           !(p.isPreservePermissionMode() || p.isPreservePermissionOwnerGroup() || p.isPreservePermissionTimestamps() ||
             p.isPreservePermissionWin32Attributes() || p.isPreserveExecutability() || p.isPreserveOwner() ||
             p.isPreserveGroup() || p.isPreserveModified() || p.isPreserveAccessed() || p.isPreserveCreated());
}

bool KivdtrManager::isPreserveFileAttributesTimestampsNoDirectory() const {
    return properties_->isPreservePermission() && properties_->isPreservePermissionTimestampsNoDirectory();
}
bool KivdtrManager::isPreserveFileAttributesTimestampsOnDirectoryExit() const {
    return properties_->isPreservePermission() && properties_->isPreservePermissionTimestampsOnDirectoryExit();
}
bool KivdtrManager::isPreserveOwnerGroupByNames() const {
    return properties_->isPreservePermission() && properties_->isPreserveByNames();
}
bool KivdtrManager::isNotPreserveModifiedForDirectory() const {
    return properties_->isPreservePermission() && properties_->isNotPreserveModifiedForDirectory();
}
bool KivdtrManager::isNotPreserveModifiedForLink() const {
    return properties_->isPreservePermission() && properties_->isNotPreserveModifiedForLink();
}
bool KivdtrManager::isTryAccessedStayInProgress() const {
    return properties_->isPreservePermission() && properties_->isTryAccessedStayInProgress();
}
bool KivdtrManager::getNotifyFstatOnFin() const { return properties_->getNotifyFstatOnFin(); }

namespace {

// Why an entry is kept from the time attributes.
struct EntryException {
    // The second flag is kept apart because the creation time treats the two kinds of exception
    // differently.
    bool any = false;
    bool byNoDirectoryTimestamps = false;
};

}  // namespace

// The exception of one entry: a directory under either directory setting, a link under the
// link setting.
static EntryException exceptionOf(const KivdtrManager& m, bool isDirectory, bool isLink) {
    EntryException e;
    if (isDirectory && m.isPreserveFileAttributesTimestampsNoDirectory()) {
        e.any = true;
        e.byNoDirectoryTimestamps = true;
    }
    if (isDirectory && m.isNotPreserveModifiedForDirectory()) {
        e.any = true;
    }
    if (isLink && m.isNotPreserveModifiedForLink()) {
        e.any = true;
    }
    return e;
}

// An excepted entry loses the whole-set switch, since that would write the times as well. The
// methods below then switch the remaining parts on one by one.
bool KivdtrManager::isPreserveFileAttributesAll(bool isDirectory, bool isLink) const {
    return _isPreserveFileAttributesAll() && !exceptionOf(*this, isDirectory, isLink).any;
}

bool KivdtrManager::isPreserveFileAttributesMode(bool isDirectory, bool isLink) const {
    if (!properties_->isPreservePermission()) {
        return false;
    }
    if (_isPreserveFileAttributesAll()) {
        // With everything preserved and an excepted entry, the parts not concerned by the
        // exception are asked for singly. Take a directory whose modified time is not to be
        // preserved: the whole set is off, mode, owner, group and creation time are on, and
        // modified and access time stay off. For an entry without an exception this is false,
        // because the whole-set switch covers the mode already.
        return exceptionOf(*this, isDirectory, isLink).any;
    }
    return properties_->isPreservePermissionMode();
}

bool KivdtrManager::isPreserveFileAttributesOwnerGroup(bool isDirectory, bool isLink) const {
    if (!properties_->isPreservePermission()) {
        return false;
    }
    if (_isPreserveFileAttributesAll()) {
        return exceptionOf(*this, isDirectory, isLink).any;
    }
    if (!properties_->isPreservePermissionOwnerGroup()) {
        return false;
    }
    if (properties_->isSyncExRsyncCompatible()) {
        // Owner and group are written as a pair here, so both must be worth trying. Without
        // --super or --no-super the owner needs a privileged user, while the group is tried for
        // anyone.
        return _shouldPerformPrivilegedOperation("--owner", false) && _shouldPerformPrivilegedOperation("--group", true);
    }
    return true;
}

bool KivdtrManager::isPreserveFileAttributesTimestamps(bool isDirectory, bool) const {
    // Off under the whole set even for an excepted entry: the time-stamp set includes the modified
    // time, which is what the exception holds back.
    if (!properties_->isPreservePermission() || _isPreserveFileAttributesAll()) {
        return false;
    }
    if (isDirectory && properties_->isPreservePermissionTimestampsNoDirectory()) {
        return false;
    }
    return properties_->isPreservePermissionTimestamps();
}

bool KivdtrManager::isPreserveFileAttributesWin32Attributes(bool isDirectory, bool isLink) const {
    if (!properties_->isPreservePermission()) {
        return false;
    }
    if (_isPreserveFileAttributesAll()) {
        return exceptionOf(*this, isDirectory, isLink).any;
    }
    return properties_->isPreservePermissionWin32Attributes();
}

bool KivdtrManager::isPreserveFileAttributesExecutability(bool, bool) const {
    // Under the whole set the mode already carries the execute bits, so this is asked only where
    // attributes were picked singly.
    return properties_->isPreservePermission() && !_isPreserveFileAttributesAll() &&
           properties_->isPreserveExecutability();
}

bool KivdtrManager::isPreserveFileAttributesOwner(bool isDirectory, bool isLink) const {
    if (!properties_->isPreservePermission()) {
        return false;
    }
    if (_isPreserveFileAttributesAll()) {
        return exceptionOf(*this, isDirectory, isLink).any;
    }
    if (!properties_->isPreserveOwner()) {
        return false;
    }
    // Outside compatible mode the owner is tried whatever the privilege, and a refusal shows up as
    // a failure to apply attributes.
    return !properties_->isSyncExRsyncCompatible() || _shouldPerformPrivilegedOperation("--owner", false);
}

bool KivdtrManager::isPreserveFileAttributesGroup(bool isDirectory, bool isLink) const {
    if (!properties_->isPreservePermission()) {
        return false;
    }
    if (_isPreserveFileAttributesAll()) {
        return exceptionOf(*this, isDirectory, isLink).any;
    }
    if (!properties_->isPreserveGroup()) {
        return false;
    }
    // A user may give a file to a group they belong to, so unlike the owner this does not wait for
    // privilege; just --no-super turns it off.
    return !properties_->isSyncExRsyncCompatible() || _shouldPerformPrivilegedOperation("--group", true);
}

// Either directory exception, or the link one, leaves the modified time alone. Under the whole set
// the answer is no as well, since that switch writes the time itself, or the exception forbids it.
bool KivdtrManager::isPreserveFileAttributesModified(bool isDirectory, bool isLink) const {
    if (!properties_->isPreservePermission() || _isPreserveFileAttributesAll()) {
        return false;
    }
    if (isDirectory && (properties_->isPreservePermissionTimestampsNoDirectory() ||
                        properties_->isNotPreserveModifiedForDirectory())) {
        return false;
    }
    if (isLink && properties_->isNotPreserveModifiedForLink()) {
        return false;
    }
    return properties_->isPreserveModified();
}

bool KivdtrManager::isPreserveFileAttributesCreated(bool isDirectory, bool isLink) const {
    if (!properties_->isPreservePermission()) {
        return false;
    }
    if (_isPreserveFileAttributesAll()) {
        const EntryException e = exceptionOf(*this, isDirectory, isLink);
        // An entry excepted for its modified time alone still gets its creation time. One under
        // the setting that spares directories all time stamps does not.
        return e.any && !e.byNoDirectoryTimestamps;
    }
    if (isDirectory && properties_->isPreservePermissionTimestampsNoDirectory()) {
        return false;
    }
    return properties_->isPreserveCreated();
}

bool KivdtrManager::isPreserveFileAttributesAccessed(bool isDirectory, bool) const {
    // An excepted entry under the whole set loses its access time too, as nothing switches it back
    // on the way the creation time is.
    if (!properties_->isPreservePermission() || _isPreserveFileAttributesAll()) {
        return false;
    }
    if (isDirectory && properties_->isPreservePermissionTimestampsNoDirectory()) {
        return false;
    }
    return properties_->isPreserveAccessed();
}

// ---- sync-file notifications

KivdtrSyncFile* KivdtrManager::_checked(KivdtrSyncFile* file, int32_t line) {
    // Returns the pointer so that it can be used inside another call. The line is the caller's,
    // which lets the exception show the notification that was given null.
    if (file == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, line, NULL_FILE_);
    }
    return file;
}

namespace {

KivdtrSyncFileEvent syncEventOf(const KivdtrSyncFile& file, bool deleted, uint16_t reason) {
    KivdtrSyncFileEvent event;
    event.setValues(file.getSequence(), file.getSpecifier(), deleted, reason);
    return event;
}

struct SyncNames {
    std::string path;
    std::string normalized;
};

SyncNames syncNamesOf(const KivdtrSyncFile& file) {
    SyncNames names;
    // An entry that is not substantial has no path to show, so both texts stay empty and listeners
    // have to go by the specifier.
    if (file.isSubstantial()) {
        names.path = file.getPath();
        names.normalized = normalizedPathOf(file);
    }
    return names;
}

}  // namespace

// Sync entries are not counted like transfer entries: this deletes the object outright, after
// taking it out of the map so that no query can return it. Completed, rejected and error all end
// here, so after any of these three the caller's pointer is dead.
void KivdtrManager::_settle(KivdtrSyncFile* file) {
    syncFiles_->remove(file->getSequence());
    delete file;
}

// The waiting, confirming, accepted and syncing steps move the state on and raise an event. They
// print nothing, and the entry stays in the map.
void KivdtrManager::notifySyncFileWaiting(KivdtrSyncFile* file) {
    _checked(file, __LINE__);
    file->updateState(KivdtrFile::STATE_WAITING_, nullptr);
    KivdtrSyncFileEvent event = syncEventOf(*file, false, 0);
    eventListener_->syncFileOnWaiting(event);
}

void KivdtrManager::notifySyncFileConfirming(KivdtrSyncFile* file) {
    _checked(file, __LINE__);
    file->updateState(KivdtrFile::STATE_PRE_CONFIRMING_, nullptr);
    KivdtrSyncFileEvent event = syncEventOf(*file, false, 0);
    eventListener_->syncFileOnConfirming(event);
}

void KivdtrManager::notifySyncFileAccepted(KivdtrSyncFile* file, unsigned short reason) {
    _checked(file, __LINE__);
    file->updateState(KivdtrFile::STATE_ACCEPTED_, reason, nullptr);
    KivdtrSyncFileEvent event = syncEventOf(*file, false, reason);
    eventListener_->syncFileOnAccepted(event);
}

void KivdtrManager::notifySyncFileSyncing(KivdtrSyncFile* file) {
    _checked(file, __LINE__);
    file->updateState(KivdtrFile::STATE_WRITE_STARTED_, nullptr);
    KivdtrSyncFileEvent event = syncEventOf(*file, false, 0);
    eventListener_->syncFileOnSyncing(event);
}

// Ends the entry: state, output line, event and then deletion, in that order, since the line and
// the event are built from the entry. In a loopback run the output line is left out, but the event
// is still sent.
void KivdtrManager::notifySyncFileCompleted(KivdtrSyncFile* file, bool deleted, unsigned short reason) {
    _checked(file, __LINE__);
    file->updateState(KivdtrFile::STATE_FINISHED_, nullptr);
    if (!properties_->isLoopback()) {
        const SyncNames names = syncNamesOf(*file);
        outputListener_->onSyncFileCompleted(file->getSequence(), "OK", reason, names.path, names.normalized,
                                             file->getSpecifier(), deleted);
    }
    KivdtrSyncFileEvent event = syncEventOf(*file, deleted, reason);
    eventListener_->syncFileOnCompleted(event);
    _settle(file);
}

void KivdtrManager::notifySyncFileRejected(KivdtrSyncFile* file, unsigned short reason) {
    _checked(file, __LINE__);
    file->updateState(KivdtrFile::STATE_REJECTED_, reason, nullptr);
    if (!properties_->isLoopback()) {
        const SyncNames names = syncNamesOf(*file);
        // A rejection is not always a failure. Whether the line reads "NG" or "OK" depends on the
        // reason, so an entry that was passed over on purpose shows as "OK".
        outputListener_->onSyncFileRejected(file->getSequence(), reason::isFailure(reason) ? "NG" : "OK", reason,
                                            names.path, names.normalized, file->getSpecifier());
    }
    KivdtrSyncFileEvent event = syncEventOf(*file, false, reason);
    eventListener_->syncFileOnRejected(event);
    _settle(file);
}

// Unlike a rejection this is marked "NG" whatever the reason says. The entry is deleted here as
// well.
void KivdtrManager::notifySyncFileError(KivdtrSyncFile* file, unsigned short reason) {
    _checked(file, __LINE__);
    file->updateState(KivdtrFile::STATE_ERROR_, reason, nullptr);
    if (!properties_->isLoopback()) {
        const SyncNames names = syncNamesOf(*file);
        outputListener_->onSyncFileError(file->getSequence(), "NG", reason, names.path, names.normalized,
                                         file->getSpecifier());
    }
    KivdtrSyncFileEvent event = syncEventOf(*file, false, reason);
    eventListener_->syncFileOnError(event);
    _settle(file);
}

// ---- per-file notifications

KivdtrFile* KivdtrManager::_checked(KivdtrFile* file, int32_t line) {
    if (file == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, line, NULL_FILE_);
    }
    return file;
}

// The entry leaves both maps before its hold is given up; the other way round, a query could hand
// out an entry that is already gone.
void KivdtrManager::_releaseEntry(KivdtrFile* file) {
    _removeFromMaps(file->getSequence());
    file->release();
}

// The common path of the steps that have no size, amount or reason to report: the state changes
// first, then the listener method passed in is called, with zeros in those places of the event.
void KivdtrManager::_enterState(KivdtrFile* file, uint8_t state, void (KivdtrEventListener::*announce)(KivdtrFileEvent&)) {
    _checked(file, __LINE__);
    file->updateState(state, nullptr);
    KivdtrFileEvent event;
    fill(event, *file, 0, 0, 0, 0);
    (eventListener_->*announce)(event);
}

void KivdtrManager::notifyFileWaiting(KivdtrFile* file) {
    _enterState(file, KivdtrFile::STATE_WAITING_, &KivdtrEventListener::fileOnWaiting);
}

// Writes an output line and nothing more: the state of the entry stays as it is and no event is
// raised.
void KivdtrManager::notifyFileDeleting(KivdtrFile* file, unsigned short reason) {
    _checked(file, __LINE__);
    outputListener_->onFileDeleting(file->getSourceIndex(), file->getSequence(), file->getPath(),
                                    normalizedPathOf(*file), file->getSpecifier(), reason);
}

void KivdtrManager::notifyFilePreConfirming(KivdtrFile* file) {
    _enterState(file, KivdtrFile::STATE_PRE_CONFIRMING_, &KivdtrEventListener::fileOnPreConfirming);
}

void KivdtrManager::notifyFilePreConfirmed(KivdtrFile* file) {
    _enterState(file, KivdtrFile::STATE_PRE_CONFIRMED_, &KivdtrEventListener::fileOnPreConfirmed);
}

void KivdtrManager::notifyFileConfirming(KivdtrFile* file) {
    _enterState(file, KivdtrFile::STATE_CONFIRMING_, &KivdtrEventListener::fileOnConfirming);
}

void KivdtrManager::notifyFileAccepted(KivdtrFile* file) {
    _checked(file, __LINE__);
    file->updateState(KivdtrFile::STATE_ACCEPTED_, nullptr);
    // Sizes are cut to the signed range once, so the output line and the event show the same
    // numbers.
    const int64_t size = signedSize(file->getFileSize());
    const int64_t resumePosition = signedSize(file->getResumePosition());
    outputListener_->onFileAccepted(file->getSourceIndex(), file->getSequence(), file->getPath(),
                                    normalizedPathOf(*file), file->getSpecifier(), file->isDirectoryEnter(),
                                    file->isDirectoryExit(), file->isToPerformAsDirectory(), file->isToPerformAsLink(),
                                    file->isToPerformAsDevice(), file->isToPerformAsSpecial(), size, resumePosition);
    KivdtrFileEvent event;
    fill(event, *file, 0, size, 0, resumePosition);
    eventListener_->fileOnAccepted(event);
}

void KivdtrManager::notifyFileWriteStarted(KivdtrFile* file) {
    _checked(file, __LINE__);
    file->updateState(KivdtrFile::STATE_WRITE_STARTED_, nullptr);
    const int64_t size = signedSize(file->getFileSize());
    const int64_t resumePosition = signedSize(file->getResumePosition());
    // The output listener hears of the start for regular files, which have data to show progress
    // for. The event below is sent for every kind of entry.
    if (isRegular(*file)) {
        const CounterAttributes attributes = counterAttributesOf(*file);
        outputListener_->onFileWriteStarted(file->getSourceIndex(), file->getSequence(), file->getPath(),
                                            normalizedPathOf(*file), file->getSpecifier(), size, resumePosition,
                                            attributes.mode, attributes.uid, attributes.gid, attributes.modified);
    }
    KivdtrFileEvent event;
    fill(event, *file, 0, size, 0, resumePosition);
    eventListener_->fileOnTransfer(event);
}

void KivdtrManager::notifyFileWritten(KivdtrFile* file, unsigned long long n) {
    _checked(file, __LINE__);
    const int64_t written = signedSize(n);
    if (isRegular(*file)) {
        // Added before the listener is called, so the total it is given includes these bytes. The
        // event carries just the amount of this write.
        file->addWrittenPosition(written);
        outputListener_->onFileWritePerformed(file->getSourceIndex(), file->getSequence(), file->getPath(),
                                              normalizedPathOf(*file), file->getSpecifier(),
                                              signedSize(file->getFileSize()), signedSize(file->getResumePosition()),
                                              written, file->getWrittenPosition());
    }
    KivdtrFileEvent event;
    fill(event, *file, 0, 0, written, 0);
    eventListener_->fileOnWritten(event);
}

// An entry is complete when its end was received and its writing is done, in either order. If the
// writing finished first, this update gives the finished state and completion is announced here;
// otherwise it is left to notifyFileWriteFinished. The entry may be released by the time this
// returns, so the caller must not touch it again.
void KivdtrManager::notifyFileFinReceived(KivdtrFile* file) {
    _checked(file, __LINE__);
    uint8_t previous = 0;
    // The state returned can differ from the one passed in, because the entry joins the two halves
    // itself. That is why both the new and the previous state are looked at below.
    const uint8_t now = file->updateState(KivdtrFile::STATE_FIN_RECEIVED_, &previous);
    if (!isMarker(*file)) {
        std::lock_guard<std::mutex> lock(countersMutex_);
        filesFinReceived_++;
    }
    KivdtrFileEvent event;
    fill(event, *file, 0, 0, 0, 0);
    eventListener_->fileOnFinReceived(event);
    // Under the entry's lock exactly one of the two finishing notifications sees the change.
    if (now == KivdtrFile::STATE_FINISHED_ && previous != KivdtrFile::STATE_FINISHED_) {
        notifyFileCompleted(file, 0);
    }
}

// Does all that still needs the entry before its state moves on: attributes are written first,
// then the results for the peer are gathered, and then the state is updated. Once the state
// changes, the other thread may complete and release the entry.
void KivdtrManager::notifyFileWriteFinished(KivdtrFile* file, unsigned short reason,
                                            ::luzo::io::LuzoFileAttributes* attributes,
                                            ::_kiv::driver::transfer::session::KivdTransferFileAnalysisInfo* analysis,
                                            bool skipAttributes) {
    _checked(file, __LINE__);
    // The written data and its descriptor's changes are no calls of the tree: looked at afresh.
    // An entry without data that -a made or found is changed only through the tree, whose
    // stamps tell whether its look still holds.
    if (skipAttributes || !properties_->isSyncExRsyncCompatible() || file->isToPerformAsRegularFile()) {
        file->forgetDestinationLook();
    }
    if (!skipAttributes) {
        _modifyFileAttributes(file, reason);
    }
    // The peer gets status and changes just for an entry without a reason against it, and when the
    // caller supplied both places to store them.
    if (reason == 0 && properties_->getNotifyFstatOnFin() && attributes != nullptr && analysis != nullptr) {
        // Looked at again since the attributes were written a moment ago; the peer is to learn how
        // the file ended up, and the item changes are derived from this look.
        file->refreshDestinationAttributes();
        const KivdtrProperties& p = *properties_;
        file->makeItemChanges(p.isSyncExUseChecksum(), p.isPreserveModified(), p.isPreservePermissionMode(),
                              p.isPreserveOwner(), p.isPreserveGroup(), p.isPreserveAccessed(), p.isPreserveCreated(),
                              p.isSyncExInplace());
        if (file->hasFileAttributes()) {
            attributes->load(file->getFileAttributesType(), file->getFileAttributesPtr(),
                             static_cast<size_t>(file->getFileAttributesLength()));
        }
        unsigned char itemChanges[KivdtrFile::ITEM_CHANGES_LENGTH_] = {};
        file->queryItemChanges(itemChanges);
        using Info = ::_kiv::driver::transfer::session::KivdTransferFileAnalysisInfo;
        // The checksum flag is set just when a digest exists, so that the peer does not read one
        // that is not there.
        if (file->hasDigestWriter()) {
            analysis->loadAnalysisInfo(Info::FLAGS_CHECKSUM_ | Info::FLAGS_ITEM_CHANGES_, itemChanges,
                                       file->getDigestWriterPtr(), file->getDigestWriterLength());
        } else {
            analysis->loadAnalysisInfo(Info::FLAGS_ITEM_CHANGES_, itemChanges, nullptr, 0);
        }
    }
    uint8_t previous = 0;
    const uint8_t now = file->updateState(KivdtrFile::STATE_WRITE_FINISHED_, &previous);
    if (!properties_->isLoopback() && isRegular(*file)) {
        outputListener_->onFileWriteFinished(file->getSourceIndex(), file->getSequence(), file->getPath(),
                                             normalizedPathOf(*file), file->getSpecifier(), file->isDirectoryEnter(),
                                             file->isDirectoryExit(), signedSize(file->getFileSize()),
                                             signedSize(file->getResumePosition()), file->getWrittenPosition());
    }
    if (!isMarker(*file)) {
        std::lock_guard<std::mutex> lock(countersMutex_);
        filesWriteFinished_++;
    }
    KivdtrFileEvent event;
    fill(event, *file, reason, 0, 0, 0);
    eventListener_->fileOnWriteFinished(event);
    // Here the reason of the writing is passed on, while the completion from notifyFileFinReceived
    // carries 0. As there, the entry must not be used afterwards.
    if (now == KivdtrFile::STATE_FINISHED_ && previous != KivdtrFile::STATE_FINISHED_) {
        notifyFileCompleted(file, reason);
    }
}

void KivdtrManager::notifyFileCompleted(KivdtrFile* file, unsigned short reason) {
    _checked(file, __LINE__);
    if (!properties_->isLoopback()) {
        const CounterAttributes attributes = counterAttributesOf(*file);
        unsigned char itemChanges[KivdtrFile::ITEM_CHANGES_LENGTH_] = {};
        // Null tells the listener that no changes are known, which is not the same as an array
        // saying that nothing changed.
        unsigned char* changes = nullptr;
        if (file->hasFileAttributes()) {
            file->queryItemChanges(itemChanges);
            changes = itemChanges;
        }
        const bool digest = file->hasDigestWriter();
        outputListener_->onFileCompleted(
            file->getSourceIndex(), file->getSequence(), "OK", reason, file->getPath(), normalizedPathOf(*file),
            file->getSpecifier(), file->getLinkTargetNameRequested(), file->isDirectoryEnter(),
            file->isDirectoryExit(), signedSize(file->getFileSize()), signedSize(file->getResumePosition()),
            file->getWrittenPosition(), file->isToPerformAsDirectory(), file->isToPerformAsLink(),
            file->isToPerformAsDevice(), file->isToPerformAsSpecial(), attributes.mode, attributes.uid,
            attributes.gid, attributes.modified, digest ? file->getDigestWriterPtr() : nullptr,
            digest ? file->getDigestWriterLength() : 0, changes);
    }
    // A directory announced by markers is counted once, at its enter; the exit marker adds
    // nothing. A directory that comes as a single entry is counted below, both as a file and as a
    // directory.
    if (reason == 0 && file->isToPerformAsDirectoryNonReferent() && file->isDirectoryEnter()) {
        std::lock_guard<std::mutex> lock(countersMutex_);
        directoriesCompleted_++;
    }
    if (reason == 0 && !isMarker(*file)) {
        {
            std::lock_guard<std::mutex> lock(countersMutex_);
            filesCompleted_++;
            if (file->isToPerformAsDirectoryNonReferent()) {
                directoriesCompleted_++;
            } else if (isRegular(*file)) {
                regularFilesCompleted_++;
            }
        }
        // No content came over the wire in this mode, so the size of the file is added to the
        // payload total in its place.
        if (properties_->getNoContentTransmission()) {
            _updatePayloadBytesOnNoContentTramsmission(signedSize(file->getFileSize()));
        }
    }
    // A file that arrived whole has no more use for the partial data an earlier run kept. After a
    // failure the data stays for the next attempt.
    if (reason == 0) {
        _dropPartialFile(*file);
    }
    noteEntryOfRun(file->getPath());
    KivdtrFileEvent event;
    fill(event, *file, reason, 0, 0, 0);
    eventListener_->fileOnCompleted(event);
    // Last on purpose, because the event above still points at the entry.
    _releaseEntry(file);
}

// Removes the kept partial file of a finished entry, and then its directory if that is left empty.
// Trouble here is logged at debug level and goes no further, so a leftover cannot spoil a file
// that was completed.
void KivdtrManager::_dropPartialFile(const KivdtrFile& file) {
    // Under --delay-updates the partial directory holds the finished files until the run ends.
    if (tree_ == nullptr || isNoApplicationIO() || !isRegular(file) || !file.hasPartialDirFile() ||
        properties_->getAtomicLikeSavingKeepOnPartialDirectory()) {
        return;
    }
    const std::string& partial = file.getPartialDirFile();
    try {
        struct stat status {};
        // Nothing there, or a directory of that name, is left alone: what this run would remove is
        // a file.
        if (!tree_->lstat(partial, status) || S_ISDIR(status.st_mode)) {
            return;
        }
        tree_->remove(partial, false);
    } catch (const lr::LuzoException& e) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "drop_partial_file kept %s. %s", partial.c_str(), e.what());
        return;
    }
    try {
        tree_->remove(KivdtrDestinationTree::parentOf(partial), true);
    } catch (const lr::LuzoException& e) {
        // Other partial files are still there.
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "drop_partial_file directory kept %s. %s", partial.c_str(), e.what());
    }
}

void KivdtrManager::notifyFileRejected(KivdtrFile* file, unsigned short reason) {
    _checked(file, __LINE__);
    file->updateState(KivdtrFile::STATE_REJECTED_, reason, nullptr);
    // Marker entries and regular ones both get the line, except in a loopback run or for the
    // silent reason; the counter and the event follow in every case.
    if (!properties_->isLoopback() && reason != REASON_SILENT_) {
        outputListener_->onFileRejected(file->getSourceIndex(), file->getSequence(),
                                        reason::isFailure(reason) ? "NG" : "OK", reason, file->getPath(),
                                        normalizedPathOf(*file), file->getSpecifier(),
                                        file->getLinkTargetNameRequested(), file->isDirectoryEnter(),
                                        file->isDirectoryExit());
    }
    if (!isMarker(*file)) {
        std::lock_guard<std::mutex> lock(countersMutex_);
        filesRejected_++;
    }
    // For these two reasons the destination already matches the source, so partial data from an
    // earlier run is of no further use, as after a completed transfer.
    if (reason == reason::SKIP_MODIFIED_SIZE_IDENT || reason == reason::NOT_DIFFERENT) {
        _dropPartialFile(*file);
    }
    KivdtrFileEvent event;
    fill(event, *file, reason, 0, 0, 0);
    eventListener_->fileOnRejected(event);
    _releaseEntry(file);
}

// With keepEntry the failure is reported but the entry stays in the maps with its hold, so whoever
// asked for that still has to end it. Without it the entry is released and the pointer is dead.
void KivdtrManager::notifyFileError(KivdtrFile* file, unsigned short reason, bool keepEntry) {
    _checked(file, __LINE__);
    uint8_t previous = 0;
    file->updateState(KivdtrFile::STATE_ERROR_, reason, &previous);
    // The previous state shows that this entry has already failed and been reported, so a repeat
    // adds no second line, count or event.
    if (keepEntry && previous == KivdtrFile::STATE_ERROR_) {
        return;
    }
    if (!properties_->isLoopback() && reason != REASON_SILENT_) {
        outputListener_->onFileError(file->getSourceIndex(), file->getSequence(), "NG", reason, file->getPath(),
                                     normalizedPathOf(*file), file->getSpecifier(),
                                     file->getLinkTargetNameRequested(), file->isDirectoryEnter(),
                                     file->isDirectoryExit());
    }
    if (!isMarker(*file)) {
        std::lock_guard<std::mutex> lock(countersMutex_);
        filesError_++;
    }
    KivdtrFileEvent event;
    fill(event, *file, reason, 0, 0, 0);
    eventListener_->fileOnError(event);
    if (!keepEntry) {
        _releaseEntry(file);
    }
}

void KivdtrManager::notifyConflictedFileDeletedOnSync(unsigned int sourceIndex, unsigned int sequence,
                                                      const std::string& path) {
    outputListener_->onConflictedFileDeletedOnSync(sourceIndex, sequence, path);
}

// ---- attributes

void KivdtrManager::modifyFileAttributes(KivdtrFile* file) { _modifyFileAttributes(_checked(file, __LINE__), 0); }

// For a file the run kept because it was up to date. That no data came matters twice further down:
// such a file may keep its own time, and in-place mode does not touch it.
void KivdtrManager::modifyFileAttributesOfKeptFile(KivdtrFile* file) {
    constexpr bool DATA_SENT = false;
    _modifyFileAttributes(_checked(file, __LINE__), 0, DATA_SENT);
}

// Applies to the destination what the settings ask for, in three ways. A directory's enter gets
// its attributes and is then opened for the run; its exit gets its mode back and its times, which
// the entries placed in it had changed; any other entry gets owner, attributes, mode and perhaps a
// new time. Failures are logged and reported but not thrown, so they do not fail the entry.
void KivdtrManager::_modifyFileAttributes(KivdtrFile* file, unsigned short, bool dataSent) {
    const KivdtrProperties& p = *properties_;
    const bool compatible = p.isSyncExRsyncCompatible();
    // -a keeps a device's or FIFO's owner, mode and times as it keeps a file's; all is done by
    // path, so nothing opens the node.
    if (p.isNoApplicationIO() || ((file->isToPerformAsDevice() || file->isToPerformAsSpecial()) && !compatible)) {
        return;
    }
    const bool isDirectory = file->isToPerformAsDirectoryNonReferent();
    const bool isLink = file->isToPerformAsLink();
    // Outside compatible mode a directory waits for its exit marker, as anything done at the enter
    // could be undone by what is placed in it.
    if (isDirectory && !compatible && !file->isDirectoryExit()) {
        return;
    }
    const std::string& path = file->getPath();
    _LUZOLogDebug(CLAZZ, 0, __LINE__,
                  "modify_fattrs file[d=%d, s=%d], opts[%d, %d, %d, %d] (%d<=%d, %d<=%d, %d<=%d, %d<=%d, %d<=%d), %s, "
                  "DIR[%d, %d]",
                  isDirectory, isLink, isPreserveFileAttributesTimestampsNoDirectory(),
                  isNotPreserveModifiedForDirectory(), isNotPreserveModifiedForLink(), isTryAccessedStayInProgress(),
                  isPreserveFileAttributesAll(isDirectory, isLink), _isPreserveFileAttributesAll(),
                  isPreserveFileAttributesTimestamps(isDirectory, isLink), p.isPreservePermissionTimestamps(),
                  isPreserveFileAttributesModified(isDirectory, isLink), p.isPreserveModified(),
                  isPreserveFileAttributesAccessed(isDirectory, isLink), p.isPreserveAccessed(),
                  isPreserveFileAttributesCreated(isDirectory, isLink), p.isPreserveCreated(), path.c_str(),
                  file->isDirectoryEnter(), file->isDirectoryExit());
    // Each flag is set by the preserving step once it has dealt with that part, and keeps the
    // later, more general step from changing it again.
    bool modeDone = false;
    bool ownerDone = false;
    bool timesDone = false;
    if (file->isDirectoryEnter()) {
        if (!compatible) {
            return;
        }
        // The destination the user named is taken as it stands: one closed to its owner before
        // this run is not opened, whichever thread gets here before its refusal.
        bool closedRoot = false;
        if (isDirectory) {
            // Taken before any mode is written, since afterwards the directory would no longer
            // show that it was closed.
            _noteIfClosedToListing(file->getPath(), nullptr);
            struct stat status {};
            closedRoot = tree_ != nullptr && tree_->isRoot(path) && tree_->lstat(path, status) &&
                         S_ISDIR(status.st_mode) && (status.st_mode & S_IRWXU) != S_IRWXU;
        }
        if (p.isPreservePermission()) {
            const KivdtrAttributeSwitches switches = _attributeSwitches(true, false);
            // The source's mode given here supersedes the one an early opening kept to give back.
            if (isDirectory && (switches.all || switches.mode)) {
                _forgetOpening(*file);
            }
            _preserveFileAttributes(file, isDirectory, isLink, modeDone, ownerDone, timesDone);
        }
        if (!modeDone) {
            _modifyMode(file, isDirectory, isLink, false, ownerDone);
        }
        // After the mode was written, because the source's mode may itself be closed to its owner.
        // A directory given 0555 must still be opened for the files that go into it.
        if (isDirectory && !closedRoot) {
            _openForTheRun(*file);
        }
        return;
    }
    // Reached for exits and for directories that come as single entries. The mode from before the
    // opening goes back now, unless the closing is put off to the end of the run.
    if (isDirectory) {
        _closeAfterTheRun(*file);
    }
    if (file->isDirectoryExit()) {
        if (!isPreserveFileAttributesTimestampsOnDirectoryExit()) {
            return;
        }
        KivdtrAttributeSwitches switches = _attributeSwitches(true, isLink).timesOnly();
        if (!(switches.all || switches.timestamps || switches.modified || switches.accessed || switches.created)) {
            return;
        }
        // Only the times: the whole record becomes the time-stamp set.
        if (switches.all) {
            // The times are all that is left to write at the exit; with the whole-set switch on,
            // mode and owner would be written a second time.
            switches.all = false;
            switches.timestamps = true;
        }
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "modify_fattrs preserve_timestamp [on_dir_exit] %s", path.c_str());
        try {
            // Held over both the writing and the recording below, so that a thread taking the same
            // turn does not find new times on disk with old ones on record.
            const std::unique_lock<std::recursive_mutex> turn = takeDirectoryTimesTurn();
            bool changed = false;
            bool untouched = false;
            file->writeFileAttributes(switches, changed, &untouched);
            struct stat status {};
            // Times left as they were: the entry's look is still the directory's status.
            _keepExitedDirectoryTimes(path, untouched && file->currentDestinationStatus(status) ? &status : nullptr);
        } catch (const lr::LuzoException& e) {
            _attributesNotApplied(*file, path, e, "Writing timstamp of a directory was failed (%u, %s). %s");
        }
        file->forgetDestinationLook();
        return;
    }
    // Comes before the preserving step, so an owner taken from the source can still replace the
    // one from the access rights. A failure is logged and the rest goes on.
    if (hasAccessRightsToken()) {
        try {
            const auto* token = getAccessRightsToken();
            file->writeUnixOwners(token->getUID(), token->getGID());
            file->forgetDestinationLook();
        } catch (const lr::LuzoException&) {
            _LUZOLogInfo(CLAZZ, 0, __LINE__,
                         "Writing Unix owners of a file by a specified access rights was failed (%u, %s).",
                         file->getSequence(), path.c_str());
        }
    }
    if (p.isPreservePermission()) {
        // A file kept since its time lies within the modify window keeps that time: given the
        // source's, a later run without the window would take its other bytes as up to date.
        const bool keepOwnTime = !dataSent && file->isTimeTakenAsEqualByWindow();
        _preserveFileAttributes(file, isDirectory, isLink, modeDone, ownerDone, timesDone, keepOwnTime);
    }
    // The mode rules step in just where the preserving step did not settle the mode, as they start
    // from other values and would overwrite it.
    if (!modeDone) {
        _modifyMode(file, isDirectory, isLink, true, ownerDone);
    }
    if (!ownerDone) {
        _modifyOwnerGroup(file);
    }
    // The times were dealt with, which includes the decision to keep the file's own; setting the
    // current time now would undo that.
    if (timesDone || tree_ == nullptr) {
        return;
    }
    try {
        if (compatible && p.isSyncExInplace()) {
            // Touched as a file rewritten in place with no new byte; one the run left alone keeps
            // its time, or each run would date it anew and the next would send it again.
            if (dataSent && file->destinationIsFile() && !file->destinationIsSymlink() && file->getWritten() == 0) {
                // Null sets both times to now. With bytes written the file system has already
                // dated the file, so this serves the case where data was handled but nothing had
                // to be rewritten.
                tree_->utimens(path, nullptr);
            }
        } else if (!p.isSyncEx() && isLink && file->destinationIsSymlink() && file->isSkippedSinceIdentLink()) {
            tree_->utimens(path, nullptr);
        }
    } catch (const lr::LuzoException& e) {
        _attributesNotApplied(*file, path, e, "Writing attributes of a file was failed (%u, %s). %s");
    }
}

// Makes a directory usable by its owner for the length of the run and keeps the earlier mode to
// give back. True means that the mode was changed here, so any look taken before is out of date.
// False covers a directory that was open anyway as well as one that could not be opened.
bool KivdtrManager::_openForTheRun(KivdtrFile& directory) {
    if (tree_ == nullptr) {
        return false;
    }
    const std::string path = directory.getPath();
    struct stat status {};
    mode_t before = 0;
    try {
        // The entry's look, taken again only if something changed it since, tells a directory;
        // its mode is read again as it opens, since a deletion beside may hold it open for a while.
        if (!directory.currentDestinationStatus(status) || !S_ISDIR(status.st_mode)) {
            return false;
        }
        // Noted before it opens: a walk that lists it once it is open finds the note.
        if (!tree_->openDirectoryToOwner(path, before,
                                         [this, &path](const struct stat& now) { _noteIfClosedToListing(path, &now); })) {
            return false;
        }
    } catch (const lr::LuzoException& e) {
        logAttributeFailure(CLAZZ, __LINE__, "Opening a directory to write in was failed (%u, %s). %s",
                            directory.getSequence(), path, e);
        return false;
    }
    std::lock_guard<std::mutex> lock(openedDirectoriesMutex_);
    // The key is the path without its closing separator. _forgetOpening and _closeAfterTheRun look
    // it up in the same form, and with another one the directory would not get its mode back until
    // the end of the run.
    openedDirectories_[::luzo::io::LuzoFile::withoutTrailingSeparators(path)] = before;
    return true;
}

void KivdtrManager::_noteIfClosedToListing(const std::string& path, const struct stat* known) {
    // Root lists any directory whatever its mode; a walk before or after the transfer meets one
    // state only.
    if (::geteuid() == 0 || tree_ == nullptr || pauseSyncModules_ || pauseTransferModules_) {
        return;
    }
    struct stat status {};
    try {
        // The opening passes in the status it has just read, which spares a second look and is the
        // state directly before the change.
        if (known != nullptr) {
            status = *known;
        } else if (!tree_->lstat(path, status)) {
            return;
        }
    } catch (const lr::LuzoException&) {
        return;
    }
    // Listing needs both read and search permission. A mode of 0300 lacks read and is noted; 0500
    // has both and is not, though nothing can be written there.
    if (!S_ISDIR(status.st_mode) || (status.st_mode & (S_IRUSR | S_IXUSR)) == (S_IRUSR | S_IXUSR)) {
        return;
    }
    std::lock_guard<std::mutex> lock(openedDirectoriesMutex_);
    closedToListing_.insert(lexicallyNormal(path));
}

// Opens a directory ahead of its enter, for work that cannot wait for it. A trial run and a run
// outside compatible mode leave it as it is.
void KivdtrManager::openEnteredDirectoryEarly(KivdtrFile& directory) {
    if (isNoApplicationIO() || !properties_->isSyncExRsyncCompatible()) {
        return;
    }
    if (_openForTheRun(directory)) {
        // Its mode changed under the look its enter will be judged by.
        directory.forgetDestinationLook();
    }
}

// Still answers yes after the directory has been opened, since notes are not taken back. A walk
// can so tell that it sees entries a closed directory would have hidden.
bool KivdtrManager::wasClosedToListingBeforeOpening(const std::string& path) {
    std::lock_guard<std::mutex> lock(openedDirectoriesMutex_);
    return !closedToListing_.empty() && closedToListing_.count(lexicallyNormal(path)) != 0;
}

// Finds directories that exist at the destination but in which the source has nothing to keep. The
// enter notes the look and the entry counter, each entry that is not a directory and not left out
// raises the counter, and the exit compares. Entered at 4 and left at 4, the directory was empty
// of such entries and its look is kept; one file below it, at any depth, makes 5 and rules it out.
void KivdtrManager::noteEntryForPruning(const KivdtrFile& file, bool leftOut) {
    if (tree_ == nullptr || !properties_->isSyncExRsyncCompatible() || !properties_->isNoCopyEmptyDirectory()) {
        return;
    }
    const std::string key = lexicallyNormal(::luzo::io::LuzoFile::withoutTrailingSeparators(file.getPath()));
    if (file.isDirectoryEnter()) {
        PruningEnter enter;
        enter.path = key;
        try {
            // The look is taken outside the lock, since it goes to the disk. A path the tree
            // refuses counts as not existing.
            enter.existed = tree_->lstat(file.getPath(), enter.look) && S_ISDIR(enter.look.st_mode);
        } catch (const lr::LuzoException&) {
            enter.existed = false;
        }
        std::lock_guard<std::mutex> lock(pruningMutex_);
        enter.entriesBefore = pruningEntries_;
        pruningEnters_.push_back(std::move(enter));
        return;
    }
    std::lock_guard<std::mutex> lock(pruningMutex_);
    if (!file.isDirectoryExit()) {
        // Only what is not a directory keeps the directories it lies in.
        if (!leftOut && !file.isToPerformAsDirectoryNonReferent()) {
            pruningEntries_++;
        }
        return;
    }
    // Searched from the latest enter backwards, because directories nest and the innermost one is
    // normally the one that ends.
    for (auto entered = pruningEnters_.rbegin(); entered != pruningEnters_.rend(); ++entered) {
        if (entered->path != key) {
            continue;
        }
        if (entered->existed && entered->entriesBefore == pruningEntries_) {
            prunedExisting_[key] = entered->look;
        }
        // Turns the reverse iterator into a forward one to the same element, then drops it and
        // anything entered after it, such as an enter whose exit never came.
        pruningEnters_.erase(std::next(entered).base(), pruningEnters_.end());
        return;
    }
}

// Hands the look out once: the record is erased with the first successful call, and later calls
// for the same path answer false without touching look.
bool KivdtrManager::takeLookOfPrunedExistingDirectory(const std::string& path, struct stat& look) {
    const std::string key = lexicallyNormal(::luzo::io::LuzoFile::withoutTrailingSeparators(path));
    std::lock_guard<std::mutex> lock(pruningMutex_);
    const auto pruned = prunedExisting_.find(key);
    if (pruned == prunedExisting_.end()) {
        return false;
    }
    look = pruned->second;
    prunedExisting_.erase(pruned);
    return true;
}

// Called when the source's mode is about to be written: giving the old mode back at the exit would
// otherwise replace the new one.
void KivdtrManager::_forgetOpening(const KivdtrFile& directory) {
    std::lock_guard<std::mutex> lock(openedDirectoriesMutex_);
    openedDirectories_.erase(::luzo::io::LuzoFile::withoutTrailingSeparators(directory.getPath()));
}

void KivdtrManager::_closeEveryOpened() {
    std::map<std::string, mode_t> opened;
    {
        std::lock_guard<std::mutex> lock(openedDirectoriesMutex_);
        // Swapped out under the lock, so the mode changes below run without it and a second call
        // finds nothing left to do.
        opened.swap(openedDirectories_);
    }
    if (tree_ == nullptr) {
        return;
    }
    for (const auto& [path, mode] : opened) {
        try {
            // One failure is logged and the loop goes on, so the remaining directories still get
            // their mode back.
            tree_->chmod(path, mode);
        } catch (const lr::LuzoException& e) {
            logAttributeFailure(CLAZZ, __LINE__, "Writing the mode of a directory was failed (%u, %s). %s", 0u, path,
                                e);
        }
    }
}

// Remembers the times a directory was left with, so that keepTimesOfExitedDirectory can restore
// them after a late change. A status the caller already holds saves the look; without one, a
// missing path or something that is not a directory is passed over.
void KivdtrManager::_keepExitedDirectoryTimes(const std::string& path, const struct stat* known) {
    struct stat status {};
    if (known != nullptr) {
        status = *known;
    } else if (tree_ == nullptr || !tree_->lstat(path, status)) {
        return;
    }
    if (tree_ == nullptr || !S_ISDIR(status.st_mode)) {
        return;
    }
    const std::string key = ::luzo::io::LuzoFile::withoutTrailingSeparators(path);
    std::lock_guard<std::mutex> lock(exitedDirectoriesMutex_);
    // A directory left a second time gets new times but no second place in the order list. Two
    // places would let the first eviction remove a record that the second still stands for.
    const bool added = exitedDirectories_.find(key) == exitedDirectories_.end();
    // Access time first, modified time second, the order in which utimens expects them.
    exitedDirectories_[key] = {status.st_atim, status.st_mtim};
    if (!added) {
        return;
    }
    exitedDirectoriesOrder_.push_back(key);
    // Bounds the memory for very large trees: the oldest record goes, and the times of that
    // directory are no longer restored after later changes.
    if (exitedDirectoriesOrder_.size() > EXITED_DIRECTORIES_KEPT_) {
        exitedDirectories_.erase(exitedDirectoriesOrder_.front());
        exitedDirectoriesOrder_.pop_front();
    }
}

// Recursive, so that a thread that has the turn may call something that takes it again. The turn
// lasts as long as the returned lock is kept.
std::unique_lock<std::recursive_mutex> KivdtrManager::takeDirectoryTimesTurn() {
    return std::unique_lock<std::recursive_mutex>(directoryTimesTurn_);
}

// False, with times left as it was, for a directory that has not been left yet or whose record was
// dropped to make room.
bool KivdtrManager::exitedDirectoryTimes(const std::string& directory, std::array<struct timespec, 2>& times) {
    std::lock_guard<std::mutex> lock(exitedDirectoriesMutex_);
    const auto exited = exitedDirectories_.find(::luzo::io::LuzoFile::withoutTrailingSeparators(directory));
    if (exited == exitedDirectories_.end()) {
        return false;
    }
    times = exited->second;
    return true;
}

// Placing a file after its directory was left gives that directory a new modified time. This puts
// the recorded times back; with no record there is nothing to do, as the directory's own exit is
// still to come or its times are not kept.
void KivdtrManager::keepTimesOfExitedDirectory(const KivdtrFile& placed) {
    if (tree_ == nullptr) {
        return;
    }
    const std::string directory = ::luzo::io::LuzoFile::withoutTrailingSeparators(
        KivdtrDestinationTree::parentOf(::luzo::io::LuzoFile::withoutTrailingSeparators(placed.getPath())));
    std::array<struct timespec, 2> times {};
    {
        std::lock_guard<std::mutex> lock(exitedDirectoriesMutex_);
        const auto exited = exitedDirectories_.find(directory);
        if (exited == exitedDirectories_.end()) {
            return;
        }
        // Copied under the lock, because the record may be dropped while the disk is being
        // accessed.
        times = exited->second;
    }
    struct stat status {};
    // The modified time is compared to the nanosecond. If it still matches, nothing disturbed the
    // directory and the write is saved.
    if (!tree_->lstat(directory, status) || !S_ISDIR(status.st_mode) ||
        (status.st_mtim.tv_sec == times[1].tv_sec && status.st_mtim.tv_nsec == times[1].tv_nsec)) {
        return;
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "keep_times_of_exited_dir %s", directory.c_str());
    try {
        tree_->utimensDirectory(directory, times.data());
    } catch (const lr::LuzoException& e) {
        logAttributeFailure(CLAZZ, __LINE__, "Writing timstamp of a directory was failed (%u, %s). %s",
                            placed.getSequence(), directory, e);
    }
}

// Gives a directory the mode it had before _openForTheRun. The record is taken out under the lock
// before the change, so the mode goes back once. A directory that was not opened has no record and
// is left alone; those skipped here are closed by _closeEveryOpened.
void KivdtrManager::_closeAfterTheRun(const KivdtrFile& directory) {
    // Deletions made after the transfer still need the directory open, and so do the later
    // sources of a list, which enter the destination without entering it again: it closes when
    // the run ends.
    if (isSyncExDeleteDelay() || isSyncExDeleteAfter() || (tree_ != nullptr && tree_->isRoot(directory.getPath()))) {
        return;
    }
    const std::string path = directory.getPath();
    mode_t mode = 0;
    {
        std::lock_guard<std::mutex> lock(openedDirectoriesMutex_);
        const auto opened = openedDirectories_.find(::luzo::io::LuzoFile::withoutTrailingSeparators(path));
        if (opened == openedDirectories_.end()) {
            return;
        }
        mode = opened->second;
        openedDirectories_.erase(opened);
    }
    try {
        tree_->chmod(path, mode);
    } catch (const lr::LuzoException& e) {
        logAttributeFailure(CLAZZ, __LINE__, "Writing the mode of a directory was failed (%u, %s). %s",
                            directory.getSequence(), path, e);
    }
}

KivdtrAttributeSwitches KivdtrManager::_attributeSwitches(bool isDirectory, bool isLink) const {
    if (switchesByKind_) {
        // The index has to match the loop in setup: 2 for a directory plus 1 for a link.
        return switchesByKind_[(isDirectory ? 2 : 0) + (isLink ? 1 : 0)];
    }
    return _workOutAttributeSwitches(isDirectory, isLink);
}

KivdtrAttributeSwitches KivdtrManager::_workOutAttributeSwitches(bool isDirectory, bool isLink) const {
    const KivdtrProperties& p = *properties_;
    KivdtrAttributeSwitches switches;
    // The whole-set switch and the single ones are worked out so that they complement each other:
    // for an entry that gets the whole set, the single ones are off.
    switches.all = isPreserveFileAttributesAll(isDirectory, isLink);
    switches.mode = isPreserveFileAttributesMode(isDirectory, isLink);
    switches.ownerGroup = isPreserveFileAttributesOwnerGroup(isDirectory, isLink);
    switches.timestamps = isPreserveFileAttributesTimestamps(isDirectory, isLink);
    switches.win32Attributes = isPreserveFileAttributesWin32Attributes(isDirectory, isLink);
    switches.executability = isPreserveFileAttributesExecutability(isDirectory, isLink);
    switches.owner = isPreserveFileAttributesOwner(isDirectory, isLink);
    switches.group = isPreserveFileAttributesGroup(isDirectory, isLink);
    switches.modified = isPreserveFileAttributesModified(isDirectory, isLink);
    switches.accessed = isPreserveFileAttributesAccessed(isDirectory, isLink);
    switches.created = isPreserveFileAttributesCreated(isDirectory, isLink);
    // These point into properties_ and are not copies, so the settings must stay in place as long
    // as the switches are used.
    switches.ownerMaps = &p.getUsermaps();
    switches.groupMaps = &p.getGroupmaps();
    switches.byNames = isPreserveOwnerGroupByNames();
    switches.modeModifiers = &p.getModeModifiers();
    // True when the user lacks the privilege to give files away, and false under --super, where
    // every owner is tried.
    switches.ownersWithinReach = !_shouldPerformPrivilegedOperation("--owner", false);
    return switches;
}

// Writes the preserved attributes in one go and reports through the three flags which parts the
// caller need not handle any more. A failure is reported from here and does not leave the method.
void KivdtrManager::_preserveFileAttributes(KivdtrFile* file, bool isDirectory, bool isLink, bool& modeDone,
                                            bool& ownerDone, bool& timesDone, bool keepOwnTime) {
    const KivdtrProperties& p = *properties_;
    KivdtrAttributeSwitches switches = _attributeSwitches(isDirectory, isLink);
    // Worked out before the modified time may be taken out of the switches. That way timesDone is
    // also set for a file that keeps its own time, and the caller does not touch it.
    const bool timesAsked = switches.all || switches.timestamps || switches.modified;
    if (keepOwnTime && timesAsked) {
        switches = switches.withoutModifiedTime();
    }
    const std::string& path = file->getPath();
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "preserve_fattr on_file %s", path.c_str());
    bool untouched = false;
    bool changed = false;
    try {
        file->writeFileAttributes(switches, changed, &untouched);
        // The mode counts as done when it was among the switches and something was really changed;
        // otherwise the caller still applies the mode rules.
        modeDone = changed && (switches.all || switches.mode);
    } catch (const lr::LuzoException& e) {
        // Any failure here is the attributes', never the file's. A mode tried is not tried again
        // by the mode rules.
        modeDone = changed && (switches.all || switches.mode);
        // An owner the run may not give comes back as a value, never here: what is raised was
        // refused of the rest, every step of which was tried.
        _attributesNotApplied(*file, path, e, "Writing attributes of a file was failed (%u, %s). %s");
        // After a failure some of the steps may have taken effect, so the look must not be relied
        // on any more.
        untouched = false;
    }
    // A write leaves the look stale.
    if (!untouched) {
        file->forgetDestinationLook();
    }
    // Set after a failed attempt as well, and by the settings rather than by the outcome, so a
    // refused owner is not tried again.
    ownerDone = _isPreserveFileAttributesAll() || p.isPreservePermissionOwnerGroup();
    timesDone = timesAsked;
}

// ownerDone: the entry keeps the saved mode only; owners are _modifyOwnerGroup's.
void KivdtrManager::_modifyMode(KivdtrFile* file, bool isDirectory, bool isLink, bool regularEntry,
                                [[maybe_unused]] bool ownerDone) {
    // Works out a mode where the source's was not written as it is. A new entry, or any entry
    // outside compatible mode, gets a calculated one. An existing entry in compatible mode keeps
    // its own as far as possible, perhaps with the execute bits adjusted.
    const KivdtrProperties& p = *properties_;
    const bool compatible = p.isSyncExRsyncCompatible();
    const bool canDetect = file->canDetectNewlyFileCreation();
    const bool created = file->isToCreateNewFile();
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "modify_mode rsyncCompat=%d, canDetectNew=%d, new=%d, srcMode=%o, %s",
                  compatible, canDetect, created, static_cast<unsigned>(file->getSourceDeviceOrFileMode()),
                  file->getPath().c_str());
    // Compatible mode treats new and existing entries differently, so it cannot go on when the
    // entry is unable to tell which it is.
    if (compatible && !canDetect) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    if (tree_ == nullptr) {
        return;
    }
    if (!compatible || created) {
        const std::string target = file->getFileToModifyAttributes();
        // A link's own mode is never changed, and nothing goes through it.
        struct stat status {};
        if (!_statusOf(*file, target, status) || S_ISLNK(status.st_mode)) {
            return;
        }
        const bool modeDirectory = S_ISDIR(status.st_mode) || isDirectory;
        bool subst = false;
        bool plus = false;
        bool minus = false;
        uint32_t plusBits = 0;
        uint32_t minusBits = 0;
        uint16_t base = static_cast<uint16_t>(status.st_mode);
        // Stays false outside compatible mode, so the second round of umask further down applies
        // to compatible runs alone.
        bool notPreserved = false;
        if (compatible && file->hasSourceDeviceOrFileMode()) {
            const bool exception = exceptionOf(*this, isDirectory, isLink).any;
            // Under the whole set the mode is not lost for an excepted entry, because it is then
            // preserved singly; otherwise the mode setting alone decides.
            notPreserved = !(p.isPreservePermission() &&
                             (_isPreserveFileAttributesAll() ? exception : p.isPreservePermissionMode()));
            // The source's mode under the umask, without the special bits the mask keeps back. A
            // mode not preserved takes none of them, a directory's as a file's: a new directory gets
            // set-group-ID from its parent alone (below).
            const uint16_t sticky = modeDirectory && !notPreserved ? MOD_RSYNC_D_STICKY_UMASK_
                                                                   : MOD_RSYNC_F_STICKY_UMASK_;
            const uint16_t source = static_cast<uint16_t>(file->getSourceDeviceOrFileMode() & 07777 &
                                                          ~umaskOf(modeDirectory) & ~sticky);
            // The type bits come from the file, the permission bits from the source. With a umask
            // of 022 and no preserving, a source of 04777 gives 0755: the umask takes the write
            // bits and the mask the special bit. A directory whose mode is preserved keeps
            // set-group-ID, so 02775 becomes 02755.
            base = static_cast<uint16_t>((status.st_mode & ~07777) | source);
            subst = p.getModeModifiers().empty();
        } else if (modeDirectory) {
            // Without a source mode the present mode of the file is the base, and the bits to add
            // or take away come from the settings for its kind.
            plus = p.isUsingModeDirectoryPlus();
            minus = p.isUsingModeDirectoryMinus();
            plusBits = p.getModeDirectoryPlus();
            minusBits = p.getModeDirectoryMinus();
        } else {
            plus = p.isUsingModePlus();
            minus = p.isUsingModeMinus();
            plusBits = p.getModePlus();
            minusBits = p.getModeMinus();
        }
        uint16_t result = 0;
        const bool changes = ::_kiv::driver::KivdUtility::calculateMode(base, subst, plus, minus, base, plusBits,
                                                                        minusBits, p.getModeModifiers(),
                                                                        modeDirectory, 0, result);
        if (!changes) {
            return;
        }
        if (notPreserved) {
            // The modifiers may have brought back bits the umask removes: 0755 with group write
            // added is 0775, which a umask of 022 returns to 0755.
            result = static_cast<uint16_t>(result & ~umaskOf(modeDirectory));
            // A new directory keeps the set-group-ID bit it took from its parent, so what is made
            // in it goes on taking the shared group.
            if (modeDirectory) {
                result = static_cast<uint16_t>(result | (status.st_mode & S_ISGID));
            }
        }
        // Type bits are left out of the comparison, and a mode that already fits costs no call.
        if ((result & 07777) != (status.st_mode & 07777)) {
            try {
                // Declared ahead of the call, so that whatever reaching stores in it lives until
                // the mode has been changed. The target may be a temporary file outside the
                // destination.
                std::unique_ptr<KivdtrDestinationTree> auxiliary;
                tree_->reaching(target, auxiliary).chmod(target, static_cast<mode_t>(result & 07777));
            } catch (const lr::LuzoException& e) {
                _attributesNotApplied(*file, file->getPath(), e, "Writing attributes of a file was failed (%u, %s). %s");
            }
        }
        return;
    }
    // An existing directory's enter comes with regularEntry false and keeps the mode it has; just
    // the other entries are adjusted here.
    if (regularEntry) {
        try {
            file->keepModeOrOthersAsPossible(isPreserveFileAttributesExecutability(isDirectory, isLink));
            file->forgetDestinationLook();
        } catch (const lr::LuzoException& e) {
            _attributesNotApplied(*file, file->getPath(), e, "Writing attributes of a file was failed (%u, %s). %s");
        }
    }
}

// The entry's own look while it is current; any other file is looked up.
bool KivdtrManager::_statusOf(KivdtrFile& file, const std::string& target, struct stat& status) const {
    if (target == file.getPath()) {
        return file.currentDestinationStatus(status);
    }
    // What is changed by name from here on needs the temporary file's name.
    file.nameTemporaryFile();
    // A temporary file may lie outside the destination, in the user's --temp-dir.
    std::unique_ptr<KivdtrDestinationTree> auxiliary;
    return tree_->reaching(target, auxiliary).lstat(target, status);
}

// Applies an owner or group that the settings force, by number or by name. It works on the file
// that will become the destination, which may still be the temporary one.
void KivdtrManager::_modifyOwnerGroup(KivdtrFile* file) {
    const KivdtrProperties& p = *properties_;
    // Without an owner or group to force, nothing is looked at: the common case of every entry.
    if (tree_ == nullptr ||
        !(p.isUsingOwnerNumber() || p.isUsingGroupNumber() || p.isUsingOwnerName() || p.isUsingGroupName())) {
        return;
    }
    const std::string target = file->getFileToModifyAttributes();
    try {
        uint32_t uid = 0;
        uint32_t gid = 0;
        // Passed as a function so that the file is looked at when resolveOwnerGroup needs the
        // present owner or group, for instance to keep the one that is not forced. A file that has
        // gone is raised as not found and reported below.
        auto current = [&](uint32_t& u, uint32_t& g) {
            struct stat status {};
            if (!_statusOf(*file, target, status)) {
                throw ::luzo::io::LuzoFileNotFoundException(CLAZZ, __LINE__, target);
            }
            u = status.st_uid;
            g = status.st_gid;
        };
        if (!::_kiv::driver::KivdUtility::resolveOwnerGroup(p.isUsingOwnerNumber(), p.isUsingGroupNumber(),
                                                           p.isUsingOwnerName(), p.isUsingGroupName(),
                                                           p.getOwnerNumber(), p.getGroupNumber(), p.getOwnerName(),
                                                           p.getGroupName(), current, uid, gid)) {
            return;
        }
        // The change is made by name, so a temporary file without one has to get it first.
        file->nameTemporaryFile();
        std::unique_ptr<KivdtrDestinationTree> auxiliary;
        tree_->reaching(target, auxiliary).chown(target, static_cast<uid_t>(uid), static_cast<gid_t>(gid));
    } catch (const lr::LuzoException& e) {
        _attributesNotApplied(*file, file->getPath(), e, "Writing attributes of a file was failed (%u, %s). %s");
    }
}

// Tells a refused change of owner from other attribute failures, so that an unprivileged run does
// not complain about each file it cannot give away. With the privilege, or under --super, a
// refusal is worth reporting and the answer is no.
bool KivdtrManager::_isUntriedOwnerChange(const lr::LuzoException& e) const {
    // Without the privilege an owner or group the user may not give is left as it is, unnamed.
    if (_shouldPerformPrivilegedOperation("--owner", false)) {
        return false;
    }
    const lr::LuzoException* refusal = &e;
    // The exceptions are chained, and the refusal of the system call itself is the innermost one.
    while (refusal->hasCause()) {
        refusal = &refusal->getCause();
    }
    const auto* io = dynamic_cast<const ::luzo::io::LuzoIOException*>(refusal);
    if (!(io != nullptr ? io->getErrno() == EPERM
                        : dynamic_cast<const lr::LuzoUnpermittedOperationException*>(refusal) != nullptr)) {
        return false;
    }
    // The call's name, as the attribute writer ("... in calling fchownat.") and the directory
    // handle ("Calling fchownat was failed ...") give it.
    const std::string& message = refusal->getMessage();
    // Leaving out the first letter finds both "calling" and "Calling", and the letter in front is
    // then checked. From "in calling fchownat." the cut at the next space or dot leaves
    // "fchownat". This depends on the wording of those messages, so a change there has to be
    // followed here.
    const size_t at = message.find("alling ");
    if (at == std::string::npos || at == 0 || (message[at - 1] != 'c' && message[at - 1] != 'C')) {
        return false;
    }
    const size_t from = at + std::strlen("alling ");
    const std::string call = message.substr(from, message.find_first_of(" .", from) - from);
    // Other calls, such as one that changes the mode, are no matter of ownership, and their
    // refusal is reported.
    return call == "fchownat" || call == "fchown" || call == "chown" || call == "lchown";
}

// The log gets every failure. The output listener gets each path once, and no more than a fixed
// number of paths, so a tree full of refusals does not flood the output.
void KivdtrManager::_attributesNotApplied(const KivdtrFile& file, const std::string& path, const lr::LuzoException& e,
                                          const char* format) {
    logAttributeFailure(CLAZZ, __LINE__, format, file.getSequence(), path, e);
    if (_isUntriedOwnerChange(e)) {
        return;
    }
    const std::string key = lexicallyNormal(::luzo::io::LuzoFile::withoutTrailingSeparators(path));
    {
        std::lock_guard<std::mutex> lock(attributeFailuresMutex_);
        // The size is tested before the insert, so the set stops growing at the limit. The lock
        // ends with this block, and the listener is called without it.
        if (attributeFailuresNamed_.size() >= ATTRIBUTE_FAILURES_NAMED_ || !attributeFailuresNamed_.insert(key).second) {
            return;
        }
    }
    outputListener_->onAttributesNotApplied(file.getSequence(), file.getSpecifier(), KivdtrDestinationTree::causeOf(e));
}

// ---- backups

bool KivdtrManager::backupFileRsyncCompatible(::_kiv::_rt::KivFile* file, const std::string& specifier, bool flag,
                                              std::string* blocked) {
    // Makes way for a deletion or replacement by backing the file up. With a backup directory the
    // file is moved there, and without one it is renamed in place. The result tells whether the
    // original is out of the way, and blocked, if given, receives the cause when it is not.
    if (!properties_->isSyncExRsyncCompatible()) {
        throw lr::LuzoUnsupportedOperationException(CLAZZ, __LINE__);
    }
    if (file == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    if (!properties_->getSyncExBackupDirectory().empty()) {
        return _backupMovingRsyncCompat(file, specifier, flag, blocked);
    }
    return _backupRenamingRsyncCompat(file, specifier, blocked);
}

bool KivdtrManager::_backupMovingRsyncCompat(::_kiv::_rt::KivFile* file, const std::string& specifier, bool flag,
                                             std::string* blocked) {
    if (destination_ == nullptr || tree_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return KivdtrFile::moveToBackupDirRsyncCompatible(*tree_, file->getPath(), specifier, flag, destination_.get(),
                                                      *this, backupDirSuffix_, backupSuffixFromOption_, false,
                                                      blocked);
}

// True means that nothing stands under the old name any more, which includes a file that was
// already gone. Directories are not renamed: an empty one is removed and one with entries stays,
// giving false.
bool KivdtrManager::_backupRenamingRsyncCompat(::_kiv::_rt::KivFile* file, const std::string& specifier,
                                               std::string* blocked) {
    if (tree_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    const std::string path = file->getPath();
    struct stat status {};
    bool present = false;
    try {
        present = tree_->lstat(path, status);
    } catch (const lr::LuzoException&) {
        // A name the tree refuses is never backed up (nor touched).
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Renaming a file to be removed was failed (from=%s, to=%s).", path.c_str(),
                     (path + backupSuffix_).c_str());
        return false;
    }
    const bool directory = present && S_ISDIR(status.st_mode);
    _LUZOLogDebug(CLAZZ, 0, __LINE__,
                  "backup_reanaming_rsync_compat rename_file_or_dir_for_bakcup [to be removed] (dir=%d, %s, %s).",
                  directory ? 1 : 0, path.c_str(), specifier.c_str());
    if (!present) {
        // Already gone, often backed up a moment ago by the other deletion walk: the backup under
        // the suffixed name is that file's and must stay.
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "backup_reanaming_rsync_compat skipped [not_found].");
        return true;
    }
    if (directory) {
        bool deleted = false;
        try {
            // Works for an empty directory alone; one that still holds something is left in place,
            // and the result is false without a cause in blocked.
            deleted = tree_->remove(path, true);
        } catch (const lr::LuzoException&) {
            deleted = false;
        }
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "backup_reanaming_rsync_compat done (dir, deleted=%d).", deleted ? 1 : 0);
        return deleted;
    }
    const std::string target = path + backupSuffix_;
    // The rename replaces an older file of the suffixed name in one step. Deleting that first
    // could delete the backup the other deletion walk made of this very file a moment ago, and
    // the rename then finds the file gone.
    const auto tell = [blocked, &target](const std::string& cause) {
        if (blocked != nullptr) {
            *blocked = KivdtrFile::blockedBackup(target, cause);
        }
    };
    bool cleared = false;
    try {
        cleared = KivdtrFile::clearBackupPlace(*tree_, target);
    } catch (const lr::LuzoException& e) {
        cleared = false;
        tell(KivdtrDestinationTree::causeOf(e));
    }
    if (!cleared) {
        // The place can stay occupied without an exception, in which case no cause has been set
        // yet, and that of a directory which is not empty is given. An earlier cause is not
        // overwritten, so callers should pass an empty string.
        if (blocked != nullptr && blocked->empty()) {
            tell(std::strerror(ENOTEMPTY));
        }
        _LUZOLogInfo(CLAZZ, 0, __LINE__,
                     "Removing the previous file to make backup by renaming was failed (from=%s, to=%s).",
                     path.c_str(), target.c_str());
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "backup_reanaming_rsync_compat skipped [could_not_be_deleted].");
        return false;
    }
    try {
        // Source and target lie in the same directory, so this is a change of name without copying
        // any data.
        tree_->rename(path, target);
    } catch (const lr::LuzoException& e) {
        tell(KivdtrDestinationTree::causeOf(e));
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Renaming a file to be removed was failed (from=%s, to=%s).", path.c_str(),
                     target.c_str());
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "backup_reanaming_rsync_compat skipped [could_not_be_moved].");
        return false;
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "backup_reanaming_rsync_compat done.");
    return true;
}

// A session's manager made in the second of the one before it does not wait for the next second
// here: a serving process would start the sessions that arrive together one a second, and most
// never move a file aside.
void KivdtrManager::_takeOrDeferBackupDirSuffix() {
    {
        // Looking at the last stamp and taking the new one happen under one lock, or two managers
        // could find the same second free.
        std::lock_guard<std::mutex> lock(stampMutex());
        struct tm local {};
        _localNow(local);
        if (!sameSecond(local, lastStamp())) {
            _generateBackupDirSuffix(&local);
            return;
        }
        // The second is taken. backupDirSuffix_ stays empty for now, and getBackupDirSuffix makes
        // the text when someone needs it.
        backupDirSuffixDeferred_ = true;
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "gen_backup_dir_suffix deferred");
}

// Gives the time stamp text, making it now if it was put off; this can block until the next
// second. ensureFile therefore asks for it just when existing files are to be moved aside.
const std::string& KivdtrManager::getBackupDirSuffix() {
    {
        std::lock_guard<std::mutex> lock(stampMutex());
        // The lock is given up before the text is generated, as that method takes the same mutex,
        // which is not recursive. The method tests the flag again, so of two threads arriving here
        // just one makes the text.
        if (!backupDirSuffixDeferred_) {
            return backupDirSuffix_;
        }
    }
    _generateBackupDirSuffix();
    return backupDirSuffix_;
}

void KivdtrManager::_localNow(struct tm& local) const {
    const struct timespec now = time_->now();
    const time_t seconds = now.tv_sec;
    // The time comes from the time service and not straight from the system clock. A time that
    // cannot be converted would leave the stamp without meaning, so it is raised as an error.
    if (_localtime_s(&local, &seconds) != 0) {
        _LUZOLogErr(CLAZZ, 0, __LINE__, "Internal error.");
        throw lr::LuzoStdException(CLAZZ, __LINE__, "Internal error.");
    }
}

void KivdtrManager::_generateBackupDirSuffix() {
    // Held through the waiting as well: other managers that need a stamp queue up here and take
    // their seconds one after another.
    std::lock_guard<std::mutex> lock(stampMutex());
    if (!backupDirSuffixDeferred_) {
        return;
    }
    struct tm local {};
    _localNow(local);
    // A second manager of the same second waits for the next one, so no two share a text.
    static const uint64_t WAITS[] = {128000, 256000, 512000, 1024000};
    // The waits double from 128000 to 1024000, which is 1920000 in all. The clock is read again
    // after each one, and the loop ends as soon as it shows another second. If it still shows the
    // same one after the fourth wait, the clock is not moving as it should, and this fails instead
    // of waiting for ever.
    for (size_t i = 0; sameSecond(local, lastStamp()); ++i) {
        if (i == sizeof(WAITS) / sizeof(WAITS[0])) {
            _LUZOLogErr(CLAZZ, 0, __LINE__, "Internal error.");
            throw lr::LuzoStdException(CLAZZ, __LINE__, "Internal error.");
        }
        time_->sleep(WAITS[i]);
        _localNow(local);
    }
    _generateBackupDirSuffix(&local);
}

// Both callers hold the stamp mutex, which this needs because it records the shared last stamp and
// clears the flag. It must not take the mutex itself.
void KivdtrManager::_generateBackupDirSuffix(const struct tm* time) {
    if (time == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    lastStamp() = *time;
    backupDirSuffixDeferred_ = false;
    char text[64];
    // tm_year counts from 1900 and tm_mon from 0, so a tm_mon of 2 is printed as 03. Leading zeros
    // give the text a fixed shape of eight digits, an underscore and six digits, and names made
    // later sort later.
    std::snprintf(text, sizeof(text), "%02u%02u%02u_%02u%02u%02u", static_cast<unsigned>(time->tm_year + 1900),
                  static_cast<unsigned>(time->tm_mon + 1), static_cast<unsigned>(time->tm_mday),
                  static_cast<unsigned>(time->tm_hour), static_cast<unsigned>(time->tm_min),
                  static_cast<unsigned>(time->tm_sec));
    try {
        backupDirSuffix_ = text;
    } catch (const std::bad_alloc& e) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, e);
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "gen_backup_dir_suffix created %s", backupDirSuffix_.c_str());
}

}  // namespace _kiv::driver::transfer::responder
