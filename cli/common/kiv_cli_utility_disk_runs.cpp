/*
 * Measures disk writing, disk reading and memory copying, and returns bits per second, with 0
 * standing for a run that could not be made. The disk runs work as a sequence on one scratch file:
 * _runFwrite creates it and leaves it in place, _runFread reads it, and _unlinkFwriteAndRead
 * removes it, so all three need the same directory argument. Time comes from the clock that
 * _getBenchmarkClock gives, and a failed reading ends the run with 0. In the disk runs a
 * LuzoException is logged and turned into 0 as well, so callers look at the figure and not for
 * exceptions of that kind.
 */
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "cli/common/kiv_cli_utility.h"
#include "foundation/cutil/luzo_pcopy.h"
#include "foundation/io/luzo_file.h"
#include "foundation/io/luzo_random_access_file.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "foundation/rt/luzo_system.h"
#include "runtime/log/kiv_cli_terminal_log.h"

namespace _kiv::_cli::_common {

namespace {

// 128 MiB, in bytes. A write run that stopped early on its time limit may leave a shorter file,
// which the read run then refuses.
constexpr int64_t READ_FILE_SIZE_REQUIRED = 134217728;
constexpr size_t COPY_BLOCK = 33554432;
// Ten seconds, compared after a whole pass, so a copy run goes on a little longer than this and
// makes at least one pass.
constexpr int64_t COPY_RUN_TIME_USEC = 10000000;

// Shared by the whole process and set by exchange, so that of several write runs, even at the same
// time, one alone prints the warning.
std::atomic<bool> _RUN_RW_WARN_FSIZE_OVER_FSPACE_REQ_PERFORMED{false};

// A line of a disk run on standard error (or standard output) and the same text in the log.
template <class... A>
void report(bool toStderr, const char* format, A... args) {
    // The same arguments serve both calls, so they have to fit the printf format: strings go in as
    // c_str() and 64-bit numbers are cast to the type that %llu or %lld names.
    _KIV_CLITerminalLog(toStderr, format, args...);
    _LUZOLogInfo(KivCLIUtility::CLAZZ, 0, __LINE__, format, args...);
}

// Bytes times 8 bits times 1000, divided by milliseconds, is bits per second: 4194304 bytes in
// 5000 microseconds give 4194304 * 8000 / 5 = 6710886400. The time is cut to whole milliseconds,
// and a span under one gives 0 instead of a division by zero. The product fits 64 bits up to about
// 2.3e15 bytes.
uint64_t perSecond(uint64_t bytes, int64_t elapsedMicroseconds) {
    const int64_t millis = elapsedMicroseconds / 1000;
    return millis > 0 ? bytes * 8000 / static_cast<uint64_t>(millis) : 0;
}

void logFileFailure(const std::string& name, const ::luzo::_rt::LuzoException& e) {
    KivCLIUtility::_logRunFailure(name.c_str(), e);
}

}  // namespace

// An empty directory means the current one. The name that was looked at goes into tested even when
// the answer is false, and callers use it for the free space query.
bool KivCLIUtility::_testBenchmarkDirectory(const std::string& name, const std::string& directory,
                                            std::string& tested) {
    tested = directory.empty() ? ::luzo::_rt::LuzoSystem::getCurrentDirectory() : directory;
    ::luzo::io::LuzoFile file(tested);
    if (!file.isDirectory(false)) {
        report(true, "%s : directory not found or not directory (%s)", name.c_str(), tested.c_str());
        return false;
    }
    // One second of rest before a disk run. It comes before the callers' first clock reading, so
    // it does not lower their figures.
    _getBenchmarkClock().pause(1000000);
    return true;
}

// Writes blocks until fileSize bytes are out or runTime seconds have passed; a runTime of 0 sets
// no limit. The free space found is handed out once the space check has passed, but the average
// call time and the pre-allocation figure only at the end, so a failed run leaves those two as the
// caller had them. blockSize has to be above 0, or the written count would not grow.
uint64_t KivCLIUtility::_runFwrite(const std::string& name, int runTime, const std::string& directory,
                                   int64_t fileSize, uint64_t freeSpaceRequired, int openFlags, uint64_t blockSize,
                                   int preAllocationKind, int64_t preAllocationSize, int, uint64_t& freeSpaceFound,
                                   float& averageCallTime, uint64_t& preAllocatedFigure) {
    KivCLIBenchmarkClock& clock = _getBenchmarkClock();
    std::unique_ptr<::luzo::io::LuzoRandomAccessFile> file;
    try {
        std::string tested;
        if (!_testBenchmarkDirectory(name, directory, tested)) return 0;
        const uint64_t freeSpace = _freeSpace(tested);
        if (freeSpace < freeSpaceRequired) {
            report(true, "%s : insufficient free space (needed=%llu, free=%llu)", name.c_str(),
                   static_cast<unsigned long long>(freeSpaceRequired), static_cast<unsigned long long>(freeSpace));
            return 0;
        }
        // A file larger than the space asked for is only warned about, on standard output, and the
        // run goes on. The exchange stands last so that the flag is taken only when a warning is
        // really due.
        if (fileSize > 0 && static_cast<uint64_t>(fileSize) > freeSpaceRequired &&
            !_RUN_RW_WARN_FSIZE_OVER_FSPACE_REQ_PERFORMED.exchange(true)) {
            report(false, "%s : specified file size over the required free space (fsize=%lld, needed=%llu)",
                   name.c_str(), static_cast<long long>(fileSize), static_cast<unsigned long long>(freeSpaceRequired));
        }
        freeSpaceFound = freeSpace;

        // A scratch file left behind, or a link planted under its name, is removed first; the new
        // file is created exclusively and never through a link.
        const std::string path = _makeRWPath(directory);
        // No file under that name is the normal case. Another failure is only logged, since a name
        // that still exists makes the exclusive open below fail.
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "run_fwrite unlink %s failed (%d).", path.c_str(), errno);
        }
        file.reset(::luzo::io::LuzoRandomAccessFile::createInstance(path, "w", openFlags | O_EXCL | O_NOFOLLOW, 0));
        if (!file) {
            report(true, "%s : in direct I/O cannot open a file to make benchmark", name.c_str());
            return 0;
        }
        // Two starting points are kept: opened lies before the first reservation and started after
        // it. The pre-allocation figure counts from the first, the returned figure from the
        // second.
        int64_t opened = 0;
        if (!clock.now(opened)) return 0;

