/*
 * Moves chunks, at most one per step, from the generator's queue to the session adapter. _step
 * polls the queue, _perform books the bytes on the file and the manager, and _requestDataChunk
 * blocks until the adapter accepts the chunk. When the queue is empty and the generator's state is
 * finished, the module ends through _finish, the same path an abort takes. The manager, the
 * adapter and the previous stage's queue and state are raw pointers bound from outside, and using
 * the module without a binding it needs raises LuzoIllegalStateException.
 */
#include "transfer/initiator/kivdti_data_chunk_supplier.h"

#include <memory>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "foundation/rt/reasons.h"
#include "protocol/messages/kivp_exception.h"
#include "protocol/session/records/kivd_exception.h"
#include "runtime/log/kiv_log.h"
#include "transfer/initiator/kivdti_data_chunk.h"
#include "transfer/initiator/kivdti_file.h"
#include "transfer/initiator/kivdti_manager.h"
#include "transfer/kivdt_data_chunk.h"
#include "transfer/session/kivp_session_initiator.h"

namespace _kiv::driver::transfer::initiator {

namespace lr = ::luzo::_rt;
using ::_kiv::driver::KivdException;
using ::_kiv::driver::KivdModuleState;

namespace {
constexpr uint16_t REASON_INTERNAL_ERROR = ::_kiv::reason::INTERNAL_ERROR;
}

KivdtiDataChunkSupplier::~KivdtiDataChunkSupplier() = default;

// manager_ serves the calls in this class and _setManager hands the same pointer to the worker
// base, so both have to be set together.
void KivdtiDataChunkSupplier::setManager(KivdtiManager* manager) {
    manager_ = manager;
    _setManager(manager);
}

void KivdtiDataChunkSupplier::setDataChunkQueueOnPrevisouStage(::_kiv::driver::transfer::KivdtDataChunkQueue* queue,
                                                               ::_kiv::driver::transfer::KivdtModuleState* state) {
    previous_ = queue;
    previousState_ = state;
}

KivdtiManager* KivdtiDataChunkSupplier::_manager() const {
    if (manager_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__, "A manager is not bound.");
    }
    return manager_;
}

// PAUSED is reported after PERFORMING, in two notifications; if the manager asks for no pause, the
// state stays untouched.
void KivdtiDataChunkSupplier::setup() {
    if (_manager()->pausesTransferModulesAtSetup()) {
        state_.notifyState(KivdModuleState::PERFORMING);
        state_.notifyState(KivdModuleState::PAUSED);
    }
}

// Shared end of a finished and an aborted run. Both bindings are checked before anything is
// flushed or notified, so a missing one throws with the state unchanged.
uint8_t KivdtiDataChunkSupplier::_finish(uint8_t status) {
    KivdtiManager* manager = _manager();
    if (adapter_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__, "A session initiator is not bound.");
    }
    adapter_->flushDataChunks();
    const bool moduleControl = manager->supportsOperationModuleControl();
    if (moduleControl) {
        // True only for a regular finish; an abort passes false.
        adapter_->shutdownDataChunks(status == STATUS_FINISHED_);
    }
    // A module that ends while waiting or paused is put back to PERFORMING first, so the manager's
    // finish handling does not start from a wait or a pause.
    if (state_.isWaiting() || state_.isPaused()) {
        state_.notifyState(KivdModuleState::PERFORMING);
    }
    manager->onModuleFinished(MODULE_, status, state_);
    // Each call gives the adapter one end signal: shutdownDataChunks above with module control, or
    // this one, after the manager has been told.
    if (!moduleControl) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "finish no_further_requests ...");
        adapter_->noFurtherRequests();
    }
    return status;
}


void KivdtiDataChunkSupplier::_logSecurityFailure(const lr::LuzoSecurityException& exception) {
    _LUZOLogInfo(CLAZZ, 0, __LINE__, "You have a security error during passing data chunks to transport. %s",
                 exception.getMessages().c_str());
}

