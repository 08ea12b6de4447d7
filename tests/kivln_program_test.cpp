#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

// Runs kivln, named "kivln", in dir with HOME there too, so no configuration of the machine is read.
Outcome runKivln(const kiv_testing::TempDir& dir, const std::vector<std::string>& arguments,
                 const std::vector<std::pair<std::string, std::string>>& environment = {}) {
    const std::string outPath = dir.file("stdout.txt");
    const std::string errPath = dir.file("stderr.txt");
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(dir.path().c_str()) != 0) ::_exit(250);
        ::setenv("HOME", dir.path().c_str(), 1);
        for (const auto& variable : environment) ::setenv(variable.first.c_str(), variable.second.c_str(), 1);
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int in = ::open("/dev/null", O_RDONLY);
        if (out < 0 || err < 0 || in < 0) ::_exit(251);
        ::dup2(out, 1);
        ::dup2(err, 2);
        ::dup2(in, 0);
        std::vector<char*> argv;
        std::string name = "kivln";
        argv.push_back(name.data());
        std::vector<std::string> copies = arguments;
        for (auto& a : copies) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(KIVLN_PROGRAM, argv.data());
        ::_exit(252);
    }
    Outcome outcome;
    int status = 0;
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) outcome.status = WEXITSTATUS(status);
    outcome.out = kiv_testing::TempDir::read(outPath);
    outcome.err = kiv_testing::TempDir::read(errPath);
    return outcome;
}

class KivlnProgram : public kiv_testing::TempDirTest {};

TEST_F(KivlnProgram, ExitsBeforeTheCommand) {
    const std::string include = tmp.write("include.conf", "Include a b\n");
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string err;
    };
    const std::vector<Case> cases = {
        {{}, 181, "kivln: missing target operand\n"},
        {{"a"}, 181, "kivln: missing destination operand\n"},
        {{"--port=70000", "srv:t", ":l"}, 181, "kivln: --port=70000: not a port number\n"},
        {{"--bogus"}, 181, ""},
        {{"--no-such-option", "srv:t", ":l"}, 181, ""},
        {{"--config-file=" + include, "srv:t", ":l"}, 182, "[052]"},
        {{"LOCAL:a", ":l"}, 181, "kivln: setup input properties : Invalid input\n"},
        {{"srv:t1", "dir"}, 181, "kivln: destination path must be written :PATH on the host of the target : 'dir'\n"},
        {{"srv:t1", "u@srv:l"}, 181, "kivln: invalid destination path : 'u@srv:l'\n"},
    };
    for (const auto& c : cases) {
        const Outcome outcome = runKivln(tmp, c.arguments);
        const std::string label = c.arguments.empty() ? "(none)" : c.arguments.front();
        EXPECT_EQ(outcome.status, c.status) << label << "\n" << outcome.err;
        EXPECT_NE(outcome.err.find(c.err), std::string::npos) << label << "\n" << outcome.err;
    }
}

TEST_F(KivlnProgram, HelpTexts) {
    const Outcome shortHelp = runKivln(tmp, {"-h"});
    EXPECT_EQ(shortHelp.status, 0);
    EXPECT_EQ(shortHelp.out.rfind("Usage: kivln [OPTION]... [USER@]HOST[:PORT]:TARGET :LINK_NAME\n", 0), 0u);
    EXPECT_NE(shortHelp.out.find("Please type '-hh'"), std::string::npos);
    EXPECT_EQ(shortHelp.err, "");

    const Outcome longHelp = runKivln(tmp, {"-hh"});
    EXPECT_EQ(longHelp.status, 0);
    EXPECT_NE(longHelp.out.find("QwTP options:"), std::string::npos);
    EXPECT_EQ(longHelp.out.find("Please type '-hh'"), std::string::npos);
}

// kivln against the test serving process: the user's home and working directory are the
// document area "area" in the test's directory; the client keeps its default settings and
// trusts the serving process's certificate authority.
class KivlnServed : public kiv_testing::TempDirTest {
protected:
    void SetUp() override {
        area = tmp.file("area");
        ::mkdir(area.c_str(), 0755);
        tmp.write("area/t", "target\n");
        // "user:<hex SHA-256 of s3cret>:home".
        users = tmp.write("users", kiv_testing::testServerUserLine(area));
        keys = kiv_testing::makeTestServerKeys(tmp);
        config = tmp.write("kivln.conf",
                           kiv_testing::servedClientConfiguration(keys));
    }
    std::vector<std::string> arguments(uint16_t port, const std::vector<std::string>& options, const std::string& target,
                                       const std::string& name) const {
        std::vector<std::string> out = {"--config-file=" + config};
        out.insert(out.end(), options.begin(), options.end());
        out.push_back("alice@127.0.0.1:" + std::to_string(port) + ":" + target);
        out.push_back(":" + name);
        return out;
    }
    Outcome run(const std::vector<std::string>& options, const std::string& target, const std::string& name,
                const char* password = "s3cret") {
        kiv_testing::TestServerProcess server("link", area, users, 1, keys.arguments());
        Outcome outcome = runKivln(tmp, arguments(server.port(), options, target, name), {{"KIV_PASSWORD", password}});
        server.wait();
        return outcome;
    }
    std::string record() const { return kiv_testing::TempDir::read(tmp.file(".kiv.out")); }

