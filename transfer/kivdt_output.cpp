/*
 * Builds the lines of the output record file and reads them back. The parser fetches one line at a
 * time and hands it to the header or record factory, which returns null for a line of another
 * kind, so that the parser moves on to the next. The finder draws records from a parser in file
 * order and keeps the ones it passes for later lookups. Headers and records are read from one
 * shared file position: a line that one search passes over is gone for the other until reset()
 * opens the file again.
 */
#include "transfer/kivdt_output.h"

#include <strings.h>

#include <cstring>
#include <new>
#include <vector>

#include "driver/kivd_utility.h"
#include "foundation/io/io_exceptions.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "transfer/kivdt_name_case.h"

namespace _kiv::driver::transfer {

namespace lr = ::luzo::_rt;

namespace {

// Splits at spaces only, and a run of them counts as one separator: "a  b " gives "a" and "b". A
// tab stays inside its token.
std::vector<std::string> tokens(const std::string& line) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ') {
            ++i;
        }
        const size_t start = i;
        while (i < line.size() && line[i] != ' ') {
            ++i;
        }
        // Nothing is left here when the line ended in spaces; without this test an empty last
        // token would upset the field count of a record.
        if (i > start) {
            out.push_back(line.substr(start, i - start));
        }
    }
    return out;
}

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// One to eight hexadecimal digits and nothing else, as the writers put them; false for any other
// token, so a damaged field never reads as a number.
bool hex8(const std::string& text, uint32_t& value) {
    // Eight digits fill 32 bits exactly, so the shifts below never push a digit out.
    if (text.empty() || text.size() > 8) {
        return false;
    }
    value = 0;
    for (const char c : text) {
        if (!isHexDigit(c)) {
            return false;
        }
        // In ASCII the digits sort below the letters, and setting bit 0x20 lowers a letter: "B"
        // becomes "b", then 1 + 10 = 11.
        const int digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
        value = (value << 4) | static_cast<uint32_t>(digit);
    }
    return true;
}

// The whole token, without regard to case: "OK" followed by a NUL and more is not "OK".
bool isWord(const std::string& token, const char* word) {
    return token.size() == std::strlen(word) && strncasecmp(token.data(), word, token.size()) == 0;
}

// The two letters of an operation code.
bool isCode(const std::string& token) {
    const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    return token.size() == 2 && letter(token[0]) && letter(token[1]);
}

// No writer puts a control byte into a line: paths are written with "?" in their place.
bool hasControl(const std::string& line) {
    for (const char c : line) {
        // Where plain char is signed, a UTF-8 byte such as 0xC3 would be negative and pass for a
        // control byte below 0x20.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            return true;
        }
    }
    return false;
}

// A decimal index after the three letters "SRC"; false for any other form.
bool sourceIndexOf(const std::string& token, uint32_t& index) {
    // Thirteen characters are the three letters and ten digits, the length of the largest 32-bit
    // number. The value thus stays far inside 64 bits until the range check: "SRC4294967295"
    // passes it, "SRC4294967296" does not.
    if (token.size() < 4 || token.size() > 13 || strncasecmp(token.data(), "SRC", 3) != 0) {
        return false;
    }
    unsigned long long value = 0;
    for (size_t i = 3; i < token.size(); ++i) {
        if (token[i] < '0' || token[i] > '9') {
            return false;
        }
        value = value * 10 + static_cast<unsigned long long>(token[i] - '0');
    }
    if (value > 0xFFFFFFFFULL) {
        return false;
    }
    index = static_cast<uint32_t>(value);
    return true;
}

// The position of the first token after an optional date and time.
bool firstField(const std::vector<std::string>& t, size_t& at) {
    if (t.empty()) {
        return false;
    }
    // A slash in the first token marks it as a date. "2024/01/02 03:04:05 OK ..." gives position
    // 2, while "OK ..." gives 0.
    if (t[0].find('/') == std::string::npos) {
        at = 0;
        return true;
    }
    // At least three tokens are required so that position 2 exists for the callers, which index it
    // unchecked.
    if (t.size() < 3 || t[1].find(':') == std::string::npos) {
        return false;
    }
    at = 2;
    return true;
}

// The text after the token at index `at` of the line and the one space the writers put after it:
// a header's value is all the rest of its line, spaces and all, as its writer wrote it.
std::string restAfterToken(const std::string& line, size_t at) {
    // Walks the line by the same rule as tokens(), so that `at` means the same token in both. For
    // "DST  leading" and token 0 it stops behind "DST", drops one space and returns " leading".
    size_t i = 0;
    for (size_t token = 0;; ++token) {
        while (i < line.size() && line[i] == ' ') {
            ++i;
        }
        while (i < line.size() && line[i] != ' ') {
            ++i;
        }
        if (token == at) {
            break;
        }
    }
    return i < line.size() ? line.substr(i + 1) : std::string();
}

