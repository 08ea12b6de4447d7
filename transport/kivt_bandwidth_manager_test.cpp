/*
 * Drives managers and contexts with a hand-set clock, so intervals end only when a test says so
 * and each grant can be given as an exact number. The shared-memory tests run in child processes
 * and report the failing step as an exit code, because they change process-wide managers and
 * names. Between them they cover budgets and refills, the order child, parent, manager, and the
 * life of the shared record from set-up to unlink.
 */
#include "transport/kivt_bandwidth_manager.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>

#include "foundation/rt/exceptions.h"
#include "runtime/kiv_inter_process.h"
#include "testing/kiv_fork.h"
#include "testing/kivp_log_capture.h"

namespace {

using _kiv::transport::KivtBandwidthManagedChannelContext;
using _kiv::transport::KivtBandwidthManager;

struct timeval fakeNow;

int fakeClock(struct timeval* tv) {
    *tv = fakeNow;
    return 0;
}

// Carries full seconds over: 900000 us plus 250000 us becomes one more second and 150000 us. Meant
// for steps forward.
void advance(long usec) {
    fakeNow.tv_usec += usec;
    fakeNow.tv_sec += fakeNow.tv_usec / 1000000;
    fakeNow.tv_usec %= 1000000;
}

bool shmExists(const std::string& name) {
    // Opened without O_CREAT, so the check cannot create the object it looks for.
    const int fd = ::shm_open(name.c_str(), O_RDONLY, 0);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    return true;
}

class BandwidthTest : public ::testing::Test {
protected:
    void SetUp() override {
        fakeNow.tv_sec = 5000;
        fakeNow.tv_usec = 0;
        KivtBandwidthManager::_clock = &fakeClock;
    }
    // Puts the real clock back, so that tests outside this fixture are not left with a frozen
    // time.
    void TearDown() override { KivtBandwidthManager::_clock = nullptr; }
};

TEST_F(BandwidthTest, ContextGrantsItsIntervalBudgetThenRefillsLazily) {
    KivtBandwidthManagedChannelContext context;
    context.setBandwidthManagement(100000000);
    EXPECT_TRUE(context.isBandwidthManaged());
    EXPECT_EQ(KivtBandwidthManager::_intervalBudgetOf(100000000), 3125000);
    EXPECT_EQ(context.acquire(1000000), 1000000);
    EXPECT_EQ(context.acquire(1000000), 1000000);
    EXPECT_EQ(context.acquire(1000000), 1000000);
    // Three grants of 1000000 leave 3125000 - 3000000 = 125000.
    EXPECT_EQ(context.acquire(1000000), 125000);
    EXPECT_EQ(context.acquire(1000000), 0);
    advance(250000);
    EXPECT_EQ(context.acquire(1000000), 0);  // served from what was left, then refilled
    EXPECT_EQ(context._lastIntervalAcquired(), 3125000);
    EXPECT_EQ(context.acquire(1000000), 1000000);
}

TEST_F(BandwidthTest, LimitsAboveTenGigabitAreUnlimited) {
    KivtBandwidthManagedChannelContext context;
    context.setBandwidthManagement(10000000000LL);
    EXPECT_EQ(context.getLimitation(), 10000000000LL);
    // The largest accepted limit gives 10000000000 / 32 = 312500000 bytes per interval; one bit
    // per second more turns into unlimited.
    EXPECT_EQ(context.acquire(400000000), 312500000);
    context.setBandwidthManagement(10000000001LL);
    EXPECT_EQ(context.getLimitation(), -1);
    EXPECT_FALSE(context.isBandwidthManaged());
}

TEST_F(BandwidthTest, UnlimitedContextGrantsWhatIsAsked) {
    KivtBandwidthManagedChannelContext context;
    EXPECT_EQ(context.getLimitation(), -1);
    EXPECT_EQ(context.acquire(123456789), 123456789);
    EXPECT_EQ(context.acquire(0), 0);
    // A context named as its own parent would lock itself twice; it stays without a parent.
    context.setParentBandwidthManagement(&context);
    EXPECT_EQ(context.acquire(10), 10);
}

TEST_F(BandwidthTest, NegativeRequestsAreRefusedByBoth) {
    KivtBandwidthManagedChannelContext context;
    KivtBandwidthManager manager;
    manager._setup(false, false);
    // The unary plus turns each lambda into a plain function pointer, which gives both the same
    // type and lets them share one list.
    for (auto call : {+[](KivtBandwidthManagedChannelContext& c, KivtBandwidthManager&) { c.acquire(-1); },
                      +[](KivtBandwidthManagedChannelContext&, KivtBandwidthManager& m) { m.acquire(-1); }}) {
        try {
            call(context, manager);
            ADD_FAILURE() << "accepted";
        } catch (const luzo::_rt::LuzoIllegalArgumentException& e) {
            EXPECT_EQ(e.getMessage(), "Invalid acquiring request to consume transport.");
        }
    }
}

TEST_F(BandwidthTest, ManagerIsUnlimitedUntilALimitIsSetAndGrantsNothingTornDown) {
    KivtBandwidthManager never;
    // A manager that was never set up throws, while one that was torn down grants 0, as checked
    // further below.
    EXPECT_THROW(never.acquire(1), luzo::_rt::LuzoIllegalStateException);

    KivtBandwidthManager manager(true);
    manager._setup(false, false);
    EXPECT_EQ(manager.getTotalLimitation(), -1);
    // This call also starts the interval, since a new record begins at time 0. The three limited
    // grants below therefore fall into one interval and add up to 250000.
    EXPECT_EQ(manager.acquire(5000000), 5000000);
    manager.setTotalBandwidthManagement(8000000);  // 250,000 bytes per interval
    EXPECT_EQ(manager.acquire(200000), 200000);
    EXPECT_EQ(manager.acquire(200000), 50000);
    EXPECT_EQ(manager.acquire(200000), 0);
    manager.setTotalBandwidthManagement(20000000000LL);
    EXPECT_EQ(manager.getTotalLimitation(), -1);

    manager._teardown();
    EXPECT_EQ(manager.acquire(100), 0);
    EXPECT_EQ(manager.getTotalLimitation(), 0);
    manager.setTotalBandwidthManagement(1000);  // ignored while torn down
    manager._setup(false, false);
    EXPECT_EQ(manager.getTotalLimitation(), -1);
    EXPECT_THROW(manager.registerBandwidthManagement(nullptr), luzo::_rt::LuzoNullPointerException);
}

TEST_F(BandwidthTest, ParentAndManagerCapTheGrantAndTheRefusedPartGoesBack) {
    KivtBandwidthManager::s_setup(false, false, false);
    KivtBandwidthManager& manager = KivtBandwidthManager::getDefaultInstance(false);
    KivtBandwidthManagedChannelContext parent;
    parent.setBandwidthManagement(16000);  // 500 bytes per interval
    KivtBandwidthManagedChannelContext child;
    child.setInbound(false);
    child.setParentBandwidthManagement(&parent);
    child.loadManager();

    // Manager unlimited: the smaller of child (unlimited) and parent wins.
    EXPECT_EQ(child.acquire(1000), 500);
    // The clock stands still, so the parent's 500 bytes are spent and not refilled.
    EXPECT_EQ(child.acquire(1000), 0);

    parent.setBandwidthManagement(16000);
    manager.setTotalBandwidthManagement(6400);  // 200 bytes per interval
    kiv_testing::KivpLogCapture capture;
    // The parent grants 500, the manager cuts that to 200, and 300 return to the parent.
    EXPECT_EQ(child.acquire(1000), 200);
    EXPECT_TRUE(capture.contains("acquire revert 300"));
    EXPECT_EQ(parent.acquire(1000), 300);  // the 300 the manager refused came back

    // Without manager acquisition only the parent counts.
    parent.setBandwidthManagement(16000);
    child.setNoAcquisitionByManager(true);
    // The manager's 200 bytes are used up at this point, so a grant of 500 shows that it was not
    // asked.
    EXPECT_EQ(child.acquire(1000), 500);
    KivtBandwidthManager::s_teardown(false);
}

TEST_F(BandwidthTest, ContextRefusesExportAndImport) {
    KivtBandwidthManagedChannelContext context;
    EXPECT_THROW(context.exportViaIPCIOFilter(nullptr), _kiv::ipc::KivInterProcessException);
    EXPECT_THROW(context.importViaIPCIOFilter(nullptr), _kiv::ipc::KivInterProcessException);
}

TEST(BandwidthShared, TwoProcessesShareTheOutboundBudgetAndTheLastUnlinks) {
    // Each step returns its own number, so the code compared at the end tells which one failed; 0
    // means that all passed.
    const int code = kiv_testing::runInChild([] {
        KivtBandwidthManager::s_setup(false, true, true);
        KivtBandwidthManager& first = KivtBandwidthManager::getDefaultInstance(false);
        const std::string name = KivtBandwidthManager::DEFAULT_MANAGER_OUTBOUND_SHM_NAME_;
        // The prefix has 21 characters, which leaves 32 for the generated part of the name.
        if (name.size() != 53 || name.rfind("/kiv_bw_man_outbound_", 0) != 0 || first._users() != 1) {
            return 1;
        }
        fakeNow.tv_sec = 7000;
        fakeNow.tv_usec = 0;
        KivtBandwidthManager::_clock = &fakeClock;
        first.setTotalBandwidthManagement(8000000);  // 250,000 bytes per interval
        // Without this the second process would make the record's first call, refill the budget
        // after its own grant, and leave 250000 instead of 50000.
        first.acquire(0);                            // starts the interval
        kiv_testing::SteppedChild second;
        second.start(
            [] {
                KivtBandwidthManager::s_setup(false, true, false);
                KivtBandwidthManager& attached = KivtBandwidthManager::getDefaultInstance(false);
                // A count of 2 and the limit set by the first process show that the existing
                // record was joined, not made anew.
                const bool ok = attached._users() == 2 && attached.getTotalLimitation() == 8000000;
                return ok && attached.acquire(200000) == 200000 ? 0 : 1;
            },
            [] {
                KivtBandwidthManager::s_teardown(false);
                return 0;
            });
        if (second.firstResult() != 0) {
            return 2;
        }
        if (first.acquire(200000) != 50000) {  // what the other process left
            return 3;
        }
        second.go();
        // The first of two tear-downs only lowers the count; the object has to outlive it and go
        // with the last user.
        if (second.wait() != 0 || first._users() != 1 || !shmExists(name)) {
            return 4;
        }
        KivtBandwidthManager::s_teardown(false);
        return shmExists(name) ? 5 : 0;
    });
    EXPECT_EQ(code, 0);
}

std::string LEFTOVER;
// Returns the same name for each fresh set-up, so the second one meets the object the first left
// behind. The empty result keeps the name in use.
std::string fixedName(const std::string&, const std::string&, bool create) { return create ? LEFTOVER : std::string(); }

TEST(BandwidthShared, LeftoverIsFoundLoggedAndReplaced) {
    const int code = kiv_testing::runInChild([] {
        LEFTOVER = "/kiv_bw_man_inbound_test_" + std::to_string(::getpid());
        KivtBandwidthManager::_nameGenerator = &fixedName;
        {
            // Its destructor only unmaps, so the object stays behind with one user and a limit of
            // 1000.
            KivtBandwidthManager earlier(true);
            earlier._setup(true, true);
            earlier.setTotalBandwidthManagement(1000);
        }  // ends without tear-down
        if (!shmExists(LEFTOVER)) {
            return 1;
        }
        KivtBandwidthManager::DEFAULT_MANAGER_INBOUND_SHM_NAME_.clear();
        kiv_testing::KivpLogCapture capture;
        KivtBandwidthManager::s_setup(true, true, true);
        KivtBandwidthManager& manager = KivtBandwidthManager::getDefaultInstance(true);
        // Joining the leftover would have shown 2 users and the limit 1000; 1 and -1 prove a new
        // record.
        const bool ok = capture.contains("A previous shared memory for bandwidth manager was found and it was unlinked.") &&
                        manager._users() == 1 && manager.getTotalLimitation() == -1;
        KivtBandwidthManager::s_teardown(true);
        // Looked up before the clean-up unlink below, which would otherwise hide an object that
        // the tear-down had left.
        const bool gone = !shmExists(LEFTOVER);
        ::shm_unlink(LEFTOVER.c_str());
        return ok && gone ? 0 : 2;
    });
    EXPECT_EQ(code, 0);
}

}  // namespace
