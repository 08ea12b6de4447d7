// The rename client against the test serving process over TCP on 127.0.0.1 with a password: the
// end point renames in a real document area and reports what it could not rename.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "operations/rename/point/kivn_end_point_rename.h"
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
    // One rename against a fresh serving process; its exit code. The listeners' wrappers keep the
    // first file reason the exit code falls back on.
    uint16_t renameOnce(const std::string& source, const std::string& destination) {
        ::kiv_testing::TestServerProcess server("rename", area, users, 1, keys.arguments());
        KivnInitiatorRenameProperties p = node(server.port(), source, destination);
        std::unique_ptr<KivnEndPointRename> point(KivnEndPointRename::build(
            p,
            ::_kiv::node::KivnRenameListeners::createInstance(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                              nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                              nullptr),
            nullptr));
        point->execute();
        EXPECT_EQ(server.wait(), 0);
        return point->getExitCode();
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
    EXPECT_EQ(renameOnce("gone", "v"), 0xA001);
    EXPECT_FALSE(std::filesystem::exists(area + "/v"));
}

// A client probing outside the document area hears one answer whatever lies there: an existing
// file, a directory, nothing, or a name below a file.
TEST_F(RenameServingTest, EveryPathOutsideTheDocumentAreaGetsTheSameRefusal) {
    const std::string outside = tmp.file("outside");
    std::filesystem::create_directories(outside + "/directory");
    tmp.write("outside/secret.txt", "secret\n");
    for (const std::string& source : {outside + "/secret.txt", outside + "/directory", outside + "/none",
                                      outside + "/secret.txt/below", std::string("/")}) {
        SCOPED_TRACE(source);
        EXPECT_EQ(renameOnce(source, "u"), 0xAFFE);
        EXPECT_FALSE(std::filesystem::exists(area + "/u"));
    }
    EXPECT_EQ(::kiv_testing::TempDir::read(outside + "/secret.txt"), "secret\n");
}

}  // namespace
