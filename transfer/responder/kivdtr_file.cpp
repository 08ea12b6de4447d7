/*
 * Carries one received entry from its checked path to its finished file: it looks at what stands
 * at the destination, tells how that differs from the source, puts the old file aside, and hands
 * out the writer and reader for the data. setPath comes first, because the comparisons, the writer
 * and the attribute calls all rest on the key and the look it takes. That look is a status record
 * with a stamp, and the refreshing accessors read the disk again once the tree's stamp for the key
 * has moved on. With atomic-like saving the old file is put aside in closeWriter, after the data
 * is complete; otherwise getWriterPtr puts it aside before it makes the writer. Backups in rsync
 * style may call themselves again to move an earlier run's backups out of the way. The entry is
 * counted by its holders, and the last release deletes it.
 */
#include "transfer/responder/kivdtr_file.h"

#include <errno.h>
#include <sys/stat.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>

#include "driver/kivd_manager.h"
#include "driver/kivd_utility.h"
#include "foundation/io/io_exceptions.h"
#include "foundation/io/luzo_file.h"
#include "foundation/io/luzo_file_attributes.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "foundation/rt/failure_detail.h"
#include "foundation/rt/luzo_home_pool.h"
#include "protocol/session/kivd_access_rights_token.h"
#include "protocol/session/records/kivd_exception.h"
#include "runtime/kiv_file.h"
#include "security/kivs_utility.h"
#include "transfer/kivd_transfer_rsync_compatible_log.h"
#include "transfer/kivdt_file_reader.h"
#include "transfer/kivdt_name_case.h"
#include "transfer/responder/kivdtr_destination.h"
#include "transfer/responder/kivdtr_destination_tree.h"
#include "transfer/responder/kivdtr_file_writer.h"
#include "transfer/responder/kivdtr_manager.h"

namespace _kiv::driver::transfer::responder {

namespace lio = ::luzo::io;
namespace lr = ::luzo::_rt;

namespace {

using Tree = KivdtrDestinationTree;

// A directory made in the backup directory takes the mode of the one it mirrors, or a
// private directory's files would lie open there; its owner can still put the next backup in.
void mirrorDirectoryModes(Tree& tree, Tree& backupTree, const std::string& path, const std::string& name,
                          const std::string& directory, const std::vector<std::string>& made) {
    // Modes can be mirrored only if path ends in "/" plus name, as what comes before is the root
    // the mirrored directories lie under. For path "/dst/a/b/f" (10 characters) and name "a/b/f"
    // (5), the character at index 4 is the slash and the root is "/dst".
    if (path.size() <= name.size() || path.compare(path.size() - name.size(), name.size(), name) != 0 ||
        path[path.size() - name.size() - 1] != '/') {
        return;
    }
    const std::string root = path.substr(0, path.size() - name.size() - 1);
    const std::string below = directory + "/";
    // Directories made at or above the backup directory mirror nothing in the destination and are
    // skipped. With the backup directory "/bak", "/bak/a" takes the mode of "/dst/a", while "/bak"
    // itself keeps the one it was made with.
    for (const std::string& madeDirectory : made) {
        if (madeDirectory.size() <= below.size() || madeDirectory.compare(0, below.size(), below) != 0) {
            continue;
        }
        struct stat mirror {};
        if (tree.lstat(Tree::join(root, madeDirectory.substr(below.size())), mirror) && S_ISDIR(mirror.st_mode)) {
            // Set-id and sticky bits are taken along with the permissions, and the owner's three
            // bits are added: a mirrored 0550 becomes 0750, so that later entries can still be put
            // into it.
            backupTree.chmod(madeDirectory, (mirror.st_mode & 07777) | S_IRWXU);
        }
    }
}

}  // namespace

namespace {

::luzo::_rt::LuzoHomePool& entryPool() {
    // A function-local static is built once, on first use, even when several threads make their
    // first entry together. Its block size is that of KivdtrFile itself.
    static ::luzo::_rt::LuzoHomePool pool(sizeof(KivdtrFile));
    return pool;
}

}  // namespace

// Blocks come from the pool, so they have to go back through the operator delete below. The
// language calls that one too when the constructor throws, so a refused entry gives its block
// back.
void* KivdtrFile::operator new(size_t size) { return entryPool().allocate(size); }

void KivdtrFile::operator delete(void* block) noexcept { ::luzo::_rt::LuzoHomePool::release(block); }

// Only a failed allocation is turned into a LuzoStdException here. What the constructor throws for
// a missing tree or a negative window reaches the caller as it is.
KivdtrFile* KivdtrFile::createInstance(const std::string& specifier, uint64_t fileSize, uint32_t sequence,
                                       const std::string& backupDirSuffix, const std::string& backupSuffix,
                                       const std::string& backupSuffixWithoutDefault, bool rsyncBackup,
                                       ::_kiv::driver::KivdAccessRightsToken* accessRightsToken, uint32_t sourceIndex,
                                       bool directoryEnter, bool directoryExit, bool justOverwrite,
                                       bool renameIfExists, bool moveIfExists, int32_t modifyWindow,
                                       std::shared_ptr<KivdtrDestinationTree> tree, const KivdtrTimeServices* time) {
    try {
        return new KivdtrFile(specifier, fileSize, sequence, backupDirSuffix, backupSuffix, backupSuffixWithoutDefault,
                              rsyncBackup, accessRightsToken, sourceIndex, directoryEnter, directoryExit,
                              justOverwrite, renameIfExists, moveIfExists, modifyWindow, std::move(tree), time);
    } catch (const std::bad_alloc& e) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

// An empty backup suffix becomes "~" for backups beside the file, while
// backupSuffixWithoutDefault_ keeps it empty for those in a backup directory, where the directory
// already sets the two files apart.
KivdtrFile::KivdtrFile(const std::string& specifier, uint64_t fileSize, uint32_t sequence,
                       const std::string& backupDirSuffix, const std::string& backupSuffix,
                       const std::string& backupSuffixWithoutDefault, bool rsyncBackup,
                       ::_kiv::driver::KivdAccessRightsToken* accessRightsToken, uint32_t sourceIndex,
                       bool directoryEnter, bool directoryExit, bool justOverwrite, bool renameIfExists,
                       bool moveIfExists, int32_t modifyWindow, std::shared_ptr<KivdtrDestinationTree> tree,
                       const KivdtrTimeServices* time)
    : KivdtFile(specifier, fileSize, sequence, sourceIndex, directoryEnter, directoryExit, false),
      tree_(std::move(tree)),
      time_(time),
      backupDirSuffix_(backupDirSuffix),
      backupSuffix_(backupSuffix.empty() ? std::string("~") : backupSuffix),
      backupSuffixWithoutDefault_(backupSuffixWithoutDefault),
      rsyncBackup_(rsyncBackup),
      token_(accessRightsToken),
      justOverwrite_(justOverwrite),
      renameIfExists_(renameIfExists),
      moveIfExists_(moveIfExists),
      modifyWindow_(modifyWindow),
      sourceSize_(fileSize) {
    // The check comes after tree_ has taken over the pointer, so it must test the member: the
    // parameter has been moved from. A throw here destroys the members built so far but does not
    // run the destructor.
    if (!tree_) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__, "No destination tree.");
    }
    // Zero is allowed and means that times must match exactly; _identicalTimes takes any other
    // value as the greatest distance at which two times still count as equal.
    if (modifyWindow < 0) {
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__, "The modify window is negative.");
    }
}

KivdtrFile::~KivdtrFile() {
    // The writer's destructor disposes of an unfinished temporary file as its keep flags say.
    writer_.reset();
    // The reader is closed and dropped before readerFile_, the file object it was built on.
    // Whatever closing throws is caught, since an exception leaving a destructor would end the
    // process.
    if (reader_) {
        try {
            reader_->_close();
        } catch (...) {
            // The entry goes away either way.
        }
        reader_.reset();
    }
    readerFile_.reset();
    attributesToWrite_.reset();
    digestLength_ = 0;
    digestCalculatedLength_ = 0;
    digestWriterLength_ = 0;
}

const KivdtrTimeServices& KivdtrFile::_time() const {
    return time_ != nullptr ? *time_ : KivdtrTimeServices::system();
}

// Relaxed order is enough, because whoever adds a holder must already hold the entry; the count
// alone has to be exact, and the ordering of other writes is left to release.
void KivdtrFile::retain() { holders_.fetch_add(1, std::memory_order_relaxed); }

// Returns true when this call deleted the entry, after which the caller must not touch it.
// fetch_sub gives the count from before: with two holders the first release sees 2 and returns
// false, the second sees 1 and deletes.
bool KivdtrFile::release() {
    // The last holder sees every other holder's writes before it deletes.
    if (holders_.fetch_sub(1, std::memory_order_acq_rel) > 1) {
        return false;
    }
    delete this;
    return true;
}

// The number is a snapshot and may be outdated on return while other threads retain or release, so
// it cannot decide whether deleting is due; release does that.
int32_t KivdtrFile::getNumberOfHolders() { return holders_.load(); }

// An entry is finished when both its FIN has been received and its writing has ended, in either
// order. The first of the two is stored as it is and the second turns the state into
// STATE_FINISHED_. States other than the three progress notices are set as given.
uint8_t KivdtrFile::updateState(uint8_t state, uint8_t* previous) {
    std::lock_guard<std::mutex> lock(_getMutex());
    // The read, the decision and the update happen under one lock, or two threads bringing the two
    // halves could both miss the other's and the entry would never finish. std::mutex is not
    // recursive, so getState and _updateState must not lock it again.
    const uint8_t current = getState();
    const bool progress = state == STATE_WRITE_STARTED_ || state == STATE_FIN_RECEIVED_ ||
                          state == STATE_WRITE_FINISHED_;
    // A late progress notice must not take a finished, rejected or failed entry back into transfer.
    if (progress && (current == STATE_FINISHED_ || current == STATE_REJECTED_ || current == STATE_ERROR_)) {
        return _updateState(current, previous);
    }
    uint8_t next = state;
    // A start notice that comes after one of the two halves is dropped. Storing it would erase
    // that half, and the other half would then no longer complete the entry.
    if (state == STATE_WRITE_STARTED_ && (current == STATE_FIN_RECEIVED_ || current == STATE_WRITE_FINISHED_)) {
        next = current;
    } else if ((state == STATE_FIN_RECEIVED_ && current == STATE_WRITE_FINISHED_) ||
               (state == STATE_WRITE_FINISHED_ && current == STATE_FIN_RECEIVED_)) {
        next = STATE_FINISHED_;
    }
    return _updateState(next, previous);
}

