#include "transfer/initiator/kivdti_data_chunk_generator.h"

#include <openssl/rand.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "foundation/cutil/luzo_pcopy.h"
#include "foundation/io/io_exceptions.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "foundation/rt/reasons.h"
#include "protocol/session/records/kivd_exception.h"
#include "protocol/session/version/kivp_protocol_version_utility.h"
#include "runtime/kiv_alignment_aware_buffer.h"
#include "runtime/kiv_system.h"
#include "runtime/log/kiv_log.h"
#include "runtime/util/kivu_hash_wrapper.h"
#include "transfer/initiator/kivdti_data_chunk.h"
#include "transfer/initiator/kivdti_file.h"
#include "transfer/initiator/kivdti_manager.h"
#include "transfer/kivdt_file_reader.h"
#include "transfer/kivdt_local_copy.h"
#include "transfer/kivdt_read_failure.h"
#include "transfer/session/kivp_session_initiator.h"
#include "transport/kivt_clock.h"

namespace _kiv::driver::transfer::initiator {

namespace lr = ::luzo::_rt;
using ::_kiv::driver::KivdException;
using ::_kiv::driver::KivdModuleState;
using ::_kiv::driver::transfer::KivdtFileReader;
using ::_kiv::proto::version::KivpProtocolVersionUtility;

namespace {

constexpr uint16_t REASON_FILE_READ_ERROR = ::_kiv::reason::READ_ERROR;
constexpr uint64_t NOIO_RANDOM_SPAN = 1024 * 1024;

void logFailure(const char* clazz, int line, const lr::LuzoException& e) {
    if (KIVLogGetLevel() > 2) {
        _LUZOLogInfo(clazz, 0, line, "%s", e.getMessages().c_str());
    } else {
        _LUZOLogDebug(clazz, 0, line, "%s", e.what());
    }
}

// The module state may only finish from performing.
void performing(KivdModuleState& state) {
    if (state.isWaiting() || state.isPaused()) {
        state.notifyState(KivdModuleState::PERFORMING);
    }
}

}  // namespace

KivdtiDataChunkGenerator::KivdtiDataChunkGenerator() : KivdWorker(MODULE_, CLAZZ, THREAD_NAME_) {}

KivdtiDataChunkGenerator::~KivdtiDataChunkGenerator() {
    // A generator that never ran its thread may still hold its entry.
    if (current_ != nullptr) {
        try {
            current_->closeReader();
        } catch (...) {
        }
        current_->release();
        current_ = nullptr;
    }
}

void KivdtiDataChunkGenerator::setSessionInitiator(::_kiv::driver::transfer::session::KivpSessionInitiator_* adapter) {
    adapter_ = adapter;
}

void KivdtiDataChunkGenerator::setManager(KivdtiManager* manager) {
    manager_ = manager;
    _setManager(manager);
}

void KivdtiDataChunkGenerator::setFileQueueOnAccepted(::_kiv::driver::transfer::KivdtFileQueue* queue,
                                                      ::_kiv::driver::transfer::KivdtModuleState* requesterState) {
    accepted_ = queue;
    requesterState_ = requesterState;
}

KivdtiManager* KivdtiDataChunkGenerator::_manager() const {
    if (manager_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__, "A manager is not bound.");
    }
    return manager_;
}

::_kiv::driver::transfer::session::KivpSessionInitiator_* KivdtiDataChunkGenerator::_adapter() const {
    if (adapter_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__, "A session initiator is not bound.");
    }
    return adapter_;
}

void KivdtiDataChunkGenerator::_throwWhenAborting(int32_t line) const {
    if (_hasAbort()) {
        throw KivdException(CLAZZ, line, true);
    }
}

