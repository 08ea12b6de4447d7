#pragma once

// What the whole-program tests of kivchown and kivchmod share: one run of a built program as its
// own process, and a fresh document area per case for runs against the test serving process.

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "testing/kiv_default_signals.h"
#include "testing/temp_dir.h"
#include "tests/kiv_test_server_process.h"

namespace kiv_testing::chattr_program {

struct Outcome {
    int status = -1;
    std::string out, err;
};

// The arguments and environment of a program to start, made before the fork: the child of a
// process with threads may only make system calls until it execs, since another thread may have
// held the allocator's lock at the fork.
struct ProgramLaunch {
    // environment's variables replace the process's own of the same names; those in removed go.
    ProgramLaunch(const std::string& name, const std::vector<std::string>& arguments,
                  const std::vector<std::pair<std::string, std::string>>& environment,
                  const std::vector<std::string>& removed = {}) {
        words.push_back(name);
        words.insert(words.end(), arguments.begin(), arguments.end());
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry = *e;
            const std::string key = entry.substr(0, entry.find('='));
            bool replaced = false;
            for (const auto& variable : environment) replaced = replaced || variable.first == key;
            for (const auto& gone : removed) replaced = replaced || gone == key;
            if (!replaced) variables.push_back(entry);
        }
        for (const auto& variable : environment) variables.push_back(variable.first + "=" + variable.second);
        for (auto& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        for (auto& v : variables) envp.push_back(v.data());
        envp.push_back(nullptr);
    }
    std::vector<std::string> words, variables;
    std::vector<char*> argv, envp;
};

// Starts the program at path as argv[0] name in dir, with HOME there too, so no configuration of
// the machine is read; its standard output and error go to files in dir, its standard input
// reads input (nothing when empty).
// runAs, when not 0, is the user (with its own id as group) the program runs as. outputDir, when
// not empty, holds the output files instead of dir (a run beside another in the same dir).
inline pid_t startProgram(const char* path, const std::string& name, const std::string& dir,
                          const std::vector<std::string>& arguments,
                          const std::vector<std::pair<std::string, std::string>>& environment = {},
                          const std::string& input = "", uid_t runAs = 0, const std::string& outputDir = "",
                          int childUmask = -1) {
    const std::string& outputs = outputDir.empty() ? dir : outputDir;
    const std::string outPath = outputs + "/stdout.txt";
    const std::string errPath = outputs + "/stderr.txt";
    const std::string inPath = input.empty() ? std::string("/dev/null") : dir + "/stdin.txt";
    if (!input.empty()) std::ofstream(inPath, std::ios::trunc) << input;
    std::vector<std::pair<std::string, std::string>> variables = {{"HOME", dir}};
    variables.insert(variables.end(), environment.begin(), environment.end());
    ProgramLaunch launch(name, arguments, variables);
    const pid_t pid = ::fork();
    if (pid == 0) {
        defaultStopSignals();
        // The child's own umask: the test process's is shared by every thread it runs.
        if (childUmask >= 0) ::umask(static_cast<mode_t>(childUmask));
        if (::chdir(dir.c_str()) != 0) ::_exit(250);
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int in = ::open(inPath.c_str(), O_RDONLY);
        if (out < 0 || err < 0 || in < 0) ::_exit(251);
        ::dup2(out, 1);
        ::dup2(err, 2);
        ::dup2(in, 0);
        if (runAs != 0 && (::setgroups(0, nullptr) != 0 || ::setgid(runAs) != 0 || ::setuid(runAs) != 0)) ::_exit(252);
        ::execve(path, launch.argv.data(), launch.envp.data());
        ::_exit(252);
    }
    return pid;
}

// Waits for a program startProgram started in dir and reads what it wrote.
inline Outcome finishProgram(pid_t pid, const std::string& dir) {
    Outcome outcome;
    int status = 0;
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) outcome.status = WEXITSTATUS(status);
    outcome.out = kiv_testing::TempDir::read(dir + "/stdout.txt");
    outcome.err = kiv_testing::TempDir::read(dir + "/stderr.txt");
    return outcome;
}

