/*
 * Runs the filter-list reader and the files-from reader over small lists and compares what they
 * hand out with the lines expected. Most tests write a list into a temporary directory and drain
 * it through readRules or readPaths, so opening, reading and rule parsing are exercised together
 * and an exception from any of them reaches the EXPECT_THROW around the call. The tests on
 * standard input run in a child process instead, because closing it marks the whole process and
 * later readers of "-" would then find nothing.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/io/io_exceptions.h"
#include "foundation/rt/exceptions.h"
#include "testing/kiv_prompt_terminal.h"
#include "testing/temp_dir.h"
#include "transfer/kivd_transfer_file_filter.h"
#include "transfer/kivd_transfer_file_filter_merge_file.h"
#include "transfer/session/kivd_transfer_files_from_file.h"

namespace {

using _kiv::driver::transfer::filter::KivdTransferFileFilter;
using _kiv::driver::transfer::filter::KivdTransferFileFilterList;
using _kiv::driver::transfer::filter::KivdTransferFileFilterMergeFile;
using _kiv::driver::transfer::session::KivdTransferFilesFromFile;

// Drains the list in the order callers use, asking hasNextFileFilter before each
// getNextFileFilter. The unique_ptr owns what createInstance returns, so the reader is destroyed
// also when a line raises half way.
std::vector<std::string> readRules(const std::string& path, unsigned char kind) {
    std::unique_ptr<KivdTransferFileFilterMergeFile> file(KivdTransferFileFilterMergeFile::createInstance(path, kind));
    std::vector<std::string> lines;
    while (file->hasNextFileFilter()) {
        lines.push_back(file->getNextFileFilter());
    }
    return lines;
}

std::vector<std::string> readPaths(const std::string& path) {
    std::unique_ptr<KivdTransferFilesFromFile> file(KivdTransferFilesFromFile::createInstance(path));
    std::vector<std::string> paths;
    while (file->hasNextPath()) {
        paths.push_back(file->getNextPath());
    }
    return paths;
}

class KivdTransferListFilesTest : public kiv_testing::TempDirTest {};

TEST_F(KivdTransferListFilesTest, ListFileGivesOneRuleLinePerNonBlankLine) {
    // The first line and the two in the middle are empty once their line ends are gone, so they
    // give no rule. The short signs come back as words ("- *.o" as "exclude *.o", "!" as "clear"),
    // while "exclude,! x" is expected unchanged. It also has no line end, so it covers a last line
    // ended by the end of the file.
    const std::string list = tmp.write("rules", "\r\n- *.o\r\n\n\n+ keep\r\n!\r\nexclude,! x");
    EXPECT_EQ(readRules(list, 0), (std::vector<std::string>{"exclude *.o", "include keep", "clear", "exclude,! x"}));
    // A bare pattern is no rule line.
    EXPECT_THROW(readRules(tmp.write("bare", "*.tmp\n"), 0), luzo::_rt::LuzoIllegalArgumentException);
}

TEST_F(KivdTransferListFilesTest, ListKindsReadPatternsOrRuleLines) {
    const std::string patterns = tmp.write("patterns", "*.o\r\n\r\n+ keep\n-foo\n!\ncache/\n");
    EXPECT_EQ(readRules(patterns, KivdTransferFileFilterMergeFile::KIND_EXCLUDE_PATTERNS_),
              (std::vector<std::string>{"exclude *.o", "include keep", "exclude -foo", "clear", "exclude cache/"}));
    // The same file under the other kind: bare patterns turn into includes, while "+ keep" and "!"
    // mean the same as before. "-foo" is the line to watch, as it stays a pattern in an exclude
    // list ("exclude -foo") but becomes the rule "exclude,foo" in an include list.
    EXPECT_EQ(readRules(patterns, KivdTransferFileFilterMergeFile::KIND_INCLUDE_PATTERNS_),
              (std::vector<std::string>{"include *.o", "include keep", "exclude,foo", "clear", "include cache/"}));
    const std::string rules = tmp.write("rules", "- a\n+ b\n: .filter\nclear\n");
    EXPECT_EQ(readRules(rules, 0), (std::vector<std::string>{"exclude a", "include b", "dir-merge .filter", "clear"}));

    // Read lines load into a list that decides.
    KivdTransferFileFilterList list;
    for (const std::string& line : readRules(patterns, KivdTransferFileFilterMergeFile::KIND_EXCLUDE_PATTERNS_)) {
        list.add(line);
    }
    list.fix();
    bool accepted = false;
    bool rejected = false;
    // Of the five lines loaded, "exclude cache/" is the one that names this path, and it stands
    // after "clear". The rejection therefore also shows that rules following a clear still count.
    EXPECT_TRUE(list.performFilter("/a/cache", true, 4, accepted, rejected));
    EXPECT_TRUE(rejected);
}

// There is no comment syntax: a line is a pattern unless it starts with a rule, a blank in it
// or not; a rule that is no rule still fails.
TEST_F(KivdTransferListFilesTest, LinesWithBlanksArePatternsUnlessTheyStartWithARule) {
    const std::string list = tmp.write("excludes", "*.o\n# note\na b\n+ keep\n");
    EXPECT_EQ(readRules(list, KivdTransferFileFilterMergeFile::KIND_EXCLUDE_PATTERNS_),
              (std::vector<std::string>{"exclude *.o", "exclude # note", "exclude a b", "include keep"}));
    const std::string rules = tmp.write("rules", "- *.o\n# note\n");
    std::unique_ptr<KivdTransferFileFilterMergeFile> file(
        KivdTransferFileFilterMergeFile::createInstance(rules, 0));
    ASSERT_TRUE(file->hasNextFileFilter());
    EXPECT_EQ(file->getNextFileFilter(), "exclude *.o");
    // The first rule was handed out before this line failed, so rules are parsed one at a time and
    // a bad line surfaces from hasNextFileFilter, not from createInstance.
    EXPECT_THROW((void)file->hasNextFileFilter(), luzo::_rt::LuzoIllegalArgumentException);
}

TEST_F(KivdTransferListFilesTest, LongLinesComeWholeAtEveryChunkBoundary) {
    // 127 bytes fill one chunk exactly; lengths around it put the line end in the next chunk.
    for (size_t length : {1u, 126u, 127u, 128u, 200u, 254u, 255u, 1000u}) {
        const std::string name(length, 'n');
        // Each list has the same name three times, ended by CRLF, by a line feed and by the end of
        // the file. With length 126 the first line's chunk holds the name and the carriage return,
        // and the line feed falls into the next chunk; it must not show up as an extra line. The
        // slash moves the second line's boundary by one byte.
        const std::string list = tmp.write("long" + std::to_string(length), name + "\r\n/" + name + "\n" + name);
        EXPECT_EQ(readPaths(list), (std::vector<std::string>{name, name, name})) << length;
        EXPECT_EQ(readRules(list, KivdTransferFileFilterMergeFile::KIND_EXCLUDE_PATTERNS_),
                  (std::vector<std::string>{"exclude " + name, "exclude /" + name, "exclude " + name}))
            << length;
    }
}

TEST_F(KivdTransferListFilesTest, FilesFromListStripsOneLeadingSlashAndNothingElse) {
    const std::string list = tmp.write("files", "a\n\n/b/c\n//d\n/\n a \r\n\r\n#x\nlast");
    // "//d" keeps its second slash, and "/" is empty once stripped, so it gives no path. Blanks
    // around " a " belong to the name, and "#x" is a name like the others.
    EXPECT_EQ(readPaths(list), (std::vector<std::string>{"a", "b/c", "/d", " a ", "#x", "last"}));
}

// The length 19 has to be passed: built from the bare literal, the string would stop at the first
// NUL and hold just "a".
TEST_F(KivdTransferListFilesTest, FilesFromListTakesNulBytesAsLineEnds) {
    // A "-0" list, also one that mixes both ends: what follows a NUL is the next name.
    const std::string list = tmp.write("files0", std::string("a\0/b/c\0\0d e\r\nf\0last", 19));
    // The two NUL bytes in a row make an empty entry, which is skipped like an empty line.
    EXPECT_EQ(readPaths(list), (std::vector<std::string>{"a", "b/c", "d e", "f", "last"}));
}

TEST_F(KivdTransferListFilesTest, ReadingPastTheEndIsAnIllegalState) {
    std::unique_ptr<KivdTransferFilesFromFile> paths(KivdTransferFilesFromFile::createInstance(tmp.write("f", "a\n")));
    // No hasNextPath call comes first, so getNextPath must fetch the entry by itself.
    EXPECT_EQ(paths->getNextPath(), "a");
    EXPECT_FALSE(paths->hasNextPath());
    EXPECT_THROW((void)paths->getNextPath(), luzo::_rt::LuzoIllegalStateException);
    // Asked again after the throw, to show that the failed call leaves the reader at its end.
    EXPECT_FALSE(paths->hasNextPath());

    std::unique_ptr<KivdTransferFileFilterMergeFile> rules(
        KivdTransferFileFilterMergeFile::createInstance(tmp.write("r", "\n\n"), 0));
    EXPECT_FALSE(rules->hasNextFileFilter());
    EXPECT_THROW((void)rules->getNextFileFilter(), luzo::_rt::LuzoIllegalStateException);

    // Cloning is refused by both readers, here after they have ended.
    EXPECT_THROW((void)paths->createClone(), luzo::_rt::LuzoRuntimeException);
    EXPECT_THROW((void)rules->createClone(), luzo::_rt::LuzoRuntimeException);
}

TEST_F(KivdTransferListFilesTest, MissingListIsFileNotFoundWithoutThePath) {
    const std::string missing = tmp.file("missing");
    try {
        std::unique_ptr<KivdTransferFilesFromFile> file(KivdTransferFilesFromFile::createInstance(missing));
        // Reached only if nothing was thrown; without it a list that opened would let the test
        // pass.
        ADD_FAILURE() << "opened";
    } catch (const luzo::io::LuzoFileNotFoundException& e) {
        // The message may cross to the peer, so it must not carry the path. It names the owner's
        // class instead, which the reader received as clazz.
        EXPECT_EQ(std::string(e.what()).find(missing), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find(KivdTransferFilesFromFile::CLAZZ), std::string::npos) << e.what();
    }
    EXPECT_THROW(std::unique_ptr<KivdTransferFileFilterMergeFile>(
                     KivdTransferFileFilterMergeFile::createInstance(missing, 3)),
                 luzo::io::LuzoFileNotFoundException);
}

TEST_F(KivdTransferListFilesTest, ADirectoryGivenAsAListFailsToReadInsteadOfReadingEmpty) {
    const std::string directory = tmp.file("lists");
    // Asserted, because without the directory the reads below would fail for a missing list and
    // prove nothing about directories.
    ASSERT_EQ(::mkdir(directory.c_str(), 0755), 0);
    // On Linux a directory can be opened for reading and only the read fails, so the error is
    // expected while the list is drained.
    EXPECT_THROW(readPaths(directory), luzo::io::LuzoIOException);
    for (unsigned char kind : {0, 3}) {
        EXPECT_THROW(readRules(directory, kind), luzo::io::LuzoIOException) << static_cast<int>(kind);
    }
    // An empty file is still an empty list.
    EXPECT_TRUE(readPaths(tmp.write("empty", "")).empty());
    // Reads the file written by the check just above, so the two must stay in this order.
    EXPECT_TRUE(readRules(tmp.file("empty"), 0).empty());
}

TEST(KivdTransferFilesFromFileTest, RemoteListNames) {
    // Only a leading colon makes a name remote, and just that one is removed: "::x" leaves ":x",
    // and "host:list.txt" stays whole.
    const std::vector<std::tuple<std::string, bool, std::string>> cases = {
        {":list.txt", true, "list.txt"}, {"host:list.txt", false, "host:list.txt"}, {"", false, ""},
        {":", true, ""},                 {"::x", true, ":x"},                       {"list", false, "list"}};
    for (const auto& [name, remote, part] : cases) {
        EXPECT_EQ(KivdTransferFilesFromFile::isRemotePath(name), remote) << name;
        EXPECT_EQ(KivdTransferFilesFromFile::getPathPart(name), part) << name;
    }
}

// Standard input is closed by its first reader, so these run in a child whose input is a pipe.
TEST(KivdTransferFilesFromFileTest, StandardInputIsReadOnceAndClosedByItsReader) {
    kiv_testing::PromptTerminal terminal(kiv_testing::PromptTerminal::Kind::PIPES);
    ASSERT_TRUE(terminal.start([](kiv_testing::PromptTerminal& child) {
        {
            // The inner block matters: the first reader has to be destroyed before the second is
            // made, since its destructor is what marks standard input as closed.
            std::unique_ptr<KivdTransferFilesFromFile> first(KivdTransferFilesFromFile::createInstance("-"));
            while (first->hasNextPath()) {
                child.report("path " + first->getNextPath());
            }
        }
        // Starts out ended, so hasNextPath answers false without waiting for input.
        std::unique_ptr<KivdTransferFilesFromFile> second(KivdTransferFilesFromFile::createInstance("-"));
        child.report(second->hasNextPath() ? "second found" : "second empty");
        std::unique_ptr<KivdTransferFileFilterMergeFile> rules(KivdTransferFileFilterMergeFile::createInstance("-", 3));
        child.report(rules->hasNextFileFilter() ? "rules found" : "rules empty");
        return 0;
    }));
    terminal.type("a\r\n/b\n\nc");
    // Ends the last name, "c", which has no line end. With the pipe left open the child would go
    // on waiting for more and wait() would not return.
    terminal.closeInput();
    EXPECT_EQ(terminal.wait(), 0);
    EXPECT_EQ(terminal.reports(), "path a\npath b\npath c\nsecond empty\nrules empty\n");
}

TEST(KivdTransferFileFilterMergeFileTest, StandardInputNameIgnoresNothingButCase) {
    kiv_testing::PromptTerminal terminal(kiv_testing::PromptTerminal::Kind::PIPES);
    ASSERT_TRUE(terminal.start([](kiv_testing::PromptTerminal& child) {
        // Kind 0 expects full rule lines, so the typed text carries its signs. The rules come out
        // as they would from a named file.
        std::unique_ptr<KivdTransferFileFilterMergeFile> rules(KivdTransferFileFilterMergeFile::createInstance("-", 0));
        while (rules->hasNextFileFilter()) {
            child.report(rules->getNextFileFilter());
        }
        return 0;
    }));
    terminal.type("- *.o\n+ x\n");
    terminal.closeInput();
    EXPECT_EQ(terminal.wait(), 0);
    EXPECT_EQ(terminal.reports(), "exclude *.o\ninclude x\n");
}

}  // namespace
