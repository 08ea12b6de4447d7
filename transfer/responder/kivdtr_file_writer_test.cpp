#include "transfer/responder/kivdtr_file_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <boost/filesystem.hpp>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "crypto/security/luzo_message_digest.h"
#include "foundation/io/io_exceptions.h"
#include "foundation/rt/exceptions.h"
#include "foundation/rt/reasons.h"
#include "protocol/session/records/kivd_exception.h"
#include "runtime/util/kivu_hash_wrapper.h"
#include "testing/foundation/io/io_test_support.h"
#include "testing/kiv_fork.h"
#include "testing/kivp_synthetic_clock.h"
#include "testing/temp_dir.h"
#include "testing/transfer/responder/kivdtr_unnamed_files_probe.h"
#include "transfer/responder/kivdtr_destination.h"

namespace {

using ::_kiv::driver::KivdException;
using ::_kiv::driver::transfer::responder::KivdtrDestinationTree;
using ::_kiv::driver::transfer::responder::KivdtrFileWriter;
using ::_kiv::driver::transfer::responder::KivdtrFileWriterSettings;
using ::_kiv::driver::transfer::responder::KivdtrTimeServices;
using ::_kiv::driver::transfer::responder::KivdtrUnnamedFiles;
namespace fs = boost::filesystem;

std::vector<std::string> namesIn(const std::string& directory) {
    std::vector<std::string> names;
    for (fs::directory_iterator it(directory), end; it != end; ++it) {
        names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

uint16_t reasonOf(const std::function<void()>& body) {
    try {
        body();
    } catch (const KivdException& e) {
        return e.getReason();
    }
    return 0;
}

class KivdtrFileWriterTest : public kiv_testing::TempDirTest {
protected:
    void SetUp() override {
        dir_ = tmp.file("dest");
        fs::create_directories(dir_);
        tree_ = std::make_unique<KivdtrDestinationTree>(dir_);
        time_.now = [] { return timespec {0, 0}; };
        time_.sleep = [this](uint64_t microseconds) { sleeps_.push_back(microseconds); };
    }
    KivdtrFileWriterSettings settings(const std::string& prefix = "NONE", const std::string& suffix = ".tmp") {
        KivdtrFileWriterSettings s;
        s.tree = tree_.get();
        s.time = &time_;
        s.unnamedFiles = &unnamed_;
        s.atomicLikeSaving = true;
        s.prefix = prefix;
        s.suffix = suffix;
        return s;
    }
    // Writes the whole content and completes the file as the entry does.
    static void complete(KivdtrFileWriter& writer, const std::string& data) {
        writer._write(data.data(), data.size(), data.size(), false);
        writer._finalize(static_cast<long long>(data.size()));
        writer._close();
        writer.onSavingCompleted();
        writer.fixAtomicLikeSaving();
    }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }

    std::string dir_;
    std::unique_ptr<KivdtrDestinationTree> tree_;
    KivdtrTimeServices time_;
    // This test's own: its first new file is named at once, as a process's first is.
    KivdtrUnnamedFiles unnamed_;
    std::vector<uint64_t> sleeps_;
};

TEST_F(KivdtrFileWriterTest, FixedTemporaryNameIsWrittenBesideAndRenamedOver) {
    tmp.write("dest/a.txt", "old");
    {
        KivdtrFileWriter writer(path("a.txt"), nullptr, settings(), true, false);
        EXPECT_EQ(path("a.txt.tmp"), writer.getTemporaryPath());
        writer._write("new data", 8, 8, false);
        EXPECT_EQ("old", kiv_testing::TempDir::read(path("a.txt")));
        EXPECT_EQ("new data", kiv_testing::TempDir::read(path("a.txt.tmp")));
        writer._finalize(8);
        writer._close();
        writer.onSavingCompleted();
        writer.fixAtomicLikeSaving();
    }
    EXPECT_EQ("new data", kiv_testing::TempDir::read(path("a.txt")));
    EXPECT_EQ(std::vector<std::string> {"a.txt"}, namesIn(dir_));
}

// A new file (nothing under its name) is written without a temporary name and takes its own
// name once whole; it takes the temporary name when something is to be done by name, or when
// its own name was taken meanwhile, and is then renamed over as any temporary file.
TEST_F(KivdtrFileWriterTest, ANewFileShowsNoTemporaryNameAndIsNamedOnlyWhenItMustBe) {
    if (!kivdtr_test::unnamedFilesWorkIn(dir_)) {
        GTEST_SKIP() << "no unnamed files here";
    }
    auto newFile = [&] {
        KivdtrFileWriterSettings s = settings(".", "RAND");
        s.randomSuffixLength = 6;
        s.destinationIsFile = false;
        return s;
    };
    {
        // The first such file is named at once: whether naming works is found on it.
        ASSERT_EQ(unnamed_.namable(), KivdtrUnnamedFiles::Namable::UNKNOWN);
        KivdtrFileWriter first(path("first"), nullptr, newFile(), true, false);
        EXPECT_EQ(std::vector<std::string> {fs::path(first.getTemporaryPath()).filename().string()}, namesIn(dir_));
        complete(first, "1");
        EXPECT_EQ(unnamed_.namable(), KivdtrUnnamedFiles::Namable::YES);
    }
    fs::remove(path("first"));
    struct Case {
        const char* name;
        bool theirsMeanwhile;
        bool namedOnRequest;
        bool completed;
    };
    for (const Case& c : {Case {"plain", false, false, true}, Case {"taken meanwhile", true, false, true},
                          Case {"named on request", false, true, true}, Case {"abandoned", false, false, false},
                          Case {"named and abandoned", false, true, false}}) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        tree_ = std::make_unique<KivdtrDestinationTree>(dir_);
        {
            KivdtrFileWriter writer(path("a"), nullptr, newFile(), true, false);
            writer._write("ours", 4, 4, false);
            if (c.namedOnRequest) {
                writer.nameTemporary();
                EXPECT_EQ(std::vector<std::string> {fs::path(writer.getTemporaryPath()).filename().string()},
                          namesIn(dir_));
                EXPECT_EQ("ours", kiv_testing::TempDir::read(writer.getTemporaryPath()));
            } else {
                EXPECT_TRUE(namesIn(dir_).empty());
            }
            if (c.theirsMeanwhile) {
                tmp.write("dest/a", "theirs");
            }
            if (c.completed) {
                writer._finalize(4);
                writer._close();
                writer.onSavingCompleted();
                writer.fixAtomicLikeSaving();
            }
        }
        if (c.completed) {
            EXPECT_EQ(std::vector<std::string> {"a"}, namesIn(dir_));
            EXPECT_EQ("ours", kiv_testing::TempDir::read(path("a")));
        } else {
            EXPECT_TRUE(namesIn(dir_).empty());
        }
    }
}

TEST_F(KivdtrFileWriterTest, AnExistingTemporaryFileIsRefusedUnlessOverwritingIsAllowed) {
    struct Case {
        bool overwrite;
        bool reject;
        uint16_t reason;
    };
    const std::string outside = tmp.write("outside.txt", "outside");
    for (const Case& c : {Case {false, false, 0xA014}, Case {true, true, 0xA014}, Case {true, false, 0}}) {
        SCOPED_TRACE(testing::Message() << c.overwrite << c.reject);
        for (bool planted : {false, true}) {
            fs::remove(path("a.txt.tmp"));
            if (planted) {
                // A link planted at the temporary name never gets a byte through it.
                ASSERT_EQ(0, ::symlink(outside.c_str(), path("a.txt.tmp").c_str()));
            } else {
                tmp.write("dest/a.txt.tmp", "earlier");
            }
            KivdtrFileWriterSettings s = settings();
            s.overwriteTemporaryFile = c.overwrite;
            s.rejectOverwriteRequest = c.reject;
            const uint16_t reason = reasonOf([&] {
                KivdtrFileWriter writer(path("a.txt"), nullptr, s, true, false);
                complete(writer, "fresh");
            });
            EXPECT_EQ(c.reason, reason);
            if (c.reason == 0) {
                EXPECT_EQ("fresh", kiv_testing::TempDir::read(path("a.txt")));
                EXPECT_FALSE(fs::exists(fs::symlink_status(path("a.txt.tmp"))));
            }
            EXPECT_EQ("outside", kiv_testing::TempDir::read(outside));
        }
    }
}

TEST_F(KivdtrFileWriterTest, TemporaryNamesAreCutAndRandomPartsHaveNoEqualNeighbours) {
    const std::string longName(250, 'n');
    EXPECT_EQ(std::string(".") + std::string(246, 'n') + "RANDRAND",
              KivdtrFileWriter::_genFileName(longName, ".", "RANDRAND"));
    EXPECT_EQ(255u, KivdtrFileWriter::_genFileName(longName, ".", "RANDRAND").size());
    EXPECT_EQ(".ab.c", KivdtrFileWriter::_genFileName("ab", ".", ".c"));
    for (int i = 0; i < 200; ++i) {
        const std::string random = KivdtrFileWriter::_genRandomString(32);
        ASSERT_EQ(32u, random.size());
        for (size_t k = 1; k < random.size(); ++k) {
            ASSERT_NE(random[k - 1], random[k]) << random;
        }
        ASSERT_EQ(std::string::npos, random.find_first_not_of(KivdtrFileWriter::TEMPORARY_NAME_ALPHABET_));
    }
    EXPECT_THROW(KivdtrFileWriter::_genRandomString(0), ::luzo::_rt::LuzoIllegalArgumentException);

    // The client's usual setting: a dot, the name, a dot and six random characters.
    KivdtrFileWriterSettings s = settings(".", "RAND");
    s.randomSuffixLength = 6;
    KivdtrFileWriter writer(path("report.txt"), nullptr, s, true, false);
    const std::string name = fs::path(writer.getTemporaryPath()).filename().string();
    ASSERT_EQ(std::string(".report.txt.").size() + 6, name.size());
    EXPECT_EQ(0u, name.find(".report.txt."));
}

// Names are not looked up before the exclusive creation: a taken name must be drawn again there,
// and the file that holds it stays untouched.
TEST_F(KivdtrFileWriterTest, ATakenRandomNameIsDrawnAgainAndTheFileThereIsKept) {
    const std::string alphabet = KivdtrFileWriter::TEMPORARY_NAME_ALPHABET_;
    const char free = alphabet[alphabet.size() / 2];
    for (const char c : alphabet) {
        if (c != free) {
            tmp.write("dest/.u." + std::string(1, c), std::string(1, c));
        }
    }
    KivdtrFileWriterSettings s = settings(".", "RAND");
    s.randomSuffixLength = 1;
    KivdtrFileWriter writer(path("u"), nullptr, s, true, false);
    EXPECT_EQ(path(".u." + std::string(1, free)), writer.getTemporaryPath());
    complete(writer, "new");
    EXPECT_EQ("new", kiv_testing::TempDir::read(path("u")));
    for (const char c : alphabet) {
        if (c != free) {
            ASSERT_EQ(std::string(1, c), kiv_testing::TempDir::read(path(".u." + std::string(1, c)))) << c;
        }
    }
    EXPECT_FALSE(fs::exists(path(".u." + std::string(1, free))));
}

// The file's own directory is not looked at before the creation in it: a missing one (or a file
// in its place) must still fail as a missing temporary directory, with no reason of its own.
TEST_F(KivdtrFileWriterTest, AMissingTemporaryDirectoryIsNamedAsSuch) {
    tmp.write("dest/plain", "a file");
    // A temporary directory named by the settings that is not there is the reason given, so the
    // peer's line says why; the file's own directory gone is one more failure to write it.
    struct Case {
        const char* file;
        const char* temporaryDirectory;
        uint16_t reason;
    };
    const std::vector<Case> cases = {
        {"gone/f", "", 0},
        {"plain/f", "", 0},
        {"f", "/nonexistent-kiv-temporary", ::_kiv::reason::TEMPORARY_FILE_ERROR},
        {"f", "plain", ::_kiv::reason::TEMPORARY_FILE_ERROR},
    };
    // A new file (nothing regular under its name) may be written without a name: the same answer.
    for (const bool newFile : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.file << " in '" << c.temporaryDirectory << "'"
                                            << (newFile ? ", new" : ""));
            KivdtrFileWriterSettings s = settings(".", "RAND");
            s.randomSuffixLength = 6;
            s.temporaryDirectory = c.temporaryDirectory;
            if (newFile) {
                s.destinationIsFile = false;
            }
            try {
                KivdtrFileWriter writer(path(c.file), nullptr, s, true, false);
                ADD_FAILURE() << "a writer was made";
            } catch (const KivdException& e) {
                EXPECT_EQ(c.reason, e.getReason());
                EXPECT_NE(nullptr, dynamic_cast<const ::luzo::io::LuzoFileNotFoundException*>(&e.getCause()));
                EXPECT_NE(std::string::npos, std::string(e.what()).find("No temporary directory")) << e.what();
            }
        }
    }
    EXPECT_EQ((std::vector<std::string> {"plain"}), namesIn(dir_));
}

