#pragma once

namespace _kiv::node {
class KivnProperties;
}  // namespace _kiv::node

namespace _kiv::driver {
class KivdStringConverter;
}  // namespace _kiv::driver

namespace _kiv::driver::rename {

class KivdRenameInitiator;
class KivdRenameResponder;

namespace session {
class KivdRenameSessionManager;
}  // namespace session

class KivdRenameLoader {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::rename::KivdRenameLoader";

    // Builds the half of this peer's role into its out-pointer: the initiator on a serving
    // side, the responder otherwise; the other out-pointer is never written. The built half
    // owns the session manager. LuzoNullPointerException for a null argument or a half that
    // could not be built.
    static void load(session::KivdRenameSessionManager* sessionManager,
                     const ::_kiv::node::KivnProperties& nodeProperties,
                     ::_kiv::driver::KivdStringConverter* converter, KivdRenameInitiator** initiator,
                     KivdRenameResponder** responder);
};

}  // namespace _kiv::driver::rename
