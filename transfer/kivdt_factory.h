#pragma once

namespace _kiv::node {
class KivnProperties;
}  // namespace _kiv::node

namespace _kiv::driver {
class KivdStringConverter;
}  // namespace _kiv::driver

namespace _kiv::driver::transfer {

namespace session {
class KivdtSessionDriver;
}  // namespace session

class KivdtInitiator_;
class KivdtResponder_;

// Loads the half of the transfer this peer plays, as its session driver tells.
class KivdtFactory {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::KivdtFactory";

    KivdtFactory() = default;
    ~KivdtFactory() = default;

    // Writes exactly one of the two out-pointers. LuzoNullPointerException without a session
    // driver or an out-pointer; a failed load is a KivdException with the failure as its cause and
    // reason 0xA003 for a security refusal, 0xB802 for an unpermitted operation on the sending
    // side, 0 otherwise. After a failed load the side's adapter is deleted here, since no half took
    // it; the session driver stays with the caller.
    static void loadDriver(session::KivdtSessionDriver* sessionDriver, ::_kiv::node::KivnProperties& properties,
                           ::_kiv::driver::KivdStringConverter* converter, KivdtInitiator_** initiatorOut,
                           KivdtResponder_** responderOut);
};

}  // namespace _kiv::driver::transfer
