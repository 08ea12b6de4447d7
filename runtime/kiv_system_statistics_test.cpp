#include "runtime/kiv_system_statistics.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "foundation/rt/exceptions.h"
#include "testing/kiv_fork.h"
#include "testing/kivp_log_capture.h"

namespace {

using _kiv::_rt::KivSystemStatistics;

bool shmExists(const std::string& name) {
    const int fd = ::shm_open(name.c_str(), O_RDONLY, 0);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    return true;
}

TEST(SystemStatisticsPrivate, CountsPerDirectionAndStopsAfterTeardown) {
    KivSystemStatistics statistics;
    statistics.setup(false, false);
    statistics.updateTx(100);
    statistics.updateTx(50);
    statistics.updateRxAcquired(7);
    EXPECT_EQ(statistics.tx(), 150u);
    EXPECT_EQ(statistics.rx(), 0u);
    EXPECT_EQ(statistics.rxAcquired(), 7u);
    EXPECT_EQ(statistics.txAcquired(), 0u);

    KivSystemStatistics snapshot;
    statistics.query(snapshot);
    statistics.updateTx(1);
    EXPECT_EQ(snapshot.tx(), 150u);
    EXPECT_EQ(snapshot._references(true), 0u);

    statistics.teardown();
    statistics.updateRx(10);
    EXPECT_EQ(statistics.rx(), 0u);
    EXPECT_EQ(statistics.tx(), 0u);
}

// Each assignment locks its own counters; crosswise assignments must not wait on each other for ever.
TEST(SystemStatisticsPrivate, CrosswiseAssignmentsDoNotDeadlock) {
    const int code = kiv_testing::runInChild([] {
        ::alarm(20);
        KivSystemStatistics a;
        KivSystemStatistics b;
        a.setup(false, false);
        b.setup(false, false);
        a.updateTx(3);
        b.updateRx(4);
        std::thread one([&] {
            for (int i = 0; i < 20000; ++i) {
                b.query(a);
            }
        });
        std::thread two([&] {
            for (int i = 0; i < 20000; ++i) {
                a.query(b);
            }
        });
        one.join();
        two.join();
        return 0;
    });
    EXPECT_EQ(code, 0);
}

TEST(SystemStatisticsShared, TwoProcessesSeeTheSumAndTheLastUnlinks) {
    const int code = kiv_testing::runInChild([] {
        KivSystemStatistics first;
        first.setup(true, true);
        const std::string tx = KivSystemStatistics::SYS_STAT_TX_SHM_NAME_;
        const std::string rx = KivSystemStatistics::SYS_STAT_RX_SHM_NAME_;
        if (tx.size() != 49 || rx.rfind("/kiv_sys_stat_rx_", 0) != 0) {
            return 1;
        }
        first.updateTx(100);
        kiv_testing::SteppedChild second;
        KivSystemStatistics* attached = nullptr;
        second.start(
            [&attached] {
                attached = new KivSystemStatistics();
                attached->setup(true, false);
                attached->updateTx(50);
                attached->updateRx(5);
                return attached->_references(true) == 2 && attached->tx() == 150 ? 0 : 1;
            },
            [&attached] {
                const bool sum = attached->tx() == 175 && attached->rx() == 5;
                attached->teardown();
                delete attached;
                return sum ? 0 : 1;
            });
        if (second.firstResult() != 0) {
            return 2;
        }
        first.updateTx(25);
        if (first.tx() != 175 || first.rx() != 5) {
            return 3;
        }
        second.go();
        if (second.wait() != 0) {
            return 4;
        }
        if (first._references(true) != 1 || !shmExists(tx) || !shmExists(rx)) {
            return 5;
        }
        first.teardown();
        return shmExists(tx) || shmExists(rx) ? 6 : 0;
    });
    EXPECT_EQ(code, 0);
}

std::string TX_NAME;
std::string RX_NAME;
std::string fixedName(const std::string&, const std::string& base, bool create) {
    if (!create) {
        return std::string();
    }
    return base == KivSystemStatistics::SYS_STAT_TX_SHM_NAME_BASE_ ? TX_NAME : RX_NAME;
}

TEST(SystemStatisticsShared, LeftoverIsFoundLoggedAndReplaced) {
    const int code = kiv_testing::runInChild([] {
        TX_NAME = "/kiv_sys_stat_tx_test_" + std::to_string(::getpid());
        RX_NAME = "/kiv_sys_stat_rx_test_" + std::to_string(::getpid());
        KivSystemStatistics::_nameGenerator = &fixedName;
        {
            KivSystemStatistics earlier;
            earlier.setup(true, true);
            earlier.updateTx(999);
            KivSystemStatistics::SYS_STAT_TX_SHM_NAME_.clear();
            KivSystemStatistics::SYS_STAT_RX_SHM_NAME_.clear();
        }  // ends without tear-down
        kiv_testing::KivpLogCapture capture;
        KivSystemStatistics statistics;
        statistics.setup(true, true);
        const bool warned =
            capture.contains("A previous shared memory for transport sending statistics was found and it was unlinked.") &&
            capture.contains("A previous shared memory for transport receiving statistics was found and it was unlinked.");
        const bool fresh = statistics.tx() == 0 && statistics._references(true) == 1;
        statistics.teardown();
        const bool gone = !shmExists(TX_NAME) && !shmExists(RX_NAME);
        ::shm_unlink(TX_NAME.c_str());
        ::shm_unlink(RX_NAME.c_str());
        return warned && fresh && gone ? 0 : 1;
    });
    EXPECT_EQ(code, 0);
}

TEST(SystemStatisticsShared, AttachingWithoutANameFails) {
    const int code = kiv_testing::runInChild([] {
        KivSystemStatistics statistics;
        try {
            statistics.setup(true, false);
        } catch (const luzo::_rt::LuzoIllegalStateException&) {
            return 0;
        }
        return 1;
    });
    EXPECT_EQ(code, 0);
}

}  // namespace
