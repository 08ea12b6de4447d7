/*
 * Checks LuzoRandomAccessFile against real files: contents, positions, error messages, errno
 * values and locks. Tests of read-only behaviour loop over a table of openers, so the stream and
 * descriptor variants are held to the same results. Lock tests need a rival outside this process,
 * which LockHolder supplies by forking a child and talking to it over two pipes. An I/O failure
 * usually closes the file object, so the order of checks within a test matters. Inner braces
 * matter too: they destroy a file or a holder before the next step looks at the path.
 */
#include "foundation/io/luzo_random_access_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/io/io_exceptions.h"
#include "testing/foundation/io/io_test_support.h"
#include "foundation/io/luzo_file.h"
#include "foundation/rt/exceptions.h"
#include "testing/capture_output.h"
#include "testing/temp_dir.h"

using luzo::io::LuzoRandomAccessFile;
using luzo::nio::channels::LuzoFileLock_;

namespace {

// Another process holding an exclusive flock on a path until released.
class LockHolder {
public:
    // Returns only once the child has answered or died, so locked() is settled from then on. With
    // holdMicros at 0 or more the child keeps the lock for that long; with the default -1 it keeps
    // it until release().
    explicit LockHolder(const std::string& path, int holdMicros = -1) {
        int ready[2];
        if (::pipe(ready) != 0 || ::pipe(release_) != 0) {
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(release_[1]);
            // The child opens the path itself because a flock belongs to the open file
            // description. A descriptor inherited through fork would share the parent's
            // description and so would not conflict with it.
            const int fd = ::open(path.c_str(), O_RDWR);
            const bool locked = fd >= 0 && ::flock(fd, LOCK_EX) == 0;
            const char answer = locked ? 'y' : 'n';
            (void)!::write(ready[1], &answer, 1);
            if (holdMicros >= 0) {
                ::usleep(static_cast<useconds_t>(holdMicros));
            } else {
                // Nothing is ever written to this pipe. The read ends at end of file once the
                // parent closes its write end, which is why the child had to close its own copy
                // first. The exit that follows drops the lock.
                char c;
                (void)!::read(release_[0], &c, 1);
            }
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release_[0]);
        char answer = 'n';
        // Blocks until the child reports. If the child dies before answering, the read returns 0
        // and locked_ stays false; that works only because the parent has already closed its own
        // write end.
        locked_ = ::read(ready[0], &answer, 1) == 1 && answer == 'y';
        ::close(ready[0]);
    }
    ~LockHolder() { release(); }
    bool locked() const { return locked_; }
    void release() {
        // Covers a failed pipe or fork as well as a second call, so the destructor may run after
        // an explicit release().
        if (pid_ <= 0) {
            return;
        }
        ::close(release_[1]);
        // Waiting for the child's end guarantees that its lock is gone when release() returns, so
        // the caller can lock at once. For a timed holder this waits out the rest of the sleep.
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int release_[2] = {-1, -1};
    bool locked_ = false;
};

}  // namespace

class RandomAccessFileTest : public kiv_testing::TempDirTest {};

// The ways to open a file for reading: through a stream opened "r", and straight through the
// descriptor, opened here or taken over. They answer alike.
struct Reading {
    const char* name;
    // Hands back a raw pointer that the caller must own; the tests wrap it in a unique_ptr.
    std::function<LuzoRandomAccessFile*(const std::string& path)> open;
};

// Passing false leaves out the adopting opener. It calls ::open itself, so for a missing or
// forbidden path it could only pass on -1, and the path would never reach the error message.
std::vector<Reading> readings(bool adopting = true) {
    std::vector<Reading> all = {
        {"stream", [](const std::string& path) {
             return LuzoRandomAccessFile::createInstance(luzo::io::LuzoFile(path), "r", 0, 0);
         }},
        {"descriptor", [](const std::string& path) {
             return LuzoRandomAccessFile::createInstanceToRead(luzo::io::LuzoFile(path));
         }},
        {"adopted descriptor", [](const std::string& path) {
             return LuzoRandomAccessFile::createInstanceAdoptingToRead(::open(path.c_str(), O_RDONLY));
         }},
    };
    if (!adopting) {
        // Relies on the adopting opener being the last entry of the list.
        all.pop_back();
    }
    return all;
}

TEST_F(RandomAccessFileTest, OpeningFailuresNameThePathAndMode) {
    const std::string missing = tmp.file("missing");
    for (const Reading& reading : readings(false)) {
        SCOPED_TRACE(reading.name);
        try {
            std::unique_ptr<LuzoRandomAccessFile> file(reading.open(missing));
            ADD_FAILURE();
        } catch (const luzo::io::LuzoFileNotFoundException& e) {
            // The exception adds the system's text for the errno after the message.
            EXPECT_EQ(0u, e.getMessage().rfind("A file to open was not found (" + missing + ", r).", 0))
                << e.getMessage();
            EXPECT_EQ(ENOENT, e.getErrno());
        }
    }
    // A descriptor of -1 is what a failed ::open returns; it is refused with an exception.
    EXPECT_THROW(LuzoRandomAccessFile::createInstanceAdoptingToRead(-1), luzo::io::LuzoIOException);
    EXPECT_THROW(LuzoRandomAccessFile(missing, nullptr, 0, 0), luzo::_rt::LuzoNullPointerException);
    EXPECT_THROW(LuzoRandomAccessFile(static_cast<const char*>(nullptr), "r", 0, 0),
                 luzo::_rt::LuzoNullPointerException);
    // A directory opened for writing is neither missing nor denied, so it raises the general I/O
    // exception carrying EISDIR.
    try {
        LuzoRandomAccessFile file(tmp.path(), "w", 0, 0);
        ADD_FAILURE();
    } catch (const luzo::io::LuzoIOException& e) {
        // With a start of 0, rfind can match only at index 0, so this tests the prefix and lets
        // further text follow.
        EXPECT_EQ(0u, e.getMessage().rfind("Open a path as a file was failed (" + tmp.path() + ", w).", 0))
            << e.getMessage();
        EXPECT_EQ(EISDIR, e.getErrno());
    }

    // The skip ends the test here, after the checks above have already run.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to open as the user nobody";
    }
    // Other users must be able to pass through the directory, so that the denial comes from the
    // file's own 0600 mode.
    ASSERT_EQ(0, ::chmod(tmp.path().c_str(), 0755));
    const std::string secret = tmp.write("secret", "x");
    ASSERT_EQ(0, ::chmod(secret.c_str(), 0600));
    for (const Reading& reading : readings(false)) {
        SCOPED_TRACE(reading.name);
        EXPECT_EQ("Accessing to a file was denied (" + secret + ").",
                  kiv_io_testing::runAsNobody([&]() -> std::string {
                      try {
                          std::unique_ptr<LuzoRandomAccessFile> file(reading.open(secret));
                      } catch (const luzo::_rt::LuzoSecurityException& e) {
                          return e.getMessage();
                      }
                      // Reached only if the open succeeded; the comparison then fails and shows
                      // this word.
                      return "opened";
                  }));
    }
}