void KivdtiDataChunkGenerator::setup() {
    KivdtiManager* manager = _manager();
    ::_kiv::driver::transfer::session::KivpSessionInitiator_* adapter = _adapter();
    KivdtiProperties& properties = manager->getProperties();
    const uint32_t initial = static_cast<uint32_t>(properties.getInitialContentBlockSize());
    const uint32_t maximum = static_cast<uint32_t>(properties.getMaximumContentBlockSize());
    {
        std::lock_guard<std::mutex> lock(blockMutex_);
        announce_ = true;
        blockSize_ = initial;
    }
    adapter->requestContentBlockSizeSetup(initial, maximum);

    chunkDigest_.reset(manager->createDataChunkIntegrity(&chunkDigestAlgorithm_));
    if (chunkDigest_) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "setup dchunk_digest_gen created %s, %d",
                      chunkDigest_->getAlgorithm().c_str(), static_cast<int>(chunkDigest_->getHashLength()));
    } else {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "setup no_dchunk_digest_gen");
    }
    fileDigest_.reset(manager->createFileIntegrity(&fileDigestAlgorithm_));
    if (fileDigest_) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "setup file_digest_gen created %s, %d", fileDigest_->getAlgorithm().c_str(),
                      static_cast<int>(fileDigest_->getHashLength()));
    } else {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "setup no_file_digest_gen");
    }

    _generateNoioData();

    if (_mt_setup(properties.getMtMemcpyNumThreads(), properties.getMtMemcpyWaitType(),
                  properties.getMtMemcpyExpirationInNsec(), 1) == 0) {
        memcpyConfigured_ = true;
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "setup mt_memcpy configured (%lu, waitType %d, expirationInNsec %lu).",
                  static_cast<unsigned long>(properties.getMtMemcpyNumThreads()),
                  static_cast<int>(properties.getMtMemcpyWaitType()),
                  static_cast<unsigned long>(properties.getMtMemcpyExpirationInNsec()));

    skipSupplier_ = manager->isSkipSupplier();
    firstFile_ = true;

    const KivdtiManager::SendingQueueCapacities capacities =
        KivdtiManager::sendingQueueCapacities(manager->getDataBufferCapacity());
    queue_.setCapacity(capacities.reader);
    adapter->setDataChunkCapacity(capacities.session);
    manager->setupMaxBufferSizeLimit(&queue_);

    if (manager->pausesTransferModulesAtSetup()) {
        state_.notifyState(KivdModuleState::PERFORMING);
        state_.notifyState(KivdModuleState::PAUSED);
    }
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "Done.");
}

void KivdtiDataChunkGenerator::_generateNoioData() {
    KivdtiManager* manager = _manager();
    KivdtiProperties& properties = manager->getProperties();
    const uint64_t maximum = properties.getMaximumContentBlockSize();
    if (!manager->isNoApplicationIO()) {
        if (properties.isNoApplicationIOUsingSpecialDevices() && properties.getNoApplicationIOTimeToMeasureInSec() != 0) {
            noioLength_ = maximum;
        }
        return;
    }
    if (properties.getNoApplicationIOKeepRead()) {
        return;
    }
    if (properties.isNoApplicationIOUsingSpecialDevices()) {
        if (!properties.isNoApplicationIOReadingDevZero()) {
            noioLength_ = maximum;
        }
        return;
    }
    const uint64_t length = maximum * 2;
    noioData_.reset(new (std::nothrow) unsigned char[length == 0 ? 1 : length]());
    if (!noioData_) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    noioLength_ = maximum;
    const uint64_t span = std::min<uint64_t>(length, NOIO_RANDOM_SPAN);
    if (span % 4 != 0) {
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    if (span != 0 && RAND_bytes(noioData_.get(), static_cast<int>(span)) != 1) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__, "The secure random source failed.");
    }
    for (uint64_t at = span; span != 0 && at < length; at += span) {
        std::memcpy(noioData_.get() + at, noioData_.get(), static_cast<size_t>(std::min(span, length - at)));
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "gen_noio_data done (len=%llu, buf_len=%llu).",
                  static_cast<unsigned long long>(noioLength_), static_cast<unsigned long long>(length));
}

