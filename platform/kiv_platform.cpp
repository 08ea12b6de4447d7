#include "platform/kiv_platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <net/if_arp.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

int64_t logicalProcessors() {
    long n = ::sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? n : 1;
}

// Cores are the distinct (package, core) pairs of /proc/cpuinfo; without that
// information every logical processor counts as a core.
int64_t physicalProcessors() {
    std::ifstream in("/proc/cpuinfo");
    std::set<std::pair<std::string, std::string>> cores;
    std::string line, package = "0", core;
    bool haveCore = false;
    auto value = [](const std::string& l) {
        auto colon = l.find(':');
        std::string v = colon == std::string::npos ? "" : l.substr(colon + 1);
        size_t b = v.find_first_not_of(" \t");
        return b == std::string::npos ? std::string() : v.substr(b);
    };
    while (std::getline(in, line)) {
        if (line.rfind("physical id", 0) == 0) package = value(line);
        else if (line.rfind("core id", 0) == 0) { core = value(line); haveCore = true; }
        else if (line.empty() && haveCore) { cores.emplace(package, core); haveCore = false; }
    }
    if (haveCore) cores.emplace(package, core);
    return cores.empty() ? logicalProcessors() : static_cast<int64_t>(cores.size());
}

std::string cpuBrand() {
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("model name", 0) == 0) {
            auto colon = line.find(':');
            if (colon == std::string::npos) continue;
            std::string v = line.substr(colon + 1);
            size_t b = v.find_first_not_of(" \t");
            return b == std::string::npos ? std::string() : v.substr(b);
        }
    }
    return {};
}

// os-release values are shell-style: optionally quoted, with backslash escapes inside double quotes.
std::string osReleaseValue(const std::string& raw) {
    std::string v = raw;
    while (!v.empty() && (v.back() == '\r' || v.back() == ' ' || v.back() == '\t')) v.pop_back();
    if (v.size() >= 2 && v.front() == '\'' && v.back() == '\'') return v.substr(1, v.size() - 2);
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') {
        std::string out;
        for (size_t i = 1; i + 1 < v.size(); ++i) {
            if (v[i] == '\\' && i + 2 < v.size()) ++i;
            out += v[i];
        }
        return out;
    }
    return v;
}

char* heapCopy(const std::string& text) {
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy == nullptr) {
        errno = ENOMEM;
        return nullptr;
    }
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

std::string firstLineOf(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    if (!std::getline(in, line)) return {};
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    return line;
}

}  // namespace

extern "C" char* kiv_platform_sw_vers(const char* osReleasePath) {
    if (osReleasePath == nullptr) {
        errno = EINVAL;
        return nullptr;
    }
    std::ifstream in(osReleasePath);
    if (!in) {
        if (errno == 0) errno = ENOENT;
        return nullptr;
    }
    std::map<std::string, std::string> values;
    std::string line;
    while (std::getline(in, line)) {
        size_t b = line.find_first_not_of(" \t");
        if (b == std::string::npos || line[b] == '#') continue;
        size_t eq = line.find('=', b);
        if (eq == std::string::npos) continue;
        values[line.substr(b, eq - b)] = osReleaseValue(line.substr(eq + 1));
    }
    std::string text;
    const std::pair<const char*, const char*> keys[] = {
        {"NAME", "ProductName:"}, {"VERSION_ID", "ProductVersion:"}, {"BUILD_ID", "BuildVersion:"}};
    for (const auto& [from, to] : keys) {
        auto it = values.find(from);
        if (it != values.end() && !it->second.empty()) text += std::string(to) + "\t" + it->second + "\n";
    }
    return heapCopy(text);
}

