// The serving side judges what a login names with that login's rights, before anything of it is
// answered: alice and bob map to two system users, frank to none. A path alice may not reach is
// "Permission denied" whatever lies there, a remote files-from list is opened as she would open
// it and never through a link out of the area, a refused login hears nothing of a path, and a
// mapped session's process ends in order when the serving process stops.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "testing/temp_dir.h"
#include "tests/kiv_change_attribute_program_test_support.h"
#include "tests/kiv_program_paths.h"
#include "tests/kiv_served_process_status.h"
#include "tests/kiv_test_server_process.h"

namespace {

namespace fs = std::filesystem;
using kiv_testing::chattr_program::Outcome;
using Ids = kiv_testing::chattr_program::SystemUserIds;

// The names in a directory that begin with prefix.
std::vector<std::string> namesBeginning(const std::string& directory, const std::string& prefix) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(directory, error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) == 0) names.push_back(name);
    }
    return names;
}

// A document area served over every transport, with alice (nobody) at home in area/alice, bob
// (daemon) in area/bob and frank, who maps to no system user, in area/frank. Bob's priv/ is his
// 0700 directory; area/rootonly.txt is root's 0600 file.
class ServingRights : public kiv_testing::TempDirTest {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "needs root: the serving side takes on other users";
        alice = kiv_testing::chattr_program::systemUserIds("nobody");
        bob = kiv_testing::chattr_program::systemUserIds("daemon");
        if (!alice.found || !bob.found) GTEST_SKIP() << "needs the users nobody and daemon";
        // The serving side's users reach their homes through the test's directory.
        ASSERT_EQ(::chmod(tmp.path().c_str(), 0755), 0);
        area = tmp.file("area");
        work = tmp.file("work");
        keys = kiv_testing::makeTestServerKeys(tmp);
        tls = kiv_testing::makeTestTlsCertificate(tmp, kiv_testing::pki::KeyKind::RSA_2048);
        trusted = tmp.write("trusted.conf", "CACertificateFile " + keys.caCertificate + "\nWSSCACertificateFile " +
                                                tls.caCertificate + "\n");
        const std::string& hash = kiv_testing::TEST_SERVER_PASSWORD_DIGEST;
        mappedUsers = tmp.write("mapped-users", "alice:" + hash + ":" + area + "/alice:nobody\nbob:" + hash + ":" +
                                                    area + "/bob:daemon\nfrank:" + hash + ":" + area + "/frank\n");
        plainUsers = tmp.write("plain-users", "alice:" + hash + ":" + area + "/alice\n");
    }

    // A fresh area and work directory for one row.
    void freshTrees() {
        fs::remove_all(area);
        fs::remove_all(work);
        fs::create_directories(work + "/src/d");
        tmp.write("work/src/f.txt", "pushed\n");
        tmp.write("work/src/d/x", "pushed\n");
        for (const char* home : {"alice", "bob", "frank"}) {
            fs::create_directories(area + "/" + home);
            ASSERT_EQ(::chmod((area + "/" + home).c_str(), 0755), 0);
        }
        fs::create_directories(area + "/bob/priv/sub");
        tmp.write("area/bob/priv/multi.txt", "line one\nline two\n/abs/three\n");
        tmp.write("area/bob/priv/deep.txt", "deep\n");
        tmp.write("area/rootonly.txt", "root line\n");
        tmp.write("area/alice/mine.txt", "hers\n");
        ASSERT_EQ(::chmod((area + "/bob/priv").c_str(), 0700), 0);
        ASSERT_EQ(::chmod((area + "/bob/priv/multi.txt").c_str(), 0600), 0);
        ASSERT_EQ(::chmod((area + "/rootonly.txt").c_str(), 0600), 0);
        for (const auto& entry : fs::recursive_directory_iterator(area + "/bob")) {
            ASSERT_EQ(::lchown(entry.path().c_str(), bob.uid, bob.gid), 0);
        }
        ASSERT_EQ(::lchown((area + "/bob").c_str(), bob.uid, bob.gid), 0);
        ASSERT_EQ(::lchown((area + "/alice").c_str(), alice.uid, alice.gid), 0);
        ASSERT_EQ(::lchown((area + "/alice/mine.txt").c_str(), alice.uid, alice.gid), 0);
    }

    std::vector<std::string> serverOptions(bool everyTransport) const {
        return kiv_testing::servingOptions(keys, tls, everyTransport ? "tcp,ws,wss,qwtp" : "tcp");
    }
    std::vector<std::pair<std::string, std::string>> environment(const kiv_testing::TestServerProcess& server) const {
        return {{"KIV_TCP_PORT", std::to_string(server.port())},
                {"KIV_WSS_PORT", std::to_string(server.wssPort())},
                {"KIV_PASSWORD", "s3cret"},
                {"SSH_AUTH_SOCK", ""}};
    }
    // The program's arguments: "H:" stands for "LOGIN@127.0.0.1:", and {ws} and {qwtp} for the
    // serving process's ports.
    std::vector<std::string> arguments(const std::vector<std::string>& given, const std::string& login,
                                       const kiv_testing::TestServerProcess& server) const {
        std::vector<std::string> all = {"--config-file=" + trusted};
        for (std::string argument : given) {
            if (argument.rfind("H:", 0) == 0) argument = login + "@127.0.0.1:" + argument.substr(2);
            for (const auto& [name, port] : {std::pair<std::string, uint16_t>{"{ws}", server.wsPort()},
                                             std::pair<std::string, uint16_t>{"{qwtp}", server.qwtpUdpPort()}}) {
                const size_t at = argument.find(name);
                if (at != std::string::npos) argument.replace(at, name.size(), std::to_string(port));
            }
            all.push_back(argument);
        }
        return all;
    }

    Ids alice, bob;
    std::string area, work, trusted, mappedUsers, plainUsers;
    kiv_testing::TestServerKeys keys;
    kiv_testing::TestTlsCertificate tls;
};

