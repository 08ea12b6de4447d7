#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace luzo::io {

// A directory held open by descriptor, and its entries read and changed through it without
// following a symbolic link: a name that was swapped for a link after it was checked is never
// followed to another file. A failed call raises by errno: EPERM and EROFS
// LuzoUnpermittedOperationException, EACCES LuzoSecurityException, ENOENT
// LuzoFileNotFoundException, any other LuzoIOException.
class LuzoDirectoryHandle {
public:
    static constexpr const char* CLAZZ = "luzo::io::LuzoDirectoryHandle";

    LuzoDirectoryHandle(const LuzoDirectoryHandle&) = delete;
    LuzoDirectoryHandle& operator=(const LuzoDirectoryHandle&) = delete;
    ~LuzoDirectoryHandle();

    // An absolute path opened one component at a time from "/"; a symbolic link anywhere in it
    // fails (ELOOP or ENOTDIR).
    static std::shared_ptr<LuzoDirectoryHandle> openAbsolute(const std::string& path);
    // The open mode that needs only the search right: for a directory the user may pass through
    // and write in, but not list.
    static int searchOnlyAccessMode();
    // Takes over a descriptor of a directory that the caller opened (and closes it on failure).
    static std::shared_ptr<LuzoDirectoryHandle> adopt(int fd);
    // The entry, a directory that is not a symbolic link.
    std::shared_ptr<LuzoDirectoryHandle> openEntry(const std::string& name) const;
    // The same without raising: null with the errno in error. For callers to whom a missing
    // entry is an answer, not a failure.
    std::shared_ptr<LuzoDirectoryHandle> tryOpenEntry(const std::string& name, int& error) const;

    // The entry itself ("." is the directory), a symbolic link not followed.
    void statEntry(const std::string& name, struct stat& status) const;
    // The directory itself.
    void statSelf(struct stat& status) const;
    // Refused for a symbolic link (EOPNOTSUPP): the entry opened without following is what changes.
    void changeMode(const std::string& name, mode_t mode) const;
    // The same without raising: 0, or the errno of the refusal.
    int tryChangeMode(const std::string& name, mode_t mode) const;
    // For tests: called by every tryChangeMode between its look at the entry and the change, with
    // the entry's name, so a test can itself swap what stands at the name there. The caller keeps
    // it alive until it sets null again.
    static void setChangeModeSeamForTesting(const std::function<void(const std::string&)>* seam);
    // A symbolic link's own owner and group.
    void changeOwners(const std::string& name, uid_t uid, gid_t gid) const;
    // The names of the entries, without "." and "..", in the order the directory gives them.
    std::vector<std::string> listEntries() const;

    int descriptor() const { return fd_; }

private:
    explicit LuzoDirectoryHandle(int fd) : fd_(fd) {}
    static std::shared_ptr<LuzoDirectoryHandle> _openAt(int directory, const std::string& name);
    static int _openDescriptorAt(int directory, const std::string& name);
    // The mode of the entry held open by an O_PATH descriptor, whose status was read through it.
    int _changeModeOfOpened(int entry, const struct stat& status, const std::string& name, mode_t mode) const;
    [[noreturn]] static void _raise(const char* call, const std::string& name, int error, int line);

    int fd_ = -1;
};

}  // namespace luzo::io
