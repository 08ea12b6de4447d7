#include "operations/link/kivd_link_responder.h"

#include "operations/link/session/kivd_link_session_adapters.h"
#include "operations/link/session/kivd_link_session_manager.h"

template class ::_kiv::driver::KivdOperationResponderHalf<
    ::_kiv::driver::link::KivdLinkResponder, ::_kiv::driver::link::responder::KivdrLinkManager,
    ::_kiv::driver::link::responder::KivdrLinkFileResponder, ::_kiv::driver::link::responder::KivdrLinkFileMonitor,
    ::_kiv::driver::link::responder::KivdrLinkSourceSupplier, ::_kiv::driver::link::session::KivdLinkSessionManager,
    ::_kiv::driver::link::session::KivdLinkResponderSessionAdapter, ::_kiv::driver::link::responder::KivdrLinkFile>;

namespace _kiv::driver::link {

KivdLinkResponder::KivdLinkResponder(session::KivdLinkSessionManager* sessionManager,
                                     ::_kiv::driver::KivdStringConverter* converter)
    : KivdOperationResponderHalf(sessionManager, converter) {}

KivdLinkResponder::~KivdLinkResponder() = default;

KivdLinkResponder* KivdLinkResponder::load(session::KivdLinkSessionManager* sessionManager,
                                           const ::_kiv::node::KivnProperties& nodeProperties,
                                           ::_kiv::driver::KivdStringConverter* converter) {
    return _load(sessionManager, nodeProperties, converter, CLAZZ);
}

}  // namespace _kiv::driver::link
