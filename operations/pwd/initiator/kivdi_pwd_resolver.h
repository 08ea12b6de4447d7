/*
 * Declares the worker that answers a working-directory request in a single pass, with its base
 * class supplying the thread and calling the overrides.
 */
#pragma once

#include <cstdint>

#include "operations/link/kivd_link_worker.h"

namespace _kiv::driver::pwd::session {
// Only pointers are held, so a forward declaration is enough and includers are spared the session
// headers.
class KivdPrintWorkingDirectoryInitiatorSessionAdapter;
}  // namespace _kiv::driver::pwd::session

namespace _kiv::driver::pwd::initiator {

class KivdiPrintWorkingDirectoryManager;

// The serving side's one module: sends the session's working directory, as kept (logical) or
// canonical (physical), as one text and finishes.
class KivdiPrintWorkingDirectoryResolver : public ::_kiv::driver::link::KivdLinkWorker {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::pwd::initiator::KivdiPrintWorkingDirectoryResolver";
    // The client's receiver takes the end of module 1 as the end of the texts, so both sides must
    // agree on this number.
    static constexpr uint8_t MODULE_ = 1;

    KivdiPrintWorkingDirectoryResolver()
        : KivdLinkWorker(MODULE_, CLAZZ, "_kiv::driver::pwd::initiator::KivdiPrintWorkingDirectoryResolver_thread") {}
    ~KivdiPrintWorkingDirectoryResolver() override;

    void setSessionInitiator(session::KivdPrintWorkingDirectoryInitiatorSessionAdapter* adapter);
    void setManager(KivdiPrintWorkingDirectoryManager* manager);

protected:
    uint8_t _step() override;
    uint8_t _onAborted() override;
    void _logSecurityFailure(const ::luzo::_rt::LuzoSecurityException& exception) override;

private:
    // Borrowed and null until the setters run; _step and _onAborted throw if either link is still
    // null.
    session::KivdPrintWorkingDirectoryInitiatorSessionAdapter* adapter_ = nullptr;
    KivdiPrintWorkingDirectoryManager* manager_ = nullptr;
};

}  // namespace _kiv::driver::pwd::initiator