// Follows the same transitions as the overload without a reason, so a change to the rules has to
// be made in both.
uint8_t KivdtrFile::updateState(uint8_t state, uint16_t reason, uint8_t* previous) {
    std::lock_guard<std::mutex> lock(_getMutex());
    const uint8_t current = getState();
    const bool progress = state == STATE_WRITE_STARTED_ || state == STATE_FIN_RECEIVED_ ||
                          state == STATE_WRITE_FINISHED_;
    if (progress && (current == STATE_FINISHED_ || current == STATE_REJECTED_ || current == STATE_ERROR_)) {
        // A progress notice that came too late loses its reason along with its state, so the
        // reason stored with the finished, rejected or failed state is not written over.
        return _updateState(current, previous);
    }
    uint8_t next = state;
    if (state == STATE_WRITE_STARTED_ && (current == STATE_FIN_RECEIVED_ || current == STATE_WRITE_FINISHED_)) {
        next = current;
    } else if ((state == STATE_FIN_RECEIVED_ && current == STATE_WRITE_FINISHED_) ||
               (state == STATE_WRITE_FINISHED_ && current == STATE_FIN_RECEIVED_)) {
        next = STATE_FINISHED_;
    }
    return _updateState(next, reason, previous);
}

// Binds the name alone, so that getPath can report it. The tree is not asked, no key or look is
// taken and notLoaded_ is not cleared, so this does not make the entry ready for getWriterPtr or
// writeFileAttributes.
void KivdtrFile::holdRefusedPath(const std::string& path) {
    std::string bound = path;
    _loadFile(bound);
}

void KivdtrFile::setPath(const std::string& path, const std::string& linkTargetName, bool noModeGiven, uint16_t mode,
                         bool noDeviceNumbersGiven, int32_t deviceMajorMinor, bool asDirectory, bool asLink,
                         bool asDevice, bool asSpecial, const std::string& partialDirectory, bool noApplicationIO,
                         const KivdtrDestinationLook* lookedAhead, const size_t* key) {
    // Refused names and paths outside the destination stop here, before any file call, unless the
    // caller checked the path with the tree and brings its key.
    destinationKey_ = key != nullptr ? *key : tree_->keyOf(path);
    std::string bound = path;
    _loadFile(bound);
    // The wishes are stored before the look is taken and do not change it;
    // isAlreadyCreatedAsIdentLink, isAlreadyCreatedAsIdentSpecial and rememberReplacedNode later
    // hold them against it.
    asDirectory_ = asDirectory;
    asLink_ = asLink;
    asDevice_ = asDevice;
    asSpecial_ = asSpecial;
    linkTargetName_ = linkTargetName;
    noModeGiven_ = noModeGiven;
    mode_ = mode;
    noDeviceNumbersGiven_ = noDeviceNumbersGiven;
    deviceMajorMinor_ = deviceMajorMinor;
    noApplicationIOWriter_ = noApplicationIO;
    try {
        // The cheapest source wins: first the look handed in, then the one a directory's enter
        // left for its exit, and the disk only when neither can be taken. Both earlier ones are
        // refused if the stamp has changed.
        if ((lookedAhead == nullptr || !_takeDestinationLook(*lookedAhead)) && !_takeEnteredLook()) {
            refreshDestinationAttributes();
        }
        // Only a real directory's look is kept for its exit. The stamp goes with it, so that a
        // change made between enter and exit shows.
        if (isDirectoryEnter() && destinationPresent_ && S_ISDIR(destinationStatus_.st_mode)) {
            tree_->keepEnteredLook(destinationKey_, destinationStamp_, destinationParentReached_, destinationStatus_);
        }
    } catch (const lr::LuzoSecurityException&) {
        // A link on the way may yet give place to the directory of an entry judged before this one;
        // the responder looks at the way again when the entry's turn comes.
        destinationStatus_ = {};
        destinationPresent_ = false;
        destinationParentReached_ = false;
    }
    // Set also after a refused way, so that the entry counts as bound and can be judged again in
    // its turn. The partial file comes afterwards because it is worked out from getPath.
    notLoaded_ = false;
    _resolvePartialDirFile(partialDirectory);
    _LUZOLogDebug(LOG_COMPONENT_, 0, __LINE__, "set_path device/special=%d/%d, mode=%o, majorMinor=%llu",
                  asDevice ? 1 : 0, asSpecial ? 1 : 0, static_cast<unsigned>(mode),
                  static_cast<unsigned long long>(static_cast<uint32_t>(deviceMajorMinor)));
}

// Clears the flags first, so that an lstat that throws leaves the entry without a current look and
// the next accessor tries again instead of trusting old values.
void KivdtrFile::refreshDestinationAttributes() {
    const std::string& path = getPath();
    destinationLooked_ = false;
    destinationTargetKnown_ = false;
    destinationStatus_ = {};
    // Taken before the look: a change while looking leaves the look stale, never a stale look current.
    destinationStamp_ = tree_->stampOf(destinationKey_);
    ++destinationReads_;
    destinationPresent_ = tree_->lstat(path, destinationStatus_, destinationParentReached_);
    _adoptDestinationLook();
}

// Takes over a look made elsewhere without touching the disk. The key must be this entry's and the
// stamp must still be the tree's present one; otherwise the result is false and the entry stays as
// it was.
bool KivdtrFile::_takeDestinationLook(const KivdtrDestinationLook& look) {
    // A look that found nothing is not taken: a parent directory made since leaves the entry's
    // stamp as it was.
    if (!look.present || look.key != destinationKey_ || look.stamp != tree_->stampOf(destinationKey_)) {
        return false;
    }
    // What was known of a link's target belonged to the earlier look, so it is dropped and read
    // again when it is next asked for.
    destinationTargetKnown_ = false;
    destinationStamp_ = look.stamp;
    destinationStatus_ = look.status;
    destinationPresent_ = true;
    destinationParentReached_ = look.parentReached;
    _adoptDestinationLook();
    return true;
}

bool KivdtrFile::_takeEnteredLook() {
    // A directory's exit is judged by the look its enter made while nothing changed it since.
    KivdtrDestinationLook entered;
    // takeEnteredLook fills stamp, parentReached and status. The key and the presence are added
    // below, so that the look passes the same checks as one handed in from outside.
    if (!isDirectoryExit() || !tree_->takeEnteredLook(destinationKey_, entered.stamp, entered.parentReached,
                                                      entered.status)) {
        return false;
    }
    entered.key = destinationKey_;
    entered.present = true;
    return _takeDestinationLook(entered);
}

void KivdtrFile::_adoptDestinationLook() {
    destinationLooked_ = true;
    // The status read describes the link itself. If links are to be followed, the base class has
    // to read its own record; otherwise the status in hand is loaded and a second disk access is
    // saved.
    if (destinationPresent_ && isDereferenceSymlink() && S_ISLNK(destinationStatus_.st_mode)) {
        readFileAttributes(lio::LuzoFileAttributes::FLAGS_OF_STAT);
    } else if (destinationPresent_) {
        // The tree has checked the way to the entry; the record is the status it read.
        loadFileAttributes(destinationStatus_, lio::LuzoFileAttributes::FLAGS_OF_STAT);
    }
}

// To be called after a change made past the tree's stamps, which the stamp comparison could not
// notice. The next refreshing accessor then reads the disk whatever the stamp says.
void KivdtrFile::forgetDestinationLook() {
    destinationLooked_ = false;
    // What an enter changed by path is not in the look its exit would take.
    if (isDirectoryEnter() && !notLoaded_) {
        tree_->forgetEnteredLook(destinationKey_);
    }
}

// False before the first look and after forgetDestinationLook, whatever the stamps say. The stamp
// was taken before the look, so equality means that the tree has noted no change since then.
bool KivdtrFile::isDestinationLookCurrent() const {
    return destinationLooked_ && tree_->stampOf(destinationKey_) == destinationStamp_;
}

void KivdtrFile::refreshDestinationAttributesIfChanged() {
    if (!isDestinationLookCurrent()) {
        refreshDestinationAttributes();
    }
}

// The record is copied out even when nothing is there, so callers have to go by the return value
// and not by the fields.
bool KivdtrFile::currentDestinationStatus(struct stat& status) {
    refreshDestinationAttributesIfChanged();
    status = destinationStatus_;
    return destinationPresent_;
}

// Read at most once for each look; taking a new look clears destinationTargetKnown_. A dangling
// link and a failed read both end as "no target".
void KivdtrFile::_readDestinationTarget() {
    if (destinationTargetKnown_) {
        return;
    }
    // Only the kind of a link's target is read, in the link's own directory; nothing is ever
    // written through it.
    try {
        ++destinationReads_;
        // The room for the record is made while the arguments are evaluated, before the call
        // itself, so destinationTarget_ can be dereferenced afterwards even if statFollowed
        // throws.
        destinationTargetPresent_ = tree_->statFollowed(getPath(), _statusRoom(destinationTarget_));
    } catch (const lr::LuzoException&) {
        destinationTargetPresent_ = false;
    }
    destinationTargetKnown_ = true;
}

// Anything but a link stands for itself, so its own status is returned and no second read is made.
// For a link the result tells whether its target was reached, not whether the link is there.
bool KivdtrFile::destinationTargetStatus(struct stat& status) {
    refreshDestinationAttributesIfChanged();
    if (!destinationPresent_ || !S_ISLNK(destinationStatus_.st_mode)) {
        status = destinationStatus_;
        return destinationPresent_;
    }
    _readDestinationTarget();
    status = *destinationTarget_;
    return destinationTargetPresent_;
}

// The returned pointers lead into the entry: a later refresh rewrites the records behind them, so
// they must not be kept across one. The return value speaks of the name itself and targetReached
// of what it leads to: a dangling link gives true with targetReached false.
bool KivdtrFile::destinationStatuses(const struct stat*& status, const struct stat*& target, bool& targetReached) {
    refreshDestinationAttributesIfChanged();
    status = &destinationStatus_;
    target = &destinationStatus_;
    targetReached = destinationPresent_;
    if (!destinationPresent_ || !S_ISLNK(destinationStatus_.st_mode)) {
        return destinationPresent_;
    }
    _readDestinationTarget();
    target = destinationTarget_.get();
    targetReached = destinationTargetPresent_;
    return true;
}

// Null means that nothing is at the destination. Otherwise the pointer is to the entry's own
// record, which the next look overwrites.
const struct stat* KivdtrFile::destinationOwnStatus() {
    refreshDestinationAttributesIfChanged();
    return destinationPresent_ ? &destinationStatus_ : nullptr;
}

// Works out where the partial file of this entry lies. For "/dst/a/f" the setting ".part" gives
// "/dst/a/.part/f" and the setting "/tmp/p" gives "/tmp/p/f". With an empty setting
// partialDirFile_ stays empty, which elsewhere means that no partial directory is in use.
void KivdtrFile::_resolvePartialDirFile(const std::string& setting) {
    partialDirFile_.clear();
    if (setting.empty()) {
        return;
    }
    std::string directory;
    if (setting[0] == '/') {
        directory = setting;
    } else {
        const std::string parent = Tree::parentOf(getPath());
        if (parent.empty()) {
            throw lio::LuzoFileNotFoundException(CLAZZ, __LINE__, "The entry has no parent (" + getPath() + ").");
        }
        directory = Tree::join(parent, setting);
        // A relative result would depend on the working directory of the process, so it is refused
        // rather than used.
        if (directory[0] != '/') {
            throw lr::LuzoIllegalStateException(CLAZZ, __LINE__,
                                                "The partial directory is not absolute (" + directory + ").");
        }
    }
    partialDirFile_ = Tree::join(directory, Tree::nameOf(getPath()));
}