void KivdtiDataChunkGenerator::notifyBlockSize(unsigned int size) {
    std::lock_guard<std::mutex> lock(blockMutex_);
    if (size == blockSize_) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "notify_block_size skipped [same_block_size] (saved=%u, given=%u).",
                      blockSize_, size);
        return;
    }
    if (announce_) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "notify_block_size already_notified (saved=%u, given=%u).", blockSize_, size);
    } else {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "notify_block_size new (saved=%u, given=%u).", blockSize_, size);
    }
    blockSize_ = size;
    announce_ = true;
}

uint32_t KivdtiDataChunkGenerator::getBlockSize() {
    std::lock_guard<std::mutex> lock(blockMutex_);
    return blockSize_;
}

void KivdtiDataChunkGenerator::run() {
    _runBody(CLAZZ);
    try {
        _closeCurrentFile(0, false, false);
    } catch (const lr::LuzoException& e) {
        logFailure(CLAZZ, __LINE__, e);
    }
    if (memcpyConfigured_) {
        _mt_teardown();
        memcpyConfigured_ = false;
    }
}

uint8_t KivdtiDataChunkGenerator::_finish(uint8_t status) {
    if (skipSupplier_) {
        adapter_->flushDataChunks();
        adapter_->noFurtherRequests();
    }
    performing(state_);
    manager_->onModuleFinished(MODULE_, status, state_);
    return status;
}

uint8_t KivdtiDataChunkGenerator::_onAborted() { return _finish(STATUS_ABORTED_); }


void KivdtiDataChunkGenerator::_logSecurityFailure(const lr::LuzoSecurityException& exception) {
    _LUZOLogInfo(CLAZZ, 0, __LINE__, "You have a security error during generating data chunks to transfer. %s",
                 exception.getMessages().c_str());
}

uint8_t KivdtiDataChunkGenerator::_step() {
    const uint8_t status = _perform();
    // Without the supplier, the generator hands its chunks to the adapter itself.
    if (skipSupplier_ && idleFlush_.step(status == STATUS_IDLE_)) {
        _adapter()->flushDataChunks();
    }
    return status;
}

uint8_t KivdtiDataChunkGenerator::_fetchCurrentFile() {
    if (current_ != nullptr) {
        return notStarted_ ? _currentReadingStarted() : STATUS_DONE_;
    }
    if (accepted_ == nullptr || requesterState_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__, "The accepted files are not bound.");
    }
    KivdtFile* polled = accepted_->poll();
    if (polled == nullptr) {
        if (!requesterState_->isFinished()) {
            return STATUS_IDLE_;
        }
        polled = accepted_->poll();
        if (polled == nullptr) {
            return _finish(STATUS_FINISHED_);
        }
    }
    // The accepted queue hands its hold over with the entry.
    current_ = static_cast<KivdtiFile*>(polled);
    notStarted_ = true;
    offset_ = 0;
    KivdtiProperties& properties = manager_->getProperties();
    if (manager_->isNoApplicationIO() && properties.getNoApplicationIOKeepRead() &&
        properties.getNoApplicationIONumberOfFiles() != 0 &&
        static_cast<int64_t>(current_->length()) != properties.getNoApplicationIOFileSize()) {
        static constexpr const char* TEXT =
            "The given size of -n option is different from the actual file size. The application will run in "
            "reading the actual size and might display unexpected progress.";
        std::fprintf(stderr, "%s\n", TEXT);
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "%s", TEXT);
    }
    return _currentReadingStarted();
}

uint8_t KivdtiDataChunkGenerator::_currentReadingStarted() {
    KivdtiFile* file = current_;
    const uint8_t state = file->getState();
    if (state == KivdtiFile::STATE_REJECTED_ || state == KivdtiFile::STATE_ERROR_) {
        return _skipSettled(file);
    }
    if (manager_->getAheadListing()) {
        // Kept as not started while the working map is full; the next step tries again.
        if (!manager_->moveListingToWorking(file->getSequence())) {
            return STATUS_IDLE_;
        }
        if (file->getResumePosition() != 0) {
            manager_->removeFileAmountWorking(file->getResumePosition());
        }
    }
    try {
        file->readingStarted();
    } catch (const KivdException&) {
        return _skipSettled(file);
    }
    notStarted_ = false;
    return STATUS_DONE_;
}

