#pragma once

#include <atomic>
#include <cstdint>

#include "driver/kivd_worker.h"
#include "transfer/kivdt_file_digest.h"
#include "transfer/kivdt_file_map.h"
#include "transfer/responder/kivdtr_statistics.h"
// The digest state it embeds holds a hash wrapper: its destructor needs the whole class.
#include "runtime/util/kivu_hash_wrapper.h"

namespace _kiv::driver::transfer {
class KivdtFileReader;
class KivdtManager;
class KivdtProperties;
}  // namespace _kiv::driver::transfer

namespace _kiv::driver::transfer::responder {

// How the digest calculator asks an entry for a reader over its destination data.
struct KivdtrDigestReading {
    bool fileLock = false;
    unsigned int lockRetries = 0;
    unsigned int lockRetryInterval = 0;
    int mallocType = 0;
    bool asyncLinux = false;
    int asyncMaxEvents = 0;
    int asyncMaxGetEvents = 0;
    long long asyncGetEventsTimeout = 0;
    // Holes are skipped as on the sending side, so both sides digest the same data bytes.
    bool sparse = false;
    long long readRateLimit = -1;
    bool noApplicationIO = false;
};

// One destination entry as the digest calculator sees it; the receiving entry provides it.
class KivdtrDigestEntry {
public:
    virtual ~KivdtrDigestEntry() = default;
    virtual uint32_t getDigestSequence() const = 0;
    virtual uint64_t getDigestResumePosition() const = 0;
    // A reader at the start of the destination data, or null.
    virtual ::_kiv::driver::transfer::KivdtFileReader* openDigestReader(const KivdtrDigestReading& reading) = 0;
    virtual void closeDigestReader() = 0;
    virtual void setDigestCalculated(const void* bytes, uint16_t length, uint8_t algorithm) = 0;
    // The destination data could not be read: the entry compares as different.
    virtual void setDigestUnreadable() = 0;
};

// The file responder's side of its digest queue.
class KivdtrDigestProvider {
public:
    virtual ~KivdtrDigestProvider() = default;
    // The next entry to digest, waiting while none is queued; null once the responder is
    // aborting or nothing is left that could need a digest.
    virtual KivdtrDigestEntry* getNextFileCalculatingDigest() = 0;
    // Hands the entry last given back, its digest stored.
    virtual void notifyFileDigestCalculationFinished() = 0;
};

// Module 3 of the receiving side: digests existing destination data for the file responder to
// compare with the sending side's digest, the whole file or the part before the resume position,
// by the same passes as the sending side.
class KivdtrFileDigestCalculator : public ::_kiv::driver::KivdWorker {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::responder::KivdtrFileDigestCalculator";
    static constexpr const char* THREAD_NAME_ = "_kiv::driver::transfer::responder::KivdtrFileDigestCalculator_thread";
    static constexpr unsigned char MODULE_NUMBER_ = 3;

    KivdtrFileDigestCalculator() : KivdWorker(MODULE_NUMBER_, CLAZZ, THREAD_NAME_) {}
    ~KivdtrFileDigestCalculator() override;

    // The receiving manager and its settings; neither is owned.
    void setManager(::_kiv::driver::transfer::KivdtManager* manager,
                    const ::_kiv::driver::transfer::KivdtProperties* properties);
    void setFileResponder(KivdtrDigestProvider* responder) { responder_ = responder; }
    ::_kiv::driver::transfer::KivdtModuleState& getState() { return state_; }

    // pausedAtSetup: the module waits paused until the manager resumes it after the deletion
    // that runs first. LuzoIllegalStateException without a manager.
    void setup(bool pausedAtSetup);
    void notifyBlockSize(unsigned int size) { contentBlockSize_ = size; }
    void query(KivdtrFileDigestCalculatorStatistics& out) const { statistics_.query(out); }

    void run() override;

protected:
    ::_kiv::driver::KivdModuleState& _moduleState() override { return state_; }
    uint8_t _step() override;
    uint8_t _onAborted() override;
    void _logSecurityFailure(const ::luzo::_rt::LuzoSecurityException& exception) override;

private:
    void _calculate(KivdtrDigestEntry& file);
    ::_kiv::driver::transfer::KivdtManager* _checkManager(int32_t line) const;
    KivdtrDigestProvider* _checkFileResponder(int32_t line) const;

    ::_kiv::driver::transfer::KivdtManager* manager_ = nullptr;
    const ::_kiv::driver::transfer::KivdtProperties* properties_ = nullptr;
    KivdtrDigestProvider* responder_ = nullptr;
    ::_kiv::driver::transfer::KivdtModuleState state_;
    ::_kiv::driver::transfer::KivdtFileDigestState digest_ {CLAZZ};
    // Set by the session's receiving thread.
    std::atomic<unsigned int> contentBlockSize_ {0};
    bool teardownCopy_ = false;
    KivdtrFileDigestCalculatorStatistics statistics_;
};

}  // namespace _kiv::driver::transfer::responder