// Throws rather than returning an empty path, which a caller could otherwise join into the name of
// some other file.
const std::string& KivdtrFile::getPartialDirFile() const {
    if (partialDirFile_.empty()) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__, "No partial directory.");
    }
    return partialDirFile_;
}

// The time is in whole seconds, since the comparisons hold it against st_mtime.
void KivdtrFile::setModificationRequirements(bool copyIfChanged, int64_t sourceModificationTime) {
    copyIfChanged_ = copyIfChanged;
    sourceModificationTime_ = sourceModificationTime;
}

// setResume checks its position against the size held at that moment, so the size has to be set
// before the resume position.
void KivdtrFile::setFileSize(uint64_t size) { sourceSize_ = size; }

// Keeps its own copy, so the caller's buffer may go right after the call. The entry holds either
// raw bytes or a ready record, and each of the two setters drops what the other one left.
void KivdtrFile::setFileAttributesToWrite(uint8_t type, const void* buffer, uint64_t length) {
    if (buffer == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__, "The given attribute buffer is null.");
    }
    // Not zeroed: every byte is copied over at once.
    std::unique_ptr<uint8_t[]> record(new uint8_t[length == 0 ? 1 : length]);
    // The new buffer is allocated and filled before the old one is given up, so a failed
    // allocation leaves the earlier attributes in place.
    std::memcpy(record.get(), buffer, length);
    attributesToWrite_ = std::move(record);
    attributesToWriteLength_ = length;
    attributesToWriteType_ = type;
    attributesToWriteRecord_.reset();
}

// An empty record withdraws the attributes: bytes, length and type are all cleared, as if none had
// been given.
void KivdtrFile::setFileAttributesToWrite(lio::LuzoFileAttributes&& record) {
    attributesToWrite_.reset();
    if (record.empty()) {
        attributesToWriteRecord_.reset();
        attributesToWriteLength_ = 0;
        attributesToWriteType_ = 0;
        return;
    }
    // Type and length are read before the record is moved away, since a moved-from record need not
    // hold them any more.
    attributesToWriteType_ = record.getType();
    attributesToWriteLength_ = record.getLength();
    attributesToWriteRecord_.emplace(std::move(record));
}

// Gives a digest that was never stored a block of zeros to point at, so the comparison gets no
// null pointer. The stored length, not these bytes, tells whether there is a digest.
const unsigned char* KivdtrFile::_digestBytes(const DigestBytes& bytes) {
    static const unsigned char none[DIGEST_CAPACITY_] = {};
    return bytes ? bytes.get() : none;
}

// The room is made on first use, so an entry without digests carries only a null pointer. It has
// the full capacity, which is why each caller checks the length against DIGEST_CAPACITY_ before
// copying.
unsigned char* KivdtrFile::_digestRoom(DigestBytes& bytes) {
    if (!bytes) {
        bytes = std::make_unique<unsigned char[]>(DIGEST_CAPACITY_);
    }
    return bytes.get();
}

struct stat& KivdtrFile::_statusRoom(std::unique_ptr<struct stat>& status) {
    if (!status) {
        status = std::make_unique<struct stat>();
    }
    return *status;
}

// A digest over the capacity is remembered in digestOversized_, so isEqualDigests answers "not
// equal". A null pointer only leaves the length at 0, which isEqualDigests takes for a missing
// digest and answers with an exception.
void KivdtrFile::setDigest(const void* bytes, uint16_t length, uint8_t algorithm) {
    digestOversized_ = length > DIGEST_CAPACITY_;
    if (digestOversized_ || bytes == nullptr) {
        digestLength_ = 0;
        return;
    }
    std::memcpy(_digestRoom(digest_), bytes, length);
    digestLength_ = length;
    digestAlgorithm_ = algorithm;
}

// A null or too long digest counts as none calculated. isEqualDigests then throws, unless
// digestOversized_ or digestUnreadable_ has already made it answer false.
void KivdtrFile::setDigestCalculated(const void* bytes, uint16_t length, uint8_t algorithm) {
    if (length > DIGEST_CAPACITY_ || bytes == nullptr) {
        digestCalculatedLength_ = 0;
        return;
    }
    std::memcpy(_digestRoom(digestCalculated_), bytes, length);
    digestCalculatedLength_ = length;
    digestCalculatedAlgorithm_ = algorithm;
}

// A position equal to the size is accepted, since a complete partial file has nothing left to
// receive. Anything beyond would make the subtraction in getActualAmountToReceive wrap around, as
// both values are unsigned.
void KivdtrFile::setResume(uint64_t position, bool fixCurrentAmount) {
    if (position > sourceSize_) {
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__, "The resume position is beyond the file size.");
    }
    resumePosition_ = position;
    fixCurrentAmountOnResume_ = fixCurrentAmount;
}

// Reading the reason also clears it, so one result is reported once; a second call gives 0 until a
// new reason is set.
uint16_t KivdtrFile::takeDeletingResultReason() {
    const uint16_t reason = deletingResultReason_;
    deletingResultReason_ = 0;
    return reason;
}

// Tells whether the link wanted is already there, so that it need not be made again. A link that
// cannot be read counts as different.
bool KivdtrFile::isAlreadyCreatedAsIdentLink() const {
    if (!asLink_ || linkTargetName_.empty() || !destinationPresent_ || !S_ISLNK(destinationStatus_.st_mode)) {
        return false;
    }
    try {
        // The target names match as the link's volume compares names; the volume is asked only
        // when the bytes differ, not once per unchanged link.
        const std::string present = tree_->readlink(getPath());
        return present == linkTargetName_ ||
               ::_kiv::driver::transfer::kivdtSameName(present, linkTargetName_,
                                                       ::_kiv::driver::transfer::kivdtVolumeIgnoresCase(getPath()));
    } catch (const lr::LuzoException&) {
        return false;
    }
}

// Kind and device number decide; permission bits and owners are not compared. Without a given mode
// the wanted kind is unknown, so the answer is false and the node is not taken as already made.
bool KivdtrFile::isAlreadyCreatedAsIdentSpecial() const {
    if (noModeGiven_ || !destinationPresent_) {
        return false;
    }
    const mode_t kind = static_cast<mode_t>(mode_) & S_IFMT;
    if ((destinationStatus_.st_mode & S_IFMT) != kind) {
        return false;
    }
    // Two device nodes of one kind are the same only if their numbers agree, so the 32-bit number
    // received is turned into the system's form before it is held against st_rdev. FIFOs and
    // sockets have no number, and their kind is enough.
    if (S_ISCHR(kind) || S_ISBLK(kind)) {
        return !noDeviceNumbersGiven_ &&
               destinationStatus_.st_rdev ==
                   ::luzo::io::LuzoFileAttributes::fromDeviceNumber32(static_cast<uint32_t>(deviceMajorMinor_));
    }
    return S_ISFIFO(kind) || S_ISSOCK(kind);
}

// This and the following plain getters answer from the last look and do not refresh it; where a
// change may have happened since, the look has to be refreshed first.
bool KivdtrFile::destinationExists() const { return destinationPresent_; }
bool KivdtrFile::destinationIsFile() const { return destinationPresent_ && S_ISREG(destinationStatus_.st_mode); }
bool KivdtrFile::destinationIsDirectory() const {
    return destinationPresent_ && S_ISDIR(destinationStatus_.st_mode);
}
bool KivdtrFile::destinationIsSymlink() const { return destinationPresent_ && S_ISLNK(destinationStatus_.st_mode); }
// An absent destination gives 0, the same as an empty file, so callers that must tell them apart
// ask destinationExists too.
int64_t KivdtrFile::destinationLength() const { return destinationPresent_ ? destinationStatus_.st_size : 0; }
int64_t KivdtrFile::destinationModificationTime() const {
    return destinationPresent_ ? static_cast<int64_t>(destinationStatus_.st_mtime) : 0;
}

// Nothing at the destination counts as modified, so the entry is transferred. Otherwise the
// destination has to be strictly older than the source; equal times mean not modified.
bool KivdtrFile::isModified() const {
    if (!destinationPresent_) {
        return true;
    }
    return destinationModificationTime() < sourceModificationTime_;
}

// A newer destination of equal size is not different: with a destination time of 200, a source
// time of 100 and both sizes 10, the result is false. The modify window plays no part here.
bool KivdtrFile::isDifferent() const {
    if (!destinationPresent_) {
        return true;
    }
    return destinationModificationTime() < sourceModificationTime_ ||
           static_cast<uint64_t>(destinationLength()) != sourceSize_;
}

// The digests are compared only when time and size show no difference. In that case both must have
// been set, as isEqualDigests throws without them.
bool KivdtrFile::isDifferentStrictly() const { return isDifferent() || !isEqualDigests(); }

bool KivdtrFile::isEqualDigests() const {
    // A digest too long to keep was never taken, nor one of data that could not be read: neither
    // tells anything equal.
    if (digestOversized_ || digestUnreadable_) {
        return false;
    }
    // Reaching this without both digests means that a caller asked too early, so it throws instead
    // of giving an answer that could skip a needed transfer.
    if (digestLength_ == 0 || digestCalculatedLength_ == 0) {
        _LUZOLogUnexpected(LOG_COMPONENT_, 0, __LINE__, "Internal error.");
        throw KivdException(CLAZZ, __LINE__, "Internal error.", static_cast<uint16_t>(0));
    }
    // Digests of different algorithms count as unequal even if their bytes agree, since equal
    // bytes then say nothing about the data.
    return digestAlgorithm_ == digestCalculatedAlgorithm_ &&
           ::_kiv::security::KivsUtility::isEqual(_digestBytes(digest_), digestLength_, _digestBytes(digestCalculated_),
                                                  digestCalculatedLength_);
}

// The window includes its edge: with a window of 2 and a source time of 1000, a destination time
// of 1002 is identical and 1003 is not.
bool KivdtrFile::_identicalTimes() const {
    const int64_t difference = sourceModificationTime_ - destinationModificationTime();
    if (modifyWindow_ != 0) {
        return std::llabs(difference) <= std::abs(modifyWindow_);
    }
    return difference == 0;
}

// Of this test and the two after it exactly one is true for the same look. All three throw when
// nothing is there, because there is no time to compare.
bool KivdtrFile::isSyncExSourceModifiedIdent() const {
    if (!destinationPresent_) {
        throw lio::LuzoFileNotFoundException(CLAZZ, __LINE__, "Nothing at the destination (" + getPath() + ").");
    }
    return _identicalTimes();
}

