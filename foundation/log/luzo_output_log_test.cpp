/*
 * Checks the log writers by the exact bytes they leave in files, on standard output and on
 * standard error. Each test runs inside its own temporary directory, makes handlers or redirects
 * the global record `_OLOG_HANDLER`, writes lines and compares what it reads back. A null handler
 * passed to `_LUZOOLog` means that global record, so the fixture puts it back after each test.
 * Files of a created handler are read directly or after its release, while the record is buffered
 * and needs `LUZOLogFlushOutput`, or a change of its file, before its text is complete.
 */
#include "foundation/log/luzo_output_log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "testing/capture_output.h"
#include "testing/temp_dir.h"

namespace {

// Lets a `unique_ptr` own a handler: leaving the scope or calling `reset()` releases it, and a
// null result of a failed creation is never passed to the release call.
struct HandlerDeleter {
    void operator()(LUZOLogHandler* h) const { LUZOLogHandlerRelease(h); }
};
using Handler = std::unique_ptr<LUZOLogHandler, HandlerDeleter>;

class OutputLogTest : public kiv_testing::TempDirTest {
protected:
    // Moves into the temporary directory, since the record uses relative names such as ".kiv.out"
    // and "other.out"; without this they would land wherever the test program was started.
    void SetUp() override {
        ASSERT_NE(getcwd(cwd_, sizeof(cwd_)), nullptr);
        ASSERT_EQ(chdir(tmp.path().c_str()), 0);
    }
    // Undoes what a test did to process-wide state. `LUZOLogEnableOutput` detaches the record
    // files but also sets `standardOutput` to 1, so the flag has to be cleared after that call and
    // not before it. The working directory goes back last, before the fixture and its temporary
    // directory are destroyed.
    void TearDown() override {
        LUZOLogEnableOutput(0);
        _OLOG_HANDLER.standardOutput = 0;
        ASSERT_EQ(chdir(cwd_), 0);
    }
    // Shortens the static reader for the tests and hides the `read` of unistd.h inside the
    // fixture.
    std::string read(const std::string& path) const { return kiv_testing::TempDir::read(path); }

private:
    // Holds the directory to return to. It has to stay an array, because `sizeof` gives `getcwd`
    // the capacity; a path that does not fit makes `getcwd` return null and `SetUp` fail.
    char cwd_[4096];
};

// The two handlers differ in the last creation argument alone, which turns the timestamp on. Both
// files are read while their handlers are still open, so a line must have reached the file by the
// time the writer returns.
TEST_F(OutputLogTest, HandlerLinesWithAndWithoutTimestamp) {
    std::string plain = tmp.file("plain.log");
    std::string stamped = tmp.file("stamped.log");
    Handler p(LUZOLogHandlerCreate(plain.c_str(), nullptr, 0, 1, 0, 0));
    Handler s(LUZOLogHandlerCreate(stamped.c_str(), nullptr, 0, 1, 0, 1));
    ASSERT_TRUE(p && s);
    _LUZOOLog(p.get(), "c", 0, 1, "%s %04X FT %08X %s", "OK", 0u, 7u, "a/b");
    // The text goes through the format even with no arguments after it, so "50%%" comes out as
    // "50%".
    _LUZOOLog(p.get(), "c", 0, 1, "50%%");
    _LUZOOLog(s.get(), "c", 0, 1, "EXIT %u REASON %04X", 0u, 0u);
    EXPECT_EQ(read(plain), "OK 0000 FT 00000007 a/b\n50%\n");
    std::string line = read(stamped);
    // `regex_match` has to cover the whole text, so a second line or anything before the stamp
    // fails as well.
    EXPECT_TRUE(std::regex_match(line, std::regex(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d\.\d{6} EXIT 0 REASON 0000\n)")))
        << line;
}

// A long line is written whole with its line end: a record line naming a long path keeps the
// path's end, and never runs into the next entry.
TEST_F(OutputLogTest, LongLinesAreWrittenWholeAndKeepTheirLineEnd) {
    std::string path = tmp.file("o.log");
    Handler h(LUZOLogHandlerCreate(path.c_str(), nullptr, 0, 1, 0, 0));
    // The lengths 2046 and 2047 differ by one and 5000 is far beyond them, so a line cut at a
    // fixed size, or one that loses its line end there, shows up in the single comparison below.
    _LUZOOLog(h.get(), "c", 0, 1, "%s", std::string(2046, 'a').c_str());
    _LUZOOLog(h.get(), "c", 0, 1, "%s", std::string(2047, 'b').c_str());
    _LUZOOLog(h.get(), "c", 0, 1, "%s", std::string(5000, 'c').c_str());
    // This writer takes the text with its length instead of a format, and adds the line end
    // itself.
    _LUZOOLogText(h.get(), std::string(3000, 'd').c_str(), 3000);
    _LUZOOLog(h.get(), "c", 0, 1, "NG %04X CA %08X %s", 0x9007u, 1u, (std::string(3000, 'e') + "/f").c_str());
    // A short line after the long ones shows that the line before it was ended: it must begin
    // right after "/f\n".
    _LUZOOLog(h.get(), "c", 0, 1, "next");
    h.reset();
    EXPECT_EQ(read(path), std::string(2046, 'a') + "\n" + std::string(2047, 'b') + "\n" + std::string(5000, 'c') +
                              "\n" + std::string(3000, 'd') + "\nNG 9007 CA 00000001 " + std::string(3000, 'e') +
                              "/f\nnext\n");
}

// A text handed whole ("%s") and one made by the format are written alike and whole, with each
// writer's break or prefix, on a file, a stamped file and standard output.
TEST_F(OutputLogTest, EachWriterWritesHandedAndFormattedTextsWhole) {
    using Writer = void (*)(LUZOLogHandler*, const char*, intptr_t, int32_t, const char*, ...);
    // One writer with what it adds around a text. The expected output is prefix, text, suffix: for
    // the text "x" the line writer gives "x\n" and the carriage return writer "\rx".
    struct Case {
        const char* name;
        Writer writer;
        const char* prefix;
        const char* suffix;
        // True if the writer puts a timestamp before the text on a handler that has timestamps on;
        // of the four, the line writer alone does.
        bool stamps;
    };
    const Case writers[] = {
        {"line", _LUZOOLog, "", "\n", true},
        {"no break", _LUZOOLogNoLB, "", "", false},
        {"carriage return", _LUZOOLogCRPrefixedNoLB, "\r", "", false},
        {"statistics", _LUZOSLog, "", "\n", false},
    };
    // Covers the empty text, a single character, each length from 2045 to 2049 and one far longer,
    // so that an error by one character around 2047 cannot fall between two cases.
    const size_t lengths[] = {0, 1, 2045, 2046, 2047, 2048, 2049, 5000};
    const std::regex stamp(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d\.\d{6} )");
    int n = 0;
    for (const Case& c : writers) {
        for (size_t length : lengths) {
            const std::string text(length, 'x');
            const std::string expected = std::string(c.prefix) + text + c.suffix;
            const std::string handed = tmp.file("handed" + std::to_string(n) + ".log");
            const std::string formatted = tmp.file("formatted" + std::to_string(n) + ".log");
            // The number advances in the last of the three names, so the files of one round share
            // it and no round meets the text of another. Four writers with eight lengths use 0 to
            // 31.
            const std::string stamped = tmp.file("stamped" + std::to_string(n++) + ".log");
            Handler h(LUZOLogHandlerCreate(handed.c_str(), nullptr, 0, 1, 0, 0));
            Handler f(LUZOLogHandlerCreate(formatted.c_str(), nullptr, 0, 1, 0, 0));
            Handler s(LUZOLogHandlerCreate(stamped.c_str(), nullptr, 0, 1, 0, 1));
            ASSERT_TRUE(h && f && s);
            c.writer(h.get(), "c", 0, 1, "%s", text.c_str());
            // Two conversions keep the text from being handed over whole. Length 2047 is split
            // into 1023 and 1024 characters, and length 1 into an empty half and "x".
            c.writer(f.get(), "c", 0, 1, "%s%s", text.substr(0, length / 2).c_str(), text.substr(length / 2).c_str());
            c.writer(s.get(), "c", 0, 1, "%s%s", text.substr(0, length / 2).c_str(), text.substr(length / 2).c_str());
            // Releasing the handlers before reading ends their use of the files, so the comparison
            // sees the final contents.
            h.reset();
            f.reset();
            s.reset();
            const auto written = [this](const std::string& path) {
                try {
                    return read(path);
                } catch (const std::exception&) {
                    return std::string();  // an empty text with nothing added leaves no file behind
                }
            };
            EXPECT_EQ(written(handed), expected) << c.name << ", " << length << " characters handed";
            EXPECT_EQ(written(formatted), expected) << c.name << ", " << length << " characters formatted";
            const std::string withStamp = written(stamped);
            // Removes one stamp at most, so a line stamped twice still differs from the expected
            // text. Writers that do not stamp are compared as read, and a stamp there fails.
            EXPECT_EQ(c.stamps ? std::regex_replace(withStamp, stamp, "", std::regex_constants::format_first_only)
                               : withStamp,
                      expected)
                << c.name << ", " << length << " characters stamped";
            if (c.stamps) {
                // The replacement above leaves a text without a stamp as it is, so a missing stamp
                // would pass unseen without this search.
                EXPECT_TRUE(std::regex_search(withStamp, stamp)) << c.name << ", " << length;
            }
        }
    }
    // A handler with no path writes to standard output.
    Handler terminal(LUZOLogHandlerCreate(nullptr, nullptr, 0, 0, 0, 0));
    std::string shown;
    {
        kiv_testing::CaptureFd out(1);
        _LUZOOLog(terminal.get(), "c", 0, 1, "NG %s \"%s\"", "9007", std::string(3000, 'y').c_str());
        // Capturing ends before the comparison, because gtest prints its failures on standard
        // output too.
        shown = out.finish();
    }
    EXPECT_EQ(shown, "NG 9007 \"" + std::string(3000, 'y') + "\"\n");
}

// A line made by the caller and handed with its length is written as the same text formatted
// through "%s" would be, on every route a record line takes: a plain, a stamped, a rolled and
// shared, a terminal handler, and the record with its second file.
TEST_F(OutputLogTest, AMadeLineIsWrittenAsTheFormattedOneWould) {
    // Texts that could come out differently on the two ways: percent signs that must not be taken
    // as a format, bytes outside ASCII, a line break inside, a zero byte and an empty text.
    std::vector<std::string> texts = {
        "OK 2C08 FT 00000001 /s/a",
        "NG A003 FT 0000002C /s/%s%n%d",
        "SW ---- DE 7FFFFFFF SRC4294967295 /s/d",
        "ST ---- DX 00000010 SRC0 ",
        "OK 2C0E FS 00000009 /s/?????\x80\xC3\xA9 ~",
        "two\nlines",
        std::string("cut\0here", 8),
        "",
    };
    for (size_t length : {2045, 2046, 2047, 2048, 2049, 5000}) {
        // The fixed start "OK 0000 FT 00000003 /" has 21 characters, so filling up with `length -
        // 21` makes the text exactly `length` long: 2045 takes 2024 times "n".
        texts.push_back("OK 0000 FT 00000003 /" + std::string(length - 21, 'n'));
    }
    // More than the lines the record holds at once.
    for (int i = 0; i < 300; ++i) {
        texts.push_back("OK 2C08 FT " + std::to_string(100000 + i) + " /s/many");
    }
    // The two ways write at different moments, so their stamps differ and have to go before the
    // files can be compared.
    const auto stripStamps = [](const std::string& written) {
        return std::regex_replace(written, std::regex(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d\.\d{6} )"), "");
    };
    struct Route {
        const char* name;
        // Opens the target and returns its handler. Null stands for the global record, which the
        // writers use for a null handler and which the loop below has to flush and detach instead
        // of releasing.
        std::function<LUZOLogHandler*(const std::string& path)> open;
        bool stamped;
    };
    // The size limit of 1 << 30 bytes is far above the roughly 23 KB of texts, so the file is not
    // rolled during the loop and one read of `path` finds all lines.
    LUZOLogRollingConf rolling {};
    ASSERT_TRUE(LUZOLogLoadRollingConf(&rolling, LUZO_LOG_ROLLING_FILE_SIZE, 1 << 30, 2, nullptr));
    const Route routes[] = {
        {"plain", [](const std::string& path) { return LUZOLogHandlerCreate(path.c_str(), nullptr, 0, 1, 0, 0); },
         false},
        {"stamped", [](const std::string& path) { return LUZOLogHandlerCreate(path.c_str(), nullptr, 0, 1, 0, 1); },
         true},
        {"rolled and shared",
         [&](const std::string& path) { return LUZOLogHandlerCreate(path.c_str(), &rolling, 0, 1, 1, 0); }, false},
        {"record",
         [](const std::string& path) {
             // The 1 makes the record start empty. The lines for the null handler then go to
             // `path` and, as a copy, to the ".second" file.
             LUZOLogDisableOutput(path.c_str(), 1, (path + ".second").c_str(), 0);
             return static_cast<LUZOLogHandler*>(nullptr);
         },
         false},
    };
    using Write = std::function<void(LUZOLogHandler*, const std::string&)>;
    // The reference way: `c_str()` with "%s" stops at a zero byte, so the eight bytes of
    // "cut\0here" give "cut".
    const Write formatted = [](LUZOLogHandler* h, const std::string& text) {
        _LUZOOLog(h, "c", 0, 1, "%s", text.c_str());
    };
    // Hands over the full size, which is 8 for "cut\0here", and still has to give the same output
    // as the formatted way.
    const Write made = [](LUZOLogHandler* h, const std::string& text) {
        _LUZOOLogText(h, text.c_str(), text.size());
    };
    for (const Route& route : routes) {
        // Index 0 holds the output of the formatted way and index 1 that of the made way.
        std::string written[2];
        std::string second[2];
        for (int way = 0; way < 2; ++way) {
            const std::string path = tmp.file(std::string(route.name) + (way == 0 ? ".formatted" : ".made"));
            LUZOLogHandler* h = route.open(path);
            for (const std::string& text : texts) {
                (way == 0 ? formatted : made)(h, text);
            }
            if (h != nullptr) {
                LUZOLogHandlerRelease(h);
            } else {
                // The record is buffered, so it is flushed before the second file is read.
                // Detaching it afterwards lets the next way start on its own pair of files.
                LUZOLogFlushOutput();
                second[way] = read(path + ".second");
                LUZOLogEnableOutput(0);
            }
            written[way] = route.stamped ? stripStamps(read(path)) : read(path);
        }
        EXPECT_EQ(written[1], written[0]) << route.name;
        // On routes without a second file both entries are still empty and compare equal.
        EXPECT_EQ(second[1], second[0]) << route.name;
        // Equal outputs could both be wrong, so this checks that the percent signs came through as
        // they were given.
        EXPECT_NE(written[0].find("/s/%s%n%d\n"), std::string::npos) << route.name;
    }

    Handler terminal(LUZOLogHandlerCreate(nullptr, nullptr, 0, 0, 0, 0));
    std::string shown[2];
    for (int way = 0; way < 2; ++way) {
        kiv_testing::CaptureFd out(1);
        for (const std::string& text : texts) {
            (way == 0 ? formatted : made)(terminal.get(), text);
        }
        shown[way] = out.finish();
    }
    EXPECT_EQ(shown[1], shown[0]) << "terminal";
    LUZOLogHandler silent = {0, nullptr, nullptr, 0};
    // There is no output to compare here: the call just has to return from a handler that has
    // neither a file nor standard output.
    made(&silent, "nothing");
}

// Covers the writers that leave out the line end or the timestamp, and what a null handler means
// to each writer.
TEST_F(OutputLogTest, WritersWithoutLineBreakAndTheStatisticsWriter) {
    std::string path = tmp.file("o.log");
    Handler h(LUZOLogHandlerCreate(path.c_str(), nullptr, 0, 1, 0, 1));
    _LUZOOLogNoLB(h.get(), "c", 0, 1, "frame %d", 1);
    _LUZOOLogCRPrefixedNoLB(h.get(), "c", 0, 1, "frame %d", 2);
    _LUZOSLog(h.get(), "c", 0, 1, "row %d", 3);
    EXPECT_EQ(read(path), "frame 1\rframe 2row 3\n") << "no timestamps on these writers";

    // `TearDown` leaves `standardOutput` at 0, so it has to be turned on before lines for a null
    // handler can show up on standard output.
    LUZOLogEnableOutput(0);
    kiv_testing::CaptureFd out(1);
    // The statistics writer does not take null as the record: "nothing" is missing from the
    // expected output, while the three calls below do write.
    _LUZOSLog(nullptr, "c", 0, 1, "nothing");
    _LUZOOLog(nullptr, "c", 0, 1, "line");
    _LUZOOLogNoLB(nullptr, "c", 0, 1, "a");
    _LUZOOLogCRPrefixedNoLB(nullptr, "c", 0, 1, "b");
    Handler terminal(LUZOLogHandlerCreate(nullptr, nullptr, 0, 0, 0, 0));
    _LUZOSLog(terminal.get(), "c", 0, 1, "stat");
    LUZOLogHandler silent = {0, nullptr, nullptr, 0};
    _LUZOOLog(&silent, "c", 0, 1, "silent");
    // The pieces are "line\n", "a", "\rb" and "stat\n", joined in the order of the calls.
    EXPECT_EQ(out.finish(), "line\na\rbstat\n");
}

TEST_F(OutputLogTest, StandardStreamHandlers) {
    // In place of a path, "-" names standard output and "!" standard error. Both handlers are made
    // before the capture starts and must still write into it.
    Handler out(LUZOLogHandlerCreate("-", nullptr, 0, 1, 0, 0));
    Handler err(LUZOLogHandlerCreate("!", nullptr, 0, 1, 0, 0));
    ASSERT_TRUE(out && err);
    kiv_testing::CaptureStdio io;
    _LUZOOLog(out.get(), "c", 0, 1, "to out");
    _LUZOOLog(err.get(), "c", 0, 1, "to err");
    io.finish();
    EXPECT_EQ(io.out, "to out\n");
    EXPECT_EQ(io.err, "to err\n");
}

// A null path, an empty one and ".kiv.out" all name the same record file.
TEST_F(OutputLogTest, DisableOutputDefaultsToTheRecordFileAndKeepsItsAppender) {
    tmp.write(".kiv.out", "previous run\n");
    // The 1 drops what the file held, which is why "previous run" is missing at the end.
    LUZOLogDisableOutput(nullptr, 1, nullptr, 0);
    ASSERT_NE(_OLOG_HANDLER.primary, nullptr);
    EXPECT_STREQ(_OLOG_HANDLER.primary->path, ".kiv.out");
    EXPECT_EQ(_OLOG_HANDLER.standardOutput, 0);
    _LUZOOLog(nullptr, "c", 0, 1, "first");
    LUZOFileAppender* appender = _OLOG_HANDLER.primary;
    // Both calls ask for an empty file again, but the path is already the record's, so the
    // appender stays and "first" survives.
    LUZOLogDisableOutput("", 1, nullptr, 0);
    LUZOLogDisableOutput(".kiv.out", 1, nullptr, 0);
    EXPECT_EQ(_OLOG_HANDLER.primary, appender);
    _LUZOOLog(nullptr, "c", 0, 1, "second");
    LUZOLogFlushOutput();
    EXPECT_EQ(read(tmp.file(".kiv.out")), "first\nsecond\n");
}

TEST_F(OutputLogTest, SecondFileStartsEmptyAndGetsACopyOfEachLine) {
    std::string first = tmp.write("first.out", "kept\n");
    std::string second = tmp.write("second.out", "dropped\n");
    // The 0 after the first path keeps its old text. The second file starts empty although its
    // argument is 0 as well.
    LUZOLogDisableOutput(first.c_str(), 0, second.c_str(), 0);
    _LUZOOLog(nullptr, "c", 0, 1, "both");
    // The record is passed by address because this writer ignores null. Its lines go to the
    // primary file and are not copied to the second.
    _LUZOSLog(&_OLOG_HANDLER, "c", 0, 1, "primary only");
    LUZOLogFlushOutput();
    EXPECT_EQ(read(first), "kept\nboth\nprimary only\n");
    EXPECT_EQ(read(second), "both\n");

    // Keeps the pointer so that the calls below can tell a kept appender from a new one.
    LUZOFileAppender* copy = _OLOG_HANDLER.secondary;
    LUZOLogDisableOutput(first.c_str(), 0, second.c_str(), 0);
    EXPECT_EQ(_OLOG_HANDLER.secondary, copy) << "the same second path keeps its appender";
    LUZOLogDisableOutput(first.c_str(), 0, first.c_str(), 0);
    EXPECT_EQ(_OLOG_HANDLER.secondary, copy) << "a second path equal to the first leaves it alone";
    // A null second path ends the copying, so "one" goes to the first file alone and the second
    // still reads "both\n".
    LUZOLogDisableOutput(first.c_str(), 0, nullptr, 0);
    EXPECT_EQ(_OLOG_HANDLER.secondary, nullptr);
    _LUZOOLog(nullptr, "c", 0, 1, "one");
    EXPECT_EQ(read(second), "both\n");

    LUZOLogEnableOutput(0);
    EXPECT_EQ(_OLOG_HANDLER.primary, nullptr);
    EXPECT_EQ(_OLOG_HANDLER.standardOutput, 1);
}

// The record file takes its lines through a buffer: a reader sees whole lines only, and the
// flush, or the record's next file, leaves every line there unchanged.
TEST_F(OutputLogTest, TheRecordIsWrittenInWholeLinesAndFlushedWhole) {
    LUZOLogDisableOutput(nullptr, 1, nullptr, 0);
    _LUZOOLog(nullptr, "c", 0, 1, "OK 2C08 FT %08u %s", 7u, "a/b");
    // Leaves a piece with no line end in the buffer, which a reader need not see before the flush.
    _LUZOOLogCRPrefixedNoLB(nullptr, "c", 0, 1, "%d%%", 50);
    const std::string seen = read(tmp.file(".kiv.out"));
    // Before the flush the file may still be empty or may hold finished lines. Both are fine, but
    // a text that stops in the middle of a line is not.
    EXPECT_TRUE(seen.empty() || seen.back() == '\n') << seen;
    LUZOLogFlushOutput();
    EXPECT_EQ(read(tmp.file(".kiv.out")), "OK 2C08 FT 00000007 a/b\n\r50%");
    _LUZOOLog(nullptr, "c", 0, 1, "NG 0000 FT 00000008 c");
    // Changing the record's file has to write out the waiting line without a flush call. That line
    // follows "50%" directly, because the piece before it had no line end.
    LUZOLogDisableOutput("other.out", 1, nullptr, 0);
    EXPECT_EQ(read(tmp.file(".kiv.out")), "OK 2C08 FT 00000007 a/b\n\r50%NG 0000 FT 00000008 c\n");
}

// Length and locks for each kind of handler: null and standard output give 0, a file gives its
// size in bytes, and lock and unlock return 1 where there is a file to lock.
TEST_F(OutputLogTest, HandlerLengthAndLocks) {
    EXPECT_EQ(LUZOLogHandlerGetLength(nullptr), 0);
    EXPECT_EQ(LUZOLogHandlerLock(nullptr), 0);
    Handler terminal(LUZOLogHandlerCreate(nullptr, nullptr, 0, 1, 0, 0));
    EXPECT_EQ(LUZOLogHandlerGetLength(terminal.get()), 0);
    EXPECT_EQ(LUZOLogHandlerUnlock(terminal.get()), 0);
    // The third argument is 1 here, which puts off opening the file, and the length of a file that
    // is not open yet is -1.
    Handler deferred(LUZOLogHandlerCreate(tmp.file("d.log").c_str(), nullptr, 1, 1, 0, 0));
    EXPECT_EQ(LUZOLogHandlerGetLength(deferred.get()), -1);
    Handler file(LUZOLogHandlerCreate(tmp.write("f.log", "abc").c_str(), nullptr, 0, 1, 0, 0));
    EXPECT_EQ(LUZOLogHandlerGetLength(file.get()), 3);
    EXPECT_EQ(LUZOLogHandlerLock(file.get()), 1);
    EXPECT_EQ(LUZOLogHandlerUnlock(file.get()), 1);
    // The directory "no/dir" does not exist, so creation returns null instead of a handler that
    // cannot write.
    EXPECT_EQ(LUZOLogHandlerCreate(tmp.file("no/dir/x.log").c_str(), nullptr, 0, 1, 0, 0), nullptr);
}

// The fourth creation argument picks the moment of rolling: 0 checks the size once at creation, 1
// checks it on a write.
TEST_F(OutputLogTest, HandlerRollsOnceAtCreationUnlessItRollsOnWrite) {
    std::string path = tmp.write("stat.log", std::string(20, 's'));
    LUZOLogRollingConf conf;
    // The limit is 10 bytes and both files start with 20, so each is due to be rolled.
    ASSERT_TRUE(LUZOLogLoadRollingConf(&conf, 1, 10, 1, nullptr));
    Handler h(LUZOLogHandlerCreate(path.c_str(), &conf, 0, 0, 0, 0));
    EXPECT_EQ(read(path + ".1"), std::string(20, 's'));
    EXPECT_EQ(read(path), "");

    std::string other = tmp.write("other.log", std::string(20, 'o'));
    Handler w(LUZOLogHandlerCreate(other.c_str(), &conf, 0, 1, 0, 0));
    EXPECT_EQ(read(other), std::string(20, 'o'));
    // The first write rolls the 20 old bytes away before adding its own line, so the file holds
    // just "x\n".
    _LUZOOLog(w.get(), "c", 0, 1, "x");
    EXPECT_EQ(read(other), "x\n");
}

TEST_F(OutputLogTest, HandlerExportImportAndDescriptors) {
    std::string path = tmp.file("h.log");
    Handler h(LUZOLogHandlerCreate(path.c_str(), nullptr, 0, 1, 0, 1));
    size_t size = 0;
    // Without a buffer the call returns 1 and gives the size needed; with a buffer of that size it
    // returns 0. The size grows with the path: 20 characters need 98 + 20 = 118 bytes.
    ASSERT_EQ(LUZOLogHandlerExportViaIPC(h.get(), nullptr, &size), 1);
    ASSERT_EQ(size, 1 + 2 + 95 + path.size());
    std::vector<uint8_t> record(size);
    ASSERT_EQ(LUZOLogHandlerExportViaIPC(h.get(), record.data(), &size), 0);
    EXPECT_EQ(record[0], 0x40 | 0x10);

    int primary = 0, secondary = 0;
    ASSERT_EQ(LUZOLogHandlerExportViaIPCGetFileDescriptors(h.get(), &primary, &secondary), 0);
    EXPECT_EQ(primary, h->primary->descriptor);
    // A handler without a second file reports -1 in its place.
    EXPECT_EQ(secondary, -1);
    {
        kiv_testing::CaptureFd out(1);
        // A null result pointer is refused with -1 and a message on standard output, which is why
        // the call runs under a capture.
        EXPECT_EQ(LUZOLogHandlerExportViaIPCGetFileDescriptors(h.get(), nullptr, &secondary), -1);
        EXPECT_EQ(out.finish(), "LUZOLogHandlerExportViaIPC : ERROR01\n");
    }

    LUZOLogHandler* raw = nullptr;
    ASSERT_EQ(LUZOLogHandlerImportViaIPC(record.data(), record.size(), &raw), 0);
    // Takes ownership of the imported handler at once, so that a failing assertion below still
    // releases it.
    Handler copy(raw);
    EXPECT_EQ(copy->timestamp, 1);
    EXPECT_EQ(copy->standardOutput, 0);
    ASSERT_NE(copy->primary, nullptr);
    EXPECT_EQ(copy->secondary, nullptr);
    EXPECT_EQ(copy->primary->descriptor, -1) << "descriptors arrive separately";
    // The descriptors must fit the files of the handler: -1 for its primary file is refused, and
    // so is a second descriptor, as in 5 and 6, when it has no second file.
    EXPECT_EQ(LUZOLogHandlerImportViaIPCSetFileDsecriptors(copy.get(), -1, -1), -1);
    EXPECT_EQ(LUZOLogHandlerImportViaIPCSetFileDsecriptors(copy.get(), 5, 6), -1);
    // The duplicate gives the copy a descriptor of its own, so that `h` and `copy` do not hold the
    // same number when both are released.
    ASSERT_EQ(LUZOLogHandlerImportViaIPCSetFileDsecriptors(copy.get(), dup(primary), -1), 0);
    // This writer adds neither stamp nor line end, so the file holds exactly the text although the
    // copy has `timestamp` 1.
    _LUZOOLogNoLB(copy.get(), "c", 0, 1, "from the copy");
    EXPECT_EQ(read(path), "from the copy");

    // Cuts the record at each length from 0 to one byte short of whole. The import has to refuse
    // every such prefix.
    for (size_t cut = 0; cut < record.size(); ++cut) {
        LUZOLogHandler* none = nullptr;
        EXPECT_EQ(LUZOLogHandlerImportViaIPC(record.data(), cut, &none), -1) << cut;
    }
}

}  // namespace
