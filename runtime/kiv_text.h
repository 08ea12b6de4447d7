/*
 * Declares the runtime's helpers for narrow-character text, along with a few file calls. The text
 * helpers convert numbers and wide text, compare, search, copy, tokenize, trim, pad and replace,
 * working on a caller's buffer or on a std::string. The tokenizers keep their place in a cursor
 * that the caller owns, so a scan begins with the text and goes on with a null first argument.
 */
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdio>
#include <sstream>
#include <string>

// The engine's names for the foundation's text and file-call helpers; each forwards to the
// foundation function of the same name.
namespace _kiv::_std {

// Returns 0 on success, and st may be read only then.
int tstat(const char* path, struct stat* st);
int tremove(const char* path);
char* tgetcwd(char* buf, size_t size);
// A file it creates gets the process's saved umask applied.
FILE* tfopen(const char* path, const char* mode);
char* _fgets(char* buf, int size, FILE* f);

}  // namespace _kiv::_std

namespace _kiv::_rt {

// A char, bool or short has no overload of its own and promotes to int, so to_tstring('a') picks
// this one and not a text overload.
std::string to_tstring(int value);
std::string to_tstring(long value);
std::string to_tstring(long long value);
std::string to_tstring(unsigned int value);
std::string to_tstring(unsigned long value);
std::string to_tstring(unsigned long long value);
std::string to_tstring(float value);
std::string to_tstring(double value);
std::string to_tstring(long double value);
std::string to_tstring(const char* text);
std::string to_tstring(const char* text, size_t length);
std::string to_tstring(const wchar_t* text);
std::string to_tstring(const wchar_t* text, size_t length);
std::wstring to_wstring(const std::string& text);
std::string to_string(const std::string& text);
std::string to_hex_tstring(const unsigned char* p, size_t n);

int ttoi(const char* text);
long long ttoll(const char* text);
unsigned long long tcstoull(const char* text, char** end, int base);
// Reads hexadecimal digits, leading zeros included: "0000001F" gives 31.
unsigned txtoi(const char* text);

size_t tcslen(const char* text);
size_t _strlen(const char* text);
int tcscmp(const char* a, const char* b);
int _strcmp(const char* a, const char* b);
int tcsncmp(const char* a, const char* b, size_t n);
int _strncmp(const char* a, const char* b, size_t n);
// Returns 0 for texts that differ only in letter case, such as "X.509" and "x.509".
int tcscasecmp(const char* a, const char* b);
int _strcasecmp(const char* a, const char* b);
int tcsncasecmp(const char* a, const char* b, size_t n);
int _strncasecmp(const char* a, const char* b, size_t n);
// Search functions come as two overloads so that the result is as writable as the text searched.
const char* tcsstr(const char* text, const char* pattern);
char* tcsstr(char* text, const char* pattern);
const char* _strstr(const char* text, const char* pattern);
char* _strstr(char* text, const char* pattern);
const char* tstrcasestr(const char* text, const char* pattern);
char* tstrcasestr(char* text, const char* pattern);
const char* tcschr(const char* text, char c);
char* tcschr(char* text, char c);

// Bounded copies: 0 on success with a terminated copy within dstSize bytes; otherwise
// non-zero and at most an empty string in dst (22 for a null dst).
int tcscpy_s(char* dst, size_t dstSize, const char* src);
// n limits the characters taken, not the room: "abcdef" into 8 bytes gives "abc" for n 3 and the
// whole text for n 10. The terminator needs a byte of its own, so "abcd" with n 4 into 4 bytes
// fails and leaves an empty string, not a shortened one.
int tcsncpy_s(char* dst, size_t dstSize, const char* src, size_t n);
int _strncpy_s(char* dst, size_t dstSize, const char* src, size_t n);

char* tcstok_s(char* s, const char* delimiters, char** state);
char* _strtok_s(char* s, const char* delimiters, char** state);
// Keeps empty tokens: "a,,b" split at "," gives "a", then "" with *emptyToken true, then "b".
char* tcstok_ex(char* s, const char* delimiters, char** cursor, bool* emptyToken);
char* _strtok_ex(char* s, const char* delimiters, char** cursor, bool* emptyToken);
// Continues from the same cursor as tcstok_ex, so one scan may mix the two; returns null once the
// text is used up.
char* tcstok_e(char* s, const char* delimiters, char** cursor);
char* _strtok_e(char* s, const char* delimiters, char** cursor);

char* ttrim_line_breaks(char* s, bool* found);
char* _trim_line_breaks(char* s, bool* found);
std::string tstring_trim_line_breaks(const std::string& text);
char* _trim_trailing_chars(char* s, size_t size, char c, bool* found);
char* ttrim_white_spaces(char* s, size_t size);
char* _trim_white_spaces(char* s, size_t size);
std::string tstring_trim_white_spaces(const std::string& text);
char* treplace_path_separators(char* s, size_t size, char separator);
// Drops a leading "./", so "./a" becomes "a"; "./" alone stays as it is, since nothing would be
// left of it.
std::string tcut_curdir_description(const std::string& path);
int tcspadhead(char* s, size_t size, size_t width, char fill);
int tcspadtail(char* s, size_t size, size_t width, char fill);
std::string& tstring_pad_tail(std::string& s, size_t count, char c);
bool tstring_replace(std::string& s, const std::string& from, const std::string& to);
bool tstring_rreplace(std::string& s, const std::string& from, const std::string& to);
// Replaces from only where s starts with it: "abcabc" with "abc" to "x" becomes "xabc". True when
// it replaced.
bool tstring_replace_head(std::string& s, const std::string& from, const std::string& to);
// The same at the end of s: "abcabc" becomes "abcx".
bool tstring_replace_tail(std::string& s, const std::string& from, const std::string& to);
// Returns the number of replacements, 2 for "abc" in "abcabc".
size_t tstring_replace_all(std::string& s, const std::string& from, const std::string& to);
size_t string_replace_all(std::string& s, const std::string& from, const std::string& to);
// Overwrites the characters with zero bytes and keeps the length: "pass" becomes four zero bytes,
// so s is not empty() afterwards.
void tsclear(std::string& s);
void _sclear(std::string& s);

void _getline(FILE* f, std::string& line, bool& read, bool& endOrError, char* buf, int bufSize);
void _getline_str_is(std::istringstream& in, std::string& line, bool& read, bool& endOrError, char* buf,
                     int bufSize);

}  // namespace _kiv::_rt
