// kivsync against the test serving process while another user of the document area swaps a
// directory the client names for a link to a folder outside the area, over and over: whatever
// the swap catches, nothing outside the area is written by a push or delivered by a pull.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "testing/kiv_entry_look.h"
#include "testing/kiv_name_exchanger.h"
#include "testing/temp_dir.h"
#include "tests/kiv_test_server_process.h"

namespace {

namespace fs = std::filesystem;
using kiv_testing::exchangeNames;
using kiv_testing::NameExchanger;

constexpr int ROUNDS = 8;
// A push that meets the link while it is negotiated is refused, and a pull that meets it delivers
// nothing, so a run of either may all miss by chance: more rounds follow, up to this many, until
// one has landed inside.
constexpr int MAXIMUM_ROUNDS = 48;
constexpr int FILES = 24;
constexpr int SWAP_PAUSE_US = 2000;

// kivsync in dir with HOME there, its output thrown away or written to the file output names;
// the exit status, -1 when it did not exit.
int runKivsync(const std::string& dir, const std::vector<std::string>& arguments, const std::string& output = "") {
    std::vector<std::string> words = {"kivsync"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    std::string home = "HOME=" + dir;
    std::string password = "KIV_PASSWORD=s3cret";
    char* environment[] = {home.data(), password.data(), nullptr};
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int quiet = ::open("/dev/null", O_RDWR);
        const int said = output.empty() ? quiet : ::open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (quiet < 0 || said < 0 || ::chdir(dir.c_str()) != 0) {
            ::_exit(250);
        }
        ::dup2(quiet, 0);
        ::dup2(said, 1);
        ::dup2(said, 2);
        ::execve(KIVSYNC_PROGRAM, argv.data(), environment);
        ::_exit(252);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

// The area holds A/race, a directory, and A/swap, a link to the folder outside; the racer
// exchanges the two names, so a client naming A/race meets either.
class AreaRace : public kiv_testing::TempDirTest {
protected:
    void SetUp() override {
        area = tmp.file("area");
        outside = tmp.file("outside");
        fs::create_directories(area + "/A/race");
        fs::create_directories(outside);
        fs::create_symlink(outside, area + "/A/swap");
        users = tmp.write("users", kiv_testing::testServerUserLine(area));
        keys = kiv_testing::makeTestServerKeys(tmp);
        config = tmp.write("kivsync.conf", kiv_testing::servedClientConfiguration(keys));
        if (!exchangeNames(area + "/A/race", area + "/A/swap")) {
            GTEST_SKIP() << "the system cannot exchange two names";
        }
        exchangeNames(area + "/A/race", area + "/A/swap");
    }

    // One served run; REMOTE: in an operand becomes the server's USER@127.0.0.1:PORT:. output, when
    // given, is the file the client's messages are added to.
    int run(std::vector<std::string> operands, const std::string& output = "") {
        kiv_testing::TestServerProcess server("transfer", area, users, 1, keys.arguments());
        const std::string remote = "alice@127.0.0.1:" + std::to_string(server.port()) + ":";
        std::vector<std::string> arguments = {"--config-file=" + config};
        for (std::string& operand : operands) {
            if (operand.rfind("REMOTE:", 0) == 0) {
                operand = remote + operand.substr(7);
            }
            arguments.push_back(operand);
        }
        const int status = runKivsync(tmp.path(), arguments, output);
        server.wait();
        return status;
    }

    // A directory the race left missing counts as empty: what matters is what lies outside.
    static size_t countEntries(const std::string& directory) {
        size_t count = 0;
        std::error_code error;
        for (auto it = fs::recursive_directory_iterator(directory, error); !error && it != fs::recursive_directory_iterator();
             it.increment(error)) {
            ++count;
        }
        return count;
    }

    // Whether a pushed file stands in the area's own directory; the racer may have it swapped
    // out for the link just now, which reads as not yet.
    bool landedInside() const {
        std::error_code error;
        if (fs::is_symlink(area + "/A/race", error)) {
            return false;
        }
        const auto it = fs::directory_iterator(area + "/A/race", error);
        return !error && it != fs::directory_iterator();
    }

    std::string area;
    std::string outside;
    std::string users;
    std::string config;
    kiv_testing::TestServerKeys keys;
};

TEST_F(AreaRace, APushWritesNothingOutsideTheArea) {
    size_t inside = 0;
    long swaps = 0;
    int raced = 0;
    int rounds = 0;
    {
        NameExchanger racer(area + "/A/race", area + "/A/swap", SWAP_PAUSE_US);
        for (int round = 0; round < MAXIMUM_ROUNDS && (round < ROUNDS || !landedInside()); ++round) {
            ++rounds;
            const std::string source = "src" + std::to_string(round);
            for (int i = 0; i < FILES; ++i) {
                tmp.write(source + "/pushed-" + std::to_string(round) + "-" + std::to_string(i), "pushed\n");
            }
            const long before = racer.swaps();
            run({"-a", source + "/", "REMOTE:A/race/"});
            if (racer.swaps() > before) ++raced;
        }
        racer.stop();
        swaps = racer.swaps();
    }
    inside = countEntries(area + "/A/race");
    std::printf("pushes: %d, swaps: %ld, files inside: %zu, entries outside: %zu\n", rounds, swaps, inside,
                countEntries(outside));
    // The racer swapped while pushes ran, and some pushed files still landed inside: the race was
    // met, not missed. On a loaded machine a short push can end before the racer is given the
    // processor again, so not every round need have met it.
    EXPECT_GT(swaps, rounds);
    EXPECT_GT(raced, 0);
    EXPECT_GT(inside, 0u);
    EXPECT_EQ(countEntries(outside), 0u);
    // Once the racer is gone, a push lands where it was sent.
    tmp.write("calm/pushed-calm", "pushed\n");
    EXPECT_EQ(run({"-a", "calm/", "REMOTE:A/race/"}), 0);
    EXPECT_EQ(kiv_testing::TempDir::read(area + "/A/race/pushed-calm"), "pushed\n");
}

TEST_F(AreaRace, APullDeliversNothingFromOutsideTheArea) {
    for (int i = 0; i < FILES; ++i) {
        // Names met on both sides too: a name listed inside and read through the swap.
        tmp.write("area/A/race/inside-" + std::to_string(i), "inside\n");
        tmp.write("outside/inside-" + std::to_string(i), "outside\n");
        tmp.write("outside/secret-" + std::to_string(i), "outside\n");
        // Listed through the swap, a directory's name alone is made at the client.
        tmp.write("outside/secretdir-" + std::to_string(i) + "/inner", "outside\n");
    }
    long swaps = 0;
    int raced = 0;
    int rounds = 0;
    bool deliveredAny = false;
    {
        NameExchanger racer(area + "/A/race", area + "/A/swap", SWAP_PAUSE_US);
        // As the pushes: more rounds while none has delivered yet.
        for (int round = 0; round < MAXIMUM_ROUNDS && (round < ROUNDS || !deliveredAny); ++round) {
            ++rounds;
            const std::string back = tmp.file("back" + std::to_string(round));
            fs::create_directories(back);
            const long before = racer.swaps();
            run({"-a", "REMOTE:A/race/", "back" + std::to_string(round) + "/"});
            if (racer.swaps() > before) ++raced;
            for (const auto& entry : fs::recursive_directory_iterator(back)) {
                deliveredAny = deliveredAny || entry.is_regular_file();
            }
        }
        racer.stop();
        swaps = racer.swaps();
    }
    size_t delivered = 0;
    size_t leaked = 0;
    for (int round = 0; round < rounds; ++round) {
        for (const auto& entry : fs::recursive_directory_iterator(tmp.file("back" + std::to_string(round)))) {
            // A name of outside is a leak whatever came with it.
            const bool secret = entry.path().filename().string().rfind("secret", 0) == 0;
            if (!entry.is_regular_file()) {
                leaked += secret ? 1 : 0;
                continue;
            }
            ++delivered;
            if (secret || kiv_testing::TempDir::read(entry.path().string()) == "outside\n") {
                ++leaked;
            }
        }
    }
    std::printf("pulls: %d, swaps: %ld, files delivered: %zu, from outside: %zu\n", rounds, swaps, delivered,
                leaked);
    // The racer swapped while pulls ran (not always while each one did, on a loaded machine), and
    // some pulls still delivered the area's files.
    EXPECT_GT(swaps, rounds);
    EXPECT_GT(raced, 0);
    EXPECT_GT(delivered, 0u);
    EXPECT_EQ(leaked, 0u);
    // Once the racer is gone, a pull delivers the area's files.
    fs::create_directories(tmp.file("calm"));
    EXPECT_EQ(run({"-a", "REMOTE:A/race/", "calm/"}), 0);
    EXPECT_EQ(kiv_testing::TempDir::read(tmp.file("calm/inside-0")), "inside\n");
}

// Runs whose walk lists race/ while the racer swaps it for the link: a pull of the folder that
// holds it (the sending side lists race/ as a directory of A/ and enters it later) and pushes
// whose deletion walk lists it on the serving side. No name of what lies outside reaches the
// client, in what it makes or in what it says.
TEST_F(AreaRace, NoWalkListsOutsideThroughASwappedDirectory) {
    constexpr int LISTING_ROUNDS = 24;
    for (int i = 0; i < FILES; ++i) {
        tmp.write("area/A/race/inside-" + std::to_string(i), "inside\n");
        tmp.write("src/inside-" + std::to_string(i), "inside\n");
        tmp.write("outside/secret-" + std::to_string(i), "outside\n");
    }
    const struct {
        const char* name;
        std::vector<std::string> operands;
    } walks[] = {
        {"a pull", {"-a", "REMOTE:A/", "listed/"}},
        {"a push deleting", {"-a", "--delete", "src/", "REMOTE:A/race/"}},
        {"a push deleting before", {"-a", "--delete-before", "src/", "REMOTE:A/race/"}},
    };
    for (const auto& walk : walks) {
        SCOPED_TRACE(walk.name);
        std::vector<std::string> leaked;
        long swaps = 0;
        const std::string said = tmp.file("said");
        {
            NameExchanger racer(area + "/A/race", area + "/A/swap", 500);
            for (int round = 0; round < LISTING_ROUNDS; ++round) {
                fs::create_directories(tmp.file("listed"));
                run(walk.operands, said);
                std::error_code error;
                for (auto it = fs::recursive_directory_iterator(tmp.file("listed"), error);
                     !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
                    if (it->path().filename().string().rfind("secret", 0) == 0) {
                        leaked.push_back(it->path().string().substr(tmp.path().size()));
                    }
                }
                fs::remove_all(tmp.file("listed"));
            }
            racer.stop();
            swaps = racer.swaps();
        }
        // A name refused when it was read, or asked about to be deleted, was still named.
        std::error_code error;
        std::string lines = fs::exists(said, error) ? kiv_testing::TempDir::read(said) : "";
        if (fs::exists(tmp.file(".kiv.out"), error)) {
            lines += kiv_testing::TempDir::read(tmp.file(".kiv.out"));
        }
        for (size_t at = lines.find("secret"); at != std::string::npos; at = lines.find("secret", at + 1)) {
            const size_t begin = lines.rfind('\n', at) == std::string::npos ? 0 : lines.rfind('\n', at) + 1;
            leaked.push_back(lines.substr(begin, lines.find('\n', at) - begin));
        }
        // A directory gone while it was listed is no fault of the engine's.
        const size_t unexplained = lines.find("Unexplained internal failure");
        if (unexplained != std::string::npos) {
            const size_t begin = lines.rfind('\n', unexplained) == std::string::npos ? 0 : lines.rfind('\n', unexplained) + 1;
            ADD_FAILURE() << "said: " << lines.substr(begin, lines.find('\n', unexplained) - begin);
        }
        fs::remove(said, error);
        fs::remove(tmp.file(".kiv.out"), error);
        std::printf("%s: %d runs, swaps: %ld, outside names: %zu\n", walk.name, LISTING_ROUNDS, swaps, leaked.size());
        EXPECT_GT(swaps, LISTING_ROUNDS);
        EXPECT_EQ(leaked, std::vector<std::string>());
        EXPECT_TRUE(fs::exists(outside + "/secret-0"));
    }
    // Once the racer is gone, the area's names arrive.
    EXPECT_EQ(run({"-a", "REMOTE:A/", "calm/"}), 0);
    EXPECT_EQ(kiv_testing::TempDir::read(tmp.file("calm/race/inside-0")), "inside\n");
}

// What a test compares of each entry below a directory (and of the directory itself), by its
// name there.
using Look = kiv_testing::EntryLook;

std::map<std::string, Look> looksBelow(const std::string& directory) {
    std::map<std::string, Look> looks;
    const auto look = [&looks, &directory](const std::string& path) {
        struct stat status {};
        if (::lstat(path.c_str(), &status) == 0) {
            looks[path.substr(directory.size())] = Look::of(status);
        }
    };
    look(directory);
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(directory, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        look(it->path().string());
    }
    return looks;
}

// The names whose looks differ between before and now, or that only one of them has.
std::vector<std::string> changedNames(const std::map<std::string, Look>& before,
                                      const std::map<std::string, Look>& now) {
    std::vector<std::string> changed;
    for (const auto& [name, look] : before) {
        const auto found = now.find(name);
        if (found == now.end() || !(found->second == look)) {
            changed.push_back(name.empty() ? "." : name);
        }
    }
    for (const auto& [name, look] : now) {
        if (before.count(name) == 0) {
            changed.push_back(name);
        }
    }
    return changed;
}

// A tree of FILES files in race/ and race/sub/, every file the same bytes and time in source and
// destination, so that only mode, owner and the directories' times differ: each run keeps the
// files and applies the source's attributes to them and to both directories.
void makeAttributeTree(kiv_testing::TempDir& tmp, const std::string& base, bool source) {
    const std::string top = tmp.file(base);
    fs::create_directories(top + "/race/sub");
    for (int i = 0; i < FILES; ++i) {
        for (const std::string& directory : {top + "/race/", top + "/race/sub/"}) {
            const std::string path = directory + "f" + std::to_string(i);
            tmp.write(path.substr(tmp.path().size() + 1), "same\n");
            ::chmod(path.c_str(), source ? 0600 : 0644);
            if (source && ::geteuid() == 0) {
                ::chown(path.c_str(), 65534, 65534);
            }
            const struct timespec times[2] = {{1500000000, 0}, {1500000000, 0}};
            ::utimensat(AT_FDCWD, path.c_str(), times, 0);
        }
    }
    for (const std::string& directory : {top + "/race/sub", top + "/race", top}) {
        ::chmod(directory.c_str(), source ? 0705 : 0755);
        if (source && ::geteuid() == 0) {
            ::chown(directory.c_str(), 65534, 65534);
        }
        const struct timespec times[2] = {{source ? 1000000000 : 1600000000, 0}, {source ? 1000000000 : 1600000000, 0}};
        ::utimensat(AT_FDCWD, directory.c_str(), times, 0);
    }
}

// The receiving side of a push (the serving process) and of a pull (the client) keeps and
// applies attributes while race/ is swapped for a link to a folder outside: nothing outside
// takes the source's mode, owner or times, under -a and under each of -p, -o and -t alone.
TEST_F(AreaRace, AttributesAreAppliedToNothingOutside) {
    const struct {
        const char* name;
        std::vector<std::string> options;
    } modes[] = {
        {"-a", {"-a"}},
        {"-p", {"-r", "-p"}},
        {"-o", {"-r", "-o"}},
        {"-t", {"-r", "-t"}},
    };
    constexpr int ATTRIBUTE_ROUNDS = 6;
    // Outside the destination of the pulls, a folder of the same shape; the local racer swaps
    // the destination's race/ with a link to it.
    const std::string pulled = tmp.file("pulled");
    const std::string outsidePulled = tmp.file("outside-pulled");
    fs::create_directories(pulled);
    makeAttributeTree(tmp, "outside-pulled", false);
    fs::rename(outsidePulled + "/race", outsidePulled + "/here");
    fs::create_symlink(outsidePulled + "/here", pulled + "/swap");
    // Outside the area: the same files as race/ holds, so a swap shows at once in their looks.
    makeAttributeTree(tmp, "outside-pushed", false);
    fs::remove_all(outside);
    fs::rename(tmp.file("outside-pushed/race"), outside);
    const std::map<std::string, Look> outsideBefore = looksBelow(outside);
    const std::map<std::string, Look> outsidePulledBefore = looksBelow(outsidePulled);
    makeAttributeTree(tmp, "src", true);
    // The source of the pulls, in the area.
    makeAttributeTree(tmp, "area/P", true);
    int runs = 0;
    long swaps = 0;
    // One run of the mode while the racer swaps base's race/ with its link.
    const auto racedRun = [&](const std::vector<std::string>& options, const std::string& base, const std::string& from,
                              const std::string& to) {
        NameExchanger racer(base + "/race", base + "/swap", 500);
        std::vector<std::string> operands = options;
        operands.push_back(from);
        operands.push_back(to);
        run(operands);
        racer.stop();
        swaps += racer.swaps();
    };
    for (const auto& mode : modes) {
        SCOPED_TRACE(mode.name);
        for (int round = 0; round < ATTRIBUTE_ROUNDS; ++round) {
            // A push into the area: the serving side applies them.
            makeAttributeTree(tmp, "area/A", false);
            racedRun(mode.options, area + "/A", "src/", "REMOTE:A/");
            // A pull out of it: the client applies them.
            makeAttributeTree(tmp, "pulled", false);
            racedRun(mode.options, pulled, "REMOTE:P/", "pulled/");
            runs += 2;
        }
    }
    std::printf("runs: %d, swaps: %ld\n", runs, swaps);
    EXPECT_GT(swaps, runs);
    EXPECT_EQ(changedNames(outsideBefore, looksBelow(outside)), std::vector<std::string>());
    EXPECT_EQ(changedNames(outsidePulledBefore, looksBelow(outsidePulled)), std::vector<std::string>());
    // Without the racer the source's attributes land.
    makeAttributeTree(tmp, "area/A", false);
    EXPECT_EQ(run({"-a", "src/", "REMOTE:A/"}), 0);
    struct stat status {};
    ASSERT_EQ(::lstat((area + "/A/race/f0").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    ASSERT_EQ(::lstat((area + "/A/race").c_str(), &status), 0);
    EXPECT_EQ(status.st_mtim.tv_sec, 1000000000);
}

}  // namespace
