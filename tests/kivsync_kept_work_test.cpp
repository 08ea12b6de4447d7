// What a run leaves for the next one must not pass for finished work: a file cut off by an
// interruption, deletions a limit held back, the run's own half-written record files, a record
// file two runs would share, and a damaged line of an earlier record. Each case runs the real
// programs (the test serving process for the remote ones, with a user's default settings) and
// checks the tree, the terminal and the exit status.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/log/luzo_output_log.h"
#include "testing/kivn_archive_settings.h"
#include "testing/temp_dir.h"
#include "testing/transfer/point/kivn_transfer_point_test_support.h"
#include "tests/kiv_test_server_process.h"
#include "tests/kivsync_run.h"
#include "transfer/kivdt_output.h"
#include "transfer/point/kivn_transfer_factory.h"
#include "transfer/point/kivn_transfer_listeners.h"

namespace {

namespace fs = std::filesystem;

using kiv_testing::Ended;
using kiv_testing::KivsyncProcess;
using kiv_testing::patterned;
using kiv_testing::waitUntilPartlyWritten;

std::string lastLine(const std::string& text) { return kiv_testing::lastLine(text); }

std::vector<std::string> names(const std::string& directory) {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(directory)) found.push_back(entry.path().filename().string());
    std::sort(found.begin(), found.end());
    return found;
}

const std::string DELETION_LIMIT_LINE =
    "kivsync error: the --max-delete limit stopped deletions (code 25) [protocol=2.4.0]";

class KivsyncKeptWork : public kiv_testing::TempDirTest {
protected:
    void SetUp() override {
        area = tmp.file("area");
        fs::create_directories(area);
        users = tmp.write("users", kiv_testing::testServerUserLine(area));
        keys = kiv_testing::makeTestServerKeys(tmp);
        config = tmp.write("kivsync.conf", kiv_testing::servedClientConfiguration(keys));
    }
    std::unique_ptr<kiv_testing::TestServerProcess> serveIfRemote(const std::vector<std::string>& arguments) {
        for (const auto& a : arguments) {
            if (a.rfind("REMOTE:", 0) == 0) {
                return std::make_unique<kiv_testing::TestServerProcess>("transfer", area, users, 1, keys.arguments());
            }
        }
        return nullptr;
    }
    // REMOTE: in an operand becomes the serving process's USER@127.0.0.1:PORT:.
    std::vector<std::string> resolve(std::vector<std::string> arguments,
                                     const kiv_testing::TestServerProcess* server) const {
        if (server == nullptr) return arguments;
        const std::string remote = "alice@127.0.0.1:" + std::to_string(server->port()) + ":";
        std::vector<std::string> result = {"--config-file=" + config};
        for (std::string& a : arguments) result.push_back(a.rfind("REMOTE:", 0) == 0 ? remote + a.substr(7) : a);
        return result;
    }
    Ended run(const std::vector<std::string>& arguments, const std::string& directory = "") {
        std::unique_ptr<kiv_testing::TestServerProcess> server = serveIfRemote(arguments);
        Ended ended =
            KivsyncProcess(directory.empty() ? tmp.path() : directory, resolve(arguments, server.get()), PASSWORD)
                .wait();
        if (server) server->wait();
        return ended;
    }

    const std::vector<std::pair<std::string, std::string>> PASSWORD = {{"KIV_PASSWORD", "s3cret"}};
    std::string area;
    std::string users;
    kiv_testing::TestServerKeys keys;
    std::string config;
};

