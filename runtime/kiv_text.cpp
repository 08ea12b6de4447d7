#include "runtime/kiv_text.h"

#include <cerrno>
#include <cstring>

#include "foundation/rt/text.h"

namespace _kiv::_std {

int tstat(const char* path, struct stat* st) { return ::luzo::_std::tstat(path, st); }
int tremove(const char* path) { return ::luzo::_std::tremove(path); }
char* tgetcwd(char* buf, size_t size) { return ::luzo::_std::tgetcwd(buf, size); }
FILE* tfopen(const char* path, const char* mode) { return ::luzo::_std::tfopen(path, mode); }
char* _fgets(char* buf, int size, FILE* f) { return ::luzo::_std::_fgets(buf, size, f); }

}  // namespace _kiv::_std

namespace _kiv::_rt {

namespace lr = ::luzo::_rt;

std::string to_tstring(int value) { return lr::to_tstring(value); }
std::string to_tstring(long value) { return lr::to_tstring(value); }
std::string to_tstring(long long value) { return lr::to_tstring(value); }
std::string to_tstring(unsigned int value) { return lr::to_tstring(value); }
std::string to_tstring(unsigned long value) { return lr::to_tstring(value); }
std::string to_tstring(unsigned long long value) { return lr::to_tstring(value); }
std::string to_tstring(float value) { return lr::to_tstring(value); }
std::string to_tstring(double value) { return lr::to_tstring(value); }
std::string to_tstring(long double value) { return lr::to_tstring(value); }
std::string to_tstring(const char* text) { return lr::to_tstring(text); }
std::string to_tstring(const char* text, size_t length) { return lr::to_tstring(text, length); }
std::string to_tstring(const wchar_t* text) { return lr::to_tstring(text); }
std::string to_tstring(const wchar_t* text, size_t length) { return lr::to_tstring(text, length); }
std::wstring to_wstring(const std::string& text) { return lr::to_wstring(text); }
std::string to_string(const std::string& text) { return lr::to_string(text); }
std::string to_hex_tstring(const unsigned char* p, size_t n) { return lr::to_hex_tstring(p, n); }

int ttoi(const char* text) { return lr::ttoi(text); }
long long ttoll(const char* text) { return lr::ttoll(text); }
unsigned long long tcstoull(const char* text, char** end, int base) { return lr::tcstoull(text, end, base); }
unsigned txtoi(const char* text) { return lr::txtoi(text); }

size_t tcslen(const char* text) { return lr::tcslen(text); }
size_t _strlen(const char* text) { return lr::_strlen(text); }
int tcscmp(const char* a, const char* b) { return lr::tcscmp(a, b); }
int _strcmp(const char* a, const char* b) { return lr::_strcmp(a, b); }
int tcsncmp(const char* a, const char* b, size_t n) { return lr::tcsncmp(a, b, n); }
int _strncmp(const char* a, const char* b, size_t n) { return lr::_strncmp(a, b, n); }
int tcscasecmp(const char* a, const char* b) { return lr::tcscasecmp(a, b); }
int _strcasecmp(const char* a, const char* b) { return lr::_strcasecmp(a, b); }
int tcsncasecmp(const char* a, const char* b, size_t n) { return lr::tcsncasecmp(a, b, n); }
int _strncasecmp(const char* a, const char* b, size_t n) { return lr::_strncasecmp(a, b, n); }
const char* tcsstr(const char* text, const char* pattern) { return lr::tcsstr(text, pattern); }
char* tcsstr(char* text, const char* pattern) { return lr::tcsstr(text, pattern); }
const char* _strstr(const char* text, const char* pattern) { return lr::_strstr(text, pattern); }
char* _strstr(char* text, const char* pattern) { return lr::_strstr(text, pattern); }
const char* tstrcasestr(const char* text, const char* pattern) { return lr::tstrcasestr(text, pattern); }
char* tstrcasestr(char* text, const char* pattern) { return lr::tstrcasestr(text, pattern); }
const char* tcschr(const char* text, char c) { return lr::tcschr(text, c); }
char* tcschr(char* text, char c) { return lr::tcschr(text, c); }

namespace {

// The foundation cuts an oversized text and may fill the buffer without a terminator; callers
// here rely on all-or-nothing copies that always end within the buffer.
int _settleCopy(int result, char* dst, size_t dstSize) {
    if (dst == nullptr || dstSize == 0) {
        return result != 0 ? result : ERANGE;
    }
    if (result == 0 && memchr(dst, '\0', dstSize) == nullptr) {
        result = ERANGE;
    }
    if (result != 0) {
        dst[0] = '\0';
    }
    return result;
}

}  // namespace

int tcscpy_s(char* dst, size_t dstSize, const char* src) {
    return _settleCopy(lr::tcscpy_s(dst, dstSize, src), dst, dstSize);
}
int tcsncpy_s(char* dst, size_t dstSize, const char* src, size_t n) {
    return _settleCopy(lr::tcsncpy_s(dst, dstSize, src, n), dst, dstSize);
}
int _strncpy_s(char* dst, size_t dstSize, const char* src, size_t n) {
    return _settleCopy(lr::_strncpy_s(dst, dstSize, src, n), dst, dstSize);
}

char* tcstok_s(char* s, const char* delimiters, char** state) { return lr::tcstok_s(s, delimiters, state); }
char* _strtok_s(char* s, const char* delimiters, char** state) { return lr::_strtok_s(s, delimiters, state); }
char* tcstok_ex(char* s, const char* delimiters, char** cursor, bool* emptyToken) {
    return lr::tcstok_ex(s, delimiters, cursor, emptyToken);
}
char* _strtok_ex(char* s, const char* delimiters, char** cursor, bool* emptyToken) {
    return lr::_strtok_ex(s, delimiters, cursor, emptyToken);
}
char* tcstok_e(char* s, const char* delimiters, char** cursor) { return lr::tcstok_e(s, delimiters, cursor); }
char* _strtok_e(char* s, const char* delimiters, char** cursor) { return lr::_strtok_e(s, delimiters, cursor); }

char* ttrim_line_breaks(char* s, bool* found) { return lr::ttrim_line_breaks(s, found); }
char* _trim_line_breaks(char* s, bool* found) { return lr::_trim_line_breaks(s, found); }
std::string tstring_trim_line_breaks(const std::string& text) { return lr::tstring_trim_line_breaks(text); }
char* _trim_trailing_chars(char* s, size_t size, char c, bool* found) {
    return lr::_trim_trailing_chars(s, size, c, found);
}
char* ttrim_white_spaces(char* s, size_t size) { return lr::ttrim_white_spaces(s, size); }
char* _trim_white_spaces(char* s, size_t size) { return lr::_trim_white_spaces(s, size); }
std::string tstring_trim_white_spaces(const std::string& text) { return lr::tstring_trim_white_spaces(text); }
char* treplace_path_separators(char* s, size_t size, char separator) {
    return lr::treplace_path_separators(s, size, separator);
}
std::string tcut_curdir_description(const std::string& path) {
    return std::string(lr::tcut_curdir_description(path.c_str()));
}
int tcspadhead(char* s, size_t size, size_t width, char fill) { return lr::tcspadhead(s, size, width, fill); }
int tcspadtail(char* s, size_t size, size_t width, char fill) { return lr::tcspadtail(s, size, width, fill); }
std::string& tstring_pad_tail(std::string& s, size_t count, char c) { return lr::tstring_pad_tail(s, count, c); }
bool tstring_replace(std::string& s, const std::string& from, const std::string& to) {
    return lr::tstring_replace(s, from, to);
}
bool tstring_rreplace(std::string& s, const std::string& from, const std::string& to) {
    return lr::tstring_rreplace(s, from, to);
}
bool tstring_replace_head(std::string& s, const std::string& from, const std::string& to) {
    return lr::tstring_replace_head(s, from, to);
}
bool tstring_replace_tail(std::string& s, const std::string& from, const std::string& to) {
    return lr::tstring_replace_tail(s, from, to);
}
size_t tstring_replace_all(std::string& s, const std::string& from, const std::string& to) {
    return lr::tstring_replace_all(s, from, to);
}
size_t string_replace_all(std::string& s, const std::string& from, const std::string& to) {
    return lr::string_replace_all(s, from, to);
}
void tsclear(std::string& s) { lr::tsclear(s); }
void _sclear(std::string& s) { lr::_sclear(s); }

void _getline(FILE* f, std::string& line, bool& read, bool& endOrError, char* buf, int bufSize) {
    lr::_getline(f, line, read, endOrError, buf, bufSize);
}
void _getline_str_is(std::istringstream& in, std::string& line, bool& read, bool& endOrError, char* buf,
                     int bufSize) {
    lr::_getline_str_is(in, line, read, endOrError, buf, bufSize);
}

}  // namespace _kiv::_rt
