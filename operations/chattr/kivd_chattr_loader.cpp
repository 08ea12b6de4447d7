/*
 * Turns a session manager into the half of the operation that its role asks for, and passes that
 * half back through the matching out pointer.
 */
#include "operations/chattr/kivd_chattr_loader.h"

#include "foundation/rt/exceptions.h"
#include "operations/chattr/kivd_chattr_initiator.h"
#include "operations/chattr/kivd_chattr_responder.h"
#include "operations/chattr/session/kivd_chattr_session_manager.h"

namespace _kiv::driver::chattr {

void KivdChangeAttributeLoader::load(session::KivdChangeAttributeSessionManager* sessionManager,
                                     const ::_kiv::node::KivnProperties& nodeProperties,
                                     ::_kiv::driver::KivdStringConverter* converter,
                                     KivdChangeAttributeInitiator** initiator,
                                     KivdChangeAttributeResponder** responder) {
    // Checked before a half is built, so on this throw the session manager still belongs to the
    // caller.
    if (sessionManager == nullptr || initiator == nullptr || responder == nullptr) {
        throw ::luzo::_rt::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    if (sessionManager->isInitiator()) {
        *initiator = KivdChangeAttributeInitiator::load(sessionManager, nodeProperties, converter);
        if (*initiator == nullptr) {
            throw ::luzo::_rt::LuzoNullPointerException(CLAZZ, __LINE__);
        }
        // The responder's out pointer stays untouched, as the initiator's does on the other path.
        // Callers should set both to null beforehand to tell which one was filled.
        return;
    }
    *responder = KivdChangeAttributeResponder::load(sessionManager, nodeProperties, converter);
    if (*responder == nullptr) {
        throw ::luzo::_rt::LuzoNullPointerException(CLAZZ, __LINE__);
    }
}

}  // namespace _kiv::driver::chattr
