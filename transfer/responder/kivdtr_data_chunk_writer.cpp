/*
 * Takes chunks from the receiver's queue on a worker thread, checks their digests, writes them
 * through each entry's file writer and answers the peer. _step polls one chunk, _perform validates
 * it and _writeChunk writes it; after a failure the entry is held as skipping, so its later chunks
 * are dropped. For files that arrive as one data chunk and an empty fin chunk, notifications,
 * answers and placing can run as jobs on stage_, and _syncStage waits for these wherever order
 * matters. Failures and faults of those jobs come back through stageFailures_ and stageFault_
 * under stageMutex_, with stageNews_ as the signal.
 */
#include "transfer/responder/kivdtr_data_chunk_writer.h"

#include <errno.h>
#include <sys/statvfs.h>

#include <cstring>
#include <limits>

#include "crypto/luzo_mac.h"
#include "foundation/io/io_exceptions.h"
#include "foundation/io/luzo_file_attributes.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "foundation/rt/failure_detail.h"
#include "protocol/session/records/kivd_exception.h"
#include "protocol/session/version/kivp_protocol_version_utility.h"
#include "runtime/kiv_alignment_aware_buffer.h"
#include "runtime/log/kiv_log.h"
#include "runtime/util/kivu_hash_wrapper.h"
#include "transfer/kivdt_local_copy.h"
#include "transfer/responder/kivdtr_file.h"
#include "transfer/responder/kivdtr_manager.h"
#include "transfer/responder/kivdtr_properties.h"
#include "transfer/session/kivd_transfer_file_analysis_info.h"
#include "transfer/session/kivp_session_responder.h"

namespace _kiv::driver::transfer::responder {

namespace lr = ::luzo::_rt;
namespace lio = ::luzo::io;
using ::_kiv::driver::KivdModuleState;
using ::_kiv::driver::transfer::KivdtDataChunk;
using ::_kiv::driver::transfer::KivdtLocalCopy;
using ::_kiv::driver::transfer::session::KivdTransferFileAnalysisInfo;

namespace {

// Limits for progress acknowledgements: the longer the last one lies back, the fewer bytes are
// needed for the next, and past the long wait none are needed. Times are in microseconds.
constexpr long long ACK_SHORT_WAIT_US = 64000;
constexpr uint64_t ACK_SHORT_WAIT_BYTES = 0x100000;
constexpr long long ACK_MIDDLE_WAIT_US = 128000;
constexpr uint64_t ACK_MIDDLE_WAIT_BYTES = 0x80000;
constexpr long long ACK_LONG_WAIT_US = 256000;

// The entry stays valid while the writer works on it, whoever else ends it meanwhile.
class EntryHold {
public:
    explicit EntryHold(KivdtrFile* file) : file_(file) { file_->retain(); }
    // A copy would release the same hold twice.
    EntryHold(const EntryHold&) = delete;
    EntryHold& operator=(const EntryHold&) = delete;
    ~EntryHold() { file_->release(); }

private:
    KivdtrFile* file_;
};

}  // namespace

KivdtrDataChunkWriter::KivdtrDataChunkWriter() : KivdWorker(MODULE_NUMBER_, CLAZZ, THREAD_NAME_) {}

KivdtrDataChunkWriter::~KivdtrDataChunkWriter() {
    // The thread works on this class's members, and those are destroyed before the base class's
    // destructor runs, so it has to be stopped and joined here.
    stop();
    join();
    // The thread's end removed it from the maps; here only this module's hold goes, which is
    // sound whether or not the manager is still there.
    if (skippingFile_ != nullptr) {
        skippingFile_->release();
        skippingFile_ = nullptr;
    }
}

void KivdtrDataChunkWriter::setSessionResponder(::_kiv::driver::transfer::session::KivpSessionResponder_* adapter) {
    adapter_ = adapter;
}

void KivdtrDataChunkWriter::setManager(KivdtrManager* manager) {
    manager_ = manager;
    _setManager(manager);
}

void KivdtrDataChunkWriter::setDataChunkQueueOnPreviousStage(::_kiv::driver::transfer::KivdtDataChunkQueue* queue,
                                                             ::_kiv::driver::transfer::KivdtModuleState* state) {
    previousQueue_ = queue;
    previousState_ = state;
}

// Gives the manager only when the session responder is set too, so callers may use both afterwards
// without a check of their own.
KivdtrManager& KivdtrDataChunkWriter::_manager(int32_t line) const {
    if (manager_ == nullptr || adapter_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, line);
    }
    return *manager_;
}

void KivdtrDataChunkWriter::setup() {
    KivdtrManager& manager = _manager(__LINE__);
    // Either digest may stay null when no integrity is configured: without chunkDigest_ chunks
    // pass unchecked, and without fileDigest_ the comparison at the fin chunk is left out.
    chunkDigest_.reset(manager.createDataChunkIntegrity(&chunkDigestAlgorithm_));
    fileDigest_.reset(manager.createFileIntegrity(&fileDigestAlgorithm_));
    if (chunkDigest_) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "setup dchunk_digest created %s, %d", chunkDigest_->getAlgorithm().c_str(),
                      static_cast<int>(chunkDigest_->getHashLength()));
    } else {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "setup no_dchunk_digest");
    }
    // Progress acknowledgements need both the property and a protocol version that knows them;
    // otherwise only the start and the end of a file are answered.
    ackNotify_ = manager.getProperties().isNotifyAckSeq() &&
                 ::_kiv::proto::version::KivpProtocolVersionUtility::isSupported(
                     ::_kiv::proto::version::KivpProtocolVersionUtility::FEATURE_NOTIFY_ACK_ON_TRANSFER_,
                     manager.getProtocolVersion());
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "setup notify_ack %d", ackNotify_ ? 1 : 0);
    if (ackNotify_) {
        // Gives the first interval a starting point; elapsed time and bytes are measured from here
        // until the first acknowledgement.
        _markAcknowledged(0);
    }
    if (manager.pausesTransferModulesAtSetup()) {
        state_.notifyState(KivdModuleState::PAUSED);
    }
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "Done.");
}

