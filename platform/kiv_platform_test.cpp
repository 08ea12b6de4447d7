#include "platform/kiv_platform.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "testing/temp_dir.h"

namespace {

TEST(PlatformSysctl, ProcessorCountsAndMemory) {
    int64_t logical = 0, physical = 0, ncpu = 0, mem = 0;
    ASSERT_EQ(kiv_platform_sysctl_int64("hw.logicalcpu", &logical), 0);
    ASSERT_EQ(kiv_platform_sysctl_int64("hw.physicalcpu", &physical), 0);
    ASSERT_EQ(kiv_platform_sysctl_int64("hw.ncpu", &ncpu), 0);
    ASSERT_EQ(kiv_platform_sysctl_int64("hw.memsize", &mem), 0);
    EXPECT_EQ(logical, sysconf(_SC_NPROCESSORS_ONLN));
    EXPECT_EQ(ncpu, logical);
    EXPECT_GE(physical, 1);
    EXPECT_LE(physical, logical);
    EXPECT_GT(mem, 0);
}

TEST(PlatformSysctl, UnknownNamesAndSmallBuffersFail) {
    int64_t v = 0;
    errno = 0;
    EXPECT_EQ(kiv_platform_sysctl_int64("hw.nonsense", &v), -1);
    EXPECT_EQ(errno, ENOENT);
    char small[1];
    size_t len = sizeof small;
    char brand[1024];
    size_t blen = sizeof brand;
    if (kiv_platform_sysctl_string("machdep.cpu.brand_string", brand, &blen) == 0 && blen > 1) {
        EXPECT_EQ(std::strlen(brand) + 1, blen);
        errno = 0;
        EXPECT_EQ(kiv_platform_sysctl_string("machdep.cpu.brand_string", small, &len), -1);
        EXPECT_EQ(errno, ENOMEM);
    }
    errno = 0;
    EXPECT_EQ(kiv_platform_sysctl_string("kern.other", brand, &blen), -1);
    EXPECT_EQ(errno, ENOENT);
}

TEST(PlatformProcPidPath, GivesOwnExecutableAndRefusesShortBuffers) {
    char path[2049] = {};
    int n = kiv_platform_proc_pidpath(getpid(), path, sizeof path);
    ASSERT_GT(n, 0);
    EXPECT_EQ(static_cast<size_t>(n), std::strlen(path));
    EXPECT_NE(std::string(path).find("kiv_platform_tests"), std::string::npos);
    char tiny[4];
    EXPECT_EQ(kiv_platform_proc_pidpath(getpid(), tiny, sizeof tiny), 0);
    EXPECT_EQ(errno, ENAMETOOLONG);
}

TEST(PlatformClock, MonotonicNanoseconds) {
    uint32_t numer = 0, denom = 0;
    kiv_platform_timebase_info(&numer, &denom);
    ASSERT_GT(denom, 0u);
    uint64_t a = kiv_platform_absolute_time();
    usleep(2000);
    uint64_t b = kiv_platform_absolute_time();
    EXPECT_GE((b - a) * numer / denom, 2000000u);
}

TEST(PlatformAffinity, BindsCurrentThreadByTag) {
    cpu_set_t before;
    ASSERT_EQ(pthread_getaffinity_np(pthread_self(), sizeof before, &before), 0);
    EXPECT_EQ(kiv_platform_thread_affinity_tag(pthread_self(), 0), 0);
    cpu_set_t after;
    ASSERT_EQ(pthread_getaffinity_np(pthread_self(), sizeof after, &after), 0);
    EXPECT_EQ(CPU_COUNT(&after), 1);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &after)) {
            EXPECT_TRUE(CPU_ISSET(cpu, &before)) << cpu;
        }
    EXPECT_EQ(kiv_platform_thread_affinity_tag(pthread_self(), -1), EINVAL);
    pthread_setaffinity_np(pthread_self(), sizeof before, &before);
}

std::string takeText(char* text) {
    std::string copy = text ? text : "<null>";
    std::free(text);
    return copy;
}

TEST(PlatformSwVers, ProductLinesFromOsRelease) {
    kiv_testing::TempDir tmp;
    struct Case {
        const char* file;
        const char* expected;
    } cases[] = {
        {"PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n",
         "ProductName:\tDebian GNU/Linux\nProductVersion:\t12\n"},
        {"# comment\nNAME='Some OS'\nVERSION_ID=1.2\nBUILD_ID=rolling\n",
         "ProductName:\tSome OS\nProductVersion:\t1.2\nBuildVersion:\trolling\n"},
        {"NAME=\"Quote \\\"d\\\"\"\n", "ProductName:\tQuote \"d\"\n"},
        {"ID=x\n", ""},
    };
    for (const auto& c : cases) {
        std::string path = tmp.write("os-release", c.file);
        EXPECT_EQ(takeText(kiv_platform_sw_vers(path.c_str())), c.expected) << c.file;
    }
    errno = 0;
    EXPECT_EQ(kiv_platform_sw_vers(tmp.file("missing").c_str()), nullptr);
    EXPECT_NE(errno, 0);
}

