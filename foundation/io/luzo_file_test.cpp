#include "foundation/io/luzo_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <utime.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

#include "foundation/cutil/luzo_umask.h"
#include "foundation/io/io_exceptions.h"
#include "foundation/rt/exceptions.h"
#include "testing/capture_output.h"
#include "testing/foundation/io/io_test_support.h"
#include "testing/temp_dir.h"

using luzo::io::LuzoFile;
using luzo::io::LuzoFilenameFilter;

namespace {

std::string systemText(int error) { return std::strerror(error); }

std::string parentOf(const std::string& path) {
    std::unique_ptr<LuzoFile> parent(LuzoFile(path).createParent());
    return parent ? parent->getPath() : "<null>";
}

}  // namespace

TEST(FilePathHelpers, TrailingSeparatorsAndRoots) {
    const struct {
        const char* in;
        bool keepDot;
        bool keepDrive;
        const char* out;
    } trailing[] = {
        {"a//", false, false, "a/"}, {"/", false, false, "/"},   {"a/.", false, false, "a"},
        {"a/.", true, false, "a/."}, {"/.", false, false, "/."}, {"C:/", false, true, "C:/"},
        {"C:/", false, false, "C:"}, {"C:", false, true, "C:"},  {"a/b", false, false, "a/b"},
        {"", false, false, ""},
    };
    for (const auto& c : trailing) {
        EXPECT_EQ(c.out, LuzoFile::normalizeTrailingDirectorySeparator(c.in, c.keepDot, c.keepDrive)) << c.in;
    }
    EXPECT_EQ("a", LuzoFile::normalizeTrailingDirectorySeparatorAsPlatformPath("a/", true));
    // Every trailing separator goes, unlike the one the normaliser takes; the root stays.
    for (const auto& [in, out] : std::vector<std::pair<std::string, std::string>> {
             {"a//", "a"}, {"/", "/"}, {"//", "/"}, {"a/b/", "a/b"}, {"a", "a"}, {"", ""}}) {
        EXPECT_EQ(out, LuzoFile::withoutTrailingSeparators(in)) << in;
    }
    for (const auto& [in, out] : std::vector<std::pair<std::string, std::string>> {
             {"a//b", "a/b"}, {"//a///b//", "/a/b/"}, {".//a", "./a"}, {"a/b", "a/b"}, {"/", "/"}, {"", ""}}) {
        EXPECT_EQ(out, LuzoFile::withoutRepeatedSeparators(in)) << in;
    }

    const struct {
        const char* in;
        bool ends;
    } ends[] = {{"", false}, {".", false}, {"/.", true}, {"a/", true}, {"a/b", false}, {"a/.b", false}};
    for (const auto& c : ends) {
        EXPECT_EQ(c.ends, LuzoFile::endsWithSeparator(c.in)) << c.in;
    }

    std::string root;
    EXPECT_EQ("a/b", LuzoFile::removeRootPath("/a/b", root));
    EXPECT_EQ("/", root);
    EXPECT_EQ("a/b", LuzoFile::removeRootPath("a/b", root));
    EXPECT_EQ("", root);
    EXPECT_EQ("/a", LuzoFile::removeRootPath("//a", root));
    EXPECT_EQ("/", root);

    bool driveOnly = false;
    EXPECT_TRUE(LuzoFile::isWinRootPath("c:", driveOnly));
    EXPECT_TRUE(driveOnly);
    EXPECT_TRUE(LuzoFile::isWinRootPath("Z:/", driveOnly));
    EXPECT_FALSE(driveOnly);
    EXPECT_FALSE(LuzoFile::isWinRootPath("1:/", driveOnly));
    EXPECT_FALSE(LuzoFile::isWinRootPath("C:\\", driveOnly));
    EXPECT_FALSE(LuzoFile::isWinRootPath("C:/x", driveOnly));
    EXPECT_TRUE(LuzoFile::isUNCPath("\\\\host\\share"));
    EXPECT_FALSE(LuzoFile::isUNCPath("\\x"));

    EXPECT_TRUE(LuzoFile::compareNames("abc", "abc"));
    EXPECT_FALSE(LuzoFile::compareNames("abc", "ABC"));
    EXPECT_TRUE(LuzoFile::nameStartsWith("abc", "ab"));
    EXPECT_TRUE(LuzoFile::nameStartsWith("abc", ""));
    EXPECT_FALSE(LuzoFile::nameStartsWith("xabc", "ab"));
}

