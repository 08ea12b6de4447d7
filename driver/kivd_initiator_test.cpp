/*
 * Runs the same checks on the initiator and the responder half through templates. checkConversions
 * calls convert and invert first without and then with a converter, and reads the counters back
 * through a query. checkTiming works on the statistics alone, with a synthetic clock moved by hand
 * so that the expected microseconds are exact. Because time is taken only under verbose logging,
 * VerboseOn switches that on for a scope and restores the earlier state afterwards.
 */
#include "driver/kivd_initiator.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "driver/kivd_responder.h"
#include "foundation/rt/exceptions.h"
#include "protocol/session/kivp_string.h"
#include "protocol/session/records/kivd_string_converter.h"
#include "foundation/log/luzo_log.h"
#include "testing/capture_output.h"
#include "testing/kivp_log_capture.h"
#include "testing/kivp_synthetic_clock.h"

namespace {

using _kiv::driver::KivdInitiatorStatistics;
using _kiv::driver::KivdResponderStatistics;
using _kiv::driver::KivdStringConverter;
using _kiv::proto::KivpString;

// Gives the pure virtual methods empty bodies so that a half can be created, and makes the
// protected converter setter public for the test.
template <class Base>
class TestHalf : public Base {
public:
    void start() override {}
    bool abort(unsigned short, bool) override { return true; }
    void unload() override {}
    bool isPerforming() const override { return false; }
    unsigned short getErrorCode() const override { return 0; }
    using Base::_setStringConverter;
};

template <class Half, class Statistics>
void checkConversions() {
    Half half;
    const KivpString bytes(3, "abc");
    try {
        half.convert("abc");
        FAIL() << "converted";
    } catch (const luzo::_rt::LuzoIllegalStateException& e) {
        EXPECT_EQ(e.getMessage(), "A string converter is not loaded yet.");
    }
    EXPECT_THROW(half.invert(bytes), luzo::_rt::LuzoIllegalStateException);
    Statistics statistics;
    // Both refused calls above raised before a start time was taken, so nothing may have been
    // counted.
    half._queryStatistics(statistics);
    EXPECT_EQ(statistics.getNumberOfConversions(), 0U);
    EXPECT_EQ(statistics.getNumberOfInversions(), 0U);

    const KivdStringConverter converter("UTF-8", 65001);
    // The setter wants a non-const pointer, but the timed helpers use the converter through a
    // pointer to const.
    half._setStringConverter(const_cast<KivdStringConverter*>(&converter));
    std::unique_ptr<KivpString> converted(half.convert("h\xC3\xA9llo"));
    ASSERT_NE(converted, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(converted->getBytesPtr()), converted->getLength()),
              "h\xC3\xA9llo");
    EXPECT_EQ(half.invert(bytes), "abc");
    EXPECT_EQ(half.invert(bytes), "abc");
    uint64_t inversions = 2;
    // Compiled in only for a half that also inverts a raw pointer with a length; the expected
    // count then rises from 2 to 3. The five bytes come back as "ab" because the text ends at the
    // zero byte.
    if constexpr (requires { half.invert(uint16_t(3), bytes.getBytesPtr()); }) {
        // The peer's bytes inverted where they lie count as one inversion each, as a byte string's.
        EXPECT_EQ(half.invert(uint16_t(5), reinterpret_cast<const uint8_t*>("ab\0cd")), "ab");
        ++inversions;
    }
    half._queryStatistics(statistics);
    EXPECT_EQ(statistics.getNumberOfConversions(), 1U);
    EXPECT_EQ(statistics.getNumberOfInversions(), inversions);

    // A refused conversion leaves the counters as they were.
    EXPECT_THROW(delete half.convert(std::string(70000, 'a')), luzo::_rt::LuzoIllegalArgumentException);
    // The 70000 bytes exceed 65535, the most a 16-bit length can express. The exception leaves
    // between startConvert and endConvert, so the count stays at 1.
    half._queryStatistics(statistics);
    EXPECT_EQ(statistics.getNumberOfConversions(), 1U);
}

TEST(KivdDriverHalves, ConvertAndInvertNeedAConverterAndAreCounted) {
    checkConversions<TestHalf<_kiv::driver::KivdInitiator>, KivdInitiatorStatistics>();
    checkConversions<TestHalf<_kiv::driver::KivdResponder>, KivdResponderStatistics>();
}

// Verbose logging on for a scope, as when the statistics are printed: only then are names timed.
class VerboseOn {
public:
    VerboseOn() : was_(LUZOLogVerboseEnabled()) {}
    ~VerboseOn() {
        if (was_) {
            LUZOLogEnableVerbose();
        } else {
            LUZOLogDisableVerbose();
        }
    }
    VerboseOn(const VerboseOn&) = delete;
    VerboseOn& operator=(const VerboseOn&) = delete;

private:
    // Has to stay declared before capture_: members are initialised in declaration order, and the
    // earlier logging state must be read before the capture can change it.
    bool was_;
    kiv_testing::KivpLogCapture capture_;
};

template <class Statistics>
void checkTiming(const char* line) {
    kiv_testing::KivpSyntheticClock clock;
    {
        // Printed only with verbose logging: without it a conversion is counted and not timed.
        VerboseOn verbose;
        // Switched off again inside the guard, which still restores the state found on entry. The
        // start time is then left zero, so the 1500 microseconds count as 0.
        LUZOLogDisableVerbose();
        Statistics untimed;
        untimed.startConvert();
        clock.advance(1500);
        untimed.endConvert();
        EXPECT_EQ(untimed.getNumberOfConversions(), 1U);
        EXPECT_EQ(untimed.getConversionTime(), 0U);
    }
    VerboseOn verbose;
    Statistics statistics;
    statistics.startConvert();
    clock.advance(1500);
    statistics.endConvert();
    statistics.startConvert();
    clock.advance(2000000);  // across a second boundary
    statistics.endConvert();
    statistics.startInvert();
    clock.advance(7);
    statistics.endInvert();

    Statistics copy;
    statistics.query(copy);
    EXPECT_EQ(copy.getNumberOfConversions(), 2U);
    // The sum of both conversions, 1500 + 2000000.
    EXPECT_EQ(copy.getConversionTime(), 2001500U);
    EXPECT_EQ(copy.getNumberOfInversions(), 1U);
    EXPECT_EQ(copy.getInversionTime(), 7U);

    kiv_testing::CaptureFd out(1);
    Statistics().printToStd();
    // printf may hold the line in its buffer; without the flush it could reach descriptor 1 only
    // after the capture has ended.
    std::fflush(stdout);
    EXPECT_EQ(out.finish(), line);
}

TEST(KivdDriverHalves, StatisticsTimeConversionsOnTheRuntimeClock) {
    checkTiming<KivdInitiatorStatistics>("Initiator statistics : conv 0 usec/0 times, inv 0 usec/0 times\n");
    checkTiming<KivdResponderStatistics>("Responder statistics : conv 0 usec/0 times, inv 0 usec/0 times\n");
}

}  // namespace
