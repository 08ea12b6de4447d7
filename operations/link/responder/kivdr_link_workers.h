#pragma once

#include <cstdint>

#include "driver/kivd_operation_responder_workers.h"

namespace _kiv::driver::link::session {
class KivdLinkResponderSessionAdapter;
class KivdLinkSessionManager;
}  // namespace _kiv::driver::link::session

namespace _kiv::driver::link::responder {

class KivdrLinkFile;
class KivdrLinkManager;

}  // namespace _kiv::driver::link::responder

// Made where the adapter and manager are complete.
extern template class ::_kiv::driver::KivdOperationResponderWorker<
    ::_kiv::driver::link::session::KivdLinkResponderSessionAdapter, ::_kiv::driver::link::responder::KivdrLinkManager,
    ::_kiv::driver::link::responder::KivdrLinkFile>;
extern template class ::_kiv::driver::KivdOperationFileResponder<
    ::_kiv::driver::link::session::KivdLinkResponderSessionAdapter, ::_kiv::driver::link::responder::KivdrLinkManager,
    ::_kiv::driver::link::responder::KivdrLinkFile>;
extern template class ::_kiv::driver::KivdOperationFileMonitor<
    ::_kiv::driver::link::session::KivdLinkResponderSessionAdapter, ::_kiv::driver::link::responder::KivdrLinkManager,
    ::_kiv::driver::link::responder::KivdrLinkFile>;
extern template class ::_kiv::driver::KivdOperationSourceSupplier<
    ::_kiv::driver::link::session::KivdLinkResponderSessionAdapter, ::_kiv::driver::link::responder::KivdrLinkManager,
    ::_kiv::driver::link::responder::KivdrLinkFile, ::_kiv::driver::link::session::KivdLinkSessionManager>;

namespace _kiv::driver::link::responder {

// Module 2: answers the confirm requests, asking the user where it must.
class KivdrLinkFileResponder
    : public ::_kiv::driver::KivdOperationFileResponder<session::KivdLinkResponderSessionAdapter, KivdrLinkManager,
                                                         KivdrLinkFile> {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::link::responder::KivdrLinkFileResponder";

    KivdrLinkFileResponder()
        : KivdOperationFileResponder(CLAZZ, "_kiv::driver::link::responder::KivdrLinkFileResponder_thread") {}
    ~KivdrLinkFileResponder() override;

protected:
    uint16_t _decide(KivdrLinkFile* entry) override;

private:
    bool _confirmLink(KivdrLinkFile* entry);
};

// Module 1: acknowledges the notify requests and completes their entries.
class KivdrLinkFileMonitor
    : public ::_kiv::driver::KivdOperationFileMonitor<session::KivdLinkResponderSessionAdapter, KivdrLinkManager,
                                                       KivdrLinkFile> {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::link::responder::KivdrLinkFileMonitor";

    KivdrLinkFileMonitor()
        : KivdOperationFileMonitor(CLAZZ, "_kiv::driver::link::responder::KivdrLinkFileMonitor_thread") {}
    ~KivdrLinkFileMonitor() override;
};

// Module 3: supplies the targets the serving side has not received yet.
class KivdrLinkSourceSupplier
    : public ::_kiv::driver::KivdOperationSourceSupplier<session::KivdLinkResponderSessionAdapter, KivdrLinkManager,
                                                          KivdrLinkFile, session::KivdLinkSessionManager> {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::link::responder::KivdrLinkSourceSupplier";

    KivdrLinkSourceSupplier()
        : KivdOperationSourceSupplier(CLAZZ, "_kiv::driver::link::responder::KivdrLinkSourceSupplier_thread") {}
    ~KivdrLinkSourceSupplier() override;
};

}  // namespace _kiv::driver::link::responder