TEST_F(KivdtrFileWriterTest, ReplacementNeverLeavesTheNameMissing) {
    tmp.write("dest/a.txt", "0");
    std::atomic<bool> done {false};
    std::atomic<int> missing {0};
    std::thread watcher([&] {
        struct stat status {};
        while (!done.load()) {
            if (::stat(path("a.txt").c_str(), &status) != 0) {
                missing++;
            }
        }
    });
    for (int i = 0; i < 1000; ++i) {
        KivdtrFileWriterSettings s = settings(".", "RAND");
        s.randomSuffixLength = 6;
        KivdtrFileWriter writer(path("a.txt"), nullptr, s, true, false);
        complete(writer, std::to_string(i));
    }
    done = true;
    watcher.join();
    EXPECT_EQ(0, missing.load());
    EXPECT_EQ("999", kiv_testing::TempDir::read(path("a.txt")));
    EXPECT_EQ(std::vector<std::string> {"a.txt"}, namesIn(dir_));
}

TEST_F(KivdtrFileWriterTest, AFailedRenameKeepsTheOldDestinationWhole) {
    // A directory with content at the name cannot be replaced by a file.
    tmp.write("dest/a.txt/inner", "old content");
    KivdtrFileWriter writer(path("a.txt"), nullptr, settings(), true, false);
    writer._write("new", 3, 3, false);
    writer._finalize(3);
    writer._close();
    writer.onSavingCompleted();
    EXPECT_EQ(0xA015, reasonOf([&] { writer.fixAtomicLikeSaving(); }));
    EXPECT_EQ("old content", kiv_testing::TempDir::read(path("a.txt/inner")));
    // Without a keep flag the temporary file is cleaned.
    EXPECT_FALSE(fs::exists(path("a.txt.tmp")));

    // A temporary file that went missing is named as such, and the old file stays.
    tmp.write("dest/b.txt", "old b");
    KivdtrFileWriter gone(path("b.txt"), nullptr, settings(), true, false);
    gone._write("new", 3, 3, false);
    gone._finalize(3);
    gone._close();
    gone.onSavingCompleted();
    fs::remove(path("b.txt.tmp"));
    try {
        gone.fixAtomicLikeSaving();
        ADD_FAILURE() << "placing a missing temporary file succeeded";
    } catch (const KivdException& e) {
        EXPECT_EQ(0xA015, e.getReason());
        EXPECT_NE(std::string::npos, std::string(e.what()).find("was not found")) << e.what();
    }
    EXPECT_EQ("old b", kiv_testing::TempDir::read(path("b.txt")));
}

