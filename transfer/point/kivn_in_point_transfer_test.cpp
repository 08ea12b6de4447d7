// The local copy through the real halves: two real sessions negotiate over the loop-back channel,
// each loads its real half, and real files of a temporary tree are copied.

#include "transfer/point/kivn_in_point_transfer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <memory>
#include <string>

#include "testing/transfer/point/kivn_transfer_point_test_support.h"
#include "transfer/point/kivn_transfer_factory.h"

namespace {

using namespace kiv_testing::transfer_point;
using _kiv::node::KivnInPointTransfer;
using _kiv::node::KivnInitiatorTransferProperties;
using _kiv::node::KivnPoint;

// gtest makes a new fixture for each test, so sources and settings put into node by one test do
// not reach the next. A test adds its sources first and calls build() after.
class RealInPointTest : public TransferPointTest {
protected:
    void SetUp() override {
        TransferPointTest::SetUp();
        std::filesystem::create_directories(tmp.file("src"));
        std::filesystem::create_directories(tmp.file("dst"));
        // Comes before the setters below, so that their values are the ones that stand.
        fillAsTheLibraryDoes(node);
        node.setDestination(tmp.file("dst"));
        node.addCharacterTransferEncoding("UTF8");
        node.addCryptMethod("PLAIN");
        node.setTransportTimeout(5);
        node.setRunTimeLimitation(-1);
        node.setCopyInRecursive(true);
    }

    std::unique_ptr<KivnPoint> build() {
        // Null bundles stand for a caller without listeners or handlers. The factory leaves the
        // point to its caller, so the unique_ptr deletes it.
        return std::unique_ptr<KivnPoint>(_kiv::node::KivnTransferFactory::build(node, nullptr, nullptr));
    }

    // Passed to the factory by reference; as a fixture member it outlives the point a test holds
    // as a local.
    KivnInitiatorTransferProperties node;
};

TEST_F(RealInPointTest, TheRealHalvesCopyATreeOverTheLoopBackChannel) {
    const std::string src = tmp.file("src");
    tmp.write("src/a.txt", "alpha");
    // 70000 bytes is more than 65535, so the length of this file does not fit in 16 bits.
    tmp.write("src/sub/b.txt", std::string(70000, 'b'));
    std::filesystem::create_directories(tmp.file("src/empty"));
    // The target is relative to the link's own directory, so the copied link resolves to the
    // copied b.txt beside it.
    ASSERT_EQ(::symlink("b.txt", tmp.file("src/sub/link").c_str()), 0);
    node.addSource(src + "/a.txt");
    node.addSource(src + "/sub");
    node.addSource(src + "/empty");

    std::unique_ptr<KivnPoint> point = build();
    ASSERT_TRUE(point);
    // Shows that the factory took the loop-back branch and not the end-point one.
    ASSERT_NE(dynamic_cast<KivnInPointTransfer*>(point.get()), nullptr);
    point->execute();
    EXPECT_EQ(point->getExitCode(), 0);

    EXPECT_EQ(kiv_testing::TempDir::read(tmp.file("dst/a.txt")), "alpha");
    EXPECT_EQ(kiv_testing::TempDir::read(tmp.file("dst/sub/b.txt")), std::string(70000, 'b'));
    EXPECT_TRUE(std::filesystem::is_directory(tmp.file("dst/empty")));
    // Asserted, not expected, because read_symlink throws on a path that is no link.
    ASSERT_TRUE(std::filesystem::is_symlink(tmp.file("dst/sub/link")));
    EXPECT_EQ(std::filesystem::read_symlink(tmp.file("dst/sub/link")).string(), "b.txt");
    // Shutting down again finds nothing left to do.
    point->shutdown();
    EXPECT_EQ(point->getExitCode(), 0);
}

TEST_F(RealInPointTest, ARecordedSignalStopsTheRealCopyWithTheStopReason) {
    node.addSource(tmp.write("src/a.txt", "alpha"));
    std::unique_ptr<KivnPoint> point = build();
    // Recorded after the point is built and before it runs, so execute() meets a signal that is
    // already there.
    _kiv_std_signal_manager_record_signal(SIGINT);
    point->execute();
    EXPECT_EQ(point->getExitCode(), 0x9FFD);
}

TEST_F(RealInPointTest, TheFirstAbortReasonIsTheResult) {
    node.addSource(tmp.write("src/a.txt", "alpha"));
    std::unique_ptr<KivnPoint> point = build();
    // Both reasons arrive before execute(). The second differs from the first, so the exit code
    // shows which one was kept.
    point->abort(0xBFFB);
    point->onAbort(0x9FFD);
    point->execute();
    EXPECT_EQ(point->getExitCode(), 0xBFFB);
}

}  // namespace