TEST(FilePathHelpers, JoinsParentsNamesAndNormalForms) {
    const struct {
        const char* directory;
        const char* name;
        const char* joined;
    } joins[] = {
        {"d", "x", "d/x"}, {"d/", "x", "d/x"}, {"d", "", "d"}, {"", "x", "x"}, {"d", "/x", "d//x"}, {"", "", ""},
    };
    for (const auto& c : joins) {
        EXPECT_EQ(c.joined, LuzoFile(c.directory, c.name).getPath()) << c.directory << " + " << c.name;
        std::unique_ptr<LuzoFile> heap(LuzoFile::createInstance(c.directory, c.name));
        EXPECT_EQ(c.joined, heap->getPath());
    }
    // A path is what the system reads of it: text after a NUL is no part of it, however made.
    const std::string withNul("d/x\0/../../etc", 15);
    EXPECT_EQ("d/x", LuzoFile(withNul).getPath());
    EXPECT_EQ("x", LuzoFile(withNul).getName());
    EXPECT_EQ("d/x", LuzoFile("d", withNul.substr(2)).getPath());
    EXPECT_EQ("d/x", LuzoFile(boost::filesystem::path(withNul)).getPath());

    const struct {
        const char* path;
        const char* parent;
        const char* name;
        const char* normal;
    } forms[] = {
        {"/", "<null>", "/", "/"},
        {"", "<null>", "", ""},
        {"a", "<null>", "a", "a"},
        {"/a", "/", "a", "/a"},
        {"a/b/", "a/b", ".", "a/b/."},
        {"a/b", "a", "b", "a/b"},
        {"a/./b/../c", "a/./b/..", "c", "a/c"},
        {"a/..", "a", "..", "."},
    };
    for (const auto& c : forms) {
        EXPECT_EQ(c.parent, parentOf(c.path)) << c.path;
        EXPECT_EQ(c.name, LuzoFile(std::string(c.path)).getName()) << c.path;
        EXPECT_EQ(c.normal, LuzoFile(std::string(c.path)).getNormalizedPath()) << c.path;
    }

    // Paths already normal are answered without normalising them: every path made of these
    // elements, with and without a leading separator, reads as full normalisation has it.
    const std::vector<std::string> elements = {"a", "bc", ".", "..", "", "...", ".a", "a."};
    std::vector<std::string> paths = {""};
    for (int depth = 0; depth < 4; ++depth) {
        std::vector<std::string> longer;
        for (const std::string& head : paths) {
            for (const std::string& element : elements) {
                longer.push_back(head.empty() ? element : head + "/" + element);
            }
        }
        paths.insert(paths.end(), longer.begin(), longer.end());
    }
    for (const std::string& relative : paths) {
        for (const std::string& path : {relative, "/" + relative, "//" + relative}) {
            const std::string full = boost::filesystem::path(path).lexically_normal().string();
            const std::string expected = path.empty() ? "" : (full.empty() ? "." : full);
            EXPECT_EQ(expected, LuzoFile(path).getNormalizedPath()) << path;
        }
    }

    const std::string cwd = boost::filesystem::current_path().string();
    EXPECT_EQ(cwd + "/a/../b", LuzoFile(std::string("a/../b")).getAbsolutePath());
    EXPECT_EQ(cwd + "/b", LuzoFile(std::string("a/../b")).getNormalizedAbsolutePath());
    EXPECT_EQ("/x/y", LuzoFile(std::string("/x/y")).getAbsolutePath());

    LuzoFile ab(std::string("a/b"));
    LuzoFile abSlash(std::string("a/b/"));
    LuzoFile abAgain(std::string("a/b"));
    EXPECT_FALSE(ab.equals(abSlash));
    EXPECT_TRUE(ab.equals(abAgain));
    std::unique_ptr<LuzoFile> clone(abSlash.createClone());
    EXPECT_EQ("a/b/", clone->getPath());
    EXPECT_TRUE(LuzoFile(std::string("/x")).isAbsolute());
    EXPECT_TRUE(LuzoFile(std::string("x")).isRelative());
    EXPECT_FALSE(ab.isHidden());
    EXPECT_FALSE(ab.isArchive());
}

// A name is cut out of the path without the library where that is plain; every form must still
// answer as the library does.
TEST(FilePathHelpers, NameAnswersAsTheLibrarysLastElement) {
    const char* paths[] = {"a/b",
                           "/a/b/c",
                           "ab/c",
                           "/usr/share/doc/x.gz",
                           "a//b",
                           "///x",
                           "//net",
                           "//net/x",
                           "/a",
                           "a/",
                           "/a/b/",
                           "/",
                           "//",
                           ".",
                           "..",
                           "a/.",
                           "a/..",
                           "x/.hidden",
                           "x",
                           "",
                           "dir/with space",
                           "./x",
                           "../x"};
    for (const char* path : paths) {
        EXPECT_EQ(boost::filesystem::path(path).filename().string(), LuzoFile(std::string(path)).getName()) << path;
    }
}

class FileQueryTest : public kiv_testing::TempDirTest {};

// An absolute path stands as it is, without the working directory: also where that directory has
// been removed and the system can no longer name it.
TEST_F(FileQueryTest, AbsolutePathsNeedNoWorkingDirectory) {
    const std::string before = boost::filesystem::current_path().string();
    const std::string gone = tmp.path() + "/gone";
    ASSERT_EQ(0, ::mkdir(gone.c_str(), 0700));
    ASSERT_EQ(0, ::chdir(gone.c_str()));
    ASSERT_EQ(0, ::rmdir(gone.c_str()));
    const struct {
        const char* path;
        const char* absolute;
        const char* normalized;
    } cases[] = {
        {"/x/y", "/x/y", "/x/y"},
        {"/x/../y", "/x/../y", "/y"},
        {"/x/./y/", "/x/./y/", "/x/y/."},
        {"//x/y", "//x/y", "//x/y"},
        {"/", "/", "/"},
    };
    for (const auto& c : cases) {
        EXPECT_NO_THROW({
            EXPECT_EQ(c.absolute, LuzoFile(std::string(c.path)).getAbsolutePath()) << c.path;
            EXPECT_EQ(c.normalized, LuzoFile(std::string(c.path)).getNormalizedAbsolutePath()) << c.path;
        }) << c.path;
    }
    ASSERT_EQ(0, ::chdir(before.c_str()));
}

TEST_F(FileQueryTest, TypesLinksAndSizes) {
    const std::string file = tmp.write("f", "12345");
    const std::string link = tmp.file("link");
    const std::string dangling = tmp.file("dangling");
    ASSERT_EQ(0, ::symlink(file.c_str(), link.c_str()));
    ASSERT_EQ(0, ::symlink(tmp.file("nowhere").c_str(), dangling.c_str()));
    ASSERT_EQ(0, ::mkfifo(tmp.file("fifo").c_str(), 0600));

    LuzoFile f(file), l(link), d(dangling), dir(tmp.path()), missing(tmp.file("missing"));
    EXPECT_FALSE(d.exists(false));
    EXPECT_TRUE(d.exists(true));
    EXPECT_TRUE(d.isSymlink());
    EXPECT_TRUE(l.isFile(false));
    EXPECT_FALSE(l.isFile(true));
    EXPECT_TRUE(dir.isDirectory(false));
    EXPECT_FALSE(missing.exists(true));
    EXPECT_FALSE(missing.isFile(false));
    EXPECT_EQ(5u, f.length());
    EXPECT_EQ(5u, l.length());
    EXPECT_EQ(0u, dir.length());
    EXPECT_EQ(0u, missing.length());
    EXPECT_EQ(file, l.getSymlinkTargetName());
    EXPECT_EQ(file, l.getCanonicalPath());
    EXPECT_TRUE(LuzoFile(std::string("/dev/null")).isDevice(false));
    EXPECT_FALSE(f.isDevice(false));
    EXPECT_TRUE(LuzoFile(tmp.file("fifo")).isSpecial(false));
    EXPECT_THROW(missing.isDevice(false), luzo::io::LuzoFileNotFoundException);
    EXPECT_FALSE(f.isEmpty());
    EXPECT_TRUE(LuzoFile(tmp.write("empty", "")).isEmpty());
    EXPECT_FALSE(missing.isEmpty());
    EXPECT_THROW(missing.getSymlinkTargetName(), luzo::_rt::LuzoStdException);
    EXPECT_TRUE(f.residesInDeviceOf(dir, false));
    EXPECT_FALSE(f.residesInDeviceOf(missing, false));
    EXPECT_FALSE(f.residesInDeviceOf(LuzoFile(std::string("/proc/self")), true));
}

