#pragma once

#include <sys/time.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

#include "driver/kivd_worker.h"
#include "transfer/initiator/kivdi_transfer_output_listener_impl.h"
#include "transfer/initiator/kivdti_statistics.h"
#include "transfer/kivdt_file_map.h"
#include "transport/kivt_clock.h"

namespace _kiv::driver::transfer::session {
class KivpSessionInitiator_;
}

namespace _kiv::driver::transfer::initiator {

class KivdtiFile;
class KivdtiManager;

// Module 5 of the sending side: offers every listed file to the receiving peer with a pre-confirm
// request and then a confirm request, acts on each answer (notifyFileResponse, on the session's
// receiving thread), paces the files the peer had no room for, routes the files that need a digest
// through the digest calculator (which takes them with getNextFileCalculatingDigest and gives them
// back with notifyFileDigestCalculationFinished), and puts the accepted files on the queue the
// data chunk generator reads. An entry on the accepted queue carries a hold of its own, which the
// generator gives back once it has closed the file.
class KivdtiFileRequester : public ::_kiv::driver::KivdWorker {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::initiator::KivdiFileRequester";
    static constexpr const char* THREAD_NAME_ = "_kiv::driver::initiator::KivdiFileRequester_thread";
    static constexpr uint8_t MODULE_ = 5;
    static constexpr uint32_t RETRY_INTERVAL_FIRST_ = 100000;
    static constexpr uint32_t RETRY_INTERVAL_FLOOR_ = 1000;
    static constexpr long long CLOCK_WORKAROUND_SLEEP_ = 100000;

    // The clock paces the retries of refused pre-confirm requests.
    explicit KivdtiFileRequester(::_kiv::transport::KivtClock clock = &KivdiTransferOutputListenerImpl::monotonicClock);
    ~KivdtiFileRequester() override;

    void setSessionInitiator(::_kiv::driver::transfer::session::KivpSessionInitiator_* adapter) { adapter_ = adapter; }
    // Also binds the runner.
    void setManager(KivdtiManager* manager);
    void setFinderState(::_kiv::driver::transfer::KivdtModuleState* state) { finderState_ = state; }
    ::_kiv::driver::transfer::KivdtModuleState* getState() { return &state_; }
    ::_kiv::driver::transfer::KivdtFileQueue* getFileQueueOnWaiting() { return &waiting_; }
    ::_kiv::driver::transfer::KivdtFileQueue* getFileQueueOnAccepted() { return &accepted_; }
    // LuzoIllegalStateException without manager or adapter.
    void setup();

    // The header block size negotiated by the session; reaches the adapter after the next request.
    void notifyBlockSize(unsigned int size);

    // The digest calculator's side: the next file to digest (null when none is due now), and the
    // hand-back of the file it took.
    KivdtiFile* getNextFileCalculatingDigest();
    void notifyFileDigestCalculationFinished();
    // The hand-back of a file that could not be read for its digest: the requester withdraws its
    // request at the peer and fails the file with the reason, and the transfer goes on.
    void notifyFileDigestCalculationFailed(uint16_t reason);
    // Whether a digest calculator should keep waiting for files.
    bool _waitForNextFileDigestCalculation() const;

    // One answer of the peer: an acknowledgement (reason 0, position 0) or an error answer
    // (finished false, amount 0). KivdException (reason 0) for an entry in an unexpected state.
    void notifyFileResponse(uint32_t sequence, uint16_t reason, uint64_t position, bool finished, uint64_t amount,
                            uint8_t attributesType, uint16_t attributesLength, const uint8_t* attributes,
                            uint16_t deletionReason, uint8_t analysisType, uint16_t analysisLength,
                            const uint8_t* analysis);

    void query(KivdtiFileRequesterStatistics& out) const { statistics_.query(out); }
    bool isLocking() const { return lockFlag_; }
    bool isDigestRouting() const { return digestMode_; }
    uint32_t getRetryInterval();

protected:
    // The two queues of the digest hand-over, for tests of the digest calculator's side.
    ::_kiv::driver::transfer::KivdtFileQueue& _digestQueue() { return digest_; }
    ::_kiv::driver::transfer::KivdtFileQueue& _digestDoneQueue() { return digestDone_; }

    ::_kiv::driver::KivdModuleState& _moduleState() override { return state_; }
    uint8_t _step() override;
    uint8_t _onAborted() override { return _finish(STATUS_ABORTED_); }
    void _logSecurityFailure(const ::luzo::_rt::LuzoSecurityException& exception) override;

private:
    class Locked;

