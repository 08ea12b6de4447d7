#include "node/kivn_end_point_utility.h"

#include <gtest/gtest.h>

#include <csignal>
#include <vector>

#include "node/kivn_point.h"
#include "runtime/std/kiv_std_signal.h"
#include "testing/kivp_synthetic_clock.h"

namespace {

using _kiv::node::KivnAbortOptions;
using _kiv::node::KivnEndPointUtility;
using _kiv::node::KivnPoint;

class SignalledPoint : public KivnPoint {
public:
    std::vector<uint16_t> onAborts;
    uint8_t getType() const override { return 1; }
    uint16_t getSequence() const override { return 0; }
    void execute() override {}
    void start() override {}
    void shutdown() override {}
    bool isWorking() override { return false; }
    uint16_t getExitCode() override { return 0; }
    using KivnPoint::abort;
    using KivnPoint::onAbort;
    void abort(uint16_t, const KivnAbortOptions&) override {}
    void onAbort(uint16_t reason, const KivnAbortOptions&) override { onAborts.push_back(reason); }
    void onCreated() override {}
};

TEST(KivnEndPointUtilityTest, ReasonBySignal) {
    struct Case {
        int signal;
        uint16_t reason;
    };
    for (const Case& c : std::vector<Case> {{0, 0}, {SIGTERM, 0x9FFD}, {SIGINT, 0x9FFD}, {SIGXFSZ, 0xBFF9},
                                            {SIGUSR2, 0xBFF9}, {SIGWINCH, 0}}) {
        _kiv_std_signal_manager_record_signal(c.signal);
        EXPECT_EQ(c.reason, KivnEndPointUtility::checkReasonBySignal()) << c.signal;
    }
    _kiv_std_signal_manager_clear_recorded_signal();
}

TEST(KivnEndPointUtilityTest, CheckSignalPassesTheFirstReasonOnlyAndConsumesWinch) {
    SignalledPoint point;
    _kiv_std_signal_manager_record_signal(SIGTERM);
    KivnEndPointUtility::checkSignal(&point);
    _kiv_std_signal_manager_record_signal(SIGXCPU);
    KivnEndPointUtility::checkSignal(&point);
    EXPECT_EQ((std::vector<uint16_t> {0x9FFD}), point.onAborts);
    _kiv_std_signal_manager_record_signal(SIGWINCH);
    KivnEndPointUtility::checkSignal(&point);
    EXPECT_EQ(0, _kiv_std_signal_manager_recorded_signal());
    KivnEndPointUtility::checkSignal(nullptr);
}

TEST(KivnEndPointUtilityTest, NextPortNumberWrapsToOne) {
    EXPECT_EQ(1, KivnEndPointUtility::nextPortNumber(65535));
    EXPECT_EQ(874, KivnEndPointUtility::nextPortNumber(873));
}

// The monitor's pause sleeps the time it is given in short slices and stops once the module
// no longer performs, so the end of an operation is seen within a slice.
TEST(KivnEndPointUtilityTest, TheMonitorsPauseEndsWithinASliceOfTheModulesEnd) {
    struct Case {
        long long pause;
        int performingChecks;  // the checks that still answer "performing"
        std::vector<long long> slept;
    };
    const long long S = KivnEndPointUtility::MONITOR_SLICE_;
    const std::vector<Case> cases = {
        {128000, 1000, std::vector<long long>(64, S)},  // performing throughout: the whole pause
        {128000, 0, {S}},                               // ended before the first check
        {128000, 2, {S, S, S}},
        {5000, 1000, {S, S, 1000}},                     // a pause that is not a whole number of slices
        {700, 1000, {700}},
        {0, 1000, {}},
    };
    for (const Case& c : cases) {
        kiv_testing::KivpSyntheticClock clock;
        int checks = 0;
        KivnEndPointUtility::pauseWhile(c.pause, [&] { return checks++ < c.performingChecks; });
        EXPECT_EQ(clock.sleeps(), c.slept) << c.pause << " " << c.performingChecks;
    }
}

}  // namespace
