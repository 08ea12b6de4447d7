/*
 * Checks the reader against real files, FIFOs and locks in a temporary directory. The regular()
 * helper builds readers for ordinary files and makeSparse() lays out files with holes, while the
 * tests for caller data, devices and rate limits call the long constructor directly. Expected
 * counts follow from the sizes chosen in each test, so changing a file size, a buffer size or a
 * read length means working them out again.
 */
#include "transfer/kivdt_file_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "foundation/io/luzo_file.h"
#include "protocol/session/records/kivd_exception.h"
#include "testing/temp_dir.h"

namespace {

using _kiv::driver::KivdException;
using _kiv::driver::transfer::KivdtFileReader;
using luzo::io::LuzoFile;

// A regular-file reader with the given lock and sparse settings and no rate limit.
std::unique_ptr<KivdtFileReader> regular(LuzoFile& file, bool sparse, bool lock = false, uint32_t retries = 0) {
    // The constructor takes its arguments by position: the 1 after the retries is the retry
    // interval in seconds, and the -1 after sparse is the bandwidth.
    return std::make_unique<KivdtFileReader>(file, nullptr, lock, retries, 1, 0, false, 0, 0, 0, sparse, -1, false,
                                             false, false, false, false, 0, nullptr, 0, 0);
}

// Writes data at the offset of a file otherwise made of holes; false when the file system
// does not report the hole.
bool makeSparse(const std::string& path, off_t dataAt, const std::string& data, off_t totalLength) {
    // Writing at dataAt leaves the front of the file unwritten, and ftruncate extends it past the
    // data, which makes the second hole.
    const int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_RDWR, 0644);
    if (fd < 0) {
        return false;
    }
    bool ok = ::pwrite(fd, data.data(), data.size(), dataAt) == static_cast<ssize_t>(data.size()) &&
              ::ftruncate(fd, totalLength) == 0 && ::fsync(fd) == 0;
    // The first data must be found exactly at dataAt. A file system without hole support answers 0
    // here, and the caller then skips its test.
    ok = ok && ::lseek(fd, 0, SEEK_DATA) == dataAt;
    ::close(fd);
    return ok;
}

class KivdtFileReaderTest : public kiv_testing::TempDirTest {};

TEST_F(KivdtFileReaderTest, HolesAreReportedAndTheDataAfterThemRead) {
    const std::string path = tmp.file("sparse");
    const std::string data(4096, 'd');
    // The layout is a hole of 1 MiB, 4096 bytes of data and a hole of 2 MiB.
    if (!makeSparse(path, 1048576, data, 1048576 + 4096 + 2 * 1048576)) {
        GTEST_SKIP() << "the temporary directory's file system does not report holes";
    }
    LuzoFile file(path);
    std::unique_ptr<KivdtFileReader> reader = regular(file, true);
    std::vector<char> buffer(65536);
    bool hole = false;
    // The hole is reported at its full 1048576 bytes although the buffer holds 65536, since
    // nothing is written to the buffer.
    EXPECT_EQ(reader->_read(buffer.data(), buffer.size(), hole), 1048576U);
    EXPECT_TRUE(hole);
    EXPECT_EQ(reader->offset(), 1048576U);
    // 65536 bytes are asked for, but the read stops at the 4096 where the trailing hole begins.
    EXPECT_EQ(reader->_read(buffer.data(), buffer.size(), hole), 4096U);
    EXPECT_FALSE(hole);
    EXPECT_EQ(std::string(buffer.data(), 4096), data);
    // The trailing hole runs to the end, then the end.
    EXPECT_EQ(reader->_read(buffer.data(), buffer.size(), hole), 2U * 1048576U);
    EXPECT_TRUE(hole);
    EXPECT_EQ(reader->_read(buffer.data(), buffer.size(), hole), 0U);
    reader->_close();

    // Without sparse the holes come as zeros.
    std::unique_ptr<KivdtFileReader> plain = regular(file, false);
    // The buffer still starts with the 'd' bytes of the earlier read, so finding zeros shows that
    // this read wrote them.
    EXPECT_EQ(plain->_read(buffer.data(), buffer.size(), hole), buffer.size());
    EXPECT_FALSE(hole);
    EXPECT_EQ(std::vector<char>(buffer.size(), 0), buffer);
}

