#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "testing/temp_dir.h"

namespace {

struct Outcome {
    int status = -1;
    std::string out, err;
};

// Runs kivln, named "kivln", in dir with HOME there too, so no configuration of the machine is read.
Outcome runKivln(const kiv_testing::TempDir& dir, const std::vector<std::string>& arguments) {
    const std::string outPath = dir.file("stdout.txt");
    const std::string errPath = dir.file("stderr.txt");
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(dir.path().c_str()) != 0) ::_exit(250);
        ::setenv("HOME", dir.path().c_str(), 1);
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
        {{"a"}, 181, "kivln: missing target operand\n"},
        {{"--port=70000", "srv:t", ":l"}, 181, "kivln: invalid value of option -- port\n"},
        {{"--bogus"}, 181, ""},
        {{"--config-file=" + include, "srv:t", ":l"}, 182, "[052]"},
        {{"LOCAL:a", ":l"}, 181, "kivln: setup input properties : Invalid input\n"},
        {{"srv:t1", "dir"}, 181, "kivln: application of host and port failed\n"},
        {{"srv:t1", "u@srv:l"}, 181, "kivln: invalid destination path : 'u@srv:l'\n"},
        // Without a link provider in the program the command cannot be created.
        {{"srv:t1", ":t2", ":dir"}, 189, "kivln: application setup failed\n"},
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

}  // namespace
