#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

#include "driver/kivd_worker.h"
#include "driver/transfer/initiator/kivdti_statistics.h"
#include "driver/transfer/kivdt_file_digest.h"
#include "driver/transfer/kivdt_file_map.h"

namespace _kiv::driver::transfer {
class KivdtFileReader;
}

namespace _kiv::driver::transfer::initiator {

class KivdtiFile;
class KivdtiManager;

// Module 3 of the sending side: digests a source file when the peer asked for one, the whole file
// for a strict comparison or the part before the resume position for a resume with an integrity
// check, and stores the digest on the entry for its confirm request.
//
// The file requester hands entries over with offerFile and takes them back, digest stored, with
// pollDigestedFile. The module ends once the requester's module has finished and nothing is left
// in its care.
class KivdtiFileDigestCalculator : public ::_kiv::driver::KivdWorker {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::initiator::KivdtiFileDigestCalculator";
    static constexpr const char* THREAD_NAME_ = "_kiv::driver::transfer::initiator::KivdtiFileDigestCalculator_thread";
    static constexpr unsigned char MODULE_NUMBER_ = 3;
    static constexpr size_t DEFAULT_QUEUE_CAPACITY_ = 10000;

    KivdtiFileDigestCalculator();
    ~KivdtiFileDigestCalculator() override;

    // Bindings, before setup. The requester's state is the module whose end ends this one.
    void setManager(KivdtiManager* manager);
    void setFileRequesterState(const ::_kiv::driver::KivdModuleState* state) { requesterState_ = state; }
    ::_kiv::driver::transfer::KivdtModuleState& getState() { return state_; }

    // LuzoIllegalStateException without a manager.
    void setup();
    void notifyBlockSize(unsigned int size) { contentBlockSize_ = size; }
    void query(KivdtiFileDigestCalculatorStatistics& out) const { statistics_.query(out); }

    // The requester's side; any thread. An accepted entry gets a hold of this module's, which
    // travels back with the entry: the caller of pollDigestedFile owns it then and releases it.
    // False while the queue holds its capacity; a null entry raises LuzoNullPointerException.
    bool offerFile(KivdtiFile* file);
    // One wait for room (0: 16000 microseconds) while the queue is full.
    void waitForOffer(unsigned int microseconds);
    // The oldest entry whose digest is stored, or null.
    KivdtiFile* pollDigestedFile();
    // True while an offered entry was not taken back.
    bool hasFiles();
    void setCapacity(size_t capacity);

    void run() override;

protected:
    ::_kiv::driver::KivdModuleState& _moduleState() override { return state_; }
    uint8_t _step() override;
    uint8_t _onAborted() override;
    void _logSecurityFailure(const ::luzo::_rt::LuzoSecurityException& exception) override;

private:
    void _calculate(KivdtiFile& file);
    // Opens the entry's reader from the start of the file.
    ::_kiv::driver::transfer::KivdtFileReader& _open(KivdtiFile& file, int mallocType);
    KivdtiFile* _next();
    void _finished(KivdtiFile* file);
    KivdtiManager* _checkManager(int32_t line) const;
    void _destruct();

    KivdtiManager* manager_ = nullptr;
    const ::_kiv::driver::KivdModuleState* requesterState_ = nullptr;
    ::_kiv::driver::transfer::KivdtModuleState state_;
    ::_kiv::driver::transfer::KivdtFileDigestState digest_ {CLAZZ};
    // Set by the session's receiving thread.
    std::atomic<unsigned int> contentBlockSize_ {0};
    bool teardownCopy_ = false;

    std::mutex mutex_;
    std::condition_variable cond_;
    std::deque<KivdtiFile*> waiting_;
    std::deque<KivdtiFile*> digested_;
    KivdtiFile* current_ = nullptr;
    size_t capacity_ = DEFAULT_QUEUE_CAPACITY_;

    KivdtiFileDigestCalculatorStatistics statistics_;
};

}  // namespace _kiv::driver::transfer::initiator
