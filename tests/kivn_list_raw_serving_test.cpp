// The raw-listing client against the test serving process over TCP on 127.0.0.1 with a password:
// the serving half checks each path against its document area and answers refusals and the exit
// code, the client prints them, and the end point's reason is the driver's alone.

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/rt/failure_detail.h"
#include "operations/listraw/point/kivn_end_point_list_raw.h"
#include "testing/capture_output.h"
#include "testing/temp_dir.h"
#include "tests/kiv_serving_test_support.h"
#include "tests/kiv_test_server_process.h"

namespace {

// The serving side offers public keys too; this client has them switched off and says so.
const std::string PUBLIC_KEY_SKIPPED = "Public key authentication was skipped subject to client configuration.\n";

using namespace ::kiv_testing::serving_test;
using ::_kiv::node::KivnEndPointListRaw;
using ::_kiv::node::KivnInitiatorListRawProperties;

// The client lists PLAIN, so the user is told before the password goes out in clear.

class ListRawServingTest : public ServingTest {
protected:
    KivnInitiatorListRawProperties node(uint16_t port, const std::vector<std::string>& paths, bool query = false) {
        KivnInitiatorListRawProperties p;
        client(p, port);
        for (const std::string& path : paths) {
            p.addPath(path);
        }
        p.setQueryType(query);
        p.setOptions("-l");
        return p;
    }
};

TEST_F(ListRawServingTest, TheClientPrintsTheServersAnswerAndTheReasonIsTheDriversAlone) {
    const std::string outside = tmp.file("outside");
    tmp.write("outside/secret", "s");
    ASSERT_EQ(::symlink(outside.c_str(), (area + "/out").c_str()), 0);
    // The listing and the exit code on standard output; a refusal of the serving side is the run's
    // failure, which the program's line names with its cause.
    struct Case {
        const char* name;
        std::vector<std::string> paths;
        bool query;
        std::string printed;
        std::string refused;  // the path the failure names
    };
    const std::vector<Case> cases = {
        {"an admitted path", {"t"}, false, "\nExitCode : 0\n", ""},
        // Named as the client wrote it.
        {"a relative path leading out", {"../x"}, false, "kiv-ls starts :\n\nExitCode : 2\n", "../x"},
        {"an absolute path outside", {outside}, false, "kiv-ls starts :\n\nExitCode : 2\n", outside},
        {"a link in the area pointing out", {"out"}, false, "kiv-ls starts :\n\nExitCode : 2\n", "out"},
        {"one refused beside an admitted one", {"t", "../x"}, false, "kiv-ls starts :\n\nExitCode : 2\n", "../x"},
        {"no path: the working directory", {}, false, "\nExitCode : 0\n", ""},
        {"query mode", {"t"}, true, "kiv-ls starts :\n\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::_kiv::reason::clearFailureDetail();
        ::kiv_testing::TestServerProcess server("listraw", area, users, 1, keys.arguments());
        KivnInitiatorListRawProperties p = node(server.port(), c.paths, c.query);
        std::string printed;
        std::string refused;
        uint16_t reason = 0xFFFF;
        {
            ::kiv_testing::CaptureFd out(1);
            ::kiv_testing::CaptureFd err(2);
            std::unique_ptr<KivnEndPointListRaw> point(KivnEndPointListRaw::build(p, nullptr, nullptr));
            ASSERT_TRUE(point);
            EXPECT_EQ(point->getType(), 3);
            point->execute();
            reason = point->getExitCode();
            printed = out.finish();
            refused = err.finish();
        }
        // A refusal is a text; a listing that ended with a non-zero exit code fails the operation.
        const bool failed = c.printed.find("ExitCode : 2") != std::string::npos;
        EXPECT_EQ(reason, failed ? 0x9005 : 0);
        EXPECT_EQ(printed, PUBLIC_KEY_SKIPPED + c.printed);
        EXPECT_EQ(refused.find("cannot access"), std::string::npos) << refused;
        const std::optional<::_kiv::reason::FailureDetail> detail = ::_kiv::reason::peekFailureDetail();
        EXPECT_EQ(detail.has_value() ? detail->name : std::string(), c.refused);
        if (detail.has_value()) {
            EXPECT_EQ(detail->reason, 0x9005);
            EXPECT_EQ(detail->cause, "Permission denied out of server document area");
        }
        ::_kiv::reason::clearFailureDetail();
        EXPECT_EQ(server.wait(), 0);
    }
}

}  // namespace
