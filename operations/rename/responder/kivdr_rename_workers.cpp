#include "operations/rename/responder/kivdr_rename_workers.h"

#include <new>

#include "foundation/rt/exceptions.h"
#include "operations/rename/responder/kivdr_rename_manager.h"
#include "operations/rename/session/kivd_rename_session_adapters.h"
#include "operations/rename/session/kivd_rename_session_manager.h"
#include "protocol/messages/struct/header/kivp_struct_extension_header.h"

template class ::_kiv::driver::KivdOperationResponderWorker<
    ::_kiv::driver::rename::session::KivdRenameResponderSessionAdapter,
    ::_kiv::driver::rename::responder::KivdrRenameManager, ::_kiv::driver::rename::responder::KivdrRenameFile>;
template class ::_kiv::driver::KivdOperationFileResponder<
    ::_kiv::driver::rename::session::KivdRenameResponderSessionAdapter,
    ::_kiv::driver::rename::responder::KivdrRenameManager, ::_kiv::driver::rename::responder::KivdrRenameFile>;
template class ::_kiv::driver::KivdOperationFileMonitor<
    ::_kiv::driver::rename::session::KivdRenameResponderSessionAdapter,
    ::_kiv::driver::rename::responder::KivdrRenameManager, ::_kiv::driver::rename::responder::KivdrRenameFile>;
template class ::_kiv::driver::KivdOperationSourceSupplier<
    ::_kiv::driver::rename::session::KivdRenameResponderSessionAdapter,
    ::_kiv::driver::rename::responder::KivdrRenameManager, ::_kiv::driver::rename::responder::KivdrRenameFile,
    ::_kiv::driver::rename::session::KivdRenameSessionManager>;

namespace _kiv::driver::rename::responder {

namespace lr = ::luzo::_rt;
using Reasons = ::_kiv::proto::msg::_struct::header::KivpStructResetExtensionHeader;

KivdrRenameFileResponder::~KivdrRenameFileResponder() = default;

uint16_t KivdrRenameFileResponder::_decide(KivdrRenameFile* file) {
    KivdrRenameManager* manager = _manager();
    // No-overwrite wins over force: an existing target is never replaced.
    if (manager->isNoOverwrite() && file->renameToExists()) {
        return Reasons::REASON_FILE_ALREADY_EXISTS;
    }
    const bool notPermitted = !_confirmRename(file);
    file->setNotPermitted(notPermitted);
    return notPermitted ? Reasons::REASON_NOT_PERMITTED : 0;
}

bool KivdrRenameFileResponder::_confirmRename(KivdrRenameFile* file) {
    if (file == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    KivdrRenameManager* manager = _manager();
    if (!file->isRequireInteractivePermission() || manager->isForce() || manager->isNoOverwrite() ||
        !manager->isInteractive()) {
        return true;
    }
    return _askPaused([&] {
        return manager->requestConfirmUI(file->getSpecifier(), file->isRenameAsDirectory(),
                                         file->isDestinationAsDirectory(), file->renameToExists());
    });
}

KivdrRenameFileMonitor::~KivdrRenameFileMonitor() = default;

KivdrRenameSourceSupplier* KivdrRenameSourceSupplier::createInstance() {
    auto* supplier = new (std::nothrow) KivdrRenameSourceSupplier();
    if (supplier == nullptr) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    return supplier;
}

KivdrRenameSourceSupplier::~KivdrRenameSourceSupplier() = default;

}  // namespace _kiv::driver::rename::responder
