// A configuration file the programs read by default, from the user's ~/.kiv, or the common file
// beside the file --config-file names, is read only when nobody else can have written it: one
// that group or others may write, or that lies in such a directory, is refused, named with why, by
// all seven programs, before anything is done. A file that one includes brings in no common file.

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
    constexpr uid_t OTHER = 54321;
    // Where the file read lies: the user's ~/.kiv, read by default; a kiv-common.conf beside the
    // file --config-file names, read for it though no option named it; or one beside a file that
    // the named one includes, which is not read at all (its unknown key would fail the run).
    enum class Where { DEFAULT, BESIDE_NAMED, BESIDE_INCLUDED };
    const struct Row {
        const char* label;
        Where where;
        mode_t directoryMode;
        mode_t fileMode;
        uid_t fileOwner;    // 0 here stands for the user
        const char* cause;  // "" when the run goes on
    } rows[] = {
        {"the user's own", Where::DEFAULT, 0755, 0644, 0, ""},
        {"a file others may write", Where::DEFAULT, 0755, 0666, 0,
         "the file is writable by group or others (mode 0666, owner "},
        {"in a directory the group may write", Where::DEFAULT, 0775, 0644, 0, "its directory "},
        {"the user's own common file beside a named file", Where::BESIDE_NAMED, 0755, 0644, 0, ""},
        {"a common file others may write beside a named file", Where::BESIDE_NAMED, 0755, 0666, 0,
         "the file is writable by group or others (mode 0666, owner "},
        {"a common file of another user beside a named file", Where::BESIDE_NAMED, 0755, 0644, OTHER,
         "the file is owned by another user (mode 0644, owner 54321)"},
        {"a common file others may write beside an included file", Where::BESIDE_INCLUDED, 0755, 0666, OTHER, ""},
    };
    for (const Program& program : PROGRAMS) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(program.name) + ": " + row.label);
            const std::string home = tmp.file(std::string(program.name) + "-" + std::to_string(&row - rows) + "-" +
                                              std::to_string(row.fileMode) + "-" + std::to_string(row.directoryMode));
            const std::string under = home.substr(tmp.path().size() + 1);
            std::vector<std::string> arguments = {"--config-test"};
            std::string path;
            if (row.where == Where::DEFAULT) {
                path = tmp.write(under + "/.kiv/" + program.name + ".conf", "IgnoreUnknownCA yes\n");
            } else if (row.where == Where::BESIDE_NAMED) {
                arguments.push_back("--config-file=" + tmp.write(under + "/d/my.conf", "IgnoreUnknownCA yes\n"));
                path = tmp.write(under + "/d/kiv-common.conf", "IgnoreUnknownCA yes\n");
            } else {
                arguments.push_back("--config-file=" +
                                    tmp.write(under + "/d/my.conf", "Include " + home + "/e/inc.conf\n"));
                tmp.write(under + "/e/inc.conf", "IgnoreUnknownCA yes\n");
                path = tmp.write(under + "/e/kiv-common.conf", "NoSuchKey yes\n");
            }
            tmp.write(under + "/src/f", "f\n");
            user->own(home, tmp.path());
            if (row.fileOwner != 0) {
                ASSERT_EQ(::chown(path.c_str(), row.fileOwner, static_cast<gid_t>(-1)), 0);
            }
            ASSERT_EQ(::chmod(path.c_str(), row.fileMode), 0);
            const std::string directory = path.substr(0, path.rfind('/'));
            ASSERT_EQ(::chmod(directory.c_str(), row.directoryMode), 0);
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
