#include "operations/rename/kivd_rename_responder.h"

#include "operations/rename/session/kivd_rename_session_adapters.h"
#include "operations/rename/session/kivd_rename_session_manager.h"

template class ::_kiv::driver::KivdOperationResponderHalf<
    ::_kiv::driver::rename::KivdRenameResponder, ::_kiv::driver::rename::responder::KivdrRenameManager,
    ::_kiv::driver::rename::responder::KivdrRenameFileResponder,
    ::_kiv::driver::rename::responder::KivdrRenameFileMonitor,
    ::_kiv::driver::rename::responder::KivdrRenameSourceSupplier,
    ::_kiv::driver::rename::session::KivdRenameSessionManager,
    ::_kiv::driver::rename::session::KivdRenameResponderSessionAdapter,
    ::_kiv::driver::rename::responder::KivdrRenameFile>;

namespace _kiv::driver::rename {

KivdRenameResponder::KivdRenameResponder(session::KivdRenameSessionManager* sessionManager,
                                         ::_kiv::driver::KivdStringConverter* converter)
    : KivdOperationResponderHalf(sessionManager, converter) {}

KivdRenameResponder::~KivdRenameResponder() = default;

KivdRenameResponder* KivdRenameResponder::load(session::KivdRenameSessionManager* sessionManager,
                                               const ::_kiv::node::KivnProperties& nodeProperties,
                                               ::_kiv::driver::KivdStringConverter* converter) {
    return _load(sessionManager, nodeProperties, converter, CLAZZ);
}

}  // namespace _kiv::driver::rename