    KivdtiManager* _checkManager() const;
    ::_kiv::driver::transfer::session::KivpSessionInitiator_* _checkSessInitiator() const;
    ::_kiv::driver::transfer::KivdtModuleState* _checkStateOnFinder() const;
    void _lock();
    void _unlock();
    void _throwWhenAborting(int32_t line) const;
    // Waits with the requester's lock released.
    template <class Wait>
    void _waitUnlocked(Wait wait);
    void _offer(::_kiv::driver::transfer::KivdtFileQueue& queue, KivdtiFile* file);
    void _put(::_kiv::driver::transfer::KivdtFileMap& map, KivdtiFile* file);
    bool _readClock(struct timeval& now);

    uint8_t _perform();
    uint8_t _finish(uint8_t status);
    KivdtiFile* _nextFileRequestToPreConfirm();
    bool _sendsNoFacts() const;
    void _makeFileRequestToPreConfirm(KivdtiFile* file);
    KivdtiFile* _nextFileRequestToConfirm();
    void _makeFileRequestToConfirm(KivdtiFile* file);
    uint16_t __validateFile(KivdtiFile* file);
    uint16_t _validateFile(KivdtiFile* file);
    bool __requireFileValidation() const;
    void _handleError(uint16_t reason);
    bool _compare() const;

    void _notifyFileResponseOnPreConfirming(KivdtiFile* file, uint16_t reason, uint64_t position,
                                            uint8_t attributesType, uint16_t attributesLength,
                                            const uint8_t* attributes, uint16_t deletionReason);
    void _setCounterFileStat(KivdtiFile* file, uint16_t reason, uint8_t attributesType, uint16_t attributesLength,
                             const uint8_t* attributes);
    uint16_t _notifyFileResponseOnPreConfirmingAppSkipping(KivdtiFile* file, uint16_t reason);
    bool _requestConfirmFF(KivdtiFile* file);
    bool _requestConfirmUI(KivdtiFile* file);
    void _notifyFileResponseOnConfirming(KivdtiFile* file, uint16_t reason, uint64_t position,
                                         uint16_t deletionReason);
    void _notifyFileResponseOnAccepted(KivdtiFile* file, uint16_t reason, bool finished, uint64_t amount,
                                       uint8_t attributesType, uint16_t attributesLength, const uint8_t* attributes,
                                       uint8_t analysisType, uint16_t analysisLength, const uint8_t* analysis);
    void _goOn(KivdtiFile* file, uint64_t position, bool skipHead);
    void _retry(KivdtiFile* file);
    void _reject(KivdtiFile* file, uint16_t reason, bool counted);
    void _accepted(KivdtiFile* file);
    void _requestAbort(KivdtiFile* file, uint16_t reason);
    // A file pre-confirmed that will not be read: aborted at the peer, which holds its request.
    void _failPreConfirmed(KivdtiFile* file, uint16_t reason);

    std::mutex lock_;
    ::_kiv::transport::KivtClock clock_;
    ::_kiv::driver::transfer::KivdtModuleState state_;
    ::_kiv::driver::transfer::KivdtFileQueue waiting_;
    ::_kiv::driver::transfer::KivdtFileMap preConfirming_;
    ::_kiv::driver::transfer::KivdtFileQueue retry_;
    ::_kiv::driver::transfer::KivdtFileQueue preConfirmed_;
    ::_kiv::driver::transfer::KivdtFileQueue digest_;
    ::_kiv::driver::transfer::KivdtFileQueue digestDone_;
    ::_kiv::driver::transfer::KivdtFileMap confirming_;
    ::_kiv::driver::transfer::KivdtFileQueue accepted_;
    // The retry clock and the header block size, shared with the session's thread.
    std::mutex fieldsMutex_;
    uint32_t retryInterval_ = 0;
    int clockFailure_ = 0;
    struct timeval lastRetry_ {0, 0};
    KivdtiFileRequesterStatistics statistics_;
    bool lockFlag_ = false;
    bool digestMode_ = false;
    ::_kiv::driver::transfer::session::KivpSessionInitiator_* adapter_ = nullptr;
    KivdtiManager* manager_ = nullptr;
    ::_kiv::driver::transfer::KivdtModuleState* finderState_ = nullptr;
    KivdtiFile* currentDigest_ = nullptr;
    // Files handed back on the done queue whose digest could not be made, with their reasons.
    std::unordered_map<const KivdtiFile*, uint16_t> digestFailures_;
    bool blockSizeChanged_ = false;
    uint32_t headerBlockSize_ = 0;
    bool notifyWritten_ = false;
    std::string skippedDirectory_;
};

}  // namespace _kiv::driver::transfer::initiator
