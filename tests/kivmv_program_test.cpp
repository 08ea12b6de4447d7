#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "testing/kiv_prompt_terminal.h"
#include "testing/temp_dir.h"
#include "tests/kiv_test_server_process.h"

namespace {

struct Outcome {
    int status = -1;
    std::string out, err;
};

// Runs kivmv, named "kivmv", in dir with HOME there too, so no configuration of the machine is read.
Outcome runKivmv(const std::string& dir, const std::vector<std::string>& arguments,
                 const std::vector<std::pair<std::string, std::string>>& environment = {}) {
    const std::string outPath = dir + "/stdout.txt";
    const std::string errPath = dir + "/stderr.txt";
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(dir.c_str()) != 0) ::_exit(250);
        ::setenv("HOME", dir.c_str(), 1);
        for (const auto& variable : environment) ::setenv(variable.first.c_str(), variable.second.c_str(), 1);
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int in = ::open("/dev/null", O_RDONLY);
        if (out < 0 || err < 0 || in < 0) ::_exit(251);
        ::dup2(out, 1);
        ::dup2(err, 2);
        ::dup2(in, 0);
        std::vector<char*> argv;
        std::string name = "kivmv";
        argv.push_back(name.data());
        std::vector<std::string> copies = arguments;
        for (auto& a : copies) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(KIVMV_PROGRAM, argv.data());
        ::_exit(252);
    }
    Outcome outcome;
    int status = 0;
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) outcome.status = WEXITSTATUS(status);
    outcome.out = kiv_testing::TempDir::read(outPath);
    outcome.err = kiv_testing::TempDir::read(errPath);
    return outcome;
}

class KivmvProgram : public kiv_testing::TempDirTest {};