void KivdtrDataChunkWriter::run() {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "run ...");
    staging_ = false;
    if (_canStage()) {
        try {
            // A stage that cannot start is not an error: staging_ stays false and every step runs
            // on this thread, in the same order.
            stage_.start();
            staging_ = true;
        } catch (const std::exception& e) {
            _LUZOLogInfo(CLAZZ, 0, __LINE__, "Placing files on the writer's own thread only (%s).", e.what());
        }
    }
    KivdWorker::run();
    // The end drained the stage; after a fault its last jobs run here.
    stage_.stop();
    staging_ = false;
    try {
        // _syncStage does nothing once staging_ is false, so the last failures are collected
        // directly. A kept fault is rethrown by this call and only logged, as no step is left that
        // it could end.
        _collectStage();
    } catch (const lr::LuzoException& e) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "%s", e.getMessages().c_str());
    } catch (const std::exception& e) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "%s", e.what());
    } catch (...) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "The stage ended by a fault of no known kind.");
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "run remove_skippig_file [on_finished].");
    try {
        if (skippingFile_ != nullptr) {
            _removeSkippingFile();
        }
        // With reuse switched on, aligned buffers of the kind used last may still be cached and
        // are flushed at the end.
        if (manager_ != nullptr && ::_kiv::_rt::KivAlignmentAwareBuffer::isAlignedMemoryAllocation(mallocType_) &&
            manager_->getProperties().getFileIOExtensionReuseMemoryAligned()) {
            ::_kiv::_rt::KivAlignmentAwareBufferCache::s_flush(mallocType_);
        }
    } catch (const lr::LuzoException& e) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "%s", e.getMessages().c_str());
    }
    // Comes last and outside the try block, so the end is announced even when the clean-up raised
    // one of the exceptions caught above.
    notifyFinished();
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "run done.");
}

void KivdtrDataChunkWriter::_logSecurityFailure(const lr::LuzoSecurityException& exception) {
    _LUZOLogInfo(CLAZZ, 0, __LINE__, "You have a security error during writing chunk data to a file. %s",
                 exception.getMessages().c_str());
}

uint8_t KivdtrDataChunkWriter::_onAborted() { return _finish(STATUS_ABORTED_); }

uint8_t KivdtrDataChunkWriter::_finish(uint8_t status) {
    KivdtrManager& manager = _manager(__LINE__);
    // Jobs still on the stage have to be done before the module is declared finished. This call
    // also rethrows a fault the stage has kept.
    _syncStage();
    _restoreAsidesOfDirectoriesLeftOpen();
    // A paused module cannot be marked finished directly.
    if (state_.isPaused()) {
        state_.notifyState(KivdModuleState::PERFORMING);
    }
    if (!manager.finishModule(MODULE_NUMBER_, status, state_)) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "finish no_further_requests ...");
        manager.notifyModuleFinished();
    }
    // The counterpart of the receiver's call with true in notifyFin.
    manager.pauseOnFinalWriting(false);
    return status;
}

uint8_t KivdtrDataChunkWriter::_step() {
    KivdtrManager& manager = _manager(__LINE__);
    if (previousQueue_ == nullptr || previousState_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    KivdtDataChunk* polled = previousQueue_->poll();
    if (polled == nullptr) {
        if (!previousState_->isFinished()) {
            return _idling();
        }
        // The receiver may have queued its last chunk between the empty poll and the look at its
        // state. Nothing follows once it is finished, so only a second empty poll proves that the
        // queue is used up.
        polled = previousQueue_->poll();
        if (polled == nullptr) {
            return _finish(STATUS_FINISHED_);
        }
    }
    std::unique_ptr<KivdtDataChunk> chunk(polled);
    // The flag spares the mutex for each chunk. Failures are collected before this chunk is looked
    // at, so a chunk of a file that failed on the stage already finds it marked as skipping.
    if (stageNews_.load(std::memory_order_acquire)) {
        _collectStage();
    }
    statistics_.startQueryFile();
    KivdtrFile* file = manager.queryFile(chunk->getFileSequence());
    statistics_.endQueryFile();
    // The receiver answers unknown sequences before queueing, so an entry missing here went away
    // while its chunk was waiting. The chunk is dropped without an answer.
    if (file == nullptr) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "perform dchunk skipped [fentry_not_found] (file=%u).",
                      chunk->getFileSequence());
        return STATUS_DONE_;
    }
    EntryHold hold(file);
    // Remembers the file last worked on, so that _idling can push its asynchronous writes along
    // while the queue is empty.
    idlingSequence_ = file->getSequence();
    _perform(file, chunk.get());
    return STATUS_DONE_;
}