// Existence followed and not followed, for each kind of name a tree holds or lacks.
TEST_F(FileQueryTest, ExistenceOfEachKindOfName) {
    const std::string file = tmp.write("f", "12345");
    ASSERT_EQ(0, ::mkdir(tmp.file("dir").c_str(), 0700));
    ASSERT_EQ(0, ::mkfifo(tmp.file("fifo").c_str(), 0600));
    ASSERT_EQ(0, ::symlink(file.c_str(), tmp.file("to-file").c_str()));
    ASSERT_EQ(0, ::symlink("dir", tmp.file("to-dir").c_str()));
    ASSERT_EQ(0, ::symlink("nowhere", tmp.file("dangling").c_str()));
    ASSERT_EQ(0, ::symlink("dangling", tmp.file("to-dangling").c_str()));
    const struct {
        const char* name;
        bool followed;
        bool notFollowed;
    } cases[] = {
        {"f", true, true},
        {"dir", true, true},
        {"dir/", true, true},
        {"fifo", true, true},
        {"to-file", true, true},
        {"to-dir", true, true},
        {"to-dir/", true, true},
        {"dangling", false, true},
        {"to-dangling", false, true},
        {"missing", false, false},
        {"missing/below", false, false},
        {"f/below", false, false},
        {"f/", false, false},
        {"dangling/below", false, false},
        {"to-dir/missing", false, false},
    };
    for (const auto& c : cases) {
        const LuzoFile f(tmp.file(c.name));
        EXPECT_EQ(c.followed, f.exists(false)) << c.name;
        EXPECT_EQ(c.notFollowed, f.exists(true)) << c.name;
    }
}

// A link that leads round in a circle is asked like one that leads nowhere: missing when followed,
// there as a link; no query of a walk over it fails.
TEST_F(FileQueryTest, ALinkThatCannotBeFollowedAnswersAsADanglingOne) {
    ASSERT_EQ(0, ::symlink("self", tmp.file("self").c_str()));
    ASSERT_EQ(0, ::symlink("b", tmp.file("a").c_str()));
    ASSERT_EQ(0, ::symlink("a", tmp.file("b").c_str()));
    // Nor can a link be followed to a name longer than the system takes.
    ASSERT_EQ(0, ::symlink(std::string(300, 'n').c_str(), tmp.file("long").c_str()));
    for (const char* name : {"self", "a", "a/below", "long"}) {
        SCOPED_TRACE(name);
        LuzoFile loop(tmp.file(name));
        const bool link = std::string(name) != "a/below";
        // Held, as a walk holds its entries' status.
        LuzoFile held(tmp.file(name));
        held.holdStatus();
        EXPECT_FALSE(held.isDirectory(false));
        EXPECT_EQ(link, held.exists(true));
        EXPECT_FALSE(loop.exists(false));
        EXPECT_EQ(link, loop.exists(true));
        EXPECT_EQ(link, loop.isSymlink());
        EXPECT_FALSE(loop.isFile(false));
        EXPECT_FALSE(loop.isDirectory(false));
        EXPECT_FALSE(loop.isEmpty());
        EXPECT_EQ(0u, loop.length());
    }
}

