#include "foundation/rt/text.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/cutil/luzo_umask.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "testing/temp_dir.h"

namespace {

using namespace luzo::_rt;

// A buffer with a guard region after the given size, so writes past it are seen.
struct GuardedBuffer {
    explicit GuardedBuffer(size_t size, char fill = '#') : size(size), bytes(size + 8, fill) {}
    char* data() { return bytes.data(); }
    std::string guard() const { return std::string(bytes.begin() + static_cast<long>(size), bytes.end()); }
    std::string head(size_t n) const { return std::string(bytes.data(), n); }
    size_t size;
    std::vector<char> bytes;
};

TEST(TextTest, BoundedCopies) {
    struct Case {
        const char* label;
        size_t size;
        const char* source;
        bool counted;
        size_t count;
        int result;
        std::string written;  // the first `size` bytes afterwards
    };
    const Case cases[] = {
        {"cpy fits", 8, "abc", false, 0, 0, std::string("abc\0####", 8)},
        {"cpy exact fit", 4, "abc", false, 0, 0, std::string("abc\0", 4)},
        {"cpy cut", 4, "abcdef", false, 0, ERANGE, std::string("abc\0", 4)},
        {"cpy one byte", 1, "abc", false, 0, ERANGE, std::string("\0", 1)},
        {"cpy empty source", 3, "", false, 0, 0, std::string("\0##", 3)},
        {"ncpy count equals size", 5, "abcdef", true, 5, 0, "abcde"},
        {"ncpy count over size", 5, "abcdef", true, 8, ERANGE, "abcde"},
        {"ncpy short source pads", 6, "ab", true, 5, 0, std::string("ab\0\0\0\0", 6)},
        {"ncpy count below size terminates", 8, "abcdef", true, 3, 0, std::string("abc\0####", 8)},
        {"ncpy count over size, source fits", 5, "ab", true, 8, 0, std::string("ab\0\0\0", 5)},
        {"ncpy zero count", 4, "abc", true, 0, 0, std::string("\0###", 4)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        GuardedBuffer buffer(c.size);
        const int result = c.counted ? tcsncpy_s(buffer.data(), c.size, c.source, c.count)
                                     : tcscpy_s(buffer.data(), c.size, c.source);
        EXPECT_EQ(c.result, result);
        EXPECT_EQ(c.written, buffer.head(c.size));
        EXPECT_EQ(std::string(8, '#'), buffer.guard());
        if (c.counted) {
            GuardedBuffer twin(c.size);
            EXPECT_EQ(c.result, _strncpy_s(twin.data(), c.size, c.source, c.count));
            EXPECT_EQ(buffer.bytes, twin.bytes);
        }
    }
    EXPECT_EQ(EINVAL, tcscpy_s(nullptr, 4, "abc"));
    EXPECT_EQ(EINVAL, tcsncpy_s(nullptr, 4, "abc", 2));
    GuardedBuffer untouched(0);
    EXPECT_EQ(ERANGE, tcscpy_s(untouched.data(), 0, "abc"));
    EXPECT_EQ(0, tcsncpy_s(untouched.data(), 0, "abc", 0));
    EXPECT_EQ(std::string(8, '#'), untouched.guard());
    char buffer[4] = "xyz";
    EXPECT_EQ(EINVAL, tcscpy_s(buffer, sizeof buffer, nullptr));
    EXPECT_STREQ("", buffer);
}

std::vector<std::string> tokens(std::string text, const char* delimiters, bool* empty) {
    std::vector<std::string> out;
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    char* cursor = nullptr;
    for (char* t = tcstok_ex(buffer.data(), delimiters, &cursor, empty); t != nullptr;
         t = tcstok_ex(nullptr, delimiters, &cursor, empty)) {
        out.emplace_back(t);
        if (out.size() > 16) {
            break;
        }
    }
    return out;
}

TEST(TextTest, TokenizerKeepsEmptyTokens) {
    using V = std::vector<std::string>;
    struct Case {
        const char* text;
        const char* delimiters;
        V expected;
        bool empty;
    };
    const Case cases[] = {
        {"a,,b", ",", V{"a", "", "b"}, true},
        {",a", ",", V{"", "a"}, true},
        {"a,", ",", V{"a"}, false},
        {",,", ",", V{"", ""}, true},
        {"", ",", V{}, false},
        {"one two;three", " ;", V{"one", "two", "three"}, false},
        {"x", ",", V{"x"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        bool empty = false;
        EXPECT_EQ(c.expected, tokens(c.text, c.delimiters, &empty));
        EXPECT_EQ(c.empty, empty);
        EXPECT_EQ(c.expected, tokens(c.text, c.delimiters, nullptr));
    }
    // The flag is only ever set.
    bool empty = true;
    EXPECT_EQ(V{"a"}, tokens("a", ",", &empty));
    EXPECT_TRUE(empty);

    char text[] = "a,b";
    char* cursor = nullptr;
    EXPECT_EQ(nullptr, tcstok_ex(text, nullptr, &cursor, nullptr));
    EXPECT_EQ(nullptr, tcstok_ex(text, ",", nullptr, nullptr));
    EXPECT_STREQ("a", tcstok_e(text, ",", &cursor));
    EXPECT_STREQ("b", _strtok_e(nullptr, ",", &cursor));
    EXPECT_EQ(nullptr, _strtok_ex(nullptr, ",", &cursor, nullptr));

    // The strtok_r form merges runs and skips empty tokens.
    char runs[] = ",,a,,b,";
    char* state = nullptr;
    EXPECT_STREQ("a", tcstok_s(runs, ",", &state));
    EXPECT_STREQ("b", _strtok_s(nullptr, ",", &state));
    EXPECT_EQ(nullptr, tcstok_s(nullptr, ",", &state));
}

TEST(TextTest, ComparisonsAndSearches) {
    EXPECT_EQ(0, tcscasecmp("UTF-8", "utf-8"));
    EXPECT_EQ(0, _strcasecmp("abc", "ABC"));
    EXPECT_LT(tcscmp("abc", "abd"), 0);
    EXPECT_EQ(0, tcsncmp("abcx", "abcy", 3));
    EXPECT_EQ(0, tcsncasecmp("ABcx", "abCy", 3));
    EXPECT_NE(0, _strncasecmp("ABcx", "abCy", 4));
    EXPECT_EQ(3U, tcslen("abc"));
    const char* text = "a/b/c";
    EXPECT_EQ(text + 1, tcschr(text, '/'));
    EXPECT_EQ(nullptr, tcschr(text, 'x'));
    EXPECT_EQ(text + 2, tcsstr(text, "b/"));
    EXPECT_EQ(text + 2, tstrcasestr(text, "B/C"));
    EXPECT_EQ(nullptr, _strstr(text, "zz"));
}

TEST(TextTest, NumbersAndHex) {
    EXPECT_EQ("-2147483648", to_tstring(INT_MIN));
    EXPECT_EQ("4294967295", to_tstring(UINT_MAX));
    EXPECT_EQ("-9223372036854775808", to_tstring(static_cast<int64_t>(INT64_MIN)));
    EXPECT_EQ("18446744073709551615", to_tstring(static_cast<uint64_t>(UINT64_MAX)));
    EXPECT_EQ("1234567", to_tstring(1234567L));
    EXPECT_EQ("1.500000", to_tstring(1.5));
    EXPECT_EQ("-0.250000", to_tstring(-0.25f));
    EXPECT_EQ("2.000000", to_tstring(2.0L));
    EXPECT_EQ("abc", to_tstring("abc"));
    EXPECT_EQ("ab", to_tstring("abc", 2));
    EXPECT_EQ("", to_tstring(static_cast<const char*>(nullptr)));
    EXPECT_EQ("x", to_string(std::string("x")));

    const unsigned char bytes[] = {0x00, 0xAB, 0x10, 0xFF};
    EXPECT_EQ("00ab", to_hex_tstring(bytes, 2));
    EXPECT_EQ("00ab10ff", to_hex_tstring(bytes, 4));
    EXPECT_EQ("", to_hex_tstring(bytes, 0));

    struct Hex {
        const char* text;
        uint32_t value;
    };
    const Hex hex[] = {{"1f", 31}, {"1F", 31}, {"zz", 0}, {"  ff", 255}, {"ffffffff", 0xFFFFFFFFu},
                       {"123456789", 0x12345678u}, {"", 0}};
    for (const auto& h : hex) {
        SCOPED_TRACE(h.text);
        EXPECT_EQ(h.value, txtoi(h.text));
    }
    EXPECT_EQ(0U, txtoi(nullptr));
    EXPECT_EQ(-42, ttoi("-42x"));
    EXPECT_EQ(0, ttoi("x"));
    EXPECT_EQ(9000000000LL, ttoll("9000000000"));
    char* end = nullptr;
    EXPECT_EQ(255U, tcstoull("ff;", &end, 16));
    EXPECT_EQ(';', *end);
}

TEST(TextTest, TrimmingAndCutting) {
    {
        char buffer[16] = " \t ab c \t";
        char* kept = ttrim_white_spaces(buffer, 9);
        EXPECT_EQ(std::string("ab c"), kept);
        EXPECT_EQ(buffer + 3, kept);
    }
    struct Case {
        const char* label;
        std::string text;
        size_t len;
        std::string expected;
    };
    const Case cases[] = {
        {"blanks only", "   ", 3, ""},
        {"cut at len", "ab  cd", 4, "ab"},
        {"cut at zero byte", std::string("a \0 b", 5), 5, "a"},
        {"line breaks stay", "\r\nx\n", 4, "\r\nx\n"},
        {"empty", "", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<char> buffer(c.text.begin(), c.text.end());
        buffer.push_back('#');
        EXPECT_EQ(c.expected, std::string(_trim_white_spaces(buffer.data(), c.len)));
        EXPECT_EQ(c.expected, tstring_trim_white_spaces(c.text.substr(0, c.len)));
    }
    {
        char buffer[4] = "   ";
        char* kept = ttrim_white_spaces(buffer, 3);
        EXPECT_EQ(buffer + 3, kept);  // an empty text at its end
    }
    EXPECT_EQ(nullptr, ttrim_white_spaces(nullptr, 3));

    bool found = false;
    char lines[] = "abc\r\ndef";
    EXPECT_STREQ("abc", ttrim_line_breaks(lines, &found));
    EXPECT_TRUE(found);
    char plain[] = "abc";
    EXPECT_STREQ("abc", _trim_line_breaks(plain, &found));
    EXPECT_FALSE(found);
    EXPECT_EQ(nullptr, ttrim_line_breaks(nullptr, &found));
    EXPECT_EQ("ab", tstring_trim_line_breaks("ab\ncd"));
    EXPECT_EQ("ab", tstring_trim_line_breaks(std::string("ab\0cd\n", 6)));

    bool cut = false;
    char trailing[] = "name;rest;more";
    _trim_trailing_chars(trailing, sizeof trailing - 1, ';', &cut);
    EXPECT_STREQ("name", trailing);
    EXPECT_TRUE(cut);
    cut = false;
    char beyond[] = "name;rest";
    _trim_trailing_chars(beyond, 3, ';', &cut);
    EXPECT_STREQ("name;rest", beyond);
    EXPECT_FALSE(cut);

    char path[] = "a\\b\\c";
    EXPECT_STREQ("a/b/c", treplace_path_separators(path, 5, '\\'));
    char shortPath[] = "a\\b\\c";
    EXPECT_STREQ("a/b", treplace_path_separators(shortPath, 3, '\\'));
    char emptied[] = "abc";
    EXPECT_STREQ("", treplace_path_separators(emptied, 0, '\\'));
    char slash[] = "a/b";
    EXPECT_STREQ("a/b", treplace_path_separators(slash, 0, '/'));

    EXPECT_STREQ("x", tcut_curdir_description("./x"));
    EXPECT_STREQ("./", tcut_curdir_description("./"));
    EXPECT_STREQ("../x", tcut_curdir_description("../x"));
    EXPECT_STREQ(".", tcut_curdir_description("."));
}

TEST(TextTest, Padding) {
    struct Case {
        const char* label;
        bool head;
        const char* text;
        size_t size;
        size_t width;
        int result;
        std::string expected;
    };
    const Case cases[] = {
        {"head", true, "7", 8, 3, 0, "007"},
        {"tail", false, "7", 8, 3, 0, "700"},
        {"head width at size", true, "7", 8, 8, -1, "7"},
        {"tail width at size", false, "7", 8, 8, -1, "7"},
        {"head already wide", true, "12345", 8, 3, 0, "12345"},
        {"tail exact", false, "123", 8, 3, 0, "123"},
        {"head to size - 1", true, "ab", 8, 7, 0, "00000ab"},
        {"tail empty text", false, "", 4, 3, 0, "000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        GuardedBuffer buffer(c.size);
        strcpy(buffer.data(), c.text);
        const int result = c.head ? tcspadhead(buffer.data(), c.size, c.width, '0')
                                  : tcspadtail(buffer.data(), c.size, c.width, '0');
        EXPECT_EQ(c.result, result);
        EXPECT_EQ(c.expected, std::string(buffer.data()));
        EXPECT_EQ(std::string(8, '#'), buffer.guard());
    }
    EXPECT_EQ(-1, tcspadhead(nullptr, 8, 3, '0'));
    std::string text = "ab";
    EXPECT_EQ("ab---", tstring_pad_tail(text, 3, '-'));
}

TEST(TextTest, Replacing) {
    enum Op { FIRST, LAST, HEAD, TAIL };
    struct Case {
        const char* label;
        Op op;
        std::string text;
        std::string pattern;
        std::string replacement;
        bool result;
        std::string expected;
    };
    const Case cases[] = {
        {"first", FIRST, "a.b.c", ".", "-", true, "a-b.c"},
        {"first missing", FIRST, "abc", "x", "-", false, "abc"},
        {"first empty pattern", FIRST, "abc", "", "<", true, "<abc"},
        {"last", LAST, "a.b.c", ".", "-", true, "a.b-c"},
        {"last empty pattern", LAST, "abc", "", ">", true, "abc>"},
        {"head", HEAD, "abx", "ab", "Z", true, "Zx"},
        {"head not at start", HEAD, "xab", "ab", "Z", false, "xab"},
        {"head empty pattern", HEAD, "abc", "", "<", true, "<abc"},
        {"tail", TAIL, "a.txt.txt", ".txt", "", true, "a.txt"},
        {"tail not at end", TAIL, "a.txt.bak", ".txt", "", false, "a.txt.bak"},
        {"tail longer pattern", TAIL, "xt", ".txt", "", false, "xt"},
        {"tail empty pattern", TAIL, "abc", "", ">", true, "abc>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::string text = c.text;
        bool result = false;
        switch (c.op) {
            case FIRST: result = tstring_replace(text, c.pattern, c.replacement); break;
            case LAST: result = tstring_rreplace(text, c.pattern, c.replacement); break;
            case HEAD: result = tstring_replace_head(text, c.pattern, c.replacement); break;
            case TAIL: result = tstring_replace_tail(text, c.pattern, c.replacement); break;
        }
        EXPECT_EQ(c.result, result);
        EXPECT_EQ(c.expected, text);
    }

    struct All {
        std::string text;
        std::string pattern;
        std::string replacement;
        size_t count;
        std::string expected;
    };
    const All all[] = {
        {"aaa", "a", "aa", 3, "aaaaaa"},
        {"a.b.c", ".", "", 2, "abc"},
        {"abab", "ab", "b", 2, "bb"},
        {"xyz", "q", "r", 0, "xyz"},
        {"xyz", "", "r", 0, "xyz"},
    };
    for (const auto& c : all) {
        SCOPED_TRACE(c.text + "/" + c.pattern);
        std::string text = c.text;
        EXPECT_EQ(c.count, tstring_replace_all(text, c.pattern, c.replacement));
        EXPECT_EQ(c.expected, text);
        std::string twin = c.text;
        EXPECT_EQ(c.count, string_replace_all(twin, c.pattern, c.replacement));
        EXPECT_EQ(c.expected, twin);
    }
}

TEST(TextTest, ClearingKeepsTheLength) {
    std::string secret = "hunter";
    secret.resize(5);
    tsclear(secret);
    EXPECT_EQ(std::string(5, '\0'), secret);
    std::string other = "xy";
    _sclear(other);
    EXPECT_EQ(std::string(2, '\0'), other);
}

class GetlineTest : public kiv_testing::TempDirTest {
protected:
    FILE* open(const std::string& content) {
        file_ = fopen(tmp.write("lines.txt", content).c_str(), "r");
        return file_;
    }
    void TearDown() override {
        if (file_ != nullptr) {
            fclose(file_);
        }
    }
    FILE* file_ = nullptr;
};

struct LineRead {
    std::string out;
    bool read = false;
    bool eofOrError = false;
};

TEST_F(GetlineTest, ReadsLinesInPiecesFromAFile) {
    FILE* f = open("abcdefg\nx\r\nlast\rdropped\nend");
    char buffer[4];
    std::vector<LineRead> lines;
    for (int i = 0; i < 8; ++i) {
        LineRead r;
        luzo::_rt::_getline(f, r.out, r.read, r.eofOrError, buffer, sizeof buffer);
        lines.push_back(r);
        if (r.eofOrError) {
            break;
        }
    }
    // Three bytes per read: a CR LF pair read together ends a line cleanly; a lone CR
    // ends the line and drops what the same read brought after it ("t\rd").
    const std::vector<std::string> expected = {"abcdefg", "x", "last", "ropped", "end"};
    ASSERT_EQ(expected.size(), lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(expected[i], lines[i].out);
        EXPECT_TRUE(lines[i].read);
        EXPECT_EQ(i == 4, lines[i].eofOrError);  // a last line without a break
    }
}

TEST_F(GetlineTest, EmptyFileEndsAtOnce) {
    char buffer[8];
    FILE* f = open("");
    LineRead r;
    luzo::_rt::_getline(f, r.out, r.read, r.eofOrError, buffer, sizeof buffer);
    EXPECT_FALSE(r.read);
    EXPECT_TRUE(r.eofOrError);
    EXPECT_EQ("", r.out);
}

TEST_F(GetlineTest, ZeroByteInsideALineDoesNotJoinTheNextLine) {
    FILE* f = open(std::string("ab\0cd\nnext\n", 11));
    char buffer[16];
    LineRead first;
    luzo::_rt::_getline(f, first.out, first.read, first.eofOrError, buffer, sizeof buffer);
    EXPECT_EQ("ab", first.out);
    LineRead second;
    luzo::_rt::_getline(f, second.out, second.read, second.eofOrError, buffer, sizeof buffer);
    EXPECT_EQ("next", second.out);
    EXPECT_FALSE(second.eofOrError);
}

TEST_F(GetlineTest, RejectsBadArguments) {
    FILE* f = open("abc\n");
    std::string out;
    bool read = false;
    bool eof = false;
    char buffer[8];
    EXPECT_THROW(luzo::_rt::_getline(nullptr, out, read, eof, buffer, 8), luzo::_rt::LuzoNullPointerException);
    EXPECT_THROW(luzo::_rt::_getline(f, out, read, eof, nullptr, 8), luzo::_rt::LuzoNullPointerException);
    EXPECT_THROW(luzo::_rt::_getline(f, out, read, eof, buffer, 0), luzo::_rt::LuzoIllegalArgumentException);
    EXPECT_THROW(luzo::_rt::_getline(f, out, read, eof, buffer, 1), luzo::_rt::LuzoIllegalArgumentException);
    std::istringstream in("abc");
    EXPECT_THROW(luzo::_rt::_getline_str_is(in, out, read, eof, nullptr, 8), luzo::_rt::LuzoNullPointerException);
    EXPECT_THROW(luzo::_rt::_getline_str_is(in, out, read, eof, buffer, 1), luzo::_rt::LuzoIllegalArgumentException);
    try {
        luzo::_rt::_getline(f, out, read, eof, buffer, -1);
        FAIL();
    } catch (const luzo::_rt::LuzoIllegalArgumentException& e) {
        EXPECT_EQ("luzo::_rt::string", e.getClazzName());
    }
    EXPECT_FALSE(read);
}

TEST(GetlineStreamTest, ReadsLinesInPiecesFromAStringStream) {
    std::istringstream in("abcdefg\n\nxyz\nlast");
    char buffer[4];
    std::vector<LineRead> lines;
    for (int i = 0; i < 6; ++i) {
        LineRead r;
        luzo::_rt::_getline_str_is(in, r.out, r.read, r.eofOrError, buffer, sizeof buffer);
        lines.push_back(r);
        if (r.eofOrError) {
            break;
        }
    }
    ASSERT_EQ(4U, lines.size());
    const std::vector<std::string> expected = {"abcdefg", "", "xyz", "last"};
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(expected[i], lines[i].out);
        EXPECT_TRUE(lines[i].read);
        EXPECT_EQ(i == 3, lines[i].eofOrError);
    }

    // Nothing left: the end is reported and nothing counts as read.
    LineRead after;
    luzo::_rt::_getline_str_is(in, after.out, after.read, after.eofOrError, buffer, sizeof buffer);
    EXPECT_FALSE(after.read);
    EXPECT_TRUE(after.eofOrError);
    EXPECT_EQ("", after.out);
}

TEST(GetlineStreamTest, StreamExceptionEndsTheRead) {
    std::istringstream in("");
    in.exceptions(std::ios_base::failbit);
    char buffer[4];
    LineRead r;
    luzo::_rt::_getline_str_is(in, r.out, r.read, r.eofOrError, buffer, sizeof buffer);
    EXPECT_TRUE(r.eofOrError);
    EXPECT_FALSE(r.read);
}

TEST(FileCallsTest, WrapTheSystemCalls) {
    kiv_testing::TempDir dir;
    const std::string path = dir.write("f", "12345");
    struct stat st {};
    ASSERT_EQ(0, luzo::_std::tstat(path.c_str(), &st));
    EXPECT_EQ(5, st.st_size);
    ASSERT_EQ(0, luzo::_std::tlstat(path.c_str(), &st));
    EXPECT_EQ(0, luzo::_std::tremove(path.c_str()));
    errno = 0;
    EXPECT_EQ(-1, luzo::_std::tstat(path.c_str(), &st));
    EXPECT_EQ(ENOENT, errno);
    char cwd[4096];
    EXPECT_EQ(cwd, luzo::_std::tgetcwd(cwd, sizeof cwd));
    char tiny[1];
    EXPECT_EQ(nullptr, luzo::_std::tgetcwd(tiny, sizeof tiny));
}

}  // namespace

namespace {

std::vector<std::string> g_logged;

void record(const char*, intptr_t, int32_t, const char* message, uint8_t) { g_logged.emplace_back(message); }

const LUZOLogging RECORDING = {record, record, record, record, record, record, record, record, record};

// Sends ordinary and verbose messages from TRACE up into g_logged.
class LogRecordingTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_logged.clear();
        LUZOLogSetCallbackLogging(&RECORDING);
        LUZOLogSetVerboseCallbackLogging(&RECORDING);
        LUZOLogEnableVerbose();
        LUZOLogSetLevel(1);
        LUZOLogSetVerboseLevel(1);
    }
    void TearDown() override {
        LUZOLogSetCallbackLogging(&_STD_LOGGING);
        LUZOLogSetVerboseCallbackLogging(&_VSTD_LOGGING);
        LUZOLogSetLevel(3);
        LUZOLogSetVerboseLevel(3);
    }
};

TEST_F(LogRecordingTest, StringStreamReaderLogsLengthsNotText) {
    std::istringstream in("pass-phrase-1234\nnext");
    char buffer[8];
    LineRead r;
    luzo::_rt::_getline_str_is(in, r.out, r.read, r.eofOrError, buffer, sizeof buffer);
    ASSERT_EQ("pass-phrase-1234", r.out);
    ASSERT_FALSE(g_logged.empty());
    EXPECT_EQ("getline_str_is ...", g_logged.front());
    EXPECT_EQ("getline_str_is found=1, eof=0, fail=0, bad=0", g_logged[1]);
    EXPECT_EQ("getline_str_is read_str lb_found=0, len=7", g_logged[2]);
    EXPECT_EQ("getline_str_is done (len=16, read=1, eofOrError=0, lb_found=1, eof=0, fail=1).", g_logged.back());
    for (const auto& line : g_logged) {
        EXPECT_EQ(std::string::npos, line.find("pass")) << line;
        EXPECT_EQ(std::string::npos, line.find("1234")) << line;
    }
}

TEST_F(LogRecordingTest, StringStreamExceptionIsLogged) {
    std::istringstream in("");
    in.exceptions(std::ios_base::failbit);
    char buffer[4];
    LineRead r;
    luzo::_rt::_getline_str_is(in, r.out, r.read, r.eofOrError, buffer, sizeof buffer);
    EXPECT_NE(g_logged.end(), std::find(g_logged.begin(), g_logged.end(), "getline_str_is skipped [ios_base_failure]."));
}

class TfopenTest : public kiv_testing::TempDirTest {
protected:
    void SetUp() override { Luzo_umask_clear_extras(); }
    void TearDown() override { Luzo_umask_clear_extras(); }
};

TEST_F(TfopenTest, HonoursTheExtraFileUmask) {
    const mode_t processMask = umask(022);
    const std::string plain = tmp.file("plain");
    const std::string masked = tmp.file("masked");
    FILE* f = luzo::_std::tfopen(plain.c_str(), "w");
    ASSERT_NE(nullptr, f);
    fputs("x", f);
    fclose(f);
    ASSERT_EQ(0, Luzo_umask_set_extras(077, 0));
    f = luzo::_std::tfopen(masked.c_str(), "w");
    ASSERT_NE(nullptr, f);
    fclose(f);
    umask(processMask);

    struct stat st {};
    ASSERT_EQ(0, luzo::_std::tstat(plain.c_str(), &st));
    EXPECT_EQ(0644U, st.st_mode & 0777);
    ASSERT_EQ(0, luzo::_std::tstat(masked.c_str(), &st));
    EXPECT_EQ(0600U, st.st_mode & 0777);
    EXPECT_EQ("x", kiv_testing::TempDir::read(plain));
    EXPECT_EQ(nullptr, luzo::_std::tfopen(tmp.file("missing/x").c_str(), "r"));
}

}  // namespace
