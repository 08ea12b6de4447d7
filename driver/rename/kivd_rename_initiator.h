#pragma once

#include "driver/kivd_initiator.h"

namespace _kiv::node {
class KivnProperties;
}  // namespace _kiv::node

namespace _kiv::driver::rename {

namespace session {
class KivdRenameSessionManager;
}  // namespace session

// The serving half of the rename operation as the loader and the serving adapter reach it.
// Only its entry point is declared here; the serving half's modules define the rest.
class KivdRenameInitiator : public ::_kiv::driver::KivdInitiator {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::rename::KivdRenameInitiator";

    ~KivdRenameInitiator() override = default;

    // Builds and loads the serving half; the caller owns it.
    static KivdRenameInitiator* load(session::KivdRenameSessionManager* sessionManager,
                                     const ::_kiv::node::KivnProperties& nodeProperties,
                                     ::_kiv::driver::KivdStringConverter* converter);
};

}  // namespace _kiv::driver::rename