// A held status gives every type query the answer a fresh query gives, exceptions included, and
// is read once: a file made after the first query stays unseen by the held object, not by a clone.
TEST_F(FileQueryTest, AHeldStatusAnswersLikeFreshQueriesFromOneRead) {
    const std::string file = tmp.write("f", "12345");
    ASSERT_EQ(0, ::symlink(file.c_str(), tmp.file("link").c_str()));
    ASSERT_EQ(0, ::symlink(tmp.file("nowhere").c_str(), tmp.file("dangling").c_str()));
    ASSERT_EQ(0, ::mkfifo(tmp.file("fifo").c_str(), 0600));
    // Each query's answer as text, a raised exception as "!".
    const auto answers = [](LuzoFile& f) {
        std::string out;
        for (const std::function<bool()>& query : std::vector<std::function<bool()>> {
                 [&] { return f.exists(false); }, [&] { return f.exists(true); }, [&] { return f.isFile(false); },
                 [&] { return f.isFile(true); }, [&] { return f.isDirectory(false); },
                 [&] { return f.isDirectory(true); }, [&] { return f.isSymlink(); },
                 [&] { return f.isDevice(false); }, [&] { return f.isSpecial(false); },
                 [&] { return f.isDevice(true); }}) {
            try {
                out += query() ? '1' : '0';
            } catch (const luzo::_rt::LuzoException&) {
                out += '!';
            }
        }
        try {
            out += ":" + std::to_string(f.length());
        } catch (const luzo::_rt::LuzoException&) {
            out += ":!";
        }
        return out;
    };
    // The held statuses are the ones stat and lstat give by path; a missing one is none.
    const auto sameStatus = [](const LuzoFile& f, bool follow, const std::string& path) {
        struct stat byPath {};
        const bool read = (follow ? ::stat(path.c_str(), &byPath) : ::lstat(path.c_str(), &byPath)) == 0;
        struct stat held {};
        if (f.heldStatus(follow, held) != read) {
            return false;
        }
        return !read || (held.st_ino == byPath.st_ino && held.st_mode == byPath.st_mode &&
                         held.st_size == byPath.st_size && held.st_mtim.tv_nsec == byPath.st_mtim.tv_nsec);
    };
    ASSERT_EQ(0, ::symlink("loop", tmp.file("loop").c_str()));
    for (const std::string& path : {file, tmp.file("link"), tmp.file("dangling"), tmp.path(), tmp.file("missing"),
                                    tmp.file("fifo"), std::string("/dev/null"), tmp.file("loop")}) {
        LuzoFile fresh(path), held(path), heldFirst(path), heldAt(path);
        held.holdStatus();
        heldFirst.holdStatus();
        // Read relative to the directory that holds it, as a walk reads its entries.
        const std::string parent = boost::filesystem::path(path).parent_path().string();
        const int directory = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY);
        ASSERT_GE(directory, 0);
        heldAt.holdStatusAt(directory, heldAt.getName());
        ::close(directory);
        EXPECT_TRUE(sameStatus(heldFirst, true, path)) << path;
        EXPECT_TRUE(sameStatus(heldFirst, false, path)) << path;
        EXPECT_TRUE(sameStatus(heldAt, true, path)) << path;
        EXPECT_TRUE(sameStatus(heldAt, false, path)) << path;
        EXPECT_EQ(answers(fresh), answers(held)) << path;
        EXPECT_EQ(answers(fresh), answers(heldFirst)) << path;
        EXPECT_EQ(answers(fresh), answers(heldAt)) << path;
        struct stat none {};
        EXPECT_FALSE(fresh.heldStatus(false, none)) << "nothing held";
    }

    LuzoFile late(tmp.file("late"));
    late.holdStatus();
    EXPECT_FALSE(late.exists(false));
    tmp.write("late", "x");
    EXPECT_FALSE(late.exists(false)) << "held: read once";
    EXPECT_FALSE(late.isFile(false));
    std::unique_ptr<LuzoFile> clone(late.createClone());
    EXPECT_TRUE(clone->exists(false)) << "a clone reads afresh";
}

TEST_F(FileQueryTest, ModificationTimeAndCanonicalFallback) {
    const std::string file = tmp.write("f", "x");
    struct utimbuf times {};
    times.actime = 1000;
    times.modtime = 1234;
    ASSERT_EQ(0, ::utime(file.c_str(), &times));
    EXPECT_EQ(1234000, LuzoFile(file).lastModified());
    EXPECT_EQ(0, LuzoFile(tmp.file("missing")).lastModified());
    EXPECT_EQ("no-such-dir-kiv/x", LuzoFile(std::string("no-such-dir-kiv/./y/../x")).getCanonicalPath());
    EXPECT_EQ(tmp.path(), LuzoFile(tmp.path() + "/./").getCanonicalPath());
}

TEST_F(FileQueryTest, AccessTestsFollowLinks) {
    const std::string file = tmp.write("f", "x");
    ASSERT_EQ(0, ::chmod(file.c_str(), 0644));
    const std::string link = tmp.file("link");
    const std::string dangling = tmp.file("dangling");
    ASSERT_EQ(0, ::symlink(file.c_str(), link.c_str()));
    ASSERT_EQ(0, ::symlink(tmp.file("nowhere").c_str(), dangling.c_str()));

    EXPECT_THROW(LuzoFile(file).canRead(true), luzo::_rt::LuzoUnsupportedOperationException);
    EXPECT_TRUE(LuzoFile(link).canWrite(false));
    EXPECT_TRUE(LuzoFile(link).canRead(false));
    EXPECT_FALSE(LuzoFile(link).canExecute(false));
    EXPECT_FALSE(LuzoFile(dangling).canWrite(false));
    EXPECT_FALSE(LuzoFile(dangling).canRead(false));
    EXPECT_FALSE(LuzoFile(tmp.file("missing")).canRead(false));
}

TEST_F(FileQueryTest, AttributesReadThroughTheFile) {
    const std::string file = tmp.write("f", "abc");
    const std::string link = tmp.file("link");
    ASSERT_EQ(0, ::symlink(file.c_str(), link.c_str()));
    luzo::io::LuzoFileAttributes a;
    LuzoFile(link).readAttributes(a, false, luzo::io::LuzoFileAttributes::FLAG_SIZE);
    EXPECT_EQ(2, a.getType());
    LuzoFile(link).readAttributes(a, true, luzo::io::LuzoFileAttributes::FLAG_SIZE);
    EXPECT_EQ(1, a.getType());
    EXPECT_EQ(3u, a.getSize());
    std::unique_ptr<luzo::io::LuzoFileAttributes> created(LuzoFile(link).createFileAttributes());
    EXPECT_EQ(2, created->getType());
}

class FileChangeTest : public kiv_testing::TempDirTest {
protected:
    // Runs `body` and returns its result together with what it printed.
    template <class F>
    std::pair<bool, std::string> logged(F body) {
        kiv_testing::CaptureFd out(1);
        const bool result = body();
        return {result, out.finish()};
    }
};

TEST_F(FileChangeTest, DeleteReportsByTheErrorScheme) {
    LuzoFile missing(tmp.file("missing"));
    EXPECT_TRUE(missing._delete());

    const std::string dir = tmp.file("full");
    tmp.write("full/child", "x");
    LuzoFile full(dir);
    const auto [result, out] = logged([&] { return full._delete(); });
    EXPECT_FALSE(result);
    EXPECT_NE(std::string::npos, out.find("An error occurred in deleting a file. (" + dir + ", error=" +
                                          std::to_string(ENOTEMPTY) + ", " + systemText(ENOTEMPTY) + ")."))
        << out;

    LuzoFile file(tmp.write("f", "x"));
    EXPECT_TRUE(file._delete());
    EXPECT_FALSE(file.exists(true));
}

