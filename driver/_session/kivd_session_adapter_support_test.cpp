#include "driver/_session/kivd_session_adapter_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "protocol/session/kivp_string.h"
#include "transport/kivt_clock.h"

namespace {

namespace support = ::_kiv::driver::_session::support;

// Inverts by upper-casing, so that a path that skipped the driver shows.
struct UpperDriver {
    std::string invert(const ::_kiv::proto::KivpString& text) const {
        std::string out(reinterpret_cast<const char*>(text.getBytesPtr()), text.getLength());
        for (char& c : out) {
            if (c >= 'a' && c <= 'z') {
                c = static_cast<char>(c - 'a' + 'A');
            }
        }
        return out;
    }
};

// The same, for the bytes where they lie: a byte string made of them first would not be inverted.
struct UpperBytesDriver {
    std::string invert(const ::_kiv::proto::KivpString&) const {
        ADD_FAILURE() << "a byte string was made";
        return std::string();
    }
    std::string invert(uint16_t length, const uint8_t* bytes) const {
        return UpperDriver().invert(::_kiv::proto::KivpString(length, bytes));
    }
};

TEST(SessionAdapterSupport, AHostPathIsInvertedGetsSlashesAndEndsAtItsFirstNul) {
    struct Case {
        std::string bytes;
        char separator;
        std::string expected;
    };
    const Case cases[] = {
        {"dir/file", '/', "DIR/FILE"},
        {"dir\\sub\\file", '\\', "DIR/SUB/FILE"},
        {"dir\\file", '/', "DIR\\FILE"},
        {std::string("a\\b\0c\\d", 7), '\\', "A/B"},
        {std::string("\0rest", 5), '\\', ""},
    };
    UpperDriver driver;
    UpperBytesDriver bytesDriver;
    for (const Case& c : cases) {
        const auto length = static_cast<uint16_t>(c.bytes.size());
        const auto* bytes = reinterpret_cast<const uint8_t*>(c.bytes.data());
        const std::string path = support::hostPath(driver, length, bytes, c.separator);
        EXPECT_EQ(path, c.expected) << c.expected;
        EXPECT_EQ(path.size(), c.expected.size());
        EXPECT_EQ(support::hostPath(bytesDriver, length, bytes, c.separator), c.expected);
    }
}

// A time source whose timed waits are the condition's own, as a test's source may be.
class ConditionTimeSource : public ::_kiv::transport::KivtTimeSource {
public:
    ConditionTimeSource() { install(this); }
    ~ConditionTimeSource() override { install(nullptr); }
    int now(struct timeval* tv) override { return ::_kiv::transport::KivtTimeSource::system().now(tv); }
    void sleep(long long microseconds) override { ::_kiv::transport::KivtTimeSource::system().sleep(microseconds); }
    bool waitFor(std::condition_variable& condition, std::unique_lock<std::mutex>& lock,
                 long long microseconds) override {
        return condition.wait_for(lock, std::chrono::microseconds(microseconds)) == std::cv_status::no_timeout;
    }
};

// One note per round, rung once the lock is let go when someone waits, must end the wait of every
// waiter, whether it came before the waiters looked or while they slept: the waits are half an
// hour, so a ring lost on the way shows as a hang.
TEST(SessionAdapterSupport, ADoorbellsRingEndsTheWaitOfEveryWaiterWhateverTheTimeSource) {
    struct Row {
        const char* name;
        bool conditionSource;
        int waiters;
    };
    const Row rows[] = {
        {"the system's source, one waiter", false, 1},
        {"the system's source, three waiters", false, 3},
        {"a condition source, one waiter", true, 1},
        {"a condition source, three waiters", true, 3},
    };
    constexpr long long HALF_AN_HOUR = 30LL * 60 * 1000000;
    constexpr int ROUNDS = 400;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<ConditionTimeSource> source;
        if (row.conditionSource) {
            source = std::make_unique<ConditionTimeSource>();
        }
        std::mutex mutex;
        support::Doorbell bell;
        // Under mutex: the round each waiter has seen, and the round the ringer is on.
        std::vector<int> seenRound(static_cast<size_t>(row.waiters), 0);
        int round = 0;
        std::vector<std::thread> waiters;
        for (int w = 0; w < row.waiters; ++w) {
            waiters.emplace_back([&, w] {
                std::unique_lock<std::mutex> lock(mutex);
                for (int next = 1; next <= ROUNDS; ++next) {
                    while (round < next) {
                        bell.wait(lock, HALF_AN_HOUR);
                    }
                    seenRound[static_cast<size_t>(w)] = next;
                }
            });
        }
        for (int next = 1; next <= ROUNDS; ++next) {
            bool ring = false;
            {
                std::lock_guard<std::mutex> lock(mutex);
                round = next;
                ring = bell.note();
            }
            if (ring) {
                bell.ring();
            }
            // Every waiter takes this round before the next: some rounds find them asleep.
            for (;;) {
                std::lock_guard<std::mutex> lock(mutex);
                bool all = true;
                for (const int seen : seenRound) {
                    all = all && seen == next;
                }
                if (all) {
                    break;
                }
                if (next % 7 == 0) {
                    std::this_thread::yield();
                }
            }
        }
        for (std::thread& waiter : waiters) {
            waiter.join();
        }
    }
}

}  // namespace
