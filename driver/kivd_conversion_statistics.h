#pragma once

#include <sys/time.h>

#include <cstdint>
#include <cstdio>

#include "driver/kivd_conversion_timer.h"

namespace _kiv::driver {

// The conversion counters both halves keep: how often and how long names were turned into
// protocol byte strings (conversions) and back (inversions). Self is the half's own class,
// so query copies only between statistics of the same half.
template <class Self>
class KivdConversionStatistics {
public:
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
    void query(Self& out) const {
        KivdConversionStatistics& target = out;
        target.conversions_ = conversions_;
        target.conversionTime_ = conversionTime_;
        target.inversions_ = inversions_;
        target.inversionTime_ = inversionTime_;
    }

    uint64_t getNumberOfConversions() const { return conversions_; }
    uint64_t getConversionTime() const { return conversionTime_; }
    uint64_t getNumberOfInversions() const { return inversions_; }
    uint64_t getInversionTime() const { return inversionTime_; }

protected:
    KivdConversionStatistics() = default;
    KivdConversionStatistics(const KivdConversionStatistics&) = default;
    KivdConversionStatistics& operator=(const KivdConversionStatistics&) = default;
    ~KivdConversionStatistics() = default;

    // One line, "<half> statistics : conv ...".
    void printCounters(const char* half) const {
        std::printf("%s statistics : conv %llu usec/%llu times, inv %llu usec/%llu times\n", half,
                    static_cast<unsigned long long>(conversionTime_), static_cast<unsigned long long>(conversions_),
                    static_cast<unsigned long long>(inversionTime_), static_cast<unsigned long long>(inversions_));
    }

private:
    timeval convertStarted_{};
    uint64_t conversions_ = 0;
    uint64_t conversionTime_ = 0;
    timeval invertStarted_{};
    uint64_t inversions_ = 0;
    uint64_t inversionTime_ = 0;
};

}  // namespace _kiv::driver