TEST_F(FileChangeTest, RenameReportsAndKeepsThePath) {
    const std::string from = tmp.write("a", "x");
    LuzoFile source(from);
    LuzoFile target(tmp.file("b"));
    EXPECT_TRUE(source.renameTo(target));
    EXPECT_EQ(from, source.getPath());
    EXPECT_TRUE(target.isFile(false));

    const auto [result, out] = logged([&] { return source.renameTo(target); });
    EXPECT_FALSE(result);
    EXPECT_NE(std::string::npos, out.find("An error occurred in renaming a file. (" + from + ", error=" +
                                          std::to_string(ENOENT) + ", " + systemText(ENOENT) + ")."))
        << out;

    struct stat shm {}, here {};
    if (::stat("/dev/shm", &shm) == 0 && ::stat(tmp.path().c_str(), &here) == 0 && shm.st_dev != here.st_dev &&
        ::access("/dev/shm", W_OK) == 0) {
        LuzoFile elsewhere("/dev/shm/kiv-rename-" + std::to_string(::getpid()));
        const auto [crossed, text] = logged([&] { return target.renameTo(elsewhere); });
        EXPECT_FALSE(crossed);
        EXPECT_NE(std::string::npos, text.find("error=" + std::to_string(EXDEV))) << text;
        elsewhere._delete();
    }
}

TEST_F(FileChangeTest, RefusedAccessRaisesSecurityErrors) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to run the refused calls as the user nobody";
    }
    ASSERT_EQ(0, ::chmod(tmp.path().c_str(), 0755));
    const std::string closed = tmp.file("closed");
    ASSERT_EQ(0, ::mkdir(closed.c_str(), 0755));
    const std::string inside = tmp.write("closed/f", "x");
    const std::string locked = tmp.file("locked");
    ASSERT_EQ(0, ::mkdir(locked.c_str(), 0700));

    const std::string answer = kiv_io_testing::runAsNobody([&]() -> std::string {
        std::string text;
        auto securityMessage = [&](auto&& body) {
            try {
                body();
                text += "none|";
            } catch (const luzo::_rt::LuzoSecurityException& e) {
                text += e.getMessage() + "|";
            } catch (const luzo::_rt::LuzoException& e) {
                text += std::string("other ") + e.what() + "|";
            }
        };
        LuzoFile file(inside);
        LuzoFile renamed(closed + "/g");
        LuzoFile dir(locked);
        struct AcceptAll : LuzoFilenameFilter {
            bool accept(const LuzoFile&, const std::string&) override { return true; }
        } all;
        securityMessage([&] { file._delete(); });
        securityMessage([&] { file.renameTo(renamed); });
        securityMessage([&] { dir.resetDirectoryIterator(); });
        securityMessage([&] { dir.resetDirectoryIterator(&all); });
        return text;
    });
    const std::string details = ", error=" + std::to_string(EACCES) + ", " + systemText(EACCES) + ").";
    EXPECT_EQ("A security error occurred in deleting a file. (" + inside + details + "|" +
                  "A security error occurred in renaming a file. (" + inside + details + "|" +
                  "A security error occurred in resetting directory iterator. (" + locked + details + "|" +
                  "A security error occurred in resetting directory iterator with a filter. (" + locked + details +
                  "|",
              answer);
}

TEST_F(FileChangeTest, DirectoriesAndLinks) {
    LuzoFile tree(tmp.file("a/b/c"));
    EXPECT_TRUE(tree.mkdirs());
    EXPECT_TRUE(tree.isDirectory(false));
    EXPECT_TRUE(tree.mkdirs());
    EXPECT_TRUE(LuzoFile(tmp.file("a")).mkdir());
    EXPECT_TRUE(LuzoFile(tmp.file("single")).mkdir());

    const std::string file = tmp.write("f", "x");
    const auto [made, out] = logged([&] { return LuzoFile(file).mkdir(); });
    EXPECT_FALSE(made);
    EXPECT_NE(std::string::npos, out.find("An error occurred in making a directory. (" + file + ", error=" +
                                          std::to_string(EEXIST) + ", " + systemText(EEXIST) + ")."))
        << out;

    LuzoFile hard(tmp.file("hard"));
    EXPECT_TRUE(hard.mklink(file));
    const auto [again, linkOut] = logged([&] { return hard.mklink(file); });
    EXPECT_FALSE(again);
    EXPECT_NE(std::string::npos, linkOut.find("An error occurred in making a hard link. (" + hard.getPath() +
                                              ", error=" + std::to_string(EEXIST) + ")."))
        << linkOut;

    LuzoFile soft(tmp.file("soft"));
    EXPECT_TRUE(soft.mksymlink("f"));
    EXPECT_EQ("f", soft.getSymlinkTargetName());
    EXPECT_TRUE(soft.isFile(false));
}

TEST_F(FileChangeTest, DirectoriesUnderTheExtraDirectoryUmask) {
    ASSERT_EQ(0, Luzo_umask_set_extras(0, 077));
    struct Clear {
        ~Clear() { Luzo_umask_clear_extras(); }
    } clear;
    const mode_t mask = ::umask(0);
    ::umask(mask);

    LuzoFile tree(tmp.file("x/y/z"));
    EXPECT_TRUE(tree.mkdirs());
    for (const char* part : {"x", "x/y", "x/y/z"}) {
        EXPECT_EQ(0700u & ~mask, kiv_io_testing::modeOf(tmp.file(part))) << part;
    }
    EXPECT_TRUE(tree.mkdirs());
    EXPECT_TRUE(tree.mkdir());

    // An existing non-directory: false, and no line, since EEXIST counts as not created.
    LuzoFile file(tmp.write("f", "x"));
    const auto [made, out] = logged([&] { return file.mkdir(); });
    EXPECT_FALSE(made);
    EXPECT_EQ(std::string::npos, out.find("making a directory")) << out;

    // A missing parent is an error mkdir reports.
    LuzoFile orphan(tmp.file("none/child"));
    const auto [orphanMade, orphanOut] = logged([&] { return orphan.mkdir(); });
    EXPECT_FALSE(orphanMade);
    EXPECT_NE(std::string::npos, orphanOut.find("An error occurred in making a directory. (" + orphan.getPath() +
                                                ", error=" + std::to_string(ENOENT)))
        << orphanOut;
}