std::string sourceField(uint32_t numberOfSources, uint32_t sourceIndex) {
    // The field brings its own trailing space, so the callers can join it in without a test when
    // it is empty.
    return numberOfSources > 1 ? "SRC" + std::to_string(sourceIndex) + " " : std::string();
}

std::string hex(unsigned long long value, int width) {
    // Room for the 16 digits of a 64-bit value and the NUL. The width is a minimum filled up with
    // zeros: 26 at width 8 gives "0000001A".
    char text[24];
    std::snprintf(text, sizeof(text), "%0*llX", width, value);
    return text;
}

}  // namespace

std::string KivdtOutputLines::pathField(const std::string& path) { return ::_kiv::driver::KivdUtility::printable(path); }

std::string KivdtOutputLines::record(const std::string& result, uint16_t reason, const std::string& code,
                                     uint32_t sequence, uint32_t numberOfSources, uint32_t sourceIndex,
                                     const std::string& path) {
    // For example, "NG", 0xA001, "FT", sequence 2, two sources, index 1 and "dir/b" give "NG A001
    // FT 00000002 SRC1 dir/b".
    return result + " " + hex(reason, 4) + " " + code + " " + hex(sequence, 8) + " " +
           sourceField(numberOfSources, sourceIndex) + pathField(path);
}

std::string KivdtOutputLines::pending(const std::string& result, const std::string& code, uint32_t sequence,
                                      uint32_t numberOfSources, uint32_t sourceIndex, const std::string& path) {
    // The dashes hold the place of the reason, so the fields after it keep their positions; the
    // record reader accepts them only after SW or ST.
    return result + " ---- " + code + " " + hex(sequence, 8) + " " + sourceField(numberOfSources, sourceIndex) +
           pathField(path);
}

std::string KivdtOutputLines::omitted(const std::string& code, unsigned long long count) {
    // Must not read back as a record. With one source it has six tokens where five are due; with
    // several the count fits, but "FILES" stands where the source field belongs and is refused.
    return "SW ---- " + code + " " + std::to_string(count) + " FILES OMITTED";
}

const std::string KivdtOutputHeader::SRC_ = "SRC";
const std::string KivdtOutputHeader::DST_ = "DST";
const std::string KivdtOutputHeader::TRANSFER_ = "TRANSFER";

KivdtOutputHeader::KivdtOutputHeader(int32_t type, uint32_t index, const std::string& value,
                                     const std::string& description)
    : type_(type),
      typeString_(type == 1 ? SRC_ : type == 2 ? DST_ : TRANSFER_),
      index_(index),
      value_(value),
      description_(description) {}

