/*
 * Holds what the sending side knows about one thing to send, and about the directories whose
 * attributes go with it. The constructor copies the status found while listing, so that attribute
 * requests can later be answered without the file system. Modules share an entry by counted holds,
 * and the release of the last one deletes it. State changes and the reading count go through the
 * entry's mutex, while the hold count is atomic and needs none. File data is read through a reader
 * that getReaderPtr builds on demand and closeReader drops again.
 */
#include "transfer/initiator/kivdti_file.h"

#include <fcntl.h>

#include <cstring>
#include <mutex>
#include <new>

#include "foundation/io/io_exceptions.h"
#include "foundation/io/luzo_file.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "foundation/rt/luzo_home_pool.h"
#include "protocol/session/records/kivd_document_root.h"
#include "protocol/session/records/kivd_exception.h"
#include "transfer/kivdt_file_reader.h"
#include "transport/kivt_clock.h"

namespace _kiv::driver::transfer::initiator {

namespace lr = ::luzo::_rt;
using ::_kiv::driver::KivdException;

// ---- KivdtiDirectory

KivdtiDirectory* KivdtiDirectory::createInstance(const std::string& path, const std::string& relative,
                                                 bool symlinkNotFollowed) {
    // Running out of memory is turned into a Luzo exception here, so that callers can handle it
    // together with the other failures of this layer.
    try {
        return new KivdtiDirectory(path, relative, symlinkNotFollowed);
    } catch (const std::bad_alloc& e) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

// The flag is stored inverted: symlinkNotFollowed true gives dereference_ false. Code that passes
// dereference_ back to createInstance has to negate it again, as createClone does.
KivdtiDirectory::KivdtiDirectory(const std::string& path, const std::string& relative, bool symlinkNotFollowed)
    : KivdtDirectory(path), relative_(relative), dereference_(!symlinkNotFollowed) {}

KivdtiDirectory::~KivdtiDirectory() = default;

KivdtiDirectory* KivdtiDirectory::createClone() const {
    // Held by a unique_ptr until the end, so that an exception while the attributes are copied
    // frees the half-made clone.
    std::unique_ptr<KivdtiDirectory> clone(createInstance(getPath(), relative_, !dereference_));
    clone->listed_ = listed_;
    clone->listedStatus_ = listedStatus_;
    // Attributes not read yet stay empty in the clone. It can still read them itself later, from
    // the copied status or by path.
    if (!attributes_.empty()) {
        clone->attributes_.load(attributes_.getType(), attributes_.getBufferPtr(), attributes_.getLength());
    }
    return clone.release();
}

void KivdtiDirectory::keepListedStatus(const ::_kiv::_rt::KivFile& directory) {
    // The result replaces listed_ each time: a walk that holds no status sets it back to false,
    // and readFileAttributes then goes to the file system.
    listed_ = directory.heldStatus(dereference_, listedStatus_);
}

void KivdtiDirectory::readFileAttributes() {
    if (listed_) {
        // listedStatus_ was already taken with dereference_ applied, so both branches describe the
        // same object, either the link or its target.
        attributes_.loadFromStatus(listedStatus_, 0);
        return;
    }
    try {
        readAttributes(attributes_, dereference_);
    } catch (const lr::LuzoException& e) {
        throw KivdException(CLAZZ, __LINE__, &e, 0);
    }
}

// ---- KivdtiFile

namespace {

::luzo::_rt::LuzoHomePool& entryPool() {
    // Made on the first allocation; the language guarantees that this happens once even when
    // several threads arrive together. The block size is that of KivdtiFile, so a derived class
    // with more fields would ask for more than the pool was set up for.
    static ::luzo::_rt::LuzoHomePool pool(sizeof(KivdtiFile));
    return pool;
}

}  // namespace

void* KivdtiFile::operator new(size_t size) { return entryPool().allocate(size); }

// Static release, without entryPool(): the block alone is enough to give the memory back,
// whichever thread deletes the entry.
void KivdtiFile::operator delete(void* block) noexcept { ::luzo::_rt::LuzoHomePool::release(block); }

KivdtiFile* KivdtiFile::createInstance(::_kiv::_rt::KivFile* file, unsigned int sequence,
                                       const std::string& specifier, const std::string& linkTargetName,
                                       bool pathSpecifier, bool relativeSpecifier, bool asDirectory, bool asLink,
                                       bool asDevice, bool asSpecial, unsigned int sourceIndex, bool directoryEnter,
                                       bool directoryExit, bool includesSourceDirectoryNameInSpecifier,
                                       bool takeFile) {
    try {
        return new KivdtiFile(file, sequence, specifier, linkTargetName, pathSpecifier, relativeSpecifier,
                              asDirectory, asLink, asDevice, asSpecial, sourceIndex, directoryEnter, directoryExit,
                              includesSourceDirectoryNameInSpecifier, takeFile);
    } catch (const std::bad_alloc& e) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

// With takeFile false the file object stays the caller's and its status is read from there. With
// takeFile true the base constructor has already taken it over, so the status is looked for in the
// entry itself.
KivdtiFile::KivdtiFile(::_kiv::_rt::KivFile* file, unsigned int sequence, const std::string& specifier,
                       const std::string& linkTargetName, bool pathSpecifier, bool relativeSpecifier,
                       bool asDirectory, bool asLink, bool asDevice, bool asSpecial, unsigned int sourceIndex,
                       bool directoryEnter, bool directoryExit, bool includesSourceDirectoryNameInSpecifier,
                       bool takeFile)
    : KivdtFile(specifier, file, sequence, sourceIndex, asLink, directoryEnter, directoryExit,
                includesSourceDirectoryNameInSpecifier, takeFile),
      pathSpecifier_(pathSpecifier),
      relativeSpecifier_(relativeSpecifier),
      asDirectory_(asDirectory),
      asLink_(asLink),
      asDevice_(asDevice),
      asSpecial_(asSpecial),
      linkTargetName_(linkTargetName) {
    if (!takeFile) {
        _keepListedStatus(*file);
        return;
    }
    // The status came along with the path: kept, then forgotten, so that the threads the entry
    // goes to ask the file system afresh, as they do of a copy.
    _keepListedStatus(*this);
    forgetHeldStatus();
}

KivdtiFile::~KivdtiFile() { _destruct(); }

void KivdtiFile::_keepListedStatus(const ::_kiv::_rt::KivFile& file) {
    // The status readFileAttributes would pick: the followed one when dereferencing, else the
    // link's own (for anything but a link the same). A dangling link dereferenced is left to the
    // path read, which turns to the link itself.
    struct stat status {};
    // Asks for the status of the path itself, without following a link, because the target's
    // status could not tell that there is a link. When none is held, listedLink_ stays -1 and
    // listed_ false, and both questions go to the file system later.
    if (!file.heldStatus(false, status)) {
        return;
    }
    // Set before the target is looked up. A dereferenced link whose target status is not held thus
    // ends with listedLink_ 1 and listed_ false: known to be a link, but with its attributes still
    // to be read by path.
    listedLink_ = S_ISLNK(status.st_mode) ? 1 : 0;
    // Anything but a link is its own target.
    if (listedLink_ == 1 && isDereferenceSymlink() && !file.heldStatus(true, status)) {
        return;
    }
    listedStatus_.mode = status.st_mode;
    listedStatus_.uid = status.st_uid;
    listedStatus_.gid = status.st_gid;
    listedStatus_.size = status.st_size;
    listedStatus_.device = status.st_rdev;
    listedStatus_.accessed = status.st_atim;
    listedStatus_.modified = status.st_mtim;
    listedStatus_.changed = status.st_ctim;
    // Set last, when the fields are complete; loadListedFileAttributes relies on it alone.
    listed_ = true;
}

bool KivdtiFile::isListedSymlink() const { return listedLink_ >= 0 ? listedLink_ == 1 : isSymlink(); }

void KivdtiFile::loadListedFileAttributes(uint32_t flags) {
    if (!listed_) {
        readFileAttributes(flags);
        return;
    }
    // Fields that ListedStatus does not keep, such as st_ino and st_nlink, are zero here. If
    // loadFileAttributes comes to need another field, it must be added to ListedStatus, to
    // _keepListedStatus and to this list.
    struct stat status {};
    status.st_mode = listedStatus_.mode;
    status.st_uid = listedStatus_.uid;
    status.st_gid = listedStatus_.gid;
    status.st_size = listedStatus_.size;
    status.st_rdev = listedStatus_.device;
    status.st_atim = listedStatus_.accessed;
    status.st_mtim = listedStatus_.modified;
    status.st_ctim = listedStatus_.changed;
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "read_fattrs %s from_listing", getPath().c_str());
    loadFileAttributes(status, flags);
}

void KivdtiFile::_destruct() {
    if (reader_ != nullptr) {
        try {
            reader_->_close();
        } catch (...) {
            // The entry goes away either way; its reader's descriptor is freed by the reader.
        }
        reader_.reset();
    }
    directories_.clear();
    amountSent_ = 0;
    digestLength_ = 0;
}

// The caller must already have a hold, or be covered by someone else's, so the count cannot reach
// zero meanwhile. Relaxed order is enough because taking a hold publishes no data.
void KivdtiFile::retain() { holders_.fetch_add(1, std::memory_order_relaxed); }

bool KivdtiFile::release() {
    // The last holder sees every other holder's writes before it deletes.
    if (holders_.fetch_sub(1, std::memory_order_acq_rel) > 1) {
        return false;
    }
    // Ends in the class's own operator delete, so the entry must have come from new, never from
    // the stack or from inside another object. No member may be touched after this line.
    delete this;
    return true;
}

int32_t KivdtiFile::getNumberOfHolders() { return holders_.load(); }

// Merges progress reports that can arrive out of order. Example: from READING, WFIN_RECEIVED is
// stored; a later READ_FINISHED leaves it in place; SUPPLY_FINISHED then finds it and gives
// COMPLETED. Reading and merging happen under one lock, so two reports arriving together cannot
// both miss the other.
uint8_t KivdtiFile::updateState(uint8_t state, uint8_t* previous) {
    std::lock_guard<std::mutex> lock(_getMutex());
    const uint8_t current = getState();
    uint8_t next = state;
    const bool progress = state == STATE_READING_ || state == STATE_READ_FINISHED_ ||
                          state == STATE_SUPPLY_FINISHED_ || state == STATE_WFIN_RECEIVED_;
    // A late progress notification must not take a completed, rejected or failed entry back
    // into transfer: the completion would be reported twice or the refusal lost.
    if (progress && (current == STATE_COMPLETED_ || current == STATE_REJECTED_ || current == STATE_ERROR_)) {
        return _updateState(current, previous);
    }
    switch (state) {
        case STATE_READING_:
            // A reading report that comes after a later stage keeps that stage.
            if (current == STATE_READ_FINISHED_ || current == STATE_SUPPLY_FINISHED_ ||
                current == STATE_WFIN_RECEIVED_) {
                next = current;
            }
            break;
        case STATE_READ_FINISHED_:
            if (current == STATE_SUPPLY_FINISHED_ || current == STATE_WFIN_RECEIVED_) {
                next = current;
            }
            break;
        case STATE_SUPPLY_FINISHED_:
            // Completion needs both the supply finished and WFIN received, in either order.
            // Whichever comes second makes it COMPLETED, here or in the next case.
            if (current == STATE_WFIN_RECEIVED_) {
                next = STATE_COMPLETED_;
            }
            break;
        case STATE_WFIN_RECEIVED_:
            if (current == STATE_SUPPLY_FINISHED_) {
                next = STATE_COMPLETED_;
            }
            break;
        // States outside the four progress ones, such as acceptance, rejection or error, are
        // passed on as given.
        default:
            break;
    }
    return _updateState(next, previous);
}

uint8_t KivdtiFile::updateState(uint8_t state, uint16_t reason, uint8_t* previous) {
    std::lock_guard<std::mutex> lock(_getMutex());
    // A state that carries a reason is handed on directly, without the merging of the other
    // overload.
    return _updateState(state, reason, previous);
}

void KivdtiFile::setDigest(const void* digest, unsigned short length, unsigned char algorithm) {
    // Both checks come before any write, so a refused digest leaves the former one whole. Length 0
    // is accepted with a null pointer and makes hasDigest() false.
    if (length > DIGEST_CAPACITY_) {
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__, "The digest does not fit the entry.");
    }
    if (length != 0 && digest == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    if (length != 0) {
        std::memcpy(digest_, digest, length);
    }
    digestLength_ = length;
    digestAlgorithm_ = algorithm;
}

void KivdtiFile::setResume(unsigned long long position, bool skipHead) {
    // A position equal to the file size is allowed and, with skipHead, leaves 0 to send. The limit
    // keeps the subtraction in getActualAmountToSend from wrapping below zero.
    if (position > getFileSize()) {
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__, "The resume position is beyond the file size.");
    }
    resumePosition_ = position;
    skipHead_ = skipHead;
}

unsigned long long KivdtiFile::getActualAmountToSend() const {
    // A file of 1000 with resume position 400 gives 600 when the head is skipped, else 1000.
    return skipHead_ ? getFileSize() - resumePosition_ : getFileSize();
}

unsigned long long KivdtiFile::getAmountSentRemaining() const {
    const unsigned long long actual = getActualAmountToSend();
    // Stops at 0 instead of wrapping, should the amount to send become smaller than what was
    // already counted.
    return amountSent_ < actual ? actual - amountSent_ : 0;
}

unsigned long long KivdtiFile::addAmountSentInFileSize(unsigned long long n) {
    const unsigned long long actual = getActualAmountToSend();
    if (amountSent_ >= actual) {
        return 0;
    }
    // Compared with the remainder rather than as amountSent_ + n, which could overflow. With 600
    // to send and 500 counted, n = 200 counts 100 and sets the total to 600; the next call returns
    // 0.
    if (n < actual - amountSent_) {
        amountSent_ += n;
        return n;
    }
    const unsigned long long rest = actual - amountSent_;
    amountSent_ = actual;
    return rest;
}

void KivdtiFile::addDirectory(KivdtiDirectory* directory) {
    // Owned from the first line: when the vector cannot grow, the directory is freed here, so the
    // caller must not delete it after an exception.
    std::unique_ptr<KivdtiDirectory> owned(directory);
    if (owned == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    try {
        directories_.push_back(std::move(owned));
    } catch (const std::bad_alloc& e) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

::_kiv::driver::transfer::KivdtFileReader* KivdtiFile::getReaderPtr(
    bool fileLock, unsigned int lockRetries, unsigned int lockRetryInterval, int mallocType, bool asyncLinux,
    int asyncMaxEvents, int asyncMaxGetEvents, long long asyncGetEventsTimeout, bool sparse, long long bandwidth,
    bool noApplicationIO, bool announce, bool specialDevices, bool readDevice, bool viaMmap, unsigned char* buffer,
    unsigned long dataLength, unsigned long dataOffset, ::_kiv::util::KivuHashWrapper* hash, bool seekToResume,
    bool* created, const ::_kiv::driver::KivdDocumentRoots* areas) {
    // An existing reader is returned as it is and the arguments are ignored. Other settings take
    // effect only after closeReader.
    if (reader_ != nullptr) {
        return reader_.get();
    }
    ::luzo::io::LuzoFile* file = _getFile();
    if (file == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__, "The entry holds no file.");
    }
    // Stays -1 unless the file is opened beneath the areas below, which is skipped without
    // application I/O and for special devices.
    int descriptor = -1;
    if (areas != nullptr && !noApplicationIO && !specialDevices) {
        descriptor = areas->openBeneath(file->getAbsolutePath(), O_RDONLY);
        if (descriptor < 0) {
            const ::luzo::io::LuzoIOException cause(
                CLAZZ, __LINE__, "Opening a file in the document area was failed (" + file->getPath() + ").", errno);
            throw KivdException(CLAZZ, __LINE__, &cause, 0);
        }
    }
    try {
        std::unique_ptr<KivdtFileReader> reader(new KivdtFileReader(
            *file, hash, fileLock, lockRetries, lockRetryInterval, mallocType, asyncLinux, asyncMaxEvents,
            asyncMaxGetEvents, asyncGetEventsTimeout, sparse, bandwidth, noApplicationIO, announce, specialDevices,
            readDevice, viaMmap, static_cast<int64_t>(getFileSize()), buffer, dataLength, dataOffset, descriptor));
        // The reader is positioned before the entry takes it. If the seek fails, reader_ stays
        // empty and the next call starts afresh.
        if (seekToResume && resumePosition_ != 0) {
            reader->seek(static_cast<int64_t>(resumePosition_));
        }
        reader_ = std::move(reader);
    } catch (const std::bad_alloc& e) {
        const lr::LuzoStdException cause(CLAZZ, __LINE__, e);
        throw KivdException(CLAZZ, __LINE__, &cause, 0);
    } catch (const lr::LuzoException& e) {
        throw KivdException(CLAZZ, __LINE__, &e, 0);
    }
    // Set to true on creation and otherwise left alone, so the caller must start it as false.
    if (created != nullptr) {
        *created = true;
    }
    return reader_.get();
}

void KivdtiFile::closeReader() {
    if (reader_ == nullptr) {
        return;
    }
    // Moved out first, so the entry has no reader even when _close throws. Unlike in _destruct,
    // that failure reaches the caller.
    std::unique_ptr<KivdtFileReader> reader = std::move(reader_);
    reader->_close();
}

void KivdtiFile::checkAbortReading(bool& abort) {
    if (reader_ == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(_getMutex());
    const uint8_t state = getState();
    if (state == STATE_REJECTED_ || state == STATE_ERROR_) {
        abort = true;
    }
}

void KivdtiFile::readingStarted() {
    // Check and increment share one lock: a rejection either comes first and refuses the reader,
    // or comes later and finds it counted.
    std::lock_guard<std::mutex> lock(_getMutex());
    const uint8_t state = getState();
    if (state == STATE_REJECTED_ || state == STATE_ERROR_) {
        throw KivdException(CLAZZ, __LINE__, 0);
    }
    readingCount_++;
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "readingCount++ : %d", readingCount_);
}

void KivdtiFile::readingEnded() {
    // Must follow each successful readingStarted exactly once; a missing call keeps
    // waitForNoReadingReference waiting for good.
    std::lock_guard<std::mutex> lock(_getMutex());
    readingCount_--;
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "readingCount-- : %d", readingCount_);
}

int32_t KivdtiFile::getReadingCount() {
    std::lock_guard<std::mutex> lock(_getMutex());
    return readingCount_;
}

void KivdtiFile::waitForNoReadingReference() {
    std::unique_lock<std::mutex> lock(_getMutex());
    // The decrement does not signal: each wait is bounded and the count read again after it.
    while (readingCount_ > 0) {
        ::_kiv::transport::KivtTimeSource::current().waitFor(_getSignal(), lock, 16000);
    }
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "readingCount wait : %d", readingCount_);
}

}  // namespace _kiv::driver::transfer::initiator