TEST_F(FileChangeTest, SpecialFilesAndDevices) {
    try {
        LuzoFile(tmp.file("d")).mkdevice(S_IFREG | 0644, 0);
        ADD_FAILURE();
    } catch (const luzo::_rt::LuzoIllegalArgumentException& e) {
        EXPECT_EQ("The given mode is not for device files.", e.getMessage());
    }
    try {
        LuzoFile(tmp.file("s")).mkspecial(S_IFDIR | 0755);
        ADD_FAILURE();
    } catch (const luzo::_rt::LuzoIllegalArgumentException& e) {
        EXPECT_EQ("The given mode is not for special files.", e.getMessage());
    }

    LuzoFile fifo(tmp.file("fifo"));
    EXPECT_TRUE(fifo.mkspecial(S_IFIFO | 0640));
    EXPECT_TRUE(S_ISFIFO(kiv_io_testing::modeOf(fifo.getPath()) | S_IFIFO));
    EXPECT_TRUE(fifo.isSpecial(false));

    // A socket node replaces whatever stood at the path.
    const std::string replaced = tmp.write("sock", "old");
    LuzoFile sock(replaced);
    EXPECT_TRUE(sock.mkspecial(S_IFSOCK | 0600));
    struct stat st {};
    ASSERT_EQ(0, ::lstat(replaced.c_str(), &st));
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(0600u, st.st_mode & 07777);

    std::string longPath = tmp.path() + "/";
    longPath += std::string(104 - longPath.size(), 's');
    ASSERT_EQ(104u, longPath.size());
    EXPECT_FALSE(LuzoFile(longPath).mkspecial(S_IFSOCK | 0600));
    EXPECT_NE(0, ::access(longPath.c_str(), F_OK));

    if (::geteuid() != 0) {
        GTEST_SKIP() << "making device nodes needs root";
    }
    LuzoFile device(tmp.file("null"));
    EXPECT_TRUE(device.mkdevice(S_IFCHR | 0600, 0x01000003));
    ASSERT_EQ(0, ::lstat(device.getPath().c_str(), &st));
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_EQ(1u, major(st.st_rdev));
    EXPECT_EQ(3u, minor(st.st_rdev));
    EXPECT_TRUE(device.isDevice(false));
}

TEST_F(FileChangeTest, AttributeWriters) {
    const std::string file = tmp.write("f", "x");
    LuzoFile f(file);
    f.writeUnixModes(0604);
    EXPECT_EQ(0604u, kiv_io_testing::modeOf(file));

    struct timespec atime {}, mtime {};
    atime.tv_sec = 1111;
    mtime.tv_sec = 2222;
    f.writeTimestamps(&atime, &mtime);
    struct stat st {};
    ASSERT_EQ(0, ::stat(file.c_str(), &st));
    EXPECT_EQ(1111, st.st_atim.tv_sec);
    EXPECT_EQ(2222, st.st_mtim.tv_sec);

    mtime.tv_sec = 3333;
    f.writeTimestamps(nullptr, &mtime);
    ASSERT_EQ(0, ::stat(file.c_str(), &st));
    EXPECT_EQ(2222, st.st_mtim.tv_sec);

    f.touch();
    ASSERT_EQ(0, ::stat(file.c_str(), &st));
    EXPECT_GT(st.st_mtim.tv_sec, 2222);
    EXPECT_EQ(1111, st.st_atim.tv_sec);

    // touch neither creates nor raises for a missing file.
    LuzoFile missing(tmp.file("missing"));
    const auto [unused, out] = logged([&] {
        missing.touch();
        return true;
    });
    EXPECT_NE(std::string::npos, out.find("A file was not found in calling stat (" + missing.getPath() + ")."));
    EXPECT_FALSE(missing.exists(true));
    EXPECT_THROW(missing.writeUnixModes(0600), luzo::io::LuzoFileNotFoundException);

    // A record from one file applied to another.
    const std::string other = tmp.write("g", "y");
    luzo::io::LuzoFileAttributes a;
    a.loadAsStat(file, 0);
    LuzoFile(other).writeAttributes(a.getType(), const_cast<uint8_t*>(a.getBufferPtr()), a.getLength());
    ASSERT_EQ(0, ::stat(other.c_str(), &st));
    EXPECT_EQ(0604u, st.st_mode & 07777);
    EXPECT_EQ(1111, st.st_atim.tv_sec);

    if (::geteuid() != 0) {
        GTEST_SKIP() << "changing owners needs root";
    }
    f.writeUnixOwners(4242, 4343);
    ASSERT_EQ(0, ::stat(file.c_str(), &st));
    EXPECT_EQ(4242u, st.st_uid);
    EXPECT_EQ(4343u, st.st_gid);
}

class DirectoryWalkTest : public kiv_testing::TempDirTest {
protected:
    static std::set<std::string> walk(LuzoFile& dir) {
        std::set<std::string> names;
        while (dir.hasNext()) {
            std::unique_ptr<LuzoFile> entry(dir.createNext());
            names.insert(entry->getName());
        }
        return names;
    }
};

TEST_F(DirectoryWalkTest, UseBeforeResetAndNonDirectories) {
    LuzoFile dir(tmp.path());
    EXPECT_THROW(dir.hasNext(), luzo::_rt::LuzoIllegalStateException);
    EXPECT_THROW(dir.createNext(), luzo::_rt::LuzoIllegalStateException);
    EXPECT_THROW(dir.abortDirectoryIterator(), luzo::_rt::LuzoIllegalStateException);

    LuzoFile file(tmp.write("f", "x"));
    file.resetDirectoryIterator();
    EXPECT_FALSE(file.hasNext());
    EXPECT_EQ(nullptr, file.createNext());

    LuzoFile missing(tmp.file("missing"));
    EXPECT_NO_THROW(missing.resetDirectoryIterator());
    EXPECT_FALSE(missing.hasNext());

    LuzoFile empty(tmp.file("empty"));
    ASSERT_TRUE(empty.mkdir());
    empty.resetDirectoryIterator();
    EXPECT_FALSE(empty.hasNext());
    EXPECT_EQ(nullptr, empty.createNext());
}