// Each row is one run as a login against bob's private directory (or root's file) or its own; the
// line must be on standard error, and nothing the row names as untold may be in what the run said.
TEST_F(ServingRights, EveryPathIsJudgedWithTheLoginsRightsBeforeAnythingIsAnswered) {
    struct Row {
        const char* label;
        bool isolated;  // the area narrows to each login's home
        const char* program;
        std::vector<std::string> arguments;
        const char* login;
        int status;
        std::string line;
        std::vector<std::string> untold;
    };
    const std::vector<std::string> bobsLines = {"line one", "line two", "abs/three"};
    const std::vector<Row> rows = {
        {"a pull by a list in another's private directory", false, "kivsync",
         {"--files-from=:../bob/priv/multi.txt", "H:", "got/"}, "alice", 23, "kivsync: Permission denied", bobsLines},
        {"a push by a list in another's private directory", false, "kivsync",
         {"--files-from=:../bob/priv/multi.txt", "src/", "H:got/"}, "alice", 23, "kivsync: Permission denied",
         bobsLines},
        {"a pull by root's own list in the area", false, "kivsync", {"--files-from=:../rootonly.txt", "H:", "got/"},
         "alice", 23, "kivsync: Permission denied", {"root line"}},
        // A list that is not there answers as one that is: nothing tells the two apart.
        {"a pull by a missing list in another's private directory", false, "kivsync",
         {"--files-from=:../bob/priv/nolist.txt", "H:", "got/"}, "alice", 23, "kivsync: Permission denied",
         {"Application setup failed"}},
        {"a pull by a missing list of her own", false, "kivsync", {"--files-from=:nolist.txt", "H:", "got/"}, "alice",
         23, "kivsync: No such file or directory", {"Application setup failed"}},
        {"a pull of a directory in another's private directory", false, "kivsync", {"H:../bob/priv/sub", "px"},
         "alice", 23, "kivsync: Permission denied", {"skipping directory"}},
        {"a pull of a missing name there", false, "kivsync", {"H:../bob/priv/nothere", "px"}, "alice", 23,
         "kivsync: Permission denied", {}},
        {"a push into a file there taken for a directory", false, "kivsync",
         {"src/f.txt", "H:../bob/priv/deep.txt/"}, "alice", 23, "kivsync: Permission denied",
         {"File is not directory"}},
        {"a push of a tree over a file there", false, "kivsync", {"-r", "src/d", "H:../bob/priv/deep.txt"}, "alice",
         23, "kivsync: Permission denied", {"cannot overwrite non-directory"}},
        {"a listing of another's private directory", false, "kiv-ls", {"H:../bob/priv/"}, "alice", 90,
         "cannot access \"../bob/priv/\": Permission denied", {"ExitCode : 0"}},
        // A refused login is refused before its operation's parameters are taken at all.
        {"a login without a system user beside mapped ones", false, "kivsync", {"H:../bob/priv/sub", "px"}, "frank",
         255, "Application setup failed", {"skipping directory", "Permission denied"}},
        {"a login without a system user, confined to its home", true, "kivsync", {"H:.", "px"}, "frank", 255,
         "Application setup failed", {"skipping directory"}},
        {"a mapped login over WebSocket", false, "kivsync", {"--ws", "H:{ws}:../bob/priv/sub", "px"}, "alice", 255,
         "Application setup failed", {"skipping directory", "Permission denied"}},
        {"a mapped login over secure WebSocket", false, "kivsync", {"--wss", "H:../bob/priv/sub", "px"}, "alice",
         255, "Application setup failed", {"skipping directory", "Permission denied"}},
        {"a mapped login over QwTP", false, "kivsync", {"--qwtp", "H:{qwtp}:../bob/priv/sub", "px"}, "alice", 255,
         "Application setup failed", {"skipping directory", "Permission denied"}},
        {"a listing by a login without a system user", false, "kiv-ls", {"H:../bob/priv/"}, "frank", 91,
         "Application setup failed", {"ExitCode"}},
        // What the login may reach it gets as before.
        {"a pull of her own file", false, "kivsync", {"H:mine.txt", "got/"}, "alice", 0, "", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        freshTrees();
        std::vector<std::string> options = serverOptions(true);
        if (row.isolated) options.push_back("--home-isolation");
        kiv_testing::TestServerProcess server("requested", area, mappedUsers, 1000, options);
        const Outcome outcome = kiv_testing::chattr_program::runProgram(
            kiv_testing::programPaths().at(row.program), row.program, work, arguments(row.arguments, row.login, server),
            environment(server));
        EXPECT_EQ(outcome.status, row.status) << outcome.out << outcome.err;
        EXPECT_NE(outcome.err.find(row.line), std::string::npos) << outcome.err;
        for (const std::string& untold : row.untold) {
            EXPECT_EQ((outcome.out + outcome.err).find(untold), std::string::npos) << outcome.out << outcome.err;
        }
        if (row.status == 0) {
            EXPECT_EQ(kiv_testing::TempDir::read(work + "/got/mine.txt"), "hers\n");
        }
        EXPECT_EQ(kiv_testing::TempDir::read(area + "/bob/priv/multi.txt"), "line one\nline two\n/abs/three\n");
    }
}

// The serving process exchanges the list's name with a link to a file outside the area just after
// the list passed the area's check: the list is opened beneath the area, so the link is not
// followed out of it, for a login with a system user and for one the process serves as itself.
TEST_F(ServingRights, AFilesFromListSwappedForALinkOutAfterItsCheckIsNotFollowed) {
    struct Row {
        const char* label;
        bool mapped;
    };
    const std::vector<Row> rows = {{"a login with a system user", true}, {"a login served as the process", false}};
    const std::string outside = tmp.file("outside");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        freshTrees();
        fs::remove_all(outside);
        tmp.write("outside/rootonly.txt", "outside line\n");
        ASSERT_EQ(::chmod((outside + "/rootonly.txt").c_str(), 0600), 0);
        tmp.write("area/alice/sw", "mine.txt\n");
        ASSERT_EQ(::symlink((outside + "/rootonly.txt").c_str(), (area + "/alice/swl").c_str()), 0);
        std::vector<std::string> options = serverOptions(false);
        options.push_back("--exchange-after-list-check=" + area + "/alice/sw," + area + "/alice/swl");
        kiv_testing::TestServerProcess server("requested", area, row.mapped ? mappedUsers : plainUsers, 1000,
                                              options);
        const Outcome outcome = kiv_testing::chattr_program::runProgram(
            KIVSYNC_PROGRAM, "kivsync", work, arguments({"--files-from=:sw", "H:", "got/"}, "alice", server),
            environment(server));
        EXPECT_EQ(outcome.status, 23) << outcome.out << outcome.err;
        EXPECT_NE(outcome.err.find("Permission denied out of server document area"), std::string::npos)
            << outcome.err;
        EXPECT_EQ((outcome.out + outcome.err).find("outside line"), std::string::npos) << outcome.err;
        // The swap was made: the run met the link where the list had been.
        EXPECT_TRUE(fs::is_symlink(area + "/alice/sw"));
        EXPECT_FALSE(fs::exists(work + "/got/mine.txt"));
    }
}