// Runs when the queue is empty but more may come. It has work only with asynchronous I/O switched
// on and a regular file that already has a writer; otherwise it reports idle at once.
uint8_t KivdtrDataChunkWriter::_idling() {
    KivdtrManager& manager = _manager(__LINE__);
    if (!manager.getProperties().getFileIOExtensionAsyncLinux() || idlingSequence_ == 0) {
        return STATUS_IDLE_;
    }
    KivdtrFile* file = manager.queryFile(idlingSequence_);
    if (file == nullptr || !file->isToPerformAsRegularFile() || file->getWriter() == nullptr) {
        return STATUS_IDLE_;
    }
    EntryHold hold(file);
    try {
        bool created = false;
        KivdtrFileWriter* writer = _writerOf(file, &created);
        // The entry was just seen to have a writer, so a new one at this point would mean a file
        // opened without any chunk for it.
        if (created) {
            throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
        }
        writer->idlingAsyncLinux();
    } catch (const KivdException& e) {
        // This mark says that the operation itself is ending, as in the receiver's abort, so the
        // exception must pass on and not be booked as a failure of this file.
        if (e.isThrownByAnotherReason()) {
            throw;
        }
        statistics_.endWriteChunk(0);
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "You have an error during writing a data chunk for a file (file=%u). %s",
                     file->getSequence(), e.getMessages().c_str());
        // Cleared so that the next idle round does not try the failed file again.
        idlingSequence_ = 0;
        _handleError(file->getSequence(), reasonOfWriteFailure(e), file);
        return STATUS_DONE_;
    }
    return STATUS_IDLE_;
}

void KivdtrDataChunkWriter::_perform(KivdtrFile* file, KivdtDataChunk* chunk) {
    if (file == nullptr || chunk == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    // Skipping is tested before the digest: a chunk of a file that has already failed must not
    // bring the peer a second answer.
    if (!_validateFile(file)) {
        return;
    }
    if (!_validateChunkAndRespondError(file, chunk)) {
        return;
    }
    statistics_.startWriteChunk();
    // Only a KivdException of the file itself is turned into an answer here; any other exception
    // leaves the step.
    try {
        _writeChunk(file, chunk);
    } catch (const KivdException& e) {
        if (e.isThrownByAnotherReason()) {
            throw;
        }
        statistics_.endWriteChunk(0);
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "You have an error during writing a data chunk for a file (file=%u). %s",
                     file->getSequence(), e.getMessages().c_str());
        idlingSequence_ = 0;
        _handleError(file->getSequence(), reasonOfWriteFailure(e), file);
    }
}

// Tells whether the chunk's file may be worked on. If file 5 failed, further chunks of 5 return
// false; the first chunk of file 6 lets go of entry 5 and returns true. A skipping sequence of 0
// means that no file is being skipped.
bool KivdtrDataChunkWriter::_validateFile(KivdtrFile* file) {
    if (skippingSequence_ == 0) {
        return true;
    }
    if (file->getSequence() == skippingSequence_) {
        idlingSequence_ = 0;
        return false;
    }
    _LUZOLogInfo(CLAZZ, 0, __LINE__, "Removing skipping file since going to the next one.");
    _removeSkippingFile();
    return true;
}

void KivdtrDataChunkWriter::_removeSkippingFile() {
    if (skippingFile_ == nullptr) {
        skippingSequence_ = 0;
        return;
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "remove_skipping_file (file=%u, seq=%u) ...", skippingSequence_,
                  skippingFile_->getSequence());
    // Both fields are copied and cleared first, so the entry no longer counts as skipping when its
    // holds are given back.
    KivdtrFile* file = skippingFile_;
    const uint32_t sequence = skippingSequence_;
    skippingFile_ = nullptr;
    skippingSequence_ = 0;
    // The maps kept their hold while the entry was skipping; an abort of the entry may have given
    // it back already, and then the maps no longer have it.
    KivdtrFile* inMaps = manager_->removeFile(sequence);
    if (inMaps == file) {
        inMaps->release();
    }
    // This is the hold that _holdAsSkipping took, separate from that of the maps.
    file->release();
}

bool KivdtrDataChunkWriter::_validateChunkAndRespondError(KivdtrFile* file, KivdtDataChunk* chunk) {
    // Directories, links, devices and special entries are not checked here, and neither is a fin
    // chunk without data, since there are no bytes to hash.
    if (!chunkDigest_ || file->isToPerformAsDirectory() || file->isToPerformAsLink() ||
        file->isToPerformAsDevice() || file->isToPerformAsSpecial() ||
        (chunk->hasFin() && chunk->getDataSize() == 0)) {
        return true;
    }
    bool verified = false;
    // With a chunk digest configured, a chunk that brings none counts as a mismatch and is not let
    // through.
    if (chunk->getHashPtr() == nullptr || chunk->getHashSize() == 0) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Digest not found in chunk (offset=%llu, length=%llu, fin=%d).",
                     static_cast<unsigned long long>(chunk->getDataOffset()),
                     static_cast<unsigned long long>(chunk->getDataSize()), chunk->hasFin() ? 1 : 0);
    } else if (chunk->getHashAlgorithm() != chunkDigestAlgorithm_) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Digest algorithm dose not match : %u != %u",
                     static_cast<unsigned>(chunk->getHashAlgorithm()), static_cast<unsigned>(chunkDigestAlgorithm_));
    } else {
        unsigned long length = 0;
        std::memset(chunkDigestValue_, 0, sizeof(chunkDigestValue_));
        try {
            // One digest object serves all chunks, so what an earlier one left in it has to be
            // cleared first.
            chunkDigest_->reset();
            chunkDigest_->update(chunk->getDataPtr(), static_cast<unsigned long>(chunk->getDataSize()));
            length = chunkDigest_->hash(chunkDigestValue_, sizeof(chunkDigestValue_));
        } catch (const lr::LuzoException& e) {
            // _perform calls this method outside its try block, so a failing digest computation
            // ends the step instead of failing only this file.
            throw KivdException(CLAZZ, __LINE__, &e, static_cast<uint16_t>(0));
        }
        if (length != chunkDigest_->getHashLength()) {
            _LUZOLogInfo(CLAZZ, 0, __LINE__, "Digest length dose not match : %u != %u", static_cast<unsigned>(length),
                         static_cast<unsigned>(chunkDigest_->getHashLength()));
        } else if (!::luzo::crypto::LuzoMac::isEqual(chunkDigestValue_, length, chunk->getHashPtr(),
                                                       static_cast<size_t>(chunk->getHashSize()))) {
            _LUZOLogInfo(CLAZZ, 0, __LINE__, "Digest dose not match (%u, %llu:%zu).", file->getSequence(),
                         static_cast<unsigned long long>(chunk->getDataOffset()),
                         static_cast<size_t>(chunk->getDataSize()));
        } else {
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "validate_dchunk_and_respond_error digest verified (%u, %llu:%u).",
                          file->getSequence(), static_cast<unsigned long long>(chunk->getDataOffset()),
                          static_cast<unsigned>(chunk->getDataSize()));
            verified = true;
        }
    }
    // A missing digest, another algorithm, a wrong length and a wrong value differ only in their
    // log line; the peer gets the same reason for all of them.
    if (!verified) {
        idlingSequence_ = 0;
        _handleError(file->getSequence(), REASON_DIGEST_MISMATCH_, file);
    }
    return verified;
}