KivdtOutputHeader* KivdtOutputHeader::createInstance(int32_t type, uint32_t index, const std::string& value) {
    if (type < 1 || type > 3) {
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    // The index is kept for a source only; the other types report 0 whatever the caller passed.
    return new KivdtOutputHeader(type, type == 1 ? index : 0, value, std::string());
}

KivdtOutputHeader* KivdtOutputHeader::createInstance(const std::string& line, uint32_t numberOfSources) {
    // The prefix tests below work on C strings and would stop at a NUL, so a line holding one is
    // turned away first.
    if (line.find('\0') != std::string::npos) {
        return nullptr;
    }
    const std::vector<std::string> t = tokens(line);
    size_t at = 0;
    if (!firstField(t, at)) {
        return nullptr;
    }
    const std::string& keyword = t[at];
    int32_t type = 0;
    uint32_t index = 0;
    // Whole words are tried before prefixes; the other way round, "TRANSFER" itself would be taken
    // for a source.
    if (isWord(keyword, "DST")) {
        type = 2;
    } else if (isWord(keyword, "TRANSFER")) {
        type = 3;
    } else if (strncasecmp(keyword.c_str(), "TRANSFER", 8) == 0) {
        type = 1;  // any other word beginning "TRANSFER" counts as a source keyword
    } else if (strncasecmp(keyword.c_str(), "SRC", 3) == 0) {
        type = 1;
    } else {
        return nullptr;
    }
    if (type == 1) {
        // With one source the keyword carries no number and the index stays 0. With two or more
        // the number is required, so a bare "SRC" raises.
        if (numberOfSources < 2) {
            if (keyword.size() != 3) {
                throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__);
            }
        } else if (!sourceIndexOf(keyword, index)) {
            throw lr::LuzoStdException(CLAZZ, __LINE__, std::string("Unexpected source header."));
        }
    }
    // Tokens are counted rather than characters, so a keyword followed by nothing but spaces also
    // has no value.
    if (at + 1 >= t.size()) {
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    // The whole rest of the line: an operand holding a space is one value, not its first word.
    return new KivdtOutputHeader(type, index, restAfterToken(line, at), line);
}

KivdtOutputRecord* KivdtOutputRecord::createInstance(const std::string& result, uint16_t reason,
                                                     const std::string& operationType, uint32_t sequence,
                                                     uint32_t sourceIndex, const std::string& path) {
    // Takes the fields as given, without checks; the overload that reads a line does its checking
    // before it calls this one.
    KivdtOutputRecord* record = new KivdtOutputRecord();
    record->result_ = result;
    record->reason_ = reason;
    record->operationType_ = operationType;
    record->sequence_ = sequence;
    record->sourceIndex_ = sourceIndex;
    record->path_ = path;
    return record;
}

bool KivdtOutputRecord::hasResult(const char* word) const { return isWord(result_, word); }

KivdtOutputRecord* KivdtOutputRecord::createInstance(const std::string& line, uint32_t numberOfSources) {
    // Every field is compared whole: a line holding what no writer writes is no record.
    if (hasControl(line)) {
        return nullptr;
    }
    const std::vector<std::string> t = tokens(line);
    size_t at = 0;
    if (!firstField(t, at)) {
        return nullptr;
    }
    const std::string& result = t[at];
    // The result word decides the form of the next field: a hexadecimal reason after OK or NG,
    // dashes after SW or ST.
    const bool done = isWord(result, "OK") || isWord(result, "NG");
    const bool pending = isWord(result, "SW") || isWord(result, "ST");
    if (!done && !pending) {
        return nullptr;
    }
    const size_t fields = 4 + (numberOfSources > 1 ? 1 : 0);  // reason, code, sequence[, source], path
    // The count must match exactly, which also makes every index into t below valid. A path
    // holding a space adds a token, so such a line is no record.
    if (t.size() != at + 1 + fields) {
        return nullptr;
    }
    size_t i = at + 1;
    uint16_t reason = 0;
    if (done) {
        uint32_t value = 0;
        if (!hex8(t[i], value)) {
            return nullptr;
        }
        reason = static_cast<uint16_t>(value & 0xFFFF);
    } else if (t[i] != "----") {
        return nullptr;
    }
    ++i;
    const std::string& code = t[i++];
    if (!isCode(code)) {
        return nullptr;
    }
    uint32_t sequence = 0;
    if (!hex8(t[i++], sequence)) {
        return nullptr;
    }
    uint32_t sourceIndex = 0;
    if (numberOfSources > 1) {
        if (!sourceIndexOf(t[i], sourceIndex)) {
            return nullptr;
        }
        // Indexes start at 0, so the highest one allowed is numberOfSources - 1. A line refused
        // here is well formed otherwise, which is why this refusal is logged and the others are
        // silent.
        if (sourceIndex >= numberOfSources) {
            _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unexpected source index was found (numberOfSources=%u, index=%u).",
                         numberOfSources, sourceIndex);
            return nullptr;
        }
        ++i;
    }
    // Result and code keep the case they were written in; comparisons go through isWord(), which
    // disregards it.
    return createInstance(result, reason, code, sequence, sourceIndex, t[i]);
}

KivdtOutputParser::KivdtOutputParser(const std::string& path, uint32_t numberOfSources)
    : path_(path), numberOfSources_(numberOfSources) {}