// The serving process stops (SIGTERM, or SIGKILL, which it cannot handle) under a mapped login's
// push: the session's process ends as a session whose client went, and removes the file it was
// receiving under a temporary name.
TEST_F(ServingRights, AMappedSessionEndsInOrderWhenTheServingProcessStops) {
    for (const int signal : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(signal == SIGTERM ? "terminated" : "killed");
        freshTrees();
        tmp.write("work/src/big", std::string(32 << 20, 'b'));
        kiv_testing::TestServerProcess server("requested", area, mappedUsers, 1000, serverOptions(false));
        const pid_t push = kiv_testing::chattr_program::startProgram(
            KIVSYNC_PROGRAM, "kivsync", work, arguments({"--bwlimit=2000", "src/big", "H:big"}, "alice", server),
            environment(server));
        // Once the session's process has taken on nobody and begun the file.
        pid_t served = 0;
        bool receiving = false;
        for (int i = 0; i < 1000 && !receiving; ++i) {
            if (served == 0) served = kiv_testing::childProcessOf(server.pid());
            receiving = served != 0 && !namesBeginning(area + "/alice", ".big.").empty();
            if (!receiving) ::usleep(10000);
        }
        ASSERT_TRUE(receiving);
        ::kill(server.pid(), signal);
        server.wait();
        const bool ended = kiv_testing::processGoneWithin(served, 10);
        EXPECT_TRUE(ended);
        if (!ended) ::kill(served, SIGKILL);
        const Outcome outcome = kiv_testing::chattr_program::finishProgramWithin(push, work, 30);
        EXPECT_NE(outcome.status, 0) << outcome.err;
        EXPECT_EQ(namesBeginning(area + "/alice", ".big."), std::vector<std::string>());
        EXPECT_FALSE(fs::exists(area + "/alice/big"));
    }
}

}  // namespace
