#pragma once

#include <atomic>

#include "driver/transfer/kivdt_data_chunk.h"
#include "driver/transfer/kivdt_file_map.h"
#include "driver/transfer/responder/kivdtr_statistics.h"

namespace _kiv::driver::transfer::session {
class KivpSessionResponder_;
}

namespace _kiv::driver::transfer::responder {

class KivdtrManager;

// Module 1 of the receiving side. It has no thread: the facade calls it on the session's
// receiving thread with each chunk it built, and it queues the chunk for the data chunk writer.
// A full queue blocks that thread, which throttles the peer.
class KivdtrDataChunkReceiver {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::responder::KivdrDataChunkReceiver";
    static constexpr unsigned char MODULE_NUMBER_ = 1;
    static constexpr uint64_t EXTRA_QUEUE_BYTES_ = 0x10000000;
    static constexpr uint16_t REASON_FILE_NOT_FOUND_ = 0x9005;

    KivdtrDataChunkReceiver();
    KivdtrDataChunkReceiver(const KivdtrDataChunkReceiver&) = delete;
    KivdtrDataChunkReceiver& operator=(const KivdtrDataChunkReceiver&) = delete;
    virtual ~KivdtrDataChunkReceiver();

    void setSessionResponder(::_kiv::driver::transfer::session::KivpSessionResponder_* adapter);
    void setManager(KivdtrManager* manager);
    void setup();

    // Takes the chunk; a null chunk raises LuzoNullPointerException. While the queue is full it
    // waits, and raises KivdException (thrown by another reason) once the operation aborts.
    void notifyDataChunk(::_kiv::driver::transfer::KivdtDataChunk* chunk);
    // The peer sends no more chunks; only the first call counts.
    void notifyFin();

    ::_kiv::driver::transfer::KivdtDataChunkQueue& getDataChunkQueue() { return queue_; }
    ::_kiv::driver::transfer::KivdtModuleState& getState() { return state_; }
    void query(KivdtrDataChunkReceiverStatistics& out) const { statistics_.query(out); }

private:
    void _check(int32_t line) const;

    ::_kiv::driver::transfer::KivdtModuleState state_;
    ::_kiv::driver::transfer::KivdtDataChunkQueue queue_;
    KivdtrDataChunkReceiverStatistics statistics_;
    std::atomic<bool> finNotified_ {false};
    KivdtrManager* manager_ = nullptr;
    ::_kiv::driver::transfer::session::KivpSessionResponder_* adapter_ = nullptr;
};

}  // namespace _kiv::driver::transfer::responder