uint8_t KivdtiDataChunkGenerator::_skipSettled(KivdtiFile* file) {
    // Rejected or failed by the peer before its reading began: its result is out already, so the run goes on
    // without it rather than aborting.
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "perform skipped [fentry_settled] (file=%u).", file->getSequence());
    notStarted_ = false;
    current_ = nullptr;
    file->closeReader();
    file->release();
    return STATUS_DONE_;
}

uint8_t KivdtiDataChunkGenerator::_perform() {
    const uint8_t fetched = _fetchCurrentFile();
    if (fetched != STATUS_DONE_ || current_ == nullptr || notStarted_) {
        return fetched;
    }
    KivdtiFile* file = current_;
    try {
        if (file->isToPerformAsDirectory() || file->isToPerformAsLink() || file->isToPerformAsDevice() ||
            file->isToPerformAsSpecial() || file->isDirectoryEnter() || file->isDirectoryExit()) {
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "perform op_by_dchunk created %s, flags[%d, %d, %d, %d]",
                          file->getSpecifier().c_str(), file->isToPerformAsDirectory() ? 1 : 0,
                          file->isToPerformAsLink() ? 1 : 0, file->isDirectoryEnter() ? 1 : 0,
                          file->isDirectoryExit() ? 1 : 0);
            _createAndOfferDataChunk(nullptr, 0, 0, 0, false, nullptr, 0, true, true, nullptr, 0);
            _closeCurrentFile(0, false, false);
            return STATUS_DONE_;
        }
        KivdtiManager* manager = manager_;
        KivdtiProperties& properties = manager->getProperties();
        bool created = false;
        KivdtFileReader* reader = file->getReaderPtr(
            manager->useFileLock(), static_cast<unsigned int>(manager->getFileLockRetries()),
            static_cast<unsigned int>(manager->getFileLockRetryInterval()),
            manager->getLocalFileIOMallocType(static_cast<long long>(file->getActualAmountToSend()), false),
            properties.getFileIOExtensionAsyncLinux(), properties.getFileIOExtensionAsyncMaxEvents(),
            properties.getFileIOExtensionAsyncMaxGetEvents(), properties.getFileIOExtensionAsyncGetEventsTimeout(),
            properties.isSyncExSparse(), properties.getRateLimitationRead(),
            manager->isNoApplicationIO() && !properties.getNoApplicationIOKeepRead(), firstFile_,
            properties.isNoApplicationIOUsingSpecialDevices(), properties.isNoApplicationIOReadingDevZero(),
            properties.isNoApplicationIOReadingDevZeroViaMmap(), noioData_.get(),
            static_cast<unsigned long>(noioLength_), static_cast<unsigned long>(noioOffset_), fileDigest_.get(),
            manager->isResuming() || manager->isSyncExRsyncCompatibleResumeImplied(), &created,
            manager->getDocumentRoots());
        if (created) {
            manager->setupMaxBufferSizeLimit(reader);
            manager->notifyFileReadStarted(file);
            offset_ = reader->offset();
            unread_ = _lendForKernelCopy(file, reader);
        }
        firstFile_ = false;
        if (noioData_ && noioLength_ != 0 && created) {
            noioOffset_ = noioOffset_ + 1 >= noioLength_ ? 0 : noioOffset_ + 1;
        }
        uint64_t passed = 0;
        bool aborted = false;
        while (passed <= PASS_LIMIT_) {
            statistics_.startReadChunk();
            bool finished = false;
            const uint64_t bytes = unread_ ? _offerUnreadChunk(offset_, file->getFileSize(), finished)
                                           : _readDataChunk(reader, offset_, file->getFileSize(), finished);
            statistics_.endReadChunk(bytes);
            offset_ += bytes;
            manager->notifyFileRead(file, bytes);
            if (finished) {
                _closeCurrentFile(0, true, true);
                return STATUS_DONE_;
            }
            file->checkAbortReading(aborted);
            if (aborted) {
                break;
            }
            passed += bytes;
            _throwWhenAborting(__LINE__);
        }
        if (aborted) {
            _closeCurrentFile(0, false, false);
        }
    } catch (const lr::LuzoException& e) {
        _handleFailure(e);
    }
    return STATUS_DONE_;
}

