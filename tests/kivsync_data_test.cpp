// kivsync on trees that lose data when handled carelessly: names that are not UTF-8, paths too
// deep to walk, files that fail, a destination that fills up, and peers that die in the middle.
// Every case checks that nothing lands under a wrong name, that every failed file is named on the
// terminal, and that the exit status says so.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "testing/kiv_loopback_port.h"
#include "testing/temp_dir.h"
#include "tests/kiv_test_server_process.h"
#include "tests/kivsync_run.h"

namespace {

namespace fs = std::filesystem;

const std::string NOT_TRANSFERED =
    "kivsync error: some files/attrs were not transfered (see previous errors) (code 23) [protocol=2.4.0]";

using kiv_testing::contentsOf;
using kiv_testing::Ended;
using kiv_testing::isTemporaryOf;
using kiv_testing::KivsyncProcess;
using kiv_testing::patterned;
using kiv_testing::waitUntilPartlyWritten;

// Trees compared by name, and where a content differs by its name and sizes only: the files are
// too big to print.
testing::AssertionResult sameTree(const std::map<std::string, std::string>& found,
                                  const std::map<std::string, std::string>& expected) {
    std::string differences;
    for (const auto& [name, content] : found) {
        const auto other = expected.find(name);
        if (other == expected.end()) {
            differences += " unexpected " + name;
        } else if (other->second != content) {
            differences += " " + name + " has " + std::to_string(content.size()) + " bytes, not " +
                           std::to_string(other->second.size()) + " as expected";
        }
    }
    for (const auto& [name, content] : expected) {
        if (found.count(name) == 0) differences += " missing " + name;
    }
    if (differences.empty()) return testing::AssertionSuccess();
    return testing::AssertionFailure() << differences;
}

// Each expected line appears on the terminal.
void expectLines(const std::string& err, const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        EXPECT_NE(err.find(line + "\n"), std::string::npos) << line << "\n--- stderr:\n" << err;
    }
}

std::string lastLine(const std::string& text) {
    std::string trimmed = text;
    while (!trimmed.empty() && trimmed.back() == '\n') trimmed.pop_back();
    const size_t at = trimmed.rfind('\n');
    return at == std::string::npos ? trimmed : trimmed.substr(at + 1);
}

// Names of three kinds: UTF-8, bytes that are no UTF-8 at all, and a Latin-1 letter. Dropping the
// bytes that are not UTF-8 would make "a\xffb", "a\xfeb" and "ab" one file and "caf\xe9" "caf".
const std::vector<std::pair<std::string, std::string>> NAMES = {
    {"ab", "plain\n"},
    {"a\xff" "b", "ff\n"},
    {"a\xfe" "b", "fe\n"},
    {"caf\xc3\xa9", "utf-8\n"},
    {"caf\xe9", "latin-1\n"},
};
const std::vector<std::string> REFUSED_LINES = {
    "kivsync: Unknown character encoding \"a\\xffb\"",
    "kivsync: Unknown character encoding \"a\\xfeb\"",
    "kivsync: Unknown character encoding \"caf\\xe9\"",
};

class KivsyncData : public kiv_testing::TempDirTest {
protected:
    void SetUp() override {
        area = tmp.file("area");
        fs::create_directories(area);
        users = tmp.write("users", kiv_testing::testServerUserLine(area));
        keys = kiv_testing::makeTestServerKeys(tmp);
        config = tmp.write("kivsync.conf", kiv_testing::servedClientConfiguration(keys));
    }
    // A copy of src/ with the given option, locally into local/ and pushed into the area's pushed/.
    struct Route {
        const char* what;
        std::vector<std::string> arguments;
        std::string destination;
    };
    std::vector<Route> localAndPushed(const std::string& option) {
        fs::create_directories(area + "/pushed");
        return {{"local copy", {option, "src/", "local/"}, tmp.file("local")},
                {"push", {option, "src/", "REMOTE:pushed/"}, area + "/pushed"}};
    }
    // Operands starting "REMOTE:" name the test serving process's document area.
    Ended run(std::vector<std::string> arguments) {
        bool remote = false;
        for (const auto& a : arguments) remote = remote || a.rfind("REMOTE:", 0) == 0;
        if (!remote) {
            return KivsyncProcess(tmp.path(), arguments).wait();
        }
        kiv_testing::TestServerProcess server("transfer", area, users, 1, keys.arguments());
        Ended result = KivsyncProcess(tmp.path(), remoteArguments(arguments, server.port()), PASSWORD).wait();
        server.wait();
        return result;
    }
    // big.bin and small.txt in src/ and in the served directory; the source tree.
    std::map<std::string, std::string> writeBigSources(const std::string& big);
    // Runs slowly (paced) until the temporary file of big.bin in destination holds data, then
    // kills the client, or the serving side of a remote run, with SIGKILL and waits for both.
    void killInTheMiddle(const std::vector<std::string>& arguments, const std::string& destination,
                         bool killServer);
    std::vector<std::string> remoteArguments(std::vector<std::string> arguments, uint16_t port) const {
        const std::string remote = "alice@127.0.0.1:" + std::to_string(port) + ":";
        std::vector<std::string> result = {"--config-file=" + config};
        for (std::string& a : arguments) {
            result.push_back(a.rfind("REMOTE:", 0) == 0 ? remote + a.substr(7) : a);
        }
        return result;
    }
    void writeNames(const std::string& directory) {
        for (const auto& [name, content] : NAMES) tmp.write(directory + "/" + name, content);
    }

