#include "foundation/rt/shown_text.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

using ::luzo::_rt::shownText;

// What a terminal acts on never passes: line breaks, escape sequences, NUL and DEL come back as
// \xHH, and the escaped text holds only printable ASCII and whole UTF-8 sequences.
TEST(ShownText, TerminalControlsComeBackAsHex) {
    const std::pair<std::string, std::string> cases[] = {
        {"line\r\nbreak", "line\\x0d\\x0abreak"},
        {"\x1b]0;title\x07", "\\x1b]0;title\\x07"},
        {std::string("nul\0end", 7), "nul\\x00end"},
        {"del\x7f", "del\\x7f"},
        {"\xe6\x97\xa5\x1b[1m", "\xe6\x97\xa5\\x1b[1m"},
        {"", ""},
    };
    for (const auto& [text, shown] : cases) {
        EXPECT_EQ(shownText(text), shown) << shown;
    }
}

// The C1 controls are whole UTF-8 sequences a terminal may still act on (U+009B opens a control
// sequence, U+0085 breaks a line): both bytes come back as hex; the letters around them, and
// U+00A0 just past the range, pass as they are.
TEST(ShownText, C1ControlsWrittenAsUtf8ComeBackAsHex) {
    const std::pair<std::string, std::string> cases[] = {
        {"a\xc2\x9b""31mb", "a\\xc2\\x9b31mb"},
        {"\xc2\x80", "\\xc2\\x80"},
        {"\xc2\x85next", "\\xc2\\x85next"},
        {"\xc2\x9f\xc2\xa0", "\\xc2\\x9f\xc2\xa0"},
        {"caf\xc3\xa9\xc2\x9d", "caf\xc3\xa9\\xc2\\x9d"},
        // A lone 0xC2 is no sequence: the byte alone, as before.
        {"\xc2", "\\xc2"},
    };
    for (const auto& [text, shown] : cases) {
        EXPECT_EQ(shownText(text), shown) << shown;
        EXPECT_EQ(shownText(text, true).find("\xc2\x9b"), std::string::npos);
    }
}

// A record line holds names as the terminal shows them, and reads them back byte for byte: a
// backslash of the name that would read as an escape gets one of its own.
TEST(RecordText, NamesComeBackFromTheRecordAsTheyWere) {
    const std::pair<std::string, std::string> cases[] = {
        {"x\nEXIT 0 REASON 0000\ny", "x\\x0aEXIT 0 REASON 0000\\x0ay"},
        {"a\\x0ab", "a\\x5cx0ab"},
        {"a\\x0Ab", "a\\x5cx0Ab"},
        {"a\\xzz\\", "a\\xzz\\"},
        {"a\\x0", "a\\x0"},
        {"\\\x01", "\\\\x01"},
        {"\\x4\x01", "\\x4\\x01"},
        {"caf\xe9 \xc2\x9b", "caf\\xe9 \\xc2\\x9b"},
        {"\xe6\x97\xa5 plain/path", "\xe6\x97\xa5 plain/path"},
        {"\\x00", "\\x5cx00"},
        {"", ""},
    };
    for (const auto& [name, recorded] : cases) {
        EXPECT_EQ(::luzo::_rt::recordText(name), recorded) << recorded;
        EXPECT_EQ(::luzo::_rt::readRecordText(recorded), name) << recorded;
    }
    // Every byte value after every other, and each before a backslash and an escape's start.
    for (int a = 1; a < 256; ++a) {
        for (int b = 1; b < 256; ++b) {
            for (const std::string& tail : {std::string(), std::string("\\x41"), std::string("x41")}) {
                const std::string name = std::string(1, static_cast<char>(a)) + static_cast<char>(b) + tail;
                const std::string recorded = ::luzo::_rt::recordText(name);
                for (const char c : recorded) {
                    const auto byte = static_cast<unsigned char>(c);
                    ASSERT_FALSE(byte < 0x20 || byte == 0x7F) << recorded;
                }
                ASSERT_EQ(::luzo::_rt::readRecordText(recorded), name) << recorded;
            }
        }
    }
}

// A field written by hand or by an older run: escapes in either case, a lone backslash, and a
// \x00 (no name holds a NUL) left as it stands.
TEST(RecordText, FieldsReadAsWritten) {
    const std::pair<std::string, std::string> cases[] = {
        {"a\\x0Ab", "a\nb"}, {"plain", "plain"}, {"a\\", "a\\"}, {"\\x00", "\\x00"}, {"\\x4", "\\x4"},
    };
    for (const auto& [field, text] : cases) {
        EXPECT_EQ(::luzo::_rt::readRecordText(field), text) << field;
    }
}

}  // namespace

namespace {

// The password is what the tunnel sends as one: past the user's ':' up to the last '@', whatever
// it holds; nothing else is hidden.
TEST(MaskedProxy, OnlyThePasswordTheTunnelSendsIsHidden) {
    const struct {
        const char* proxy;
        const char* shown;
    } cases[] = {
        {"http://v:Uniq4Px@127.0.0.1:3128", "http://v:********@127.0.0.1:3128"},
        {"v:Uniq4Px@127.0.0.1:3128", "v:********@127.0.0.1:3128"},
        {"http://puser:pa@ss@h:9", "http://puser:********@h:9"},
        {"u:a://b@h:9", "u:********@h:9"},
        // Only "http://" is the tunnel's scheme: with another, the user is "https" and all after it the password.
        {"https://u:p@h:9", "https:********@h:9"},
        {"http://u:p:q@[::1]:9", "http://u:********@[::1]:9"},
        {"http://user@h:9", "http://user@h:9"},
        {"http://u:@h:9", "http://u:@h:9"},
        {"http://127.0.0.1:3128", "http://127.0.0.1:3128"},
        {"127.0.0.1:3128", "127.0.0.1:3128"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.proxy);
        EXPECT_EQ(::luzo::_rt::maskedProxy(c.proxy), c.shown);
    }
    EXPECT_EQ(::luzo::_rt::proxyPasswordRange(nullptr).length, 0u);
    const ::luzo::_rt::ProxyPasswordRange range = ::luzo::_rt::proxyPasswordRange("http://v:Uniq4Px@h:1");
    EXPECT_EQ(std::string("http://v:Uniq4Px@h:1").substr(range.at, range.length), "Uniq4Px");
}

}  // namespace