bool KivdtiDataChunkGenerator::_lendForKernelCopy(KivdtiFile* file, KivdtFileReader* reader) {
    KivdtiManager* manager = _manager();
    KivdtLocalCopy* localCopy = manager->getLocalCopy();
    if (localCopy == nullptr || chunkDigest_ || fileDigest_ || offset_ != 0 || file->getResumePosition() != 0) {
        return false;
    }
    KivdtiProperties& properties = manager->getProperties();
    // Whatever needs the bytes themselves, or only some of them, keeps the reading path.
    if (properties.useCompressor() || properties.isSyncExSparse() || properties.isSyncExInplace() ||
        properties.getRateLimitationRead() > 0 || manager->isNoApplicationIO() || manager->isResuming() ||
        manager->isSyncExRsyncCompatibleResumeImplied()) {
        return false;
    }
    const uint64_t size = file->getFileSize();
    if (size < KivdtLocalCopy::SMALLEST_FILE_ || file->getActualAmountToSend() != size) {
        return false;
    }
    return localCopy->lend(file->getSequence(), reader->descriptor());
}

uint64_t KivdtiDataChunkGenerator::_takeReadSize() {
    bool announce = false;
    uint32_t blockSize = 0;
    {
        std::lock_guard<std::mutex> lock(blockMutex_);
        blockSize = blockSize_;
        announce = std::exchange(announce_, false);
    }
    if (announce) {
        _adapter()->requestContentBlockSizeUsing(blockSize);
    }
    if (blockSize == 0) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__, "The content block size is 0.");
    }
    // The optimiser may raise the block size toward its maximum (100 MiB); a chunk read to that size would
    // be a large part of a file in one piece in each queue. One chunk is at most a quarter of a queue's budget.
    return std::min<uint64_t>(blockSize, KivdtiManager::IN_MEMORY_CHUNK_BYTES_ / 4);
}

uint64_t KivdtiDataChunkGenerator::_offerUnreadChunk(uint64_t offset, uint64_t fileSize, bool& finished) {
    // Nothing is read here, so a chunk stands for many blocks: each one costs hand-offs between
    // the modules of both halves whatever its length. A changed block size is still announced
    // where a read would announce it.
    _takeReadSize();
    // The end goes in a closing chunk of its own, as the reading path finds it.
    const uint64_t length =
        offset < fileSize ? std::min<uint64_t>(fileSize - offset, KivdtLocalCopy::CHUNK_LENGTH_) : 0;
    finished = length == 0;
    _createAndOfferDataChunk(nullptr, offset, length, 0, false, nullptr, 0, finished, false, nullptr, 0);
    return length;
}

void* KivdtiDataChunkGenerator::_acquireBuffer(uint64_t capacity, bool cached) {
    statistics_.startMalloc();
    for (;;) {
        bool done = false;
        void* buffer = ::_kiv::_rt::KivSystem::tryToAcquirePayloadBuffer(
            static_cast<size_t>(capacity), &done, CHUNK_MALLOC_TYPE_, 0, cached);
        if (done) {
            if (buffer == nullptr) {
                statistics_.endMalloc(0);
                throw lr::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
            }
            statistics_.endMalloc(capacity);
            return buffer;
        }
        _throwWhenAborting(__LINE__);
        ::_kiv::transport::KivtTimeSource::current().sleep(POOL_WAIT_MICROSECONDS_);
    }
}

