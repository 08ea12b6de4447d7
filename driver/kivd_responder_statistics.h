#pragma once

#include <sys/time.h>

#include <cstdint>
#include <cstdio>

#include "driver/kivd_conversion_timer.h"

namespace _kiv::driver {

// The conversion counters every responder half keeps: how often and how long names were
// turned into protocol byte strings (conversions) and back (inversions).
class KivdResponderStatistics {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::KivdResponderStatistics";

    KivdResponderStatistics() = default;
    KivdResponderStatistics(const KivdResponderStatistics&) = default;
    KivdResponderStatistics& operator=(const KivdResponderStatistics&) = default;
    virtual ~KivdResponderStatistics() = default;

    virtual void printToStd() {
        std::printf("Responder statistics : conv %llu usec/%llu times, inv %llu usec/%llu times\n",
                    static_cast<unsigned long long>(conversionTime_), static_cast<unsigned long long>(conversions_),
                    static_cast<unsigned long long>(inversionTime_), static_cast<unsigned long long>(inversions_));
    }

    void startConvert() { kivdTakeConversionStart(convertStarted_); }
    void endConvert() {
        conversionTime_ += kivdConversionMicroseconds(convertStarted_);
        conversions_++;
    }
    void startInvert() { kivdTakeConversionStart(invertStarted_); }
    void endInvert() {
        inversionTime_ += kivdConversionMicroseconds(invertStarted_);
        inversions_++;
    }

    // Copies the two counts and the two totals; the start times stay the target's own.
    void query(KivdResponderStatistics& out) const {
        out.conversions_ = conversions_;
        out.conversionTime_ = conversionTime_;
        out.inversions_ = inversions_;
        out.inversionTime_ = inversionTime_;
    }

    uint64_t getNumberOfConversions() const { return conversions_; }
    uint64_t getConversionTime() const { return conversionTime_; }
    uint64_t getNumberOfInversions() const { return inversions_; }
    uint64_t getInversionTime() const { return inversionTime_; }

private:
    timeval convertStarted_{};
    uint64_t conversions_ = 0;
    uint64_t conversionTime_ = 0;
    timeval invertStarted_{};
    uint64_t inversions_ = 0;
    uint64_t inversionTime_ = 0;
};

}  // namespace _kiv::driver
