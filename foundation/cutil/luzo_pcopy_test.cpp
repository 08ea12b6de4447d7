/*
 * Checks how a copy is cut into slices, then runs real copies through the worker pool and compares
 * the bytes. The slice plan is a pure function and needs no pool. The pool is shared by the whole
 * process, so a test that sets it up also tears it down, or the next test would inherit its
 * workers and settings. How many workers took part is read from the pool's stopwatch counters, as
 * a difference between two readings.
 */
#include "foundation/cutil/luzo_pcopy.h"

#include "testing/foundation/cutil/luzo_stopwatch_test_support.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <time.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(LuzoParallelCopy, SlicePlan)
{
    struct Case {
        size_t length;
        uint32_t workers;
        std::vector<size_t> slices;
    };
    // An even share of at least 16384 bytes uses all workers, and the remainder goes one byte each
    // to the first ones: 100003 over 4 is 25000 with 3 left over. A smaller share switches to full
    // minimum slices plus a rest: 40000 over 4 would be 10000 each, so it becomes 16384, 16384 and
    // 7232. 65535 and 65536 sit on either side of that switch.
    const std::vector<Case> cases = {
        {100000, 4, {25000, 25000, 25000, 25000}},
        {100003, 4, {25001, 25001, 25001, 25000}},
        {40000, 4, {16384, 16384, 7232}},
        {10, 4, {10}},
        {16384, 4, {16384}},
        {16385, 4, {16384, 1}},
        {65536, 4, {16384, 16384, 16384, 16384}},
        {65535, 4, {16384, 16384, 16384, 16383}},
        {65539, 4, {16385, 16385, 16385, 16384}},
        {33554432, 16, std::vector<size_t>(16, 2097152)},
        {50000, 1, {50000}},
        {0, 4, {}},
    };
    for (const auto& c : cases) {
        // The plan may fill one entry per worker, so the array has that size. Cutting it to the
        // returned number makes the comparison check the count as well as the sizes.
        std::vector<size_t> slices(c.workers, 0);
        uint32_t used = Luzo_mt_slice_plan(c.length, c.workers, slices.data());
        slices.resize(used);
        EXPECT_EQ(c.slices, slices) << c.length << " bytes over " << c.workers;
    }
}

// Number of workers collected since the last call: the pool records slot 3 once per worker.
class Collected {
public:
    // The counter runs on across tests, so counting starts from its present value. Polling may
    // record slot 3 several times for one worker, so the tests that use this class run the pool
    // with wait type 2.
    Collected() : last_(luzo_test::readStopwatchStats().times[3]) {}
    uint32_t since()
    {
        uint32_t now = luzo_test::readStopwatchStats().times[3];
        uint32_t n = now - last_;
        last_ = now;
        return n;
    }

private:
    uint32_t last_;
};

struct PoolConfig {
    uint32_t workers;
    int waitType;
    uint32_t expiration;
    int shortcut;
};

class LuzoParallelCopyPool : public ::testing::TestWithParam<PoolConfig> {
protected:
    // TearDown also runs when the assertion here fails. That keeps the user count balanced,
    // because a failed setup still counts its caller as a user.
    void SetUp() override
    {
        const PoolConfig& c = GetParam();
        ASSERT_EQ(0, _mt_setup(c.workers, c.waitType, c.expiration, c.shortcut));
    }
    void TearDown() override { EXPECT_EQ(0, _mt_teardown()); }
};

TEST_P(LuzoParallelCopyPool, CopiesEveryLengthAndOffsetExactly)
{
    // The lengths lie around the minimum slice of 16384 and include ones that do not divide evenly
    // among the workers.
    const size_t lengths[] = {1, 10, 16383, 16384, 16385, 40000, 100000, 100003, 1 << 20, (1 << 20) + 7};
    const size_t offsets[] = {0, 3};
    for (size_t length : lengths) {
        for (size_t offset : offsets) {
            std::vector<unsigned char> src(length + offset);
            for (size_t i = 0; i < src.size(); ++i) {
                // The product alone repeats every 256 bytes. The added block number makes bytes
                // 16384 apart differ by 64, so a slice taken from its neighbour's place shows up.
                src[i] = static_cast<unsigned char>(i * 131 + (i >> 8));
            }
            // Guard bytes on both sides show a slice written past its end.
            std::vector<unsigned char> dst(length + offset + 2, 0xa5);
            void* r = _mt_memcpy(dst.data() + offset + 1, src.data() + offset, length);
            ASSERT_EQ(dst.data() + offset + 1, r) << length;
            ASSERT_EQ(0, std::memcmp(dst.data() + offset + 1, src.data() + offset, length)) << length;
            // The copy fills offset + 1 to offset + length, so these two are the bytes directly
            // before and after it.
            EXPECT_EQ(0xa5, dst[offset]);
            EXPECT_EQ(0xa5, dst.back());
        }
    }
}

