#include "operations/link/responder/kivdr_link_workers.h"

#include "foundation/rt/exceptions.h"
#include "operations/link/responder/kivdr_link_manager.h"
#include "operations/link/session/kivd_link_session_adapters.h"
#include "operations/link/session/kivd_link_session_manager.h"
#include "protocol/messages/struct/header/kivp_struct_extension_header.h"

template class ::_kiv::driver::KivdOperationResponderWorker<
    ::_kiv::driver::link::session::KivdLinkResponderSessionAdapter, ::_kiv::driver::link::responder::KivdrLinkManager,
    ::_kiv::driver::link::responder::KivdrLinkFile>;
template class ::_kiv::driver::KivdOperationFileResponder<
    ::_kiv::driver::link::session::KivdLinkResponderSessionAdapter, ::_kiv::driver::link::responder::KivdrLinkManager,
    ::_kiv::driver::link::responder::KivdrLinkFile>;
template class ::_kiv::driver::KivdOperationFileMonitor<
    ::_kiv::driver::link::session::KivdLinkResponderSessionAdapter, ::_kiv::driver::link::responder::KivdrLinkManager,
    ::_kiv::driver::link::responder::KivdrLinkFile>;
template class ::_kiv::driver::KivdOperationSourceSupplier<
    ::_kiv::driver::link::session::KivdLinkResponderSessionAdapter, ::_kiv::driver::link::responder::KivdrLinkManager,
    ::_kiv::driver::link::responder::KivdrLinkFile, ::_kiv::driver::link::session::KivdLinkSessionManager>;

namespace _kiv::driver::link::responder {

namespace lr = ::luzo::_rt;
using Reasons = ::_kiv::proto::msg::_struct::header::KivpStructResetExtensionHeader;

KivdrLinkFileResponder::~KivdrLinkFileResponder() = default;

uint16_t KivdrLinkFileResponder::_decide(KivdrLinkFile* entry) {
    KivdrLinkManager* manager = _manager();
    const bool allowed = manager->isForce() || manager->isInteractive() || !entry->linkToExists();
    if (!allowed) {
        return Reasons::REASON_FILE_ALREADY_EXISTS;
    }
    const bool notPermitted = !_confirmLink(entry);
    entry->setNotPermitted(notPermitted);
    return notPermitted ? Reasons::REASON_NOT_PERMITTED : 0;
}

bool KivdrLinkFileResponder::_confirmLink(KivdrLinkFile* entry) {
    if (entry == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    KivdrLinkManager* manager = _manager();
    if (!entry->isRequireInteractivePermission() || manager->isForce() || !manager->isInteractive()) {
        return true;
    }
    return _askPaused([&] {
        return manager->requestConfirmUI(entry->getSpecifier(), entry->isLinkAsDirectory(),
                                         entry->isDestinationAsDirectory(), entry->linkToExists());
    });
}

KivdrLinkFileMonitor::~KivdrLinkFileMonitor() = default;

KivdrLinkSourceSupplier::~KivdrLinkSourceSupplier() = default;

}  // namespace _kiv::driver::link::responder
