#pragma once

#include <cstdint>

#include "driver/kivd_worker.h"
#include "transfer/initiator/kivdti_idle_bundle_flush.h"
#include "transfer/initiator/kivdti_statistics.h"
#include "transfer/kivdt_file_map.h"

namespace _kiv::driver::transfer {
class KivdtDataChunkQueue;
}

namespace _kiv::driver::transfer::session {
class KivpSessionInitiator_;
}

namespace _kiv::driver::transfer::initiator {

class KivdtiDataChunk;
class KivdtiManager;

// Module 2 of the sending side: passes the generator's chunks, in queue order, to the session
// adapter's data-chunk queue, counts each chunk's bytes as sent for its file and tells the manager
// when a file's last chunk went out. Chunks of entries that are gone (settled by the peer while
// being read) are dropped.
class KivdtiDataChunkSupplier : public ::_kiv::driver::KivdWorker {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::initiator::KivdiDataChunkSupplier";
    static constexpr const char* THREAD_NAME_ = "_kiv::driver::initiator::KivdiDataChunkSupplier_thread";
    static constexpr uint8_t MODULE_ = 2;

    KivdtiDataChunkSupplier() : KivdWorker(MODULE_, CLAZZ, THREAD_NAME_) {}
    ~KivdtiDataChunkSupplier() override;

    void setSessionInitiator(::_kiv::driver::transfer::session::KivpSessionInitiator_* adapter) { adapter_ = adapter; }
    // Also binds the runner.
    void setManager(KivdtiManager* manager);
    void setDataChunkQueueOnPrevisouStage(::_kiv::driver::transfer::KivdtDataChunkQueue* queue,
                                          ::_kiv::driver::transfer::KivdtModuleState* generatorState);
    // LuzoIllegalStateException without a manager.
    void setup();

    ::_kiv::driver::transfer::KivdtModuleState* getState() { return &state_; }
    void query(KivdtiDataChunkSupplierStatistics& out) const { statistics_.query(out); }

protected:
    ::_kiv::driver::KivdModuleState& _moduleState() override { return state_; }
    uint8_t _step() override;
    uint8_t _onAborted() override { return _finish(STATUS_ABORTED_); }
    void _logSecurityFailure(const ::luzo::_rt::LuzoSecurityException& exception) override;

private:
    KivdtiManager* _manager() const;
    uint8_t _finish(uint8_t status);
    void _perform(KivdtiDataChunk* chunk);
    void _requestDataChunk(KivdtiDataChunk* chunk);

    ::_kiv::driver::transfer::session::KivpSessionInitiator_* adapter_ = nullptr;
    KivdtiManager* manager_ = nullptr;
    ::_kiv::driver::transfer::KivdtDataChunkQueue* previous_ = nullptr;
    ::_kiv::driver::transfer::KivdtModuleState* previousState_ = nullptr;
    ::_kiv::driver::transfer::KivdtModuleState state_;
    KivdtiDataChunkSupplierStatistics statistics_;
    // An idle step is one that found no chunk to hand over.
    KivdtiIdleBundleFlush idleFlush_;
};

}  // namespace _kiv::driver::transfer::initiator
