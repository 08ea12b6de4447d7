#include "foundation/rt/text.h"

#include <openssl/crypto.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "foundation/cutil/luzo_umask.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"

namespace luzo::_rt {

namespace {

constexpr const char* CLAZZ = "luzo::_rt::string";

bool isBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

size_t tcslen(const char* text) { return strlen(text); }
size_t _strlen(const char* text) { return strlen(text); }
int tcscmp(const char* a, const char* b) { return strcmp(a, b); }
int _strcmp(const char* a, const char* b) { return strcmp(a, b); }
int tcsncmp(const char* a, const char* b, size_t count) { return strncmp(a, b, count); }
int _strncmp(const char* a, const char* b, size_t count) { return strncmp(a, b, count); }
int tcscasecmp(const char* a, const char* b) { return strcasecmp(a, b); }
int _strcasecmp(const char* a, const char* b) { return strcasecmp(a, b); }
int tcsncasecmp(const char* a, const char* b, size_t count) { return strncasecmp(a, b, count); }
int _strncasecmp(const char* a, const char* b, size_t count) { return strncasecmp(a, b, count); }

const char* tcschr(const char* text, int c) { return strchr(text, c); }
char* tcschr(char* text, int c) { return strchr(text, c); }
const char* tcsstr(const char* text, const char* pattern) { return strstr(text, pattern); }
char* tcsstr(char* text, const char* pattern) { return strstr(text, pattern); }
const char* _strstr(const char* text, const char* pattern) { return strstr(text, pattern); }
char* _strstr(char* text, const char* pattern) { return strstr(text, pattern); }
const char* tstrcasestr(const char* text, const char* pattern) { return strcasestr(text, pattern); }
char* tstrcasestr(char* text, const char* pattern) { return const_cast<char*>(strcasestr(text, pattern)); }

char* tcstok_s(char* text, const char* delimiters, char** cursor) { return strtok_r(text, delimiters, cursor); }
char* _strtok_s(char* text, const char* delimiters, char** cursor) { return strtok_r(text, delimiters, cursor); }

char* tcstok_ex(char* text, const char* delimiters, char** cursor, bool* emptyFlag) {
    if (delimiters == nullptr || cursor == nullptr) {
        return nullptr;
    }
    char* start = text != nullptr ? text : *cursor;
    if (start == nullptr || *start == '\0') {
        return nullptr;
    }
    if (strchr(delimiters, *start) != nullptr) {
        *start = '\0';
        if (emptyFlag != nullptr) {
            *emptyFlag = true;
        }
        *cursor = start + 1;
        return start;
    }
    char* end = start + strcspn(start, delimiters);
    if (*end != '\0') {
        *end = '\0';
        *cursor = end + 1;
    } else {
        *cursor = end;
    }
    return start;
}

char* _strtok_ex(char* text, const char* delimiters, char** cursor, bool* emptyFlag) {
    return tcstok_ex(text, delimiters, cursor, emptyFlag);
}
char* tcstok_e(char* text, const char* delimiters, char** cursor) {
    return tcstok_ex(text, delimiters, cursor, nullptr);
}
char* _strtok_e(char* text, const char* delimiters, char** cursor) {
    return tcstok_ex(text, delimiters, cursor, nullptr);
}

int32_t ttoi(const char* text) { return atoi(text); }
int64_t ttoll(const char* text) { return atoll(text); }
uint64_t tcstoull(const char* text, char** end, int base) { return strtoull(text, end, base); }

uint32_t txtoi(const char* text) {
    unsigned int value = 0;
    if (text == nullptr || sscanf(text, "%08X", &value) != 1) {
        return 0;
    }
    return value;
}

// The string builders raise the tree's allocation failure instead of std::bad_alloc.
#define LUZO_STRING_GUARD(expression)                               \
    try {                                                           \
        return expression;                                          \
    } catch (const std::bad_alloc& e) {                             \
        throw LuzoStdException(CLAZZ, __LINE__, e);                 \
    }

std::string to_tstring(int value) { LUZO_STRING_GUARD(std::to_string(value)) }
std::string to_tstring(unsigned int value) { LUZO_STRING_GUARD(std::to_string(value)) }
std::string to_tstring(long value) { LUZO_STRING_GUARD(std::to_string(value)) }
std::string to_tstring(unsigned long value) { LUZO_STRING_GUARD(std::to_string(value)) }
std::string to_tstring(long long value) { LUZO_STRING_GUARD(std::to_string(value)) }
std::string to_tstring(unsigned long long value) { LUZO_STRING_GUARD(std::to_string(value)) }
std::string to_tstring(float value) { LUZO_STRING_GUARD(std::to_string(value)) }
std::string to_tstring(double value) { LUZO_STRING_GUARD(std::to_string(value)) }
std::string to_tstring(long double value) { LUZO_STRING_GUARD(std::to_string(value)) }
std::string to_tstring(const char* text) { LUZO_STRING_GUARD(std::string(text != nullptr ? text : "")) }
std::string to_tstring(const char* text, size_t count) {
    LUZO_STRING_GUARD(text != nullptr ? std::string(text, count) : std::string())
}
std::string to_string(const std::string& text) { LUZO_STRING_GUARD(std::string(text)) }

std::string to_hex_tstring(const void* bytes, size_t count) {
    static constexpr char DIGITS[] = "0123456789abcdef";
    const auto* in = static_cast<const unsigned char*>(bytes);
    try {
        std::string text;
        if (in == nullptr) {
            return text;
        }
        text.reserve(count * 2);
        for (size_t i = 0; i < count; ++i) {
            text += DIGITS[in[i] >> 4];
            text += DIGITS[in[i] & 0x0F];
        }
        return text;
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

int tcscpy_s(char* destination, size_t size, const char* source) {
    if (destination == nullptr) {
        return EINVAL;
    }
    if (size == 0) {
        return ERANGE;
    }
    if (source == nullptr) {
        destination[0] = '\0';
        return EINVAL;
    }
    const size_t length = strnlen(source, size);
    const size_t copied = length < size ? length : size - 1;
    memcpy(destination, source, copied);
    destination[copied] = '\0';
    return copied == length ? 0 : ERANGE;
}

int tcsncpy_s(char* destination, size_t size, const char* source, size_t count) {
    if (destination == nullptr) {
        return EINVAL;
    }
    if (source == nullptr) {
        if (size > 0) {
            destination[0] = '\0';
        }
        return EINVAL;
    }
    const size_t limit = count < size ? count : size;
    const size_t length = strnlen(source, limit);
    memcpy(destination, source, length);
    memset(destination + length, 0, limit - length);
    if (limit < size) {
        destination[limit] = '\0';
    }
    // Fewer bytes than asked for made it only when the buffer was the limit.
    return count > size && strnlen(source, count) > size ? ERANGE : 0;
}

int _strncpy_s(char* destination, size_t size, const char* source, size_t count) {
    return tcsncpy_s(destination, size, source, count);
}

char* ttrim_line_breaks(char* buffer, bool* found) {
    if (buffer == nullptr) {
        return nullptr;
    }
    char* brk = buffer + strcspn(buffer, "\r\n");
    const bool hit = *brk != '\0';
    *brk = '\0';
    if (found != nullptr) {
        *found = hit;
    }
    return buffer;
}

char* _trim_line_breaks(char* buffer, bool* found) { return ttrim_line_breaks(buffer, found); }

std::string tstring_trim_line_breaks(const std::string& text) {
    const size_t end = text.find_first_of(std::string("\r\n\0", 3));
    LUZO_STRING_GUARD(text.substr(0, end))
}

char* ttrim_white_spaces(char* buffer, size_t len) {
    if (buffer == nullptr) {
        return nullptr;
    }
    size_t end = strnlen(buffer, len);
    buffer[end] = '\0';
    size_t start = 0;
    while (start < end && isBlank(buffer[start])) {
        ++start;
    }
    while (end > start && isBlank(buffer[end - 1])) {
        buffer[--end] = '\0';
    }
    return buffer + start;
}

char* _trim_white_spaces(char* buffer, size_t len) { return ttrim_white_spaces(buffer, len); }

std::string tstring_trim_white_spaces(const std::string& text) {
    try {
        std::string kept(text.c_str());
        size_t start = 0;
        size_t end = kept.size();
        while (start < end && isBlank(kept[start])) {
            ++start;
        }
        while (end > start && isBlank(kept[end - 1])) {
            --end;
        }
        return kept.substr(start, end - start);
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

char* _trim_trailing_chars(char* buffer, size_t len, char c, bool* cut) {
    if (buffer == nullptr) {
        return nullptr;
    }
    const size_t length = strnlen(buffer, len);
    auto* hit = static_cast<char*>(memchr(buffer, c, length));
    if (hit != nullptr) {
        *hit = '\0';
        if (cut != nullptr) {
            *cut = true;
        }
    }
    return buffer;
}

char* treplace_path_separators(char* buffer, size_t len, char separator) {
    if (buffer == nullptr || separator == '/') {
        return buffer;
    }
    size_t i = 0;
    for (; i < len && buffer[i] != '\0'; ++i) {
        if (buffer[i] == separator) {
            buffer[i] = '/';
        }
    }
    buffer[i] = '\0';
    return buffer;
}

const char* tcut_curdir_description(const char* text) {
    if (text != nullptr && text[0] == '.' && text[1] == '/' && text[2] != '\0') {
        return text + 2;
    }
    return text;
}

char* tcut_curdir_description(char* text) {
    return const_cast<char*>(tcut_curdir_description(static_cast<const char*>(text)));
}

int tcspadhead(char* buffer, size_t size, size_t width, char fill) {
    if (buffer == nullptr || width >= size) {
        return -1;
    }
    const size_t length = strnlen(buffer, size);
    if (length >= width) {
        return 0;
    }
    memmove(buffer + (width - length), buffer, length);
    memset(buffer, fill, width - length);
    buffer[width] = '\0';
    return 0;
}

int tcspadtail(char* buffer, size_t size, size_t width, char fill) {
    if (buffer == nullptr || width >= size) {
        return -1;
    }
    const size_t length = strnlen(buffer, size);
    if (length >= width) {
        return 0;
    }
    memset(buffer + length, fill, width - length);
    buffer[width] = '\0';
    return 0;
}

std::string& tstring_pad_tail(std::string& text, size_t count, char fill) {
    try {
        text.append(count, fill);
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
    return text;
}

namespace {

bool replaceAt(std::string& text, size_t position, size_t length, const std::string& replacement) {
    try {
        text.replace(position, length, replacement);
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
    return true;
}

}  // namespace

bool tstring_replace(std::string& text, const std::string& pattern, const std::string& replacement) {
    const size_t at = text.find(pattern);
    return at != std::string::npos && replaceAt(text, at, pattern.size(), replacement);
}

bool tstring_rreplace(std::string& text, const std::string& pattern, const std::string& replacement) {
    const size_t at = text.rfind(pattern);
    return at != std::string::npos && replaceAt(text, at, pattern.size(), replacement);
}

bool tstring_replace_head(std::string& text, const std::string& pattern, const std::string& replacement) {
    return text.compare(0, pattern.size(), pattern) == 0 && replaceAt(text, 0, pattern.size(), replacement);
}

bool tstring_replace_tail(std::string& text, const std::string& pattern, const std::string& replacement) {
    if (pattern.size() > text.size()) {
        return false;
    }
    const size_t at = text.size() - pattern.size();
    return text.compare(at, pattern.size(), pattern) == 0 && replaceAt(text, at, pattern.size(), replacement);
}

size_t tstring_replace_all(std::string& text, const std::string& pattern, const std::string& replacement) {
    if (pattern.empty()) {
        return 0;
    }
    size_t count = 0;
    size_t at = text.find(pattern);
    while (at != std::string::npos) {
        replaceAt(text, at, pattern.size(), replacement);
        ++count;
        at = text.find(pattern, at + replacement.size());
    }
    return count;
}

size_t string_replace_all(std::string& text, const std::string& pattern, const std::string& replacement) {
    return tstring_replace_all(text, pattern, replacement);
}

void tsclear(std::string& text) {
    if (!text.empty()) {
        OPENSSL_cleanse(text.data(), text.size());
    }
}

void _sclear(std::string& text) { tsclear(text); }

void _getline(FILE* stream, std::string& out, bool& read, bool& eofOrError, char* buffer, int bufferSize) {
    if (stream == nullptr || buffer == nullptr) {
        throw LuzoNullPointerException(CLAZZ, __LINE__);
    }
    // One byte is the terminator; with no room beside it no read could ever make progress.
    if (bufferSize < 2) {
        throw LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    const size_t size = static_cast<size_t>(bufferSize);
    for (;;) {
        memset(buffer, 0, size);
        if (luzo::_std::_fgets(buffer, bufferSize, stream) == nullptr) {
            eofOrError = true;
            return;
        }
        read = true;
        // The buffer was zeroed, so a line break is found even behind an embedded zero byte.
        const bool lineEnds = memchr(buffer, '\n', size - 1) != nullptr || memchr(buffer, '\r', size - 1) != nullptr;
        try {
            out.append(buffer, strcspn(buffer, "\r\n"));
        } catch (const std::bad_alloc& e) {
            throw LuzoStdException(CLAZZ, __LINE__, e);
        }
        if (lineEnds) {
            return;
        }
    }
}

void _getline_str_is(std::istream& stream, std::string& out, bool& read, bool& eofOrError, char* buffer,
                     int bufferSize) {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "getline_str_is ...");
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "getline_str_is found=%d, eof=%d, fail=%d, bad=%d", stream.good() ? 1 : 0,
                   stream.eof() ? 1 : 0, stream.fail() ? 1 : 0, stream.bad() ? 1 : 0);
    if (buffer == nullptr) {
        throw LuzoNullPointerException(CLAZZ, __LINE__);
    }
    // As in _getline, a buffer of one byte holds nothing but the terminator.
    if (bufferSize < 2) {
        throw LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    const size_t size = static_cast<size_t>(bufferSize);
    bool lineFound = false;
    bool eof = false;
    bool failSeen = false;
    for (;;) {
        memset(buffer, 0, size);
        std::streamsize extracted = 0;
        try {
            stream.getline(buffer, bufferSize, stream.widen('\n'));
            extracted = stream.gcount();
            eof = stream.eof();
            if (stream.fail() || stream.bad()) {
                stream.clear();
                failSeen = true;
            } else {
                lineFound = true;
            }
        } catch (const std::ios_base::failure&) {
            eofOrError = true;
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "getline_str_is skipped [ios_base_failure].");
            break;
        }
        if (extracted > 0) {
            read = true;
        }
        const size_t pieceLength = strlen(buffer);
        try {
            out.append(buffer, pieceLength);
        } catch (const std::bad_alloc& e) {
            throw LuzoStdException(CLAZZ, __LINE__, e);
        }
        // Lengths only: the line may hold a secret.
        _LUZOVLogDebug(CLAZZ, 0, __LINE__, "getline_str_is read_str lb_found=%d, len=%zu", lineFound ? 1 : 0,
                       pieceLength);
        // A stream that yields nothing without reaching its end is broken: stop rather than spin.
        if (extracted == 0 && !lineFound && !eof) {
            eofOrError = true;
            break;
        }
        if (lineFound || eof) {
            break;
        }
    }
    if (eof) {
        eofOrError = true;
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__,
                  "getline_str_is done (len=%zu, read=%d, eofOrError=%d, lb_found=%d, eof=%d, fail=%d).", out.size(),
                  read ? 1 : 0, eofOrError ? 1 : 0, lineFound ? 1 : 0, eof ? 1 : 0, failSeen ? 1 : 0);
}

}  // namespace luzo::_rt

namespace luzo::_std {

int tstat(const char* path, struct stat* status) { return ::stat(path, status); }
int tlstat(const char* path, struct stat* status) { return ::lstat(path, status); }
int tremove(const char* path) { return ::remove(path); }
char* tgetcwd(char* buffer, size_t size) { return ::getcwd(buffer, size); }
FILE* tfopen(const char* path, const char* mode) { return Luzo_umask_fopen(path, mode); }
char* _fgets(char* buffer, int size, FILE* stream) { return ::fgets(buffer, size, stream); }

}  // namespace luzo::_std
