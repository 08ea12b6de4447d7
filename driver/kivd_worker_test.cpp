#include "driver/kivd_worker.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "testing/driver/_session/kivd_session_test_support.h"
#include "testing/kivp_synthetic_clock.h"

namespace {

using _kiv::driver::KIVD_LOAD_WAIT_CHECKS;
using _kiv::driver::kivdWaitForLoaded;
using kivd_test::TestManager;

// How long the notices of one multi-entry request wait for loading in all, each entry on its own,
// on the synthetic clock: the number of sleeps they take.
size_t sleepsForEntries(const TestManager& manager, int entries) {
    kiv_testing::KivpSyntheticClock clock;
    for (int entry = 0; entry < entries; ++entry) {
        kivdWaitForLoaded(manager);
    }
    return clock.sleeps().size();
}

// A notice waits only while a load can still come; an aborted operation's queued entries (a push
// refused mid-request, its session going down) pass at once instead of the whole wait each.
TEST(KivdWaitForLoaded, WaitsOnlyWhileALoadCanStillComeNeverAfterAnAbort) {
    struct Case {
        std::string name;
        std::function<void(TestManager&)> arrange;
        size_t sleeps;
    };
    constexpr int ENTRIES = 20;
    const std::vector<Case> cases = {
        {"loaded", [](TestManager& m) { m.notifyLoading(), m.notifyLoaded(); }, 0},
        {"not loaded yet: each entry waits its bound",
         [](TestManager&) {}, static_cast<size_t>(ENTRIES) * KIVD_LOAD_WAIT_CHECKS},
        {"still loading", [](TestManager& m) { m.notifyLoading(); },
         static_cast<size_t>(ENTRIES) * KIVD_LOAD_WAIT_CHECKS},
        {"aborted before the load", [](TestManager& m) { m.abort(0x9FFD); }, 0},
        {"aborted while loading", [](TestManager& m) { m.notifyLoading(), m.abort(0x9FFD); }, 0},
        {"failed with a reason while loading", [](TestManager& m) { m.notifyLoading(), m._setReason(0xBFFB); }, 0},
        {"unloading after an abort",
         [](TestManager& m) { m.notifyLoading(), m.notifyLoaded(), m.abort(0x9FFD), m.notifyUnloading(); }, 0},
        {"unloading", [](TestManager& m) { m.notifyLoading(), m.notifyLoaded(), m.notifyUnloading(); }, 0},
        {"unloaded after an abort",
         [](TestManager& m) {
             m.notifyLoading(), m.notifyLoaded(), m.abort(0x9FFD), m.notifyUnloading(), m.notifyUnloaded();
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestManager manager;
        c.arrange(manager);
        EXPECT_EQ(sleepsForEntries(manager, ENTRIES), c.sleeps);
    }
}

}  // namespace