TEST_F(RandomAccessFileTest, ReadPositionAndLength) {
    const std::string path = tmp.write("f", std::string(30, 'a') + std::string(10, 'b'));
    for (const Reading& reading : readings()) {
        SCOPED_TRACE(reading.name);
        std::unique_ptr<LuzoRandomAccessFile> file(reading.open(path));
        char buffer[100];
        EXPECT_EQ(40u, file->_read(buffer, sizeof buffer));
        // End of file is a result of 0, not an error, and asking again gives the same.
        EXPECT_EQ(0u, file->_read(buffer, sizeof buffer));
        EXPECT_EQ(0u, file->_read(buffer, sizeof buffer));
        EXPECT_EQ(40, file->pointer());
        file->seek(5);
        // Asking for the length must not move the position, which is still 5 on the next line. The
        // read after that gets 40 - 5 = 35 bytes.
        EXPECT_EQ(40, file->length());
        EXPECT_EQ(5, file->pointer());
        EXPECT_EQ(0u, file->_read(buffer, 0));
        EXPECT_EQ(35u, file->_read(buffer, sizeof buffer));
        // From the end: 40 - 4 = 36. The relative seek then gives 36 - 8 = 28, and four bytes from
        // 28 straddle the change from a to b at 30, hence "aabb" and position 32.
        file->seek(-4, SEEK_END);
        EXPECT_EQ(36, file->pointer());
        file->seek(-8, SEEK_CUR);
        EXPECT_EQ(28, file->pointer());
        ASSERT_EQ(4u, file->_read(buffer, 4));
        EXPECT_EQ("aabb", std::string(buffer, 4));
        EXPECT_EQ(32, file->pointer());
        EXPECT_TRUE(file->hasDirectIO());
        EXPECT_FALSE(file->hasAsynchronousIO());
        EXPECT_NE(nullptr, file->getFD());
        // Opened for reading: writing fails and closes the file, as any I/O failure does.
        EXPECT_THROW(file->_write("x", 1), luzo::io::LuzoIOException);
        EXPECT_THROW(file->pointer(), luzo::io::LuzoIOException);
    }
    EXPECT_EQ(std::string(30, 'a') + std::string(10, 'b'), kiv_testing::TempDir::read(path));
}

