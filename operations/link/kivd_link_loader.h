#pragma once

namespace _kiv::node {
class KivnProperties;
}  // namespace _kiv::node

namespace _kiv::driver {
class KivdStringConverter;
}  // namespace _kiv::driver

namespace _kiv::driver::link {

class KivdLinkInitiator;
class KivdLinkResponder;

namespace session {
class KivdLinkSessionManager;
}  // namespace session

class KivdLinkLoader {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::link::KivdLinkLoader";

    // Builds the half of this peer's role into its out-pointer: the initiator on a serving
    // side, the responder otherwise. The built half owns the session manager.
    // LuzoNullPointerException for a null argument or a half that could not be built.
    static void load(session::KivdLinkSessionManager* sessionManager,
                     const ::_kiv::node::KivnProperties& nodeProperties,
                     ::_kiv::driver::KivdStringConverter* converter, KivdLinkInitiator** initiator,
                     KivdLinkResponder** responder);
};

}  // namespace _kiv::driver::link
