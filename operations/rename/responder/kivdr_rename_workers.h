#pragma once

#include <cstdint>

#include "driver/kivd_operation_responder_workers.h"

namespace _kiv::driver::rename::session {
class KivdRenameResponderSessionAdapter;
class KivdRenameSessionManager;
}  // namespace _kiv::driver::rename::session

namespace _kiv::driver::rename::responder {
class KivdrRenameFile;
class KivdrRenameManager;
}  // namespace _kiv::driver::rename::responder

// Made where the adapter and manager are complete.
extern template class ::_kiv::driver::KivdOperationResponderWorker<
    ::_kiv::driver::rename::session::KivdRenameResponderSessionAdapter,
    ::_kiv::driver::rename::responder::KivdrRenameManager, ::_kiv::driver::rename::responder::KivdrRenameFile>;
extern template class ::_kiv::driver::KivdOperationFileResponder<
    ::_kiv::driver::rename::session::KivdRenameResponderSessionAdapter,
    ::_kiv::driver::rename::responder::KivdrRenameManager, ::_kiv::driver::rename::responder::KivdrRenameFile>;
extern template class ::_kiv::driver::KivdOperationFileMonitor<
    ::_kiv::driver::rename::session::KivdRenameResponderSessionAdapter,
    ::_kiv::driver::rename::responder::KivdrRenameManager, ::_kiv::driver::rename::responder::KivdrRenameFile>;
extern template class ::_kiv::driver::KivdOperationSourceSupplier<
    ::_kiv::driver::rename::session::KivdRenameResponderSessionAdapter,
    ::_kiv::driver::rename::responder::KivdrRenameManager, ::_kiv::driver::rename::responder::KivdrRenameFile,
    ::_kiv::driver::rename::session::KivdRenameSessionManager>;

namespace _kiv::driver::rename::responder {

// Module 2: answers the confirm requests, asking the user before an existing target is
// overwritten where it must.
class KivdrRenameFileResponder
    : public ::_kiv::driver::KivdOperationFileResponder<session::KivdRenameResponderSessionAdapter,
                                                         KivdrRenameManager, KivdrRenameFile> {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::rename::responder::KivdrRenameFileResponder";

    KivdrRenameFileResponder()
        : KivdOperationFileResponder(CLAZZ, "_kiv::driver::rename::responder::KivdrRenameFileResponder_thread") {}
    ~KivdrRenameFileResponder() override;

protected:
    uint16_t _decide(KivdrRenameFile* file) override;

private:
    bool _confirmRename(KivdrRenameFile* file);
};

// Module 1: acknowledges the notify requests and completes their entries.
class KivdrRenameFileMonitor
    : public ::_kiv::driver::KivdOperationFileMonitor<session::KivdRenameResponderSessionAdapter, KivdrRenameManager,
                                                       KivdrRenameFile> {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::rename::responder::KivdrRenameFileMonitor";

    KivdrRenameFileMonitor()
        : KivdOperationFileMonitor(CLAZZ, "_kiv::driver::rename::responder::KivdrRenameFileMonitor_thread") {}
    ~KivdrRenameFileMonitor() override;
};

// Module 3: supplies the sources the serving side has not received yet.
class KivdrRenameSourceSupplier
    : public ::_kiv::driver::KivdOperationSourceSupplier<session::KivdRenameResponderSessionAdapter,
                                                          KivdrRenameManager, KivdrRenameFile,
                                                          session::KivdRenameSessionManager> {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::rename::responder::KivdrRenameSourceSupplier";

    // LuzoStdException when it cannot be allocated.
    static KivdrRenameSourceSupplier* createInstance();
    KivdrRenameSourceSupplier()
        : KivdOperationSourceSupplier(CLAZZ, "_kiv::driver::rename::responder::KivdrRenameSourceSupplier_thread") {}
    ~KivdrRenameSourceSupplier() override;
};

}  // namespace _kiv::driver::rename::responder