TEST_F(DirectoryWalkTest, EveryEntryOnceWithReadAheadAbortAndRestart) {
    tmp.write("d/one", "1");
    tmp.write("d/two", "2");
    tmp.write("d/sub/three", "3");
    ASSERT_EQ(0, ::symlink("nowhere", tmp.file("d/link").c_str()));
    LuzoFile dir(tmp.file("d"));

    dir.resetDirectoryIterator();
    ASSERT_TRUE(dir.hasNext());
    ASSERT_TRUE(dir.hasNext());
    std::unique_ptr<LuzoFile> first(dir.createNext());
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(tmp.file("d") + "/" + first->getName(), first->getPath());
    std::set<std::string> names = walk(dir);
    names.insert(first->getName());
    EXPECT_EQ((std::set<std::string>{"one", "two", "sub", "link"}), names);
    EXPECT_EQ(nullptr, dir.createNext());

    // A restart begins at the first entry again.
    dir.resetDirectoryIterator();
    EXPECT_EQ(4u, walk(dir).size());

    // An entry read ahead survives an abort; nothing follows it.
    dir.resetDirectoryIterator();
    ASSERT_TRUE(dir.hasNext());
    dir.abortDirectoryIterator();
    std::unique_ptr<LuzoFile> kept(dir.createNext());
    EXPECT_NE(nullptr, kept);
    EXPECT_EQ(nullptr, dir.createNext());
    EXPECT_FALSE(dir.hasNext());
}

// A directory removed while it is listed ends its listing for a walk that asks so: another thread
// emptied and removed it, so nothing is left in it to list. Any other walk meets the failure.
TEST_F(DirectoryWalkTest, ADirectoryRemovedWhileListedEndsItsListingWhereAsked) {
    for (const bool readFirst : {false, true}) {
        SCOPED_TRACE(readFirst ? "after its first entry" : "before any entry");
        tmp.write("gone/one", "1");
        LuzoFile raising(tmp.file("gone"));
        raising.resetDirectoryIterator();
        std::filesystem::remove_all(tmp.file("gone"));
        EXPECT_ANY_THROW(walk(raising));

        tmp.write("gone/one", "1");
        tmp.write("gone/two", "2");
        LuzoFile dir(tmp.file("gone"));
        dir.setListingEndsWhenRemoved(true);
        dir.resetDirectoryIterator();
        std::unique_ptr<LuzoFile> first;
        if (readFirst) {
            first.reset(dir.createNext());
            ASSERT_NE(nullptr, first);
        }
        std::filesystem::remove_all(tmp.file("gone"));
        std::set<std::string> rest;
        EXPECT_NO_THROW(rest = walk(dir));
        // What was read in the listing's first pass may still come; nothing else does.
        for (const std::string& name : rest) {
            EXPECT_TRUE(name == "one" || name == "two") << name;
        }
        EXPECT_FALSE(dir.hasNext());
    }
}

TEST_F(DirectoryWalkTest, FilterSeesTheWalkedObjectAndBareNames) {
    tmp.write("d/keep.txt", "1");
    tmp.write("d/drop.bin", "2");
    tmp.write("d/also.txt", "3");
    LuzoFile dir(tmp.file("d/"));

    struct Recorder : LuzoFilenameFilter {
        const LuzoFile* expected = nullptr;
        bool sawOther = false;
        std::vector<std::string> seen;
        bool acceptAll = true;
        bool accept(const LuzoFile& directory, const std::string& name) override {
            sawOther = sawOther || &directory != expected;
            seen.push_back(name);
            return acceptAll && name.size() > 4 && name.compare(name.size() - 4, 4, ".txt") == 0;
        }
    } filter;
    filter.expected = &dir;

    dir.resetDirectoryIterator(&filter);
    EXPECT_EQ((std::set<std::string>{"keep.txt", "also.txt"}), walk(dir));
    EXPECT_FALSE(filter.sawOther);
    EXPECT_EQ(3u, filter.seen.size());
    for (const auto& name : filter.seen) {
        EXPECT_EQ(std::string::npos, name.find('/')) << name;
    }

    filter.acceptAll = false;
    filter.seen.clear();
    dir.resetDirectoryIterator(&filter);
    EXPECT_FALSE(dir.hasNext());
    EXPECT_EQ(3u, filter.seen.size());
}

