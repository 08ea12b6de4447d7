#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <istream>
#include <string>

// Byte-text functions used in place of the C library's string calls. Most come in a
// t-spelling and an _-spelling that behave identically.
namespace luzo::_rt {

size_t tcslen(const char* text);
size_t _strlen(const char* text);
int tcscmp(const char* a, const char* b);
int _strcmp(const char* a, const char* b);
int tcsncmp(const char* a, const char* b, size_t count);
int _strncmp(const char* a, const char* b, size_t count);
int tcscasecmp(const char* a, const char* b);
int _strcasecmp(const char* a, const char* b);
int tcsncasecmp(const char* a, const char* b, size_t count);
int _strncasecmp(const char* a, const char* b, size_t count);

const char* tcschr(const char* text, int c);
char* tcschr(char* text, int c);
const char* tcsstr(const char* text, const char* pattern);
char* tcsstr(char* text, const char* pattern);
const char* _strstr(const char* text, const char* pattern);
char* _strstr(char* text, const char* pattern);
const char* tstrcasestr(const char* text, const char* pattern);
char* tstrcasestr(char* text, const char* pattern);

// strtok_r: runs of delimiters count as one, no empty tokens.
char* tcstok_s(char* text, const char* delimiters, char** cursor);
char* _strtok_s(char* text, const char* delimiters, char** cursor);
// Every delimiter ends a token, so a delimiter right at the cursor gives an empty token
// (and sets *emptyFlag when given; the flag is never cleared).
char* tcstok_ex(char* text, const char* delimiters, char** cursor, bool* emptyFlag);
char* _strtok_ex(char* text, const char* delimiters, char** cursor, bool* emptyFlag);
char* tcstok_e(char* text, const char* delimiters, char** cursor);
char* _strtok_e(char* text, const char* delimiters, char** cursor);

int32_t ttoi(const char* text);
int64_t ttoll(const char* text);
uint64_t tcstoull(const char* text, char** end, int base);
// One hexadecimal number of at most eight digits; 0 when none can be read.
uint32_t txtoi(const char* text);

std::string to_tstring(int value);
std::string to_tstring(unsigned int value);
std::string to_tstring(long value);
std::string to_tstring(unsigned long value);
std::string to_tstring(long long value);
std::string to_tstring(unsigned long long value);
std::string to_tstring(float value);
std::string to_tstring(double value);
std::string to_tstring(long double value);
std::string to_tstring(const char* text);
std::string to_tstring(const char* text, size_t count);
std::string to_string(const std::string& text);
// Wide texts (one code point per element) to and from the bytes of the host code page;
// empty when the code page is not known to the charset converter.
std::wstring to_wstring(const std::string& text);
std::string to_tstring(const wchar_t* text);
std::string to_tstring(const wchar_t* text, size_t count);
std::string to_hex_tstring(const void* bytes, size_t count);

// Bounded copies. Result 0, EINVAL for a null destination or source, ERANGE when the
// source did not fit and was cut.
//
// tcscpy_s copies at most size - 1 bytes and always terminates within size bytes.
int tcscpy_s(char* destination, size_t size, const char* source);
// strncpy with min(count, size) as the count; when that is below size the copy is also
// terminated. A copy of exactly size bytes fills the buffer without a terminator.
int tcsncpy_s(char* destination, size_t size, const char* source, size_t count);
int _strncpy_s(char* destination, size_t size, const char* source, size_t count);

// Cut at the first CR or LF; *found tells whether there was one.
char* ttrim_line_breaks(char* buffer, bool* found);
char* _trim_line_breaks(char* buffer, bool* found);
std::string tstring_trim_line_breaks(const std::string& text);

// In-place trimming of the first len bytes; the buffer must have room for a byte at
// position len. Only blanks and tabs are trimmed. Returns the first kept byte.
char* ttrim_white_spaces(char* buffer, size_t len);
char* _trim_white_spaces(char* buffer, size_t len);
std::string tstring_trim_white_spaces(const std::string& text);
// Ends the text at the first occurrence of c within len bytes.
char* _trim_trailing_chars(char* buffer, size_t len, char c, bool* cut);
// Every separator within len bytes becomes "/".
char* treplace_path_separators(char* buffer, size_t len, char separator);
// "./x" becomes "x"; "./" and anything else stay.
const char* tcut_curdir_description(const char* text);
char* tcut_curdir_description(char* text);

// Pad in place to width bytes; -1 for a null buffer or a width not below size.
int tcspadhead(char* buffer, size_t size, size_t width, char fill);
int tcspadtail(char* buffer, size_t size, size_t width, char fill);
std::string& tstring_pad_tail(std::string& text, size_t count, char fill);

bool tstring_replace(std::string& text, const std::string& pattern, const std::string& replacement);
bool tstring_rreplace(std::string& text, const std::string& pattern, const std::string& replacement);
bool tstring_replace_head(std::string& text, const std::string& pattern, const std::string& replacement);
bool tstring_replace_tail(std::string& text, const std::string& pattern, const std::string& replacement);
// Left to right, never searching an inserted replacement again; an empty pattern replaces nothing.
size_t tstring_replace_all(std::string& text, const std::string& pattern, const std::string& replacement);
size_t string_replace_all(std::string& text, const std::string& pattern, const std::string& replacement);

// Zeroes every byte and keeps the length; for strings that held a secret.
void tsclear(std::string& text);
void _sclear(std::string& text);

// Appends one line of the stream to out without its CR or LF, reading through the
// caller's buffer. The flags are only ever set: read when a piece was read, eofOrError
// when the stream ended or failed.
void _getline(FILE* stream, std::string& out, bool& read, bool& eofOrError, char* buffer, int bufferSize);
void _getline_str_is(std::istream& stream, std::string& out, bool& read, bool& eofOrError, char* buffer,
                     int bufferSize);

}  // namespace luzo::_rt

// File calls on text paths.
namespace luzo::_std {

int tstat(const char* path, struct stat* status);
int tlstat(const char* path, struct stat* status);
int tremove(const char* path);
char* tgetcwd(char* buffer, size_t size);
// fopen that also takes the library's extra file umask off the creation mode.
FILE* tfopen(const char* path, const char* mode);
char* _fgets(char* buffer, int size, FILE* stream);

}  // namespace luzo::_std
