#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/io/luzo_directory_handle.h"
#include "foundation/io/luzo_file_attributes.h"
#include "foundation/rt/exceptions.h"
#include "protocol/session/records/kivd_document_root.h"

namespace _kiv::driver::transfer::responder {

// A descriptor the tree opened; closed with the object.
class KivdtrDescriptor {
public:
    KivdtrDescriptor() = default;
    explicit KivdtrDescriptor(int fd) : fd_(fd) {}
    KivdtrDescriptor(const KivdtrDescriptor&) = delete;
    KivdtrDescriptor& operator=(const KivdtrDescriptor&) = delete;
    KivdtrDescriptor(KivdtrDescriptor&& other) noexcept : fd_(other.release()) {}
    KivdtrDescriptor& operator=(KivdtrDescriptor&& other) noexcept;
    ~KivdtrDescriptor() { reset(); }

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release() noexcept {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // The close(2) result of the descriptor held, 0 when none.
    int reset() noexcept;

private:
    int fd_ = -1;
};

// Every read, creation, write, rename, attribute change and deletion of a destination entry goes
// through this one object. It holds the destination directory (for a destination that names a
// file, its parent, whose one entry of the user's name is the file) and reaches each entry's parent
// one component at a time without following a symbolic link, so a peer's name can never lead a
// call out of the tree, and nothing is written, created or removed through a link.
//
// Paths handed in are the ones composed for entries: the destination itself, or the destination,
// "/" and a peer's specifier. The specifier part is checked first (checkSpecifier); a path outside
// the destination or a refused specifier raises LuzoSecurityException before any file call. File
// system failures raise by errno as LuzoDirectoryHandle does (ENOENT LuzoFileNotFoundException,
// EACCES LuzoSecurityException, EPERM and EROFS LuzoUnpermittedOperationException, any other
// LuzoIOException); a symbolic link met where a directory must be is refused with
// LuzoSecurityException.
class KivdtrDestinationTree {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::responder::KivdtrDestinationTree";

    // Where an entry lies: its parent directory, held open, and its own name there.
    struct Place {
        std::shared_ptr<::luzo::io::LuzoDirectoryHandle> directory;
        std::string name;
        // From the destination directory down to the parent; empty at the top.
        std::string parentRelative;
        bool isRoot = false;
        // The directory is the one kept from an earlier call, not checked again since.
        bool kept = false;
    };

    // destination: the user's path; links in it are the user's and are followed. With keepDirlinks
    // a link to a directory met below the destination is followed when its target lies inside the
    // tree. With areas (a serving side's), the destination and its parent are opened beneath the
    // area that takes them instead, so a directory of the path swapped for a link after the area
    // check leads nowhere outside.
    explicit KivdtrDestinationTree(const std::string& destination, bool keepDirlinks = false,
                                   std::shared_ptr<const ::_kiv::driver::KivdDocumentRoots> areas = nullptr);
    KivdtrDestinationTree(const KivdtrDestinationTree&) = delete;
    KivdtrDestinationTree& operator=(const KivdtrDestinationTree&) = delete;
    ~KivdtrDestinationTree();

    // The system's text for what a call of the tree failed with ("Not a directory"); empty where
    // the failure kept none.
    static std::string causeOf(const ::luzo::_rt::LuzoException& failure);

    // A peer's specifier with one leading "./" and one trailing "/" taken off; it must be relative,
    // with no empty, "." or ".." component and no NUL. Anything else raises LuzoSecurityException.
    static std::string checkSpecifier(std::string_view specifier);
    // False where checkSpecifier would raise.
    static bool isAcceptableSpecifier(const std::string& specifier);

    // Text helpers for composed paths: the part before the last "/" ("/" for a top entry, "" when
    // there is none), the part after it, and a join with one "/".
    static std::string parentOf(const std::string& path);
    static std::string nameOf(const std::string& path);
    static std::string join(const std::string& directory, const std::string& name);

    const std::string& getDestination() const { return destination_; }
    // A tree for another directory of the same operation (a temporary or partial directory),
    // opened beneath the same areas.
    std::unique_ptr<KivdtrDestinationTree> sibling(const std::string& directory) const;
    // The tree path is reached through: this one when path lies inside it, else a sibling for
    // directory (path's parent when empty), such as a temporary or backup directory the user put
    // elsewhere, held in auxiliary.
    KivdtrDestinationTree& reaching(const std::string& path, std::unique_ptr<KivdtrDestinationTree>& auxiliary,
                                    const std::string& directory = "");
    // A directory path the user gave (a backup directory): when the directory it reaches lies in
    // this tree, the same place spelled as the tree's own paths are, else path as it is. Links and
    // ".", ".." in the user's text are followed; the tree's walk, which follows none, must reach
    // the same directory (by device and inode). A part not made yet is taken by its names.
    std::string spelledInside(const std::string& path) const;
    // The path relative to the destination directory ("" for the destination itself).
    std::string relativeOf(const std::string& path) const;
    bool isInside(const std::string& path) const;
    // The same, and where path lies inside its keyOf.
    bool isInside(const std::string& path, size_t& key) const;
    // Whether path names the destination itself (a file named alone, or the directory).
    bool isRoot(const std::string& path) const;