        // Kind 1 reserves through _allocate and kind 2 through _std_allocate. A size of 0 reserves
        // the whole file at once. A smaller size reserves that much now and half of it at each
        // later step: 4 GiB with a size of 1 GiB starts with 1 GiB and goes on by 512 MiB.
        bool incremental = false;
        int64_t step = 0, reservedEnd = 0;
        if (preAllocationKind == 1 || preAllocationKind == 2) {
            const int64_t increment = preAllocationSize > 0 ? preAllocationSize : fileSize;
            const int64_t length = increment < fileSize ? increment : fileSize;
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "run_fwrite pre_allocate %lld %lld (native=%d, std=%d)", 0LL,
                          static_cast<long long>(length), preAllocationKind == 1, preAllocationKind == 2);
            if (preAllocationKind == 1) {
                file->_allocate(0, length, 0);
            } else {
                file->_std_allocate(0, length);
            }
            reservedEnd = length;
            if (increment < fileSize) {
                incremental = true;
                step = increment / 2;
            }
        } else if (preAllocationKind != 0) {
            // An unknown kind ends the run without a message. The new, still empty scratch file
            // stays until the next write run or the unlink call.
            file->__close();
            return 0;
        }

        int64_t started = 0;
        if (!clock.now(started)) return 0;
        // The nothrow form gives null, which is reported below; a std::bad_alloc would pass by the
        // catch for LuzoException.
        std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[blockSize]);
        if (!buffer) {
            report(true, "%s : cannot make a buffer to write", name.c_str());
            file->__close();
            return 0;
        }
        std::memset(buffer.get(), 0x5a, blockSize);

        uint64_t written = 0, calls = 0;
        // Each interval begins where the last one ended, and the first begins at started. The
        // average call time therefore includes preparing the buffer and any reservation made
        // between writes.
        int64_t callSum = 0, before = started, after = started;
        while (written < static_cast<uint64_t>(fileSize < 0 ? 0 : fileSize)) {
            const uint64_t left = static_cast<uint64_t>(fileSize) - written;
            // The last block is cut to what is left: 2.5 MiB in blocks of 1 MiB is written as 1, 1
            // and 0.5 MiB.
            const size_t n = static_cast<size_t>(left < blockSize ? left : blockSize);
            file->_write(buffer.get(), n);
            written += n;
            ++calls;
            // Reserves the next step once less than a step is left ahead of the writing, and only
            // if it ends within fileSize. With 1 GiB reserved and a step of 512 MiB, the first
            // write beyond 512 MiB extends the range to 1.5 GiB. A rest shorter than a step is
            // written without a reservation.
            if (incremental && reservedEnd - static_cast<int64_t>(written) < step && reservedEnd + step <= fileSize) {
                _LUZOLogDebug(CLAZZ, 0, __LINE__, "run_fwrite pre_allocate %lld %lld (native=%d, std=%d)",
                              static_cast<long long>(reservedEnd), static_cast<long long>(step),
                              preAllocationKind == 1, preAllocationKind == 2);
                if (preAllocationKind == 1) {
                    file->_allocate(reservedEnd, step, 0);
                } else {
                    file->_std_allocate(reservedEnd, step);
                }
                reservedEnd += step;
            }
            if (!clock.now(after)) return 0;
            callSum += after - before;
            if (runTime > 0 && after > started + static_cast<int64_t>(runTime) * 1000000) break;
            before = after;
        }
        // The close is part of the measured time, because ended is read after it. With one
        // millisecond a reading, four writes and the close make 5 ms.
        file->__close();
        file.reset();
        int64_t ended = 0;
        if (!clock.now(ended)) return 0;
        averageCallTime = calls > 0 ? static_cast<float>(callSum) / static_cast<float>(calls) : 0.0f;
        preAllocatedFigure = preAllocationKind != 0 ? perSecond(written, ended - opened) : 0;
        return perSecond(written, ended - started);
    } catch (const ::luzo::_rt::LuzoException& e) {
        logFileFailure(name, e);
        // The first failure has been logged already, so one from this close is dropped, and the
        // caller still gets 0.
        if (file) {
            try {
                file->__close();
            } catch (const ::luzo::_rt::LuzoException&) {
            }
        }
        return 0;
    }
}