TEST_F(KivdtrFileWriterTest, AKilledWriterLeavesTheOlderVersionUnderTheName) {
    const std::string older(64 << 20, 'o');
    {
        std::FILE* file = std::fopen(path("big").c_str(), "wb");
        ASSERT_NE(nullptr, file);
        ASSERT_EQ(1u, std::fwrite(older.data(), older.size(), 1, file));
        std::fclose(file);
    }
    int ready[2];
    ASSERT_EQ(0, ::pipe(ready));
    const pid_t child = kiv_testing::forkQuietly();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        try {
            KivdtrFileWriterSettings s = settings(".", "RAND");
            s.randomSuffixLength = 6;
            KivdtrFileWriter writer(path("big"), nullptr, s, true, false);
            const std::string half(32 << 20, 'n');
            writer._write(half.data(), half.size(), half.size(), false);
            const char byte = 1;
            if (::write(ready[1], &byte, 1) != 1) {
                ::_exit(3);
            }
            for (;;) {
                ::pause();
            }
        } catch (...) {
            ::_exit(2);
        }
    }
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(1, ::read(ready[0], &byte, 1));
    ::close(ready[0]);
    ASSERT_EQ(0, ::kill(child, SIGKILL));
    int status = 0;
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_TRUE(kiv_testing::TempDir::read(path("big")) == older);
    const std::vector<std::string> names = namesIn(dir_);
    ASSERT_EQ(2u, names.size());
    const std::string temporary = names[0] == "big" ? names[1] : names[0];
    EXPECT_EQ(0u, temporary.find(".big."));
    EXPECT_EQ(static_cast<uintmax_t>(32 << 20), fs::file_size(path(temporary)));
}

