#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "driver/kivd_operation_file.h"
#include "driver/kivd_operation_worker.h"

namespace _kiv::driver::link::session {
class KivdLinkResponderSessionAdapter;
class KivdLinkSessionManager;
}  // namespace _kiv::driver::link::session

namespace _kiv::driver::link::responder {

class KivdrLinkFile;
class KivdrLinkManager;

// The client half's workers share the adapter and manager bindings.
class KivdrLinkWorker : public ::_kiv::driver::KivdOperationWorker {
public:
    using KivdOperationWorker::KivdOperationWorker;

    void setSessionResponder(session::KivdLinkResponderSessionAdapter* adapter);
    void setManager(KivdrLinkManager* manager);

protected:
    session::KivdLinkResponderSessionAdapter* _adapter() const;
    KivdrLinkManager* _manager() const;
    // Offers into the queue under its mutex, waiting 16 ms a time while it is refused, until
    // the operation aborts (KivdException thrown by another reason); `taken` runs in the lock.
    template <class Taken>
    void _queue(::_kiv::driver::KivdOperationFileQueue& queue, KivdrLinkFile* entry, Taken taken);
    // Offers the answer until taken, waiting on the adapter meanwhile; the same abort rule.
    void _answer(uint32_t sequence, uint16_t reason, bool confirm);

private:
    session::KivdLinkResponderSessionAdapter* adapter_ = nullptr;
    KivdrLinkManager* manager_ = nullptr;
};

// Module 2: answers the confirm requests, asking the user where it must.
class KivdrLinkFileResponder : public KivdrLinkWorker {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::link::responder::KivdrLinkFileResponder";
    static constexpr uint8_t MODULE_ = 2;

    KivdrLinkFileResponder()
        : KivdrLinkWorker(MODULE_, CLAZZ, "_kiv::driver::link::responder::KivdrLinkFileResponder_thread") {}
    ~KivdrLinkFileResponder() override;

    void setup();
    void notifyConfirming(KivdrLinkFile* entry, uint16_t reason);
    void notifyBlockSize(uint32_t size);
    void notifyFin() { finReceived_.store(true); }
    uint32_t getNumberOfConfirmedPrompts() const { return confirmedPrompts_.load(); }

protected:
    uint8_t _step() override;
    uint8_t _onAborted() override;

private:
    void _makeFileResponse(KivdrLinkFile* entry);
    bool _confirmLink(KivdrLinkFile* entry);

    ::_kiv::driver::KivdOperationFileQueue queue_;
    std::atomic<bool> finReceived_ {false};
    std::atomic<uint32_t> blockSize_ {0};
    std::atomic<bool> blockSizeNew_ {false};
    std::atomic<uint32_t> confirmedPrompts_ {0};
};

// Module 1: acknowledges the notify requests and completes their entries.
class KivdrLinkFileMonitor : public KivdrLinkWorker {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::link::responder::KivdrLinkFileMonitor";
    static constexpr uint8_t MODULE_ = 1;

    KivdrLinkFileMonitor()
        : KivdrLinkWorker(MODULE_, CLAZZ, "_kiv::driver::link::responder::KivdrLinkFileMonitor_thread") {}
    ~KivdrLinkFileMonitor() override;

    void setup();
    void notifyNotifying(KivdrLinkFile* entry, uint16_t reason);
    void notifyFin() { finReceived_.store(true); }

protected:
    uint8_t _step() override;
    uint8_t _onAborted() override;

private:
    ::_kiv::driver::KivdOperationFileQueue queue_;
    std::atomic<bool> finReceived_ {false};
};

// Module 3: supplies the targets the serving side has not received yet.
class KivdrLinkSourceSupplier : public KivdrLinkWorker {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::link::responder::KivdrLinkSourceSupplier";
    static constexpr uint8_t MODULE_ = 3;

    KivdrLinkSourceSupplier()
        : KivdrLinkWorker(MODULE_, CLAZZ, "_kiv::driver::link::responder::KivdrLinkSourceSupplier_thread") {}
    ~KivdrLinkSourceSupplier() override;

    void setSessionManager(session::KivdLinkSessionManager* sessionManager);
    void setup() {}

protected:
    uint8_t _step() override;
    uint8_t _onAborted() override;
    void _logSecurityFailure(const ::luzo::_rt::LuzoSecurityException& exception) override;

private:
    std::string pending_;
    bool hasPending_ = false;
    session::KivdLinkSessionManager* sessionManager_ = nullptr;
};

}  // namespace _kiv::driver::link::responder