TEST_F(RandomAccessFileTest, FailedSeekClosesAndSeekDataKeepsOpen) {
    const std::string path = tmp.write("f", "0123456789");
    for (const Reading& reading : readings()) {
        SCOPED_TRACE(reading.name);
        std::unique_ptr<LuzoRandomAccessFile> opened(reading.open(path));
        LuzoRandomAccessFile& file = *opened;
#ifdef SEEK_DATA
        try {
            // Offset 100 lies beyond the ten bytes, so there is no data to find and the system
            // answers ENXIO. The calls that follow show that this failure, unlike the negative
            // seek below, leaves the file open.
            file._lseek(100, SEEK_DATA);
            ADD_FAILURE();
        } catch (const luzo::io::LuzoIOException& e) {
            EXPECT_EQ(ENXIO, e.getErrno());
        }
        EXPECT_EQ(3, file._lseek(3, SEEK_SET));
        EXPECT_EQ(3, file.pointer());
        char digit = 0;
        ASSERT_EQ(1u, file._read(&digit, 1));
        EXPECT_EQ('3', digit);
#endif
        EXPECT_THROW(file.seek(-5), luzo::io::LuzoIOException);
        char buffer[4];
        try {
            file._read(buffer, sizeof buffer);
            ADD_FAILURE();
        } catch (const luzo::io::LuzoIOException& e) {
            EXPECT_EQ("File already closed.", e.getMessage());
        }
        // Flushing and closing stay harmless on a file that is already closed, whereas reading
        // raises.
        EXPECT_NO_THROW(file._flush());
        EXPECT_NO_THROW(file.__close());
    }
}

TEST_F(RandomAccessFileTest, BufferedOutputNeverLandsAtAMovedPosition) {
    const std::string path = tmp.file("f");
    {
        LuzoRandomAccessFile file(path, "w+", 0, 0);
        file._write("abc", 3);
        // Moves past the end while "abc" may still be buffered. Those bytes must land at 0 to 2
        // and "Z" at 10, leaving seven zero bytes at 3 to 9.
        file._lseek(10, SEEK_SET);
        file._write("Z", 1);
        file._write("", 0);
    }
    EXPECT_EQ(std::string("abc") + std::string(7, '\0') + "Z", kiv_testing::TempDir::read(path));

    {
        LuzoRandomAccessFile file(path, "w", 0, 0);
        file._write(std::string(100, 'x').data(), 100);
        // The 100 bytes must be written out before the cut. If they stayed buffered, closing would
        // write them afterwards and the file would grow past 10 again.
        file._truncate(10);
        EXPECT_EQ(10, file.length());
    }
    EXPECT_EQ(std::string(10, 'x'), kiv_testing::TempDir::read(path));
}

