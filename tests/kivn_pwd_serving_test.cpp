// The working-directory client against the test serving process over TCP on 127.0.0.1 with a
// password: the session's working directory is reached through a symbolic link, and the client
// receives it as kept or as its canonical path.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "operations/pwd/point/kivn_end_point_print_working_directory.h"
#include "testing/temp_dir.h"
#include "tests/kiv_serving_test_support.h"
#include "tests/kiv_test_server_process.h"

namespace {

using namespace ::kiv_testing::serving_test;
using ::_kiv::node::KivnEndPointPrintWorkingDirectory;
using ::_kiv::node::KivnInitiatorPrintWorkingDirectoryProperties;
using ::_kiv::node::KivnPrintWorkingDirectoryListeners;

// Tests the working-directory client end to end: a listener collects the text received, and a
// fixture makes the user's home a symbolic link. Each test starts its own serving process, points
// the client at that process's port, and builds an end point, which it executes unless the login
// is meant to fail. The exit codes of both sides and the collected text are then compared with the
// link path or its resolved form.
class Texts : public ::_kiv::driver::pwd::responder::KivdrPrintWorkingDirectoryOutputListener {
public:
    void onWorkingDirectoryReceived(const std::string& text) override {
        // Guards the append only; the tests read texts without the lock, after execute() has
        // returned.
        std::lock_guard<std::mutex> lock(mutex);
        texts.push_back(text);
    }
    std::mutex mutex;
    std::vector<std::string> texts;
};

class PrintWorkingDirectoryServingTest : public ServingTest {
protected:
    void SetUp() override {
        ServingTest::SetUp();
        // alice's home, and so the session's working directory, is a link to a directory.
        real = area + "/real";
        link = area + "/home";
        std::filesystem::create_directory(real);
        std::filesystem::create_directory_symlink(real, link);
        // The home field holds the link, not the directory behind it, so the kept and the
        // canonical path differ.
        users = tmp.write("users-linked", "alice:" + sha256Hex(PASSWORD) + ":" + link + "\n");
    }

    std::string real, link;
};

TEST_F(PrintWorkingDirectoryServingTest, TheWorkingDirectoryComesAsKeptOrCanonical) {
    // Resolved from the link instead of taken from real, because the path above area may hold
    // links too.
    const std::string canonical = std::filesystem::canonical(link).string();
    // With equal paths the cases below could not tell the two answers apart.
    ASSERT_NE(canonical, link);
    struct Case {
        bool logical, physical;
        std::string expected;
    };
    // Physical wins when both flags are set, and with neither the path comes as kept: {true, true}
    // expects canonical, {false, false} expects link.
    for (const Case& c : {Case{false, true, canonical}, Case{true, false, link}, Case{false, false, link},
                          Case{true, true, canonical}}) {
        SCOPED_TRACE(std::string("logical ") + (c.logical ? "1" : "0") + " physical " + (c.physical ? "1" : "0"));
        ::kiv_testing::TestServerProcess server("pwd", area, users, 1, keys.arguments());
        KivnInitiatorPrintWorkingDirectoryProperties p;
        client(p, server.port());
        p.setLogical(c.logical);
        p.setPhysical(c.physical);
        // Declared before the end point, which is given its address, so it is destroyed after it.
        Texts texts;
        std::unique_ptr<KivnEndPointPrintWorkingDirectory> point(KivnEndPointPrintWorkingDirectory::build(
            p,
            KivnPrintWorkingDirectoryListeners::createInstance(nullptr, nullptr, &texts, nullptr, nullptr, nullptr,
                                                               nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                               nullptr),
            nullptr));
        ASSERT_TRUE(point);
        EXPECT_EQ(point->getType(), 7);
        point->execute();
        EXPECT_EQ(point->getExitCode(), 0);
        EXPECT_EQ(server.wait(), 0);
        // Comparing the whole vector also fails on a second delivery or an added line end.
        EXPECT_EQ(texts.texts, std::vector<std::string> {c.expected});
    }
}

TEST_F(PrintWorkingDirectoryServingTest, TheApplicationRowNamesTheProgram) {
    ::kiv_testing::TestServerProcess server("pwd", area, users, 1, keys.arguments());
    KivnInitiatorPrintWorkingDirectoryProperties p;
    client(p, server.port());
    p.setLogical(true);
    p.setStatisticsLogPath(tmp.file("stats"));
    p.setStatisticsLogApplication(true);
    Texts texts;
    std::unique_ptr<KivnEndPointPrintWorkingDirectory> point(KivnEndPointPrintWorkingDirectory::build(
        p,
        KivnPrintWorkingDirectoryListeners::createInstance(nullptr, nullptr, &texts, nullptr, nullptr, nullptr,
                                                           nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                           nullptr),
        nullptr));
    point->execute();
    EXPECT_EQ(point->getExitCode(), 0);
    EXPECT_EQ(server.wait(), 0);
    std::string rows;
    for (const auto& entry : std::filesystem::directory_iterator(tmp.path())) {
        // rfind from position 0 can match only at the start, so "stats" and "stats-1" count but
        // "mystats" does not.
        if (entry.path().filename().string().rfind("stats", 0) == 0) {
            rows += ::kiv_testing::TempDir::read(entry.path().string());
        }
    }
    EXPECT_NE(rows.find("kivpwd"), std::string::npos) << rows;
}

TEST_F(PrintWorkingDirectoryServingTest, AWrongPasswordEndsBeforeAnyText) {
    ::kiv_testing::TestServerProcess server("pwd", area, users, 1, keys.arguments());
    KivnInitiatorPrintWorkingDirectoryProperties p;
    client(p, server.port(), "wrong");
    p.setPhysical(true);
    // The login fails inside build(), so there is no end point to execute and no listener is
    // needed.
    EXPECT_THROW(KivnEndPointPrintWorkingDirectory::build(p, nullptr, nullptr), ::_kiv::node::KivnException);
    // The serving process is waited for, but its exit code is left unchecked here.
    server.wait();
}

}  // namespace