uint64_t KivdtiDataChunkGenerator::_readDataChunk(KivdtFileReader* reader, uint64_t offset, uint64_t fileSize,
                                                  bool& finished) {
    const uint64_t readSize = _takeReadSize();
    if (chunkDigest_) {
        chunkDigest_->reset();
    }
    if (offset != 0 && offset >= fileSize && reader->hasMetEnd()) {
        // The last read already met the end: the closing chunk needs no buffer to find it again.
        _createAndOfferDataChunk(nullptr, offset, 0, 0, false, nullptr, 0, true, false, reader, 0);
        finished = true;
        return 0;
    }
    // A cached buffer has the read size as its capacity, so that the cache hands the same buffers out
    // again. A file smaller than one read takes a buffer of its own size instead, and neither it nor
    // the read that looks past its end goes through the cache: many such chunks are in flight at
    // once, the cache would keep all their buffers, and a large file after them would fill each in
    // turn.
    const uint64_t rest = offset < fileSize ? fileSize - offset : 0;
    // A file smaller than one read: its one chunk, or the read that looks past its end.
    const bool small = fileSize < readSize && (offset == 0 || rest == 0);
    const bool cached = !small;
    // An empty file's read, too: its chunk carries no bytes, so no queue counts its buffer, and a
    // tree with many empty files had a whole read's buffer in flight for each.
    const uint64_t capacity =
        small ? std::min<uint64_t>(readSize, (rest + SMALL_FILE_ROOM_) & ~(SMALL_FILE_ROOM_ - 1)) : readSize;
    const uint64_t length = rest != 0 ? std::min<uint64_t>(rest, capacity) : capacity;
    void* buffer = _acquireBuffer(capacity, cached);
    struct Releaser {
        void*& p;
        uint64_t capacity;
        bool cached;
        ~Releaser() {
            if (p != nullptr) {
                ::_kiv::_rt::KivSystem::releasePayloadBuffer(p, CHUNK_MALLOC_TYPE_, static_cast<size_t>(capacity),
                                                             cached);
            }
        }
    } releaser{buffer, capacity, cached};

    uint64_t read = 0;
    bool endOfFile = false;
    bool hole = false;
    uint64_t holeLength = 0;
    while (read < length) {
        bool isHole = false;
        // The buffer's room past the length lets the read that ends the file tell so itself.
        const uint64_t got =
            reader->_read(static_cast<unsigned char*>(buffer) + read, length - read, capacity - read, isHole);
        if (isHole) {
            hole = true;
            holeLength = got;
            break;
        }
        if (got == 0) {
            endOfFile = true;
            break;
        }
        if (chunkDigest_) {
            chunkDigest_->update(static_cast<unsigned char*>(buffer) + read, static_cast<unsigned long>(got));
        }
        read += got;
        _throwWhenAborting(__LINE__);
    }
    if (!hole && read < length && !endOfFile) {
        endOfFile = true;
    }
    if (endOfFile && offset + read < fileSize && reader->isShorterThan(offset + read)) {
        // The file became shorter than what was read of it: the copy would hold bytes the file no
        // longer has, and must not stand as its copy.
        throw KivdException(CLAZZ, __LINE__, "The file became shorter while it was read.", REASON_FILE_READ_ERROR);
    }
    if (endOfFile && read == 0 && offset != 0) {
        _createAndOfferDataChunk(nullptr, offset, 0, 0, false, nullptr, 0, true, false, reader, 0);
        finished = true;
        return 0;
    }

    void* digest = nullptr;
    uint64_t digestLength = 0;
    if (chunkDigest_ && (read != 0 || !hole)) {
        digestLength = chunkDigest_->getHashLength();
        digest = std::malloc(digestLength == 0 ? 1 : digestLength);
        if (digest == nullptr) {
            throw lr::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
        }
        try {
            chunkDigest_->hash(digest, static_cast<unsigned long>(digestLength));
        } catch (const lr::LuzoException& e) {
            std::free(digest);
            throw KivdException(CLAZZ, __LINE__, &e, 0);
        }
    }
    if (read != 0 || !hole) {
        void* taken = std::exchange(buffer, nullptr);
        _createAndOfferDataChunk(taken, offset, read, capacity, cached, digest, digestLength, endOfFile, false, reader,
                                 0);
    }
    uint64_t result = read;
    if (hole) {
        if (holeLength == 0) {
            throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__, "A sparse hole of no length.");
        }
        _createAndOfferDataChunkSparseHole(offset + read, holeLength);
        result += holeLength;
    }
    finished = endOfFile;
    return result;
}