TEST_P(LuzoParallelCopyPool, ZeroLengthAndNullBuffers)
{
    unsigned char b[4] = {1, 2, 3, 4};
    // Length zero is handled before the null checks, so a null source is accepted here and
    // destination comes back.
    EXPECT_EQ(b, _mt_memcpy(b, nullptr, 0));
    errno = 0;
    EXPECT_EQ(nullptr, _mt_memcpy(nullptr, b, 4));
    EXPECT_EQ(EINVAL, errno);
    EXPECT_EQ(nullptr, _mt_memcpy(b, nullptr, 4));
}

INSTANTIATE_TEST_SUITE_P(WaitTypes, LuzoParallelCopyPool,
                         ::testing::Values(PoolConfig{4, 1, 1000, 0},        // polling
                                           PoolConfig{4, 2, 1000, 0},        // condition variables
                                           PoolConfig{3, 2, 1500000000, 0},  // deadline over a second
                                           PoolConfig{16, 2, 1, 0},          // the host benchmark's form
                                           PoolConfig{1, 2, 1000, 1},        // shortcut: plain copy
                                           PoolConfig{1, 1, 1000, 0}),
                         [](const ::testing::TestParamInfo<PoolConfig>& info) {
                             // Test names must be unique and made of letters, digits and
                             // underscores, for example w4_polling_exp1000.
                             const PoolConfig& c = info.param;
                             std::string name = "w";
                             name += std::to_string(c.workers);
                             name += c.waitType == 1 ? "_polling_exp" : "_waiting_exp";
                             name += std::to_string(c.expiration);
                             name += c.shortcut ? "_shortcut" : "";
                             return name;
                         });

TEST(LuzoParallelCopy, UsesOnlyTheWorkersTheSlicesNeed)
{
    ASSERT_EQ(0, _mt_setup(4, 2, 100000, 0));
    Collected collected;
    struct Case {
        size_t length;
        uint32_t workers;
    };
    for (const Case& c : {Case{10, 1}, Case{40000, 3}, Case{100000, 4}, Case{0, 0}}) {
        // The extra byte keeps dst.data() non-null for length 0, where the copy returns
        // destination itself.
        std::vector<unsigned char> src(c.length, 0x3c), dst(c.length + 1);
        ASSERT_NE(nullptr, _mt_memcpy(dst.data(), src.data(), c.length));
        EXPECT_EQ(c.workers, collected.since()) << c.length;
    }
    EXPECT_EQ(0, _mt_teardown());
}

TEST(LuzoParallelCopy, ShortcutWithOneWorkerNeverTouchesThePool)
{
    // One worker with the shortcut means that no thread is started, and the copy returns before it
    // takes the pool lock or records a stopwatch slot.
    ASSERT_EQ(0, _mt_setup(1, 2, 1000, 1));
    Collected collected;
    std::vector<unsigned char> src(100000, 7), dst(100000);
    ASSERT_EQ(dst.data(), _mt_memcpy(dst.data(), src.data(), src.size()));
    EXPECT_EQ(src, dst);
    EXPECT_EQ(0u, collected.since());
    EXPECT_EQ(0, _mt_teardown());
}

