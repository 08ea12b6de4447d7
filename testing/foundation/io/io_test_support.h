#pragma once

// Helpers shared by the tests of this folder.
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

#include "testing/kiv_fork.h"

namespace kiv_io_testing {

constexpr uid_t NOBODY_UID = 65534;
constexpr gid_t NOBODY_GID = 65534;

inline uint64_t bigEndian(const uint8_t* p, int width) {
    uint64_t value = 0;
    for (int i = 0; i < width; ++i) {
        value = (value << 8) | p[i];
    }
    return value;
}

inline mode_t modeOf(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        return 0;
    }
    return status.st_mode & 07777;
}

// Runs `body` in a child process as the unprivileged user nobody and returns the text it
// answered, or "child failed" when the child could not drop its rights or died. prepare, when
// given, runs first in the child with root's rights; a text it answers is the child's answer
// instead of the body's.
inline std::string runAsNobody(const std::function<std::string()>& body,
                               const std::function<std::string()>& prepare = nullptr) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
        return "child failed";
    }
    const pid_t pid = kiv_testing::forkQuietly();
    if (pid == 0) {
        ::close(pipeFds[0]);
        std::string answer = prepare ? prepare() : std::string();
        if (answer.empty()) {
            answer = ::setgid(NOBODY_GID) == 0 && ::setuid(NOBODY_UID) == 0 ? body() : "child failed";
        }
        const ssize_t written = ::write(pipeFds[1], answer.data(), answer.size());
        (void)written;
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string answer;
    char buffer[512];
    ssize_t count;
    while ((count = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) {
        answer.append(buffer, static_cast<size_t>(count));
    }
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return answer;
}

// A prepare for runAsNobody: the child gets a mount namespace of its own with an empty file
// system over /proc, as on a machine without the process file system. Answers "no namespace: ..."
// where it cannot.
inline std::string hideProcessFileSystem() {
    if (::unshare(CLONE_NEWNS) != 0) {
        return std::string("no namespace: unshare ") + std::strerror(errno);
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("none", "/proc", "tmpfs", 0, nullptr) != 0) {
        return std::string("no namespace: mount ") + std::strerror(errno);
    }
    return ::access("/proc/self/fd", F_OK) == 0 ? "no namespace: /proc still there" : "";
}

}  // namespace kiv_io_testing
