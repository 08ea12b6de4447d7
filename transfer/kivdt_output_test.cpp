/*
 * Checks that lines written in the record file's forms read back with the same fields, and that
 * anything else is refused. The tests of single lines call the header and record factories
 * directly. The fixture tests write a file into a temporary directory, put a parser on it and look
 * paths up through a finder, which borrows the parser; the parser is therefore declared first and
 * destroyed last. Headers and records belong to the caller, so the results are held in unique_ptr.
 */
#include "transfer/kivdt_output.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "foundation/io/io_exceptions.h"
#include "foundation/rt/exceptions.h"
#include "testing/kivp_log_capture.h"
#include "testing/temp_dir.h"
#include "transfer/kivdt_name_case.h"

namespace {

using _kiv::driver::transfer::KivdtOutputHeader;
using _kiv::driver::transfer::KivdtOutputLines;
using _kiv::driver::transfer::KivdtOutputParser;
using _kiv::driver::transfer::KivdtOutputRecord;
using _kiv::driver::transfer::KivdtOutputRecordFinder;

TEST(KivdtOutputRecordTest, RecordLinesParseOrAreNone) {
    // The columns after `record` are compared only when a record is expected; in the other rows
    // they are fillers.
    struct Case {
        const char* line;
        uint32_t sources;
        bool record;
        const char* result;
        uint16_t reason;
        uint32_t sequence;
        uint32_t index;
        const char* path;
    };
    // "0000001A" is 1 * 16 + 10 = 26, and the dated row skips two tokens before its result. "ST
    // 0000" fails because ST needs dashes, "my file" because it makes six tokens of five, and the
    // row with two sources because its source field is absent. "a/b" has a slash, so it is taken
    // for a date with nothing after it.
    const Case cases[] = {
        {"OK 0000 FT 0000001A src/a.txt", 1, true, "OK", 0, 26, 0, "src/a.txt"},
        {"2024/01/02 03:04:05.000006 NG A003 FT 00000002 SRC1 b", 3, true, "NG", 0xA003, 2, 1, "b"},
        {"ST ---- FT 00000003 c", 1, true, "ST", 0, 3, 0, "c"},
        {"ST 0000 FT 00000003 c", 1, false, "", 0, 0, 0, ""},
        {"SW ---- FT 12 FILES OMITTED", 1, false, "", 0, 0, 0, ""},
        {"EXIT 0 REASON 0000", 1, false, "", 0, 0, 0, ""},
        {"OPT recursive yes", 1, false, "", 0, 0, 0, ""},
        {"DST x", 1, false, "", 0, 0, 0, ""},
        {"OK 0000 FT 00000001 my file", 1, false, "", 0, 0, 0, ""},
        {"OK 0000 FT 00000001 a", 2, false, "", 0, 0, 0, ""},
        {"a/b", 1, false, "", 0, 0, 0, ""},
        {"", 1, false, "", 0, 0, 0, ""},
    };
    for (const Case& c : cases) {
        // Names the row in a failure message, since all rows share the same checks.
        SCOPED_TRACE(c.line);
        std::unique_ptr<KivdtOutputRecord> record(KivdtOutputRecord::createInstance(c.line, c.sources));
        ASSERT_EQ(record != nullptr, c.record);
        if (record) {
            EXPECT_EQ(record->getResult(), c.result);
            EXPECT_EQ(record->getReason(), c.reason);
            EXPECT_EQ(record->getOperationType(), "FT");
            EXPECT_EQ(record->getSequence(), c.sequence);
            EXPECT_EQ(record->getSourceIndex(), c.index);
            EXPECT_EQ(record->getPath(), c.path);
        }
    }
    kiv_testing::KivpLogCapture log;
    // Two sources have the indexes 0 and 1, so 2 is just out of range. The log is checked because
    // null alone would not tell this refusal from the silent ones.
    EXPECT_EQ(KivdtOutputRecord::createInstance("OK 0000 FT 00000001 SRC2 a", 2), nullptr);
    EXPECT_TRUE(log.contains("Unexpected source index was found (numberOfSources=2, index=2)."));
}

// A damaged line is no record: each field is compared whole, and a byte no writer writes (a NUL,
// a control byte, a letter in a number) makes the line unreadable rather than read as its start.
TEST(KivdtOutputRecordTest, ALineHoldingWhatNoWriterWritesIsNoRecord) {
    using namespace std::string_literals;
    // The s suffix keeps the bytes after a NUL, where a plain C string would end. An octal escape
    // takes up to three digits: "0000\0001" is four zeros, a NUL and a "1", and "00\000 FT" holds
    // a single NUL. The row of nine zeros is one digit longer than a number may be, and the one
    // with a tab fails as a control byte, since tabs do not separate tokens.
    const std::string damaged[] = {
        "OK\0junk 0000 FT 00000001 a"s,
        "OK 0000 FT 00000001 a\0junk"s,
        "OK 00\000 FT 00000001 a"s,
        "OK 0000 F\0 00000001 a"s,
        "OK 0000 FT 0000\0001 a"s,
        "OK 0000 FT 00000001 a\tb"s,
        "OK 0000junk FT 00000001 a"s,
        "OK ZZZZ FT 00000001 a"s,
        "OK 0000 FT 0000001G a"s,
        "OK 000000000 FT 00000001 a"s,
        "OK 0000 F1 00000001 a"s,
        "OK 0000 FTX 00000001 a"s,
        "OKAY 0000 FT 00000001 a"s,
    };
    for (const std::string& line : damaged) {
        // PrintToString shows the control bytes and what follows a NUL, which would be lost if the
        // line were traced as a C string.
        SCOPED_TRACE(testing::PrintToString(line));
        EXPECT_EQ(std::unique_ptr<KivdtOutputRecord>(KivdtOutputRecord::createInstance(line, 1)), nullptr);
    }
    // Keywords, codes and hexadecimal digits are all accepted in lower case. The result is asked
    // for through hasResult(), as getResult() returns it as written, here "ok".
    std::unique_ptr<KivdtOutputRecord> lower(KivdtOutputRecord::createInstance("ok a003 ft 0000001a a", 1));
    ASSERT_TRUE(lower);
    EXPECT_TRUE(lower->hasResult("OK"));
    EXPECT_EQ(lower->getReason(), 0xA003);
    EXPECT_EQ(lower->getSequence(), 26U);
    // Built from parts (an application's own reader), a word with more after a NUL is no word.
    std::unique_ptr<KivdtOutputRecord> parts(KivdtOutputRecord::createInstance("OK\0junk"s, 0, "FT", 1, 0, "a"));
    EXPECT_FALSE(parts->hasResult("OK"));
    // A header line is refused for a NUL anywhere in it, before its keyword is looked at.
    EXPECT_EQ(std::unique_ptr<KivdtOutputHeader>(KivdtOutputHeader::createInstance("DST\0x /d"s, 1)), nullptr);
}

TEST(KivdtOutputHeaderTest, HeaderLinesGiveTypeAndTheWholeValue) {
    std::unique_ptr<KivdtOutputHeader> dst(KivdtOutputHeader::createInstance("DST my dir", 1));
    ASSERT_TRUE(dst);
    EXPECT_EQ(dst->getType(), 2);
    EXPECT_EQ(dst->getValue(), "my dir");
    // The description is the line as it was read, keyword included, while the value begins after
    // the keyword.
    EXPECT_EQ(dst->getDescription(), "DST my dir");
    // The keyword matches in lower case too, and the colons of the operand stay in the value,
    // since only spaces separate tokens.
    std::unique_ptr<KivdtOutputHeader> src(KivdtOutputHeader::createInstance("src host:22:/a", 1));
    ASSERT_TRUE(src);
    EXPECT_EQ(src->getType(), 1);
    std::unique_ptr<KivdtOutputHeader> src1(KivdtOutputHeader::createInstance("SRC1 b", 2));
    ASSERT_TRUE(src1);
    EXPECT_EQ(src1->getIndex(), 1U);
    EXPECT_EQ(KivdtOutputHeader::createInstance("OK 0000 FT 00000001 a", 1), nullptr);
    EXPECT_EQ(KivdtOutputHeader::createInstance("a/b", 1), nullptr);
    // With one source "SRC" may carry no number, and with two it must carry a valid one; the two
    // cases raise different types. The other two calls lack a value and pass a type outside 1 to
    // 3.
    EXPECT_THROW(KivdtOutputHeader::createInstance("SRC1 b", 1), luzo::_rt::LuzoIllegalArgumentException);
    EXPECT_THROW(KivdtOutputHeader::createInstance("SRCx b", 2), luzo::_rt::LuzoStdException);
    EXPECT_THROW(KivdtOutputHeader::createInstance("DST", 1), luzo::_rt::LuzoIllegalArgumentException);
    EXPECT_THROW(KivdtOutputHeader::createInstance(4, 0, "x"), luzo::_rt::LuzoIllegalArgumentException);
}

// A header's value is the rest of its line after the one space its writer put there: an operand
// with spaces anywhere in it reads back whole, after a time stamp too.
TEST(KivdtOutputHeaderTest, AValueWithSpacesReadsBackWhole) {
    // Only the first space after the keyword belongs to the line form: "DST  leading" has two, so
    // the value keeps one, and the three in "DST   z" leave two. The doubled backslash puts a
    // literal backslash into the text, so that row holds no control byte.
    const struct {
        const char* line;
        uint32_t sources;
        const char* value;
    } cases[] = {
        {"DST 127.0.0.1:874:my dir/", 1, "127.0.0.1:874:my dir/"},
        {"DST  leading", 1, " leading"},
        {"SRC trailing  ", 1, "trailing  "},
        {"SRC1 a  b\\x0ac", 2, "a  b\\x0ac"},
        {"2024/01/02 03:04:05.000000 SRC0 x y", 2, "x y"},
        {"2024/01/02 03:04:05.000000  DST   z", 1, "  z"},
    };
    for (const auto& c : cases) {
        std::unique_ptr<KivdtOutputHeader> header(KivdtOutputHeader::createInstance(c.line, c.sources));
        ASSERT_TRUE(header) << c.line;
        EXPECT_EQ(header->getValue(), c.value) << c.line;
        // A time stamp is skipped for the value but stays in the description.
        EXPECT_EQ(header->getDescription(), c.line);
    }
    // Spaces alone form no token, so this counts as a keyword without a value.
    EXPECT_THROW(KivdtOutputHeader::createInstance("DST   ", 1), luzo::_rt::LuzoIllegalArgumentException);
}

class KivdtOutputFileTest : public kiv_testing::TempDirTest {};

TEST_F(KivdtOutputFileTest, ResetNeedsTheFileAndReadingNeedsAReset) {
    // Making a parser for a missing file succeeds, as nothing is opened yet. Reading before
    // reset() is an error of state, distinct from the missing file that reset() itself reports.
    std::unique_ptr<KivdtOutputParser> parser(KivdtOutputParser::createInstance(tmp.file("missing"), 1));
    EXPECT_THROW(parser->createNextRecord(), luzo::_rt::LuzoIllegalStateException);
    // Written out instead of EXPECT_THROW because the message is checked as well as the type; the
    // failure in the middle catches a reset() that raises nothing.
    try {
        parser->reset();
        ADD_FAILURE() << "opened";
    } catch (const luzo::io::LuzoFileNotFoundException& e) {
        EXPECT_NE(std::string(e.what()).find("Opening a file to read the application output."), std::string::npos);
    }
}

TEST_F(KivdtOutputFileTest, FinderCachesWhatItPassesAndComparesPathsExactly) {
    // Two sources, so each record carries a source field, and the path "dir/b" occurs once for
    // each of them. The last three lines must not be found: one has another code and two are no
    // records.
    const std::string path = tmp.write(".kiv.out",
                                       "SRC0 /a\nSRC1 /b\nDST /d\n" +
                                           KivdtOutputLines::record("OK", 0, "FT", 1, 2, 0, "dir/b") + "\n" +
                                           KivdtOutputLines::record("NG", 0xA001, "FT", 2, 2, 1, "dir/b") + "\n" +
                                           KivdtOutputLines::record("OK", 0, "DE", 3, 2, 0, "dir") + "\n" +
                                           KivdtOutputLines::omitted("FT", 4) + "\nEXIT 0 REASON 0000\n");
    std::unique_ptr<KivdtOutputParser> parser(KivdtOutputParser::createInstance(path, 2));
    // Needed here because a header is read before there is a finder, whose construction would
    // otherwise do the reset.
    parser->reset();
    std::unique_ptr<KivdtOutputHeader> first(parser->createNextHeader());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->getValue(), "/a");

