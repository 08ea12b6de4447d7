/*
 * Serves the bytes of one source through common read calls, whether they come from an opened
 * regular file, a caller's buffer, or a special device that is read live, mapped or cached at
 * set-up. The constructor picks the source, and noApplicationIO_ then routes reads to
 * _readWithoutIO or to _readRegular and _readAhead. Bytes read pass through _digest, and hash()
 * finishes that running state, so it belongs after the last read. carry_ links _acquire with reads
 * that use less than their grant, while aheadHeld_ and endMet_ link successive reads of a regular
 * file until seek() clears them.
 */
#include "transfer/kivdt_file_reader.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <new>
#include <thread>

#include "foundation/cutil/luzo_pcopy.h"
#include "foundation/io/io_exceptions.h"
#include "foundation/io/luzo_file.h"
#include "foundation/io/luzo_random_access_file.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "foundation/rt/reasons.h"
#include "protocol/session/records/kivd_exception.h"
#include "runtime/log/kiv_cli_terminal_log.h"
#include "runtime/util/kivu_hash_wrapper.h"

namespace _kiv::driver::transfer {

namespace lr = ::luzo::_rt;
using ::_kiv::driver::KivdException;
using ::luzo::io::LuzoIOException;
using ::luzo::io::LuzoRandomAccessFile;

namespace {

// The clone is reset so that the reader's digest starts empty even if the caller's object has
// already taken in data. A null hash gives a null clone, which _digest and hash() take as no
// digest wanted.
std::unique_ptr<::_kiv::util::KivuHashWrapper> resetClone(::_kiv::util::KivuHashWrapper* hash) {
    if (hash == nullptr) {
        return nullptr;
    }
    std::unique_ptr<::_kiv::util::KivuHashWrapper> clone(hash->createClone());
    clone->reset();
    return clone;
}

}  // namespace

KivdtFileReader::KivdtFileReader(::luzo::io::LuzoFile& file, ::_kiv::util::KivuHashWrapper* hash, bool fileLock,
                                 uint32_t lockRetries, uint32_t lockRetryInterval, int32_t, bool, int32_t, int32_t,
                                 int64_t, bool sparse, int64_t bandwidth, bool noApplicationIO, bool announce,
                                 bool specialDevices, bool readDevice, bool viaMmap, int64_t size, const uint8_t* data,
                                 uint64_t dataLength, uint64_t dataOffset, int32_t descriptor)
    : announce_(announce), noApplicationIO_(noApplicationIO) {
    // These modes read nothing through the given descriptor, yet the reader has taken it over, so
    // it is closed here. That has to come before the argument checks and the device opening, which
    // can throw: no destructor runs for an object whose constructor raised.
    if (descriptor >= 0 && (specialDevices || noApplicationIO)) {
        ::close(descriptor);
        descriptor = -1;
    }
    // A limit of 0 or less is no limit: a budget of 0 would never grant a byte.
    bandwidth_.setBandwidthManagement(bandwidth > 0 ? bandwidth : -1);
    limitation_.setFactor(-1);
    if (specialDevices) {
        devicePath_ = file.getPath();
        size_ = size;
        _openDevice(announce, readDevice, viaMmap, dataLength);
        // From here on reads, seek() and offset() take the branch built on position_; file_ stays
        // null for a device.
        noApplicationIO_ = true;
    } else if (noApplicationIO) {
        // A digest needs real bytes. Without data, _readWithoutIO reports lengths but writes
        // nothing into the buffer, so there would be no content to hash.
        if (hash != nullptr && (data == nullptr || dataLength == 0)) {
            throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__);
        }
        // A length without a pointer would make _readWithoutIO copy from null.
        if (data == nullptr && dataLength != 0) {
            throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
        }
        size_ = size;
        // The buffer is borrowed, not copied, so it must outlive the reads. dataLength counts from
        // the offset on: offset 100 and length 4096 serve bytes 100 to 4195, and data must hold at
        // least 4196.
        data_ = data != nullptr ? data + dataOffset : nullptr;
        dataLength_ = dataLength;
        if (announce && data_ != nullptr) {
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "map_noio_bytes noio_data mapped (len=%llu, offset=%llu, data[0]=%02x).",
                          static_cast<unsigned long long>(dataLength), static_cast<unsigned long long>(dataOffset),
                          data_[0]);
        }
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "construct reader_noio created (%llu, %s, random_data=%llu).",
                      static_cast<unsigned long long>(size), file.getPath().c_str(),
                      static_cast<unsigned long long>(dataLength));
    } else {
        sparse_ = sparse;
        _openRegular(file, fileLock, lockRetries, lockRetryInterval, descriptor);
    }
    digestState_ = resetClone(hash);
}