// Returns STATUS_IDLE_ while the generator still runs but has queued nothing, STATUS_DONE_ after a
// chunk was handled, even if it was dropped or led to an abort, and the status of _finish at the
// end.
uint8_t KivdtiDataChunkSupplier::_step() {
    // Called for its null check alone; the direct uses of manager_ further down rely on it.
    _manager();
    if (previous_ == nullptr || previousState_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__, "The generator's queue is not bound.");
    }
    // Owns the chunk for the whole step. The methods below only borrow it, so the adapter must
    // have taken what it needs by the time its request returns true.
    std::unique_ptr<::_kiv::driver::transfer::KivdtDataChunk> chunk(previous_->poll());
    if (!chunk) {
        if (!previousState_->isFinished()) {
            // idleFlush_ hears of each empty poll here and of each chunk through step(false)
            // below; its answer decides whether the adapter is flushed.
            if (idleFlush_.step(true) && adapter_ != nullptr) {
                adapter_->flushDataChunks();
            }
            return STATUS_IDLE_;
        }
        // The generator may queue its last chunk and finish between the first poll and the state
        // check. Without this second poll that chunk would be lost. It relies on the generator
        // queueing before it reports itself finished.
        chunk.reset(previous_->poll());
        if (!chunk) {
            return _finish(STATUS_FINISHED_);
        }
    }
    idleFlush_.step(false);
    try {
        // The cast is unchecked: the queue is typed for the base chunk, so the generator must put
        // only KivdtiDataChunk objects in it.
        _perform(static_cast<KivdtiDataChunk*>(chunk.get()));
    } catch (const KivdException& e) {
        // Exceptions flagged this way leave the step as they are; the others are logged and start
        // an abort here.
        if (e.isThrownByAnotherReason()) {
            throw;
        }
        if (KIVLogGetLevel() > 2) {
            _LUZOLogInfo(CLAZZ, 0, __LINE__, "%s", e.getMessages().c_str());
        } else {
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "%s", e.what());
        }
        // Frees the chunk before the abort starts instead of at the end of the step.
        chunk.reset();
        manager_->abort(REASON_INTERNAL_ERROR);
    }
    return STATUS_DONE_;
}

void KivdtiDataChunkSupplier::_perform(KivdtiDataChunk* chunk) {
    if (chunk == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    const uint32_t sequence = chunk->getFileSequence();
    // Held: the peer's answer may settle and free the entry while its chunk is counted and sent.
    const KivdtiHeldFile file(manager_->holdFile(sequence, false));
    if (file == nullptr) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "validate_dchunk skipped [fentry_not_found] (file=%u).", sequence);
        return;
    }
    const uint64_t size = chunk->getDataSize();
    // The working amount drops by what the file reports as added, which is not assumed to equal
    // the chunk size. Both are booked before the send.
    const unsigned long long added = file->addAmountSentInFileSize(size);
    manager_->removeFileAmountWorking(added);
    // Without session I/O nothing is sent, but the amounts, the statistics and the fin notice are
    // still handled.
    if (manager_->isNoSessionIO()) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "perform dchunk skipped [no_sessio].");
    } else {
        statistics_.startRequestChunk();
        _requestDataChunk(chunk);
        statistics_.endRequestChunk(size);
    }
    statistics_.updateOnDataChunkSupplied(size);
    if (chunk->hasFin()) {
        // Looked up again because the request above can block for long; if the entry is gone by
        // now, no finish is reported for it.
        const KivdtiHeldFile again(manager_->holdFile(sequence, false));
        if (again != nullptr) {
            manager_->notifyFileSupplyFinished(again.get());
        }
    }
}

void KivdtiDataChunkSupplier::_requestDataChunk(KivdtiDataChunk* chunk) {
    if (chunk == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    if (adapter_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__, "A session initiator is not bound.");
    }
    try {
        // False means the adapter did not accept the chunk, so the same chunk is offered again
        // after a wait. The abort check after each wait is the way out when the adapter keeps
        // refusing.
        while (!adapter_->requestDataChunk(chunk)) {
            adapter_->waitForRequestDataChunk(0);
            if (_hasAbort()) {
                throw KivdException(CLAZZ, __LINE__, true);
            }
        }
    } catch (const ::_kiv::proto::KivpException& e) {
        // Wrapped with its cause because _step handles KivdException only.
        throw KivdException(CLAZZ, __LINE__, &e, 0);
    }
}

}  // namespace _kiv::driver::transfer::initiator
