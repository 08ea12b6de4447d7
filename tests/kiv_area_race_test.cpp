// kivsync against the test serving process while another user of the document area swaps a
// directory the client names for a link to a folder outside the area, over and over: whatever
// the swap catches, nothing outside the area is written by a push or delivered by a pull.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "testing/temp_dir.h"
#include "tests/kiv_test_server_process.h"

namespace {

namespace fs = std::filesystem;

constexpr int ROUNDS = 8;
// A push that meets the link while it is negotiated is refused, and a pull that meets it delivers
// nothing, so a run of either may all miss by chance: more rounds follow, up to this many, until
// one has landed inside.
constexpr int MAXIMUM_ROUNDS = 48;
constexpr int FILES = 24;
// The racer stops at this many swaps even if a run hangs on.
constexpr long MAXIMUM_SWAPS = 2000000;
constexpr int SWAP_PAUSE_US = 2000;

// Exchanges two names at once; false where the system cannot.
bool exchangeNames(const std::string& one, const std::string& other) {
#ifdef RENAME_EXCHANGE
    return ::renameat2(AT_FDCWD, one.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE) == 0;
#else
    (void)one;
    (void)other;
    return false;
#endif
}

// kivsync in dir with HOME there, its output thrown away; the exit status, -1 when it did not exit.
int runKivsync(const std::string& dir, const std::vector<std::string>& arguments) {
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
        if (quiet < 0 || ::chdir(dir.c_str()) != 0) {
            ::_exit(250);
        }
        ::dup2(quiet, 0);
        ::dup2(quiet, 1);
        ::dup2(quiet, 2);
        ::execve(KIVSYNC_PROGRAM, argv.data(), environment);
        ::_exit(252);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

// Exchanges the directory and the link beside it until told to stop; they end as they began.
class Racer {
public:
    Racer(std::string directory, std::string link)
        : directory_(std::move(directory)), link_(std::move(link)), thread_([this] { _run(); }) {}
    Racer(const Racer&) = delete;
    Racer& operator=(const Racer&) = delete;
    ~Racer() { stop(); }

    void stop() {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    long swaps() const { return swaps_; }

private:
    void _run() {
        while (!stop_ && swaps_ < MAXIMUM_SWAPS) {
            _swap();
            // Each state lasts long enough for a step of a run to meet it.
            std::this_thread::sleep_for(std::chrono::microseconds(SWAP_PAUSE_US));
        }
        if (swaps_ % 2 != 0) {
            _swap();
        }
    }
    void _swap() {
        if (exchangeNames(directory_, link_)) {
            ++swaps_;
        }
    }

    std::string directory_;
    std::string link_;
    std::atomic<bool> stop_ {false};
    std::atomic<long> swaps_ {0};
    std::thread thread_;
};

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

    // One served run; REMOTE: in an operand becomes the server's USER@127.0.0.1:PORT:.
    int run(std::vector<std::string> operands) {
        kiv_testing::TestServerProcess server("transfer", area, users, 1, keys.arguments());
        const std::string remote = "alice@127.0.0.1:" + std::to_string(server.port()) + ":";
        std::vector<std::string> arguments = {"--config-file=" + config};
        for (std::string& operand : operands) {
            if (operand.rfind("REMOTE:", 0) == 0) {
                operand = remote + operand.substr(7);
            }
            arguments.push_back(operand);
        }
        const int status = runKivsync(tmp.path(), arguments);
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
        Racer racer(area + "/A/race", area + "/A/swap");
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
    }
    long swaps = 0;
    int raced = 0;
    int rounds = 0;
    bool deliveredAny = false;
    {
        Racer racer(area + "/A/race", area + "/A/swap");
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
            if (!entry.is_regular_file()) {
                continue;
            }
            ++delivered;
            const bool secret = entry.path().filename().string().rfind("secret-", 0) == 0;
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

}  // namespace
