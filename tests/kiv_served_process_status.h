#pragma once

// What the whole-program tests read of the processes a serving process starts for its sessions,
// from /proc.

#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace kiv_testing {

// A field of /proc/PID/status, "" for a process that is gone.
inline std::string processStatusField(pid_t pid, const std::string& key) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(key + ":", 0) == 0) return line.substr(key.size() + 1);
    }
    return std::string();
}

// A process that has ended, reaped or not.
inline bool processGone(pid_t pid) {
    const std::string state = processStatusField(pid, "State");
    return state.empty() || state.find('Z') != std::string::npos;
}

// A process whose parent is the given one, 0 for none.
inline pid_t childProcessOf(pid_t parent) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const pid_t pid = static_cast<pid_t>(std::stol(name));
        std::string ppid = processStatusField(pid, "PPid");
        ppid.erase(0, ppid.find_first_not_of(" \t"));
        if (!ppid.empty() && std::stol(ppid) == parent) return pid;
    }
    return 0;
}

// Whether the process ends within the given seconds.
inline bool processGoneWithin(pid_t pid, int seconds) {
    for (int i = 0; i < seconds * 100; ++i) {
        if (processGone(pid)) return true;
        ::usleep(10000);
    }
    return processGone(pid);
}

}  // namespace kiv_testing
