// The local copy end to end: the in-point runs both real halves over the loop-back channel and
// copies real trees of a temporary directory.

#include "transfer/kivdt_local_copy.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/log/luzo_output_log.h"
#include "testing/kivn_archive_settings.h"
#include "testing/transfer/point/kivn_transfer_point_test_support.h"
#include "transfer/kivdt_initiator_statistics.h"
#include "transfer/kivdt_responder_statistics.h"
#include "transfer/point/kivn_in_point_transfer.h"
#include "transfer/point/kivn_transfer_factory.h"
#include "transfer/responder/kivdtr_file_writer.h"

namespace {

namespace fs = std::filesystem;
using namespace kiv_testing::transfer_point;
using _kiv::node::KivnInPointTransfer;
using _kiv::node::KivnInitiatorTransferProperties;
using _kiv::node::KivnPoint;

std::string pattern(size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((i * 131 + seed * 7 + i / 4093) % 251);
    }
    return bytes;
}

struct stat statOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st;
}

// Sets the modification time of the path (not following a link) some days back.
void ageBy(const std::string& path, long seconds) {
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = ::time(nullptr) - seconds;
    times[0].tv_nsec = times[1].tv_nsec = 0;
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

class LocalCopyTest : public TransferPointTest {
protected:
    void SetUp() override {
        TransferPointTest::SetUp();
        source = tmp.file("src/tree");
        destination = tmp.file("dst");
        fs::create_directories(source);
        fs::create_directories(destination);
        // The library's defaults, what `kivsync -a` sets, and an output record file outside both
        // trees.
        fillAsTheLibraryDoes(node);
        node.addCharacterTransferEncoding("UTF8");
        node.addCryptMethod("PLAIN");
        node.setTransportTimeout(5);
        kiv_testing::kivnArchiveSettings(node);
        records.reset(LUZOLogHandlerCreate(tmp.file("records.kiv.out").c_str(), nullptr, 0, 1, 0, 0));
        ASSERT_NE(records, nullptr);
        node.setOutputLogHandler(records.get());
        node.setDestination(destination);
        node.addSource(source);
    }
    void TearDown() override {
        records.reset();
        TransferPointTest::TearDown();
    }
    // The record lines written so far.
    std::vector<std::string> recordLines() {
        std::vector<std::string> lines;
        std::istringstream text(kiv_testing::TempDir::read(tmp.file("records.kiv.out")));
        for (std::string line; std::getline(text, line);) {
            lines.push_back(line);
        }
        return lines;
    }

    // One run of the copy: its result, and the payload the sending half counted (and the
    // receiving half, when asked).
    uint16_t run(uint64_t* payload = nullptr, uint64_t* received = nullptr) {
        std::unique_ptr<KivnPoint> point(_kiv::node::KivnTransferFactory::build(node, nullptr, nullptr));
        EXPECT_NE(dynamic_cast<KivnInPointTransfer*>(point.get()), nullptr);
        point->execute();
        _kiv::node::KivnInPointTransferStatistics statistics;
        point->queryStatistics(statistics);
        if (payload != nullptr) {
            _kiv::driver::transfer::KivdtInitiatorStatistics sending;
            statistics.queryForInitiator(sending);
            *payload = sending.getPayloadBytes();
        }
        if (received != nullptr) {
            _kiv::driver::transfer::KivdtResponderStatistics receiving;
            statistics.queryForResponder(receiving);
            *received = receiving.getPayloadBytes();
        }
        return point->getExitCode();
    }

    // Where the copy of a path below the source lands.
    std::string copyOf(const std::string& relative) const { return destination + "/tree/" + relative; }

    // Every regular file, directory and link below the source has its twin in the copy: the same
    // bytes, mode and (for files and links) modification time, the same link target.
    void expectSameTree() {
        size_t compared = 0;
        for (const auto& entry : fs::recursive_directory_iterator(source)) {
            const std::string relative = entry.path().lexically_relative(source).string();
            SCOPED_TRACE(relative);
            const std::string copy = copyOf(relative);
            const struct stat from = statOf(entry.path().string());
            const struct stat to = statOf(copy);
            ASSERT_EQ(from.st_mode & S_IFMT, to.st_mode & S_IFMT);
            if (S_ISLNK(from.st_mode)) {
                EXPECT_EQ(fs::read_symlink(copy), fs::read_symlink(entry.path()));
            } else {
                EXPECT_EQ(from.st_mode & 07777, to.st_mode & 07777);
            }
            if (S_ISREG(from.st_mode)) {
                EXPECT_EQ(from.st_size, to.st_size);
                EXPECT_TRUE(kiv_testing::TempDir::read(copy) == kiv_testing::TempDir::read(entry.path().string()))
                    << "the content differs";
            }
            if (!S_ISLNK(from.st_mode)) {
                EXPECT_EQ(from.st_mtim.tv_sec, to.st_mtim.tv_sec);
            }
            ++compared;
        }
        EXPECT_GT(compared, 0u);
        // Nothing else: no temporary file is left beside the copies.
        size_t copies = 0;
        for (const auto& entry : fs::recursive_directory_iterator(copyOf(""))) {
            EXPECT_TRUE(fs::exists(fs::symlink_status(source + "/" + entry.path().lexically_relative(copyOf("")).string())))
                << "left in the copy: " << entry.path();
            ++copies;
        }
        EXPECT_EQ(copies, compared);
    }

    struct HandlerRelease {
        void operator()(LUZOLogHandler* handler) const { LUZOLogHandlerRelease(handler); }
    };
    std::string source;
    std::string destination;
    KivnInitiatorTransferProperties node;
    std::unique_ptr<LUZOLogHandler, HandlerRelease> records;
};

TEST_F(LocalCopyTest, ATreeIsCopiedWholeAndASecondRunSendsNoFileData) {
    struct File {
        const char* name;
        size_t size;
        mode_t mode;
    };
    const File files[] = {{"empty", 0, 0644},       {"one", 1, 0600},         {"f65535", 65535, 0640},
                          {"f65536", 65536, 0755},  {"big", (1 << 20) + 1, 0644}, {"a/b/c/deep.txt", 5000, 0444}};
    unsigned seed = 1;
    for (const File& f : files) {
        const std::string path = tmp.write("src/tree/" + std::string(f.name), pattern(f.size, seed++));
        ASSERT_EQ(::chmod(path.c_str(), f.mode), 0);
        ageBy(path, 86400L * seed);
    }
    fs::create_directories(source + "/emptydir");
    ASSERT_EQ(::symlink("one", (source + "/link").c_str()), 0);
    // A hard-linked pair arrives as two files of the content: the transfer keeps no hard links.
    const std::string pair = tmp.write("src/tree/pair1", pattern(3000, 99));
    ASSERT_EQ(::link(pair.c_str(), (source + "/pair2").c_str()), 0);
    ASSERT_EQ(::chmod((source + "/a/b").c_str(), 0750), 0);
    for (const char* directory : {"a/b/c", "a/b", "a", "emptydir"}) {
        ASSERT_NO_FATAL_FAILURE(ageBy(source + "/" + directory, 3600L * 7));
    }

    uint64_t payload = 0;
    ASSERT_EQ(run(&payload), 0);
    expectSameTree();
    EXPECT_TRUE(fs::is_directory(copyOf("emptydir")));
    EXPECT_NE(statOf(copyOf("pair1")).st_ino, statOf(copyOf("pair2")).st_ino);
    uint64_t expectedPayload = 2 * 3000;
    for (const File& f : files) {
        expectedPayload += f.size;
    }
    EXPECT_EQ(payload, expectedPayload);
    // One "OK" record per file and link, all with the sending side's paths.
    const std::vector<std::string> lines = recordLines();
    for (const std::string& line : lines) {
        EXPECT_EQ(line.rfind("OK 0000 ", 0), 0u) << line;
        EXPECT_NE(line.find(" " + source), std::string::npos) << line;
    }
    for (const auto& entry : fs::recursive_directory_iterator(source)) {
        if (fs::is_directory(fs::symlink_status(entry.path()))) {
            continue;
        }
        const std::string ending = " " + entry.path().string();
        const auto count = std::count_if(lines.begin(), lines.end(), [&ending](const std::string& line) {
            return line.size() >= ending.size() && line.compare(line.size() - ending.size(), ending.size(), ending) == 0;
        });
        EXPECT_EQ(count, 1) << entry.path();
    }

    // Unchanged: nothing is sent again and every file keeps its inode.
    std::vector<ino_t> inodes;
    for (const File& f : files) {
        inodes.push_back(statOf(copyOf(f.name)).st_ino);
    }
    const size_t firstRun = lines.size();
    ASSERT_EQ(run(&payload), 0);
    EXPECT_EQ(payload, 0u);
    for (size_t i = 0; i < std::size(files); ++i) {
        EXPECT_EQ(statOf(copyOf(files[i].name)).st_ino, inodes[i]) << files[i].name;
    }
    expectSameTree();
    // Each regular file was answered as identical in time and size.
    const std::vector<std::string> again = recordLines();
    for (const File& f : files) {
        const std::string ending = source + "/" + f.name;
        const auto found = std::find_if(again.begin() + static_cast<std::ptrdiff_t>(firstRun), again.end(),
                                        [&ending](const std::string& line) {
                                            return line.size() >= ending.size() &&
                                                   line.compare(line.size() - ending.size(), ending.size(), ending) == 0;
                                        });
        ASSERT_NE(found, again.end()) << f.name;
        EXPECT_EQ(found->rfind("OK 2C08 ", 0), 0u) << *found;
    }

    // One file changed: only its bytes cross, and only its copy is a new file.
    const std::string changed = pattern(70000, 42);
    tmp.write("src/tree/f65535", changed);
    ASSERT_EQ(run(&payload), 0);
    EXPECT_EQ(payload, changed.size());
    for (size_t i = 0; i < std::size(files); ++i) {
        const bool isChanged = std::string(files[i].name) == "f65535";
        EXPECT_EQ(statOf(copyOf(files[i].name)).st_ino != inodes[i], isChanged) << files[i].name;
    }
    expectSameTree();
}

// Files around the sizes where the copy changes its steps (the smallest file moved inside the
// kernel, the length one chunk stands for) arrive byte for byte with the payload counted once on
// each half and the same record, whether the kernel copies the ranges or the writer reads them
// through its buffer as where the kernel refuses.
TEST_F(LocalCopyTest, FilesAroundTheKernelCopysBoundsArriveWholeWithTheirTotals) {
    using _kiv::driver::transfer::KivdtLocalCopy;
    using _kiv::driver::transfer::responder::KivdtrFileWriter;
    constexpr size_t SMALLEST = KivdtLocalCopy::SMALLEST_FILE_;
    constexpr size_t L = KivdtLocalCopy::CHUNK_LENGTH_;
    struct File {
        const char* name;
        size_t size;
    };
    const File files[] = {
        {"empty", 0},
        {"one", 1},
        {"under-smallest", SMALLEST - 1},
        {"smallest", SMALLEST},
        {"over-smallest", SMALLEST + 1},
        {"odd", 5 * SMALLEST + 7},
        {"over-bound", L + 1},
    };
    uint64_t total = 0;
    unsigned seed = 1;
    for (const File& f : files) {
        const std::string path = tmp.file("src/tree/" + std::string(f.name));
        if (f.size < L) {
            tmp.write("src/tree/" + std::string(f.name), pattern(f.size, seed));
        } else {
            // Mostly a hole, with bytes where a range placed at the wrong offset would show: the
            // start, both sides of the bound, the end.
            tmp.write("src/tree/" + std::string(f.name), "");
            ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(f.size)), 0);
            const int descriptor = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
            ASSERT_GE(descriptor, 0);
            for (const size_t at : {size_t {0}, L - 4096, L, f.size - 4096}) {
                const std::string bytes = pattern(std::min<size_t>(4096, f.size - at), seed + static_cast<unsigned>(at));
                EXPECT_EQ(::pwrite(descriptor, bytes.data(), bytes.size(), static_cast<off_t>(at)),
                          static_cast<ssize_t>(bytes.size()));
            }
            ::close(descriptor);
        }
        ++seed;
        total += f.size;
    }
    struct Restore {
        ~Restore() { KivdtrFileWriter::setKernelCopy(true); }
    } restore;
    std::vector<std::string> records[2];
    for (const bool kernel : {true, false}) {
        SCOPED_TRACE(kernel ? "inside the kernel" : "through the writer's buffer");
        KivdtrFileWriter::setKernelCopy(kernel);
        fs::remove_all(copyOf(""));
        const size_t before = recordLines().size();
        uint64_t sent = 0;
        uint64_t received = 0;
        ASSERT_EQ(run(&sent, &received), 0);
        expectSameTree();
        EXPECT_EQ(sent, total);
        EXPECT_EQ(received, total);
        for (const File& f : files) {
            // Room set aside for the copy is the file's, none beyond its end.
            struct stat status {};
            ASSERT_EQ(::stat(copyOf(f.name).c_str(), &status), 0) << f.name;
            EXPECT_LT(static_cast<uint64_t>(status.st_blocks) * 512, f.size + L) << f.name;
        }
        const std::vector<std::string> lines = recordLines();
        std::vector<std::string>& record = records[kernel ? 0 : 1];
        record.assign(lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end());
        std::sort(record.begin(), record.end());
        for (const File& f : files) {
            const std::string line = "OK 0000 ";
            const std::string ending = source + "/" + f.name;
            EXPECT_EQ(std::count_if(record.begin(), record.end(),
                                    [&](const std::string& l) {
                                        return l.rfind(line, 0) == 0 && l.size() >= ending.size() &&
                                               l.compare(l.size() - ending.size(), ending.size(), ending) == 0;
                                    }),
                      1)
                << f.name;
        }
    }
    EXPECT_EQ(records[0], records[1]);
    fs::remove_all(copyOf(""));
}