// Reads fileSize bytes in all, starting the scratch file over whenever it ends, so the file may be
// shorter than the amount asked for. fileSizeFound is set once the file is long enough, and
// averageCallTime only at the end of a complete run.
uint64_t KivCLIUtility::_runFread(const std::string& name, int runTime, const std::string& directory,
                                  int64_t fileSize, int openFlags, uint64_t blockSize, int, int64_t& fileSizeFound,
                                  float& averageCallTime) {
    KivCLIBenchmarkClock& clock = _getBenchmarkClock();
    std::unique_ptr<::luzo::io::LuzoRandomAccessFile> file;
    try {
        std::string tested;
        if (!_testBenchmarkDirectory(name, directory, tested)) return 0;
        const std::string path = _makeRWPath(directory);
        const int64_t length = static_cast<int64_t>(::luzo::io::LuzoFile(path).length());
        if (length < READ_FILE_SIZE_REQUIRED) {
            report(true, "%s : insufficient file size (needed=%llu, actual=%lld)", name.c_str(),
                   static_cast<unsigned long long>(READ_FILE_SIZE_REQUIRED), static_cast<long long>(length));
            return 0;
        }
        fileSizeFound = length;
        // Time runs from here, so the buffer, the opens and the closes count in the figure. The
        // average call time is narrower: it takes just the span around _read.
        int64_t started = 0;
        if (!clock.now(started)) return 0;
        std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[blockSize]);
        if (!buffer) {
            report(true, "%s : cannot make a buffer to read", name.c_str());
            return 0;
        }
        uint64_t total = 0, calls = 0;
        int64_t callSum = 0;
        bool freshlyOpened = false;
        while (total < static_cast<uint64_t>(fileSize < 0 ? 0 : fileSize)) {
            if (!file) {
                file.reset(::luzo::io::LuzoRandomAccessFile::createInstance(path, "r", openFlags, 0));
                if (!file) {
                    report(true, "%s : cannot open a file to make benchmark", name.c_str());
                    return 0;
                }
                freshlyOpened = true;
            }
            const uint64_t left = static_cast<uint64_t>(fileSize) - total;
            const size_t want = static_cast<size_t>(left < blockSize ? left : blockSize);
            int64_t before = 0, after = 0;
            if (!clock.now(before)) return 0;
            const size_t n = file->_read(buffer.get(), want);
            if (!clock.now(after)) return 0;
            callSum += after - before;
            ++calls;
            // End of file closes the handle, and the next turn opens the file again from its
            // start. The empty call still counts as a call: 256 MiB from a 128 MiB file in 1 MiB
            // blocks takes 128 + 1 + 128 = 257 calls.
            if (n == 0) {
                file->__close();
                file.reset();
                // A file that gives nothing from its start has shrunk since it was measured.
                if (freshlyOpened) break;
            } else {
                total += n;
                freshlyOpened = false;
            }
            if (runTime > 0 && after > started + static_cast<int64_t>(runTime) * 1000000) break;
        }
        // There is no open file here when the last call met the end of the file and the loop then
        // stopped.
        if (file) {
            file->__close();
            file.reset();
        }
        int64_t ended = 0;
        if (!clock.now(ended)) return 0;
        averageCallTime = calls > 0 ? static_cast<float>(callSum) / static_cast<float>(calls) : 0.0f;
        return perSecond(total, ended - started);
    } catch (const ::luzo::_rt::LuzoException& e) {
        logFileFailure(name, e);
        if (file) {
            try {
                file->__close();
            } catch (const ::luzo::_rt::LuzoException&) {
            }
        }
        return 0;
    }
}