TEST(PlatformHardwarePorts, InterfacesInNameOrderWithoutLoopback) {
    kiv_testing::TempDir tmp;
    tmp.write("net/lo/type", "772\n");
    tmp.write("net/lo/address", "00:00:00:00:00:00\n");
    tmp.write("net/eth1/type", "1\n");
    tmp.write("net/eth1/address", "02:00:00:00:00:02\n");
    tmp.write("net/eth0/type", "1\n");
    tmp.write("net/eth0/address", "02:00:00:00:00:01\n");
    tmp.write("net/tun0/type", "65534\n");
    EXPECT_EQ(takeText(kiv_platform_list_hardware_ports(tmp.file("net").c_str())),
              "Hardware Port: eth0\nDevice: eth0\nEthernet Address: 02:00:00:00:00:01\n\n"
              "Hardware Port: eth1\nDevice: eth1\nEthernet Address: 02:00:00:00:00:02\n\n"
              "Hardware Port: tun0\nDevice: tun0\nEthernet Address: N/A\n\n");
    EXPECT_EQ(kiv_platform_list_hardware_ports(tmp.file("none").c_str()), nullptr);
}

TEST(PlatformPathCaseSensitive, ExistingAndMissingPathsAnswerForTheirVolume) {
    kiv_testing::TempDir dir;
    dir.write("f", "x");
    // The test's volume (tmpfs or ext4 without case folding) tells case apart.
    struct Case {
        std::string path;
        int answer;
    };
    const Case cases[] = {
        {dir.path(), 1},
        {dir.file("f"), 1},
        {dir.file("missing/deeper/name"), 1},
        {dir.file("f") + "/below-a-file", 1},
        {"/", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(kiv_platform_path_case_sensitive(c.path.c_str()), c.answer);
    }
    errno = 0;
    EXPECT_EQ(kiv_platform_path_case_sensitive(""), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(kiv_platform_path_case_sensitive(nullptr), -1);
}

TEST(PlatformThreadCount, CountsAThreadWhileItRuns) {
    std::mutex mutex;
    std::condition_variable changed;
    bool started = false;
    bool release = false;
    const int before = kiv_platform_thread_count();
    ASSERT_GE(before, 1);
    std::thread other([&] {
        std::unique_lock<std::mutex> lock(mutex);
        started = true;
        changed.notify_all();
        changed.wait_for(lock, std::chrono::seconds(30), [&] { return release; });
    });
    int during = 0;
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait_for(lock, std::chrono::seconds(30), [&] { return started; });
        during = kiv_platform_thread_count();
        release = true;
        changed.notify_all();
    }
    other.join();
    // Other tests' threads may come and go; this one is counted while it waits.
    EXPECT_GE(during, 2);
    EXPECT_GE(kiv_platform_thread_count(), 1);
}

TEST(PlatformName, NamesThePlatformItRunsOn) {
    struct utsname system {};
    ASSERT_EQ(::uname(&system), 0);
    const std::string expected = std::string(system.sysname) == "Darwin" ? "macOS" : system.sysname;
    EXPECT_EQ(std::string(kiv_platform_name()), expected);
}

TEST(PlatformUnnamedFile, IsInvisibleUntilNamedAndNeverReplacesAName) {
    kiv_testing::TempDir dir;
    const int directory = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(directory, 0);
    const int fd = kiv_platform_open_unnamed_file(directory, 0600);
    if (fd < 0) {
        ::close(directory);
        ASSERT_EQ(errno, ENOTSUP);
        GTEST_SKIP() << "no unnamed files here";
    }
    ASSERT_EQ(::write(fd, "data", 4), 4);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    dir.write("taken", "old");
    EXPECT_EQ(kiv_platform_name_unnamed_file(fd, directory, "taken"), -1);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(dir.read(dir.file("taken")), "old");
    EXPECT_EQ(kiv_platform_name_unnamed_file(fd, directory, "named"), 0);
    EXPECT_EQ(dir.read(dir.file("named")), "data");
    ::close(fd);
    ::close(directory);
    EXPECT_EQ(dir.read(dir.file("named")), "data");
}

TEST(PlatformPreallocate, SetsRoomAsideWithoutChangingTheSize) {
    kiv_testing::TempDir dir;
    const std::string path = dir.file("reserved");
    dir.write("reserved", "data");
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    constexpr off_t LENGTH = 4 * 1024 * 1024;
    if (kiv_platform_preallocate(fd, LENGTH) != 0) {
        const int error = errno;
        ::close(fd);
        ASSERT_EQ(error, ENOTSUP);
        GTEST_SKIP() << "no preallocation here";
    }
    struct stat status {};
    ASSERT_EQ(::fstat(fd, &status), 0);
    EXPECT_EQ(status.st_size, 4);
    EXPECT_GE(static_cast<off_t>(status.st_blocks) * 512, LENGTH);
    EXPECT_EQ(kiv_platform_preallocate(fd, 0), 0);
    EXPECT_EQ(kiv_platform_preallocate(-1, LENGTH), -1);
    EXPECT_EQ(errno, EBADF);
    ::close(fd);
    EXPECT_EQ(dir.read(path), "data");
}

}  // namespace
