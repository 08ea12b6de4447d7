#pragma once

namespace _kiv::node {
class KivnProperties;
}  // namespace _kiv::node

namespace _kiv::driver {
class KivdStringConverter;
}  // namespace _kiv::driver

namespace _kiv::driver::chattr {

class KivdChangeAttributeInitiator;
class KivdChangeAttributeResponder;

namespace session {
class KivdChangeAttributeSessionManager;
}  // namespace session

class KivdChangeAttributeLoader {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::chattr::KivdChangeAttributeLoader";

    // The half of the session's role, loaded: exactly one out is set and the caller owns it.
    // The half takes the session manager. LuzoNullPointerException for a null argument.
    static void load(session::KivdChangeAttributeSessionManager* sessionManager,
                     const ::_kiv::node::KivnProperties& nodeProperties,
                     ::_kiv::driver::KivdStringConverter* converter, KivdChangeAttributeInitiator** initiator,
                     KivdChangeAttributeResponder** responder);
};

}  // namespace _kiv::driver::chattr