// Reads with room past their length deliver every byte once and in order, at the offsets the reader
// reports, whatever the pieces; plain reads and seeks after them see the same file.
TEST_F(KivdtFileReaderTest, ReadsWithRoomDeliverEveryByteOnceAndInOrder) {
    std::string content;
    // Neighbouring bytes differ, so a byte lost, repeated or swapped at the seam between two reads
    // changes the result.
    for (int i = 0; i < 300; ++i) {
        content += static_cast<char>('a' + i % 26);
    }
    const std::string path = tmp.write("f", content);
    // Room is the size of the whole buffer, length included, and not the space beyond it: {7, 8}
    // leaves one spare byte.
    struct Piece {
        uint64_t length;
        uint64_t room;  // 0: a plain read
    };
    struct Case {
        const char* name;
        std::vector<Piece> pieces;  // repeated until the end
    };
    // The pieces reach different paths. {100, 200} gets its last 100 bytes as one held byte and 99
    // new ones, and meets the end in that same read. {100, 100} has no spare byte, so a fourth
    // read that gets nothing is needed to find the end. The alternating case makes plain reads
    // pick up a byte that a read with room left behind.
    const std::vector<Case> cases = {
        {"exact pieces with room", {{100, 200}}},
        {"the last piece shorter than the rest", {{128, 256}}},
        {"one byte at a time", {{1, 2}}},
        {"room of one byte more", {{7, 8}}},
        {"alternating with plain reads", {{50, 100}, {30, 0}, {1, 5}, {64, 0}}},
        {"no room beyond the length", {{100, 100}}},
        {"the whole file and more in one read", {{1000, 2000}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LuzoFile file(path);
        std::unique_ptr<KivdtFileReader> reader = regular(file, false);
        std::string got;
        // Both bounds stop a reader that repeats data or never answers 0, so such a failure ends
        // the test instead of hanging it.
        for (size_t i = 0; got.size() <= content.size() && i < 2000; ++i) {
            const Piece& piece = c.pieces[i % c.pieces.size()];
            std::vector<char> buffer(std::max(piece.length, piece.room) + 1, '#');
            bool hole = false;
            const uint64_t n = piece.room == 0 ? reader->_read(buffer.data(), piece.length, hole)
                                               : reader->_read(buffer.data(), piece.length, piece.room, hole);
            EXPECT_FALSE(hole);
            ASSERT_LE(n, piece.length);
            if (n == 0) {
                break;
            }
            got.append(buffer.data(), n);
            // The file pointer may be one byte further on, but a held byte must not count as
            // delivered.
            EXPECT_EQ(reader->offset(), got.size());
        }
        EXPECT_EQ(got, content);
        bool hole = false;
        char byte = 0;
        // Reading with room matters here: a plain read that gets 0 bytes from the file does not
        // record the end, while this one does, as hasMetEnd() then confirms. The plain read that
        // follows answers 0 from that record.
        EXPECT_EQ(reader->_read(&byte, 1, 2, hole), 0U) << "the end stays the end";
        EXPECT_TRUE(reader->hasMetEnd());
        EXPECT_EQ(reader->_read(&byte, 1, hole), 0U);

        // A seek drops what was read ahead: the bytes after the position come again.
        std::vector<char> buffer(64);
        reader->seek(10);
        // Six bytes are asked for and the sixth is held, so the offset is 15 while the file
        // pointer is at 16.
        ASSERT_EQ(reader->_read(buffer.data(), 5, 64, hole), 5U);
        EXPECT_EQ(std::string(buffer.data(), 5), content.substr(10, 5));
        EXPECT_EQ(reader->offset(), 15U);
        EXPECT_FALSE(reader->hasMetEnd()) << "a read that got a byte beyond its length met no end";
        // The byte held from position 15 is a 'p'. If the seek kept it, the next read would begin
        // with it instead of the 'd' at position 3.
        reader->seek(3);
        ASSERT_EQ(reader->_read(buffer.data(), 2, hole), 2U);
        EXPECT_EQ(std::string(buffer.data(), 2), content.substr(3, 2));
        reader->_close();
    }
}

// A file that grows while it is read is read on until a read meets its end.
TEST_F(KivdtFileReaderTest, AFileGrowingWhileReadIsReadOnToItsNewEnd) {
    const std::string path = tmp.write("f", std::string(100, 'a'));
    LuzoFile file(path);
    std::unique_ptr<KivdtFileReader> reader = regular(file, false);
    std::vector<char> buffer(512);
    bool hole = false;
    // 61 bytes are asked for and got, so one 'a' is held and no end is recorded before the file
    // grows.
    ASSERT_EQ(reader->_read(buffer.data(), 60, 512, hole), 60U);
    {
        const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "bbbbbbbbbb", 10), 10);
        ::close(fd);
    }
    // The held byte comes first, then 50 more are asked for and the 49 left up to byte 110 arrive.
    // That short read records the new end, and the next read answers 0.
    ASSERT_EQ(reader->_read(buffer.data(), 50, 512, hole), 50U);
    EXPECT_EQ(std::string(buffer.data(), 50), std::string(40, 'a') + std::string(10, 'b'));
    EXPECT_EQ(reader->_read(buffer.data(), 512, 512, hole), 0U);
    EXPECT_EQ(reader->offset(), 110U);
    reader->_close();
}

