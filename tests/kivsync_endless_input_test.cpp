// kivsync on inputs that never end or hold bytes a terminal would act on: a stop signal ends a
// list that never ends, a list of empty names is an empty list, and what a configuration file
// says reaches the terminal escaped.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "testing/temp_dir.h"
#include "tests/kivsync_run.h"

namespace {

namespace fs = std::filesystem;

// Bytes the program has read so far (rchar of /proc/<pid>/io); 0 when unknown.
unsigned long long bytesRead(pid_t pid) {
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    std::string key;
    unsigned long long value = 0;
    while (io >> key >> value) {
        if (key == "rchar:") return value;
    }
    return 0;
}

// Whether the program catches the signal (its bit in SigCgt of /proc/<pid>/status): it runs past
// its start and a signal now reaches its handler.
bool catches(pid_t pid, int signal) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("SigCgt:", 0) == 0) {
            return ((std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1) != 0;
        }
    }
    return false;
}

// Whether the program holds the path open.
bool holdsOpen(pid_t pid, const std::string& path) {
    std::error_code error;
    const fs::path wanted = fs::canonical(path, error);
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        std::error_code ignored;
        if (fs::read_symlink(entry.path(), ignored) == wanted) return true;
    }
    return false;
}

// Waits for the condition while the child lives, at most a minute; false when it never held.
template <class Condition>
bool waitFor(pid_t pid, Condition condition) {
    for (int i = 0; i < 6000; ++i) {
        if (condition()) return true;
        if (::waitpid(pid, nullptr, WNOHANG) == pid) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// The child's wait status once it ended; -1 (after killing it) when it outlived the bound.
int statusAfter(pid_t pid) {
    int status = 0;
    for (int i = 0; i < 2000; ++i) {
        if (::waitpid(pid, &status, WNOHANG) == pid) return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return -1;
}

class KivsyncEndlessInput : public kiv_testing::TempDirTest {};

// A list of names from a device that never ends, or from a pipe whose writer stays and says
// nothing, ends on SIGTERM and SIGINT as a run ends on them, instead of spinning or waiting on.
TEST_F(KivsyncEndlessInput, AListThatNeverEndsStopsOnASignal) {
    fs::create_directories(tmp.file("src"));
    tmp.write("src/a", "a\n");
    const std::string fifo = tmp.file("names.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Held open for writing (read-write, so the open does not wait) and never written.
    const int writer = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);

    struct Case {
        const char* name;
        std::string list;
        int signal;
    };
    const std::vector<Case> cases = {
        {"zero device, SIGTERM", "/dev/zero", SIGTERM},
        {"zero device, SIGINT", "/dev/zero", SIGINT},
        {"silent pipe, SIGTERM", fifo, SIGTERM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(tmp.file("dst"));
        const pid_t pid = kiv_testing::startKivsync(tmp.path(), {"--files-from=" + c.list, "-a", "src/", "dst/"});
        ASSERT_GT(pid, 0);
        // In the list's reader: the handler is set, and the pipe is open or the device being read.
        const bool reading = waitFor(pid, [&] {
            return catches(pid, c.signal) && (c.list == fifo ? holdsOpen(pid, fifo) : bytesRead(pid) > (4u << 20));
        });
        ASSERT_TRUE(reading);
        ::kill(pid, c.signal);
        const int status = statusAfter(pid);
        ASSERT_NE(status, -1) << "still running after the signal";
        ASSERT_TRUE(WIFEXITED(status)) << "ended by the signal itself: " << status;
        EXPECT_EQ(WEXITSTATUS(status), 255);
        EXPECT_NE(kiv_testing::TempDir::read(tmp.file("stderr.txt")).find("Application aborted"), std::string::npos)
            << kiv_testing::TempDir::read(tmp.file("stderr.txt"));
        EXPECT_FALSE(fs::exists(tmp.file("dst/a")));
    }
    ::close(writer);
}

// Lines that name nothing (empty, NUL-ended, a lone "/", a carriage return) make an empty list:
// nothing is copied and the run succeeds.
TEST_F(KivsyncEndlessInput, AListOfEmptyNamesCopiesNothing) {
    fs::create_directories(tmp.file("src"));
    tmp.write("src/a", "a\n");
    tmp.write("names", std::string("\n\n\0\0\r\n/\n\n", 9));
    const kiv_testing::KivsyncOutcome outcome =
        kiv_testing::runKivsync(tmp.path(), {"--files-from=names", "-a", "src/", "dst/"});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_FALSE(fs::exists(tmp.file("dst/a")));
}

// Bytes of the terminal's control set in a configuration file (an escape sequence, a bell, a
// backspace, bytes that are no UTF-8) come back in the parse error as \xHH, never raw.
TEST_F(KivsyncEndlessInput, AConfigurationFileIsEchoedEscaped) {
    struct Case {
        const char* name;
        std::string line;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {"escape sequence", "\x1b[2J\x1b[31mKey\x07 yes\n", "\\x1b[2J\\x1b[31mKey\\x07"},
        {"backspaces", "Ok\b\b\bEvil value\n", "Ok\\x08\\x08\\x08Evil"},
        {"no UTF-8", "\xff\xfe\x9b" "1m yes\n", "\\xff\\xfe\\x9b1m"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tmp.write("bad.conf", c.line);
        const kiv_testing::KivsyncOutcome outcome =
            kiv_testing::runKivsync(tmp.path(), {"--config-file=bad.conf", "-a", "src/", "dst/"});
        EXPECT_EQ(outcome.status, 1);
        EXPECT_NE(outcome.err.find("Configuration file parse error in line 1 : " + c.shown), std::string::npos)
            << outcome.err;
        for (char ch : outcome.err) {
            const auto byte = static_cast<unsigned char>(ch);
            EXPECT_TRUE(byte == '\n' || (byte >= 0x20 && byte != 0x7F && byte < 0x80)) << static_cast<int>(byte);
        }
    }
}

}  // namespace