    // Resets the parser again, so the header read above costs the finder nothing.
    std::unique_ptr<KivdtOutputRecordFinder> finder(KivdtOutputRecordFinder::createInstance(parser.get()));
    // Passes the record of source 0, which goes into the cache, and stops at the second one.
    std::unique_ptr<KivdtOutputRecord> second(finder->find("dir/b", 1));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->getResult(), "NG");
    // Served from the cache, without reading further in the file; it leaves the cache with this
    // call.
    std::unique_ptr<KivdtOutputRecord> cached(finder->find("dir/b", 0));
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->getSequence(), 1U);
    // Reads the rest of the file without a match, and discards the DE record on the way because of
    // its code.
    EXPECT_EQ(finder->find("dir/B", 0), nullptr);
    EXPECT_EQ(finder->find("dir", 0), nullptr);  // not a transferred-file record
    EXPECT_THROW(KivdtOutputRecordFinder::createInstance(nullptr), luzo::_rt::LuzoNullPointerException);
}

TEST_F(KivdtOutputFileTest, OnAVolumeThatIgnoresCaseTheFinderMatchesPathsWithoutRegardToCase) {
    const std::string path = tmp.write(".kiv.out", "SRC /a\nDST /d\n" +
                                                       KivdtOutputLines::record("OK", 0, "FT", 1, 1, 0, "Dir/b") + "\n" +
                                                       KivdtOutputLines::record("NG", 0xA001, "FT", 2, 1, 0, "x") + "\n");
    std::unique_ptr<KivdtOutputParser> parser(KivdtOutputParser::createInstance(path, 1));
    std::unique_ptr<KivdtOutputRecordFinder> finder(KivdtOutputRecordFinder::createInstance(parser.get()));
    // Set before the first search, since records are cached under keys folded by the setting of
    // that moment.
    finder->setIgnoreCase(true);
    std::unique_ptr<KivdtOutputRecord> later(finder->find("X", 0));  // reads past Dir/b, which is kept
    ASSERT_TRUE(later);
    EXPECT_EQ(later->getSequence(), 2U);
    // "Dir/b" was cached under the key "dir/b", and "dir/B" folds to the same key.
    std::unique_ptr<KivdtOutputRecord> cached(finder->find("dir/B", 0));
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->getSequence(), 1U);
    // The test's own volume tells case apart, so its record paths match exactly.
    EXPECT_FALSE(::_kiv::driver::transfer::kivdtVolumeIgnoresCase(path));
}

