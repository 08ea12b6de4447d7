#pragma once
/*
 * Stand-ins for the macOS services the engine calls (sysctlbyname, proc_pidpath,
 * mach_absolute_time with mach_timebase_info, thread_policy_set with an affinity tag),
 * implemented with what Linux offers. Each keeps the contract of the call it replaces:
 * 0 on success, -1 with errno set on failure, unless stated otherwise.
 */
#include <pthread.h>
#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Integer values by their macOS sysctl name: "hw.ncpu", "hw.logicalcpu", "hw.physicalcpu",
 * "hw.memsize". An unknown name fails with ENOENT.
 */
int kiv_platform_sysctl_int64(const char* name, int64_t* value);

/*
 * Text values by their macOS sysctl name: "machdep.cpu.brand_string". Writes at most
 * *length bytes including the terminator and sets *length to the bytes written
 * (terminator included). A buffer too small fails with ENOMEM, an unknown name with ENOENT.
 */
int kiv_platform_sysctl_string(const char* name, char* buffer, size_t* length);

/*
 * Full path of the executable of process pid into buffer (terminated). Returns the
 * length of the path, or 0 with errno set when it cannot be had or does not fit.
 */
int kiv_platform_proc_pidpath(pid_t pid, char* buffer, uint32_t size);

/* Monotonic tick counter; ticks * numer / denom is nanoseconds. */
uint64_t kiv_platform_absolute_time(void);
void kiv_platform_timebase_info(uint32_t* numer, uint32_t* denom);

/*
 * Affinity tag for a thread. macOS treats the tag as a placement hint; here the thread is
 * bound to processor (tag modulo the online processors). Returns 0 or an errno value,
 * as pthread_setaffinity_np does.
 */
int kiv_platform_thread_affinity_tag(pthread_t thread, int tag);

/*
 * The threads of this process, as task_threads counts them on macOS: at least 1, or -1 with
 * errno set when the count cannot be had.
 */
int kiv_platform_thread_count(void);

/* The name of the platform the program runs on, as the version line shows it: "macOS", "Linux". */
const char* kiv_platform_name(void);

#define KIV_PLATFORM_OS_RELEASE_PATH "/etc/os-release"
#define KIV_PLATFORM_NET_CLASS_PATH "/sys/class/net"

/*
 * The text the "sw_vers" command prints, one "Key:<tab>value" line each, taken from an
 * os-release file: ProductName from NAME, ProductVersion from VERSION_ID, BuildVersion from
 * BUILD_ID (a key the file lacks gives no line). Returns a heap text the caller frees with
 * free(), or null with errno set when the file cannot be read.
 */
char* kiv_platform_sw_vers(const char* osReleasePath);

/*
 * The text "networksetup -listallhardwareports" prints, from a directory laid out like
 * /sys/class/net: for every interface but loopback, in name order, "Hardware Port: ",
 * "Device: " and "Ethernet Address: " lines and a blank line ("N/A" without an address).
 * Returns a heap text the caller frees with free(), or null with errno set when the
 * directory cannot be read.
 */
char* kiv_platform_list_hardware_ports(const char* netClassPath);

/*
 * Whether names on the volume that holds path tell letter case apart, as
 * pathconf(path, _PC_CASE_SENSITIVE) answers on macOS: 1 when they do, 0 when the volume
 * ignores case (FAT and exFAT volumes, case-folding directories of ext4 and f2fs), -1 with
 * errno set when nothing of the path can be examined. A path that does not exist yet is
 * answered for its nearest existing parent directory.
 */
int kiv_platform_path_case_sensitive(const char* path);

/*
 * A regular file with no name yet, open for reading and writing, in the directory dirfd: the
 * descriptor, or -1 with errno set. ENOTSUP where the system or the volume has no such files
 * (macOS: callers make a named temporary file instead).
 */
int kiv_platform_open_unnamed_file(int dirfd, mode_t mode);

/*
 * Gives the unnamed file fd the name name in dirfd; fails with EEXIST when the name is taken,
 * as linkat does, and never replaces what stands there.
 */
int kiv_platform_name_unnamed_file(int fd, int dirfd, const char* name);

/*
 * Sets aside room for the first length bytes of the file fd without changing its size, as
 * fcntl(F_PREALLOCATE) with F_ALLOCATEALL does on macOS. A volume that cannot do so fails
 * with ENOTSUP.
 */
int kiv_platform_preallocate(int fd, off_t length);

#ifdef __cplusplus
}
#endif
