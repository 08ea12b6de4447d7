#pragma once

namespace _kiv::node {
class KivnProperties;
}  // namespace _kiv::node

namespace _kiv::driver {
class KivdStringConverter;
}  // namespace _kiv::driver

namespace _kiv::driver::pwd {

class KivdPrintWorkingDirectoryInitiator;
class KivdPrintWorkingDirectoryResponder;

namespace session {
class KivdPrintWorkingDirectorySessionManager;
}  // namespace session

class KivdPrintWorkingDirectoryLoader {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::pwd::KivdPrintWorkingDirectoryLoader";

    // Builds the half of this peer's role into its out-pointer: the initiator on a serving side,
    // the responder otherwise; the half owns the session manager. LuzoNullPointerException for a
    // null argument or a half that could not be built.
    static void load(session::KivdPrintWorkingDirectorySessionManager* sessionManager,
                     const ::_kiv::node::KivnProperties& nodeProperties,
                     ::_kiv::driver::KivdStringConverter* converter, KivdPrintWorkingDirectoryInitiator** initiator,
                     KivdPrintWorkingDirectoryResponder** responder);
};

}  // namespace _kiv::driver::pwd