// A listing that keeps its directory open gives the entries it listed the directory they were
// listed in, whatever is at the path by then; one that does not keep it holds nothing past its end.
TEST_F(DirectoryWalkTest, AListingKeptOpenHoldsTheDirectoryItListed) {
    tmp.write("d/one", "1");
    tmp.write("d/two", "22");
    ASSERT_EQ(0, ::symlink("one", tmp.file("d/link").c_str()));
    struct Case {
        const char* what;
        bool keep;
        // After the listing: 0 nothing, 1 close it, 2 abort, 3 replace the directory at its path.
        int then;
        bool openAfter;
    };
    const Case cases[] = {
        {"not kept", false, 0, false},
        {"kept", true, 0, true},
        {"kept, then closed", true, 1, false},
        {"kept, then aborted", true, 2, false},
        {"kept, the path replaced", true, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = tmp.file("d");
        LuzoFile dir(path);
        EXPECT_EQ(-1, dir.listedDirectory());
        dir.keepListedDirectoryOpen(c.keep);
        dir.resetDirectoryIterator();
        struct stat listed {};
        ASSERT_EQ(0, ::stat(path.c_str(), &listed));
        ASSERT_GE(dir.listedDirectory(), 0);
        EXPECT_EQ((std::set<std::string>{"one", "two", "link"}), walk(dir));
        if (c.then == 1) {
            dir.closeListedDirectory();
        } else if (c.then == 2) {
            dir.abortDirectoryIterator();
        } else if (c.then == 3) {
            ASSERT_EQ(0, ::rename(path.c_str(), tmp.file("d.old").c_str()));
            tmp.write("d/other", "3");
        }
        const int fd = dir.listedDirectory();
        EXPECT_EQ(c.openAfter, fd >= 0);
        if (fd >= 0) {
            struct stat status {};
            ASSERT_EQ(0, ::fstat(fd, &status));
            EXPECT_EQ(listed.st_ino, status.st_ino);
            ASSERT_EQ(0, ::fstatat(fd, "two", &status, AT_SYMLINK_NOFOLLOW));
            EXPECT_EQ(2, status.st_size);
            EXPECT_EQ("one", dir.getSymlinkTargetNameAt(fd, "link"));
            EXPECT_FALSE(dir.hasNext());
        }
        if (c.then == 3) {
            ASSERT_EQ(0, ::unlink(tmp.file("d/other").c_str()));
            ASSERT_EQ(0, ::rmdir(path.c_str()));
            ASSERT_EQ(0, ::rename(tmp.file("d.old").c_str(), path.c_str()));
        }
        // Listed again, it opens the directory again.
        dir.resetDirectoryIterator();
        EXPECT_EQ(3u, walk(dir).size());
        EXPECT_EQ(c.keep, dir.listedDirectory() >= 0);
    }
}

// A listing reads the directory's records a buffer at a time: one that takes several reads must
// still give every entry once, kept open or not.
TEST_F(DirectoryWalkTest, ADirectoryOfManyReadsGivesEveryEntryOnce) {
    for (const size_t count : {0u, 1u, 700u, 3000u}) {
        for (const bool keep : {false, true}) {
            SCOPED_TRACE(std::to_string(count) + (keep ? " kept" : ""));
            const std::string path = tmp.file("many" + std::to_string(count));
            ::mkdir(path.c_str(), 0755);
            std::set<std::string> expected;
            for (size_t i = 0; i < count; ++i) {
                std::string name = "entry-with-a-name-long-enough-to-fill-records-" + std::to_string(i);
                if (!keep) {
                    const int fd = ::open((path + "/" + name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
                    ASSERT_GE(fd, 0);
                    ::close(fd);
                }
                expected.insert(std::move(name));
            }
            LuzoFile dir(path);
            dir.keepListedDirectoryOpen(keep);
            dir.resetDirectoryIterator();
            size_t listed = 0;
            std::set<std::string> names;
            while (dir.hasNext()) {
                std::unique_ptr<LuzoFile> entry(dir.createNext());
                names.insert(entry->getName());
                ++listed;
            }
            EXPECT_EQ(count, listed);
            EXPECT_EQ(expected, names);
            EXPECT_EQ(keep, dir.listedDirectory() >= 0);
        }
    }
}

// A listed entry's path is the directory's as it was spelt, joined with the name, however the
// directory ends and however long the name is; it reaches the entry and answers as a file
// object made over the same path does.
TEST_F(DirectoryWalkTest, AListedEntrysPathIsTheDirectoryJoinedWithItsName) {
    const std::string base = tmp.file("joined");
    ASSERT_EQ(0, ::mkdir(base.c_str(), 0755));
    const std::vector<std::string> names = {"a", "short-name", std::string(15, 'n'), std::string(16, 'n'),
                                            std::string(200, 'l'), "with space", "line\nbreak", "..dots.."};
    for (const std::string& name : names) {
        const int fd = ::open((base + "/" + name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(1, ::write(fd, "x", 1));
        ::close(fd);
    }
    for (const std::string& spelt : {base, base + "/"}) {
        for (const bool keep : {false, true}) {
            SCOPED_TRACE(spelt + (keep ? " kept" : ""));
            LuzoFile dir(spelt);
            dir.keepListedDirectoryOpen(keep);
            dir.resetDirectoryIterator();
            std::set<std::string> paths;
            while (dir.hasNext()) {
                std::unique_ptr<LuzoFile> entry(dir.createNext());
                const LuzoFile byPath(spelt, entry->getName());
                EXPECT_EQ(byPath.getPath(), entry->getPath());
                EXPECT_TRUE(entry->isFile(false)) << entry->getPath();
                EXPECT_EQ(1u, entry->length()) << entry->getPath();
                paths.insert(entry->getPath());
            }
            std::set<std::string> expected;
            for (const std::string& name : names) {
                expected.insert(base + "/" + name);
            }
            EXPECT_EQ(expected, paths);
        }
    }
}

// A link's target read relative to its directory is the one read by its path, and a failure
// raises the same class with the same words.
TEST_F(DirectoryWalkTest, ALinksTargetReadInItsDirectoryIsTheOneReadByPath) {
    const std::string directory = tmp.file("links");
    ASSERT_EQ(0, ::mkdir(directory.c_str(), 0755));
    tmp.write("links/plain", "x");
    ASSERT_EQ(0, ::mkdir(tmp.file("links/sub").c_str(), 0755));
    struct Case {
        const char* name;
        std::string target;
    };
    // Targets on each side of the first read's room, and names that are no link or nothing.
    const Case cases[] = {
        {"short", "t"},
        {"relative", "../up/x"},
        {"under", std::string(255, 'a')},
        {"at", std::string(256, 'b')},
        {"over", std::string(257, 'c')},
        {"long", std::string(4000, 'd')},
        {"plain", ""},
        {"sub", ""},
        {"missing", ""},
    };
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.target.empty()) {
            ASSERT_EQ(0, ::symlink(c.target.c_str(), (directory + "/" + c.name).c_str()));
        }
        LuzoFile link(directory, c.name);
        auto answer = [&](auto&& read) -> std::string {
            try {
                return "target " + read();
            } catch (const luzo::_rt::LuzoException& e) {
                return std::string(typeid(e).name()) + " " + e.getMessage();
            }
        };
        const std::string byPath = answer([&] { return link.getSymlinkTargetName(); });
        EXPECT_EQ(byPath, answer([&] { return link.getSymlinkTargetNameAt(fd, c.name); }));
        if (!c.target.empty()) {
            EXPECT_EQ("target " + c.target, byPath);
        } else {
            EXPECT_NE(0u, byPath.rfind("target ", 0)) << byPath;
        }
    }
    ::close(fd);
}