    std::string area;
    std::string users;
    std::string config;
    kiv_testing::TestServerKeys keys;
};

std::string readLink(const std::string& path) {
    char buffer[4096];
    const ssize_t n = ::readlink(path.c_str(), buffer, sizeof(buffer));
    return n < 0 ? std::string() : std::string(buffer, static_cast<size_t>(n));
}

ino_t inodeOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST_F(KivlnServed, MakesASymbolicLink) {
    const Outcome outcome = run({"-s"}, "t", "l");
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(readLink(area + "/l"), "t");
    const std::string text = record();
    EXPECT_NE(text.find("TARGET 127.0.0.1:"), std::string::npos) << text;
    EXPECT_NE(text.find(":t\nLINK_NAME/DIR 127.0.0.1:"), std::string::npos) << text;
    EXPECT_NE(text.find("OK 0000 FL 00000001 t\n"), std::string::npos) << text;
    EXPECT_NE(text.find("EXIT 0 REASON 0000\n"), std::string::npos) << text;
}

TEST_F(KivlnServed, MakesAHardLink) {
    const Outcome outcome = run({}, "t", "l");
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(inodeOf(area + "/l"), inodeOf(area + "/t"));
}

TEST_F(KivlnServed, AnExistingNameStaysWithoutForce) {
    tmp.write("area/l", "keep\n");
    const Outcome outcome = run({"-s"}, "t", "l");
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(outcome.err.find("kivln: File already exists"), std::string::npos) << outcome.err;
    EXPECT_NE(record().find("NG A002 FL 00000001 t\n"), std::string::npos) << record();
    EXPECT_EQ(kiv_testing::TempDir::read(area + "/l"), "keep\n");
}

TEST_F(KivlnServed, RefusalsOutOfTheDocumentArea) {
    const std::string outside = tmp.file("outside");
    ::mkdir(outside.c_str(), 0755);
    tmp.write("outside/x", "x\n");
    ::symlink(outside.c_str(), (area + "/out").c_str());
    const struct {
        const char* target;
        std::string name;
    } cases[] = {{"../outside/x", "l"}, {"/", "l"}, {"out/x", "l"}, {"t", "../l"}};
    for (const auto& c : cases) {
        const std::string target = std::string(c.target) == "/" ? outside + "/x" : c.target;
        const Outcome outcome = run({"-s"}, target, c.name);
        EXPECT_EQ(outcome.status, 90) << target << " " << c.name << "\n" << outcome.err;
        EXPECT_NE(outcome.err.find("kivln: Permission denied out of server document area"), std::string::npos)
            << outcome.err;
        EXPECT_EQ(::access((area + "/l").c_str(), F_OK), -1) << target;
        EXPECT_EQ(::access(tmp.file("l").c_str(), F_OK), -1) << target;
        EXPECT_EQ(::access((outside + "/l").c_str(), F_OK), -1) << target;
    }
}

TEST_F(KivlnServed, AWrongPassword) {
    const Outcome outcome = run({"-s"}, "t", "l", "wrong");
    EXPECT_EQ(outcome.status, 72);
    EXPECT_NE(outcome.err.find("kivln: Authentication failed"), std::string::npos) << outcome.err;
    EXPECT_EQ(::access((area + "/l").c_str(), F_OK), -1);
}

// -i asks on the terminal before an existing name is replaced.
TEST_F(KivlnServed, InteractiveReplacement) {
    const struct {
        const char* answer;
        int status;
        const char* line;
        bool replaced;
    } cases[] = {{"n\n", 0, "OK 2C03 FL 00000001 t\n", false}, {"y\n", 0, "OK 0000 FL 00000001 t\n", true}};
    for (const auto& c : cases) {
        ::unlink((area + "/l").c_str());
        tmp.write("area/l", "keep\n");
        kiv_testing::TestServerProcess server("link", area, users, 1, keys.arguments());
        std::vector<std::string> args = arguments(server.port(), {"-s", "-i"}, "t", "l");
        kiv_testing::PromptTerminal terminal;
        const std::string home = tmp.path();
        ASSERT_TRUE(terminal.start([&](kiv_testing::PromptTerminal&) {
            if (::chdir(home.c_str()) != 0) return 250;
            ::setenv("HOME", home.c_str(), 1);
            ::setenv("KIV_PASSWORD", "s3cret", 1);
            std::vector<char*> argv;
            std::string name = "kivln";
            argv.push_back(name.data());
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(KIVLN_PROGRAM, argv.data());
            return 252;
        }));
        const std::string shown = terminal.readUntil("Replace file as link : l ? [yes/no] ");
        EXPECT_NE(shown.find("Replace file as link : l ? [yes/no] "), std::string::npos) << shown;
        terminal.type(c.answer);
        EXPECT_EQ(terminal.wait(), c.status) << terminal.output();
        server.wait();
        if (c.replaced) {
            EXPECT_EQ(readLink(area + "/l"), "t");
        } else {
            EXPECT_EQ(kiv_testing::TempDir::read(area + "/l"), "keep\n");
        }
        EXPECT_NE(record().find(c.line), std::string::npos) << record();
    }
}

}  // namespace
