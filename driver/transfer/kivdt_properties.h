#pragma once

#include "driver/kivd_properties.h"

namespace _kiv::node {
class KivnProperties;
}
namespace _kiv::driver {
class KivdStringConverter;
}

namespace _kiv::driver::transfer {

namespace session {
class KivdtSessionDriver;
}

// The resolved settings of a transfer, common to both halves. Only what the halves' own
// settings build on is declared here; the transfer core defines it.
class KivdtProperties : public ::_kiv::driver::KivdProperties {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::KivdtProperties";

    KivdtProperties() = default;
    ~KivdtProperties() override = default;

    void setup(session::KivdtSessionDriver* sessionDriver, const ::_kiv::node::KivnProperties& nodeProperties,
               ::_kiv::driver::KivdStringConverter* converter);
};

}  // namespace _kiv::driver::transfer