    const std::vector<std::pair<std::string, std::string>> PASSWORD = {{"KIV_PASSWORD", "s3cret"}};
    std::string area;
    std::string users;
    std::string config;
    kiv_testing::TestServerKeys keys;
};

// The local copy has both halves in this process and carries every name byte for byte; over a
// session the transfer encoding (UTF-8) cannot carry the names that are not UTF-8, so those are
// refused one by one, named on the terminal, and everything else arrives under its own name.
TEST_F(KivsyncData, NamesTravelUnchangedOrAreRefused) {
    writeNames("src");
    fs::create_directories(area + "/served");
    fs::create_directories(tmp.file("pulled"));
    for (const auto& [name, content] : NAMES) tmp.write("area/served/" + name, content);
    std::map<std::string, std::string> all;
    std::map<std::string, std::string> utf8;
    for (const auto& [name, content] : NAMES) {
        all[name] = content;
        if (name == "ab" || name == "caf\xc3\xa9") utf8[name] = content;
    }
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        std::string destination;
        int status;
        std::map<std::string, std::string> arrived;
    };
    const std::vector<Case> cases = {
        {"local copy", {"-a", "src/", "local/"}, tmp.file("local"), 0, all},
        {"push", {"-a", "src/", "REMOTE:pushed/"}, area + "/pushed", 23, utf8},
        {"pull", {"-a", "REMOTE:served/", "pulled/"}, tmp.file("pulled"), 23, utf8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Ended outcome = run(c.arguments);
        EXPECT_EQ(outcome.status, c.status) << outcome.err;
        EXPECT_EQ(contentsOf(c.destination), c.arrived);
        if (c.status == 0) {
            EXPECT_EQ(outcome.err, "");
        } else {
            expectLines(outcome.err, REFUSED_LINES);
            EXPECT_EQ(lastLine(outcome.err), NOT_TRANSFERED);
        }
    }
}

// A directory with files in the destination where the source has a file cannot be replaced
// without losing them: that file fails, named with its reason, and the rest arrives.
TEST_F(KivsyncData, AFailedFileIsNamedWithItsReason) {
    tmp.write("src/fine.txt", "fine\n");
    tmp.write("src/d", "a file now\n");
    tmp.write("dst/d/sub/keep", "keep\n");
    const Ended outcome = run({"-a", "src/", "dst/"});
    EXPECT_EQ(outcome.status, 23) << outcome.err;
    EXPECT_NE(outcome.err.find("kivsync: cannot delete non-empty directory \"d\""), std::string::npos)
        << outcome.err;
    EXPECT_EQ(kiv_testing::TempDir::read(tmp.file("dst/d/sub/keep")), "keep\n");
    EXPECT_EQ(lastLine(outcome.err), NOT_TRANSFERED);
    EXPECT_EQ(kiv_testing::TempDir::read(tmp.file("dst/fine.txt")), "fine\n");
}

