/*
 * Passes itself to the shared counter template, whose constructors and destructor are protected,
 * so that counters exist only inside a derived statistics class, and prints them under the label
 * "Initiator".
 */
#pragma once

#include "driver/kivd_conversion_statistics.h"

namespace _kiv::driver {

// The conversion counters every initiator half keeps.
class KivdInitiatorStatistics : public KivdConversionStatistics<KivdInitiatorStatistics> {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::KivdInitiatorStatistics";

    KivdInitiatorStatistics() = default;
    KivdInitiatorStatistics(const KivdInitiatorStatistics&) = default;
    KivdInitiatorStatistics& operator=(const KivdInitiatorStatistics&) = default;
    virtual ~KivdInitiatorStatistics() = default;

    virtual void printToStd() { printCounters("Initiator"); }
};

}  // namespace _kiv::driver
