#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "operations/link/kivd_link_worker.h"
#include "operations/listraw/kivd_listraw_types.h"
#include "operations/text/kivd_text_forms.h"

namespace _kiv::driver::listraw::session {
class KivdListRawResponderSessionAdapter;
class KivdListRawSessionManager;
}  // namespace _kiv::driver::listraw::session

namespace _kiv::driver::listraw::responder {

class KivdrListRawManager;

// Module 1: keeps the received texts in arrival order and hands them, then the end of the lines
// and the exit code, to the manager's output.
class KivdrListRawCommandReceiver : public ::_kiv::driver::link::KivdLinkWorker {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::listraw::responder::KivdrListRawCommandReceiver";
    static constexpr uint8_t MODULE_ = 1;

    KivdrListRawCommandReceiver()
        : KivdLinkWorker(MODULE_, CLAZZ, "_kiv::driver::listraw::responder::KivdrListRawCommandReceiver_thread") {}
    ~KivdrListRawCommandReceiver() override;

    void setSessionResponder(session::KivdListRawResponderSessionAdapter* adapter);
    void setManager(KivdrListRawManager* manager);
    void setup() {}

    // Keeps a copy. Waits while 65536 bytes or more are queued; a text nobody would ever take
    // (the operation aborted, this module finished) is dropped instead. Null is a
    // LuzoNullPointerException.
    void notifyText(const ::_kiv::driver::listraw::KivdListRawText* text);
    // A second exit code is a LuzoIllegalStateException; the first stays.
    void notifyExitCode(uint16_t exitCode);
    void notifyFin();
    uint64_t getQueuedBytes() const { return queue_.bytes(); }

protected:
    uint8_t _step() override;
    uint8_t _onAborted() override;
    void _logSecurityFailure(const ::luzo::_rt::LuzoSecurityException& exception) override;

private:
    uint8_t _finish(uint8_t status);

    ::_kiv::driver::text::KivdTextQueue<::_kiv::driver::listraw::KivdListRawText> queue_;
    mutable std::mutex mutex_;
    std::atomic<bool> fin_ {false};
    bool exitReceived_ = false;
    uint16_t exitCode_ = 0;
    bool exitNotified_ = false;
    bool started_ = false;
    bool endOfLinesNotified_ = false;
    session::KivdListRawResponderSessionAdapter* adapter_ = nullptr;
    KivdrListRawManager* manager_ = nullptr;
};

// Module 2: sends the paths that did not fit into the negotiation request.
class KivdrListRawPathSupplier : public ::_kiv::driver::link::KivdLinkWorker {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::listraw::responder::KivdrListRawPathSupplier";
    static constexpr uint8_t MODULE_ = 2;

    KivdrListRawPathSupplier()
        : KivdLinkWorker(MODULE_, CLAZZ, "_kiv::driver::listraw::responder::KivdrListRawPathSupplier_thread") {}
    ~KivdrListRawPathSupplier() override;

    void setSessionResponder(session::KivdListRawResponderSessionAdapter* adapter);
    void setManager(KivdrListRawManager* manager);
    void setSessionManager(session::KivdListRawSessionManager* sessionManager);
    void setup() {}

protected:
    uint8_t _step() override;
    uint8_t _onAborted() override;
    void _logSecurityFailure(const ::luzo::_rt::LuzoSecurityException& exception) override;

private:
    std::string pending_;
    bool hasPending_ = false;
    session::KivdListRawResponderSessionAdapter* adapter_ = nullptr;
    KivdrListRawManager* manager_ = nullptr;
    session::KivdListRawSessionManager* sessionManager_ = nullptr;
};

}  // namespace _kiv::driver::listraw::responder