void KivdtrDataChunkWriter::_moveToWorking(KivdtrFile* file) {
    KivdtrManager& manager = _manager(__LINE__);
    if (!manager.getAheadListing()) {
        return;
    }
    try {
        // False fails the file, whereas an illegal state is taken as a sign that the entry was
        // moved before and is ignored.
        if (!manager.moveListingToWorking(file->getSequence())) {
            throw KivdException(CLAZZ, __LINE__, static_cast<uint16_t>(0));
        }
    } catch (const lr::LuzoIllegalStateException&) {
        // Already moved by an earlier step.
    }
}

// Returns the entry's writer, making it on the first call with the settings gathered here. The
// caller learns through created whether this call made it, and so whether the start of the file
// still has to be told.
KivdtrFileWriter* KivdtrDataChunkWriter::_writerOf(KivdtrFile* file, bool* created) {
    KivdtrManager& manager = _manager(__LINE__);
    const KivdtrProperties& properties = manager.getProperties();
    KivdtrFileWriterSettings settings;
    settings.useFileLock = manager.useFileLock();
    settings.lockRetries = static_cast<uint32_t>(manager.getFileLockRetries());
    settings.lockRetryIntervalSeconds = static_cast<uint32_t>(manager.getFileLockRetryInterval());
    // The setting's 0 (its default) means no limit; the writer's pacing takes -1 for that.
    settings.rateLimitWrite = properties.getRateLimitationWrite() > 0 ? properties.getRateLimitationWrite() : -1;
    settings.atomicLikeSaving = manager.useAtomicLikeSaving();
    settings.prefix = manager.getAtomicLikeSavingPrefix();
    settings.suffix = manager.getAtomicLikeSavingSuffix();
    settings.randomPrefixLength = static_cast<uint16_t>(manager.getAtomicLikeSavingRandomPrefixLength());
    settings.randomSuffixLength = static_cast<uint16_t>(manager.getAtomicLikeSavingRandomSuffixLength());
    settings.temporaryDirectory = manager.getAtomicLikeSavingTemporaryDirectory();
    settings.rsyncCompatible = manager.isSyncExRsyncCompatible();
    settings.partialDirectory = manager.getAtomicLikeSavingPartialDirectory();
    settings.atomicLikeSavingThreshold = manager.getAtomicLikeSavingThreshold();
    settings.keepOnAbort = manager.getAtomicLikeSavingKeepOnAbort();
    settings.keepOnPartialDirectory = manager.getAtomicLikeSavingKeepOnPartialDirectory();
    settings.rejectOverwriteRequest = manager.isAtomicLikeSavingRejectOverwriteRequest();
    settings.overwriteTemporaryFile = manager.isAtomicLikeSavingOverwriteTemporaryFile();
    settings.effectiveAccessValidation = manager.isAtomicLikeSavingEffectiveAccessValidation();
    // The copy replaces a file by renaming over it: only its directory must be writable.
    settings.skipWritabilityCheck = manager.isSyncExRsyncCompatible();
    settings.sparse = properties.isSyncExSparse();
    // Writing is left out only when application I/O is off and neither special devices nor the
    // keep-write option ask for it. With any of these the other way round, the writer does its
    // I/O.
    settings.noIO = manager.isNoApplicationIO() && !properties.isNoApplicationIOUsingSpecialDevices() &&
                    !properties.getNoApplicationIOKeepWrite();
    settings.tree = manager.getTree().get();
    settings.destination = manager.getDestination();
    settings.time = &manager.getTimeServices();
    settings.leftovers = &manager.getTemporaryLeftovers();
    settings.unnamedFiles = &manager.getUnnamedFiles();
    *created = file->getWriter() == nullptr;
    // This was looked up before getWriterPtr, after which the entry has a writer in either case.
    if (*created) {
        // As for the other kinds of entry: what the file had before is kept to judge its new mode by.
        file->onBeforePerformingOperation(manager.isSyncExRsyncCompatible());
    }
    KivdtrFileWriter* writer = file->getWriterPtr(&manager.getDirectoryModifier(), settings, manager,
                                                  fileDigest_.get(), settings.noIO, nullptr);
    if (writer == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    return writer;
}

void KivdtrDataChunkWriter::_writeChunk(KivdtrFile* file, KivdtDataChunk* chunk) {
    KivdtrManager& manager = _manager(__LINE__);
    const uint32_t sequence = file->getSequence();
    // Decided before the writer is made, because a first chunk qualifies only while its entry has
    // none.
    bool staged = _stagesFirstChunk(file, chunk) || _stagesLastChunk(file, chunk);
    if (!staged) {
        // This chunk is handled on the writer's own thread, so the jobs of earlier chunks must be
        // done first or their notifications and answers would come after its own.
        _syncStage();
    }
    // Collects what a staged chunk has to tell, to be run later as one job.
    StagedStep step;
    step.file = file;
    step.sequence = sequence;
    // Such a chunk stands for an operation on the entry and carries no file data to write, so no
    // file writer is made for it here.
    if (chunk->hasOperation()) {
        idlingSequence_ = 0;
        _moveToWorking(file);
        _performOperation(file);
        statistics_.endWriteChunk(0);
        return;
    }
    bool created = false;
    KivdtrFileWriter* writer = _writerOf(file, &created);
    if (created) {
        manager.setupMaxBufferSizeLimit(writer);
        _moveToWorking(file);
        if (staged && !file->isAtomicLikeSavingInForce()) {
            // Written under its own name: nothing of it runs ahead of the files before it.
            _syncStage();
            staged = false;
        }
        if (staged) {
            step.notifyStarted = true;
            // Marks the file whose first chunk went to the stage, so that its fin chunk may follow
            // the same way.
            stagedSequence_ = sequence;
        } else {
            manager.notifyFileWriteStarted(file);
            // The bytes kept from an earlier attempt are reported as written, so the count starts
            // where the transfer resumes. A staged file has no resume position and needs no such
            // step.
            if (file->getResumePosition() != 0) {
                manager.notifyFileWritten(file, file->getResumePosition());
            }
        }
    }
    const uint64_t offset = chunk->getDataOffset();
    // Consecutive chunks find the writer already in place. A seek is needed when the offset
    // differs, as with a first chunk that starts at a resume position.
    if (static_cast<int64_t>(offset) != writer->_offset()) {
        writer->_seek(static_cast<long long>(offset));
    }
    const uint64_t size = chunk->getDataSize();
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "write(%s):%p, %zu, %llu, %lld", file->getPath().c_str(), chunk->getDataPtr(),
                   static_cast<size_t>(size), static_cast<unsigned long long>(offset),
                   static_cast<long long>(writer->_offset()));
    // The buffer kind is looked at once per file, at its first byte. When files change from
    // aligned buffers to a kind that is not aligned or not cached, the cached ones are flushed, as
    // they would not be reused.
    if (offset == 0) {
        const int previous = mallocType_;
        mallocType_ = chunk->getDataPtrMallocType();
        if ((!::_kiv::_rt::KivAlignmentAwareBuffer::isAlignedMemoryAllocation(mallocType_) ||
             !chunk->getDataPtrMallocCache()) &&
            ::_kiv::_rt::KivAlignmentAwareBuffer::isAlignedMemoryAllocation(previous) &&
            manager.getProperties().getFileIOExtensionReuseMemoryAligned()) {
            ::_kiv::_rt::KivAlignmentAwareBufferCache::s_flush(previous);
        }
    }
    // A hole counts only in a chunk without data: size 0 and hole 65536 extend the file by 65536
    // bytes that were not sent. A chunk with neither writes nothing.
    const uint32_t hole = chunk->getSparseHole();
    if (size != 0) {
        const size_t aligned = chunk->getDataPtrMallocType() > 0 ? static_cast<size_t>(chunk->getDataSizeAligned()) : 0;
        try {
            if (chunk->getDataPtr() == nullptr) {
                // A local copy's chunk without bytes: they come from the source file's lent descriptor.
                KivdtLocalCopy* localCopy = manager.getLocalCopy();
                // Without a local copy, or without a descriptor lent for this sequence, there is
                // no source for the bytes and the file fails.
                const int source = localCopy != nullptr ? localCopy->descriptor(sequence) : -1;
                if (source < 0) {
                    throw KivdException(CLAZZ, __LINE__, "A data chunk came without its data.", 0);
                }
                writer->_copyFrom(source, offset, static_cast<size_t>(size), file->getFileSize());
            } else {
                writer->_write(chunk->getDataPtr(), static_cast<size_t>(size), aligned,
                               chunk->getDataPtrMallocCache());
            }
        } catch (...) {
            // The start is told before the failure is, as it would have been without the stage.
            if (staged) {
                _postStaged(step, std::string());
            }
            throw;
        }
        // The entry's own count is raised on this thread at once; for a staged chunk only the
        // manager's notification waits for the job.
        file->notifyWritten(size);
        if (staged) {
            step.written = size;
        } else {
            manager.notifyFileWritten(file, size);
        }
        manager.removeFileAmount(file->addAmountReceivedInFileSize(size));
    } else if (hole != 0) {
        writer->_writeHole(static_cast<long long>(hole));
        file->notifyWritten(hole);
        // Told directly even while staging is on, because neither stage check accepts a chunk with
        // a hole.
        manager.notifyFileWritten(file, hole);
    }
    statistics_.updateOnDataChunkWritten(size);
    // The position after this chunk, which the peer is told. Offset 4096 with 4096 bytes gives
    // 8192; offset 8192 with no data and a hole of 65536 gives 73728.
    const uint64_t position = size == 0 && hole != 0 ? offset + hole : offset + size;

    if (chunk->hasFin()) {
        idlingSequence_ = 0;
        if (KivdtLocalCopy* localCopy = manager.getLocalCopy()) {
            // Nothing more is read from the source after the fin chunk, so the lent descriptor
            // goes back before the digest is judged and on a mismatch too.
            localCopy->giveBack(sequence);
        }
        if (fileDigest_ && writer->hasHash()) {
            writer->hash();
            // The algorithm is compared first, since values of different algorithms say nothing
            // about the content.
            if (chunk->getFileHashAlgorithm() != fileDigestAlgorithm_) {
                _LUZOLogInfo(CLAZZ, 0, __LINE__, "File hash algorithm is different (%u != %u).",
                             static_cast<unsigned>(chunk->getFileHashAlgorithm()),
                             static_cast<unsigned>(fileDigestAlgorithm_));
                _handleError(sequence, REASON_DIGEST_MISMATCH_, file);
                statistics_.endWriteChunk(0);
                return;
            }
            if (!writer->hashEquals(chunk->getFileHashPtr(), static_cast<size_t>(chunk->getFileHashSize()))) {
                _LUZOLogInfo(CLAZZ, 0, __LINE__, "File hash is different.");
                // The error handling's answer is the file's one answer; a second would reach the
                // peer for an entry it has already settled.
                _handleError(sequence, REASON_DIGEST_MISMATCH_, file);
                statistics_.endWriteChunk(0);
                return;
            }
        }
        file->setAcknowledgeSequence(position);
        if (staged) {
            step.place = true;
            step.position = position;
            stagedSequence_ = 0;
            // The path is handed over so that the stage can report it as held until the file is
            // placed; a later file of the same name then waits for it.
            _postStaged(step, file->getPath());
            if (ackNotify_) {
                _markAcknowledged(position);
            }
            statistics_.endWriteChunk(size);
            return;
        }
        _place(file, sequence, position);
        if (ackNotify_) {
            _markAcknowledged(position);
        }
    } else {
        file->setAcknowledgeSequence(position);
        // The first chunk is answered in any case, which tells the peer that writing has started.
        // Later chunks are answered only when acknowledgements are on and one is due.
        if (offset == 0 || (ackNotify_ && _needToNotifyAck(position))) {
            if (staged) {
                step.respondStarted = true;
                step.position = position;
            } else {
                _respondStartedUntilTaken(sequence, position);
            }
            if (ackNotify_) {
                _markAcknowledged(position);
            }
        }
        if (staged) {
            _postStaged(step, std::string());
        }
    }
    statistics_.endWriteChunk(size);
}

