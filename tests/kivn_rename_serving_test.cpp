// The rename client against the test serving process over TCP on 127.0.0.1 with a password: the
// end point renames in a real document area and reports what it could not rename.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "node/rename/kivn_end_point_rename.h"
#include "testing/temp_dir.h"
#include "tests/kiv_serving_test_support.h"
#include "tests/kiv_test_server_process.h"

namespace {

using namespace ::kiv_testing::serving_test;
using ::_kiv::node::KivnEndPointRename;
using ::_kiv::node::KivnInitiatorRenameProperties;

class RenameServingTest : public ServingTest {
protected:
    KivnInitiatorRenameProperties node(uint16_t port, const std::string& source, const std::string& destination) {
        KivnInitiatorRenameProperties p;
        client(p, port);
        p.addSource(source);
        p.setDestination(destination);
        return p;
    }
};

TEST_F(RenameServingTest, AFileIsRenamedInTheDocumentAreaAndAMissingOneIsReported) {
    {
        ::kiv_testing::TestServerProcess server("rename", area, users, 1, keys.arguments());
        KivnInitiatorRenameProperties p = node(server.port(), "t", "u");
        std::unique_ptr<KivnEndPointRename> point(KivnEndPointRename::build(p, nullptr, nullptr));
        ASSERT_TRUE(point);
        EXPECT_EQ(point->getType(), 5);
        point->execute();
        EXPECT_EQ(point->getExitCode(), 0);
        EXPECT_EQ(server.wait(), 0);
        EXPECT_EQ(::kiv_testing::TempDir::read(area + "/u"), "target\n");
        EXPECT_FALSE(std::filesystem::exists(area + "/t"));
    }
    {
        ::kiv_testing::TestServerProcess server("rename", area, users, 1, keys.arguments());
        KivnInitiatorRenameProperties p = node(server.port(), "gone", "v");
        // The listeners' wrappers keep the first file reason the exit code falls back on.
        std::unique_ptr<KivnEndPointRename> point(KivnEndPointRename::build(
            p,
            ::_kiv::node::KivnRenameListeners::createInstance(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                              nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                              nullptr),
            nullptr));
        point->execute();
        EXPECT_EQ(point->getExitCode(), 0xA001);
        EXPECT_EQ(server.wait(), 0);
        EXPECT_FALSE(std::filesystem::exists(area + "/v"));
    }
}

}  // namespace
