#include "operations/link/session/kivd_link_session_operation_handler.h"

#include <memory>

#include "driver/kivd_operation_initiator_modules.h"
#include "foundation/log/luzo_log.h"
#include "operations/link/kivd_link_utility.h"
#include "protocol/session/records/kivn_responder_properties.h"
#include "runtime/kiv_file.h"

namespace _kiv::driver::link::session {

using ::_kiv::_rt::KivFile;
using ::_kiv::driver::link::KivdLinkUtility;

KivdLinkSessionOperationHandler::KivdLinkSessionOperationHandler(
    bool established, uint16_t sequence, bool serving, ::_kiv::proto::KivpSessionProperties* properties,
    ::_kiv::proto::KivpSessionHandler* sessionHandler, ::_kiv::driver::KivdStringConverter* converter,
    const Node& node, ::_kiv::node::KivnLinkListeners* listeners, ::_kiv::node::KivnLinkHandlers* handlers)
    : KivdOperationSessionOperationHandler(established, sequence, properties, sessionHandler, converter, node,
                                           listeners, handlers) {
    (void)serving;
    _setOptions(sequence, OPT_NO_DEREFERENCE_, _node().isNoDereference());
    _setOptions(sequence, OPT_SYMBOLIC_, _node().isSymbolic());
    _setOptions(sequence, OPT_LOGICAL_, _node().isLogical());
    _setOptions(sequence, OPT_PHYSICAL_, _node().isPhysical());
    _setOptions(sequence, OPT_SYMLINK_TARGET_EXPAND_RELATIVE_, _node().getSymlinkTargetExpandRelativeToAbsolute());
    _setDestination(_node().getDestination());
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "construct symlink_target_expand_relative=%d",
                  getSymlinkTargetExpandRelativeToAbsolute() ? 1 : 0);
}

KivdLinkSessionOperationHandler::KivdLinkSessionOperationHandler(
    bool established, uint16_t sequence, bool serving, ::_kiv::proto::KivpSessionProperties* properties,
    ::_kiv::proto::KivpSessionHandler* sessionHandler, ::_kiv::driver::KivdStringConverter* converter,
    const ::_kiv::node::KivnResponderProperties& node)
    : KivdOperationSessionOperationHandler(established, sequence, properties, sessionHandler, converter, node) {
    (void)serving;
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "construct symlink_target_expand_relative=%d",
                  getSymlinkTargetExpandRelativeToAbsolute() ? 1 : 0);
}

KivdLinkSessionOperationHandler::~KivdLinkSessionOperationHandler() = default;

void KivdLinkSessionOperationHandler::setSymlinkTargetExpandRelativeToAbsolute(bool on) {
    _setOptions(getSequence(), OPT_SYMLINK_TARGET_EXPAND_RELATIVE_, on);
}

bool KivdLinkSessionOperationHandler::getSymlinkTargetAcceptExpandRelativeToAbsolute() const {
    _checkNodeProps(__LINE__);
    return _node().getSymlinkTargetAcceptExpandRelativeToAbsolute();
}

void KivdLinkSessionOperationHandler::_validateDestinationDirectory(KivFile& destination) {
    const bool noDereference = isNoDereference();
    const ::_kiv::driver::KivdDocumentRoots* areas = &_sessionProperties()->getDocumentRoots();
    std::unique_ptr<KivFile> dereferenced(
        KivdLinkUtility::createDestinationDereferenced(areas, destination, noDereference));
    if (!KivdLinkUtility::isDestinationAsDirectory(areas, destination, dereferenced.get(), false, false,
                                                   _countTargets())) {
        return;
    }
    const KivFile& tested = dereferenced != nullptr ? *dereferenced : destination;
    const ::_kiv::driver::KivdLook look =
        ::_kiv::driver::kivdLookBeneath(areas, tested.getAbsolutePath(), !noDereference);
    if (!look.exists) {
        _setupAbortReason(REASON_FILE_NOT_FOUND_);
    } else if (!look.isDirectory()) {
        _setupAbortReason(REASON_NOT_DIRECTORY_);
    }
}

}  // namespace _kiv::driver::link::session
