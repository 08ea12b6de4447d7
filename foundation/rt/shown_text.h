#pragma once

#include <cstddef>
#include <string>

// How a text that came from a file or a peer is shown on a terminal or in a record.
namespace luzo::_rt {

// The length of the well-formed UTF-8 sequence at bytes[at] (no overlong form, no surrogate,
// nothing above U+10FFFF), 0 when the byte there starts none; at < size.
size_t utf8SequenceAt(const unsigned char* bytes, size_t size, size_t at);
// The whole of bytes is well-formed UTF-8.
bool isWellFormedUtf8(const unsigned char* bytes, size_t size);

// The text with control bytes (C0, DEL, and the C1 controls U+0080 to U+009F byte by byte) and
// bytes outside valid UTF-8 as \xHH (with asciiOnly every byte above 0x7F too), so that what a
// file or a peer says cannot move the cursor, change colours or start a line of its own.
std::string shownText(const std::string& text, bool asciiOnly = false);

// A name or operand as a line of the output record holds it: escaped as shownText escapes it, so
// that no name can end the line or start one of its own, and a backslash that would read as the
// start of such an escape as \x5c, so that readRecordText gives the very bytes back.
std::string recordText(const std::string& text);
// The text a record field stands for: each \xHH (either case, not \x00) the byte it names, every
// other byte as it stands. readRecordText(recordText(t)) is t for every t without a NUL.
std::string readRecordText(const std::string& field);

// Where the password of a proxy written "[scheme://][USER:PASSWORD@]HOST:PORT" stands, as the
// tunnel reads it: past the first ':' of what lies before the last '@'. length 0 when it holds none.
struct ProxyPasswordRange {
    size_t at = 0;
    size_t length = 0;
};
ProxyPasswordRange proxyPasswordRange(const char* proxy);
// The proxy with its password shown as "********", for a dump, a log line or a terminal.
std::string maskedProxy(const std::string& proxy);

}  // namespace luzo::_rt
