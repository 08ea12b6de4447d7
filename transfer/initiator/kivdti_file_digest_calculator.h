#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "driver/kivd_worker.h"
#include "transfer/initiator/kivdti_statistics.h"
#include "transfer/kivdt_file_digest.h"
#include "transfer/kivdt_file_map.h"

namespace _kiv::driver::transfer {
class KivdtFileReader;
}

namespace _kiv::driver::transfer::initiator {

class KivdtiFile;
class KivdtiFileRequester;
class KivdtiManager;

// Module 3 of the sending side: digests a source file when the peer asked for one, the whole file
// for a strict comparison or the part before the resume position for a resume with an integrity
// check, and stores the digest on the entry for its confirm request.
//
// The file requester's digest queue feeds it (getNextFileCalculatingDigest) and takes each entry
// back, digest stored (notifyFileDigestCalculationFinished). The module ends once the requester
// has nothing more for it: the finder and the requester have finished.
class KivdtiFileDigestCalculator : public ::_kiv::driver::KivdWorker {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::initiator::KivdtiFileDigestCalculator";
    static constexpr const char* THREAD_NAME_ = "_kiv::driver::transfer::initiator::KivdtiFileDigestCalculator_thread";
    static constexpr unsigned char MODULE_NUMBER_ = 3;

    KivdtiFileDigestCalculator();
    ~KivdtiFileDigestCalculator() override;

    // Bindings, before setup. The requester's digest queue is the one served.
    void setManager(KivdtiManager* manager);
    void setFileRequester(KivdtiFileRequester* requester) { requester_ = requester; }
    ::_kiv::driver::transfer::KivdtModuleState& getState() { return state_; }

    // LuzoIllegalStateException without a manager.
    void setup();
    void notifyBlockSize(unsigned int size) { contentBlockSize_ = size; }
    void query(KivdtiFileDigestCalculatorStatistics& out) const { statistics_.query(out); }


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
    KivdtiManager* _checkManager(int32_t line) const;
    KivdtiFileRequester* _checkRequester(int32_t line) const;
    void _destruct();

    KivdtiManager* manager_ = nullptr;
    KivdtiFileRequester* requester_ = nullptr;
    ::_kiv::driver::transfer::KivdtModuleState state_;
    ::_kiv::driver::transfer::KivdtFileDigestState digest_ {CLAZZ};
    // Set by the session's receiving thread.
    std::atomic<unsigned int> contentBlockSize_ {0};
    bool teardownCopy_ = false;

    // The entry being digested, on this module's thread.
    KivdtiFile* current_ = nullptr;

    KivdtiFileDigestCalculatorStatistics statistics_;
};

}  // namespace _kiv::driver::transfer::initiator