KivdtFileReader::~KivdtFileReader() {
    _releaseDevice();
    if (file_) {
        try {
            file_->__close();
        } catch (const lr::LuzoException&) {
            // closing on the way out has no one to report to
        }
    }
}

// Can be called repeatedly, since both handles go back to their unset values. munmap takes its
// length from dataLength_, so mapping_ and dataLength_ must be set together, as _openDevice does.
void KivdtFileReader::_releaseDevice() {
    if (mapping_ != nullptr) {
        ::munmap(mapping_, dataLength_);
        mapping_ = nullptr;
    }
    if (deviceDescriptor_ >= 0) {
        ::close(deviceDescriptor_);
        deviceDescriptor_ = -1;
    }
}

void KivdtFileReader::_openRegular(::luzo::io::LuzoFile& file, bool fileLock, uint32_t lockRetries,
                                   uint32_t lockRetryInterval, int32_t descriptor) {
    file_.reset(descriptor >= 0 ? LuzoRandomAccessFile::createInstanceAdoptingToRead(descriptor)
                                : LuzoRandomAccessFile::createInstanceToRead(file));
    channel_ = file_->getChannel();
    if (!fileLock) {
        return;
    }
    if (channel_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    try {
        // Without retries one lock() call decides; with retries tryLock() is polled instead.
        if (lockRetries == 0) {
            lock_ = channel_->lock(0, LuzoRandomAccessFile::WHOLE_FILE, true);
        } else {
            // Sleeps after a failed attempt, the last one included: 3 retries at an interval of 1
            // take about 3 seconds before giving up. The loop ends as soon as a lock is held.
            for (uint32_t attempt = 0; attempt < lockRetries && lock_ == nullptr; ++attempt) {
                lock_ = channel_->tryLock(0, LuzoRandomAccessFile::WHOLE_FILE, true);
                if (lock_ == nullptr) {
                    std::this_thread::sleep_for(std::chrono::seconds(lockRetryInterval));
                }
            }
        }
    } catch (const LuzoIOException& e) {
        throw KivdException(CLAZZ, __LINE__, &e, 0);
    }
    if (lock_ == nullptr) {
        throw KivdException(CLAZZ, __LINE__, true);
    }
}

// Frees the mapping and the descriptor before throwing, because set-up failures happen inside the
// constructor, where the destructor will not run. A failing device read in _readWithoutIO ends
// here too, and the reader then has no device descriptor left.
void KivdtFileReader::_deviceFailed(int32_t line) {
    _releaseDevice();
    throw KivdException(CLAZZ, line, "Opening a special device of " + devicePath_ + " was failed.", 0);
}

// Ends in one of three states: the descriptor kept open for live reads, a mapping, or a cache
// filled here. In the last two, data_ and dataLength_ describe the bytes to serve and the
// descriptor is closed again.
void KivdtFileReader::_openDevice(bool announce, bool readDevice, bool viaMmap, uint64_t dataLength) {
    deviceDescriptor_ = ::open(devicePath_.c_str(), O_RDONLY | O_CLOEXEC);
    if (deviceDescriptor_ < 0) {
        _deviceFailed(__LINE__);
    }
    if (announce) {
        if (size_ <= 0) {
            endless_ = true;
            _KIV_CLITerminalLog(false,
                                "Reading from a special device of %s. Please make interruption by Ctrl+C or use any "
                                "other way (e.g., TERM signal) to stop.",
                                devicePath_.c_str());
            _LUZOLogInfo(CLAZZ, 0, __LINE__,
                         "Reading from a special device of %s. Please make interruption by Ctrl+C or use any other "
                         "way (e.g., TERM signal) to stop.",
                         devicePath_.c_str());
        } else {
            _KIV_CLITerminalLog(false, "Reading from a special device of %s in a size of %lld bytes.",
                                devicePath_.c_str(), static_cast<long long>(size_));
            _LUZOLogInfo(CLAZZ, 0, __LINE__, "Reading from a special device of %s in a size of %lld bytes.",
                         devicePath_.c_str(), static_cast<long long>(size_));
        }
    }
    // A device of no size has no end, announced or not.
    endless_ = size_ <= 0;
    // dataLength_ stays 0 in this mode, so _readWithoutIO does not cap a read by it.
    if (readDevice) {
        readDevice_ = true;
        return;
    }
    if (viaMmap) {
        // mmap refuses a length of 0, so that case goes to the same failure without the call.
        void* mapped = dataLength == 0 ? MAP_FAILED
                                       : ::mmap(nullptr, dataLength, PROT_READ, MAP_PRIVATE, deviceDescriptor_, 0);
        if (mapped == MAP_FAILED) {
            _deviceFailed(__LINE__);
        }
        mapping_ = mapped;
        dataLength_ = dataLength;
        data_ = static_cast<const uint8_t*>(mapped);
        if (announce) {
            _KIV_CLITerminalLog(false, "Using mmap to read data from a special device of %s (%p, %llu).",
                                devicePath_.c_str(), mapped, static_cast<unsigned long long>(dataLength));
            _LUZOLogInfo(CLAZZ, 0, __LINE__, "Using mmap to read data from a special device of %s (%p, %llu).",
                         devicePath_.c_str(), mapped, static_cast<unsigned long long>(dataLength));
        }
        ::close(deviceDescriptor_);
        // The mapping stays valid without its descriptor. Storing -1 keeps _releaseDevice from
        // closing the same number again, which may by then belong to another open file.
        deviceDescriptor_ = -1;
        return;
    }
    try {
        // At least one byte is allocated, so data_ is not null even for a cache of length 0.
        dataCopy_.reset(new uint8_t[dataLength == 0 ? 1 : dataLength]());
    } catch (const std::bad_alloc& e) {
        _releaseDevice();
        throw lr::LuzoStdException(CLAZZ, __LINE__, e);
    }
    // Filled straight into the cache; the end of data or an error before it is full fails the
    // set-up instead of reading for ever.
    uint64_t filled = 0;
    while (filled < dataLength) {
        const ssize_t got = ::read(deviceDescriptor_, dataCopy_.get() + filled, dataLength - filled);
        // An interrupted read has transferred nothing, so it is simply repeated.
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            _deviceFailed(__LINE__);
        }
        filled += static_cast<uint64_t>(got);
    }
    data_ = dataCopy_.get();
    dataLength_ = dataLength;
    if (announce) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "No application I/O data was loaded (len=%llu).",
                     static_cast<unsigned long long>(dataLength));
        _KIV_CLITerminalLog(false, "Using a size of date as cache in %llu bytes read from a special device of %s.",
                            static_cast<unsigned long long>(dataLength), devicePath_.c_str());
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Using a size of date as cache in %llu bytes read from a special device of %s.",
                     static_cast<unsigned long long>(dataLength), devicePath_.c_str());
    }
    ::close(deviceDescriptor_);
    deviceDescriptor_ = -1;
}