// The result is not looked at, so calling this when no scratch file exists is harmless.
void KivCLIUtility::_unlinkFwriteAndRead(const std::string& directory) { ::unlink(_makeRWPath(directory).c_str()); }

namespace {

// The copy buffers come from malloc and have to go back through free, not through the delete of a
// plain unique_ptr.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

}  // namespace

// The sum takes one byte from each finished copy. As the source is filled with 0x01, it equals the
// number of passes, and it reaches the caller only when the run completes.
uint64_t KivCLIUtility::_runMemcpy(uint64_t& firstBytesSum) {
    KivCLIBenchmarkClock& clock = _getBenchmarkClock();
    clock.pause(1000000);
    int64_t started = 0, now = 0;
    if (!clock.now(started)) return 0;
    std::unique_ptr<unsigned char, FreeDeleter> source(static_cast<unsigned char*>(std::malloc(COPY_BLOCK)));
    std::unique_ptr<unsigned char, FreeDeleter> destination(static_cast<unsigned char*>(std::malloc(COPY_BLOCK)));
    if (!source || !destination) return 0;
    std::memset(source.get(), 0x01, COPY_BLOCK);
    uint64_t accumulated = 0, sum = 0;
    do {
        std::memcpy(destination.get(), source.get(), COPY_BLOCK);
        sum += destination.get()[0];
        if (!clock.now(now)) return 0;
        // Adds bits times 1000, so that dividing by milliseconds below gives bits per second:
        // eleven passes in 11000 ms give 33554432 * 8 = 268435456.
        accumulated += COPY_BLOCK * 8000ULL;
    } while (now <= started + COPY_RUN_TIME_USEC);
    firstBytesSum = sum;
    const int64_t millis = (now - started) / 1000;
    return millis > 0 ? accumulated / static_cast<uint64_t>(millis) : 0;
}

// Does the same as _runMemcpy with each copy handed to _mt_memcpy. The workers are set up before
// the first clock reading, so starting them costs the figure nothing.
uint64_t KivCLIUtility::_runMemcpyConcur(uint32_t workers) {
    KivCLIBenchmarkClock& clock = _getBenchmarkClock();
    clock.pause(1000000);
    // A setup that fails returns before the guard below exists, so teardown runs only after a
    // successful setup.
    if (_mt_setup(workers, 2, 1, 0) != 0) return 0;
    // The copy workers are stopped on every way out.
    struct Teardown {
        ~Teardown() { _mt_teardown(); }
    } teardown;
    int64_t started = 0, now = 0;
    if (!clock.now(started)) return 0;
    std::unique_ptr<unsigned char, FreeDeleter> source(static_cast<unsigned char*>(std::malloc(COPY_BLOCK)));
    std::unique_ptr<unsigned char, FreeDeleter> destination(static_cast<unsigned char*>(std::malloc(COPY_BLOCK)));
    if (!source || !destination) return 0;
    std::memset(source.get(), 0x01, COPY_BLOCK);
    uint64_t accumulated = 0;
    do {
        // A null result means the copy was not made; the run then gives 0 instead of counting the
        // block.
        if (_mt_memcpy(destination.get(), source.get(), COPY_BLOCK) == nullptr) return 0;
        if (!clock.now(now)) return 0;
        accumulated += COPY_BLOCK * 8000ULL;
    } while (now <= started + COPY_RUN_TIME_USEC);
    const int64_t millis = (now - started) / 1000;
    return millis > 0 ? accumulated / static_cast<uint64_t>(millis) : 0;
}

uint64_t KivCLIUtility::_runMemcpy4Concur() { return _runMemcpyConcur(4); }
uint64_t KivCLIUtility::_runMemcpy8Concur() { return _runMemcpyConcur(8); }
uint64_t KivCLIUtility::_runMemcpy16Concur() { return _runMemcpyConcur(16); }

}  // namespace _kiv::_cli::_common
