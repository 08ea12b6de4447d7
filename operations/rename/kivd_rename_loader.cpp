#include "operations/rename/kivd_rename_loader.h"

#include "driver/kivd_operation_loader.h"
#include "operations/rename/kivd_rename_initiator.h"
#include "operations/rename/kivd_rename_responder.h"
#include "operations/rename/session/kivd_rename_session_manager.h"

namespace _kiv::driver::rename {

void KivdRenameLoader::load(session::KivdRenameSessionManager* sessionManager,
                            const ::_kiv::node::KivnProperties& nodeProperties,
                            ::_kiv::driver::KivdStringConverter* converter, KivdRenameInitiator** initiator,
                            KivdRenameResponder** responder) {
    ::_kiv::driver::kivdLoadOperationHalf(sessionManager, nodeProperties, converter, initiator, responder, CLAZZ);
}

}  // namespace _kiv::driver::rename