TEST_F(RandomAccessFileTest, DescriptorIO) {
    const std::string path = tmp.file("f");
    {
        LuzoRandomAccessFile file(path, "w+", O_CLOEXEC, 0640);
        file._write("hello", 5);
        file._flush();
        file.seek(1);
        char buffer[8] = {};
        EXPECT_EQ(4u, file._read(buffer, sizeof buffer));
        // The buffer starts zeroed and is larger than the four bytes read, so it is a terminated
        // string.
        EXPECT_EQ(std::string("ello"), buffer);
        EXPECT_EQ(0u, file._read(buffer, sizeof buffer));
    }
    EXPECT_EQ("hello", kiv_testing::TempDir::read(path));
    // The mask can be read only by setting it, so it is put back at once. The expected mode
    // depends on it: under 077, 0640 becomes 0600.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(0640u & ~mask, kiv_io_testing::modeOf(path));
}

TEST_F(RandomAccessFileTest, LocksAgainstAnotherProcess) {
    const std::string path = tmp.write("f", "x");
    LuzoRandomAccessFile file(path, "r+", 0, 0);
    {
        LockHolder holder(path);
        ASSERT_TRUE(holder.locked());
        EXPECT_EQ(nullptr, file._tryLock());
        // An exclusive holder shuts out shared requests too, and the range given makes no
        // difference, since the lock covers the whole file.
        EXPECT_EQ(nullptr, file.getChannel()->tryLock(0, 10, true));
    }
    LuzoFileLock_* lock = file._tryLock();
    ASSERT_NE(nullptr, lock);
    EXPECT_TRUE(lock->isValid());
    EXPECT_FALSE(lock->isShared());
    EXPECT_EQ(LuzoRandomAccessFile::WHOLE_FILE, lock->size());
    EXPECT_EQ(file.getChannel(), lock->acquiredBy());
    // Deletes the lock object, so the pointer must not be used again until it is reassigned.
    lock->release();

    // Released: another process may take it now.
    lock = file._tryLock();
    ASSERT_NE(nullptr, lock);
    try {
        // Locking twice through the same file raises, while a lock held by another process only
        // yields null.
        file._tryLock();
        ADD_FAILURE();
    } catch (const luzo::io::LuzoIOException& e) {
        EXPECT_EQ("Already locked.", e.getMessage());
    }
    // The failure closed the file.
    EXPECT_THROW(file.pointer(), luzo::io::LuzoIOException);
    EXPECT_THROW(file._tryLock(), luzo::io::LuzoClosedChannelException);
    try {
        file._release();
        ADD_FAILURE();
    } catch (const luzo::io::LuzoIOException& e) {
        EXPECT_EQ("Channel already closed.", e.getMessage());
    }
}

TEST_F(RandomAccessFileTest, AFileOpenedToReadTakesASharedLock) {
    const std::string path = tmp.write("f", "x");
    std::unique_ptr<LuzoRandomAccessFile> file(LuzoRandomAccessFile::createInstanceToRead(luzo::io::LuzoFile(path)));
    {
        LockHolder holder(path);
        ASSERT_TRUE(holder.locked());
        EXPECT_EQ(nullptr, file->getChannel()->tryLock(0, LuzoRandomAccessFile::WHOLE_FILE, true));
    }
    LuzoFileLock_* lock = file->getChannel()->tryLock(0, LuzoRandomAccessFile::WHOLE_FILE, true);
    ASSERT_NE(nullptr, lock);
    EXPECT_TRUE(lock->isShared());
    // Closes with the lock still held; no separate release is needed first.
    file->__close();
    EXPECT_THROW(file->_tryLock(), luzo::io::LuzoClosedChannelException);
}

