#include "foundation/rt/shown_text.h"

#include <string_view>

namespace luzo::_rt {

size_t utf8SequenceAt(const unsigned char* bytes, size_t size, size_t at) {
    const unsigned char lead = bytes[at];
    size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead < 0x80) {
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;  // no overlong forms
        high = lead == 0xED ? 0x9F : 0xBF;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;  // nothing above U+10FFFF
    } else {
        return 0;
    }
    if (size - at < length) {
        return 0;
    }
    if (bytes[at + 1] < low || bytes[at + 1] > high) {
        return 0;
    }
    for (size_t i = 2; i < length; ++i) {
        if (bytes[at + i] < 0x80 || bytes[at + i] > 0xBF) {
            return 0;
        }
    }
    return length;
}

bool isWellFormedUtf8(const unsigned char* bytes, size_t size) {
    for (size_t at = 0; at < size;) {
        const size_t length = utf8SequenceAt(bytes, size, at);
        if (length == 0) {
            return false;
        }
        at += length;
    }
    return true;
}

std::string shownText(const std::string& text, bool asciiOnly) {
    static const char* const DIGITS = "0123456789abcdef";
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    std::string shown;
    shown.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        const unsigned char byte = bytes[at];
        const size_t length = utf8SequenceAt(bytes, text.size(), at);
        // U+0080 to U+009F are the C1 controls: a terminal may take U+009B as a control sequence's start.
        const bool c1 = length == 2 && byte == 0xC2 && bytes[at + 1] <= 0x9F;
        if (length == 0 || byte < 0x20 || byte == 0x7F || c1 || (asciiOnly && byte > 0x7F)) {
            const size_t escaped = c1 ? 2 : 1;
            for (size_t i = 0; i < escaped; ++i) {
                shown += "\\x";
                shown += DIGITS[bytes[at + i] >> 4];
                shown += DIGITS[bytes[at + i] & 0x0F];
            }
            at += escaped;
            continue;
        }
        shown.append(text, at, length);
        at += length;
    }
    return shown;
}

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The byte of the escape \xHH at text[at], or -1 where none stands there.
int escapedByteAt(const std::string& text, size_t at) {
    if (at + 3 >= text.size() || text[at] != '\\' || text[at + 1] != 'x') return -1;
    const int high = hexValue(text[at + 2]);
    const int low = hexValue(text[at + 3]);
    return high < 0 || low < 0 ? -1 : high * 16 + low;
}

}  // namespace

std::string recordText(const std::string& text) {
    const std::string shown = shownText(text);
    // The escapes shownText made are whole "\xHH" runs; only a backslash of the text itself that
    // reads as one needs its own escape. The text's backslashes are found in the text, not in what
    // shownText made of it.
    std::string out;
    out.reserve(shown.size());
    size_t in = 0;  // position in text of what shown[at] stands for
    for (size_t at = 0; at < shown.size();) {
        if (shown[at] == '\\' && (in >= text.size() || text[in] != '\\')) {
            out.append(shown, at, 4);  // an escape shownText made for text[in]
            at += 4;
            ++in;
            continue;
        }
        if (shown[at] == '\\' && escapedByteAt(shown, at) >= 0) {
            out += "\\x5c";
        } else {
            out += shown[at];
        }
        ++at;
        ++in;
    }
    return out;
}

ProxyPasswordRange proxyPasswordRange(const char* proxy) {
    ProxyPasswordRange range;
    if (proxy == nullptr) return range;
    const std::string_view text(proxy);
    const size_t at = text.rfind('@');
    if (at == std::string_view::npos) return range;
    // The tunnel takes "http://" off and nothing else: any other "x://" is the user name and
    // the password's beginning, and is hidden with the rest of the password.
    const size_t start = text.compare(0, 7, "http://") == 0 ? 7 : 0;
    const size_t colon = text.substr(0, at).find(':', start);
    if (colon == std::string_view::npos) return range;
    range.at = colon + 1;
    range.length = at - range.at;
    return range;
}

std::string maskedProxy(const std::string& proxy) {
    const ProxyPasswordRange range = proxyPasswordRange(proxy.c_str());
    if (range.length == 0) return proxy;
    return proxy.substr(0, range.at) + "********" + proxy.substr(range.at + range.length);
}

std::string readRecordText(const std::string& field) {
    std::string out;
    out.reserve(field.size());
    for (size_t at = 0; at < field.size();) {
        const int byte = escapedByteAt(field, at);
        if (byte > 0) {
            out += static_cast<char>(byte);
            at += 4;
            continue;
        }
        out += field[at++];
    }
    return out;
}

}  // namespace luzo::_rt
