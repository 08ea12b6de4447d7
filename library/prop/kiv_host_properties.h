#pragma once

#include <cstdint>
#include <string>

#include "library/kiv_log_rolling_configuration.h"
#include "library/prop/kiv_host_properties_table.h"
#include "library/prop/kiv_property_table.h"

namespace kiv::_prop {

// The settings of the local host: application name, statistics and output logs, memory-copy
// concurrency, TCP tuning. Copied by assignment; it has no clone.
class KivHostProperties {
public:
    static constexpr const char* CLAZZ = "kiv::_prop::KivHostProperties";

    KivHostProperties();
    KivHostProperties(const KivHostProperties& other);
    KivHostProperties& operator=(const KivHostProperties& other);
    virtual ~KivHostProperties();

    KIV_PROP_DECLARE_ACCESSORS(KIV_HOST_PROPERTIES_TABLE)

private:
    void _copyInDeep(const KivHostProperties& other);

    KIV_PROP_DECLARE_MEMBERS(KIV_HOST_PROPERTIES_TABLE)
};

}  // namespace kiv::_prop