// As finishProgram, for a program a test has asked to end: waits up to seconds, then kills it, so
// that one that does not hear the request fails its test (status -1) instead of hanging it.
inline Outcome finishProgramWithin(pid_t pid, const std::string& dir, int seconds) {
    int status = 0;
    bool ended = false;
    for (int tenth = 0; pid > 0 && !ended && tenth < seconds * 10; ++tenth) {
        ended = ::waitpid(pid, &status, WNOHANG) == pid;
        if (!ended) ::usleep(100000);
    }
    if (pid > 0 && !ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    Outcome outcome;
    if (ended && WIFEXITED(status)) outcome.status = WEXITSTATUS(status);
    outcome.out = kiv_testing::TempDir::read(dir + "/stdout.txt");
    outcome.err = kiv_testing::TempDir::read(dir + "/stderr.txt");
    return outcome;
}

inline Outcome runProgram(const char* path, const std::string& name, const std::string& dir,
                          const std::vector<std::string>& arguments,
                          const std::vector<std::pair<std::string, std::string>>& environment = {}) {
    return finishProgram(startProgram(path, name, dir, arguments, environment), dir);
}

// A system user's ids as the user database gives them; found is false where it knows no such user.
struct SystemUserIds {
    uid_t uid = 0;
    gid_t gid = 0;
    bool found = false;
};

inline SystemUserIds systemUserIds(const char* name) {
    const struct passwd* entry = ::getpwnam(name);
    return entry != nullptr ? SystemUserIds {entry->pw_uid, entry->pw_gid, true} : SystemUserIds {};
}

// The user and group a run served as nobody leaves its files to, and that cannot change root's.
constexpr uid_t NOBODY = 65534;
constexpr gid_t NOGROUP = 65534;

// The first line of a text, without its newline.
inline std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// As many first lines of a text as expected holds, sorted, joined by newlines without the last:
// the lines of several entries come in the file system's order.
inline std::string firstLines(const std::string& text, const std::string& expected) {
    const size_t count = static_cast<size_t>(std::count(expected.begin(), expected.end(), '\n')) + 1;
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; lines.size() < count && std::getline(in, line);) lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    std::string joined;
    for (size_t i = 0; i < lines.size(); ++i) joined += (i == 0 ? "" : "\n") + lines[i];
    return joined;
}

inline mode_t modeOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

inline bool ownerOf(const std::string& path, uid_t& uid, gid_t& gid) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return false;
    uid = st.st_uid;
    gid = st.st_gid;
    return true;
}

// Each case has a fresh document area "area" in a directory of its own, which is the user's home
// and working directory too, with the file "outside/x" beside it; the client keeps its default
// settings and trusts the serving process's certificate authority.
class ServedProgramTest : public kiv_testing::TempDirTest {
protected:
    ServedProgramTest(const char* path, const char* name) : path_(path), name_(name) {}