// A writer of f removes the temporary files a killed run left for f, and nothing else: not a
// file of a live writer, not one of another name or of a looser pattern, not a link, a
// directory, a file with a second link or a file of another user.
TEST_F(KivdtrFileWriterTest, ALaterWriterRemovesOnlyTheLeftoversOfItsName) {
    // A closed writer has written and closed its file but not yet placed it.
    enum class Kind { FILE, LIVE_WRITER, CLOSED_WRITER, HARD_LINKED, LINK, DIRECTORY, OTHER_OWNER };
    struct Case {
        std::string name;
        Kind kind;
        bool removed;
    };
    // The name a writer of "f" draws: its random run signed for the name part.
    const std::string drawn = ".f." + ::_kiv::driver::transfer::responder::KivdtrTemporaryLeftovers::sign("f", "aBcDeF");
    const std::vector<Case> cases = {
        {drawn, Kind::FILE, true},
        {drawn, Kind::LIVE_WRITER, false},
        {drawn, Kind::CLOSED_WRITER, false},
        {drawn, Kind::HARD_LINKED, false},
        {drawn, Kind::LINK, false},
        {drawn, Kind::DIRECTORY, false},
        {drawn, Kind::OTHER_OWNER, false},
        // A user's files of the same shape, but not signed.
        {".f.aBcDeF", Kind::FILE, drawn == ".f.aBcDeF"},
        {".f.backup", Kind::FILE, false},
        {".f.aaBcDe", Kind::FILE, false},   // equal neighbours: never drawn
        {drawn.substr(0, drawn.size() - 1), Kind::FILE, false},  // five characters
        {drawn + "G", Kind::FILE, false},                       // seven
        {".f.aBc-eF", Kind::FILE, false},   // outside the alphabet
        {".g" + drawn.substr(2), Kind::FILE, false},  // another name's
        {drawn.substr(1), Kind::FILE, false},         // not hidden
        {".f.x" + drawn.substr(2), Kind::FILE, false},  // of the name "f.x"
    };
    const std::string outside = tmp.write("outside.txt", "outside");
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(testing::Message() << c.name << " kind " << static_cast<int>(c.kind));
        if (c.kind == Kind::OTHER_OWNER && ::geteuid() != 0) {
            continue;  // only root can give a file away
        }
        const std::string folder = "case" + std::to_string(i);
        fs::create_directories(path(folder));
        const std::string planted = path(folder + "/" + c.name);
        KivdtrFileWriterSettings s = settings(".", "RAND");
        s.randomSuffixLength = 6;
        std::unique_ptr<KivdtrFileWriter> live;
        std::string liveTemporary;
        switch (c.kind) {
            case Kind::FILE:
                tmp.write("dest/" + folder + "/" + c.name, "left");
                break;
            case Kind::LIVE_WRITER:
                live = std::make_unique<KivdtrFileWriter>(path(folder + "/f"), nullptr, s, true, false);
                live->_write("live", 4, 4, false);
                liveTemporary = live->getTemporaryPath();
                break;
            case Kind::CLOSED_WRITER:
                live = std::make_unique<KivdtrFileWriter>(path(folder + "/f"), nullptr, s, true, false);
                live->_write("closed", 6, 6, false);
                live->_finalize(6);
                live->_close();
                live->onSavingCompleted();
                liveTemporary = live->getTemporaryPath();
                break;
            case Kind::HARD_LINKED:
                tmp.write("dest/" + folder + "/" + c.name, "left");
                ASSERT_EQ(0, ::link(planted.c_str(), path(folder + "/kept").c_str()));
                break;
            case Kind::LINK:
                ASSERT_EQ(0, ::symlink(outside.c_str(), planted.c_str()));
                break;
            case Kind::DIRECTORY:
                fs::create_directories(planted);
                break;
            case Kind::OTHER_OWNER:
                tmp.write("dest/" + folder + "/" + c.name, "left");
                ASSERT_EQ(0, ::chown(planted.c_str(), 65534, 65534));
                break;
        }
        ::_kiv::driver::transfer::responder::KivdtrTemporaryLeftovers leftovers;
        s.leftovers = &leftovers;
        {
            KivdtrFileWriter writer(path(folder + "/f"), nullptr, s, true, false);
            complete(writer, "new");
        }
        EXPECT_EQ("new", kiv_testing::TempDir::read(path(folder + "/f")));
        if (c.kind == Kind::LIVE_WRITER) {
            EXPECT_TRUE(fs::exists(liveTemporary));
            complete(*live, " and well");
            EXPECT_EQ("live and well", kiv_testing::TempDir::read(path(folder + "/f")));
            continue;
        }
        if (c.kind == Kind::CLOSED_WRITER) {
            EXPECT_TRUE(fs::exists(liveTemporary));
            live->fixAtomicLikeSaving();
            EXPECT_EQ("closed", kiv_testing::TempDir::read(path(folder + "/f")));
            continue;
        }
        EXPECT_EQ(!c.removed, fs::symlink_status(planted).type() != fs::file_not_found);
    }
    EXPECT_EQ("outside", kiv_testing::TempDir::read(outside));
}

TEST_F(KivdtrFileWriterTest, KeepOnAbortKeepsThePartialFileAndTheNextRunAppends) {
    KivdtrFileWriterSettings s = settings(".", "RAND");
    s.randomSuffixLength = 6;
    s.keepOnAbort = true;
    s.partialDirectory = ".~tmp~";
    tmp.write("dest/a.txt", "older");
    {
        KivdtrFileWriter writer(path("a.txt"), nullptr, s, true, false);
        writer._write("first ", 6, 6, false);
        // Destroyed before the file was complete.
    }
    EXPECT_EQ("older", kiv_testing::TempDir::read(path("a.txt")));
    EXPECT_EQ("first ", kiv_testing::TempDir::read(path(".~tmp~/a.txt")));
    EXPECT_EQ((std::vector<std::string> {".~tmp~", "a.txt"}), namesIn(dir_));
    {
        KivdtrFileWriter writer(path("a.txt"), nullptr, s, true, true);
        EXPECT_EQ(path(".~tmp~/a.txt"), writer.getTemporaryPath());
        EXPECT_EQ(6, writer._offset());
        complete(writer, "second");
    }
    EXPECT_EQ("first second", kiv_testing::TempDir::read(path("a.txt")));
    // The partial directory, derived from the file's own directory, went once empty.
    EXPECT_FALSE(fs::exists(path(".~tmp~")));

    // Appending without the partial file of an earlier run is refused.
    fs::create_directories(path(".~tmp~"));
    EXPECT_EQ(0xA014, reasonOf([&] { KivdtrFileWriter writer(path("a.txt"), nullptr, s, true, true); }));

    // Keep-on-abort without a partial directory leaves the partial data under the name.
    fs::remove_all(path(".~tmp~"));
    s.partialDirectory.clear();
    {
        KivdtrFileWriter writer(path("a.txt"), nullptr, s, true, false);
        writer._write("part", 4, 4, false);
    }
    EXPECT_EQ("part", kiv_testing::TempDir::read(path("a.txt")));
    // The next run goes on from it through a new temporary file: the partial data stays whole
    // under the name until the complete file replaces it.
    {
        KivdtrFileWriter writer(path("a.txt"), nullptr, s, true, true, 4);
        EXPECT_NE(path("a.txt"), writer.getTemporaryPath());
        EXPECT_EQ(4, writer._offset());
        writer._write("ial", 3, 3, false);
        EXPECT_EQ("part", kiv_testing::TempDir::read(path("a.txt")));
        writer._finalize(7);
        writer._close();
        writer.onSavingCompleted();
        writer.fixAtomicLikeSaving();
    }
    EXPECT_EQ("partial", kiv_testing::TempDir::read(path("a.txt")));
    EXPECT_EQ(std::vector<std::string> {"a.txt"}, namesIn(dir_));
    // Partial data shorter than the position judged fails the file and leaves nothing behind.
    EXPECT_THROW(KivdtrFileWriter(path("a.txt"), nullptr, s, true, true, 100), KivdException);
    EXPECT_EQ(std::vector<std::string> {"a.txt"}, namesIn(dir_));
    EXPECT_EQ("partial", kiv_testing::TempDir::read(path("a.txt")));
}