// A -P copy interrupted in the middle keeps the part it received under the final name, modified at
// time 0: the rerun with -u, with the default size and time check and with --size-only all send
// the rest, and a rerun with -P resumes it; each ends with the whole file.
TEST_F(KivsyncKeptWork, AnInterruptedPartialCopyIsNeverTakenAsUpToDate) {
    const std::string big = patterned(6 << 20);
    tmp.write("src/big.bin", big);
    struct Case {
        const char* what;
        const char* destination;  // operand; "REMOTE:" for the serving process's area
        std::vector<std::string> rerun;
    };
    const std::vector<Case> cases = {
        {"local -au", "local-u/", {"-au"}},
        {"local default", "local-default/", {"-a"}},
        {"local --size-only", "local-size/", {"-a", "--size-only"}},
        {"local -aP resumes", "local-resume/", {"-aP"}},
        {"push -au", "REMOTE:push-u/", {"-au"}},
        {"push default", "REMOTE:push-default/", {"-a"}},
        {"push --size-only", "REMOTE:push-size/", {"-a", "--size-only"}},
        {"push -aP resumes", "REMOTE:push-resume/", {"-aP"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string operand = c.destination;
        const bool remote = operand.rfind("REMOTE:", 0) == 0;
        const std::string destination = remote ? area + "/" + operand.substr(7) : tmp.file(operand);
        {
            const std::vector<std::string> slow = {"-aP", "--bwlimit=1024", "src/", operand};
            std::unique_ptr<kiv_testing::TestServerProcess> server = serveIfRemote(slow);
            KivsyncProcess client(tmp.path(), resolve(slow, server.get()), PASSWORD);
            ASSERT_TRUE(waitUntilPartlyWritten(destination, "big.bin"));
            // A local copy is stopped as the user's Ctrl-C stops it (SIGTERM: a test run from a
            // background shell inherits SIGINT ignored); a push loses its client, and the serving
            // side keeps what it received.
            ::kill(client.pid(), remote ? SIGKILL : SIGTERM);
            const Ended interrupted = client.wait(60);
            EXPECT_NE(interrupted.status, 0) << interrupted.err;
            if (server) server->wait();
        }
        struct stat kept {};
        ASSERT_EQ(::stat((destination + "/big.bin").c_str(), &kept), 0) << "the part was not kept";
        EXPECT_LT(kept.st_size, static_cast<off_t>(big.size()));
        EXPECT_EQ(kept.st_mtim.tv_sec, 0);
        EXPECT_EQ(kept.st_mtim.tv_nsec, 0);

        std::vector<std::string> again = c.rerun;
        again.push_back("src/");
        again.push_back(operand);
        const Ended rerun = run(again);
        EXPECT_EQ(rerun.status, 0) << rerun.err;
        EXPECT_TRUE(kiv_testing::TempDir::read(destination + "/big.bin") == big) << "the file is not whole";
    }
}

// Ten extraneous entries and a limit of two: two go, the run says how many it left and exits 25
// as rsync does; the same whether this side or the serving side deletes.
TEST_F(KivsyncKeptWork, AReachedDeletionLimitIsSaidAndEndsWith25) {
    tmp.write("src/a", "a\n");
    struct Case {
        const char* what;
        std::string source;
        std::string destination;
        std::string tree;
    };
    const std::vector<Case> cases = {
        {"local", "src/", "local/", tmp.file("local")},
        {"push", "src/", "REMOTE:pushed/", area + "/pushed"},
        {"pull", "REMOTE:served/", "pulled/", tmp.file("pulled")},
    };
    tmp.write("area/served/a", "a\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int i = 0; i < 10; ++i) {
            const std::string file = c.tree + "/x" + std::to_string(i);
            tmp.write(fs::relative(file, tmp.path()).string(), "extraneous\n");
        }
        const Ended ended = run({"-a", "--delete", "--max-delete=2", c.source, c.destination});
        EXPECT_EQ(ended.status, 25) << ended.err;
        EXPECT_NE(ended.err.find("Deletions stopped due to --max-delete limit (8 skipped)\n"), std::string::npos)
            << ended.err;
        EXPECT_EQ(lastLine(ended.err), DELETION_LIMIT_LINE) << ended.err;
        EXPECT_EQ(names(c.tree).size(), 9U);
        EXPECT_EQ(kiv_testing::TempDir::read(c.tree + "/a"), "a\n");
    }
    // Without reaching it nothing is said.
    const Ended within = run({"-a", "--delete", "--max-delete=20", "src/", "local/"});
    EXPECT_EQ(within.status, 0) << within.err;
    EXPECT_EQ(within.err.find("Deletions stopped"), std::string::npos) << within.err;
    EXPECT_EQ(names(tmp.file("local")), std::vector<std::string> {"a"});
}

// Over a session a destination name that is not UTF-8 cannot be judged by --delete: it stays, is
// named as a failed entry and the run exits 23, pushed or pulled; the names it can judge go.
TEST_F(KivsyncKeptWork, ANameDeleteCannotJudgeIsNamedAndFailsTheRun) {
    tmp.write("src/a", "a\n");
    tmp.write("area/served/a", "a\n");
    struct Case {
        const char* what;
        std::string source;
        std::string destination;
        std::string tree;
    };
    const std::vector<Case> cases = {
        {"push", "src/", "REMOTE:pushed/", area + "/pushed"},
        {"pull", "REMOTE:served/", "pulled/", tmp.file("pulled")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string tree = fs::relative(c.tree, tmp.path()).string();
        tmp.write(tree + "/caf\xe9", "latin-1\n");
        tmp.write(tree + "/gone", "extraneous\n");
        const Ended ended = run({"-a", "--delete", c.source, c.destination});
        EXPECT_EQ(ended.status, 23) << ended.err;
        EXPECT_NE(ended.err.find("caf\\xe9"), std::string::npos) << ended.err;
        EXPECT_TRUE(fs::exists(c.tree + "/caf\xe9"));
        EXPECT_FALSE(fs::exists(c.tree + "/gone"));
        EXPECT_EQ(kiv_testing::TempDir::read(c.tree + "/a"), "a\n");
    }
}

// Run from inside the tree it copies, kivsync leaves out the record and diagnostic files it is
// writing, whatever they are called; other files of those names are copied as any file.
TEST_F(KivsyncKeptWork, TheRunsOwnRecordFilesAreNotCopied) {
    struct Case {
        const char* what;
        std::vector<std::string> options;
        std::vector<std::string> left;  // the run's own files in the source
        std::string destination;
        std::string tree;
    };
    const std::vector<Case> cases = {
        {"local, default names", {"-a"}, {".kiv.out"}, tmp.file("copy1") + "/", tmp.file("copy1")},
        {"local, other names", {"-a", "--kiv-out=record.txt", "--kiv-diag=diag.txt"}, {"record.txt", "diag.txt"},
         tmp.file("copy2") + "/", tmp.file("copy2")},
        {"push", {"-a", "--kiv-out=record.txt"}, {"record.txt"}, "REMOTE:copy3/", area + "/copy3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string source = tmp.file("home-" + std::to_string(&c - cases.data()));
        tmp.write(fs::relative(source, tmp.path()).string() + "/data.txt", "data\n");
        // An earlier run's record under another name is the user's file.
        tmp.write(fs::relative(source, tmp.path()).string() + "/old.kiv.out", "EXIT 0 REASON 0000\n");
        std::vector<std::string> arguments = c.options;
        arguments.push_back("./");
        arguments.push_back(c.destination);
        const Ended ended = run(arguments, source);
        EXPECT_EQ(ended.status, 0) << ended.err;
        for (const std::string& own : c.left) {
            EXPECT_TRUE(fs::exists(source + "/" + own)) << own;
            EXPECT_FALSE(fs::exists(c.tree + "/" + own)) << own << " was copied";
        }
        EXPECT_EQ(kiv_testing::TempDir::read(c.tree + "/data.txt"), "data\n");
        EXPECT_TRUE(fs::exists(c.tree + "/old.kiv.out"));
    }
}

// A second run in the directory of a running one is refused at start, naming the record file;
// the first run's record stays whole and ends with its exit line.
TEST_F(KivsyncKeptWork, ASecondRunInTheSameDirectoryIsRefused) {
    tmp.write("src/big.bin", patterned(3 << 20));
    KivsyncProcess first(tmp.path(), {"-a", "--bwlimit=1024", "src/", "first/"}, PASSWORD);
    ASSERT_TRUE(waitUntilPartlyWritten(tmp.file("first"), "big.bin"));
    const std::string second = tmp.file("second");
    fs::create_directories(second);
    // The second run's own outputs go elsewhere; its working directory is the first run's.
    const pid_t pid = [&] {
        const pid_t child = ::fork();
        if (child == 0) {
            const int err = ::open((second + "/stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int null = ::open("/dev/null", O_RDWR);
            if (err < 0 || null < 0 || ::dup2(null, 0) < 0 || ::dup2(null, 1) < 0 || ::dup2(err, 2) < 0 ||
                ::chdir(tmp.path().c_str()) != 0) {
                ::_exit(250);
            }
            ::setenv("HOME", tmp.path().c_str(), 1);
            ::execl(KIVSYNC_PROGRAM, "kivsync", "-a", "src/", "second/", static_cast<char*>(nullptr));
            ::_exit(251);
        }
        return child;
    }();
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::string refusal = kiv_testing::TempDir::read(second + "/stderr.txt");
    EXPECT_NE(refusal.find("kivsync: the output record file \".kiv.out\" is being written by another run"),
              std::string::npos)
        << refusal;
    EXPECT_FALSE(fs::exists(second + "/big.bin"));

    const Ended ended = first.wait();
    EXPECT_EQ(ended.status, 0) << ended.err;
    std::istringstream record(kiv_testing::TempDir::read(tmp.file(".kiv.out")));
    std::vector<std::string> lines;
    for (std::string line; std::getline(record, line);) lines.push_back(line);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "EXIT 0 REASON 0000");
    size_t records = 0;
    for (const std::string& line : lines) {
        if (std::unique_ptr<_kiv::driver::transfer::KivdtOutputRecord>(
                _kiv::driver::transfer::KivdtOutputRecord::createInstance(line, 1))) {
            ++records;
        }
    }
    EXPECT_GE(records, 2U) << "the record of big.bin and of its directory";
}

// A local copy resumes from an earlier record: a file whose line is "OK" is taken as done; a line
// holding a NUL, in its result word or after its path, is no record, and its file is sent again
// (read up to the NUL, the second passed for a record of the file).
class KivsyncKeptRecord : public kiv_testing::transfer_point::TransferPointTest {};

TEST_F(KivsyncKeptRecord, ARecordLineWithANulIsNotTakenAsDone) {
    const std::string source = tmp.file("src/tree");
    const std::string destination = tmp.file("dst");
    fs::create_directories(source);
    fs::create_directories(destination);
    tmp.write("src/tree/a", "a\n");
    tmp.write("src/tree/b", "b\n");
    tmp.write("src/tree/c", "c\n");
    _kiv::node::KivnInitiatorTransferProperties node;
    kiv_testing::transfer_point::fillAsTheLibraryDoes(node);
    node.addCharacterTransferEncoding("UTF8");
    node.addCryptMethod("PLAIN");
    node.setTransportTimeout(5);
    kiv_testing::kivnArchiveSettings(node);
    node.setDestination(destination);
    node.addSource(source);
    const auto copy = [&](const std::string& records, const std::string* resumeFrom) {
        std::unique_ptr<LUZOLogHandler, void (*)(LUZOLogHandler*)> log(
            LUZOLogHandlerCreate(records.c_str(), nullptr, 0, 1, 0, 0), &LUZOLogHandlerRelease);
        ASSERT_NE(log, nullptr);
        _kiv::node::KivnInitiatorTransferProperties properties = node;
        properties.setOutputLogHandler(log.get());
        std::unique_ptr<_kiv::driver::transfer::KivdtOutputParser> parser;
        std::unique_ptr<_kiv::node::KivnTransferHandlers> handlers;
        if (resumeFrom != nullptr) {
            properties.setResuming(true, *resumeFrom, false);
            parser.reset(_kiv::driver::transfer::KivdtOutputParser::createInstance(*resumeFrom, 1));
            handlers.reset(_kiv::node::KivnTransferHandlers::createInstance(nullptr, nullptr, nullptr, nullptr,
                                                                            parser.get(), nullptr, nullptr, nullptr));
        }
        std::unique_ptr<_kiv::node::KivnPoint> point(
            _kiv::node::KivnTransferFactory::build(properties, nullptr, handlers.release()));
        point->execute();
        EXPECT_EQ(point->getExitCode(), 0);
    };
    const std::string first = tmp.file("first.kiv.out");
    copy(first, nullptr);
    if (HasFatalFailure()) return;
    // The first run's lines of the files: a's result word damaged, c's line continued after a NUL.
    std::string resume;
    size_t kept = 0;
    std::istringstream lines(kiv_testing::TempDir::read(first));
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("OK ", 0) != 0 || line.size() < 2) continue;
        const std::string tail = line.substr(line.size() - 2);
        if (tail == "/a") {
            resume += std::string("OK\0junk", 7) + line.substr(2) + "\n";
        } else if (tail == "/b") {
            resume += line + "\n";
        } else if (tail == "/c") {
            resume += line + std::string("\0junk", 5) + "\n";
        } else {
            continue;
        }
        ++kept;
    }
    ASSERT_EQ(kept, 3U) << kiv_testing::TempDir::read(first);
    const std::string previous = tmp.write("previous.kiv.out", resume);
    for (const char* name : {"a", "b", "c"}) fs::remove(destination + "/tree/" + name);
    copy(tmp.file("second.kiv.out"), &previous);
    if (HasFatalFailure()) return;
    EXPECT_EQ(kiv_testing::TempDir::read(destination + "/tree/a"), "a\n") << "a was taken as done";
    EXPECT_EQ(kiv_testing::TempDir::read(destination + "/tree/c"), "c\n") << "c was taken as done";
    EXPECT_FALSE(fs::exists(destination + "/tree/b"))
        << "b was sent though its record said done\n--- resumed from:\n"
        << resume << "--- recorded:\n"
        << kiv_testing::TempDir::read(tmp.file("second.kiv.out"));
}

}  // namespace