// Completes a file: the writer is finalised, attributes are set, the writer is closed, and only
// then are the notification and the answer sent. An exception from an earlier step leaves before
// success is reported to the peer.
void KivdtrDataChunkWriter::_place(KivdtrFile* file, uint32_t sequence, uint64_t position) {
    KivdtrManager& manager = *manager_;
    file->finalizeWriter();
    manager.modifyFileAttributes(file);
    file->closeWriter(manager.getDestination(), manager);
    manager.keepTimesOfExitedDirectory(*file);
    lio::LuzoFileAttributes attributes;
    KivdTransferFileAnalysisInfo analysis;
    manager.notifyFileWriteFinished(file, 0, &attributes, &analysis, true);
    // Empty attributes and an empty analysis are passed as null. Both are locals of this method,
    // which stays here until the answer is taken or the operation aborts.
    _respondUntilTaken(sequence, 0, position, attributes.empty() ? nullptr : &attributes,
                       analysis.empty() ? nullptr : &analysis);
}

bool KivdtrDataChunkWriter::_canStage() const {
    // Without its partners the writer does not stage; the illegal state is then raised by the
    // first step.
    if (manager_ == nullptr || adapter_ == nullptr) {
        return false;
    }
    const KivdtrManager& manager = *manager_;
    // A failure must stop the run before the next file's answer, and the idle-time writes of
    // asynchronous I/O touch the file last written: both keep everything on this thread.
    return manager.useAtomicLikeSaving() && !manager.isHaltInFailure() && !manager.isNoApplicationIO() &&
           !manager.getProperties().getFileIOExtensionAsyncLinux();
}

