#pragma once

// Helpers shared by the tests of this folder.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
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
// answered, or "child failed" when the child could not drop its rights or died.
inline std::string runAsNobody(const std::function<std::string()>& body) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
        return "child failed";
    }
    const pid_t pid = kiv_testing::forkQuietly();
    if (pid == 0) {
        ::close(pipeFds[0]);
        std::string answer = "child failed";
        if (::setgid(NOBODY_GID) == 0 && ::setuid(NOBODY_UID) == 0) {
            answer = body();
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

}  // namespace kiv_io_testing