// A file kept before its end is modified at time 0, older than any source: the next run's update
// and quick checks never take it for the whole file. A whole file keeps the time it was given.
TEST_F(KivdtrFileWriterTest, AFileKeptBeforeItsEndIsModifiedAtTimeZero) {
    struct Case {
        const char* partialDirectory;
        bool keepOnPartialDirectory;
        const char* kept;
        const char* done;
    };
    const Case cases[] = {
        {"", false, "a.txt", "a.txt"},
        {".~tmp~", false, ".~tmp~/a.txt", "a.txt"},
        {".~tmp~", true, ".~tmp~/a.txt", ".~tmp~/a.txt"},
    };
    const auto modified = [](const std::string& file) {
        struct stat status {};
        EXPECT_EQ(::stat(file.c_str(), &status), 0) << file;
        return status.st_mtim;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kept);
        for (const std::string& name : namesIn(dir_)) fs::remove_all(path(name));
        KivdtrFileWriterSettings s = settings(".", "RAND");
        s.randomSuffixLength = 6;
        s.keepOnAbort = true;
        s.keepOnPartialDirectory = c.keepOnPartialDirectory;
        s.partialDirectory = c.partialDirectory;
        {
            KivdtrFileWriter writer(path("a.txt"), nullptr, s, true, false);
            writer._write("first ", 6, 6, false);
        }
        EXPECT_EQ("first ", kiv_testing::TempDir::read(path(c.kept)));
        EXPECT_EQ(modified(path(c.kept)).tv_sec, 0);
        EXPECT_EQ(modified(path(c.kept)).tv_nsec, 0);
        // Resumed and finished, the file is no longer marked.
        {
            KivdtrFileWriter writer(path("a.txt"), nullptr, s, true, true, 6);
            complete(writer, "second");
        }
        EXPECT_EQ("first second", kiv_testing::TempDir::read(path(c.done)));
        EXPECT_NE(modified(path(c.done)).tv_sec, 0);
    }
}

TEST_F(KivdtrFileWriterTest, ASparseFileEndingInAHoleHasItsFullLength) {
    KivdtrFileWriterSettings s = settings();
    s.sparse = true;
    KivdtrFileWriter writer(path("sparse"), nullptr, s, true, false);
    writer._write("head", 4, 4, false);
    writer._writeHole(1 << 20);
    writer._finalize(4 + (1 << 20));
    writer._close();
    writer.onSavingCompleted();
    writer.fixAtomicLikeSaving();
    EXPECT_EQ(static_cast<uintmax_t>(4 + (1 << 20)), fs::file_size(path("sparse")));
    KivdtrFileWriter dense(path("dense"), nullptr, settings(), true, false);
    EXPECT_THROW(dense._writeHole(1), ::luzo::_rt::LuzoIllegalStateException);
}