void KivdtiDataChunkGenerator::_createAndOfferDataChunk(void* buffer, uint64_t offset, uint64_t size,
                                                        uint64_t capacity, bool cached, void* digest,
                                                        uint64_t digestLength,
                                                        bool fin, bool operation, KivdtFileReader* reader,
                                                        uint32_t hole) {
    std::unique_ptr<KivdtiDataChunk> chunk(new (std::nothrow) KivdtiDataChunk());
    if (!chunk) {
        if (buffer != nullptr) {
            ::_kiv::_rt::KivSystem::releasePayloadBuffer(buffer, CHUNK_MALLOC_TYPE_, static_cast<size_t>(capacity),
                                                         cached);
        }
        std::free(digest);
        throw lr::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    KivdtiFile* file = current_;
    chunk->setFileSequence(file->getSequence());
    const int expected =
        manager_->getExpectedRemoteFileIOMallocType(static_cast<long long>(file->getActualAmountToSend()));
    chunk->setMallocTypeExpected(expected);
    chunk->setMallocCacheExpected(::_kiv::_rt::KivAlignmentAwareBuffer::isAlignedMemoryAllocation(expected) &&
                                  manager_->getProperties().getFileIOExtensionReuseMemoryAligned());
    chunk->setSpecificAlignment(manager_->getFileIOExtensionRemoteAlignment());
    if (buffer != nullptr) {
        chunk->setData(buffer, offset, size, CHUNK_MALLOC_TYPE_, cached, capacity);
    } else {
        // A length without bytes: the receiving half copies them from the lent descriptor.
        chunk->setData(nullptr, offset, size, 0, false, 0);
    }
    if (hole != 0) {
        chunk->setSparseHoleAndDataOffset(hole, offset);
    }
    chunk->setHash(chunkDigestAlgorithm_, digest, digestLength);
    if (fin) {
        chunk->setFin(offset + size);
        uint32_t blockSize = 0;
        {
            std::lock_guard<std::mutex> lock(blockMutex_);
            blockSize = blockSize_;
        }
        const uint64_t resume = file->getResumePosition();
        if (resume != 0 && file->getFileSize() >= resume && file->getFileSize() - resume < blockSize) {
            chunk->setFlush(true);
        }
        if (reader != nullptr && fileDigest_) {
            reader->hash();
            chunk->setFileHash(fileDigestAlgorithm_, reader->getHashPtr(), reader->getHashSize());
        }
    }
    if (operation) {
        chunk->setOperation();
    }
    const uint64_t dataSize = chunk->getDataSize();
    _offerDataChunk(std::move(chunk));
    statistics_.updateOnDataChunkGenerated(dataSize);
}

void KivdtiDataChunkGenerator::_createAndOfferDataChunkSparseHole(uint64_t offset, uint64_t hole) {
    while (hole != 0) {
        const uint64_t piece = std::min(hole, HOLE_CHUNK_LIMIT_);
        _createAndOfferDataChunk(nullptr, offset, 0, 0, false, nullptr, 0, false, false, nullptr,
                                 static_cast<uint32_t>(piece));
        offset += piece;
        hole -= piece;
    }
}

void KivdtiDataChunkGenerator::_offerDataChunk(std::unique_ptr<KivdtiDataChunk> chunk) {
    const uint64_t size = chunk->getDataSize();
    statistics_.startOfferChunk();
    if (!skipSupplier_) {
        while (!queue_.offer(chunk.get())) {
            queue_.waitForOffer(0);
            _throwWhenAborting(__LINE__);
            if (isStop()) {
                throw lr::LuzoIllegalStateException(CLAZZ, __LINE__, "The generator is told to stop.");
            }
        }
        chunk.release();
        statistics_.endOfferChunk(size);
        return;
    }
    ::_kiv::driver::transfer::session::KivpSessionInitiator_* adapter = _adapter();
    while (!adapter->requestDataChunk(chunk.get())) {
        adapter->waitForRequestDataChunk(2000);
        _throwWhenAborting(__LINE__);
    }
    statistics_.endOfferChunk(size);
    if (chunk->hasFin()) {
        const KivdtiHeldFile file(manager_->holdFile(chunk->getFileSequence(), true));
        if (file != nullptr) {
            manager_->notifyFileSupplyFinished(file.get());
        }
    }
}

void KivdtiDataChunkGenerator::_notifyFileError(KivdtiFile* file, uint16_t reason) {
    // Chunks of the file already sent are still answered after its entry is gone.
    manager_->setSequenceErrorNotifiedOnAccepted(file->getSequence());
    if (KivpProtocolVersionUtility::isSupported(KivpProtocolVersionUtility::FEATURE_THIRD_PHASE_ABORT_ON_TRANSFER_,
                                                manager_->getProtocolVersion())) {
        ::_kiv::driver::transfer::session::KivpSessionInitiator_* adapter = _adapter();
        while (!adapter->requestFileRequestToAbort(file, reason)) {
            adapter->waitForRequestFileRequestToAbort(0);
        }
        // The requester, which flushes the other abort requests, may have ended already.
        adapter->flushFileRequestsToAbort();
    } else {
        _LUZOLogInfo(CLAZZ, 0, __LINE__,
                     "Abort notification to the counter site will not be performed due to KIV protocol version "
                     "compatibility (file=%u, reason=%04X)",
                     file->getSequence(), static_cast<unsigned>(reason));
    }
    manager_->notifyFileError(file, reason, false, false);
}

void KivdtiDataChunkGenerator::_closeCurrentFile(uint16_t reason, bool readFinished, bool notify) {
    KivdtiFile* file = current_;
    if (file == nullptr) {
        return;
    }
    current_ = nullptr;
    const bool started = !notStarted_;
    notStarted_ = false;
    try {
        file->closeReader();
    } catch (const KivdException& e) {
        _LUZOLogWarn(CLAZZ, 0, __LINE__, "Closing the current file was failed in handling an error (file[%u]). %s",
                     file->getSequence(), e.what());
    }
    if (started) {
        file->readingEnded();
    }
    // The hold goes back last, whatever the notification does.
    struct Hold {
        KivdtiFile* file;
        ~Hold() { file->release(); }
    } hold{file};
    if (!notify) {
        return;
    }
    if (reason != 0) {
        _notifyFileError(file, reason);
    } else if (readFinished) {
        manager_->notifyFileReadFinished(file);
    }
}

void KivdtiDataChunkGenerator::_handleFailure(const lr::LuzoException& failure) {
    const uint32_t sequence = current_ != nullptr ? current_->getSequence() : 0;
    const uint16_t reason = readFailureReasonOf(failure);
    if (const auto* driver = dynamic_cast<const KivdException*>(&failure)) {
        if (driver->isThrownByAnotherReason()) {
            _closeCurrentFile(0, false, false);
            throw KivdException(*driver);
        }
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "You have an error during reading data for a chunk of a file (file=%u). %s",
                     sequence, failure.what());
    } else {
        logFailure(CLAZZ, __LINE__, failure);
    }
    if (manager_->isHaltInFailure()) {
        const bool notify = KivpProtocolVersionUtility::isSupported(
            KivpProtocolVersionUtility::FEATURE_UPDATE_FILE_STATE_ON_TRANSFER_HALT_, manager_->getProtocolVersion());
        _closeCurrentFile(reason, false, notify);
        manager_->abort(reason);
    } else {
        _closeCurrentFile(reason, false, true);
    }
}

}  // namespace _kiv::driver::transfer::initiator