// Returns how many bytes may be transferred now, at most length. What earlier grants left over is
// spent first and bandwidth_ is asked for the rest: with carry_ 300 and length 1000 it is asked
// for 700, and a grant of 500 returns 800. A caller that then transfers less must add the
// difference back to carry_.
uint64_t KivdtFileReader::_acquire(uint64_t length) {
    if (!bandwidth_.isBandwidthManaged()) {
        return length;
    }
    // This also answers a length of 0, which would otherwise ask for 0 bytes and could wait on a
    // grant of 0 without end.
    if (carry_ >= length) {
        carry_ -= length;
        return length;
    }
    // The budget takes a signed 32-bit amount, so a larger shortfall is cut to 2147483647 and the
    // caller gets a shorter grant.
    const uint64_t shortfall = std::min<uint64_t>(length - carry_, 0x7FFFFFFF);
    long long backoff = 0;
    uint64_t granted = 0;
    // A grant of 0 means try again. The first retry follows without a pause, then the pauses run
    // 1, 2, 4 and 8 ms and stay at 16 ms.
    while ((granted = bandwidth_.acquire(static_cast<int32_t>(shortfall))) == 0) {
        std::this_thread::sleep_for(std::chrono::microseconds(backoff));
        backoff = backoff == 0 ? 1000 : std::min<long long>(backoff * 2, 16000);
    }
    const uint64_t total = granted + carry_;
    carry_ = 0;
    // A total above length would let the caller read past the end of its buffer.
    if (total > length) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return total;
}