// The data chunk writer seeks only when a chunk's offset differs from the writer's: a position
// that drifted from the file's own would put a chunk at the wrong place.
TEST_F(KivdtrFileWriterTest, TheOffsetIsTheFilesOwnPositionAfterEveryStep) {
    struct Case {
        const char* name;
        bool atomic;
        bool append;
        bool sparse;
        const char* before;
        std::string expected;
    };
    const Case cases[] = {
        {"in place", false, false, false, nullptr, "abXYef"},
        {"in place over an older file", false, false, false, "0123456789", "abXYef"},
        // Appended data goes to the end wherever the position was set.
        {"appending to an existing file", false, true, false, "old", "oldabcdXYef"},
        {"temporary file", true, false, false, "old", "abXYef"},
        // The hole skips what was written there.
        {"sparse with a hole", true, false, true, nullptr, "abcdef"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = std::string("f-") + std::to_string(&c - cases);
        if (c.before != nullptr) {
            tmp.write("dest/" + name, c.before);
        }
        KivdtrFileWriterSettings s = settings();
        s.sparse = c.sparse;
        const int64_t start = c.append ? static_cast<int64_t>(std::strlen(c.before)) : 0;
        {
            KivdtrFileWriter writer(path(name), nullptr, s, c.atomic, c.append);
            auto position = [&writer] { return static_cast<int64_t>(::lseek(writer.getDescriptor(), 0, SEEK_CUR)); };
            EXPECT_EQ(start, writer._offset());
            EXPECT_EQ(position(), writer._offset());
            writer._write("abcd", 4, 4, false);
            EXPECT_EQ(start + 4, writer._offset());
            EXPECT_EQ(position(), writer._offset());
            writer._seek(start + 2);
            EXPECT_EQ(position(), writer._offset());
            if (c.sparse) {
                writer._writeHole(2);
            } else {
                writer._write("XY", 2, 2, false);
            }
            EXPECT_EQ(position(), writer._offset());
            writer._write("ef", 2, 2, false);
            EXPECT_EQ(position(), writer._offset());
            writer._finalize(start + 6);
            writer._close();
            writer.onSavingCompleted();
            writer.fixAtomicLikeSaving();
        }
        EXPECT_EQ(c.expected, kiv_testing::TempDir::read(path(name)));
    }
}

TEST_F(KivdtrFileWriterTest, AWriteOfSeveralStepsArrivesWholeAndInOrder) {
    constexpr size_t STEP = KivdtrFileWriter::WRITE_STEP_;
    // Each byte tells its place and its step: a piece written twice, lost or out of place shows.
    std::string data(STEP * 2 + 1234, '\0');
    for (size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<char>((i * 7 + i / STEP) & 0xff);
    }
    for (const bool atomic : {true, false}) {
        SCOPED_TRACE(atomic ? "temporary file" : "in place");
        const std::string name = atomic ? "through-temporary" : "in-place";
        {
            KivdtrFileWriter writer(path(name), nullptr, settings(), atomic, false);
            writer._write(data.data(), data.size(), data.size(), false);
            writer._write("tail", 4, 4, false);
            EXPECT_EQ(static_cast<int64_t>(data.size() + 4), writer._offset());
            writer._finalize(static_cast<long long>(data.size() + 4));
            writer._close();
            writer.onSavingCompleted();
            writer.fixAtomicLikeSaving();
        }
        EXPECT_TRUE(kiv_testing::TempDir::read(path(name)) == data + "tail");
    }
}

TEST_F(KivdtrFileWriterTest, TheNullDeviceGetsNoTemporaryFileAndNoLock) {
    KivdtrFileWriterSettings s = settings();
    s.useFileLock = true;
    s.lockRetries = 3;
    KivdtrFileWriter writer("/dev/null", nullptr, s, true, false);
    EXPECT_TRUE(writer.isNullDevice());
    EXPECT_TRUE(writer.getTemporaryPath().empty());
    writer._write("abc", 3, 3, false);
    EXPECT_EQ(3, writer._offset());
    writer._finalize(3);
    writer._close();
    EXPECT_TRUE(sleeps_.empty());
}

TEST_F(KivdtrFileWriterTest, LockRetriesSleepEachTimeAndGiveUp) {
    tmp.write("dest/locked", "x");
    const int holder = ::open(path("locked").c_str(), O_RDONLY);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(0, ::flock(holder, LOCK_EX));
    KivdtrFileWriterSettings s = settings();
    s.atomicLikeSaving = false;
    s.useFileLock = true;
    s.lockRetries = 3;
    s.lockRetryIntervalSeconds = 2;
    try {
        KivdtrFileWriter writer(path("locked"), nullptr, s, false, false);
        ADD_FAILURE() << "the lock was taken";
    } catch (const KivdException& e) {
        EXPECT_TRUE(e.isThrownByAnotherReason());
    }
    EXPECT_EQ((std::vector<uint64_t> {2000000, 2000000, 2000000}), sleeps_);
    ::close(holder);
    sleeps_.clear();
    {
        KivdtrFileWriter writer(path("locked"), nullptr, s, false, false);
        EXPECT_TRUE(sleeps_.empty());
    }

    // A resumed partial file that cannot be locked stays for the next run.
    tmp.write("dest/.~tmp~/locked", "partial");
    const int partial = ::open(path(".~tmp~/locked").c_str(), O_RDONLY);
    ASSERT_GE(partial, 0);
    ASSERT_EQ(0, ::flock(partial, LOCK_EX));
    s.atomicLikeSaving = true;
    s.keepOnAbort = true;
    s.partialDirectory = ".~tmp~";
    EXPECT_THROW(KivdtrFileWriter(path("locked"), nullptr, s, true, true), KivdException);
    ::close(partial);
    EXPECT_EQ("partial", kiv_testing::TempDir::read(path(".~tmp~/locked")));
}

TEST_F(KivdtrFileWriterTest, WritesArePacedByTheWriteLimit) {
    kiv_testing::KivpSyntheticClock clock;
    time_.sleep = [&](uint64_t microseconds) {
        sleeps_.push_back(microseconds);
        clock.advance(static_cast<long long>(microseconds));
    };
    KivdtrFileWriterSettings s = settings();
    // 1000 bytes in each quarter of a second.
    s.rateLimitWrite = 32000;
    const std::string data(2500, 'p');
    {
        KivdtrFileWriter writer(path("paced"), nullptr, s, true, false);
        complete(writer, data);
    }
    EXPECT_EQ(data, kiv_testing::TempDir::read(path("paced")));
    ASSERT_GE(sleeps_.size(), 3u);
    EXPECT_EQ(0u, sleeps_[0]);
    EXPECT_EQ(1000u, sleeps_[1]);
    EXPECT_EQ(2000u, sleeps_[2]);
    EXPECT_EQ(16000u, *std::max_element(sleeps_.begin(), sleeps_.end()));
    uint64_t waited = 0;
    for (uint64_t sleep : sleeps_) {
        waited += sleep;
    }
    // Two refills of the budget were waited for.
    EXPECT_GE(waited, 500000u);
    EXPECT_LT(waited, 750000u);
}

TEST_F(KivdtrFileWriterTest, InPlaceWritingReplacesALinkAndNoIOWritesNothing) {
    const std::string outside = tmp.write("outside.txt", "outside");
    ASSERT_EQ(0, ::symlink(outside.c_str(), path("f").c_str()));
    {
        KivdtrFileWriterSettings s = settings();
        KivdtrFileWriter writer(path("f"), nullptr, s, false, false);
        EXPECT_TRUE(writer.getTemporaryPath().empty());
        writer._write("in place", 8, 8, false);
        writer._finalize(8);
        writer._close();
    }
    EXPECT_EQ("in place", kiv_testing::TempDir::read(path("f")));
    EXPECT_EQ("outside", kiv_testing::TempDir::read(outside));

    KivdtrFileWriterSettings s = settings();
    s.noIO = true;
    KivdtrFileWriter writer(path("nothing"), nullptr, s, true, false);
    writer._write("12345", 5, 5, false);
    writer._write("678", 3, 3, false);
    EXPECT_EQ(8, writer._offset());
    EXPECT_FALSE(fs::exists(path("nothing")));
}

TEST_F(KivdtrFileWriterTest, DigestCoversTheWrittenDataInEveryMode) {
    std::unique_ptr<::_kiv::util::KivuHashWrapper> md5(
        ::_kiv::util::KivuHashWrapper::createInstance(::luzo::security::LuzoMessageDigest::createInstance("MD5")));
    // MD5 of "hello world".
    const unsigned char expected[16] = {0x5e, 0xb6, 0x3b, 0xbb, 0xe0, 0x1e, 0xee, 0xd0,
                                        0x93, 0xcb, 0x22, 0xbb, 0x8f, 0x5a, 0xcd, 0xc3};
    for (int mode = 0; mode < 3; ++mode) {
        SCOPED_TRACE(mode);
        KivdtrFileWriterSettings s = settings();
        s.noIO = mode == 1;
        const std::string target = mode == 2 ? std::string("/dev/null") : path("digest");
        KivdtrFileWriter writer(target, md5.get(), s, true, false);
        writer._write("hello ", 6, 6, false);
        writer._write("world", 5, 5, false);
        writer.hash();
        ASSERT_TRUE(writer.hasHash());
        ASSERT_EQ(16u, writer.getHashLength());
        EXPECT_TRUE(writer.hashEquals(expected, 16));
        EXPECT_FALSE(writer.hashEquals(expected, 15));
        EXPECT_EQ(11, writer._offset());
    }
    EXPECT_FALSE(fs::exists(path("digest")));
}

TEST_F(KivdtrFileWriterTest, KeepOnPartialDirectoryLeavesCompletedFilesThere) {
    KivdtrFileWriterSettings s = settings();
    s.keepOnPartialDirectory = true;
    s.partialDirectory = ".~tmp~";
    {
        KivdtrFileWriter writer(path("p.txt"), nullptr, s, true, false);
        EXPECT_TRUE(writer.keepOnPartialDirectory());
        complete(writer, "done");
    }
    EXPECT_EQ("done", kiv_testing::TempDir::read(path(".~tmp~/p.txt")));
    EXPECT_FALSE(fs::exists(path("p.txt")));
    // Resuming without a keep flag or without a partial directory is refused.
    KivdtrFileWriterSettings plain = settings();
    EXPECT_THROW(KivdtrFileWriter(path("p.txt"), nullptr, plain, true, true), KivdException);
}

TEST_F(KivdtrFileWriterTest, TemporaryDirectoriesRelativeToTheDestinationOrOutsideIt) {
    std::unique_ptr<::_kiv::driver::transfer::responder::KivdtrDestination> destination(
        ::_kiv::driver::transfer::responder::KivdtrDestination::createInstance(dir_));
    fs::create_directories(path("work"));
    fs::create_directories(path("sub"));
    KivdtrFileWriterSettings s = settings();
    s.temporaryDirectory = "work";
    s.destination = destination.get();
    {
        KivdtrFileWriter writer(path("sub/f"), nullptr, s, true, false);
        EXPECT_EQ(path("work/f.tmp"), writer.getTemporaryPath());
        complete(writer, "relative");
    }
    EXPECT_EQ("relative", kiv_testing::TempDir::read(path("sub/f")));
    EXPECT_TRUE(fs::is_empty(path("work")));
    // A directory the user placed beside the destination is reached through its own descriptor.
    const std::string outside = tmp.file("outside-work");
    fs::create_directories(outside);
    s.temporaryDirectory = outside;
    {
        KivdtrFileWriter writer(path("sub/g"), nullptr, s, true, false);
        EXPECT_EQ(outside + "/g.tmp", writer.getTemporaryPath());
        complete(writer, "outside");
    }
    EXPECT_EQ("outside", kiv_testing::TempDir::read(path("sub/g")));
    s.temporaryDirectory = tmp.file("missing");
    EXPECT_THROW(KivdtrFileWriter(path("sub/h"), nullptr, s, true, false), KivdException);
    // In compatibility mode a temporary directory drops the prefix.
    s.temporaryDirectory = "work";
    s.rsyncCompatible = true;
    s.prefix = ".";
    s.suffix = "RAND";
    s.randomSuffixLength = 6;
    KivdtrFileWriter writer(path("sub/k"), nullptr, s, true, false);
    EXPECT_EQ(0u, fs::path(writer.getTemporaryPath()).filename().string().find("k."));
}

TEST_F(KivdtrFileWriterTest, PrivilegeRevertingDisposesOfAnUnfinishedFile) {
    struct Case {
        bool keepOnAbort;
        const char* partial;
        bool expectKept;
    };
    for (const Case& c : {Case {false, "", false}, Case {true, ".~tmp~", true}}) {
        SCOPED_TRACE(c.keepOnAbort);
        fs::remove_all(path(".~tmp~"));
        KivdtrFileWriterSettings s = settings();
        s.keepOnAbort = c.keepOnAbort;
        s.partialDirectory = c.partial;
        KivdtrFileWriter writer(path("u"), nullptr, s, true, false);
        writer._write("part", 4, 4, false);
        writer._close();
        writer.onPrePrivilegeSeparationReverting();
        EXPECT_TRUE(writer.getTemporaryPath().empty());
        EXPECT_FALSE(fs::exists(path("u.tmp")));
        EXPECT_EQ(c.expectKept, fs::exists(path(".~tmp~/u")));
    }
}

TEST_F(KivdtrFileWriterTest, ANotWritableDestinationIsRefused) {
    tmp.write("dest/ro", "read only");
    ::chmod(path("ro").c_str(), 0444);
    // The reasons, checked and not, in a text: root may write any file, so under root they are
    // taken in a child as nobody, who then owns the directory and the file as its user would.
    const auto reasons = [&]() -> std::string {
        KivdtrFileWriterSettings skipped = settings();
        skipped.skipWritabilityCheck = true;
        return std::to_string(reasonOf([&] { KivdtrFileWriter writer(path("ro"), nullptr, settings(), true, false); })) +
               " " + std::to_string(reasonOf([&] { KivdtrFileWriter writer(path("ro"), nullptr, skipped, true, false); }));
    };
    std::string answer;
    if (::geteuid() == 0) {
        ASSERT_EQ(::chmod(tmp.path().c_str(), 0755), 0);
        ASSERT_EQ(::lchown(dir_.c_str(), kiv_io_testing::NOBODY_UID, kiv_io_testing::NOBODY_GID), 0);
        ASSERT_EQ(::lchown(path("ro").c_str(), kiv_io_testing::NOBODY_UID, kiv_io_testing::NOBODY_GID), 0);
        answer = kiv_io_testing::runAsNobody(reasons);
    } else {
        answer = reasons();
    }
    EXPECT_EQ(answer, std::to_string(0xA003) + " 0");
}

// A file looked at as a file of the destination and swapped for a link since: whether it may be
// written is asked of the entry itself, never of what the link leads to, and the refusal of a file
// beside the destination tells nothing.
TEST_F(KivdtrFileWriterTest, TheWritabilityCheckDoesNotFollowALinkAtTheName) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to hold a file the user nobody may not write";
    }
    tmp.write("dest/keep", "k");
    const std::string beside = tmp.write("beside", "not the user's");
    ASSERT_EQ(::chmod(beside.c_str(), 0644), 0);
    ASSERT_EQ(::symlink(beside.c_str(), path("swapped").c_str()), 0);
    ASSERT_EQ(::chmod(tmp.path().c_str(), 0755), 0);
    ASSERT_EQ(::lchown(dir_.c_str(), kiv_io_testing::NOBODY_UID, kiv_io_testing::NOBODY_GID), 0);
    const std::string answer = kiv_io_testing::runAsNobody([&]() -> std::string {
        KivdtrFileWriterSettings looked = settings();
        looked.destinationIsFile = true;
        return std::to_string(reasonOf([&] { KivdtrFileWriter writer(path("swapped"), nullptr, looked, true, false); }));
    });
    EXPECT_EQ(answer, "0");
    EXPECT_EQ(kiv_testing::TempDir::read(beside), "not the user's");
}