// Accepts the data chunk that opens a regular file, provided that it does not end the file as
// well. A 10-byte file sent as bytes 0 to 9 and then an empty fin chunk qualifies; one sent in a
// single fin chunk does not.
bool KivdtrDataChunkWriter::_stagesFirstChunk(KivdtrFile* file, KivdtDataChunk* chunk) const {
    // A file of the same name still to be placed is waited for: this one must see it there.
    // The same name held also keeps the entry's writer from being read while the stage closes it.
    return staging_ && !chunk->hasOperation() && !chunk->hasFin() && chunk->getDataOffset() == 0 &&
           chunk->getSparseHole() == 0 && !stage_.holds(file->getPath()) && file->getWriter() == nullptr &&
           file->isToPerformAsRegularFile() && file->getResumePosition() == 0 && !file->putsExistingAside();
}

// Accepts the empty fin chunk of a file whose first chunk was staged. If a second data chunk came
// in between, _syncStage has reset stagedSequence_ to 0 and the file ends on the writer's own
// thread.
bool KivdtrDataChunkWriter::_stagesLastChunk(KivdtrFile* file, KivdtDataChunk* chunk) const {
    return staging_ && stagedSequence_ == file->getSequence() && !chunk->hasOperation() && chunk->hasFin() &&
           chunk->getDataSize() == 0 && chunk->getSparseHole() == 0 && file->getWriter() != nullptr &&
           file->isAtomicLikeSavingInForce();
}

void KivdtrDataChunkWriter::_postStaged(const StagedStep& step, const std::string& placedPath) {
    // The job has its own hold, because the caller's ends with the step. _runStaged gives it back,
    // or the handler below does when the job could not be posted.
    step.file->retain();
    try {
        // The step is captured by value, as the caller's is a local that may be gone when the job
        // runs.
        stage_.post([this, step] { _runStaged(step); }, placedPath);
    } catch (...) {
        step.file->release();
        throw;
    }
}