// A destination that fills up: every file that did not arrive is named, and no file stands
// short under its final name.
TEST_F(KivsyncData, AFullDestinationNamesEveryFailedFile) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: it mounts a small tmpfs";
    const std::string small = tmp.file("small");
    fs::create_directories(small);
    if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=1m") != 0) {
        GTEST_SKIP() << "needs a small tmpfs: it cannot be mounted here";
    }
    struct Unmount {
        std::string path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{small};
    std::map<std::string, std::string> files;
    for (int i = 0; i < 8; ++i) {
        const std::string name = "f" + std::to_string(i) + ".bin";
        files[name] = std::string(300 * 1024, static_cast<char>('a' + i));
        tmp.write("src/" + name, files[name]);
    }
    const Ended outcome = run({"-a", "src/", small + "/"});
    EXPECT_EQ(outcome.status, 23) << outcome.err;
    const auto arrived = contentsOf(small);
    EXPECT_LT(arrived.size(), files.size());
    for (const auto& [name, content] : files) {
        SCOPED_TRACE(name);
        const auto found = arrived.find(name);
        if (found != arrived.end()) {
            EXPECT_EQ(found->second, content);  // never short under its final name
        } else {
            EXPECT_NE(outcome.err.find(" \"" + name + "\"\n"), std::string::npos) << outcome.err;
        }
    }
    EXPECT_EQ(lastLine(outcome.err), NOT_TRANSFERED);
}

// Bytes that never repeat at a chunk's distance (patterned() does, every MiB): a range copied
// from the wrong offset shows.
std::string unrepeating(size_t size, uint32_t seed) {
    std::string data(size, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        data[i] = static_cast<char>(x & 0xFF);
    }
    return data;
}