// Bytes copied from a source file land as written ones do, whether the kernel copies them or the
// buffer does: at the writer's position, in order, into the digest, and a source that ends before
// the range raises rather than leave a short file looking whole, nor a kept one holding room for the
// rest.
TEST_F(KivdtrFileWriterTest, CopiedRangesLandAsWrittenOnesInsideTheKernelOrThroughTheBuffer) {
    const size_t size = (3u << 20) + 5;
    std::string content(size, '\0');
    // No repeat at a piece's distance: a range copied from the wrong offset shows.
    uint32_t x = 2463534242u;
    for (size_t i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        content[i] = static_cast<char>(x & 0xFF);
    }
    const std::string sourcePath = tmp.write("source.bin", content);
    const int source = ::open(sourcePath.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(source, 0);
    struct Piece {
        uint64_t offset;
        size_t length;
    };
    struct Case {
        const char* what;
        bool kernel;
        std::vector<Piece> pieces;
        bool shortSource;
        bool keep;
    };
    const size_t mib = 1u << 20;
    const std::vector<Case> cases = {
        {"kernel, whole file at once", true, {{0, size}}, false, false},
        {"kernel, in pieces", true, {{0, mib}, {mib, mib}, {2 * mib, mib}, {3 * mib, 5}}, false, false},
        {"buffer, whole file at once", false, {{0, size}}, false, false},
        {"buffer, in pieces", false, {{0, mib}, {mib, 2 * mib + 5}}, false, false},
        {"kernel, source ends before the range", true, {{0, mib}, {mib, size}}, true, false},
        {"buffer, source ends before the range", false, {{0, mib}, {mib, size}}, true, false},
        {"kernel, source ends before the range, the partial file kept", true, {{0, mib}, {mib, size}}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KivdtrFileWriter::setKernelCopy(c.kernel);
        const std::string target =
            std::string("copy-") + (c.kernel ? "k" : "b") + (c.shortSource ? "s" : "") + (c.keep ? "p" : "");
        KivdtrFileWriterSettings s = settings();
        if (c.keep) {
            s.keepOnAbort = true;
            s.partialDirectory = ".~tmp~";
        }
        // A source that ends early was announced longer.
        const uint64_t announced = c.shortSource ? size + 4 * mib : size;
        uint16_t reason = 0;
        {
            KivdtrFileWriter writer(path(target), nullptr, s, true, false);
            reason = reasonOf([&] {
                for (const Piece& piece : c.pieces) writer._copyFrom(source, piece.offset, piece.length, announced);
                EXPECT_EQ(static_cast<int64_t>(size), writer._offset());
                writer._finalize(static_cast<long long>(size));
                writer._close();
                writer.onSavingCompleted();
                writer.fixAtomicLikeSaving();
            });
        }
        if (c.shortSource) {
            EXPECT_EQ(::_kiv::reason::READ_ERROR, reason);
            EXPECT_FALSE(fs::exists(path(target))) << "a short copy stands under the file's name";
            if (c.keep) {
                // What was copied stays for the next run, holding no room for the rest.
                const std::string partial = path(".~tmp~/" + target);
                EXPECT_TRUE(kiv_testing::TempDir::read(partial) == content);
                struct stat status {};
                ASSERT_EQ(0, ::stat(partial.c_str(), &status));
                EXPECT_LT(static_cast<uint64_t>(status.st_blocks) * 512, size + 64 * 1024);
            }
        } else {
            EXPECT_EQ(0, reason);
            EXPECT_TRUE(kiv_testing::TempDir::read(path(target)) == content);
        }
    }
    // The digest needs the bytes: it covers them as it covers written ones.
    std::unique_ptr<::_kiv::util::KivuHashWrapper> md5(
        ::_kiv::util::KivuHashWrapper::createInstance(::luzo::security::LuzoMessageDigest::createInstance("MD5")));
    unsigned char written[16] = {};
    {
        KivdtrFileWriter writer("/dev/null", md5.get(), settings(), true, false);
        writer._write(content.data(), content.size(), content.size(), false);
        writer.hash();
        ASSERT_EQ(16u, writer.getHashLength());
        std::memcpy(written, writer.getHashDataPtr(), sizeof(written));
    }
    KivdtrFileWriter::setKernelCopy(true);
    {
        KivdtrFileWriter writer(path("digest"), md5.get(), settings(), true, false);
        writer._copyFrom(source, 0, mib, size);
        writer._copyFrom(source, mib, size - mib, size);
        writer.hash();
        EXPECT_TRUE(writer.hashEquals(written, sizeof(written)));
    }
    ::close(source);
}

}  // namespace