bool KivdtrFile::isSyncExSourceModifiedNewer() const {
    if (!destinationPresent_) {
        throw lio::LuzoFileNotFoundException(CLAZZ, __LINE__, "Nothing at the destination (" + getPath() + ").");
    }
    // The window goes before the plain comparison: with a window of 2, a source at 1002 is not
    // newer than a destination at 1000. Without a window the strict "less than" below already
    // leaves equal times out.
    if (modifyWindow_ != 0 && _identicalTimes()) {
        return false;
    }
    return destinationModificationTime() < sourceModificationTime_;
}

// Mirrors the newer test with the sides exchanged; the window has to be applied in both, or one
// pair of times could be identical and older at once.
bool KivdtrFile::isSyncExSourceModifiedOlder() const {
    if (!destinationPresent_) {
        throw lio::LuzoFileNotFoundException(CLAZZ, __LINE__, "Nothing at the destination (" + getPath() + ").");
    }
    if (modifyWindow_ != 0 && _identicalTimes()) {
        return false;
    }
    return sourceModificationTime_ < destinationModificationTime();
}

bool KivdtrFile::isSyncExSourceSizeIdent() const {
    if (!destinationPresent_) {
        throw lio::LuzoFileNotFoundException(CLAZZ, __LINE__, "Nothing at the destination (" + getPath() + ").");
    }
    return static_cast<uint64_t>(destinationLength()) == sourceSize_;
}

// With a size of 1000 and a resume position of 400, 600 bytes are to come if the amount is fixed
// on resume; otherwise the full 1000 are expected.
uint64_t KivdtrFile::getActualAmountToReceive() const {
    return fixCurrentAmountOnResume_ ? sourceSize_ - resumePosition_ : sourceSize_.load();
}

// Stops at 0 when more has been counted than expected, since the unsigned difference would
// otherwise wrap to a huge amount.
uint64_t KivdtrFile::getAmountReceivedRemaining() const {
    const uint64_t amount = getActualAmountToReceive();
    return receivedInFileSize_ >= amount ? 0 : amount - receivedInFileSize_;
}

// Counts at most what is still expected and returns the part counted. With 600 expected and 550
// received, a block of 100 adds 50, so the total does not pass the expected amount.
uint64_t KivdtrFile::addAmountReceivedInFileSize(uint64_t n) {
    const uint64_t added = std::min(n, getAmountReceivedRemaining());
    receivedInFileSize_ += added;
    return added;
}

// Saves the old file's status before it is replaced; keepModeOrOthersAsPossible, makeItemChanges
// and the executability step later work from it. saved_ keeps the first record, since a second
// call might already see the new file.
void KivdtrFile::onBeforePerformingOperation(bool newFile) {
    newFile_ = newFile;
    if (newFile && destinationPresent_ && !saved_ && !destinationJudged_) {
        savedStatus_ = destinationStatus_;
        saved_ = true;
    }
}

// Built from the saved status and not from the disk, because by the time it is needed the name may
// already belong to the new file.
void KivdtrFile::_loadSavedRecord(lio::LuzoFileAttributes& record) const {
    const struct stat& s = savedStatus_;
    record.loadAttributes(lio::LuzoFileAttributes::FLAGS_OF_STAT, static_cast<uint16_t>(s.st_mode), s.st_uid, s.st_gid,
                          &s.st_atim, &s.st_mtim, &s.st_ctim, 0, 0, S_ISLNK(s.st_mode), nullptr, 0, nullptr, 0);
}

// Has to run while the old node is still there, that is, before it is removed and made again. It
// is kept only if it is of the wanted kind, so that makeItemChanges can report changes instead of
// a new entry.
void KivdtrFile::rememberReplacedNode() {
    if (!destinationPresent_ || noModeGiven_ || (!asDevice_ && !asSpecial_) ||
        (destinationStatus_.st_mode & S_IFMT) != (static_cast<mode_t>(mode_) & S_IFMT)) {
        return;
    }
    _statusRoom(replacedNodeStatus_) = destinationStatus_;
}

// tm_year counts from 1900 and tm_mon from 0, hence the two additions. The parts have fixed
// widths, so the names of one file sort by time and then by counter; counter 7 ends the name in
// ".007".
std::string KivdtrFile::makeRenameAsideName(const std::string& path, const struct tm& local, unsigned counter) {
    char suffix[64];
    std::snprintf(suffix, sizeof(suffix), ".%02u%02u%02u_%02u%02u%02u.%03u", static_cast<unsigned>(local.tm_year + 1900),
                  static_cast<unsigned>(local.tm_mon + 1), static_cast<unsigned>(local.tm_mday),
                  static_cast<unsigned>(local.tm_hour), static_cast<unsigned>(local.tm_min),
                  static_cast<unsigned>(local.tm_sec), counter);
    return path + suffix;
}

void KivdtrFile::_putAside(KivdtrDestinationTree& tree, const std::string& from, const std::string& to) {
    // While a completed temporary file waits to replace the destination, the old file gets its
    // backup name as a second link: the one rename that follows replaces the name, so it is never
    // missing, and a failed replacement leaves the old file where it was.
    if (keepNameWhenPutAside_) {
        try {
            // An older backup of that name is replaced, as a rename would.
            struct stat status {};
            // A hard link cannot be made over an existing name, so an older backup is removed
            // first. A directory there is left alone: linking then fails and the rename below
            // reports the outcome.
            if (tree.lstat(to, status) && !S_ISDIR(status.st_mode)) {
                tree.remove(to, false);
            }
            tree.hardlink(to, from);
            return;
        } catch (const lr::LuzoException&) {
            // Another file system or no links there: rename instead.
        }
    }
    // Reached when the name need not be kept or linking failed. From here until the new file is in
    // place, nothing stands under the old name.
    tree.rename(from, to);
}

// True means that no directory is in the way; a file or link at the place also gives true and is
// left for the caller to replace. False means that a directory stays and the backup cannot be
// made.
bool KivdtrFile::clearBackupPlace(KivdtrDestinationTree& tree, const std::string& target) {
    struct stat status {};
    if (!tree.lstat(target, status) || !S_ISDIR(status.st_mode)) {
        return true;
    }
    // The backup's place holds what an earlier run left there, never a backup of this run: a
    // directory is not backed up but removed.
    std::string cause;
    try {
        tree.remove(target, true);
        return true;
    } catch (const lr::LuzoException& e) {
        cause = e.what();
    }
    try {
        // A directory that still holds entries is reported with the text for ENOTEMPTY, which says
        // more to the user than the message of the failed removal.
        if (!tree.list(target).empty()) {
            cause = std::strerror(ENOTEMPTY);
        }
    } catch (const lr::LuzoException&) {
        // The removal's own failure says it.
    }
    const std::string shown = lio::LuzoFile(target).getNormalizedPath();
    _LUZOLogInfo(LOG_COMPONENT_, 0, __LINE__, "The place of a backup holds a directory that stays (%s). %s",
                 shown.c_str(), cause.c_str());
    _KIV_RsyncCompatLog(0, 0, 0, "cannot replace backup \"%s\": %s", shown.c_str(), cause.c_str());
    return false;
}

// Renames the old file beside itself, in rsync style to one fixed backup name and otherwise to a
// name with time and counter. A failure throws with REASON_NOT_PUT_ASIDE_, so the new data does
// not overwrite a file that could not be kept.
void KivdtrFile::_renameAside() {
    const std::string path = getPath();
    // A file named alone is the root of its tree; the name it is put aside under lies beside it,
    // so both are reached through a tree of their directory.
    std::unique_ptr<KivdtrDestinationTree> auxiliary;
    if (tree_->isRoot(path)) {
        auxiliary = tree_->sibling(Tree::parentOf(path));
    }
    KivdtrDestinationTree& tree = auxiliary ? *auxiliary : *tree_;
    std::string target;
    if (rsyncBackup_) {
        target = path + backupSuffix_;
        try {
            if (!clearBackupPlace(tree, target)) {
                _noteBackupBlocked(target, std::strerror(ENOTEMPTY));
                throw KivdException(CLAZZ, __LINE__, REASON_NOT_PUT_ASIDE_);
            }
            // In rsync style there is one backup for each name, so an earlier one gives way here,
            // before the old file moves into its place.
            tree.remove(target, false);
        } catch (const KivdException&) {
            // Its cause has already been noted above, so it passes on unchanged instead of being
            // noted a second time by the next handler.
            throw;
        } catch (const lr::LuzoException& e) {
            _LUZOLogInfo(LOG_COMPONENT_, 0, __LINE__,
                         "Removing the previous file to make backup by renaming was failed (from=%s, to=%s).",
                         path.c_str(), target.c_str());
            _noteBackupBlocked(target, KivdtrDestinationTree::causeOf(e));
            throw KivdException(CLAZZ, __LINE__, REASON_NOT_PUT_ASIDE_);
        }
    } else {
        const struct timespec now = _time().now();
        struct tm local {};
        const time_t seconds = now.tv_sec;
        if (::localtime_r(&seconds, &local) == nullptr) {
            throw KivdException(CLAZZ, __LINE__, REASON_NOT_PUT_ASIDE_);
        }
        // The first unused name is taken: if the names with .000 and .001 exist, the old file gets
        // .002. Several backups within one second therefore do not replace each other.
        for (unsigned counter = 0; counter < 1000; ++counter) {
            const std::string candidate = makeRenameAsideName(path, local, counter);
            if (!tree.exists(candidate)) {
                target = candidate;
                break;
            }
        }
        // With all 1000 names of this second in use, the entry is refused and the old file stays
        // untouched under its name.
        if (target.empty()) {
            _LUZOLogInfo(LOG_COMPONENT_, 0, __LINE__,
                         "Renaming a file to be overwritten was skipped since the destination exists (from=%s, to=%s).",
                         path.c_str(), makeRenameAsideName(path, local, 999).c_str());
            throw KivdException(CLAZZ, __LINE__, REASON_NOT_PUT_ASIDE_);
        }
    }
    try {
        _putAside(tree, path, target);
    } catch (const lr::LuzoException& e) {
        _LUZOLogInfo(LOG_COMPONENT_, 0, __LINE__, "Renaming a file to be overwritten was failed (from=%s, to=%s).",
                     path.c_str(), target.c_str());
        _noteBackupBlocked(target, KivdtrDestinationTree::causeOf(e));
        throw KivdException(CLAZZ, __LINE__, &e, REASON_NOT_PUT_ASIDE_);
    }
}

void KivdtrFile::_noteBackupBlocked(const std::string& target, const std::string& cause) const {
    ::_kiv::reason::noteFileCause(getSequence(), blockedBackup(target, cause));
}

