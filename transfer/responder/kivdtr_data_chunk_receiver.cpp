/*
 * Hands received file data from the calling thread to the data chunk writer through a bounded
 * queue. notifyDataChunk looks up the file entry by the chunk's sequence, answers the peer itself
 * if there is none, and otherwise queues the chunk; notifyFin then closes the module. The manager
 * and the session responder must both be set before setup and before either notification, or an
 * illegal state is raised.
 */
#include "transfer/responder/kivdtr_data_chunk_receiver.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "driver/kivd_runner.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/messages/struct/body/kivp_struct_data_chunk.h"
#include "protocol/session/records/kivd_exception.h"
#include "runtime/kiv_alignment_aware_buffer.h"
#include "runtime/log/kiv_log.h"
#include "transfer/responder/kivdtr_file.h"
#include "transfer/responder/kivdtr_manager.h"
#include "transfer/session/kivp_session_responder.h"

namespace _kiv::driver::transfer::responder {

namespace lr = ::luzo::_rt;
using ::_kiv::driver::KivdModuleState;

void KivdtrDataChunk::Free::operator()(void* p) const { std::free(p); }

void KivdtrDataChunk::ReleaseReceiveBlock::operator()(void* p) const {
    // Zero means that no capacity was given, so the block is treated as plain heap memory.
    if (capacity == 0) {
        std::free(p);
    } else {
        ::_kiv::proto::msg::_struct::body::KivpStructDataChunk::releaseReceiveBlock(p, capacity);
    }
}

KivdtrDataChunk::~KivdtrDataChunk() = default;

void KivdtrDataChunk::setBuffer(void* messageBuffer, void* data, uint64_t offset, uint64_t size,
                                uint8_t digestAlgorithm, const void* digest, uint64_t digestLength,
                                size_t messageCapacity) {
    // reset frees the previous block with the capacity still stored in the deleter, so the new
    // capacity may be set only afterwards.
    messageBuffer_.reset(messageBuffer);
    messageBuffer_.get_deleter().capacity = messageBuffer != nullptr ? messageCapacity : 0;
    _setData(data, offset, size, false, false, 0, false, 0);
    _setHash(digestAlgorithm, digest, digestLength);
}

void KivdtrDataChunk::setBuffers(void* data, uint64_t offset, uint64_t size, int mallocType, bool mallocCache,
                                 uint64_t alignedCapacity, uint8_t digestAlgorithm, void* digest,
                                 uint64_t digestLength) {
    // Checked before anything is taken over: when this throws, the caller still owns both the data
    // and the digest.
    if (::_kiv::_rt::KivAlignmentAwareBuffer::isAlignedMemoryAllocation(mallocType) && data != nullptr &&
        alignedCapacity == 0) {
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    digestBuffer_.reset(digest);
    _setHash(digestAlgorithm, digest, digestLength);
    // The data buffer goes back to the runtime's payload memory, so aligned buffers are reused.
    _setData(data, offset, size, true, true, mallocType, mallocCache, alignedCapacity);
}

void* KivdtrDataChunk::detachDataBuffer() { return _takeData(); }

KivdtrDataChunkReceiver::KivdtrDataChunkReceiver() { state_.notifyState(KivdModuleState::PERFORMING); }

KivdtrDataChunkReceiver::~KivdtrDataChunkReceiver() = default;

void KivdtrDataChunkReceiver::setSessionResponder(::_kiv::driver::transfer::session::KivpSessionResponder_* adapter) {
    adapter_ = adapter;
}

void KivdtrDataChunkReceiver::setManager(KivdtrManager* manager) { manager_ = manager; }

// The line comes from the caller, so the exception points at the method that was called too early.
void KivdtrDataChunkReceiver::_check(int32_t line) const {
    if (manager_ == nullptr || adapter_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, line);
    }
}

void KivdtrDataChunkReceiver::setup() {
    _check(__LINE__);
    queue_.setCapacity(
        KivdtrManager::receivingQueueCapacity(manager_->getDataBufferCapacity(), manager_->isLoopback()));
    manager_->setupMaxBufferSizeLimit(&queue_);
    if (manager_->pausesTransferModulesAtSetup()) {
        state_.notifyState(KivdModuleState::PAUSED);
    }
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "Done.");
}

void KivdtrDataChunkReceiver::notifyDataChunk(::_kiv::driver::transfer::KivdtDataChunk* chunk) {
    if (chunk == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    // Owned before the first check that can throw, so the chunk is freed on each way out until the
    // queue has it.
    std::unique_ptr<::_kiv::driver::transfer::KivdtDataChunk> owned(chunk);
    _check(__LINE__);
    statistics_.startNotifyChunk();
    // These values are copied now because the writer may use up and delete the chunk as soon as it
    // is queued.
    const uint32_t sequence = chunk->getFileSequence();
    const bool fin = chunk->hasFin();
    const uint64_t size = chunk->getDataSize();
    const uint64_t finFileSize = chunk->getFinFileSize();

    KivdtrFile* file = manager_->queryFile(sequence);
    if (file == nullptr) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "A file bound to a file sequence was not found (%u).", sequence);
        // The peer gets its answer for the unknown sequence here, since the chunk does not reach
        // the writer.
        adapter_->respondFileToWriteFinished(sequence, REASON_FILE_NOT_FOUND_, 0, nullptr, nullptr);
        statistics_.endNotifyChunk(0);
        return;
    }
    // The writer may end and drop the entry as soon as the chunk is queued; the hold keeps it
    // alive for the steps below.
    file->retain();
    struct Hold {
        KivdtrFile* file;
        ~Hold() { file->release(); }
    } hold {file};
    // The size is set before the writer can see the fin chunk, which finalises the file with it.
    if (fin) {
        file->setFileSize(finFileSize);
    }
    // A refused offer leaves the chunk with this method. After each wait the abort is checked, as
    // a writer that has stopped would no longer make room; the exception then frees the chunk
    // through its owner.
    while (!queue_.offer(chunk)) {
        queue_.waitForOffer(0);
        if (::_kiv::driver::KivdRunner::hasAbort(manager_)) {
            throw KivdException(CLAZZ, __LINE__, true);
        }
    }
    // Given up only after the offer succeeded, as the queue owns the chunk from then on.
    owned.release();
    manager_->updateNumberOfPayloadBytes(static_cast<unsigned int>(size));
    statistics_.updateOnDataChunkReceived(size);
    if (fin) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "notify_dchunk fin_notified (%u, %llu, %s).", sequence,
                      static_cast<unsigned long long>(finFileSize), file->getPath().c_str());
        manager_->notifyFileFinReceived(file);
    }
    statistics_.endNotifyChunk(size);
}

void KivdtrDataChunkReceiver::notifyFin() {
    _check(__LINE__);
    // The exchange tests and sets the flag in one step, so of two simultaneous calls only one goes
    // on.
    if (finNotified_.exchange(true)) {
        return;
    }
    if (!manager_->finishModule(MODULE_NUMBER_, KivdtrManager::MODULE_FINISHED_NORMALLY_, state_)) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "notify_fin no_further_requests ...");
        manager_->notifyModuleFinished();
    }
    // The writer makes the matching call with false when it finishes.
    manager_->pauseOnFinalWriting(true);
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "Done.");
}

}  // namespace _kiv::driver::transfer::responder
