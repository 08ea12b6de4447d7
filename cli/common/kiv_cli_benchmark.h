#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/rt/luzo_thread.h"

namespace _kiv::_cli::_common {

// Where the host benchmark reads its time and takes its pauses; tests put a synthetic one in.
class KivCLIBenchmarkClock {
public:
    virtual ~KivCLIBenchmarkClock() = default;
    // Microseconds of the time of day; false when the clock cannot be read.
    virtual bool now(int64_t& microseconds) = 0;
    virtual void pause(uint64_t microseconds) = 0;
};

// gettimeofday and usleep.
class KivCLISystemBenchmarkClock : public KivCLIBenchmarkClock {
public:
    bool now(int64_t& microseconds) override;
    void pause(uint64_t microseconds) override;
};

// Settings and side results of one disk run.
class DiskBenchmark {
public:
    DiskBenchmark() = default;
    DiskBenchmark(const DiskBenchmark&) = default;
    DiskBenchmark& operator=(const DiskBenchmark&) = default;
    virtual ~DiskBenchmark() = default;

    // 0 none, 1 native ("native"), 2 posix ("posix"), letter case ignored.
    static int toPreAllocationKind(const std::string& text);
    // 1 "malloc_h", 2 "malloc_f", else 0, letter case ignored.
    static int toBufferAllocationKind(const std::string& text);

    int64_t fileSize = 0;
    uint64_t freeSpaceRequired = 0;
    int runTime = 0;
    std::string directory;
    int ioMethod = 1;  // 1 synchronous, 2 asynchronous
    int openFlags = 0;
    uint64_t blockSize = 0;
    int preAllocationKind = 0;
    int64_t preAllocationSize = 0;
    int bufferAllocationKind = 0;
    uint64_t freeSpaceFound = 0;
    int64_t fileSizeFound = 0;
    uint64_t writeFigure = 0;
    uint64_t preAllocatedWriteFigure = 0;
    uint64_t readFigure = 0;
    uint64_t alignmentSize = 0;
    bool asyncNoWait = false;
    int maxEvents = 0;
    int maxGetEvents = 0;
    int64_t getEventsTimeout = 0;
    uint64_t requestPoolSize = 0;
    float averageWriteCallTime = 0;
    float averageReadCallTime = 0;
};

// The disk-benchmark keys of the configuration, as the host benchmark takes them.
struct KivCLIDiskBenchmarkSettings {
    int runTime = 10;
    std::string directory;
    std::string preAllocation = "none";
    int64_t preAllocationSize = 0;
    uint64_t directAlignmentSize = 0;
    std::string directMalloc = "posix";
    bool asyncNoWait = false;
    int asyncMaxEvents = 16;
    int asyncMaxGetEvents = 1;
    int64_t asyncGetEventsTimeout = 0;
    uint64_t asyncRequestPoolSize = 32;
    int64_t deepFileSize = 17179869184LL;
    uint64_t deepFreeSpaceRequired = 34359738368ULL;
    std::vector<uint64_t> deepBlockSizes;
};

// The encryption loop of every cipher run: bits per second, 0 when the clock fails.
// Errors of the cipher classes are raised to the caller.
uint64_t __runAES(const std::string& transformation, size_t additionalDataLength, uint64_t dataSize,
                  bool unlimited);

// One thread of a concurrent cipher run. The figure is published before the done flag.
class AES256CTRRunner : public ::luzo::_rt::LuzoRunnable {
public:
    explicit AES256CTRRunner(uint64_t dataSize) : dataSize_(dataSize) {}
    ~AES256CTRRunner() override = default;
    void run() override;
    uint64_t getResult() const { return result_; }
    bool isDone() const { return done_.load(std::memory_order_acquire); }
    void markDone() { done_.store(true, std::memory_order_release); }

private:
    uint64_t result_ = 0;
    std::atomic<bool> done_{false};
    uint64_t dataSize_;
};

class AES256CBCRunner : public ::luzo::_rt::LuzoRunnable {
public:
    explicit AES256CBCRunner(uint64_t dataSize) : dataSize_(dataSize) {}
    ~AES256CBCRunner() override = default;
    void run() override;
    uint64_t getResult() const { return result_; }
    bool isDone() const { return done_.load(std::memory_order_acquire); }
    void markDone() { done_.store(true, std::memory_order_release); }

private:
    uint64_t result_ = 0;
    std::atomic<bool> done_{false};
    uint64_t dataSize_;
};

}  // namespace _kiv::_cli::_common