TEST_F(KivdtFileReaderTest, WithoutApplicationIOTheSameLeadingBytesAreServedUpToTheSize) {
    std::vector<uint8_t> data(4096);
    for (size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<uint8_t>(i * 7);
    }
    // No file is created at this path, so the test would fail if the reader tried to open it.
    LuzoFile file(tmp.file("not-read"));
    KivdtFileReader reader(file, nullptr, false, 0, 0, 0, false, 0, 0, 0, false, -1, true, false, false, false, false,
                           10000, data.data(), data.size(), 0);
    std::vector<uint8_t> buffer(8192);
    bool hole = false;
    // A read is capped at the 4096 bytes of data, and the size of 10000 leaves 10000 - 8192 = 1808
    // for the third one.
    const uint64_t expected[] = {4096, 4096, 1808, 0};
    for (uint64_t count : expected) {
        SCOPED_TRACE(count);
        // Refilled before each read, so bytes left from the round before cannot pass for newly
        // copied ones.
        std::fill(buffer.begin(), buffer.end(), 0xEE);
        ASSERT_EQ(reader._read(buffer.data(), buffer.size(), hole), count);
        EXPECT_EQ(std::memcmp(buffer.data(), data.data(), count), 0);
    }
    EXPECT_EQ(reader.offset(), 10000U);
    EXPECT_EQ(reader.getHashPtr(), nullptr);
}

TEST_F(KivdtFileReaderTest, LockRetriesGiveUpAgainstAHeldLock) {
    const std::string path = tmp.write("locked", "content");
    const int holder = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(holder, 0);
    // A flock lock belongs to the open file description, so this one conflicts with the reader's
    // own opening even within one process.
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    LuzoFile file(path);
    const auto started = std::chrono::steady_clock::now();
    // Three attempts with a pause of one second after each give about 3 seconds. The upper bound
    // below shows that the reader gives up and does not wait for the holder.
    EXPECT_THROW(regular(file, false, true, 3), KivdException);
    const auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_GE(waited, std::chrono::milliseconds(2900));
    EXPECT_LT(waited, std::chrono::seconds(10));
    ::flock(holder, LOCK_UN);
    ::close(holder);

    // With the holder gone the same settings succeed, and the 7 bytes of "content" can be read.
    std::unique_ptr<KivdtFileReader> reader = regular(file, false, true, 3);
    char buffer[16] = {};
    bool hole = false;
    EXPECT_EQ(reader->_read(buffer, sizeof(buffer), hole), 7U);
    reader->_close();
}

TEST_F(KivdtFileReaderTest, ADeviceThatEndsBeforeTheCacheIsFullFailsTheSetUp) {
    const std::string fifo = tmp.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO blocks until the other end is open too, so the writer needs a thread of its
    // own.
    std::thread writer([&] {
        const int fd = ::open(fifo.c_str(), O_WRONLY);
        if (fd >= 0) {
            const char ten[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
            (void)!::write(fd, ten, sizeof(ten));
            ::close(fd);
        }
    });
    LuzoFile file(fifo);
    try {
        // The cache is to hold 100 bytes, but the writer sends 10 and closes. The next read of the
        // FIFO gives 0, which fails the set-up.
        KivdtFileReader reader(file, nullptr, false, 0, 0, 0, false, 0, 0, 0, false, -1, true, false, true, false,
                               false, 0, nullptr, 100, 0);
        ADD_FAILURE() << "set up";
    } catch (const KivdException& e) {
        EXPECT_EQ(e.getReason(), 0);
        EXPECT_NE(std::string(e.what()).find("Opening a special device of " + fifo + " was failed."),
                  std::string::npos);
    }
    writer.join();

    // Read on every read: the device's bytes, then its end.
    std::thread again([&] {
        const int fd = ::open(fifo.c_str(), O_WRONLY);
        if (fd >= 0) {
            (void)!::write(fd, "abc", 3);
            ::close(fd);
        }
    });
    {
        // Live device reading with a size of 0 has no limit of its own, so the end has to come
        // from the FIFO.
        KivdtFileReader reader(file, nullptr, false, 0, 0, 0, false, 0, 0, 0, false, -1, true, false, true, true,
                               false, 0, nullptr, 0, 0);
        // The writer may finish before the first read: the three bytes stay in the FIFO because
        // the reader holds its end open. With the writer gone, the read after them gives 0.
        again.join();
        char buffer[8] = {};
        bool hole = false;
        uint64_t total = 0;
        uint64_t got = 0;
        while ((got = reader._read(buffer + total, sizeof(buffer) - total, hole)) != 0) {
            total += got;
        }
        EXPECT_EQ(std::string(buffer, total), "abc");
        reader._close();
    }
}

// The node's default read limit is 0: a limit of 0 or less reads unpaced (a budget of 0 would
// never grant a byte).
TEST_F(KivdtFileReaderTest, ALimitOfZeroOrLessIsNoLimit) {
    const std::string data(200000, 'r');
    const std::string path = tmp.write("whole", data);
    for (int64_t limit : {int64_t {0}, int64_t {-1}, int64_t {-5}}) {
        SCOPED_TRACE(limit);
        LuzoFile file(path);
        KivdtFileReader reader(file, nullptr, false, 0, 1, 0, false, 0, 0, 0, false, limit, false, false, false,
                               false, false, 0, nullptr, 0, 0);
        std::vector<char> buffer(65536);
        uint64_t total = 0;
        bool hole = false;
        // The 200000 bytes arrive as three full buffers of 65536 and a rest of 3392, and then a
        // read of 0 ends the loop.
        while (uint64_t got = reader._read(buffer.data(), buffer.size(), hole)) {
            total += got;
        }
        EXPECT_EQ(total, data.size());
        reader._close();
    }
}

}  // namespace