// Does not touch the file: a path that cannot be opened shows only in reset(). Lack of memory is
// passed on as the library's own exception type.
KivdtOutputParser* KivdtOutputParser::createInstance(const std::string& path, uint32_t numberOfSources) {
    try {
        return new KivdtOutputParser(path, numberOfSources);
    } catch (const std::bad_alloc& e) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

KivdtOutputParser::~KivdtOutputParser() {
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
}

// May be called again at any time to start over from the first line. If opening fails, file_ stays
// null and later reads raise LuzoIllegalStateException.
void KivdtOutputParser::reset() {
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
    // The "e" sets close-on-exec, so a program started by this process does not inherit the
    // descriptor.
    file_ = std::fopen(path_.c_str(), "re");
    if (file_ == nullptr) {
        throw ::luzo::io::LuzoFileNotFoundException(CLAZZ, __LINE__, "Opening a file to read the application output.");
    }
}

// Returns false only when no byte was left. An empty line is true with empty text, and a last line
// without a line feed still counts.
bool KivdtOutputParser::_nextLine(std::string& line) {
    if (file_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    // Read byte by byte rather than as a C string: a NUL inside a line stays in it, so the line
    // cannot pass for the part before it.
    line.clear();
    bool any = false;
    bool overlong = false;
    // An int, since EOF has to differ from every byte value, 0xFF included.
    int c;
    while ((c = std::getc(file_)) != EOF) {
        any = true;
        if (c == '\n') {
            break;
        }
        // Bytes past the limit are still read, only not stored, so that the next call begins at a
        // true line start.
        if (line.size() < LINE_LIMIT_) {
            line.push_back(static_cast<char>(c));
        } else {
            overlong = true;
        }
    }
    if (!any) {
        return false;
    }
    if (overlong) {
        // An empty line has no tokens, so both factories return null for it and the search goes
        // on.
        line.clear();
    } else if (const size_t cut = line.find('\r'); cut != std::string::npos) {
        // Removes the carriage return of a CR LF ending, for which hasControl() would otherwise
        // refuse every record line.
        line.erase(cut);
    }
    return true;
}

// An exception for a malformed source header passes through to the caller; the line that raised it
// has been consumed by then.
KivdtOutputHeader* KivdtOutputParser::createNextHeader() {
    std::string line;
    while (_nextLine(line)) {
        if (KivdtOutputHeader* header = KivdtOutputHeader::createInstance(line, numberOfSources_)) {
            return header;
        }
    }
    return nullptr;
}

KivdtOutputRecord* KivdtOutputParser::createNextRecord() {
    std::string line;
    while (_nextLine(line)) {
        if (KivdtOutputRecord* record = KivdtOutputRecord::createInstance(line, numberOfSources_)) {
            return record;
        }
    }
    return nullptr;
}

KivdtOutputRecordFinder::KivdtOutputRecordFinder(KivdTransferOutputParser* parser) : parser_(parser) {
    // Starts at the first line whatever was read before, headers for instance. Finders on one
    // parser share its position, so making a new one moves the others too.
    parser_->reset();
}

KivdtOutputRecordFinder* KivdtOutputRecordFinder::createInstance(KivdTransferOutputParser* parser) {
    if (parser == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    return new KivdtOutputRecordFinder(parser);
}

// Hands each record out once, from the cache or straight from the file, and then forgets it. The
// file is read on from where the previous call stopped, so a search without a match runs to the
// end and caches what it passes.
KivdtOutputRecord* KivdtOutputRecordFinder::find(const std::string& path, uint32_t sourceIndex) {
    if (parser_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    // The key must be folded as it was when the record was stored, so setIgnoreCase() belongs
    // before the first find().
    auto cached = cache_.find({kivdtNameKey(path, ignoreCase_), sourceIndex});
    if (cached != cache_.end()) {
        if (!cached->second) {
            throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
        }
        // Ownership is taken out before the entry is erased; erasing first would destroy the
        // record.
        KivdtOutputRecord* found = cached->second.release();
        cache_.erase(cached);
        return found;
    }
    for (;;) {
        std::unique_ptr<KivdtOutputRecord> record(parser_->createNextRecord());
        if (!record) {
            return nullptr;
        }
        // Records with other codes are dropped here and never take up room in the cache.
        if (!isWord(record->getOperationType(), "FT")) {
            continue;
        }
        // Exact comparison unless the volume ignores case: on a case-sensitive one "dir/B" and "dir/b" are two files.
        if (kivdtSameName(record->getPath(), path, ignoreCase_) && record->getSourceIndex() == sourceIndex) {
            return record.release();
        }
        // Built while the record is still held, since emplace() below moves it away.
        std::pair<std::string, uint32_t> key(kivdtNameKey(record->getPath(), ignoreCase_), record->getSourceIndex());
        // The first record passed for a path and source is kept; later ones with the same key are
        // dropped.
        if (cache_.count(key) != 0) {
            continue;
        }
        // Bounds the memory used. Null from here means that the search gave up at the limit, not
        // that the file holds no such record.
        if (cache_.size() >= MAX_CACHED_RECORDS_) {
            return nullptr;
        }
        cache_.emplace(std::move(key), std::move(record));
    }
}

}  // namespace _kiv::driver::transfer