    void fresh() {
        const std::string prefix = "case" + std::to_string(cases_++) + "/";
        tmp.write(prefix + "area/a", "alpha\n");
        tmp.write(prefix + "area/b", "beta\n");
        tmp.write(prefix + "outside/x", "x\n");
        dir = tmp.file(prefix.substr(0, prefix.size() - 1));
        area = dir + "/area";
        outside = dir + "/outside";
        ::chmod((area + "/a").c_str(), 0600);
        ::chmod((area + "/b").c_str(), 0600);
        ::chmod((outside + "/x").c_str(), 0600);
        // "user:<hex SHA-256 of s3cret>:home".
        users = tmp.write(prefix + "users", kiv_testing::testServerUserLine(area));
        if (keys.caCertificate.empty()) keys = kiv_testing::makeTestServerKeys(tmp);
        config = tmp.write(prefix + std::string(name_) + ".conf",
                           kiv_testing::servedClientConfiguration(keys));
    }
    // The options, the leading operand, then the first target with the server and the others as ":FILE".
    std::vector<std::string> arguments(uint16_t port, const std::vector<std::string>& options,
                                       const std::string& leading, const std::vector<std::string>& targets) const {
        std::vector<std::string> out = {"--config-file=" + config, "--user=alice", "--kiv-out=" + dir + "/run.out"};
        out.insert(out.end(), options.begin(), options.end());
        if (!leading.empty()) out.push_back(leading);
        for (size_t i = 0; i < targets.size(); ++i) {
            out.push_back(i == 0 ? "127.0.0.1:" + std::to_string(port) + ":" + targets[i] : ":" + targets[i]);
        }
        return out;
    }
    // Makes the entries of the case's area, in order: "d NAME MODE", "f NAME MODE" or "l NAME TARGET"
    // ("<outside>" in TARGET is the case's outside directory); a last word "nobody" gives the entry
    // to nobody (its owner and group), "nobody:root" to nobody in root's group.
    void make(const std::vector<std::string>& entries) {
        for (const std::string& entry : entries) {
            std::istringstream words(entry);
            std::string kind, name, value, owner;
            words >> kind >> name >> value >> owner;
            const std::string path = area + "/" + name;
            if (kind == "d") {
                ASSERT_EQ(::mkdir(path.c_str(), 0700), 0) << entry;
            } else if (kind == "f") {
                std::ofstream(path, std::ios::trunc) << name << "\n";
            } else {
                const size_t mark = value.find("<outside>");
                if (mark != std::string::npos) value.replace(mark, 9, outside);
                ASSERT_EQ(::symlink(value.c_str(), path.c_str()), 0) << entry;
            }
            if (kind != "l") {
                ASSERT_EQ(::chmod(path.c_str(), static_cast<mode_t>(std::stoul(value, nullptr, 8))), 0) << entry;
            }
            if (owner == "nobody" || owner == "nobody:root") {
                ASSERT_EQ(::lchown(path.c_str(), NOBODY, owner == "nobody" ? NOGROUP : 0), 0) << entry;
            }
        }
    }
    // "NAME MODE" with the mode in four octal digits, of an entry of the area or, with
    // "<outside>/" in front, of the outside directory; "NAME -" when it is not there.
    std::string modeLine(const std::string& name) const {
        struct stat st {};
        if (::lstat(placed(name).c_str(), &st) != 0) return name + " -";
        char mode[8];
        std::snprintf(mode, sizeof(mode), "%04o", static_cast<unsigned>(st.st_mode & 07777));
        return name + " " + mode;
    }
    // "NAME UID:GID", the link itself for a link.
    std::string ownerLine(const std::string& name) const {
        uid_t uid = 0;
        gid_t gid = 0;
        if (!ownerOf(placed(name), uid, gid)) return name + " -";
        return name + " " + std::to_string(uid) + ":" + std::to_string(gid);
    }
    std::string placed(const std::string& name) const {
        return name.rfind("<outside>/", 0) == 0 ? outside + name.substr(9) : area + "/" + name;
    }
    // The record's per-file and EXIT lines, sorted, each file's sequence as "*": the order of a
    // directory's entries is the file system's.
    std::vector<std::string> resultLines() const {
        std::vector<std::string> out;
        std::ifstream in(dir + "/run.out");
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream words(line);
            std::string status, reason, ca, sequence;
            words >> status >> reason >> ca >> sequence;
            if (ca == "CA") {
                line = status + " " + reason + " CA * " + line.substr(line.find(sequence) + sequence.size() + 1);
            }
            if (ca == "CA" || status == "EXIT") out.push_back(line);
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    // servedAsNobody: the serving process runs as nobody, from the case's directory. loginAs: the
    // serving process runs as root and the login takes on that system user.
    Outcome run(const std::vector<std::string>& options, const std::string& leading,
                const std::vector<std::string>& targets, const char* password = "s3cret",
                bool servedAsNobody = false, const char* loginAs = nullptr) {
        if (loginAs != nullptr) {
            // The user reaches the case's area through the test's directory.
            EXPECT_EQ(::chmod(tmp.path().c_str(), 0755), 0);
            std::ofstream(users, std::ios::trunc) << kiv_testing::testServerUserLine(area, loginAs);
        }
        if (servedAsNobody) {
            // Nobody reaches the case's files and writes its logs in the case's directory.
            EXPECT_EQ(::chmod(tmp.path().c_str(), 0755), 0);
            EXPECT_EQ(::lchown(dir.c_str(), NOBODY, NOGROUP), 0);
        }
        kiv_testing::TestServerProcess server("chattr", area, users, 1, keys.arguments(),
                                              servedAsNobody ? NOBODY : 0, servedAsNobody ? NOGROUP : 0,
                                              servedAsNobody ? dir : std::string());
        port = server.port();
        Outcome outcome = runProgram(path_, name_, dir, arguments(server.port(), options, leading, targets),
                                     {{"KIV_PASSWORD", password}});
        server.stop();
        return outcome;
    }
    Outcome runWithoutServer(const std::vector<std::string>& arguments) {
        return runProgram(path_, name_, dir, arguments);
    }
    std::string record() const { return kiv_testing::TempDir::read(dir + "/run.out"); }
    // The lines of the record that begin with prefix.
    std::vector<std::string> recordLines(const std::string& prefix) const {
        std::vector<std::string> out;
        const std::string text = record();
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            const std::string line = text.substr(start, end - start);
            if (line.rfind(prefix, 0) == 0) out.push_back(line);
            start = end + 1;
        }
        return out;
    }

    std::string dir, area, outside, users, config;
    kiv_testing::TestServerKeys keys;
    uint16_t port = 0;

private:
    const char* path_;
    const char* name_;
    int cases_ = 0;
};

}  // namespace kiv_testing::chattr_program