extern "C" char* kiv_platform_list_hardware_ports(const char* netClassPath) {
    if (netClassPath == nullptr) {
        errno = EINVAL;
        return nullptr;
    }
    DIR* dir = ::opendir(netClassPath);
    if (dir == nullptr) return nullptr;
    std::vector<std::string> names;
    while (struct dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    std::string text;
    for (const auto& name : names) {
        const std::string base = std::string(netClassPath) + "/" + name + "/";
        if (firstLineOf(base + "type") == std::to_string(ARPHRD_LOOPBACK)) continue;
        std::string address = firstLineOf(base + "address");
        text += "Hardware Port: " + name + "\nDevice: " + name + "\nEthernet Address: " +
                (address.empty() ? std::string("N/A") : address) + "\n\n";
    }
    return heapCopy(text);
}

extern "C" int kiv_platform_sysctl_int64(const char* name, int64_t* value) {
    if (name == nullptr || value == nullptr) { errno = EINVAL; return -1; }
    if (std::strcmp(name, "hw.ncpu") == 0 || std::strcmp(name, "hw.logicalcpu") == 0) {
        *value = logicalProcessors();
    } else if (std::strcmp(name, "hw.physicalcpu") == 0) {
        *value = physicalProcessors();
    } else if (std::strcmp(name, "hw.memsize") == 0) {
        long pages = ::sysconf(_SC_PHYS_PAGES), size = ::sysconf(_SC_PAGESIZE);
        if (pages <= 0 || size <= 0) { errno = EINVAL; return -1; }
        *value = static_cast<int64_t>(pages) * size;
    } else {
        errno = ENOENT;
        return -1;
    }
    return 0;
}

extern "C" int kiv_platform_sysctl_string(const char* name, char* buffer, size_t* length) {
    if (name == nullptr || length == nullptr) { errno = EINVAL; return -1; }
    if (std::strcmp(name, "machdep.cpu.brand_string") != 0) { errno = ENOENT; return -1; }
    std::string brand = cpuBrand();
    if (buffer == nullptr || *length < brand.size() + 1) { errno = ENOMEM; return -1; }
    std::memcpy(buffer, brand.c_str(), brand.size() + 1);
    *length = brand.size() + 1;
    return 0;
}

extern "C" int kiv_platform_proc_pidpath(pid_t pid, char* buffer, uint32_t size) {
    if (buffer == nullptr || size == 0) { errno = EINVAL; return 0; }
    char link[64];
    std::snprintf(link, sizeof link, "/proc/%d/exe", static_cast<int>(pid));
    ssize_t n = ::readlink(link, buffer, size);
    if (n < 0) return 0;
    if (static_cast<uint32_t>(n) >= size) { errno = ENAMETOOLONG; buffer[0] = '\0'; return 0; }
    buffer[n] = '\0';
    return static_cast<int>(n);
}

extern "C" uint64_t kiv_platform_absolute_time(void) {
    struct timespec ts;
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

extern "C" void kiv_platform_timebase_info(uint32_t* numer, uint32_t* denom) {
    // The tick counter already counts nanoseconds.
    if (numer) *numer = 1;
    if (denom) *denom = 1;
}

extern "C" int kiv_platform_thread_count(void) {
    std::ifstream status("/proc/self/status");
    if (!status) {
        errno = ENOENT;
        return -1;
    }
    std::string line;
    while (std::getline(status, line)) {
        int count = 0;
        if (std::sscanf(line.c_str(), "Threads: %d", &count) == 1 && count >= 1) {
            return count;
        }
    }
    errno = EIO;
    return -1;
}

extern "C" const char* kiv_platform_name(void) {
#if defined(__APPLE__)
    return "macOS";
#elif defined(__linux__)
    return "Linux";
#else
    return "Unix";
#endif
}

extern "C" int kiv_platform_thread_affinity_tag(pthread_t thread, int tag) {
    if (tag < 0) return EINVAL;
    // Count only the processors this process may run on, so a tag never names one
    // that a container or cpuset has taken away.
    cpu_set_t allowed;
    if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return errno;
    int count = CPU_COUNT(&allowed);
    if (count <= 0) return EINVAL;
    int wanted = tag % count;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (!CPU_ISSET(cpu, &allowed)) continue;
        if (wanted-- == 0) {
            cpu_set_t set;
            CPU_ZERO(&set);
            CPU_SET(cpu, &set);
            return ::pthread_setaffinity_np(thread, sizeof set, &set);
        }
    }
    return EINVAL;
}

namespace {

// Whether the volume or directory at an existing path folds case; -1 when it cannot be examined.
int caseSensitiveAt(const char* path) {
    struct statfs volume;
    if (::statfs(path, &volume) != 0) {
        return -1;
    }
    if (volume.f_type == MSDOS_SUPER_MAGIC || volume.f_type == EXFAT_SUPER_MAGIC) {
        return 0;
    }
    const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return 1;
    }
    int flags = 0;
    const bool folds = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_CASEFOLD_FL) != 0;
    ::close(fd);
    return folds ? 0 : 1;
}

}  // namespace

extern "C" int kiv_platform_path_case_sensitive(const char* path) {
    if (path == nullptr || *path == '\0') {
        errno = EINVAL;
        return -1;
    }
    std::string at(path);
    for (;;) {
        struct stat status;
        if (::stat(at.c_str(), &status) == 0) {
            if (!S_ISDIR(status.st_mode)) {
                // A file's name belongs to its directory.
                const size_t slash = at.find_last_of('/');
                at = slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : at.substr(0, slash);
            }
            return caseSensitiveAt(at.c_str());
        }
        if (errno != ENOENT && errno != ENOTDIR) {
            return -1;
        }
        while (at.size() > 1 && at.back() == '/') {
            at.pop_back();
        }
        const size_t slash = at.find_last_of('/');
        if (slash == std::string::npos) {
            if (at == ".") {
                return -1;
            }
            at = ".";
        } else if (slash == 0) {
            if (at == "/") {
                return -1;
            }
            at = "/";
        } else {
            at = at.substr(0, slash);
        }
    }
}

int kiv_platform_open_unnamed_file(int dirfd, mode_t mode) {
#ifdef O_TMPFILE
    const int fd = ::openat(dirfd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
    if (fd < 0 && (errno == EISDIR || errno == EOPNOTSUPP || errno == EINVAL)) {
        // Kernels and volumes without unnamed files answer with one of these.
        errno = ENOTSUP;
    }
    return fd;
#else
    (void)dirfd;
    (void)mode;
    errno = ENOTSUP;
    return -1;
#endif
}

int kiv_platform_name_unnamed_file(int fd, int dirfd, const char* name) {
#ifdef O_TMPFILE
    if (::linkat(fd, "", dirfd, name, AT_EMPTY_PATH) == 0) {
        return 0;
    }
    if (errno != ENOENT && errno != EPERM) {
        return -1;
    }
    // Without the right to link by descriptor, through the process's own descriptor entry.
    char entry[64];
    std::snprintf(entry, sizeof(entry), "/proc/self/fd/%d", fd);
    return ::linkat(AT_FDCWD, entry, dirfd, name, AT_SYMLINK_FOLLOW);
#else
    (void)fd;
    (void)dirfd;
    (void)name;
    errno = ENOTSUP;
    return -1;
#endif
}

int kiv_platform_preallocate(int fd, off_t length) {
    if (length <= 0) {
        return 0;
    }
    for (;;) {
        if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, length) == 0) {
            return 0;
        }
        if (errno != EINTR) {
            break;
        }
    }
    if (errno == EOPNOTSUPP) {
        errno = ENOTSUP;
    }
    return -1;
}