TEST_F(KivdtOutputFileTest, FinderKeepsOneRecordOfEachSourceForAPath) {
    const std::string path = tmp.write(".kiv.out",
                                       "SRC0 /a\nSRC1 /b\nDST /d\n" +
                                           KivdtOutputLines::record("OK", 0, "FT", 1, 2, 0, "dir/b") + "\n" +
                                           KivdtOutputLines::record("OK", 0, "FT", 2, 2, 1, "dir/b") + "\n" +
                                           KivdtOutputLines::record("OK", 0, "FT", 3, 2, 0, "last") + "\n");
    std::unique_ptr<KivdtOutputParser> parser(KivdtOutputParser::createInstance(path, 2));
    std::unique_ptr<KivdtOutputRecordFinder> finder(KivdtOutputRecordFinder::createInstance(parser.get()));
    // Looking for the last record reads past both records of dir/b: each stays findable.
    std::unique_ptr<KivdtOutputRecord> last(finder->find("last", 0));
    ASSERT_TRUE(last);
    // Asks in the reverse of the file's order. With a cache keyed by path alone, the second record
    // would have been dropped as a duplicate and source 1 would find nothing.
    for (uint32_t source : {1U, 0U}) {
        std::unique_ptr<KivdtOutputRecord> record(finder->find("dir/b", source));
        ASSERT_TRUE(record) << source;
        EXPECT_EQ(record->getSourceIndex(), source);
        // Source 0 was written with sequence 1 and source 1 with sequence 2.
        EXPECT_EQ(record->getSequence(), source + 1);
    }
}