    // The parent directory of the entry at path, opened; missing directories raise
    // LuzoFileNotFoundException.
    Place locate(const std::string& path) const;
    // As locate, creating missing parent directories (mode 0777 under the umask); created gets the
    // paths of the directories made, the highest first.
    Place locateCreating(const std::string& path, std::vector<std::string>* created = nullptr);

    // The entry itself, a link not followed; false when nothing (or no parent) is there. The
    // destination directory itself answers as the directory the tree holds (the user's links to it
    // followed). A name missing in a directory kept from an earlier call is trusted without a
    // look at that directory, except on the first such miss after the directory was reached and
    // then once in every KEPT_MISSES_CHECKED_ misses or after endRound: every call that changes
    // the tree still notices a directory removed behind it at once. A parent found missing is
    // trusted as missing so too, until a call of this tree changes a directory on its way.
    bool lstat(const std::string& path, struct stat& status) const;
    // The same; parentReached tells whether the entry's parent directory was there.
    bool lstat(const std::string& path, struct stat& status, bool& parentReached) const;
    bool exists(const std::string& path) const;
    // Nothing stands at path now: taken, as a rule, by the other of the two deletion walks. A name
    // the tree refuses is not gone.
    bool isGone(const std::string& path) const;
    // The status of what the entry names, a link at the name followed (a link on the way to it is
    // refused as by lstat); false when nothing is there or the link dangles. Only for the kind of
    // a link's target: nothing is ever written through it.
    bool statFollowed(const std::string& path, struct stat& status) const;
    // The link's target text; LuzoIOException when the entry is no link.
    std::string readlink(const std::string& path) const;
    // Reads the entry; a link at the name is refused (ELOOP).
    KivdtrDescriptor openRead(const std::string& path) const;
    // Names in the directory at path (the destination itself for ""), without "." and "..".
    std::vector<std::string> list(const std::string& path) const;

    // A caller's batch of look-ups is over: the next miss in each kept directory looks at it.
    void endRound() const;
    static constexpr uint32_t KEPT_MISSES_CHECKED_ = 32;

    // What this tree changed: stampOf(keyOf(path)) moves on whenever a call of this tree changes
    // the entry at path, makes, moves or removes an entry in it or lists it, or moves or removes
    // a directory. A status read after taking a stamp is
    // still the entry's own while the stamp stays (changes by other processes aside). keyOf
    // raises as relativeOf does.
    size_t keyOf(const std::string& path) const;
    uint64_t stampOf(size_t key) const;

    // The status a directory's enter read, kept for its exit, which takes it (and forgets those of
    // directories entered since) while stampOf(key) stays as it was then.
    void keepEnteredLook(size_t key, uint64_t stamp, bool parentReached, const struct stat& status);
    bool takeEnteredLook(size_t key, uint64_t& stamp, bool& parentReached, struct stat& status);
    // The enter changed its directory by other means than this tree: its look is not kept.
    void forgetEnteredLook(size_t key);
    static constexpr size_t ENTERED_LOOKS_KEPT_ = 256;