// The cleaning works on the text alone and does not look at links, so the result is for messages
// and not for opening files. "/dst/../bak/f" with the cause "Permission denied" gives: backup
// "/bak/f": Permission denied.
std::string KivdtrFile::blockedBackup(const std::string& target, const std::string& cause) {
    // Shown as the user would write it: a backup directory given as "../bak" leaves no ".." in it.
    const std::string shown = std::filesystem::path(target).lexically_normal().string();
    return "backup \"" + shown + "\"" + (cause.empty() ? std::string() : ": " + cause);
}

// In rsync style the place is worked out from the whole destination and shared with the deletion
// code. Otherwise each directory gets a backup directory of its own next to the file.
void KivdtrFile::_moveToBackupDirectory(const KivdtrDestination* destination, ::_kiv::driver::KivdManager& manager) {
    const std::string path = getPath();
    if (rsyncBackup_) {
        // A file named alone is kept in the backup directory under the name it is replaced at,
        // not under its source's name.
        const std::string specifier = tree_->isRoot(path) ? Tree::nameOf(path) : getSpecifier();
        std::string blocked;
        if (!moveToBackupDirRsyncCompatible(*tree_, path, specifier, false, destination, manager,
                                            backupDirSuffix_, backupSuffixWithoutDefault_,
                                            keepNameWhenPutAside_, &blocked)) {
            ::_kiv::reason::noteFileCause(getSequence(), blocked);
            throw KivdException(CLAZZ, __LINE__, REASON_NOT_PUT_ASIDE_);
        }
        return;
    }
    // Here backupDirSuffix_ is the name of a directory beside the file: for "/dst/a/f" and ".old"
    // the old file goes to "/dst/a/.old/f".
    const std::string directory = Tree::join(Tree::parentOf(path), backupDirSuffix_);
    const std::string target = Tree::join(directory, Tree::nameOf(path));
    try {
        struct stat status {};
        if (!tree_->lstat(directory, status)) {
            ::_kiv::_rt::KivFile file(directory);
            ::_kiv::driver::KivdManager::DOC_RJT_REASON reason {};
            if (!manager.acquireMkdirs(file, reason)) {
                throw KivdException(CLAZZ, __LINE__, REASON_DIRECTORY_NOT_MADE_);
            }
            // If the first attempt made nothing and the directory is still absent, it is tried
            // once more; a failure that lasts shows when the file is moved.
            if (!tree_->mkdirs(directory) && !tree_->lstat(directory, status)) {
                tree_->mkdirs(directory);
            }
            // Only a directory made just now is given to the token's user and group; one that was
            // already there keeps its owner.
            if (token_ != nullptr) {
                tree_->chown(directory, token_->getUID(), token_->getGID());
            }
        }
    } catch (const lr::LuzoException& e) {
        _LUZOLogInfo(LOG_COMPONENT_, 0, __LINE__,
                     "Making a backup directory to which a file will be moved was failed (%s, backup_dir=%s).",
                     e.what(), directory.c_str());
        throw KivdException(CLAZZ, __LINE__, &e, REASON_DIRECTORY_NOT_MADE_);
    }
    try {
        _putAside(*tree_, path, target);
    } catch (const lr::LuzoException& e) {
        _LUZOLogInfo(LOG_COMPONENT_, 0, __LINE__,
                     "Moving a file to be overwritten to one in a backup directory was failed (from=%s, to=%s).",
                     path.c_str(), target.c_str());
        throw KivdException(CLAZZ, __LINE__, &e, REASON_NOT_PUT_ASIDE_);
    }
}

// Runs before the destination is opened for writing or, with atomic-like saving, just before the
// finished temporary file replaces it. Renaming goes before the backup directory if both are set.
void KivdtrFile::onBeforeOverwrite(const KivdtrDestination* destination, ::_kiv::driver::KivdManager& manager) {
    // The null device is written to, never renamed or moved aside.
    // Nothing is put aside without one of the two settings: the name is not even looked at.
    if (noApplicationIOWriter_ || getPath() == "/dev/null" || (!renameIfExists_ && !moveIfExists_)) {
        return;
    }
    struct stat status {};
    // Looked at afresh rather than taken from the stored look, because minutes may lie between
    // that look and the end of the transfer.
    if (!tree_->lstat(getPath(), status)) {
        return;
    }
    // Only a regular file with a waiting temporary file is kept under its name by a second link.
    // Other kinds are moved, and without a temporary file the name has to be freed for the new
    // one.
    keepNameWhenPutAside_ = atomicLikeSaving_ && writer_ && S_ISREG(status.st_mode);
    if (renameIfExists_) {
        _renameAside();
    } else if (moveIfExists_) {
        _moveToBackupDirectory(destination, manager);
    }
}

// A relative setting starts from the destination directory, or from the parent of a destination
// that is a file: "bak" gives "/dst/bak" for the directory "/dst/" and also for the file "/dst/f".
// An absolute one only loses its trailing slashes, so "/bak//" becomes "/bak".
std::string KivdtrFile::backupDirectoryPath(const KivdtrDestination& destination, const std::string& setting) {
    std::string directory = setting;
    if (directory.empty() || directory[0] != '/') {
        std::string base = destination.getPath();
        while (base.size() > 1 && base.back() == '/') {
            base.pop_back();
        }
        if (!destination.isDirectory(false)) {
            base = Tree::parentOf(base);
            if (base.empty()) {
                throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__, "The destination has no parent.");
            }
        }
        directory = Tree::join(base, directory);
    }
    while (directory.size() > 1 && directory.back() == '/') {
        directory.pop_back();
    }
    return directory;
}