TEST_F(KivdtOutputFileTest, ANameWithALineFeedCannotForgeARecord) {
    // Written raw, the part after the line feed would be a complete record line for "victim".
    const std::string name = "evil\nOK 0000 FT 00000009 victim";
    const std::string line = KivdtOutputLines::record("NG", 0xA001, "FT", 1, 1, 0, name);
    EXPECT_EQ(line.find('\n'), std::string::npos);
    // The space in the path is kept and only the control character is replaced; the pending form
    // treats paths as the record form does.
    EXPECT_EQ(KivdtOutputLines::pending("SW", "FT", 2, 1, 0, "a b\r"), "SW ---- FT 00000002 a b?");
    const std::string path = tmp.write(".kiv.out", line + "\n");
    std::unique_ptr<KivdtOutputParser> parser(KivdtOutputParser::createInstance(path, 1));
    std::unique_ptr<KivdtOutputRecordFinder> finder(KivdtOutputRecordFinder::createInstance(parser.get()));
    // The name stays on its own line, which then has nine tokens instead of five and is no record
    // at all.
    EXPECT_EQ(finder->find("victim", 0), nullptr);
}

// A record line longer than any reading buffer is read whole: neither its head nor the tail of
// its name reads as a record of its own.
TEST_F(KivdtOutputFileTest, ALongRecordLineIsReadWholeAndNoPartOfItIsARecord) {
    // The first 8,195 characters of each line end before the forged record or the name's end.
    const std::string forging = std::string(8175, 'n') + "OK 0000 FT 00000009 victim";
    // The fields before the path take 2 + 1 + 4 + 1 + 2 + 1 + 8 + 1 = 20 characters, and 20 + 8175
    // = 8195, so a reader that cut there would leave off "/tail" here and start on the forged
    // record in the line above.
    const std::string name = std::string(8175, 'l') + "/tail";
    const std::string path = tmp.write(
        ".kiv.out", "DST /d\n" + KivdtOutputLines::record("NG", 0xA001, "FT", 1, 1, 0, forging) + "\n" +
                        KivdtOutputLines::record("NG", 0xA001, "FT", 2, 1, 0, name) + "\nOK 0000 FT 00000003 b\n");
    // Each search gets a parser and a finder of its own, so it starts at the first line with an
    // empty cache and does not depend on the searches before it. The record outlives both, as it
    // belongs to the caller.
    const auto find = [&path](const std::string& wanted) {
        std::unique_ptr<KivdtOutputParser> parser(KivdtOutputParser::createInstance(path, 1));
        std::unique_ptr<KivdtOutputRecordFinder> finder(KivdtOutputRecordFinder::createInstance(parser.get()));
        return std::unique_ptr<KivdtOutputRecord>(finder->find(wanted, 0));
    };
    EXPECT_EQ(find("victim"), nullptr);
    // The shortened name would match only if the head of the line were read as a record by itself.
    EXPECT_EQ(find(name.substr(0, 8175)), nullptr);
    std::unique_ptr<KivdtOutputRecord> whole = find(name);
    ASSERT_TRUE(whole);
    EXPECT_TRUE(whole->hasResult("NG"));
    // The short record after the long lines is found, so reading went on at the right place.
    EXPECT_TRUE(find("b"));
}