void KivdtrDataChunkWriter::_runStaged(const StagedStep& step) {
    KivdtrFile* file = step.file;
    // After a fault nothing more is done; a failed file's later steps are dropped as its chunks
    // would be.
    if (!stageBroken_.load(std::memory_order_acquire) && file->getState() != KivdtrFile::STATE_ERROR_) {
        KivdtrManager& manager = *manager_;
        try {
            // The parts run in the same order as without the stage: started, bytes written, answer
            // to the start, placing.
            if (step.notifyStarted) {
                manager.notifyFileWriteStarted(file);
            }
            if (step.written != 0) {
                manager.notifyFileWritten(file, step.written);
            }
            if (step.respondStarted) {
                _respondStartedUntilTaken(step.sequence, step.position);
            }
            if (step.place) {
                _place(file, step.sequence, step.position);
            }
        } catch (const KivdException& e) {
            if (e.isThrownByAnotherReason()) {
                _keepStageFault(std::current_exception());
            } else {
                _failStaged(file, step.sequence, e);
            }
        } catch (...) {
            _keepStageFault(std::current_exception());
        }
    }
    // Reached in every case, since nothing gets past the handlers above; it gives back the hold
    // taken in _postStaged.
    file->release();
}

// Runs within a stage job: it answers the peer and notifies the manager at once, but leaves the
// skipping fields to the writer's thread, which picks the failure up in _collectStage. Halting on
// failure needs no case here, because _canStage rules it out.
void KivdtrDataChunkWriter::_failStaged(KivdtrFile* file, uint32_t sequence, const KivdException& failure) {
    _LUZOLogInfo(CLAZZ, 0, __LINE__, "You have an error during writing a data chunk for a file (file=%u). %s",
                 sequence, failure.getMessages().c_str());
    try {
        const uint16_t reason = reasonOfWriteFailure(failure);
        noteCauseOfWriteFailure(reason, sequence, file->getPath());
        _respondWriteFinished(sequence, reason, 0, nullptr, nullptr);
        manager_->notifyFileError(file, reason, true);
        // Keeps the entry alive between this job and the collection of its failure, where the hold
        // is given back.
        file->retain();
        std::lock_guard<std::mutex> lock(stageMutex_);
        try {
            stageFailures_.push_back(StagedFailure {file, sequence});
        } catch (...) {
            file->release();
            throw;
        }
        stageNews_.store(true, std::memory_order_release);
    } catch (...) {
        _keepStageFault(std::current_exception());
    }
}

void KivdtrDataChunkWriter::_keepStageFault(std::exception_ptr fault) {
    // Set first, so that jobs which follow do nothing but release their entries. Only the first
    // fault is kept, as that is the one to be rethrown.
    stageBroken_.store(true, std::memory_order_release);
    std::lock_guard<std::mutex> lock(stageMutex_);
    if (!stageFault_) {
        stageFault_ = fault;
    }
    stageNews_.store(true, std::memory_order_release);
}

// Waits until the posted jobs are done and then takes over their failures, so it can throw a fault
// kept by the stage. Clearing stagedSequence_ means that no file is half way through the stage
// afterwards.
void KivdtrDataChunkWriter::_syncStage() {
    if (!staging_) {
        return;
    }
    stage_.drain();
    stagedSequence_ = 0;
    _collectStage();
}

void KivdtrDataChunkWriter::_collectStage() {
    std::vector<StagedFailure> failures;
    std::exception_ptr fault;
    {
        // The lists are emptied and the flag is lowered under one lock, so a failure added later
        // raises the flag again and is not lost. The entries are dealt with after the lock is
        // given back.
        std::lock_guard<std::mutex> lock(stageMutex_);
        failures.swap(stageFailures_);
        fault = stageFault_;
        stageFault_ = nullptr;
        stageNews_.store(false, std::memory_order_release);
    }
    // As the writer's own failures: the entry is held as skipping until a chunk of another file.
    for (const StagedFailure& failure : failures) {
        if (idlingSequence_ == failure.sequence) {
            idlingSequence_ = 0;
        }
        _holdAsSkipping(failure.file, failure.sequence);
        // The hold taken when the stage kept the failure.
        failure.file->release();
    }
    // Rethrown only after the failures, so that the holds on their entries have already been given
    // back.
    if (fault) {
        std::rethrow_exception(fault);
    }
}

void KivdtrDataChunkWriter::_handleError(uint32_t sequence, uint16_t reason, KivdtrFile* file) {
    KivdtrManager& manager = _manager(__LINE__);
    noteCauseOfWriteFailure(reason, sequence, file->getPath());
    // The answers of files before this one go out first, so the peer sees the failure in its
    // proper place.
    _syncStage();
    _respondWriteFinished(sequence, reason, 0, nullptr, nullptr);
    // When a failure halts the run, the whole operation is aborted with this reason and the entry
    // is not held as skipping, as there is no next file to go on with.
    if (manager.isHaltInFailure()) {
        manager.notifyFileError(file, reason, false);
        manager.abort(reason);
        return;
    }
    manager.notifyFileError(file, reason, true);
    _holdAsSkipping(file, sequence);
    // The file's further chunks are skipped: a descriptor lent for it is not needed any more, and
    // a full disk failing file after file would otherwise hold one open for each until the end.
    if (KivdtLocalCopy* localCopy = manager.getLocalCopy()) {
        localCopy->giveBack(sequence);
    }
}

// At most one entry is skipping at a time, so a different one is let go first. A second failure of
// the same file changes nothing and takes no further hold.
void KivdtrDataChunkWriter::_holdAsSkipping(KivdtrFile* file, uint32_t sequence) {
    if (skippingFile_ != nullptr && skippingFile_ != file) {
        _removeSkippingFile();
    }
    if (skippingFile_ == nullptr) {
        file->retain();
        skippingFile_ = file;
        skippingSequence_ = sequence;
    }
}

