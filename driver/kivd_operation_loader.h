#pragma once

#include "foundation/rt/exceptions.h"

namespace _kiv::node {
class KivnProperties;
}  // namespace _kiv::node

namespace _kiv::driver {

class KivdStringConverter;

// The loader of every single-operation driver: builds the half of the session's role into its
// out-pointer and never writes the other. LuzoNullPointerException for a null argument or a
// half that could not be built; the halves' own exceptions pass unchanged.
template <class Initiator, class Responder, class SessionManager>
void kivdLoadOperationHalf(SessionManager* sessionManager, const ::_kiv::node::KivnProperties& nodeProperties,
                           KivdStringConverter* converter, Initiator** initiator, Responder** responder,
                           const char* clazz) {
    if (sessionManager == nullptr || initiator == nullptr || responder == nullptr) {
        throw ::luzo::_rt::LuzoNullPointerException(clazz, __LINE__);
    }
    if (sessionManager->isInitiator()) {
        Initiator* built = Initiator::load(sessionManager, nodeProperties, converter);
        if (built == nullptr) {
            throw ::luzo::_rt::LuzoNullPointerException(clazz, __LINE__);
        }
        *initiator = built;
        return;
    }
    Responder* built = Responder::load(sessionManager, nodeProperties, converter);
    if (built == nullptr) {
        throw ::luzo::_rt::LuzoNullPointerException(clazz, __LINE__);
    }
    *responder = built;
}

}  // namespace _kiv::driver