// Moves one file into the backup directory, for overwriting as well as for deletion. It returns
// true when the old file is backed up or was already gone, and false when it could not be or must
// not be moved; on failures blocked, if given, receives the text for the user.
bool KivdtrFile::moveToBackupDirRsyncCompatible(KivdtrDestinationTree& tree, const std::string& path,
                                                const std::string& specifier, bool toBeRemoved,
                                                const KivdtrDestination* destination,
                                                ::_kiv::driver::KivdManager& manager,
                                                const std::string& backupDirectory, const std::string& suffix,
                                                bool keepName, std::string* blocked) {
    if (destination == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    const auto tell = [blocked](const std::string& at, const std::string& cause) {
        if (blocked != nullptr) {
            *blocked = blockedBackup(at, cause);
        }
    };
    struct stat status {};
    const bool present = tree.lstat(path, status);
    _LUZOLogDebug(LOG_COMPONENT_, 0, __LINE__,
                  "move_to_backup_dir_on_rsync_compat move_file_or_dir_for_backup [%s] (dir=%d, %s, %s).",
                  path.c_str(), present && S_ISDIR(status.st_mode) ? 1 : 0,
                  toBeRemoved ? "to be removed" : "to be overwritten", specifier.c_str());
    if (!present) {
        // Already gone, often moved a moment ago by the other deletion walk: nothing to back up,
        // and looking for its place must not make its directories again.
        return true;
    }
    // A directory is removed, never moved: its entries went into the backup one by one before
    // it, and moving it onto their directory there fails, leaving it in the new file's way.
    if (S_ISDIR(status.st_mode)) {
        return tree.remove(path, true);
    }
    // However the user spelled it, a backup directory inside the destination is reached through
    // the destination's tree, where the earlier backups in it are kept.
    const std::string directory = tree.spelledInside(backupDirectoryPath(*destination, backupDirectory));
    // The peer's name below the backup directory is checked as any other.
    const std::string name = KivdtrDestinationTree::checkSpecifier(specifier);
    std::string target = Tree::join(directory, name) + suffix;
    std::unique_ptr<KivdtrDestinationTree> auxiliary;
    // auxiliary owns the second tree when the backup directory lies outside the destination and
    // must live as long as backupTree is used. Comparing the addresses of the two trees tells the
    // cases apart throughout the rest of the method.
    KivdtrDestinationTree& backupTree = tree.reaching(target, auxiliary, directory);
    // The cast gives null for a manager that keeps no record of the run's entries and backups; the
    // steps that need such a record are then left out.
    auto* run = dynamic_cast<KivdtrManager*>(&manager);
    if (run != nullptr && &backupTree == &tree) {
        // The source has an entry of that name in the backup directory, which this run made or
        // kept: the backup goes where that entry's own backup goes, as if it had been made first
        // and the entry written over it after.
        while (run->isEntryOfRun(target)) {
            // Each round goes one level deeper: in the destination "/dst", with "bak" as backup
            // directory and no suffix, "/dst/bak/a/f" becomes "/dst/bak/bak/a/f". The path grows
            // every time, so the loop ends once no entry of the run has that name.
            target = Tree::join(directory, tree.relativeOf(target)) + suffix;
        }
    }
    // Declared out here so that the turn lasts until the backup has been made and noted. The mutex
    // is recursive because _moveEarlierBackupDown calls this method again on the same thread.
    std::unique_lock<std::recursive_mutex> turn;
    if (run != nullptr && &backupTree == &tree && run->keepsEarlierBackups()) {
        turn = run->takeBackupTurn();
        if (toBeRemoved && run->isBackupOfRun(path)) {
            // Made by this run a moment ago: not an extraneous entry, and never backed up again.
            _LUZOLogDebug(LOG_COMPONENT_, 0, __LINE__,
                          "move_to_backup_dir_on_rsync_compat skipped [backup_of_run] (%s).", path.c_str());
            return false;
        }
        // An earlier run's backup, which this run deletes as extraneous: it goes into the backup
        // first, as its deletion would take it, and is not written over. One that is no
        // directory on the way to the place goes too, or the place could not be made.
        std::vector<std::string> way;
        // Collects the path from just below the backup directory down to the target, outermost
        // first: for "/dst/bak/a/b/f" these are "/dst/bak/a", "/dst/bak/a/b" and the target. A
        // file standing where "a" must be has to go before anything below it.
        for (std::string above = Tree::parentOf(target); above.size() > directory.size() && tree.isInside(above);
             above = Tree::parentOf(above)) {
            way.insert(way.begin(), above);
        }
        way.push_back(target);
        for (const std::string& at : way) {
            struct stat earlier {};
            // Missing steps and real directories on the way are no obstacle. The target itself is
            // handed on in any case, since the called method decides whether something there has
            // to move.
            if (at != target && (!tree.lstat(at, earlier) || S_ISDIR(earlier.st_mode))) {
                continue;
            }
            if (!_moveEarlierBackupDown(tree, *run, at, destination, manager, backupDirectory, suffix, blocked)) {
                return false;
            }
        }
    }
    try {
        struct stat directoryStatus {};
        // Inside the destination the tree tells whether the directory is there; outside it the
        // question goes to the file system. In both cases the manager is asked before a missing
        // directory is made and may refuse it.
        if (!backupTree.lstat(directory, directoryStatus) && &backupTree == &tree) {
            ::_kiv::_rt::KivFile file(directory);
            ::_kiv::driver::KivdManager::DOC_RJT_REASON reason {};
            if (!manager.acquireMkdirs(file, reason)) {
                throw lr::LuzoSecurityException(CLAZZ, __LINE__, "Creating the directory was refused.");
            }
            backupTree.mkdirs(directory);
        } else if (&backupTree != &tree) {
            ::_kiv::_rt::KivFile file(directory);
            ::_kiv::driver::KivdManager::DOC_RJT_REASON reason {};
            if (!file.exists(false) && !manager.acquireMkdirs(file, reason)) {
                throw lr::LuzoSecurityException(CLAZZ, __LINE__, "Creating the directory was refused.");
            }
            backupTree.mkdirs(directory);
        }
    } catch (const lr::LuzoException& e) {
        _LUZOLogInfo(LOG_COMPONENT_, 0, __LINE__,
                     "Making a backup directory to which a file will be moved was failed (%s, backup_dir=%s).",
                     e.what(), directory.c_str());
        tell(directory, KivdtrDestinationTree::causeOf(e));
        return false;
    }
    const std::string parent = Tree::parentOf(target);
    try {
        std::vector<std::string> made;
        // made receives the directories created below the backup directory, whose modes are then
        // mirrored. This comes before the file is moved, so that a private file does not lie for a
        // moment in a directory open to others.
        backupTree.mkdirs(parent, &made);
        mirrorDirectoryModes(tree, backupTree, path, name, directory, made);
    } catch (const lr::LuzoException& e) {
        _LUZOLogInfo(LOG_COMPONENT_, 0, __LINE__,
                     "Making a parent directory of a file on the backup directory to which a file will be moved was "
                     "failed (%s, parent_dir=%s).",
                     e.what(), parent.c_str());
        tell(target, KivdtrDestinationTree::causeOf(e));
        return false;
    }
    bool cleared = false;
    // An exception while clearing counts like a directory that stays: the file is not moved, and
    // the caller learns that its place is taken.
    try {
        cleared = clearBackupPlace(backupTree, target);
    } catch (const lr::LuzoException&) {
        cleared = false;
    }
    if (!cleared) {
        _LUZOLogInfo(LOG_COMPONENT_, 0, __LINE__, "Moving a file %s into a backup directory was failed (from=%s, to=%s).",
                     specifier.c_str(), path.c_str(), target.c_str());
        tell(target, std::strerror(ENOTEMPTY));
        return false;
    }
    try {
        bool linked = false;
        // A second link is tried only within one tree. If it fails, linked stays false and the
        // file is renamed as usual.
        if (keepName && &backupTree == &tree) {
            try {
                struct stat existing {};
                if (tree.lstat(target, existing) && !S_ISDIR(existing.st_mode)) {
                    tree.remove(target, false);
                }
                tree.hardlink(target, path);
                linked = true;
            } catch (const lr::LuzoException&) {
                // Renamed below instead.
            }
        }
        if (!linked) {
            try {
                tree.renameTo(path, backupTree, target);
            } catch (const lio::LuzoIOException& e) {
                // Only a move between file systems is answered by copying; other errors go on to
                // the outer handler, which reports them and leaves the file unmoved.
                if (e.getErrno() != EXDEV) {
                    throw;
                }
                // A backup directory on another file system: the file is copied there whole
                // before it leaves; kept under its name, the new file's rename replaces it.
                KivdtrFileWriter::moveAcrossDevices(tree, path, backupTree, target, keepName);
            }
        }
    } catch (const lr::LuzoException& e) {
        _LUZOLogInfo(LOG_COMPONENT_, 0, __LINE__, "Moving a file %s into a backup directory was failed (from=%s, to=%s).",
                     specifier.c_str(), path.c_str(), target.c_str());
        tell(target, KivdtrDestinationTree::causeOf(e));
        return false;
    }
    // The turn is held only when this run keeps earlier backups. Noting the new backup before the
    // turn ends stops another thread from treating it as an old one and moving or deleting it.
    if (turn.owns_lock()) {
        run->noteBackupOfRun(target);
    }
    return true;
}

// Puts an earlier backup into the backup directory in turn, so that the place becomes free without
// losing it. "/dst/bak/f" goes to "/dst/bak/bak/f", and if something older is there, the called
// method sends that one level deeper first.
bool KivdtrFile::_moveEarlierBackupDown(KivdtrDestinationTree& tree, KivdtrManager& run, const std::string& at,
                                        const KivdtrDestination* destination, ::_kiv::driver::KivdManager& manager,
                                        const std::string& backupDirectory, const std::string& suffix,
                                        std::string* blocked) {
    struct stat earlier {};
    // Nothing there, or something this run made or received: nothing has to move, and that counts
    // as success.
    if (!tree.lstat(at, earlier) || run.isBackupOfRun(at) || run.isEntryOfRun(at)) {
        return true;
    }
    // The entries go first, because the move treats a directory by removing it, which needs it to
    // be empty.
    if (S_ISDIR(earlier.st_mode)) {
        // A directory goes as its deletion takes it: entry by entry, then the directory itself.
        std::vector<std::string> names;
        try {
            names = tree.list(at);
        } catch (const lr::LuzoException& e) {
            if (blocked != nullptr) {
                *blocked = blockedBackup(at, KivdtrDestinationTree::causeOf(e));
            }
            return false;
        }
        for (const std::string& entry : names) {
            if (!_moveEarlierBackupDown(tree, run, Tree::join(at, entry), destination, manager, backupDirectory,
                                        suffix, blocked)) {
                return false;
            }
        }
    }
    try {
        // It is moved as a deletion and its name is not kept, since the purpose is to free the
        // place. A false result is still fine if nothing is left at the path afterwards.
        return moveToBackupDirRsyncCompatible(tree, at, tree.relativeOf(at), true, destination, manager,
                                              backupDirectory, suffix, false, blocked) ||
               !tree.exists(at);
    } catch (const lr::LuzoException& e) {
        if (blocked != nullptr) {
            *blocked = blockedBackup(at, KivdtrDestinationTree::causeOf(e));
        }
        return false;
    }
}

// Makes the writer on the first call, together with what must come before it: a current look, the
// saved status, the parent directories and, without atomic-like saving, the backup. Later calls
// return the same writer and ignore the new settings until closeWriter has dropped it.
KivdtrFileWriter* KivdtrFile::getWriterPtr(KivdtrDirectoryModifier* modifier, const KivdtrFileWriterSettings& settings,
                                           ::_kiv::driver::KivdManager& manager, ::_kiv::util::KivuHashWrapper* hash,
                                           bool noApplicationIO, bool* linksDereferenced) {
    if (modifier == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    if (writer_) {
        return writer_.get();
    }
    if (notLoaded_) {
        throw KivdException(CLAZZ, __LINE__, "The entry is not bound to a path.", static_cast<uint16_t>(0));
    }
    // A negative threshold turns atomic-like saving off. With a threshold of 1000 a file of 999
    // bytes is written in place and one of 1000 through a temporary file. A size that is negative
    // as a signed number cannot be compared and counts as large enough.
    const int64_t threshold = settings.atomicLikeSavingThreshold;
    const bool inForce = settings.atomicLikeSaving && threshold >= 0 &&
                         (static_cast<int64_t>(sourceSize_) < 0 || static_cast<int64_t>(sourceSize_) >= threshold);
    if (settings.atomicLikeSaving && !inForce) {
        _LUZOLogDebug(LOG_COMPONENT_, 0, __LINE__, "get_writer als_skipped [threshold_conf] (%lld, filesize=%llu).",
                      static_cast<long long>(threshold), static_cast<unsigned long long>(sourceSize_));
    }
    const std::string path = getPath();
    try {
        // The confirm has just looked; only a change this process made since needs a new look.
        try {
            refreshDestinationAttributesIfChanged();
        } catch (const lr::LuzoSecurityException&) {
            // A trial run writes nothing: a link on the way is one it took as replaced, and
            // nothing stands below it.
            if (!noApplicationIO) {
                throw;
            }
            destinationPresent_ = false;
        }
        // The status is saved here if onBeforePerformingOperation ran before anything was seen at
        // the destination; after the writer is made, the old file's attributes may be gone.
        if (newFile_ && destinationPresent_ && !saved_) {
            onBeforePerformingOperation(true);
        }
        // A trial run creates nothing, so it neither looks for the parent nor asks for permission
        // to make it.
        if (!noApplicationIO) {
            const std::string parent = Tree::parentOf(path);
            struct stat status {};
            bool parentPresent = true;
            try {
                // The parent of a destination that names a file is the user's own directory.
                // A parent the tree has just passed through is there; only otherwise is it looked at.
                parentPresent = (destinationParentReached_ && tree_->isInside(parent)) ||
                                (tree_->isInside(parent) ? tree_->lstat(parent, status)
                                                         : ::stat(parent.c_str(), &status) == 0);
            } catch (const lio::LuzoFileNotFoundException&) {
                parentPresent = false;
            }
            if (!parentPresent) {
                ::_kiv::_rt::KivFile parentFile(parent);
                ::_kiv::driver::KivdManager::DOC_RJT_REASON reason {};
                if (!manager.acquireMkdirs(parentFile, reason)) {
                    throw KivdException(CLAZZ, __LINE__, "Creating the parent directory was refused.",
                                        REASON_DIRECTORY_NOT_MADE_);
                }
                std::vector<std::string> created;
                // Makes the parents through the tree, so the way to the file is checked while it
                // is created. The modifier is told only when something was really made.
                tree_->locateCreating(path, &created);
                if (!created.empty()) {
                    modifier->onMkdirs(created.back());
                }
            }
        }
        // A file put aside here is written anew under its name: the new one keeps the old one's
        // permissions, as a write into it would have, and opens to nobody what the old kept private.
        struct stat putAside {};
        const bool mayPutAside = !inForce && (renameIfExists_ || moveIfExists_) && !noApplicationIOWriter_ &&
                                 tree_->lstat(path, putAside) && S_ISREG(putAside.st_mode);
        // The writer opens the destination name itself in this case, so the old file has to leave
        // first. With atomic-like saving this waits for closeWriter, and a broken transfer leaves
        // the old file in place.
        if (!inForce) {
            onBeforeOverwrite(settings.destination, manager);
        }
        // A copy, so that the tree, clock and file kind of this entry do not leak into settings
        // the caller may use for the next one. own.tree is a bare pointer, which tree_ keeps valid
        // for as long as the entry lives.
        KivdtrFileWriterSettings own = settings;
        own.tree = tree_.get();
        // Looked at above; nothing has been put aside since when atomic-like saving is in force.
        if (inForce) {
            own.destinationIsFile = destinationIsFile();
        }
        if (own.time == nullptr) {
            own.time = time_;
        }
        writer_ = std::make_unique<KivdtrFileWriter>(path, hash, own, inForce, resumePosition_ != 0,
                                                     static_cast<int64_t>(resumePosition_));
        // The writer has the last word on whether it uses a temporary file; closeWriter and
        // keepModeOrOthersAsPossible follow this answer and not the setting.
        atomicLikeSaving_ = inForce && writer_->isAtomicLikeSaving();
        temporaryPath_ = writer_->getTemporaryPath();
        struct stat written {};
        // A different inode number shows that a new file was created under the name, so it gets
        // the old permissions. The same number means that the old file was written into and still
        // has its mode. Set-id and sticky bits are not carried over.
        if (mayPutAside && tree_->lstat(path, written) && written.st_ino != putAside.st_ino) {
            tree_->chmod(path, putAside.st_mode & 0777);
        }
    } catch (const KivdException&) {
        // Passed on as it is, because the handler below would replace its reason with 0.
        throw;
    } catch (const lr::LuzoException& e) {
        throw KivdException(CLAZZ, __LINE__, &e, static_cast<uint16_t>(0));
    }
    // Links at the destination are never followed, so the entry keeps working on the link itself.
    if (linksDereferenced != nullptr) {
        *linksDereferenced = false;
    }
    return writer_.get();
}

void KivdtrFile::finalizeWriter() {
    if (writer_) {
        writer_->_finalize(static_cast<long long>(sourceSize_));
    }
}

// Ends the writing in the order that protects the old file: the data is closed and completed
// first, then the old file is put aside, and only then does the temporary file take its name. A
// failure before that leaves the old file in place. Without a writer nothing happens.
void KivdtrFile::closeWriter(const KivdtrDestination* destination, ::_kiv::driver::KivdManager& manager) {
    if (!writer_) {
        return;
    }
    try {
        writer_->_close();
        writer_->onSavingCompleted();
        if (atomicLikeSaving_) {
            onBeforeOverwrite(destination, manager);
            writer_->fixAtomicLikeSaving();
        }
        temporaryPath_ = writer_->getTemporaryPath();
        // The hash belongs to the writer, so it is copied before the writer is dropped. A hash
        // that is empty or larger than the room is not taken, and the earlier length stays.
        if (writer_->hasHash() && writer_->getHashLength() >= 1 && writer_->getHashLength() <= DIGEST_CAPACITY_) {
            std::memcpy(_digestRoom(digestWriter_), writer_->getHashDataPtr(), writer_->getHashLength());
            digestWriterLength_ = static_cast<uint16_t>(writer_->getHashLength());
        }
    } catch (const KivdException&) {
        // The writer goes at once rather than with the entry, so its destructor deals with the
        // temporary file now, and a later getWriterPtr can start anew.
        writer_.reset();
        temporaryPath_.clear();
        throw;
    } catch (const lr::LuzoException& e) {
        writer_.reset();
        temporaryPath_.clear();
        throw KivdException(CLAZZ, __LINE__, &e, static_cast<uint16_t>(0));
    }
    writer_.reset();
    temporaryPath_.clear();
}

void KivdtrFile::onPrePrivilegeSeparationReverting() {
    if (writer_) {
        writer_->onPrePrivilegeSeparationReverting();
        // The path is read again because the writer may have given the temporary file a name in
        // this step, and attributes are later written to that name.
        temporaryPath_ = writer_->getTemporaryPath();
    }
}

// Gives the open descriptor only if target is the very file being written, which is the temporary
// file when it has a path and otherwise the destination. -1 tells the caller to go by name.
int KivdtrFile::_writtenDescriptorOf(const std::string& target) const {
    if (!writer_ || writer_->getDescriptor() < 0) {
        return -1;
    }
    const std::string& written =
        writer_->getTemporaryPath().empty() ? writer_->getDestinationPath() : writer_->getTemporaryPath();
    return written == target ? writer_->getDescriptor() : -1;
}

void KivdtrFile::nameTemporaryFile() {
    if (writer_) {
        writer_->nameTemporary();
    }
}

// While a temporary file is waiting, attributes go to it, so the new file already has them when it
// takes over the name. The reference leads into the entry and closeWriter clears temporaryPath_,
// so it must not be kept beyond that call.
const std::string& KivdtrFile::getFileToModifyAttributes() const {
    if (writer_ && !temporaryPath_.empty()) {
        return temporaryPath_;
    }
    return getPath();
}

::_kiv::driver::transfer::KivdtFileReader* KivdtrFile::getReaderPtr(bool fileLock, unsigned int lockRetries,
                                                                     unsigned int lockRetryInterval, long long bandwidth,
                                                                     ::_kiv::util::KivuHashWrapper* hash) {
    // The lock, bandwidth and hash arguments count only for the call that makes the reader; until
    // closeReader drops it, later calls get the same one.
    if (reader_) {
        return reader_.get();
    }
    // A whole-file comparison (-c) reads the destination; a resume's data is the partial file's.
    const std::string target = partialDirFile_.empty() || resumePosition_ == 0 ? getPath() : partialDirFile_;
    try {
        struct stat status {};
        std::unique_ptr<KivdtrDestinationTree> auxiliary;
        // An absolute partial directory may lie outside the destination, so the tree that reaches
        // it is chosen here. auxiliary owns that tree and has to last until the file has been
        // opened.
        KivdtrDestinationTree& tree = tree_->reaching(target, auxiliary);
        if (!tree.lstat(target, status)) {
            throw lio::LuzoFileNotFoundException(CLAZZ, __LINE__, "Nothing to read (" + target + ").");
        }
        if (!S_ISREG(status.st_mode)) {
            // A link at the name is never read through.
            throw lio::LuzoIOException(CLAZZ, __LINE__, "Not a regular file (" + target + ").");
        }
        // Read through the tree's own descriptors, so the file read is the one looked at.
        KivdtrDescriptor descriptor = tree.openRead(target);
        // The name may have been given to something else between the lstat and the open, so kind
        // and size are taken again from the descriptor that is really read.
        if (::fstat(descriptor.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
            throw lio::LuzoIOException(CLAZZ, __LINE__, "Not a regular file (" + target + ").");
        }
        // Kept in the entry because the reader is built on it; closeReader and the destructor both
        // drop it after the reader.
        readerFile_ = std::make_unique<lio::LuzoFile>(target);
        // A plain synchronous read of the whole file.
        constexpr int32_t MALLOC_TYPE = 0;
        constexpr bool ASYNC_LINUX = false;
        constexpr bool SPARSE = false;
        constexpr bool NO_APPLICATION_IO = false;
        constexpr bool ANNOUNCE = false;
        constexpr bool SPECIAL_DEVICES = false;
        constexpr bool READ_DEVICE = false;
        constexpr bool VIA_MMAP = false;
        // release hands the descriptor over to the reader, so the local object no longer closes it
        // when this block ends.
        reader_ = std::make_unique<::_kiv::driver::transfer::KivdtFileReader>(
            *readerFile_, hash, fileLock, lockRetries, lockRetryInterval, MALLOC_TYPE, ASYNC_LINUX, 0, 0, 0, SPARSE,
            bandwidth, NO_APPLICATION_IO, ANNOUNCE, SPECIAL_DEVICES, READ_DEVICE, VIA_MMAP,
            static_cast<int64_t>(status.st_size), nullptr, 0, 0, descriptor.release());
    } catch (const KivdException&) {
        throw;
    } catch (const lr::LuzoException& e) {
        throw KivdException(CLAZZ, __LINE__, &e, static_cast<uint16_t>(0));
    } catch (const std::exception& e) {
        // A standard exception, such as a failed allocation, is first wrapped in a Luzo one so
        // that it can be passed as the cause.
        lr::LuzoStdException cause(CLAZZ, __LINE__, e);
        throw KivdException(CLAZZ, __LINE__, &cause, static_cast<uint16_t>(0));
    }
    return reader_.get();
}

// After this getReaderPtr builds a new reader, which is needed to read the file again from the
// start or to change from the partial file to the destination.
void KivdtrFile::closeReader() {
    if (reader_) {
        try {
            reader_->_close();
        } catch (const lr::LuzoException&) {
            // Reading is over either way.
        }
        reader_.reset();
        readerFile_.reset();
    }
}

// Reads the status that decides how attributes are applied: from the descriptor if the file is
// being written, from the entry's look if the caller allows it and the target is its own path, and
// otherwise afresh through the tree.
void KivdtrFile::_statusBeforeChange(const std::string& target, int descriptor, bool useLook, struct stat& status) {
    if (descriptor >= 0) {
        // The file being written is changed through its own descriptor, never by name.
        if (::fstat(descriptor, &status) != 0) {
            throw lio::LuzoIOException(CLAZZ, __LINE__, "Nothing to change (" + target + ").", errno);
        }
        return;
    }
    std::unique_ptr<KivdtrDestinationTree> auxiliary;
    if (!(useLook && target == getPath() ? currentDestinationStatus(status)
                                         : tree_->reaching(target, auxiliary).lstat(target, status))) {
        // The tree refuses a way through a link before the record is applied through it.
        throw lio::LuzoFileNotFoundException(CLAZZ, __LINE__, "Nothing to change (" + target + ").");
    }
}

::_kiv::driver::KivdUtility::AttributeSaver KivdtrFile::_saverOf(const std::string& target) const {
    // The entry was looked at through the tree: its record goes through the tree's handles too,
    // so a directory on the way swapped for a link since leads nowhere.
    return [this, &target](lio::LuzoFileAttributes& record, bool& changed, const struct stat* status) {
        // The function captures this and target by reference, so it may be called only while both
        // live. Both users keep it in a local variable and are done with it before they return.
        std::unique_ptr<KivdtrDestinationTree> auxiliary;
        tree_->reaching(target, auxiliary).saveAttributes(target, record, changed, status);
    };
}

// changed tells whether a mode was written, and untouched whether the entry's look still holds
// afterwards. untouched starts as true for the early returns and turns false before the first
// attempt, so an exception midway leaves it false.
void KivdtrFile::writeFileAttributes(const KivdtrAttributeSwitches& s, bool& changed, bool* untouched) {
    changed = false;
    if (untouched != nullptr) {
        *untouched = true;
    }
    if (notLoaded_) {
        _LUZOLogDebug(LOG_COMPONENT_, 0, __LINE__, "write_fattr skipped [file_not_loaded].");
        return;
    }
    if (!hasFileAttributesToWrite()) {
        _LUZOLogDebug(LOG_COMPONENT_, 0, __LINE__, "write_fattr skipped [attr_not_given].");
        return;
    }
    const std::string& target = getFileToModifyAttributes();
    const int descriptor = _writtenDescriptorOf(target);
    if (untouched != nullptr) {
        *untouched = false;
    }
    // Told also when a step is refused: the mode was tried as asked.
    bool modeWritten = false;
    try {
        struct stat status {};
        constexpr bool USE_LOOK = true;
        // The entry's look may be used here, which saves a disk read for each unchanged file; it
        // is refreshed first if its stamp is outdated.
        _statusBeforeChange(target, descriptor, USE_LOOK, status);
        if (S_ISLNK(status.st_mode) && attributesToWriteType_ != lio::LuzoFileAttributes::TYPE_LSTAT) {
            // A record of the followed kind would change the file the link points to.
            _LUZOLogDebug(LOG_COMPONENT_, 0, __LINE__, "write_fattr skipped [symlink_with_referent_record].");
            if (untouched != nullptr) {
                *untouched = true;
            }
            return;
        }
        // Keeping the old mode and taking only executability from the source makes sense only when
        // a new file replaces one whose status was saved; that saved mode is the base it is
        // applied to.
        const bool executability = s.executability && newFile_ && saved_;
        uint16_t baseMode = 0;
        if (executability) {
            lio::LuzoFileAttributes saved;
            _loadSavedRecord(saved);
            baseMode = saved.getMode();
        }
        bool keptAsIs = false;
        const ::_kiv::driver::KivdUtility::AttributeSaver saver = _saverOf(target);
        ::_kiv::driver::KivdUtility::modifyFileAttributes(
            target, attributesToWriteType_, getFileAttributesToWritePtr(), attributesToWriteLength_, s.all, s.mode,
            s.ownerGroup, s.timestamps, s.win32Attributes, executability, executability, baseMode, s.owner, s.group,
            s.modified, s.accessed, s.created, s.ownerMapsOrNone(), s.groupMapsOrNone(), s.byNames,
            s.modeModifiersOrNone(), S_ISDIR(status.st_mode), modeWritten, descriptor, &status, &keptAsIs,
            getFileAttributesToWriteRead(), &saver, s.ownersWithinReach);
        changed = modeWritten;
        // Only the entry's own look is kept: one written through its descriptor or another name
        // is looked at again.
        if (untouched != nullptr) {
            *untouched = keptAsIs && descriptor < 0 && target == getPath();
        }
    } catch (const KivdException&) {
        // The result is reported on failure too, as the mode may have been written before a later
        // step, such as the owner, was refused.
        changed = modeWritten;
        throw;
    } catch (const lr::LuzoException& e) {
        changed = modeWritten;
        throw KivdException(CLAZZ, __LINE__, &e, static_cast<uint16_t>(0));
    }
}

void KivdtrFile::writeUnixOwners(uint32_t uid, uint32_t gid) {
    const std::string target = getFileToModifyAttributes();
    try {
        // chown goes by path, so a temporary file that has no name yet must be given one first.
        nameTemporaryFile();
        std::unique_ptr<KivdtrDestinationTree> auxiliary;
        tree_->reaching(target, auxiliary).chown(target, uid, gid);
    } catch (const lr::LuzoException& e) {
        throw KivdException(CLAZZ, __LINE__, &e, static_cast<uint16_t>(0));
    }
}

// Gives the temporary file the mode of the one it is about to replace, so it has to run before
// closeWriter. Without atomic-like saving it does nothing, since a file written in place keeps its
// own mode.
void KivdtrFile::keepModeOrOthersAsPossible(bool keepExecutability) {
    if (!atomicLikeSaving_) {
        return;
    }
    // The caller must make sure that an old file was there and its status saved; a wholly new file
    // has no mode to keep.
    if (!saved_) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__, "No attributes were saved.");
    }
    lio::LuzoFileAttributes savedAttributes;
    _loadSavedRecord(savedAttributes);
    const std::string& target = getFileToModifyAttributes();
    const int descriptor = _writtenDescriptorOf(target);
    try {
        struct stat status {};
        // The look describes the old file and not the one being written, so it is not used here.
        constexpr bool USE_LOOK = false;
        _statusBeforeChange(target, descriptor, USE_LOOK, status);
        const bool executability = keepExecutability && newFile_;
        bool modeWritten = false;
        const ::_kiv::driver::KivdUtility::AttributeSaver saver = _saverOf(target);
        // One mode change, without maps, owners or times: the whole mode of a record, or only its
        // executability made on base. known is the status just read, else null.
        auto apply = [&](uint8_t type, const void* bytes, size_t length, bool mode, bool exe, uint16_t base,
                         const struct stat* known) {
            constexpr bool ALL = false;
            constexpr bool OFF = false;
            ::_kiv::driver::KivdUtility::modifyFileAttributes(
                target, type, bytes, length, ALL, mode, OFF, OFF, OFF, exe, exe, base, OFF, OFF, OFF, OFF, OFF,
                KivdtrAttributeSwitches().ownerMapsOrNone(), KivdtrAttributeSwitches().groupMapsOrNone(), OFF,
                KivdtrAttributeSwitches().modeModifiersOrNone(), S_ISDIR(status.st_mode), modeWritten, descriptor,
                known, nullptr, nullptr, &saver);
        };
        apply(savedAttributes.getType(), savedAttributes.getBufferPtr(), savedAttributes.getLength(), true, false, 0,
              descriptor >= 0 ? &status : nullptr);
        // The saved mode alone would take back what -E asked: the source's executability is made
        // again on the kept mode, and the file is looked at anew since the mode just changed.
        if (executability && attributesToWriteLength_ != 0) {
            apply(attributesToWriteType_, getFileAttributesToWritePtr(), attributesToWriteLength_, false, true,
                  savedAttributes.getMode(), nullptr);
        }
    } catch (const lr::LuzoException& e) {
        throw KivdException(CLAZZ, __LINE__, &e, static_cast<uint16_t>(0));
    }
}

// Fills a table in which bytes 3 to 9 describe one property each. From the cases below, 15 stands
// for equal or not asked for, 1 for an entry with nothing before it, and the other codes for a
// difference.
void KivdtrFile::makeItemChanges(bool useChecksum, bool preserveModified, bool preservePermissionMode,
                                 bool preserveOwner, bool preserveGroup, bool preserveAccessed, bool preserveCreated,
                                 bool) {
    // An entry with neither attributes nor a mode leaves the table all zero, which sets it apart
    // from one that was compared and found equal.
    std::memset(itemChanges_, 0, sizeof(itemChanges_));
    if (!hasFileAttributesToWrite() && noModeGiven_) {
        return;
    }
    itemChanges_[0] = 0x80;
    if (!saved_ && !replacedNodeStatus_) {
        for (size_t i = 3; i < ITEM_CHANGES_LENGTH_; ++i) {
            itemChanges_[i] = 1;
        }
        return;
    }
    // A node made again in place of one of its kind compares with the one it replaced.
    const struct stat& before = saved_ ? savedStatus_ : *replacedNodeStatus_;
    // parsed owns a record made only for this call from the raw bytes. If they cannot be read,
    // source stays null, has answers false for each flag, and owner, group and the two optional
    // times are reported as equal, while the mode falls back to mode_.
    std::unique_ptr<lio::LuzoFileAttributes> parsed;
    const lio::LuzoFileAttributes* source = getFileAttributesToWriteRead();
    if (source == nullptr && attributesToWrite_) {
        try {
            parsed = std::make_unique<lio::LuzoFileAttributes>(attributesToWriteType_, getFileAttributesToWritePtr(),
                                                               attributesToWriteLength_);
            source = parsed.get();
        } catch (const lr::LuzoException&) {
            source = nullptr;
        }
    }
    auto has = [&](uint32_t flag) { return source && source->hasAttribute(flag); };
    // Both digests present, so the comparison has what it needs.
    const bool digestsDiffer = !hasDigest() || !hasDigestCalculated() || !isEqualDigests();
    // For a device the value that may change is its device number.
    const bool node = asDevice_ || asSpecial_;
    const bool numbersDiffer =
        node && !noDeviceNumbersGiven_ &&
        before.st_rdev != lio::LuzoFileAttributes::fromDeviceNumber32(static_cast<uint32_t>(deviceMajorMinor_));
    // For a node this byte speaks of the device number, otherwise of the content, and content is
    // reported only if checksums were asked for. With useChecksum off, files whose data differs
    // still get 15 here.
    itemChanges_[3] = node ? (numbersDiffer ? 2 : 15) : (useChecksum && digestsDiffer ? 2 : 15);
    itemChanges_[4] = static_cast<uint64_t>(before.st_size) == sourceSize_ ? 15 : 2;
    const bool mtimeEqual = static_cast<int64_t>(before.st_mtime) == sourceModificationTime_;
    // Compared to the exact second and without the modify window. A difference gives 2 if the
    // source's time is to be kept and 3 if the file simply gets a new one.
    itemChanges_[5] = mtimeEqual ? 15 : (preserveModified ? 2 : 3);
    const uint16_t sourceMode = has(lio::LuzoFileAttributes::FLAG_MODE) ? source->getMode() : mode_;
    // Only the permission, set-id and sticky bits are compared, since the mode also holds the file
    // kind. 0100644 against 0644 is therefore equal.
    itemChanges_[6] = !preservePermissionMode || (sourceMode & 07777) == (before.st_mode & 07777) ? 15 : 2;
    itemChanges_[7] =
        !preserveOwner || !has(lio::LuzoFileAttributes::FLAG_UID) || source->getUID() == before.st_uid ? 15 : 2;
    itemChanges_[8] =
        !preserveGroup || !has(lio::LuzoFileAttributes::FLAG_GID) || source->getGID() == before.st_gid ? 15 : 2;
    struct timespec time {};
    // The comma operator fills time before its seconds are read; fractions are ignored. A time the
    // source did not send counts as equal.
    const bool atimeEqual = !has(lio::LuzoFileAttributes::FLAG_ATIME) ||
                            (source->getATime(&time), time.tv_sec == before.st_atime);
    const bool ctimeEqual = !has(lio::LuzoFileAttributes::FLAG_CTIME) ||
                            (source->getCTime(&time), time.tv_sec == before.st_ctime);
    // One byte carries two times. If both are kept, 2 means that only the access time differs, 3
    // that only the other one does, and 4 that both do; with a single one kept, the same 2 or 3 is
    // used for it.
    if (preserveAccessed && preserveCreated) {
        itemChanges_[9] = atimeEqual && ctimeEqual ? 15 : (atimeEqual ? 3 : (ctimeEqual ? 2 : 4));
    } else if (preserveAccessed) {
        itemChanges_[9] = atimeEqual ? 15 : 2;
    } else if (preserveCreated) {
        itemChanges_[9] = ctimeEqual ? 15 : 3;
    } else {
        itemChanges_[9] = 15;
    }
    // The last two bytes are not compared here and are reported as equal.
    itemChanges_[10] = 15;
    itemChanges_[11] = 15;
}

// Copies the table as makeItemChanges last left it, so that has to run first. The caller's buffer
// must have room for the whole table; a null pointer is ignored.
void KivdtrFile::queryItemChanges(unsigned char* twelveBytes) const {
    if (twelveBytes != nullptr) {
        std::memcpy(twelveBytes, itemChanges_, sizeof(itemChanges_));
    }
}

}  // namespace _kiv::driver::transfer::responder
