// The local copy end to end: the in-point runs both real halves over the loop-back channel and
// copies real trees of a temporary directory.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "driver/transfer/kivdt_initiator_statistics.h"
#include "node/kivn_in_point_transfer.h"
#include "node/kivn_transfer_factory.h"
#include "node/kivn_transfer_point_test_support.h"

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
        // What a synchronisation of a whole tree asks: recursion, links as links, permissions and
        // times kept, files of the same size and time left alone, in compatibility mode.
        fillAsTheLibraryDoes(node);
        node.addCharacterTransferEncoding("UTF8");
        node.addCryptMethod("PLAIN");
        node.setTransportTimeout(5);
        node.setSyncEx(true);
        node.setSyncExRsyncCompatible(true);
        node.setCopyInRecursive(true);
        node.setSyncExMakeFilelinks(true);
        node.setPreservePermission(true);
        node.setPreservePermissionMode(true);
        node.setPreservePermissionTimestamps(true);
        node.setPreserveModified(true);
        node.setDestination(destination);
        node.addSource(source);
    }

    // One run of the copy: its result, and the payload the sending half counted.
    uint16_t run(uint64_t* payload = nullptr) {
        std::unique_ptr<KivnPoint> point(_kiv::node::KivnTransferFactory::build(node, nullptr, nullptr));
        EXPECT_NE(dynamic_cast<KivnInPointTransfer*>(point.get()), nullptr);
        point->execute();
        if (payload != nullptr) {
            _kiv::node::KivnInPointTransferStatistics statistics;
            point->queryStatistics(statistics);
            _kiv::driver::transfer::KivdtInitiatorStatistics sending;
            statistics.queryForInitiator(sending);
            *payload = sending.getPayloadBytes();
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
                EXPECT_EQ(from.st_mtim.tv_sec, to.st_mtim.tv_sec);
            }
            ++compared;
        }
        EXPECT_GT(compared, 0u);
    }

    std::string source;
    std::string destination;
    KivnInitiatorTransferProperties node;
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
    ASSERT_EQ(::chmod((source + "/a/b").c_str(), 0750), 0);

    uint64_t payload = 0;
    ASSERT_EQ(run(&payload), 0);
    expectSameTree();
    EXPECT_TRUE(fs::is_directory(copyOf("emptydir")));
    uint64_t expectedPayload = 0;
    for (const File& f : files) {
        expectedPayload += f.size;
    }
    EXPECT_EQ(payload, expectedPayload);

    // Unchanged: nothing is sent again and every file keeps its inode.
    std::vector<ino_t> inodes;
    for (const File& f : files) {
        inodes.push_back(statOf(copyOf(f.name)).st_ino);
    }
    ASSERT_EQ(run(&payload), 0);
    EXPECT_EQ(payload, 0u);
    for (size_t i = 0; i < std::size(files); ++i) {
        EXPECT_EQ(statOf(copyOf(files[i].name)).st_ino, inodes[i]) << files[i].name;
    }
    expectSameTree();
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
    RecordProperty("result", result);
}

}  // namespace