TEST(LuzoParallelCopy, LastTeardownStopsTheWorkers)
{
    std::vector<unsigned char> src(50000, 9), dst(50000);
    ASSERT_EQ(0, _mt_setup(2, 2, 1000, 0));
    // This call only raises the user count to 2. The pool keeps its two workers and wait type 2,
    // on which the counts below rely.
    ASSERT_EQ(0, _mt_setup(8, 1, 5, 1));  // pool already runs: arguments ignored
    Collected collected;
    // 50000 bytes over 2 workers is 25000 each, above the minimum slice, so both are used.
    ASSERT_NE(nullptr, _mt_memcpy(dst.data(), src.data(), src.size()));
    EXPECT_EQ(2u, collected.since());

    EXPECT_EQ(0, _mt_teardown());
    ASSERT_NE(nullptr, _mt_memcpy(dst.data(), src.data(), src.size()));
    EXPECT_EQ(2u, collected.since()) << "one user left: workers still run";

    EXPECT_EQ(0, _mt_teardown());
    // Clearing the target makes the comparison below prove that this last copy really wrote the
    // data.
    std::fill(dst.begin(), dst.end(), 0);
    ASSERT_EQ(dst.data(), _mt_memcpy(dst.data(), src.data(), src.size()));
    EXPECT_EQ(src, dst) << "without workers the copy is a plain one";
    EXPECT_EQ(0u, collected.since());

    EXPECT_EQ(0, _mt_teardown()) << "an extra teardown does nothing";
}

TEST(LuzoParallelCopy, ConcurrentCallersEachGetTheirOwnCopy)
{
    ASSERT_EQ(0, _mt_setup(4, 2, 1000, 0));
    constexpr int kThreads = 4;
    std::vector<std::vector<unsigned char>> src(kThreads), dst(kThreads);
    std::vector<pthread_t> threads(kThreads);
    struct Job {
        std::vector<unsigned char>* src;
        std::vector<unsigned char>* dst;
        bool ok;
    };
    std::vector<Job> jobs(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        // Each thread has its own length and fill byte, so data or a size taken from another
        // thread's copy would show in the comparison.
        src[t].assign(200000 + t, static_cast<unsigned char>(t + 1));
        dst[t].assign(src[t].size(), 0);
        jobs[t] = {&src[t], &dst[t], false};
        ASSERT_EQ(0, pthread_create(&threads[t], nullptr, [](void* p) -> void* {
            Job* j = static_cast<Job*>(p);
            j->ok = true;
            for (int i = 0; i < 20; ++i) {
                // After a failed copy the && skips the remaining ones. The main thread reads ok
                // only after the join, so the flag needs no lock.
                j->ok = j->ok && _mt_memcpy(j->dst->data(), j->src->data(), j->src->size()) != nullptr;
            }
            return nullptr;
        }, &jobs[t]));
    }
    for (int t = 0; t < kThreads; ++t) {
        pthread_join(threads[t], nullptr);
        EXPECT_TRUE(jobs[t].ok);
        EXPECT_EQ(src[t], dst[t]);
    }
    EXPECT_EQ(0, _mt_teardown());
}

// Process CPU time (user and system) in microseconds.
long long cpuMicroseconds()
{
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000LL + usage.ru_utime.tv_usec +
           usage.ru_stime.tv_usec;
}

// A pool without work costs no CPU, also with the polling wait type: spinning workers took a
// core each for the pool's whole life while small copies never handed them a slice.
TEST(LuzoParallelCopy, IdleWorkersSleep)
{
    for (int waitType : {1, 2}) {
        ASSERT_EQ(0, _mt_setup(4, waitType, 1, 0));
        std::vector<unsigned char> src(100000, 5), dst(100000);
        // A slice of 25000 bytes goes to each of the four workers first, so the measurement covers
        // workers that return to idle after a job.
        ASSERT_NE(nullptr, _mt_memcpy(dst.data(), src.data(), src.size()));
        const long long before = cpuMicroseconds();
        struct timespec idle = {0, 200 * 1000 * 1000};
        // An interrupted nanosleep writes the time left back into idle, so the loop still sleeps
        // the full 200 ms.
        while (nanosleep(&idle, &idle) != 0) {
        }
        // Four spinning workers would spend up to 800 ms here; sleeping ones next to nothing.
        EXPECT_LT(cpuMicroseconds() - before, 100000) << "wait type " << waitType;
        EXPECT_EQ(src, dst);
        EXPECT_EQ(0, _mt_teardown());
    }
}

}  // namespace
