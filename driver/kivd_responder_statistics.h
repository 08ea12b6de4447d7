/*
 * Gives the responder side its conversion counters by passing the class itself to the counter base
 * as template argument, and prints them through a virtual method under the label "Responder".
 */
#pragma once

#include "driver/kivd_conversion_statistics.h"

namespace _kiv::driver {

// The conversion counters every responder half keeps.
class KivdResponderStatistics : public KivdConversionStatistics<KivdResponderStatistics> {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::KivdResponderStatistics";

    KivdResponderStatistics() = default;
    KivdResponderStatistics(const KivdResponderStatistics&) = default;
    KivdResponderStatistics& operator=(const KivdResponderStatistics&) = default;
    virtual ~KivdResponderStatistics() = default;

    virtual void printToStd() { printCounters("Responder"); }
};

}  // namespace _kiv::driver