TEST_F(RandomAccessFileTest, WaitingLockReportsTheFirstRejection) {
    const std::string path = tmp.write("f", "x");
    // Read mode is enough even for the exclusive lock that _lock() asks for, as flock does not
    // depend on the open mode.
    LuzoRandomAccessFile file(path, "r", 0, 0);
    // Holds for 0.3 seconds: long enough for a first rejection, too short for the repeated
    // message.
    LockHolder holder(path, 300000);
    ASSERT_TRUE(holder.locked());
    kiv_testing::CaptureFd out(1);
    LuzoFileLock_* lock = file._lock();
    const std::string text = out.finish();
    ASSERT_NE(nullptr, lock);
    EXPECT_NE(std::string::npos, text.find("Acquiring a lock to the file was rejected at the first trial."));
    EXPECT_EQ(std::string::npos, text.find("continues to be rejected"));
    file.__close();
}

TEST_F(RandomAccessFileTest, WaitingLockReportsAgainAfterThirteenRejections) {
    const std::string path = tmp.write("f", "x");
    LuzoRandomAccessFile file(path, "r", 0, 0);
    // Holds for 3.6 seconds, so that the waiting goes on until the second message is printed.
    LockHolder holder(path, 3600000);
    ASSERT_TRUE(holder.locked());
    kiv_testing::CaptureFd out(1);
    ASSERT_NE(nullptr, file._lock());
    const std::string text = out.finish();
    const std::string first = "Acquiring a lock to the file was rejected at the first trial.";
    const std::string again = "Acquiring a lock to the file continues to be rejected about few seconds.";
    ASSERT_NE(std::string::npos, text.find(first));
    // Searching from the first message onwards also proves the order of the two.
    EXPECT_NE(std::string::npos, text.find(again, text.find(first)));
    // The first and last occurrence coincide, so the message was printed exactly once.
    EXPECT_EQ(text.rfind(first), text.find(first));
    EXPECT_EQ(text.rfind(again), text.find(again));
}

TEST_F(RandomAccessFileTest, UnavailableServicesRaise) {
    const std::string path = tmp.write("f", "x");
    LuzoRandomAccessFile file(path, "r+", 0, 0);
    EXPECT_THROW(file._allocate(0, 10, 0), luzo::_rt::LuzoUnsupportedOperationException);
    EXPECT_THROW(file._std_allocate(0, 10), luzo::_rt::LuzoUnsupportedOperationException);
    EXPECT_THROW(file.trimEndingHoles(), luzo::_rt::LuzoUnsupportedOperationException);
    char buffer[4];
    {
        kiv_testing::CaptureFd out(1);
        EXPECT_THROW(file._readAsync(buffer, 4), luzo::_rt::LuzoIllegalStateException);
        EXPECT_NE(std::string::npos, out.finish().find("Internal error."));
    }
    EXPECT_EQ(0, file.pointer());  // still open and usable

    const std::string created = tmp.file("async");
    EXPECT_THROW(LuzoRandomAccessFile::createInstanceAsAsync(created, "w", 1, 1, 0, 0, 0, 0),
                 luzo::_rt::LuzoUnsupportedOperationException);
    // The path was created before the call raised, so the file remains; access returns 0 when it
    // exists.
    EXPECT_EQ(0, ::access(created.c_str(), F_OK));
    EXPECT_THROW(luzo::io::LuzoRandomAccessFileAsynchronousIOManager::createInstanceToRead(0, created, 1, 1, 0, 0),
                 luzo::_rt::LuzoUnsupportedOperationException);
    EXPECT_THROW(luzo::io::LuzoFile(path).trimEndingHoles(), luzo::_rt::LuzoUnsupportedOperationException);
}

TEST(FileLockClassifiers, TakeErrnoValuesBySymbol) {
    EXPECT_TRUE(LuzoFileLock_::isWouldBlock(EWOULDBLOCK));
    EXPECT_TRUE(LuzoFileLock_::isClosedChannel(EBADF));
    EXPECT_TRUE(LuzoFileLock_::isFileLockInterrupted(EINTR));
    EXPECT_TRUE(LuzoFileLock_::isStandardError(EINVAL));
    EXPECT_TRUE(LuzoFileLock_::isStandardError(ENOLCK));
    // A lock held elsewhere is an expected outcome and must stay apart from real errors.
    EXPECT_FALSE(LuzoFileLock_::isStandardError(EWOULDBLOCK));
}