void KivdtFileReader::_digest(const void* bytes, uint64_t length) {
    if (digestState_ && length != 0) {
        digestState_->update(bytes, static_cast<unsigned long>(length));
    }
}

uint64_t KivdtFileReader::_read(void* bytes, uint64_t length, bool& hole) {
    hole = false;
    if (bytes == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    if (noApplicationIO_) {
        return _readWithoutIO(bytes, length);
    }
    return _readRegular(bytes, length, hole);
}

uint64_t KivdtFileReader::_read(void* bytes, uint64_t length, uint64_t room, bool& hole) {
    hole = false;
    if (bytes == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    if (noApplicationIO_) {
        return _readWithoutIO(bytes, length);
    }
    // Holes and a bandwidth budget size every read themselves; they read as without room.
    if (sparse_ || bandwidth_.isBandwidthManaged() || length == 0 || room < length) {
        return _readRegular(bytes, length, hole);
    }
    return _readAhead(static_cast<unsigned char*>(bytes), length, room);
}

// Asks for one byte past length so that the end of the file shows without another call. In a
// 300-byte file with length 100 and room 200, the first read asks for 101, keeps bytes[100] in
// ahead_ and delivers 100. The second puts the kept byte first and asks for 100 more. The third
// has one byte held, gets 99 of the 100 it asks for, delivers 100 and sets endMet_. Room equal to
// length asks for no extra byte.
uint64_t KivdtFileReader::_readAhead(unsigned char* bytes, uint64_t length, uint64_t room) {
    if (!file_) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    uint64_t delivered = 0;
    // The file pointer is already past the held byte, so it must go out before anything newly
    // read.
    if (aheadHeld_) {
        bytes[0] = ahead_;
        aheadHeld_ = false;
        delivered = 1;
    } else if (endMet_) {
        return 0;
    }
    // A length of 1 is already met by the held byte, and the file is not asked.
    if (delivered < length) {
        const uint64_t ask = std::min(length - delivered + 1, room - delivered);
        size_t got = 0;
        try {
            got = file_->_read(bytes + delivered, static_cast<size_t>(ask));
        } catch (const LuzoIOException& e) {
            throw KivdException(CLAZZ, __LINE__, &e, e.getErrno() == EINVAL ? reason::DIRECT_IO_INVALID : 0);
        }
        // At most one byte beyond the length was asked for, so bytes[length] is that byte. It
        // stays out of delivered and so out of the digest until the read that delivers it;
        // otherwise it would be hashed twice.
        if (got > length - delivered) {
            ahead_ = bytes[length];
            aheadHeld_ = true;
            got = static_cast<size_t>(length - delivered);
        } else if (got < ask) {
            // A regular file reads short only at its end.
            endMet_ = true;
        }
        delivered += got;
    }
    _digest(bytes, delivered);
    return delivered;
}

// Finishes before it returns: the data is in the caller's own buffer, no other buffer is handed
// back, and the buffer length argument is left as it was.
bool KivdtFileReader::_read(void* bytes, uint64_t length, uint64_t& read, void*& buffer, uint64_t&,
                            int64_t& completionOffset) {
    if (bytes == nullptr) {
        _LUZOLogTrace(CLAZZ, 0, __LINE__, "read skipped [null_ptr_exception].");
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    if (noApplicationIO_) {
        read = _readWithoutIO(bytes, length);
    } else {
        const bool sparse = sparse_;
        // This form has no way to report a hole, so holes are read as zeros for this one call. The
        // setting is put back on both ways out; otherwise a failed read would switch hole
        // reporting off for later ones.
        sparse_ = false;
        bool hole = false;
        try {
            read = _readRegular(bytes, length, hole);
        } catch (...) {
            sparse_ = sparse;
            throw;
        }
        sparse_ = sparse;
    }
    buffer = nullptr;
    completionOffset = 0;
    return true;
}

// When a hole is found this returns before _acquire and _digest, with bytes untouched. The
// returned value is then the length of the hole and may exceed the length asked for.
uint64_t KivdtFileReader::_readRegular(void* bytes, uint64_t length, bool& hole) {
    if (!file_) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    if ((aheadHeld_ || endMet_) && length != 0) {
        // What an earlier read with room learned comes first; this one asks no byte more.
        return _readAhead(static_cast<unsigned char*>(bytes), length, length);
    }
    try {
        if (sparse_) {
            const int64_t p = file_->pointer();
            const int64_t end = file_->length();
            // At or past the end there is no hole to look for, and the plain read below answers.
            if (p < end) {
                int64_t data = 0;
                try {
                    // Gives p itself inside data, or the start of the next data when p lies in a
                    // hole. The call also moves the file pointer there, so after a reported hole
                    // the next read begins at the data.
                    data = file_->_lseek(p, SEEK_DATA);
                } catch (const LuzoIOException& e) {
                    // Only ENXIO says that no data follow; any other failure is no hole.
                    if (e.getErrno() != ENXIO) {
                        throw;
                    }
                    hole = true;
                    // The failed SEEK_DATA left the pointer at p. Without this step the next read
                    // would report the same trailing hole again.
                    file_->seek(end);
                    _LUZOLogDebug(CLAZZ, 0, __LINE__, "_read sparse_hole[%lld, %lld]", static_cast<long long>(p),
                                  static_cast<long long>(end));
                    return static_cast<uint64_t>(end - p);
                }
                if (data > p) {
                    hole = true;
                    _LUZOLogDebug(CLAZZ, 0, __LINE__, "_read sparse.hole[%lld, %lld]", static_cast<long long>(p),
                                  static_cast<long long>(data));
                    return static_cast<uint64_t>(data - p);
                }
                const int64_t runEnd = file_->_lseek(p, SEEK_HOLE);
                // SEEK_HOLE has moved the pointer to the end of the data run, so it goes back to p
                // before the read.
                file_->seek(p);
                if (runEnd > p) {
                    // Stops the read at the next hole, which the following call then reports
                    // instead of reading zeros. A run of 4096 bytes cuts a request for 65536 down
                    // to 4096.
                    length = std::min<uint64_t>(length, static_cast<uint64_t>(runEnd - p));
                }
                _LUZOLogDebug(CLAZZ, 0, __LINE__, "_read sparse.data[%lld, %lld]", static_cast<long long>(p),
                              static_cast<long long>(runEnd));
            }
        }
    } catch (const lr::LuzoException& e) {
        throw KivdException(CLAZZ, __LINE__, &e, 0);
    }
    const uint64_t grant = _acquire(length);
    size_t got = 0;
    try {
        got = file_->_read(bytes, static_cast<size_t>(grant));
    } catch (const LuzoIOException& e) {
        throw KivdException(CLAZZ, __LINE__, &e, e.getErrno() == EINVAL ? reason::DIRECT_IO_INVALID : 0);
    }
    // The unused part of a grant is kept for the next _acquire: 1000 granted and 400 read leave
    // 600. Without a managed budget the sum is not looked at.
    carry_ += grant - got;
    _digest(bytes, got);
    return got;
}

// Up to dataLength_ bytes are served per read when it is set, and up to size_ in total unless
// endless_ is set. A copy from data_ begins at its first byte on each call, so position_ counts
// what was served and does not index data_.
uint64_t KivdtFileReader::_readWithoutIO(void* bytes, uint64_t length) {
    // Held across the whole read, so that working out what is left and advancing position_ form
    // one step for seek() and offset() on other threads.
    std::lock_guard<std::mutex> guard(deviceMutex_);
    uint64_t count = length;
    if (dataLength_ != 0 && dataLength_ < count) {
        count = dataLength_;
    }
    if (!endless_) {
        // A size of 0 or less leaves nothing, so a reader that is not endless is then at its end
        // from the start. Comparing before subtracting keeps a seek beyond the size from wrapping
        // round to a huge count.
        const uint64_t left = size_ > 0 && static_cast<uint64_t>(size_) > position_ ? size_ - position_ : 0;
        count = std::min(count, left);
    }
    if (readDevice_) {
        const uint64_t grant = _acquire(count);
        ssize_t got = 0;
        do {
            got = ::read(deviceDescriptor_, bytes, grant);
        } while (got < 0 && errno == EINTR);
        if (got < 0) {
            _deviceFailed(__LINE__);
        }
        count = static_cast<uint64_t>(got);
        carry_ += grant - count;
    } else if (dataLength_ != 0) {
        count = _acquire(count);
        _mt_memcpy(bytes, data_, count);
    }
    // With neither a live device nor data the buffer is left as it was, and this counter is what
    // moves.
    position_ += count;
    _digest(bytes, count);
    return count;
}

void KivdtFileReader::seek(int64_t position) {
    if (noApplicationIO_) {
        std::lock_guard<std::mutex> guard(deviceMutex_);
        // Moves just the counter measured against size_; a negative position counts as 0.
        position_ = position < 0 ? 0 : static_cast<uint64_t>(position);
        return;
    }
    // Both describe the old position. A byte kept over a seek would be delivered at the wrong
    // place, and a kept endMet_ would answer 0 in the middle of the file.
    aheadHeld_ = false;
    endMet_ = false;
    try {
        file_->seek(position);
    } catch (const lr::LuzoException& e) {
        throw KivdException(CLAZZ, __LINE__, &e, 0);
    }
}

// Asks the system at the time of the call, so a file cut short after it was opened is noticed. A
// failing fstat answers false.
bool KivdtFileReader::isShorterThan(uint64_t length) const {
    if (noApplicationIO_ || readDevice_ || !file_ || file_->getFD() == nullptr) {
        return false;
    }
    struct stat status {};
    return ::fstat(file_->getFD()->getDescriptor(), &status) == 0 && S_ISREG(status.st_mode) &&
           static_cast<uint64_t>(status.st_size) < length;
}

// After seek(10) and a read of 5 bytes with room, the file pointer stands at 16 and this answers
// 15.
uint64_t KivdtFileReader::offset() {
    if (noApplicationIO_) {
        std::lock_guard<std::mutex> guard(deviceMutex_);
        return position_;
    }
    try {
        // A byte read ahead is not yet delivered.
        return static_cast<uint64_t>(file_->pointer()) - (aheadHeld_ ? 1 : 0);
    } catch (const lr::LuzoException& e) {
        throw KivdException(CLAZZ, __LINE__, &e, 0);
    }
}

void KivdtFileReader::hash() {
    if (!digestState_) {
        return;
    }
    try {
        digestSize_ = digestState_->hash(digest_, sizeof(digest_));
    } catch (const lr::LuzoException& e) {
        // With a size of 0, getHashPtr() answers null and does not expose a digest that was not
        // completed.
        digestSize_ = 0;
        throw KivdException(CLAZZ, __LINE__, &e, 0);
    }
}

void KivdtFileReader::_close() {
    try {
        if (lock_ != nullptr) {
            // Released while the file is still open, then cleared so that a second call does not
            // release it again.
            lock_->release();
            lock_ = nullptr;
        }
        if (file_) {
            file_->__close();
        }
    } catch (const lr::LuzoException& e) {
        throw KivdException(CLAZZ, __LINE__, &e, 0);
    }
    // Live device reading is the one mode that still holds a descriptor here. A mapping or a cache
    // stays until the reader is destroyed.
    if (readDevice_ && deviceDescriptor_ >= 0) {
        ::close(deviceDescriptor_);
        deviceDescriptor_ = -1;
    }
}

void KivdtFileReader::setupMaxBufferSizeLimit(bool, bool, bool, bool) { limitation_.setFactor(-1); }

// The descriptor remains owned by file_, so a caller must not close it.
int KivdtFileReader::descriptor() const {
    if (!file_ || noApplicationIO_ || file_->getFD() == nullptr) {
        return -1;
    }
    return file_->getFD()->getDescriptor();
}

}  // namespace _kiv::driver::transfer
