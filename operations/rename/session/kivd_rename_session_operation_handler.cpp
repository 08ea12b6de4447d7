/*
 * Supplies what rename adds to the shared session operation handler. The client's constructor puts
 * the no-overwrite option and the destination into the session for the negotiation; on the serving
 * side the directory check judges that destination. A refusal is recorded through
 * _setupAbortReason, not returned, so leaving the check without that call means it found nothing
 * to object to.
 */
#include "operations/rename/session/kivd_rename_session_operation_handler.h"

#include <memory>

#include "driver/kivd_operation_initiator_modules.h"
#include "operations/rename/kivd_rename_utility.h"
#include "protocol/session/records/kivn_responder_properties.h"
#include "runtime/kiv_file.h"

namespace _kiv::driver::rename::session {

using ::_kiv::_rt::KivFile;
using ::_kiv::driver::rename::KivdRenameUtility;

KivdRenameSessionOperationHandler::KivdRenameSessionOperationHandler(
    bool established, uint16_t sequence, bool serving, ::_kiv::proto::KivpSessionProperties* properties,
    ::_kiv::proto::KivpSessionHandler* sessionHandler, ::_kiv::driver::KivdStringConverter* converter,
    const Node& node, ::_kiv::node::KivnRenameListeners* listeners, ::_kiv::node::KivnRenameHandlers* handlers)
    : KivdOperationSessionOperationHandler(established, sequence, properties, sessionHandler, converter, node,
                                           listeners, handlers) {
    (void)serving;
    // Only this option is rename's own; force and interactive are handled by the shared base
    // class.
    _setOptions(sequence, OPT_NO_OVERWRITE_, _node().isNoOverwrite());
    _setDestination(_node().getDestination());
}

// The serving side has no rename node to read, so options and destination stay unset until the
// Hello brings them.
KivdRenameSessionOperationHandler::KivdRenameSessionOperationHandler(
    bool established, uint16_t sequence, bool serving, ::_kiv::proto::KivpSessionProperties* properties,
    ::_kiv::proto::KivpSessionHandler* sessionHandler, ::_kiv::driver::KivdStringConverter* converter,
    const ::_kiv::node::KivnResponderProperties& node)
    : KivdOperationSessionOperationHandler(established, sequence, properties, sessionHandler, converter, node) {
    (void)serving;
}

KivdRenameSessionOperationHandler::~KivdRenameSessionOperationHandler() = default;

void KivdRenameSessionOperationHandler::_validateDestinationDirectory(KivFile& destination) {
    const ::_kiv::driver::KivdDocumentRoots* areas = &_sessionProperties()->getDocumentRoots();
    // The number of targets counts here: a missing destination with one source returns as a
    // possible new name, while with two it goes on and is refused as not found.
    if (!KivdRenameUtility::isDestinationAsDirectory(areas, destination, false, false, _countTargets())) {
        return;
    }
    // A link out of the areas and back into a directory of them stands for that directory.
    const std::unique_ptr<KivFile> dereferenced(KivdRenameUtility::createDestinationDereferenced(areas, destination));
    // A null dereferenced means the destination is looked at as it was given.
    const ::_kiv::driver::KivdLook look = ::_kiv::driver::kivdLookBeneath(
        areas, (dereferenced ? *dereferenced : destination).getAbsolutePath(), true);
    // Existence is tested first, so a missing path is reported as not found and not as something
    // other than a directory.
    if (!look.exists) {
        _setupAbortReason(REASON_FILE_NOT_FOUND_);
    } else if (!look.isDirectory()) {
        _setupAbortReason(REASON_NOT_DIRECTORY_);
    }
}

}  // namespace _kiv::driver::rename::session