// Both limits of a pair must be exceeded, not just met. After 100 ms, 2 MiB are due but 600 KiB
// are not; after 150 ms the 600 KiB are due as well; after 300 ms an acknowledgement is due even
// without new bytes.
bool KivdtrDataChunkWriter::isAcknowledgementDue(long long elapsed, uint64_t bytes) {
    return (elapsed > ACK_SHORT_WAIT_US && bytes > ACK_SHORT_WAIT_BYTES) ||
           (elapsed > ACK_MIDDLE_WAIT_US && bytes > ACK_MIDDLE_WAIT_BYTES) || elapsed > ACK_LONG_WAIT_US;
}

long long KivdtrDataChunkWriter::_nowMicroseconds() const {
    const struct timespec now = _manager(__LINE__).getTimeServices().now();
    // Seconds and nanoseconds are joined in one count of microseconds: 1.5 s gives 1500000.
    return static_cast<long long>(now.tv_sec) * 1000000LL + now.tv_nsec / 1000;
}

bool KivdtrDataChunkWriter::_needToNotifyAck(uint64_t position) {
    const long long elapsed = _nowMicroseconds() - lastAckMicroseconds_;
    // A new file starts again at a low position. If the last acknowledgement was at 5 MiB and this
    // one is at 1 MiB, the count is 0 instead of a wrapped huge number, and only the long wait can
    // make it due.
    const uint64_t bytes = position > lastAckPosition_ ? position - lastAckPosition_ : 0;
    return isAcknowledgementDue(elapsed, bytes);
}

void KivdtrDataChunkWriter::_markAcknowledged(uint64_t position) {
    lastAckMicroseconds_ = _nowMicroseconds();
    lastAckPosition_ = position;
}

void KivdtrDataChunkWriter::noteCauseOfWriteFailure(uint16_t reason, uint32_t sequence, const std::string& path) {
    // EPERM and EROFS come as one reason; a read-only file system is told apart where it is.
    if (reason != REASON_NOT_PERMITTED_ || path.empty()) {
        return;
    }
    const std::string::size_type slash = path.find_last_of('/');
    // The directory is asked because the file itself may not exist. "a.txt" gives ".", "/a.txt"
    // gives "/", and "/dst/x/a.txt" gives "/dst/x".
    const std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    struct statvfs status {};
    if (::statvfs(directory.c_str(), &status) == 0 && (status.f_flag & ST_RDONLY) != 0) {
        ::_kiv::reason::noteFileCause(sequence, std::strerror(EROFS));
    }
}

// Finds the reason the peer is told by walking the chain of causes twice. The first pass passes
// over KivdException and looks for a concrete cause, so a wrapper around an ENOSPC error yields
// the no-space reason even if it has one of its own.
uint16_t KivdtrDataChunkWriter::reasonOfWriteFailure(const lr::LuzoException& failure) {
    for (const lr::LuzoException* link = &failure; link != nullptr;
         link = link->hasCause() ? &link->getCause() : nullptr) {
        if (dynamic_cast<const KivdException*>(link) != nullptr) {
            continue;
        }
        if (dynamic_cast<const lr::LuzoSecurityException*>(link) != nullptr) {
            return REASON_PERMISSION_DENIED_;
        }
        if (dynamic_cast<const lr::LuzoUnpermittedOperationException*>(link) != nullptr) {
            return REASON_NOT_PERMITTED_;
        }
        if (const auto* io = dynamic_cast<const lio::LuzoIOException*>(link)) {
            switch (io->getErrno()) {
            case ENOSPC:
                return REASON_NO_SPACE_;
            case EDQUOT:
                return REASON_QUOTA_EXCEEDED_;
            case EFBIG:
                return REASON_FILE_TOO_LARGE_;
            case EPERM:
                return REASON_NOT_PERMITTED_;
            // An errno without a reason of its own does not end the search; deeper causes are
            // still looked at.
            default:
                break;
            }
        }
    }
    // The second pass takes the first driver exception with a reason other than 0, which stands
    // for none given. Only when that fails too is the general reason used.
    for (const lr::LuzoException* link = &failure; link != nullptr;
         link = link->hasCause() ? &link->getCause() : nullptr) {
        if (const auto* driver = dynamic_cast<const KivdException*>(link)) {
            if (driver->getReason() != 0) {
                return driver->getReason();
            }
        }
    }
    return REASON_CANNOT_WRITE_;
}

bool KivdtrDataChunkWriter::_respondWriteStarted(uint32_t sequence, uint16_t reason, uint64_t position) {
    return adapter_->respondFileToWriteStarted(sequence, reason, position);
}

bool KivdtrDataChunkWriter::_respondWriteFinished(uint32_t sequence, uint16_t reason, uint64_t position,
                                                  lio::LuzoFileAttributes* attributes,
                                                  KivdTransferFileAnalysisInfo* analysis) {
    return adapter_->respondFileToWriteFinished(sequence, reason, position, attributes, analysis);
}

// Repeats the answer until the session takes it, waiting between attempts. It gives up and returns
// false once the operation aborts, as the answer might then never be taken.
bool KivdtrDataChunkWriter::_respondUntilTaken(uint32_t sequence, uint16_t reason, uint64_t position,
                                               lio::LuzoFileAttributes* attributes,
                                               KivdTransferFileAnalysisInfo* analysis) {
    while (!_respondWriteFinished(sequence, reason, position, attributes, analysis)) {
        if (_hasAbort()) {
            return false;
        }
        adapter_->waitForRespond(0);
    }
    return true;
}

// The same loop for the answer to a started or progressing file; its reason is 0, since failures
// go out as finished answers.
bool KivdtrDataChunkWriter::_respondStartedUntilTaken(uint32_t sequence, uint64_t position) {
    while (!_respondWriteStarted(sequence, 0, position)) {
        if (_hasAbort()) {
            return false;
        }
        adapter_->waitForRespond(0);
    }
    return true;
}

}  // namespace _kiv::driver::transfer::responder
