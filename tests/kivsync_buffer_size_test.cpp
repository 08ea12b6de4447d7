// kivsync with a small "MaxBufferSize": the data chunk queues then hold less than one content
// block, so a bundle of small files fills its queue before it is complete. Every run must end
// with the whole tree, locally and pushed to the serving process.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "testing/temp_dir.h"
#include "tests/kiv_test_server_process.h"
#include "tests/kivsync_run.h"

namespace {

namespace fs = std::filesystem;

using kiv_testing::contentsOf;
using kiv_testing::Ended;
using kiv_testing::KivsyncProcess;
using kiv_testing::patterned;

class KivsyncBufferSize : public kiv_testing::TempDirTest {
protected:
    void SetUp() override {
        area = tmp.file("area");
        fs::create_directories(area);
        users = tmp.write("users", kiv_testing::testServerUserLine(area));
        keys = kiv_testing::makeTestServerKeys(tmp);
    }
    // src/ with smallFiles files of a few kilobytes in ten directories and big.bin of bigSize bytes.
    std::map<std::string, std::string> writeSources(int smallFiles, size_t bigSize) {
        fs::remove_all(tmp.file("src"));
        for (int i = 0; i < smallFiles; ++i) {
            const std::string name = "d" + std::to_string(i % 10) + "/f" + std::to_string(i);
            tmp.write("src/" + name, patterned(1000 + static_cast<size_t>(i) * 37).substr(static_cast<size_t>(i) % 7));
        }
        tmp.write("src/big.bin", patterned(bigSize));
        return contentsOf(tmp.file("src"));
    }
    std::string configuration(uint64_t maxBufferSize) {
        return tmp.write("kivsync-" + std::to_string(maxBufferSize) + ".conf",
                         kiv_testing::servedClientConfiguration(keys) + "MaxBufferSize " +
                             std::to_string(maxBufferSize) + "\n");
    }

    std::string diagnostics() const {
        const std::string path = tmp.file(".kiv.diag");
        return fs::exists(path) ? kiv_testing::TempDir::read(path) : std::string("(none)");
    }

    const std::vector<std::pair<std::string, std::string>> PASSWORD = {{"KIV_PASSWORD", "s3cret"}};
    std::string area;
    std::string users;
    kiv_testing::TestServerKeys keys;
};

// Before, the session's queue counted a bundle still being filled against its capacity: once the
// bundle reached the capacity nothing more was accepted and nothing was sendable, and the run hung.
TEST_F(KivsyncBufferSize, EverySmallBufferEndsWithTheWholeTree) {
    struct Case {
        uint64_t maxBufferSize;
        int smallFiles;
        size_t bigSize;
        bool push;
    };
    // The smallest size accepted, one byte, makes every chunk wait for the one before it, and a
    // push then moves a few kilobytes a second: a smaller tree keeps those cases short. big.bin
    // is larger than the buffer in every case.
    constexpr size_t BIG = (5 << 20) + 123;
    const std::vector<Case> cases = {
        {1, 4, BIG, false},          {2 << 20, 300, BIG, false}, {3 << 20, 300, BIG, false},
        {1, 4, 40000, true},         {2 << 20, 300, BIG, true},  {3 << 20, 300, BIG, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.maxBufferSize) + (c.push ? " pushed" : " local"));
        const std::map<std::string, std::string> sources = writeSources(c.smallFiles, c.bigSize);
        const std::string config = configuration(c.maxBufferSize);
        Ended run;
        std::string destination;
        if (c.push) {
            fs::remove_all(area + "/dst");
            kiv_testing::TestServerProcess server("transfer", area, users, 1, keys.arguments());
            run = KivsyncProcess(tmp.path(),
                                 {"--config-file=" + config, "-a", "src/",
                                  "alice@127.0.0.1:" + std::to_string(server.port()) + ":dst/"},
                                 PASSWORD)
                      .wait(90);
            server.wait();
            destination = area + "/dst";
        } else {
            fs::remove_all(tmp.file("dst"));
            run = KivsyncProcess(tmp.path(), {"--config-file=" + config, "-a", "src/", "dst/"}).wait(90);
            destination = tmp.file("dst");
        }
        // The diagnostics say which entry was left and in what state when a run fails.
        ASSERT_EQ(run.status, 0) << run.err << "\n.kiv.diag:\n" << diagnostics();
        EXPECT_TRUE(contentsOf(destination) == sources) << "the tree arrived incomplete or changed";
    }
}

}  // namespace