// Large files fill the destination up too, whether their data are copied inside the kernel (one
// file system) or go through the buffer because the kernel will not copy across file systems: a
// file cut short by the full disk never stands under its final name, and each missing one is named.
TEST_F(KivsyncData, AFullDestinationCutsNoLargeFileShortUnderItsName) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: it mounts a small tmpfs";
    const std::string small = tmp.file("small");
    fs::create_directories(small);
    if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=8m") != 0) {
        GTEST_SKIP() << "needs a small tmpfs: it cannot be mounted here";
    }
    struct Unmount {
        std::string path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{small};
    struct Case {
        const char* what;
        std::string source;
        std::string destination;
        int files;
    };
    // Files of 1.5 MiB: on the 8 MiB file system two of three fit beside their sources, five of seven alone.
    const std::vector<Case> cases = {
        {"one file system", small + "/src", small + "/dst", 3},
        {"across file systems", tmp.file("src"), small + "/dst", 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(small + "/src");
        fs::remove_all(small + "/dst");
        fs::remove_all(tmp.file("src"));
        std::map<std::string, std::string> files;
        for (int i = 0; i < c.files; ++i) {
            const std::string name = "f" + std::to_string(i) + ".bin";
            files[name] = unrepeating((3 << 19) + i, static_cast<uint32_t>(i));
            tmp.write(fs::relative(c.source, tmp.path()).string() + "/" + name, files[name]);
        }
        const Ended outcome = run({"-a", c.source + "/", c.destination + "/"});
        EXPECT_EQ(outcome.status, 23) << outcome.err;
        const auto arrived = contentsOf(c.destination);
        EXPECT_LT(arrived.size(), files.size());
        EXPECT_GT(arrived.size(), 0u);
        for (const auto& [name, content] : files) {
            SCOPED_TRACE(name);
            const auto found = arrived.find(name);
            if (found != arrived.end()) {
                EXPECT_TRUE(found->second == content) << "short under its final name";
            } else {
                EXPECT_NE(outcome.err.find(" \"" + name + "\"\n"), std::string::npos) << outcome.err;
            }
        }
        EXPECT_EQ(lastLine(outcome.err), NOT_TRANSFERED);
    }
}

// A local copy of large files gives the source's bytes and the same record with every option,
// whether the data move inside the kernel (plain) or through this process (options that pace,
// digest, punch holes or write over the old file need the bytes): a destination with other
// content under the names, and files of odd sizes and one that is a multiple of the chunk size.
TEST_F(KivsyncData, ALargeLocalFileArrivesWholeWithEveryOption) {
    std::string holes = unrepeating(5 << 20, 1);
    std::fill(holes.begin() + (1 << 20), holes.begin() + (3 << 20), '\0');
    ::chmod(tmp.write("src/holes.bin", holes).c_str(), 0750);
    tmp.write("src/exact.bin", unrepeating(4 << 20, 2));
    tmp.write("src/odd.bin", unrepeating((3 << 20) + 7, 3));
    tmp.write("src/small.txt", "small\n");
    const std::map<std::string, std::string> source = contentsOf(tmp.file("src"));
    struct Case {
        const char* what;
        std::vector<std::string> options;
        bool oldContent;
    };
    const std::vector<Case> cases = {
        {"plain", {}, false},
        {"over other content", {}, true},
        {"bandwidth limit", {"--bwlimit=1000000000"}, false},
        {"in place over other content", {"--inplace"}, true},
        {"sparse", {"-S"}, false},
        {"checksum", {"-c"}, true},
        {"compress", {"-z"}, false},
        {"partial", {"--partial"}, false},
    };
    std::vector<std::string> reference[2];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(tmp.file("dst"));
        fs::create_directories(tmp.file("dst"));
        if (c.oldContent) {
            tmp.write("dst/holes.bin", patterned(7 << 20).substr(3));
            tmp.write("dst/exact.bin", "other\n");
        }
        std::vector<std::string> arguments = {"-a"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        arguments.insert(arguments.end(), {"src/", "dst/"});
        const Ended outcome = run(arguments);
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_TRUE(sameTree(contentsOf(tmp.file("dst")), source));
        struct stat status {};
        ASSERT_EQ(::stat(tmp.file("dst/holes.bin").c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, 0750u);
        // Files that complete close together may be recorded in either order.
        std::vector<std::string> lines;
        std::istringstream text(kiv_testing::TempDir::read(tmp.file(".kiv.out")));
        for (std::string line; std::getline(text, line);) lines.push_back(line);
        std::sort(lines.begin(), lines.end());
        std::vector<std::string>& expected = reference[c.oldContent ? 1 : 0];
        ASSERT_GT(lines.size(), 4u);
        if (expected.empty()) {
            expected = lines;
        } else {
            EXPECT_EQ(lines, expected);
        }
    }
}

// What the user sees of a tree: every name that is not one of the run's temporary files.
std::map<std::string, std::string> visibleContentsOf(const std::string& root) {
    std::map<std::string, std::string> tree = contentsOf(root);
    for (auto it = tree.begin(); it != tree.end();) {
        const std::string name = fs::path(it->first).filename().string();
        it = isTemporaryOf(name, "big.bin") ? tree.erase(it) : std::next(it);
    }
    return tree;
}

// The serving side dies in the middle of a push and of a pull: the client ends at once with the
// status of an I/O failure instead of waiting out its transport time-out, no file stands short
// under its final name, and a second run completes the tree.
TEST_F(KivsyncData, APeerThatDiesEndsTheRunAtOnce) {
    const std::string big = patterned(6 << 20);
    const std::map<std::string, std::string> source = writeBigSources(big);
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        std::string destination;
    };
    const std::vector<Case> cases = {
        {"push", {"-a", "src/", "REMOTE:pushed/"}, area + "/pushed"},
        {"pull", {"-a", "REMOTE:served/", "pulled/"}, tmp.file("pulled")},
    };
    fs::create_directories(tmp.file("pulled"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            kiv_testing::TestServerProcess server("transfer", area, users, 1, keys.arguments());
            std::vector<std::string> slow = {"--bwlimit=1024"};
            slow.insert(slow.end(), c.arguments.begin(), c.arguments.end());
            KivsyncProcess client(tmp.path(), remoteArguments(slow, server.port()), PASSWORD);
            ASSERT_TRUE(waitUntilPartlyWritten(c.destination, "big.bin"));
            ::kill(server.pid(), SIGKILL);
            server.wait();
            // Far below the default transport time-out of 180 seconds.
            const Ended outcome = client.wait(30);
            EXPECT_EQ(outcome.status, 10) << outcome.err;
            const auto left = visibleContentsOf(c.destination);
            const auto found = left.find("big.bin");
            if (found != left.end()) {
                EXPECT_EQ(found->second, big);
            }
        }
        const Ended again = run(c.arguments);
        EXPECT_EQ(again.status, 0) << again.err;
        EXPECT_EQ(visibleContentsOf(c.destination), source);
    }
}

std::map<std::string, std::string> KivsyncData::writeBigSources(const std::string& big) {
    for (const std::string directory : {"src", "area/served"}) {
        tmp.write(directory + "/big.bin", big);
        tmp.write(directory + "/small.txt", "small\n");
    }
    return contentsOf(tmp.file("src"));
}

void KivsyncData::killInTheMiddle(const std::vector<std::string>& arguments, const std::string& destination,
                                  bool killServer) {
    bool remote = false;
    for (const auto& a : arguments) remote = remote || a.rfind("REMOTE:", 0) == 0;
    std::vector<std::string> slow = {"--bwlimit=1024"};
    slow.insert(slow.end(), arguments.begin(), arguments.end());
    std::unique_ptr<kiv_testing::TestServerProcess> server;
    std::unique_ptr<KivsyncProcess> client;
    if (remote) {
        server = std::make_unique<kiv_testing::TestServerProcess>("transfer", area, users, 1, keys.arguments());
        client = std::make_unique<KivsyncProcess>(tmp.path(), remoteArguments(slow, server->port()), PASSWORD);
    } else {
        client = std::make_unique<KivsyncProcess>(tmp.path(), slow);
    }
    ASSERT_TRUE(waitUntilPartlyWritten(destination, "big.bin"));
    ::kill(killServer ? server->pid() : client->pid(), SIGKILL);
    client->wait(30);
    if (server) server->wait();
}

// A run killed in the middle of a file leaves its temporary file behind; the rerun removes it
// (nothing but the killed run's own temporary file) and gives the source tree. A local copy and a
// pull are killed on the client, a push on the serving side.
TEST_F(KivsyncData, TheRerunRemovesTheTemporaryFileOfAKilledRun) {
    const std::string big = patterned(6 << 20);
    const std::map<std::string, std::string> source = writeBigSources(big);
    // The user's own files of names close to the temporary pattern stay.
    const std::map<std::string, std::string> planted = {
        {".big.bin.keep", "four characters\n"},
        {"big.bin.aBcDeF", "not hidden\n"},
        {".other.txt.aBcDeF", "another name's\n"}};
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        std::string destination;
        bool killServer;
    };
    const std::vector<Case> cases = {
        {"local copy", {"-a", "src/", "local/"}, tmp.file("local"), false},
        {"push", {"-a", "src/", "REMOTE:pushed/"}, area + "/pushed", true},
        {"pull", {"-a", "REMOTE:served/", "pulled/"}, tmp.file("pulled"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::map<std::string, std::string> expected = source;
        for (const auto& [name, content] : planted) {
            tmp.write(fs::relative(c.destination, tmp.path()).string() + "/" + name, content);
            expected[name] = content;
        }
        killInTheMiddle(c.arguments, c.destination, c.killServer);
        if (HasFatalFailure()) return;
        ASSERT_FALSE(sameTree(contentsOf(c.destination), visibleContentsOf(c.destination)))
            << "no temporary file was left";
        const Ended again = run(c.arguments);
        EXPECT_EQ(again.status, 0) << again.err;
        EXPECT_TRUE(sameTree(contentsOf(c.destination), expected));
    }
}

// The number in a statistics line such as "Total bytes sent: 3,904,380"; -1 without the line.
long long statistic(const std::string& out, const std::string& label) {
    const size_t at = out.find(label + ": ");
    if (at == std::string::npos) return -1;
    std::string digits;
    for (size_t i = at + label.size() + 2; i < out.size() && out[i] != '\n'; ++i) {
        if (out[i] >= '0' && out[i] <= '9') digits += out[i];
    }
    return digits.empty() ? -1 : std::stoll(digits);
}

// With --partial the data of an interrupted file is kept and the next run goes on from it
// instead of sending the file again: a push whose client is killed (the serving side keeps the
// partial file under the file's name) and a local copy and a pull killed outright (the next run
// takes the killed run's temporary file as that partial file).
TEST_F(KivsyncData, WithPartialTheNextRunSendsOnlyTheRest) {
    const size_t size = 6 << 20;
    const std::string big = patterned(size);
    ::chmod(tmp.write("src/big.bin", big).c_str(), 0755);
    ::chmod(tmp.write("area/served/big.bin", big).c_str(), 0755);
    const std::map<std::string, std::string> source = contentsOf(tmp.file("src"));
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        std::string destination;
        const char* counted;
    };
    const std::vector<Case> cases = {
        {"push", {"-a", "--partial", "src/", "REMOTE:pushed/"}, area + "/pushed", "Total bytes sent"},
        {"local copy", {"-a", "--partial", "src/", "local/"}, tmp.file("local"), "Total bytes sent"},
        // Without -p a new file takes the source's mode, not the mode of the partial data.
        {"local copy without -p", {"-rt", "--partial", "src/", "plain/"}, tmp.file("plain"), "Total bytes sent"},
        {"pull", {"-a", "--partial", "REMOTE:served/", "pulled/"}, tmp.file("pulled"), "Total bytes received"},
    };
    fs::create_directories(tmp.file("pulled"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        killInTheMiddle(c.arguments, c.destination, false);
        if (HasFatalFailure()) return;
        std::vector<std::string> counting = {"--stats"};
        counting.insert(counting.end(), c.arguments.begin(), c.arguments.end());
        const Ended again = run(counting);
        EXPECT_EQ(again.status, 0) << again.err;
        EXPECT_TRUE(sameTree(contentsOf(c.destination), source));
        struct stat status {};
        ASSERT_EQ(::stat((c.destination + "/big.bin").c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, 0755u);
        const long long counted = statistic(kiv_testing::TempDir::read(tmp.file("stdout.txt")), c.counted);
        EXPECT_GT(counted, 0);
        // The whole file again would be its size and the messages around it.
        EXPECT_LT(counted, static_cast<long long>(size)) << "the kept part was sent again";
    }
}

// A refused connection names the host, the port and the cause once; the closing line does not
// repeat it with a cause of its own.
TEST_F(KivsyncData, ARefusedConnectionIsNamedOnce) {
    tmp.write("src/a.txt", "a\n");
    const kiv_testing::RefusingLoopbackPort refusing;
    const uint16_t port = refusing.port();
    ASSERT_NE(port, 0);
    const Ended outcome =
        KivsyncProcess(tmp.path(), {"--config-file=" + config, "-a", "src/", "127.0.0.1:" + std::to_string(port) + ":dst/"},
                       PASSWORD)
            .wait();
    EXPECT_EQ(outcome.status, 10) << outcome.err;
    EXPECT_EQ(outcome.err, "kivsync: connect to host 127.0.0.1 port " + std::to_string(port) +
                               ": Connection refused\n"
                               "kivsync: connection unexpectedly closed (0 bytes received so far) [sender]\n"
                               "kivsync error: error in socket IO (code 10) [protocol=2.4.0]\n");
}

// A name may hold a line break: the file arrives under it, but the record and the -v line show
// the name on one line, so that no name can add a record of its own to either.
TEST_F(KivsyncData, ANameWithALineBreakStaysOnOneLineOfTheRecordAndTheTerminal) {
    const std::string forged = "OK 0000 FT 00000099 passwd";
    const std::string name = "x\n" + forged;
    tmp.write("src/" + name, "x\n");
    tmp.write("src/fine", "fine\n");
    for (const Route& c : localAndPushed("-av")) {
        SCOPED_TRACE(c.what);
        const Ended outcome = run(c.arguments);
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(contentsOf(c.destination), (std::map<std::string, std::string>{{name, "x\n"}, {"fine", "fine\n"}}));
        const std::string out = kiv_testing::TempDir::read(tmp.file("stdout.txt"));
        EXPECT_NE(out.find("x\\x0a" + forged + "\n"), std::string::npos) << out;
        const std::string record = kiv_testing::TempDir::read(tmp.file(".kiv.out"));
        for (const std::string& text : {out, record}) {
            EXPECT_EQ(("\n" + text).find("\n" + forged), std::string::npos) << text;
        }
        EXPECT_NE(record.find("/src/x?" + forged + "\n"), std::string::npos) << record;
    }
}

// A tree of small files has many times more entries than either half holds at once: every
// file still arrives whole, and each has its record line, whether the halves run in this
// process or on both ends of a session.
TEST_F(KivsyncData, ATreeOfManyMoreEntriesThanAreHeldAtOnceArrivesWhole) {
    const std::vector<size_t> sizes = {0, 1, 100, 4095, 4096, 4097, 20000};
    std::map<std::string, std::string> tree;
    for (int d = 0; d < 16; ++d) {
        for (int f = 0; f < 100; ++f) {
            const std::string name = "d" + std::to_string(d) + "/f" + std::to_string(f);
            std::string content = patterned(sizes[(d * 100 + f) % sizes.size()]);
            if (!content.empty()) content[0] = static_cast<char>(d * 100 + f);
            tmp.write("src/" + name, content);
            tree[name] = std::move(content);
        }
        tree["d" + std::to_string(d) + "/"] = "";
    }
    for (const Route& c : localAndPushed("-a")) {
        SCOPED_TRACE(c.what);
        const Ended outcome = run(c.arguments);
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(outcome.err, "");
        EXPECT_TRUE(sameTree(contentsOf(c.destination), tree));
        const std::string record = kiv_testing::TempDir::read(tmp.file(".kiv.out"));
        size_t missing = 0;
        for (const auto& [name, content] : tree) {
            const std::string path = name.back() == '/' ? name.substr(0, name.size() - 1) : name;
            if (record.find("/src/" + path + "\n") == std::string::npos) ++missing;
        }
        EXPECT_EQ(missing, 0u) << record.substr(0, 2000);
    }
}

}  // namespace
