#pragma once

#include <atomic>
#include <cstdint>

#include "operations/link/kivd_link_worker.h"
#include "operations/pwd/kivd_pwd_types.h"
#include "operations/text/kivd_text_forms.h"

namespace _kiv::driver::pwd::session {
class KivdPrintWorkingDirectoryResponderSessionAdapter;
}  // namespace _kiv::driver::pwd::session

namespace _kiv::driver::pwd::responder {

class KivdrPrintWorkingDirectoryManager;

// The client's one module: hands each received text to the manager's output and, once the
// server's FIN is in and every text is out, ends the output with an empty line.
class KivdrPrintWorkingDirectoryReceiver : public ::_kiv::driver::link::KivdLinkWorker {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::pwd::responder::KivdrPrintWorkingDirectoryReceiver";
    static constexpr uint8_t MODULE_ = 1;

    KivdrPrintWorkingDirectoryReceiver()
        : KivdLinkWorker(MODULE_, CLAZZ, "_kiv::driver::pwd::responder::KivdrPrintWorkingDirectoryReceiver_thread") {}
    ~KivdrPrintWorkingDirectoryReceiver() override;

    void setSessionResponder(session::KivdPrintWorkingDirectoryResponderSessionAdapter* adapter);
    void setManager(KivdrPrintWorkingDirectoryManager* manager);

    // Keeps a copy; waits while 65536 bytes or more are queued, dropping a text nobody would
    // ever take (aborted, module finished). Null is a LuzoNullPointerException.
    void notifyText(const ::_kiv::driver::pwd::KivdPrintWorkingDirectoryText* text);
    void notifyFin() { fin_.store(true); }
    uint64_t getQueuedBytes() const { return queue_.bytes(); }

protected:
    uint8_t _step() override;
    uint8_t _onAborted() override;
    void _logSecurityFailure(const ::luzo::_rt::LuzoSecurityException& exception) override;

private:
    uint8_t _finish(uint8_t status);

    ::_kiv::driver::text::KivdTextQueue<::_kiv::driver::pwd::KivdPrintWorkingDirectoryText> queue_;
    std::atomic<bool> fin_ {false};
    session::KivdPrintWorkingDirectoryResponderSessionAdapter* adapter_ = nullptr;
    KivdrPrintWorkingDirectoryManager* manager_ = nullptr;
};

}  // namespace _kiv::driver::pwd::responder