// Read from a file, a line with a NUL is passed over whole: the file it names is handled as
// unrecorded, and the lines around it still read.
TEST_F(KivdtOutputFileTest, ARecordLineWithANulIsPassedOverAndTheNextStillReads) {
    using namespace std::string_literals;
    // The s suffix applies to the joined literal as a whole, so the bytes after both NULs reach
    // the file. One NUL sits in a result word and the other in a path, to cover the first and the
    // last field.
    const std::string path = tmp.write(".kiv.out", "DST /d\nOK\0junk 0000 FT 00000001 a\nOK 0000 FT 00000002 b\0junk\n"
                                                   "OK 0000 FT 00000003 c\n"s);
    std::unique_ptr<KivdtOutputParser> parser(KivdtOutputParser::createInstance(path, 1));
    std::unique_ptr<KivdtOutputRecordFinder> finder(KivdtOutputRecordFinder::createInstance(parser.get()));
    // Were the line cut at its NUL, it would be a proper record for "b".
    EXPECT_EQ(std::unique_ptr<KivdtOutputRecord>(finder->find("b", 0)), nullptr);
    // A new finder is made for each search: the one before has read to the end of the file, and
    // construction resets the parser.
    std::unique_ptr<KivdtOutputRecordFinder> again(KivdtOutputRecordFinder::createInstance(parser.get()));
    EXPECT_EQ(std::unique_ptr<KivdtOutputRecord>(again->find("a", 0)), nullptr);
    std::unique_ptr<KivdtOutputRecordFinder> last(KivdtOutputRecordFinder::createInstance(parser.get()));
    // The intact line after the two damaged ones is still read, so passing them over loses nothing
    // else.
    std::unique_ptr<KivdtOutputRecord> c(last->find("c", 0));
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->hasResult("OK"));
}

}  // namespace