TEST_F(LocalCopyTest, ASourceOfManySmallFilesArrivesWhole) {
    for (int d = 0; d < 10; ++d) {
        for (int f = 0; f < 60; ++f) {
            tmp.write("src/tree/d" + std::to_string(d) + "/f" + std::to_string(f),
                      pattern(static_cast<size_t>(f * 37 + d), static_cast<unsigned>(d * 100 + f)));
        }
    }
    ASSERT_EQ(run(), 0);
    expectSameTree();
}

// A destination directory name that is a link to elsewhere is not followed: nothing is written
// through it.
TEST_F(LocalCopyTest, APlantedLinkAtADirectoryNameLeadsNothingOutsideTheDestination) {
    tmp.write("src/tree/a/inside.txt", "in");
    tmp.write("src/tree/a/b/deeper.txt", "deeper");
    tmp.write("src/tree/top.txt", "top");
    const std::string outside = tmp.file("outside");
    fs::create_directories(outside);
    fs::create_directories(destination + "/tree");
    ASSERT_EQ(::symlink(outside.c_str(), copyOf("a").c_str()), 0);

    const uint16_t result = run();
    EXPECT_TRUE(fs::is_empty(outside)) << "written through the planted link";
    EXPECT_TRUE(fs::is_directory(outside)) << "the directory behind the link is never removed";
    // Only the requests below the link are refused; the rest of the tree goes on.
    ASSERT_TRUE(fs::exists(copyOf("top.txt")));
    EXPECT_EQ(kiv_testing::TempDir::read(copyOf("top.txt")), "top");
    RecordProperty("result", result);
}

}  // namespace
