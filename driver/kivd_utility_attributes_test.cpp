/*
 * Checks the file helpers against real files in temporary directories: path-in-tree tests, tilde
 * and working-directory placement, mode arithmetic, and the writing of modes, times and owners. A
 * typical test prepares a file, builds an attribute record with known values, calls the helper and
 * compares a fresh lstat with the expected numbers. Where umask matters, a guard object sets it
 * for the length of one test, so expected modes don't depend on the environment. Cases that change
 * an owner need root and are skipped or left out without it.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "driver/kivd_utility.h"
#include "foundation/cutil/luzo_umask.h"
#include "foundation/io/luzo_file_attributes.h"
#include "foundation/rt/exceptions.h"
#include "protocol/session/records/kivd_exception.h"
#include "runtime/kiv_file.h"
#include "testing/foundation/io/io_test_support.h"
#include "testing/temp_dir.h"

namespace {

using _kiv::_rt::KivFile;
using _kiv::driver::KivdUtility;
using _kiv::util::KivuUnixGroupMapList;
using _kiv::util::KivuUnixModeModifier;
using _kiv::util::KivuUnixModeModifierList;
using _kiv::util::KivuUnixOwnerMapList;
using luzo::io::LuzoFileAttributes;

// Uses lstat, so a symbolic link is described itself and not its target, which the link rows below
// depend on. A failed call is recorded as a non-fatal failure and the zeroed structure is
// returned, so the caller goes on with mode 0, uid 0 and time 0.
struct stat statOf(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status;
}

// Strips the file-type bits but keeps set-user-ID, set-group-ID and sticky: a regular file of
// st_mode 0100640 gives 0640.
unsigned permissionsOf(const std::string& path) { return statOf(path).st_mode & 07777; }

// Restores the saved process umask and the extra umasks a test changed.
class SavedUmask {
public:
    // The old mask is read in the initializer list, before the body replaces it; read any later,
    // the destructor would put back the test's own mask. The extras are cleared first so that only
    // the given mask plays a part in the expected modes.
    explicit SavedUmask(mode_t mask) : saved_(Luzo_umask_get()) {
        Luzo_umask_clear_extras();
        Luzo_umask_save_given(mask);
    }
    // Runs also when an ASSERT leaves the test early, so a failing test doesn't pass its mask on
    // to the next. The extras are left cleared, not returned to values they held before the guard.
    ~SavedUmask() {
        Luzo_umask_save_given(saved_);
        Luzo_umask_clear_extras();
    }

private:
    // Mask in force when the guard was made.
    mode_t saved_;
};

// Builds a record whose three times are the same whole second, with no owner or group name. The
// flags say which fields count: with FLAG_MODE alone the uid and gid passed here are only fillers.
// The caller owns the result through the unique_ptr.
std::unique_ptr<LuzoFileAttributes> record(uint32_t flags, uint16_t mode, uint32_t uid, uint32_t gid,
                                           time_t mtime = 0) {
    struct timespec time {mtime, 0};
    return std::unique_ptr<LuzoFileAttributes>(LuzoFileAttributes::createByLoadAttributes(
        flags, mode, uid, gid, &time, &time, &time, 0, 0, false, nullptr, 0, nullptr, 0));
}

// Uses a real directory besides the made-up paths, because the direct-entries check asks the file
// system whether a direct child is a directory.
TEST(KivdUtilityTree, DirectoryTreeTable) {
    kiv_testing::TempDir tmp;
    const std::string root = tmp.path();
    ASSERT_EQ(::mkdir(tmp.file("sub").c_str(), 0700), 0);
    // A link to a directory counts as a direct entry, while the directory itself does not, so this
    // pair shows that the check looks at the link and not at its target.
    ASSERT_EQ(::symlink(tmp.file("sub").c_str(), tmp.file("ln").c_str()), 0);
    struct Case {
        std::string path;
        std::string root;
        bool direct;
        bool included;
    };
    // The rows follow the order of the checks. "/database" shares the head "/data", but the rest
    // "base" doesn't start with a slash, so it is outside. With root "/data/" the rest of
    // "/data/x" is "x", outside for the same reason, so a root should come without a trailing
    // slash unless it is "/" itself. Root "/" is accepted before the direct-entries check, hence
    // "/x/y" is included even with direct set. An empty root includes nothing, not even an empty
    // path.
    const std::vector<Case> cases = {
        {"/data", "/data", false, true},
        {"/data/a/b", "/data", false, true},
        {"/database", "/data", false, false},
        {"/dat", "/data", false, false},
        {root + "/f", root, true, true},
        {root + "/sub/f", root, true, false},
        {root + "/sub", root, true, false},
        {root + "/ln", root, true, true},
        {root + "/sub", root, false, true},
        {"/x/y", "/", true, true},
        {"/", "/", true, true},
        {"/data/", "/data/", false, true},
        {"/data/x", "/data/", false, false},
        {"", "", false, false},
        {"/x", "", false, false},
        {"x", "", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KivdUtility::includesPathUnderDirectoryTree(c.path, c.root, c.direct), c.included)
            << c.path << " in '" << c.root << "' direct " << c.direct;
    }
}

// Only "~" alone or followed by a slash is expanded, by putting the home directory in place of
// that one character: "~/x" keeps "/x" and becomes "/home/alice/x". "~bob" and a tilde further in
// come back unchanged.
TEST(KivdUtilityTree, TildeAndFilesAgainstHomeAndWorkingDirectory) {
    struct Case {
        const char* path;
        const char* expected;
    };
    for (const Case& c : std::vector<Case> {{"~", "/home/alice"},
                                            {"~/x", "/home/alice/x"},
                                            {"~/", "/home/alice/"},
                                            {"a~", "a~"},
                                            {"~bob/x", "~bob/x"},
                                            {"~bob", "~bob"},
                                            {"", ""}}) {
        EXPECT_EQ(KivdUtility::replaceTildeAsHomeDirectory(c.path, "/home/alice"), c.expected) << c.path;
    }

    // The working directory is empty here and no exception is expected: the tilde is expanded
    // first, and the result is already absolute. The returned raw pointer belongs to the caller,
    // hence the unique_ptr.
    std::unique_ptr<KivFile> home(KivdUtility::createFileWithHomeAndWorkDir("~/cb", "/home/alice", ""));
    EXPECT_EQ(home->getPath(), "/home/alice/cb");
    std::unique_ptr<KivFile> placed(KivdUtility::createFileWithHomeAndWorkDir("cb/x", "/home/alice", "/work"));
    EXPECT_EQ(placed->getPath(), "/work/cb/x");
    // An absolute path ignores the working directory.
    std::unique_ptr<KivFile> absolute(KivdUtility::createFileWithHomeAndWorkDir("/abs", "/home/alice", "/work"));
    EXPECT_EQ(absolute->getPath(), "/abs");
    // Written as try and catch instead of EXPECT_THROW because the exception's contents are
    // checked too: it must be marked as thrown by another reason and carry reason 0.
    try {
        std::unique_ptr<KivFile> none(KivdUtility::createFileWithHomeAndWorkDir("cb", "/home/alice", ""));
        ADD_FAILURE() << "a relative path without a working directory was taken";
    } catch (const _kiv::driver::KivdException& e) {
        EXPECT_TRUE(e.isThrownByAnotherReason());
        EXPECT_EQ(e.getReason(), 0);
    }
}

// False means "not known to be an empty directory", so a missing path and a link to nowhere give
// false just like a directory with an entry. A caller can't take false as proof that something is
// inside.
TEST(KivdUtilityTree, DirectoryEmptiness) {
    kiv_testing::TempDir tmp;
    ASSERT_EQ(::mkdir(tmp.file("empty").c_str(), 0700), 0);
    tmp.write("full/f", "x");
    // The target is never created, so the link itself exists but leads nowhere.
    ASSERT_EQ(::symlink(tmp.file("gone").c_str(), tmp.file("dangling").c_str()), 0);
    // Named objects are needed because isDirectoryEmpty takes a non-const reference. Keeping the
    // one for "full" also lets it be walked twice below.
    KivFile empty(tmp.file("empty"));
    KivFile full(tmp.file("full"));
    KivFile missing(tmp.file("missing"));
    KivFile dangling(tmp.file("dangling"));
    EXPECT_TRUE(KivdUtility::isDirectoryEmpty(empty));
    EXPECT_FALSE(KivdUtility::isDirectoryEmpty(full));
    EXPECT_FALSE(KivdUtility::isDirectoryEmpty(missing));
    EXPECT_FALSE(KivdUtility::isDirectoryEmpty(dangling));
    // An aborted walk leaves the directory ready for the next one.
    EXPECT_FALSE(KivdUtility::isDirectoryEmpty(full));
}

// One modifier applied to one received mode. Its start value goes into the record, not onto the
// file, so the expected value is worked out from the record's mode.
struct ModeCase {
    const char* what;
    uint16_t flags;
    // The permission bits the modifier may touch; 0 means that no class was named, and then the
    // umask limits the change.
    uint16_t mask;
    uint16_t bits;
    uint8_t operation;
    bool directory;
    uint16_t start;
    uint16_t expected;
};

// Examples under umask 022: with no class, adding 0777 gives 0777 less 022, that is 0755, and 0600
// becomes 0755. Setting the user class replaces only the bits in 0700, so 0640 becomes 0740.
// Copying the user's bits to the group turns 0604 into 0664. Conditional execute adds 0111 only
// when an execute bit is already there: 0700 becomes 0711 and 0600 stays, for a directory as well.
TEST(KivdUtilityModes, ModifiersOnReceivedModes) {
    SavedUmask umask(022);
    const std::vector<ModeCase> cases = {
        {"no class, add: the umask's bits are protected", 0, 0, 0777, KivuUnixModeModifier::OPERATION_ADD, false,
         0600, 0755},
        {"user class, set", 0, 0700, 0777, KivuUnixModeModifier::OPERATION_SET, false, 0640, 0740},
        {"directories only, on a file", KivuUnixModeModifier::FLAG_DIRECTORIES_ONLY, 0, 0777,
         KivuUnixModeModifier::OPERATION_ADD, false, 0600, 0600},
        {"files only, on a file", KivuUnixModeModifier::FLAG_FILES_ONLY, 07777, 0111,
         KivuUnixModeModifier::OPERATION_ADD, false, 0600, 0711},
        {"X without an execute bit", KivuUnixModeModifier::FLAG_CONDITIONAL_EXECUTE, 07777, 0,
         KivuUnixModeModifier::OPERATION_ADD, false, 0600, 0600},
        {"X without an execute bit, directory", KivuUnixModeModifier::FLAG_CONDITIONAL_EXECUTE, 07777, 0,
         KivuUnixModeModifier::OPERATION_ADD, true, 0600, 0600},
        {"X with one", KivuUnixModeModifier::FLAG_CONDITIONAL_EXECUTE, 07777, 0,
         KivuUnixModeModifier::OPERATION_ADD, false, 0700, 0711},
        {"group from user", KivuUnixModeModifier::FLAG_COPY_USER, 02070, 0, KivuUnixModeModifier::OPERATION_SET,
         false, 0604, 0664},
        {"remove from all", 0, 07777, 0222, KivuUnixModeModifier::OPERATION_REMOVE, false, 0666, 0444},
    };
    kiv_testing::TempDir tmp;
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The row's text doubles as the file name, so a new row needs a text that is unique and
        // has no slash in it.
        const std::string path = c.directory ? tmp.file(std::string(c.what)) : tmp.write(c.what, "x");
        if (c.directory) {
            ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
        }
        KivuUnixModeModifier modifier;
        modifier.setFlags(c.flags);
        modifier.setMask(c.mask);
        modifier.setModifier(c.bits);
        modifier.addOperation(c.operation);
        KivuUnixModeModifierList modifiers;
        modifiers.add(modifier);
        // Carries the mode only, with the type bits that fit the entry on disk.
        auto source = record(LuzoFileAttributes::FLAG_MODE,
                             static_cast<uint16_t>((c.directory ? S_IFDIR : S_IFREG) | c.start), 0, 0);
        // The three switches for absolute, added and removed bits are off, so the modifier list
        // alone causes the change. Both umask arguments are 0; the 022 seen in the first row comes
        // from the guard.
        KivdUtility::modifyMode(KivFile(path), *source, false, false, false, 0, 0, 0, modifiers, c.directory, false,
                                0, 0);
        EXPECT_EQ(permissionsOf(path), c.expected);
    }

    // A modifier never holds an operation code other than set, add and remove.
    KivuUnixModeModifier invalid;
    // Only the first element is 3, the rest are zero, so one bad code is enough to have the whole
    // array refused.
    const uint8_t codes[KivuUnixModeModifier::MAX_OPERATIONS] = {3};
    EXPECT_THROW(invalid.setOperations(codes), luzo::_rt::LuzoIllegalArgumentException);
    EXPECT_THROW(invalid.addOperation(3), luzo::_rt::LuzoIllegalArgumentException);
}

// Covers the numeric route, with an empty modifier list. Umask 027 turns 0666 into 0640 when it is
// applied after the calculation, and the first row shows that an absolute mode is otherwise taken
// as given.
TEST(KivdUtilityModes, AbsoluteAddedAndRemovedBitsWithUmasks) {
    SavedUmask umask(027);
    kiv_testing::TempDir tmp;
    const std::string path = tmp.write("f", "x");
    const KivFile file(path);
    KivuUnixModeModifierList none;
    // Has no mode, so the calculation starts from the file's own mode.
    LuzoFileAttributes noSource;
    struct Case {
        const char* what;
        const LuzoFileAttributes* source;
        bool subst, plus, minus;
        uint32_t substMode, plusBits, minusBits;
        bool afterCalculation;
        uint16_t sourceUmask;
        unsigned start, expected;
    };
    // Must outlive the table below, which keeps a plain pointer to it.
    auto source = record(LuzoFileAttributes::FLAG_MODE, S_IFREG | 0777, 0, 0);
    // Added bits come before removed ones: 0600 plus 0070 is 0670, less 0010 is 0660; the other
    // way round would end at 0670. In the row with a source, 0777 less 027 is 0750, less the
    // source umask 0100 is 0650, and the file's own 0600 plays no part. That row sets plus with no
    // bits, which is enough to count as a request; the last row sets nothing and the source's 0777
    // is ignored.
    const std::vector<Case> cases = {
        {"absolute, on the file's own mode", &noSource, true, false, false, 0640, 0, 0, false, 0, 0600, 0640},
        {"absolute, umask after", &noSource, true, false, false, 0666, 0, 0, true, 0, 0600, 0640},
        {"plus then minus", &noSource, false, true, true, 0, 0070, 0010, false, 0, 0600, 0660},
        {"source less both umasks", source.get(), false, true, false, 0, 0, 0, false, 0100, 0600, 0650},
        {"nothing asked leaves the file", source.get(), false, false, false, 0, 0, 0, false, 0, 0604, 0604},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The rows share one file, so its mode is set anew before each call; otherwise a row would
        // start from the result of the one before.
        ASSERT_EQ(::chmod(path.c_str(), c.start), 0);
        KivdUtility::modifyMode(file, *c.source, c.subst, c.plus, c.minus, c.substMode, c.plusBits, c.minusBits,
                                none, false, c.afterCalculation, c.sourceUmask, 0);
        EXPECT_EQ(permissionsOf(path), c.expected);
    }
}

// The list "u+x" changes the received 0600 to 0700 before it is written, so modifiers act on the
// record and only reach the file when the mode is selected.
TEST(KivdUtilityAttributes, SelectedAttributesWithModifiers) {
    SavedUmask umask(022);
    kiv_testing::TempDir tmp;
    const std::string path = tmp.write("f", "x");
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    // Uses the process's own uid and gid, so the test needs no privilege.
    auto received = record(LuzoFileAttributes::FLAGS_OF_STAT, S_IFREG | 0600, ::getuid(), ::getgid(), 1000000);
    KivuUnixModeModifierList modifiers;
    modifiers.load("u+x", false);
    KivuUnixOwnerMapList owners;
    KivuUnixGroupMapList groups;
    bool modeWritten = false;
    // Mode and modification time only.
    KivdUtility::modifyFileAttributes(KivFile(path), received->getType(), received->getBufferPtr(),
                                      received->getLength(), false, true, false, false, false, false, false, 0, false,
                                      false, true, false, false, owners, groups, false, modifiers, false, modeWritten);
    EXPECT_TRUE(modeWritten);
    EXPECT_EQ(permissionsOf(path), 0700u);
    EXPECT_EQ(statOf(path).st_mtime, 1000000);

    // Neither mode nor times selected: nothing of them is written.
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    KivdUtility::modifyFileAttributes(KivFile(path), received->getType(), received->getBufferPtr(),
                                      received->getLength(), false, false, false, false, false, false, false, 0,
                                      false, false, false, false, false, owners, groups, false, modifiers, false,
                                      modeWritten);
    // The variable still holds true from the first call, so false here shows that the call resets
    // it rather than only ever setting it.
    EXPECT_FALSE(modeWritten);
    EXPECT_EQ(permissionsOf(path), 0600u);
}

// With the "all" switch on, the time switches stay off and the time is written nevertheless. The
// modifiers still apply first: 0600 with "go+r" becomes 0644.
TEST(KivdUtilityAttributes, AllWritesTheModifiedRecord) {
    SavedUmask umask(022);
    kiv_testing::TempDir tmp;
    const std::string path = tmp.write("f", "x");
    auto received = record(LuzoFileAttributes::FLAGS_OF_STAT, S_IFREG | 0600, ::getuid(), ::getgid(), 2000000);
    KivuUnixModeModifierList modifiers;
    modifiers.load("go+r", false);
    KivuUnixOwnerMapList owners;
    KivuUnixGroupMapList groups;
    bool modeWritten = false;
    KivdUtility::modifyFileAttributes(KivFile(path), received->getType(), received->getBufferPtr(),
                                      received->getLength(), true, true, false, false, false, false, false, 0, false,
                                      false, false, false, false, owners, groups, false, modifiers, false, modeWritten);
    EXPECT_TRUE(modeWritten);
    EXPECT_EQ(permissionsOf(path), 0644u);
    EXPECT_EQ(statOf(path).st_mtime, 2000000) << "the rest of the record is written too";
}

// A file whose status, handed in, shows every value the record gives is left untouched; any value
// that differs is still written, switch by switch, for files, directories and links, by path and
// through a descriptor. Rows that change an owner need root.
TEST(KivdUtilityAttributes, KnownStatusWritesWhatDiffers) {
    SavedUmask umask(022);
    using A = LuzoFileAttributes;
    // Decides what is created and how it is reached; Descriptor is a regular file that is also
    // opened and changed through its descriptor.
    enum class Kind { File, Directory, Link, Descriptor };
    // Everything defaults to off, so a row's designated initializer names only what it selects.
    struct Switches {
        bool all = false;
        bool mode = false;
        bool ownerGroup = false;
        bool times = false;
        bool owner = false;
        bool group = false;
        bool mtime = false;
        bool atime = false;
    };
    // The file starts at mode 0750, mtime 1,000,000 (plus fileNsec), atime 900,000 and its
    // creator's owner; the record gives the same but for the row's own values.
    struct Case {
        // The numbers are the record's values, except the nanoseconds, which belong to the file.
        // The two deltas are added to the file's real uid and gid, so 0 means the same owner
        // whoever runs the test.
        const char* name;
        Kind kind;
        Switches on;
        uint16_t mode;
        time_t mtime;
        time_t atime;
        long fileNsec;
        uint32_t uidDelta;
        uint32_t gidDelta;
        // When set, the name decides over the record's number: the uid may equal the file's and
        // the owner still counts as different.
        const char* ownerName;
        // Whether the file itself is expected to change.
        bool written;
        // The expected flag, which is not the same as a change on disk: it is true when the mode
        // was selected and the file already holds it, as in the rows where nothing differs.
        bool modeWritten;
    };
    constexpr time_t M = 1000000;
    constexpr time_t T = 900000;
    const Switches all{.all = true};
    const Switches mode{.mode = true};
    const Switches times{.times = true};
    const Switches mtime{.mtime = true};
    const Switches atime{.atime = true};
    const Switches ownerGroup{.ownerGroup = true};
    const Switches owner{.owner = true};
    const Switches group{.group = true};
    const Switches modeAndTimes{.mode = true, .times = true};
    // Rows come in pairs: a selected value that differs must be written, and a difference in an
    // unselected one must not cause a write. The record has whole seconds only, so a file at
    // 1,000,000 s and 500 ns differs from a record at 1,000,000 s. For a link, a different mode
    // alone never counts as a difference.
    const std::vector<Case> cases = {
        {"all, nothing differs", Kind::File, all, 0750, M, T, 0, 0, 0, nullptr, false, true},
        {"all, mode", Kind::File, all, 0700, M, T, 0, 0, 0, nullptr, true, true},
        {"all, mtime", Kind::File, all, 0750, M + 1, T, 0, 0, 0, nullptr, true, true},
        {"all, atime", Kind::File, all, 0750, M, T + 1, 0, 0, 0, nullptr, true, true},
        {"all, a fraction of a second on the file", Kind::File, all, 0750, M, T, 500, 0, 0, nullptr, true, true},
        {"mode, nothing differs", Kind::File, mode, 0750, M, T, 0, 0, 0, nullptr, false, true},
        {"mode, mode", Kind::File, mode, 0755, M, T, 0, 0, 0, nullptr, true, true},
        {"mode, only the unselected times", Kind::File, mode, 0750, M + 1, T + 1, 0, 0, 0, nullptr, false, true},
        {"times, nothing differs", Kind::File, times, 0750, M, T, 0, 0, 0, nullptr, false, false},
        {"times, mtime", Kind::File, times, 0750, M - 1, T, 0, 0, 0, nullptr, true, false},
        {"times, atime", Kind::File, times, 0750, M, T - 1, 0, 0, 0, nullptr, true, false},
        {"times, a fraction of a second", Kind::File, times, 0750, M, T, 1, 0, 0, nullptr, true, false},
        {"times, only the unselected mode", Kind::File, times, 0700, M, T, 0, 0, 0, nullptr, false, false},
        {"mode and times, mtime", Kind::File, modeAndTimes, 0750, M + 5, T, 0, 0, 0, nullptr, true, true},
        {"mtime, only the atime", Kind::File, mtime, 0750, M, T + 1, 0, 0, 0, nullptr, false, false},
        {"mtime, mtime", Kind::File, mtime, 0750, M + 1, T, 0, 0, 0, nullptr, true, false},
        {"atime, atime", Kind::File, atime, 0750, M, T + 1, 0, 0, 0, nullptr, true, false},
        {"owner and group, group", Kind::File, ownerGroup, 0750, M, T, 0, 0, 7, nullptr, true, false},
        {"owner and group, owner", Kind::File, ownerGroup, 0750, M, T, 0, 7, 0, nullptr, true, false},
        {"owner, owner", Kind::File, owner, 0750, M, T, 0, 7, 0, nullptr, true, false},
        {"owner, only the group", Kind::File, owner, 0750, M, T, 0, 0, 7, nullptr, false, false},
        {"group, group", Kind::File, group, 0750, M, T, 0, 0, 7, nullptr, true, false},
        {"all, owner", Kind::File, all, 0750, M, T, 0, 7, 0, nullptr, true, true},
        {"all, an owner's name standing for another", Kind::File, all, 0750, M, T, 0, 0, 0, "daemon", true, true},
        {"directory, all, nothing differs", Kind::Directory, all, 0750, M, T, 0, 0, 0, nullptr, false, true},
        {"directory, all, mode", Kind::Directory, all, 0700, M, T, 0, 0, 0, nullptr, true, true},
        {"directory, times, mtime", Kind::Directory, times, 0750, M + 1, T, 0, 0, 0, nullptr, true, false},
        {"link, all, only its mode", Kind::Link, all, 0750, M, T, 0, 0, 0, nullptr, false, true},
        {"link, mode, only its mode", Kind::Link, mode, 0700, M, T, 0, 0, 0, nullptr, false, true},
        {"link, times, mtime", Kind::Link, times, 0750, M + 1, T, 0, 0, 0, nullptr, true, false},
        {"link, all, a fraction of a second", Kind::Link, all, 0750, M, T, 9, 0, 0, nullptr, true, true},
        {"descriptor, all, nothing differs", Kind::Descriptor, all, 0750, M, T, 0, 0, 0, nullptr, false, true},
        {"descriptor, all, mode", Kind::Descriptor, all, 0700, M, T, 0, 0, 0, nullptr, true, true},
        {"descriptor, times, mtime", Kind::Descriptor, times, 0750, M + 1, T, 0, 0, 0, nullptr, true, false},
    };
    const bool root = ::geteuid() == 0;
    const KivuUnixOwnerMapList owners;
    const KivuUnixGroupMapList groups;
    const KivuUnixModeModifierList modifiers;
    int row = 0;
    // Given its path, the file object is made only to write: the same rows hold.
    for (const bool byPath : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(byPath ? "by path" : "by file object");
            // Left out with continue, not GTEST_SKIP, which would end the whole test and lose the
            // rows that need no privilege.
            if ((c.uidDelta != 0 || c.gidDelta != 0 || c.ownerName != nullptr) && !root) {
                continue;
            }
            kiv_testing::TempDir tmp;
            const std::string path = tmp.file("e" + std::to_string(row++));
            const bool link = c.kind == Kind::Link;
            if (c.kind == Kind::Directory) {
                ASSERT_EQ(::mkdir(path.c_str(), 0750), 0);
            } else if (link) {
                ASSERT_EQ(::symlink(tmp.write("target", "x").c_str(), path.c_str()), 0);
            } else {
                // The helper takes a name relative to the temporary directory, so the directory's
                // path and the slash after it are cut off.
                tmp.write(path.substr(tmp.path().size() + 1), "x");
                ASSERT_EQ(::chmod(path.c_str(), 0750), 0);
            }
            // utimensat takes the access time first and the modification time second. It is called
            // after the content and mode are in place, because writing content would move the
            // modification time, and without following links, so that a link gets the times
            // itself.
            const struct timespec fileTimes[2] = {{T, 0}, {M, c.fileNsec}};
            ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), fileTimes, AT_SYMLINK_NOFOLLOW), 0);
            // Read last in the preparation, since it serves twice: as the known status handed to
            // the call and as the state the result is compared with.
            const struct stat before = statOf(path);
            const struct timespec recordMtime {c.mtime, 0};
            const struct timespec recordAtime {c.atime, 0};
            const uint16_t nameLength = c.ownerName == nullptr ? 0 : static_cast<uint16_t>(std::strlen(c.ownerName));
            // The name flag is set only together with a name, so the record never announces one
            // that isn't there.
            const uint32_t flags = A::FLAGS_OF_STAT | (c.ownerName == nullptr ? 0 : A::FLAG_OWNER_NAME);
            // File type from the entry on disk, permission bits from the row.
            std::unique_ptr<A> received(A::createByLoadAttributes(
                flags, static_cast<uint16_t>((before.st_mode & ~07777) | c.mode), before.st_uid + c.uidDelta,
                before.st_gid + c.gidDelta, &recordAtime, &recordMtime, &recordMtime, 0, 0, link, c.ownerName,
                nameLength, nullptr, 0));
            int descriptor = -1;
            if (c.kind == Kind::Descriptor) {
                descriptor = ::open(path.c_str(), O_RDWR);
                ASSERT_GE(descriptor, 0);
            }
            // Starts as the opposite of what is expected, so the check fails if the call leaves it
            // alone.
            bool modeWritten = !c.modeWritten;
            // The generic parameter lets one argument list serve both overloads: a string picks
            // the one taking a path, a KivFile the one taking a file object.
            const auto modify = [&](const auto& target) {
                KivdUtility::modifyFileAttributes(target, received->getType(), received->getBufferPtr(),
                                                  received->getLength(), c.on.all, c.on.mode, c.on.ownerGroup,
                                                  c.on.times, false, false, false, 0, c.on.owner, c.on.group,
                                                  c.on.mtime, c.on.atime, false, owners, groups, false, modifiers,
                                                  c.kind == Kind::Directory, modeWritten, descriptor, &before);
            };
            if (byPath) {
                modify(path);
            } else {
                modify(KivFile(path));
            }
            if (descriptor >= 0) {
                ::close(descriptor);
            }
            const struct stat after = statOf(path);
            const auto same = [](const struct timespec& a, const struct timespec& b) {
                return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
            };
            // The change time is left out here because it can't be set to a chosen value; it moves
            // with any write of the other attributes.
            const bool changed = after.st_mode != before.st_mode || after.st_uid != before.st_uid ||
                                 after.st_gid != before.st_gid || !same(after.st_mtim, before.st_mtim) ||
                                 !same(after.st_atim, before.st_atim);
            EXPECT_EQ(changed, c.written);
            if (!c.written) {
                // A chmod, chown or utimensat that repeats the old values would still move the
                // change time, so an equal one shows that none was made. Comparing only mode,
                // owner and times would miss that.
                EXPECT_TRUE(same(after.st_ctim, before.st_ctim)) << "nothing is written, not even the same values";
            }
            EXPECT_EQ(modeWritten, c.modeWritten);
        }
    }
}

// A user's resync of a tree copied from root's files: every entry's owner and group differ from
// the record's and are not the user's to give. Within reach, no entry is taken for out of date and
// nothing is applied, nor raised; without, every record is applied again.
TEST(KivdUtilityAttributes, OwnersOutOfReachLeaveAnUnchangedTreeUnapplied) {
    // Root is needed twice over: to give the entries to another user and then to run the calls as
    // that user.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to make root's records over the user nobody's files";
    }
    using A = LuzoFileAttributes;
    constexpr int ENTRIES = 12;
    constexpr time_t M = 1000000;
    kiv_testing::TempDir tmp;
    // The calls below run as another user, who must be able to search this directory to reach the
    // entries.
    ASSERT_EQ(::chmod(tmp.path().c_str(), 0755), 0);
    for (int i = 0; i < ENTRIES; ++i) {
        const std::string path = tmp.file("e" + std::to_string(i));
        // Entries 0, 3, 6 and 9 are directories and the other eight are files, so both kinds go
        // through the comparison.
        if (i % 3 == 0) {
            ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
        } else {
            tmp.write("e" + std::to_string(i), "x");
            ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
        }
        ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
        // Set to the time the record carries, which leaves owner and group as the only
        // differences.
        const struct timespec times[2] = {{M, 0}, {M, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }
    struct Case {
        const char* label;
        bool all;
        bool withinReach;
        int applied;
    };
    // The second row selects mode, owner and group, and times one by one instead of "all". Within
    // reach, all 12 entries are kept and none applied; in the last row the foreign owner makes all
    // 12 count as out of date.
    const std::vector<Case> cases = {
        {"-a within reach", true, true, 0},
        {"-ogpt within reach", false, true, 0},
        {"-a not within reach", true, false, ENTRIES},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The counts come back as text and are compared outside, so one comparison covers applied,
        // kept and raised together.
        const std::string answer = kiv_io_testing::runAsNobody([&]() -> std::string {
            const KivuUnixOwnerMapList owners;
            const KivuUnixGroupMapList groups;
            const KivuUnixModeModifierList modifiers;
            // Stands for the tree's own applying, which would be refused the owner: counted only.
            int applied = 0;
            int kept = 0;
            int raised = 0;
            // The saver is used only when no descriptor is given, hence the -1 in the call below.
            const KivdUtility::AttributeSaver saver = [&](A&, bool&, const struct stat*) { ++applied; };
            for (int i = 0; i < ENTRIES; ++i) {
                const std::string path = tmp.file("e" + std::to_string(i));
                const struct stat status = statOf(path);
                // Root's owner and group, as the source's record gives them.
                const std::unique_ptr<A> received =
                    record(A::FLAGS_OF_STAT, static_cast<uint16_t>(status.st_mode), 0, 0, M);
                bool modeWritten = false;
                bool untouched = false;
                try {
                    // The switches for mode, owner and group, and times are the negation of "all",
                    // so a row uses either the whole record or the selection, never both.
                    KivdUtility::modifyFileAttributes(path, received->getType(), received->getBufferPtr(),
                                                      received->getLength(), c.all, !c.all, !c.all, !c.all, false,
                                                      false, false, 0, false, false, false, false, false, owners,
                                                      groups, false, modifiers, S_ISDIR(status.st_mode), modeWritten,
                                                      -1, &status, &untouched, nullptr, &saver, c.withinReach);
                } catch (const ::luzo::_rt::LuzoException&) {
                    // Counted instead of ending the loop, so one refusal doesn't hide the outcome
                    // of the remaining entries.
                    ++raised;
                }
                kept += untouched ? 1 : 0;
            }
            return "applied " + std::to_string(applied) + ", kept " + std::to_string(kept) + ", raised " +
                   std::to_string(raised);
        });
        // The expected kept count is derived: an entry is either applied or left untouched, so the
        // two add up to 12.
        EXPECT_EQ(answer, "applied " + std::to_string(c.applied) + ", kept " + std::to_string(ENTRIES - c.applied) +
                              ", raised 0");
    }
}

class KivdUtilityAsRoot : public ::testing::Test {
protected:
    // A skip in SetUp keeps the test body from running, so the bodies may call chown without
    // checking for root.
    void SetUp() override {
        if (::geteuid() != 0) {
            GTEST_SKIP() << "changing owners needs root";
        }
    }
    // GoogleTest makes a new fixture object for each test, so no two tests share this directory.
    kiv_testing::TempDir tmp;
};

// The map turns uid 1000 into 2000; the group list is empty, so gid 1000 is written as received.
// The file's own owner plays no part.
TEST_F(KivdUtilityAsRoot, AllAppliesOwnerMapsAndModifiers) {
    SavedUmask umask(022);
    const std::string path = tmp.write("f", "x");
    auto received = record(LuzoFileAttributes::FLAGS_OF_STAT, S_IFREG | 0600, 1000, 1000, 3000000);
    std::unique_ptr<KivuUnixOwnerMapList> owners(KivuUnixOwnerMapList::createInstanceByLoad("1000:2000"));
    KivuUnixGroupMapList groups;
    KivuUnixModeModifierList modifiers;
    modifiers.load("go+r", false);
    bool modeWritten = false;
    KivdUtility::modifyFileAttributes(KivFile(path), received->getType(), received->getBufferPtr(),
                                      received->getLength(), true, true, true, false, false, false, false, 0, false,
                                      false, false, false, false, *owners, groups, false, modifiers, false,
                                      modeWritten);
    const struct stat status = statOf(path);
    EXPECT_EQ(status.st_uid, 2000u);
    EXPECT_EQ(status.st_gid, 1000u);
    EXPECT_EQ(status.st_mode & 07777, 0644u);
}

// Owner, group and mode are selected one by one here, and a mode modifier is present as well. The
// group map turns 1001 into 3000, uid 1000 passes unmapped, and "g+w" makes 0600 into 0620; none
// of the three may undo another.
TEST_F(KivdUtilityAsRoot, SelectedOwnerSurvivesModeModifiers) {
    SavedUmask umask(022);
    const std::string path = tmp.write("f", "x");
    auto received = record(LuzoFileAttributes::FLAGS_OF_STAT, S_IFREG | 0600, 1000, 1001);
    std::unique_ptr<KivuUnixGroupMapList> groups(KivuUnixGroupMapList::createInstanceByLoad("1001:3000"));
    KivuUnixOwnerMapList owners;
    KivuUnixModeModifierList modifiers;
    modifiers.load("g+w", false);
    bool modeWritten = false;
    KivdUtility::modifyFileAttributes(KivFile(path), received->getType(), received->getBufferPtr(),
                                      received->getLength(), false, true, true, false, false, false, false, 0, false,
                                      false, false, false, false, owners, *groups, false, modifiers, false,
                                      modeWritten);
    const struct stat status = statOf(path);
    EXPECT_EQ(status.st_uid, 1000u);
    EXPECT_EQ(status.st_gid, 3000u);
    EXPECT_EQ(status.st_mode & 07777, 0620u);
}

// The calls build on each other: each starts from the owner and group the one before left, so
// their order matters. The expected numbers need a system where the user and the group "daemon"
// both have number 1.
TEST_F(KivdUtilityAsRoot, OwnerAndGroupByNumberAndName) {
    const std::string path = tmp.write("f", "x");
    // Two different, unusual numbers, so that a swapped or lost value would show up.
    ASSERT_EQ(::chown(path.c_str(), 1234, 4321), 0);
    const KivFile file(path);

    KivdUtility::modifyOwnerGroup(file, false, false, false, true, 0, 0, "", "daemon");
    EXPECT_EQ(statOf(path).st_uid, 1234u) << "a group alone keeps the owner";
    EXPECT_EQ(statOf(path).st_gid, 1u);

    KivdUtility::modifyOwnerGroup(file, true, false, false, false, 555, 0, "", "");
    EXPECT_EQ(statOf(path).st_uid, 555u);
    EXPECT_EQ(statOf(path).st_gid, 1u) << "a user number alone keeps the group";

    // Both numbers and both names are given; 7 and 8 must win over the 1 and 1 that the names
    // stand for.
    KivdUtility::modifyOwnerGroup(file, true, true, true, true, 7, 8, "daemon", "daemon");
    EXPECT_EQ(statOf(path).st_uid, 7u) << "a number wins over a name";
    EXPECT_EQ(statOf(path).st_gid, 8u);

    KivdUtility::modifyOwnerGroup(file, false, false, true, false, 0, 0, "daemon", "");
    EXPECT_EQ(statOf(path).st_uid, 1u);
    EXPECT_EQ(statOf(path).st_gid, 8u);

    // With nothing given the call is a no-op, and the uid of 1 from the previous step stays.
    KivdUtility::modifyOwnerGroup(file, false, false, false, false, 0, 0, "", "");
    EXPECT_EQ(statOf(path).st_uid, 1u);
}

// Each call pairs a valid number with an unknown name for the other half. The number must not be
// written on its own: names are resolved before the change, so the file keeps both its owner and
// its group.
TEST(KivdUtilityOwners, UnknownNamesChangeNothing) {
    kiv_testing::TempDir tmp;
    const std::string path = tmp.write("f", "x");
    const struct stat before = statOf(path);
    const KivFile file(path);
    EXPECT_THROW(KivdUtility::modifyOwnerGroup(file, false, true, true, false, 0, 0, "no-such-user-kiv", ""),
                 luzo::_rt::LuzoStdException);
    EXPECT_THROW(KivdUtility::modifyOwnerGroup(file, true, false, false, true, 0, 0, "", "no-such-group-kiv"),
                 luzo::_rt::LuzoStdException);
    EXPECT_EQ(statOf(path).st_uid, before.st_uid);
    EXPECT_EQ(statOf(path).st_gid, before.st_gid);
}

}  // namespace
