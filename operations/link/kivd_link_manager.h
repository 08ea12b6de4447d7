#pragma once

#include "driver/kivd_manager.h"

namespace _kiv::driver::link {

// The manager both halves derive from; each side supplies the base's open operations
// (notifications, module completion, block sizes, interaction and the abort hooks).
class KivdLinkManager : public ::_kiv::driver::KivdManager {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::link::KivdLinkManager";

    KivdLinkManager() = default;
    ~KivdLinkManager() override = default;
};

}  // namespace _kiv::driver::link
