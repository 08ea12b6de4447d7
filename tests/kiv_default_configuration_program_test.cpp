// A configuration file the programs read by default, from the user's ~/.kiv, is read only when
// nobody else can have written it: one that group or others may write, or that lies in such a
// directory, is refused, named with why, by all seven programs, before anything is done.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "testing/temp_dir.h"
#include "tests/kiv_change_attribute_program_test_support.h"
#include "tests/kiv_program_paths.h"
#include "tests/kiv_terminal_run.h"

namespace {

struct Program {
    const char* name;
    std::vector<std::string> operands;
    int refusedStatus;  // a configuration error
};

const std::vector<Program> PROGRAMS = {
    {"kivpwd", {"127.0.0.1:1"}, 182},
    {"kivln", {"-s", "127.0.0.1:1:a", ":b"}, 182},
    {"kivmv", {"127.0.0.1:1:a", ":b"}, 182},
    {"kivchmod", {"600", "127.0.0.1:1:a"}, 182},
    {"kivchown", {"0", "127.0.0.1:1:a"}, 182},
    {"kiv-ls", {"127.0.0.1:1:a"}, 182},
    {"kivsync", {"src/", "127.0.0.1:1:dst/"}, 1},
};

class DefaultConfigurationProgram : public kiv_testing::TempDirTest {};

TEST_F(DefaultConfigurationProgram, OneOthersMayWriteIsRefused) {
    // The programs take the home of a user the password database knows from there: the test's
    // HOME is the home only of a user it does not know.
    const kiv_testing::HomelessUser* user = kiv_testing::HomelessUser::get();
    if (user == nullptr) GTEST_SKIP() << "needs root to run the programs as a user of the test's HOME";
    const struct Row {
        const char* label;
        mode_t directoryMode;
        mode_t fileMode;
        const char* cause;  // "" when read
    } rows[] = {
        {"the user's own", 0755, 0644, ""},
        {"a file others may write", 0755, 0666, "the file is writable by group or others (mode 0666, owner "},
        {"in a directory the group may write", 0775, 0644, "its directory "},
    };
    for (const Program& program : PROGRAMS) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(program.name) + ": " + row.label);
            const std::string home = tmp.file(std::string(program.name) + "-" + std::to_string(row.fileMode) + "-" +
                                              std::to_string(row.directoryMode));
            const std::string path = tmp.write(home.substr(tmp.path().size() + 1) + "/.kiv/" + program.name + ".conf",
                                               "IgnoreUnknownCA yes\n");
            tmp.write(home.substr(tmp.path().size() + 1) + "/src/f", "f\n");
            user->own(home, tmp.path());
            ASSERT_EQ(::chmod(path.c_str(), row.fileMode), 0);
            ASSERT_EQ(::chmod((home + "/.kiv").c_str(), row.directoryMode), 0);
            std::vector<std::string> arguments = {"--config-test"};
            arguments.insert(arguments.end(), program.operands.begin(), program.operands.end());
            const kiv_testing::chattr_program::Outcome outcome = kiv_testing::chattr_program::finishProgram(
                kiv_testing::chattr_program::startProgram(kiv_testing::programPaths().at(program.name), program.name,
                                                          home, arguments, {{"SSH_AUTH_SOCK", ""}}, "", user->uid),
                home);
            if (row.cause[0] == '\0') {
                EXPECT_EQ(outcome.status, 0) << outcome.err;
                continue;
            }
            EXPECT_EQ(outcome.status, program.refusedStatus) << outcome.out << outcome.err;
            const std::string line =
                path + ": [201] Bad owner or permissions on config file : " + path + ": " + row.cause;
            EXPECT_NE(outcome.err.find(line), std::string::npos) << outcome.err;
        }
    }
}

}  // namespace