    // Creates missing directories down to and including path; true when something was made.
    bool mkdirs(const std::string& path, std::vector<std::string>* created = nullptr);
    bool mkdir(const std::string& path, mode_t mode);
    // A new file under exactly this name (O_EXCL, no link followed); an invalid descriptor when the
    // name is taken.
    KivdtrDescriptor createExclusive(const std::string& path, mode_t mode);
    // An existing regular file opened for appending; a link there is refused.
    KivdtrDescriptor openAppend(const std::string& path);
    // Writing under the final name: a link or other non-regular entry at the name is removed
    // first, then the file is opened (created when missing); truncate empties an existing file.
    KivdtrDescriptor openInPlace(const std::string& path, bool truncate, mode_t mode);
    // renameat: a link at either name is moved or replaced itself, never followed.
    void rename(const std::string& from, const std::string& to);
    // The same, to a name of another tree (a temporary directory outside the destination).
    void renameTo(const std::string& from, KivdtrDestinationTree& other, const std::string& to);
    // renameTo for an entry the caller made as a regular file: no directory moves, so the entry is
    // not looked at first and nothing kept is forgotten.
    void renameFileTo(const std::string& from, KivdtrDestinationTree& other, const std::string& to);
    // True when something was removed; a directory only with directory set.
    bool remove(const std::string& path, bool directory);
    void symlink(const std::string& path, const std::string& target);
    void hardlink(const std::string& path, const std::string& existing);
    void mknod(const std::string& path, mode_t mode, dev_t device);
    void chmod(const std::string& path, mode_t mode);
    // Gives the owner every right on a directory of theirs that lacks one, for the run: false when
    // it is not such a directory. before gets its mode until now; noting is called with its status
    // just before it opens. Taken in one turn with the calls that open a directory for one change,
    // so the mode kept to give back is never one such a call had set for a while.
    bool openDirectoryToOwner(const std::string& path, mode_t& before,
                              const std::function<void(const struct stat&)>& noting = nullptr);
    void chown(const std::string& path, uid_t uid, gid_t gid);
    // Times of the entry itself (a link's own); null leaves both at the present time.
    void utimens(const std::string& path, const struct timespec times[2]);
    // Times of a directory: for the destination, of the directory it names, also through a link.
    void utimensDirectory(const std::string& path, const struct timespec times[2]);
    // A received record applied to the entry itself through its parent's handle, a link at the
    // name never followed; for the destination, to the directory it names. status, when given,
    // is the entry's as just read. Failures go as the record's modification mode says.
    void saveAttributes(const std::string& path, ::luzo::io::LuzoFileAttributes& record, bool& changed,
                        const struct stat* status = nullptr);

private:
    using Handle = std::shared_ptr<::luzo::io::LuzoDirectoryHandle>;

    // What path names below the destination, its name checked ("" for the destination itself);
    // LuzoSecurityException when it lies outside or the name is refused.
    std::string _checkedRelative(const std::string& path, bool& isRoot) const;
    // The same, a view into path.
    std::string_view _checkedRelativeView(const std::string& path, bool& isRoot) const;
    // Where path lies, and below the destination what follows it (not checked yet).
    enum class Relative { root, below, outside };
    Relative _relativeView(const std::string& path, std::string_view& remainder) const;
    // The key of a path inside the destination whose name is accepted; none otherwise.
    std::optional<size_t> _keyIfInside(const std::string& path) const;
    // Whether path names the destination itself; nothing when it lies outside.
    std::optional<bool> _rootIfInside(const std::string& path) const;
    // Why the root could not be opened: ENOTDIR for a non-directory there, else ENOENT.
    int _absentRootError() const;
    Handle _openRoot(bool create);
    Handle _openRootConst() const;
    // rootReal_, or the destination's path resolved now when the tree has not opened it.
    std::string _realRoot() const;
    // Beneath the areas: the directory of path made with its missing parents; created gets each
    // one made, the highest first.
    void _makeBeneath(const std::string& path, std::vector<std::string>* created) const;
    // find raises for a directory that is not there; quiet answers it as missing instead, since
    // judging looks up many entries whose parents come later; create makes it (created gets each
    // one made, the highest first).
    enum class Walk { find, quiet, create };
    // What a walk to a directory gives back.
    struct Walked {
        Handle directory;      // null when a component is missing
        std::string relative;  // the components walked, joined
        bool missing = false;  // a component was absent (asked only in a quiet walk)
        // Handed out from the kept directories, not checked again (never in a create walk): the
        // caller checks it only when a call through it finds nothing (_dropIfRemoved).
        bool kept = false;
    };
    // The directory of relative (components joined by single separators; "" for top). named: the
    // walk gives back the components walked, which only a call that changes the tree needs.
    Walked _walk(const Handle& top, std::string_view relative, Walk how, std::vector<std::string>* created = nullptr,
                 bool named = true) const;
    // The directory of the first count components, opened down from base, a kept directory of
    // baseRelative on the way: null when anything below it is missing or fails.
    Handle _walkBelow(const Handle& base, const std::string& baseRelative, const std::vector<std::string>& components,
                      size_t count) const;
    // Keeps directory as the one of relative, the most recent first.
    void _keep(const std::string& relative, const Handle& directory) const;
    // What the stamps of the first count components' directories add up to.
    uint64_t _wayStamp(const std::vector<std::string>& components, size_t count) const;
    // True when the place's directory was the kept one and has been removed since (no links
    // left): it is forgotten, so the next locate walks again.
    bool _dropIfRemoved(const Place& place) const;
    // _dropIfRemoved for a look-up that found nothing: the directory is looked at only as lstat says.
    bool _dropIfRemovedOnMiss(const Place& place) const;
    void _forget(const Handle& directory) const;
    bool _rootStatus(const std::string& path, struct stat& status) const;
    static size_t _keyOfRelative(std::string_view relative);
    void _touch(const Place& place) const;
    // chmod, with the turn of the calls that open a directory for a while held.
    void _chmodHeld(const std::string& path, mode_t mode);
    // _touch, and the entry's directory too: for a call that makes, moves or removes the entry.
    void _touchNamed(const Place& place) const;
    void _touchAll() const;
    // locate, and when call (a system call's result, errno set on failure) finds nothing through
    // a kept directory that has gone, locate again and call once more.
    template <class Call>
    int _atPlace(const std::string& path, Place& place, Call call) const;
    Handle _openChild(const Handle& parent, const std::string& parentRelative, const std::string& name, bool create,
                      std::vector<std::string>* created, bool* missing = nullptr) const;
    // locate; with quiet, false instead of LuzoFileNotFoundException for a parent that is not there.
    // named false leaves the place's parentRelative empty, for a call that only reads.
    bool _locate(const std::string& path, Place& place, bool quiet, bool named = true) const;
    // The quiet locate; false also where a component on the way is no directory.
    bool _locateIfThere(const std::string& path, Place& place, bool named = true) const;
    Handle _followDirlink(const Handle& parent, const std::string& parentRelative, const std::string& name) const;
    // True when the entry at place is a directory: the kept directory is forgotten then.
    bool _forgetMovedDirectory(const Place& place) const;
    void _forgetAll() const;
    // A rename; mayMoveDirectory false when the caller made the entry as a regular file.
    void _renameTo(const std::string& from, KivdtrDestinationTree& other, const std::string& to, bool mayMoveDirectory);
    // remove's second try where the parent refused it: 0 when removed, else the errno.
    int _removeInClosedDirectory(const Place& place, bool directory);
    // openInPlace's second try where the file refused writing: the descriptor, or -1 and errno.
    static int _openClosedFile(int directory, const std::string& name, bool truncate);
    [[noreturn]] static void _raise(const char* call, const std::string& name, int error, int line);