TEST_F(KivmvProgram, ExitsBeforeTheCommand) {
    const std::string include = tmp.write("include.conf", "Include a b\n");
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string err;
    };
    const std::vector<Case> cases = {
        {{}, 181, "kivmv: missing source operand\n"},
        {{"srv:a"}, 181, "kivmv: missing destination operand\n"},
        {{"--port=70000", "srv:a", ":b"}, 181, "kivmv: --port=70000: not a port number\n"},
        {{"--access-hash=x", "srv:a", ":b"}, 181, ""},
        {{"--config-file=" + include, "srv:a", ":b"}, 182, include + ": [052]"},
        {{"/tmp/a", "/tmp/b"}, 181, "kivmv: setup input properties : Invalid input\n"},
        {{"srv:a", "/b"}, 181, "kivmv: destination path must be written :PATH on the host of the source : '/b'\n"},
        {{"srv:a", "u@srv:b"}, 181, "kivmv: invalid destination path : 'u@srv:b'\n"},
    };
    for (const auto& c : cases) {
        const Outcome outcome = runKivmv(tmp.path(), c.arguments);
        const std::string label = c.arguments.empty() ? "(none)" : c.arguments.front();
        EXPECT_EQ(outcome.status, c.status) << label << "\n" << outcome.err;
        EXPECT_NE(outcome.err.find(c.err), std::string::npos) << label << "\n" << outcome.err;
    }
    const Outcome help = runKivmv(tmp.path(), {"-h"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: kivmv [OPTION]... [USER@]HOST[:PORT]:SOURCE :DEST\n", 0), 0u) << help.out;
    const Outcome dump = runKivmv(tmp.path(), {"--config-test", "srv:a", ":b"});
    EXPECT_EQ(dump.status, 0) << dump.err;
    EXPECT_NE(dump.out.find(" force          : disable\n"), std::string::npos) << dump.out;
}

// kivmv against the test serving process: each case has a fresh document area "area" in a
// directory of its own, which is the user's home and working directory too; the client keeps its
// default settings and trusts the serving process's certificate authority.
class KivmvServed : public kiv_testing::TempDirTest {
protected:
    // A fresh tree for one case: the area holds a ("alpha\n") and c ("gamma\n").
    void fresh() {
        const std::string prefix = "case" + std::to_string(cases_++) + "/";
        tmp.write(prefix + "area/a", "alpha\n");
        tmp.write(prefix + "area/c", "gamma\n");
        dir = tmp.file(prefix.substr(0, prefix.size() - 1));
        area = dir + "/area";
        // "user:<hex SHA-256 of s3cret>:home".
        users = tmp.write(prefix + "users", kiv_testing::testServerUserLine(area));
        if (keys.caCertificate.empty()) keys = kiv_testing::makeTestServerKeys(tmp);
        config = tmp.write(prefix + "kivmv.conf",
                           kiv_testing::servedClientConfiguration(keys));
    }
    // Writes name under the case's directory.
    void write(const std::string& name, const std::string& content) const {
        tmp.write(dir.substr(tmp.path().size() + 1) + "/" + name, content);
    }
    std::vector<std::string> arguments(uint16_t port, const std::vector<std::string>& options,
                                       const std::vector<std::string>& sources, const std::string& destination) const {
        std::vector<std::string> out = {"--config-file=" + config};
        out.insert(out.end(), options.begin(), options.end());
        for (size_t i = 0; i < sources.size(); ++i) {
            out.push_back(i == 0 ? "alice@127.0.0.1:" + std::to_string(port) + ":" + sources[i] : ":" + sources[i]);
        }
        out.push_back(":" + destination);
        return out;
    }
    Outcome run(const std::vector<std::string>& options, const std::vector<std::string>& sources,
                const std::string& destination, const char* password = "s3cret") {
        kiv_testing::TestServerProcess server("rename", area, users, 1, keys.arguments());
        Outcome outcome = runKivmv(dir, arguments(server.port(), options, sources, destination),
                                   {{"KIV_PASSWORD", password}});
        finish(server, outcome.status);
        return outcome;
    }
    // A client that ended before it could have connected leaves the serving process waiting.
    static void finish(kiv_testing::TestServerProcess& server, int status) {
        if (status < 0 || status >= 181) {
            server.stop();
        } else {
            server.wait();
        }
    }
    std::string record() const { return kiv_testing::TempDir::read(dir + "/.kiv.out"); }
    std::string read(const std::string& name) const { return kiv_testing::TempDir::read(area + "/" + name); }
    bool exists(const std::string& path) const { return ::access(path.c_str(), F_OK) == 0; }

    std::string dir, area, users, config;
    kiv_testing::TestServerKeys keys;

private:
    int cases_ = 0;
};

TEST_F(KivmvServed, RenamesAFile) {
    fresh();
    const Outcome outcome = run({}, {"a"}, "b");
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(read("b"), "alpha\n");
    EXPECT_FALSE(exists(area + "/a"));
    const std::string text = record();
    EXPECT_NE(text.find("SRC 127.0.0.1:"), std::string::npos) << text;
    EXPECT_NE(text.find(":a\nDST 127.0.0.1:"), std::string::npos) << text;
    EXPECT_NE(text.find("OK 0000 FM 00000001 a\n"), std::string::npos) << text;
    EXPECT_NE(text.find("EXIT 0 REASON 0000\n"), std::string::npos) << text;
}

TEST_F(KivmvServed, MovesTwoFilesIntoADirectory) {
    fresh();
    ::mkdir((area + "/dir").c_str(), 0755);
    const Outcome outcome = run({}, {"a", "c"}, "dir");
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(read("dir/a"), "alpha\n");
    EXPECT_EQ(read("dir/c"), "gamma\n");
    EXPECT_FALSE(exists(area + "/a"));
    EXPECT_FALSE(exists(area + "/c"));
    const std::string text = record();
    EXPECT_NE(text.find("SRC0 127.0.0.1:"), std::string::npos) << text;
    EXPECT_NE(text.find("SRC1 127.0.0.1:"), std::string::npos) << text;
}

TEST_F(KivmvServed, NoOverwriteKeepsBothFiles) {
    fresh();
    write("area/b", "keep\n");
    const Outcome outcome = run({"-N"}, {"a"}, "b");
    EXPECT_EQ(outcome.status, 1) << outcome.err;
    EXPECT_NE(outcome.err.find("kivmv: File already exists"), std::string::npos) << outcome.err;
    EXPECT_NE(record().find("NG A002 FM 00000001 a\n"), std::string::npos) << record();
    EXPECT_EQ(read("a"), "alpha\n");
    EXPECT_EQ(read("b"), "keep\n");
}

TEST_F(KivmvServed, RefusalsOutOfTheDocumentArea) {
    struct Case {
        std::string source;  // "/" stands for the outside file's absolute path
        std::string destination;
    };
    const std::vector<Case> cases = {{"../outside/x", "y"}, {"/", "y"}, {"out/x", "y"}, {"a", "../y"}};
    for (const auto& c : cases) {
        fresh();
        write("outside/x", "x\n");
        const std::string outside = dir + "/outside";
        ::symlink(outside.c_str(), (area + "/out").c_str());
        const std::string source = c.source == "/" ? outside + "/x" : c.source;
        const Outcome outcome = run({}, {source}, c.destination);
        EXPECT_EQ(outcome.status, 90) << source << " " << c.destination << "\n" << outcome.err;
        EXPECT_NE(outcome.err.find("kivmv: Permission denied out of server document area"), std::string::npos)
            << outcome.err;
        EXPECT_EQ(kiv_testing::TempDir::read(outside + "/x"), "x\n") << source;
        EXPECT_EQ(read("a"), "alpha\n") << source;
        EXPECT_FALSE(exists(area + "/y")) << source;
        EXPECT_FALSE(exists(dir + "/y")) << source;
        EXPECT_FALSE(exists(outside + "/y")) << source;
    }
}

TEST_F(KivmvServed, AWrongPassword) {
    fresh();
    const Outcome outcome = run({}, {"a"}, "b", "wrong");
    EXPECT_EQ(outcome.status, 72);
    EXPECT_NE(outcome.err.find("kivmv: Authentication failed"), std::string::npos) << outcome.err;
    EXPECT_EQ(read("a"), "alpha\n");
    EXPECT_FALSE(exists(area + "/b"));
}

// -i asks on the terminal before an existing target is overwritten; a SIGINT while it waits ends
// the run.
TEST_F(KivmvServed, InteractiveOverwrite) {
    struct Case {
        const char* typed;
        int status;
        const char* line;  // in the record, or among the messages for the interrupt
        bool replaced;
    };
    const std::vector<Case> cases = {{"n\n", 0, "OK 2C03 FM 00000001 a\n", false},
                                     {"y\n", 0, "OK 0000 FM 00000001 a\n", true},
                                     {"\x03", 99, "kivmv: Application aborted", false}};
    for (const auto& c : cases) {
        fresh();
        write("area/b", "keep\n");
        kiv_testing::TestServerProcess server("rename", area, users, 1, keys.arguments());
        std::vector<std::string> args = arguments(server.port(), {"-i"}, {"a"}, "b");
        kiv_testing::PromptTerminal terminal;
        const std::string home = dir;
        const std::string errPath = dir + "/stderr.txt";
        ASSERT_TRUE(terminal.start([&](kiv_testing::PromptTerminal&) {
            if (::chdir(home.c_str()) != 0) return 250;
            // The messages apart from the question, which is on the terminal.
            const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (err < 0 || ::dup2(err, 2) < 0) return 251;
            ::setenv("HOME", home.c_str(), 1);
            ::setenv("KIV_PASSWORD", "s3cret", 1);
            std::vector<char*> argv;
            std::string name = "kivmv";
            argv.push_back(name.data());
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(KIVMV_PROGRAM, argv.data());
            return 252;
        }));
        const std::string shown = terminal.readUntil("Overwrite file : b ? [yes/no] ");
        ASSERT_NE(shown.find("Overwrite file : b ? [yes/no] "), std::string::npos) << shown;
        const auto typedAt = std::chrono::steady_clock::now();
        terminal.type(c.typed);
        const int status = terminal.wait();
        EXPECT_EQ(status, c.status) << terminal.output();
        // Bounded by the terminal's guard, far below it in practice.
        EXPECT_LT(std::chrono::steady_clock::now() - typedAt,
                  std::chrono::milliseconds(kiv_testing::PromptTerminal::GUARD_MILLISECONDS));
        finish(server, status);
        EXPECT_EQ(read("b"), c.replaced ? "alpha\n" : "keep\n") << c.typed;
        EXPECT_EQ(exists(area + "/a"), !c.replaced) << c.typed;
        if (c.status == 99) {
            const std::string err = kiv_testing::TempDir::read(errPath);
            EXPECT_NE(err.find(c.line), std::string::npos) << err;
            EXPECT_EQ(read("a"), "alpha\n");
        } else {
            EXPECT_NE(record().find(c.line), std::string::npos) << record();
        }
    }
}

}  // namespace