    std::string destination_;
    // The directory the tree holds and, for a destination naming a file, that file's name.
    std::string rootDirectory_;
    std::string rootName_;
    bool keepDirlinks_ = false;
    std::shared_ptr<const ::_kiv::driver::KivdDocumentRoots> areas_;
    // Taken by every module thread for each look-up and held only briefly: taken with a short
    // spin (LuzoBriefLock) rather than sleeping at once.
    mutable std::mutex mutex_;
    mutable Handle root_;
    // True once root_ is set, which is then never changed.
    mutable std::atomic<bool> rootSet_ {false};
    // The directories last reached, most recent first, kept open for the entries that follow in
    // them: the module threads work in different directories at once.
    struct Kept {
        std::string relative;
        Handle directory;
        bool checked = false;
        uint32_t misses = 0;
    };
    static constexpr size_t KEPT_DIRECTORIES_ = 8;
    mutable std::vector<Kept> kept_;
    // Parent directories a quiet look-up found missing, with the stamps of the way to them then:
    // the entries that follow in a directory not made yet are answered without walking again
    // while no call of this tree changed a directory on the way, for as many misses as a kept
    // directory's and until endRound.
    struct Absent {
        std::string relative;
        uint64_t stamp = 0;
        uint32_t misses = 0;
    };
    mutable std::vector<Absent> absent_;
    // The real form of the destination's path when the tree opened it.
    mutable std::string rootReal_;
    // Every file written touches three keys (its temporary name, and both names of the rename),
    // and the confirm runs thousands of files ahead of the writer: with few keys nearly every look
    // would be stale by the time the writer uses it.
    static constexpr size_t STAMP_KEYS_ = 65536;
    // The counters come zeroed from the allocator, untouched until used: a tree opened for one
    // file, or a sibling, would otherwise write half a MiB it never reads.
    class Stamps {
    public:
        Stamps();
        std::atomic_ref<uint64_t> operator[](size_t key) const { return std::atomic_ref<uint64_t>(counters_.get()[key]); }

    private:
        struct Free {
            void operator()(uint64_t* counters) const;
        };
        std::unique_ptr<uint64_t[], Free> counters_;
    };
    Stamps stamps_;
    mutable std::atomic<uint64_t> stampAll_ {0};
    struct EnteredLook {
        size_t key = 0;
        uint64_t stamp = 0;
        bool parentReached = false;
        struct stat status {};
    };
    std::mutex enteredMutex_;
    std::vector<EnteredLook> entered_;
};

}  // namespace _kiv::driver::transfer::responder
