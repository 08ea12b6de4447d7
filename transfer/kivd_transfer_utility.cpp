/*
 * Formats the out-format lines and progress lines of a transfer, and judges whether a symbolic
 * link's target stays under a root folder. An out-format string is expanded in one pass and goes
 * to the compatible logger as a single line. The progress functions first measure rate and elapsed
 * time, then fill four fixed-size fields, join them and print; a field that cannot be made drops
 * the line. Nothing is remembered between calls: the caller says which line is first or finished,
 * and gets back two flags that are set here but never cleared. One link check works on text alone,
 * the other also reads links on disk.
 */
#include "transfer/kivd_transfer_utility.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "foundation/cutil/luzo_tty.h"
#include "foundation/io/luzo_file_attributes.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "foundation/rt/luzo_date_time.h"
#include "runtime/kiv_text.h"
#include "runtime/log/kiv_cli_terminal_log.h"
#include "runtime/util/kivu_number_in_bytes_or_bits.h"
#include "transfer/kivd_transfer_rsync_compatible_log.h"

namespace _kiv::driver::transfer {

namespace {

using ::_kiv::util::KivuNumberInBytesOrBits;

constexpr const char* CLAZZ = KivdTransferUtility::CLAZZ;

// Every field of a progress line is built in a buffer of this size.
constexpr size_t FIELD_SIZE = 100;
// Seconds shown before an estimate is capped at "23:59:59".
constexpr long long MAX_SHOWN_SECONDS = 863999;
// Below this terminal width the system's own line has no name field.
constexpr int NAME_FIELD_MIN_WIDTH = 48;
// What the system's own line needs besides its name field.
constexpr int LINE_WITHOUT_NAME = 47;

// Starts zeroed, so a field that was never filled still reads as an empty string. The helpers
// assume FIELD_SIZE bytes behind the reference they are given.
struct Field {
    char text[FIELD_SIZE] = {};
};

// A negative value stands for "not known" and prints as nothing, whereas 0 prints as "0".
std::string decimalOrEmpty(long long value) { return value >= 0 ? std::to_string(value) : std::string(); }

// The cases must match the letters in isEscape. A letter added only there would vanish from the
// output through the default case; one added only here would never be reached and would stay in
// the text as typed.
std::string escapeValue(char escape, const std::string& operation, const std::string& user, const std::string& name,
                        const std::string& linkTarget, long long length, long long bytes, bool isDirectory,
                        bool isSymbolicLink, bool isDevice, bool isSpecial, unsigned short mode, unsigned int uid,
                        unsigned int gid, long modificationTime, const unsigned char* checksum,
                        size_t checksumLength, unsigned char* itemChanges) {
    switch (escape) {
        case 'b': return decimalOrEmpty(bytes);
        case 'B': return ::luzo::io::LuzoFileAttributes::toModeString(mode, false);
        case 'C':
            return (checksum != nullptr && checksumLength > 0) ? ::_kiv::_rt::to_hex_tstring(checksum, checksumLength)
                                                               : std::string();
        case 'G': return std::to_string(gid);
        case 'i':
            return KivdTransferUtility::_makeItemChanges(isDirectory, isSymbolicLink, isDevice, isSpecial,
                                                         itemChanges);
        case 'L': return linkTarget.empty() ? std::string() : "-> " + linkTarget;
        case 'l': return decimalOrEmpty(length);
        case 'M': return ::luzo::_rt::LuzoDateTime::toDateTimeString(modificationTime, '-', true);
        case 'n': return name;
        case 'o': return operation;
        case 'p': return std::to_string(static_cast<long long>(getpid()));
        case 't': return ::luzo::_rt::LuzoDateTime::currentDateTimeAsString(' ', true);
        case 'u': return user;
        case 'U': return std::to_string(uid);
        default: return std::string();
    }
}

// The test for '\0' is needed because strchr also finds the terminator of the string it searches,
// so a zero byte would otherwise count as an escape.
bool isEscape(char c) { return c != '\0' && std::strchr("bBCGiLlMnoptuU", c) != nullptr; }

// The microsecond difference may be negative and is made good by the seconds: from 4 s 999900 to 5
// s 200 gives 1000000 - 999700 = 300. A clock set back between the two readings gives a negative
// result, which measure raises to 1.
long long microsecondsBetween(const timeval* now, const timeval* start) {
    return (static_cast<long long>(now->tv_sec) - start->tv_sec) * 1000000LL +
           (static_cast<long long>(now->tv_usec) - start->tv_usec);
}

// Rate in bytes per second and the elapsed microseconds; both 0 on a first line or when
// nothing moved.
void measure(const timeval* now, const timeval* start, bool first, long long moved, long long& rate,
             long long& elapsed) {
    rate = 0;
    elapsed = 0;
    // The elapsed time stays 0 too, so a finished line for a file that needed no data shows zero
    // time and, with a positive short-time limit, "--.--" as its rate.
    if (first || moved <= 0) {
        return;
    }
    // Raising the time to at least 1 keeps the divisions below away from zero and the rate from
    // turning negative.
    elapsed = microsecondsBetween(now, start);
    if (elapsed < 1) {
        elapsed = 1;
    }
    // From 1000 microseconds on, whole milliseconds are used: 5000000 bytes in 2500700
    // microseconds is 5000000 * 1000 / 2500 = 2000000 bytes per second. The 128-bit product cannot
    // overflow for large counts.
    if (elapsed > 999) {
        rate = static_cast<long long>(static_cast<__int128>(moved) * 1000 / (elapsed / 1000));
    } else {
        // Below a millisecond the integer division would give 0 as divisor, so floating point
        // takes over: 500 bytes in 250 microseconds is 500000 / 0.25 = 2000000.
        rate = static_cast<long long>((static_cast<long double>(moved) * 1000.0L) / (elapsed / 1000.0L));
    }
}

// Turns the library's zero-for-success into true, so that the callers can chain the steps and stop
// at the first failure.
bool padHead(Field& field, size_t width) { return ::_kiv::_rt::tcspadhead(field.text, FIELD_SIZE, width, ' ') == 0; }

bool formatNumber(long long value, int mode, Field& field, size_t width) {
    if (KivuNumberInBytesOrBits::formatNumber(value, mode, field.text, FIELD_SIZE) < 0) {
        return false;
    }
    return padHead(field, width);
}

bool formatRate(long long rate, bool finished, long long elapsed, long long allowableShortTime, const char* what,
                Field& field) {
    // Only a finished line may hide its rate: over a very short time the quotient says little. The
    // text "--.--" is padded to the same 10 columns as a number, so the line keeps its layout. The
    // argument what serves the debug message alone.
    if (finished && elapsed < allowableShortTime) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "%s under allowable short time (%lld < %lld)", what, elapsed,
                      allowableShortTime);
        if (::_kiv::_rt::tcscpy_s(field.text, FIELD_SIZE, "--.--") != 0) {
            return false;
        }
        return padHead(field, 10);
    }
    return formatNumber(rate, KivdTransferUtility::NUMBER_MODE_HUMAN_READABLE_, field, 10);
}

// " --" when no share can be given.
bool formatPercentage(bool known, long long done, long long total, Field& field) {
    // The share is cut, not rounded, so 999 of 1000 shows 99% and 100% appears only once the total
    // is reached. It is not capped: 150 of 100 shows 150%. The placeholder is four characters wide
    // like "%3lld%%", which keeps the columns in place.
    if (known && total > 0) {
        const long long share = static_cast<long long>(static_cast<__int128>(done) * 100 / total);
        if (share >= 0) {
            return std::snprintf(field.text, FIELD_SIZE, "%3lld%%", share) > 0;
        }
    }
    return std::snprintf(field.text, FIELD_SIZE, " --%%") > 0;
}

// The per-file percentage of the scp-style and per-file compatible lines.
bool formatFilePercentage(long long total, long long current, bool finished, Field& field) {
    // Without a total there is nothing to divide by. If bytes have arrived anyway, the share is
    // unknown; if none have, the file counts as empty and jumps from 0% to 100% on its finished
    // line.
    if (total < 1) {
        if (current > 0) {
            return formatPercentage(false, 0, 0, field);
        }
        return std::snprintf(field.text, FIELD_SIZE, "%3d%%", finished ? 100 : 0) > 0;
    }
    return formatPercentage(true, current, total, field);
}

// "mm:ss" up to an hour, "hh:mm:ss" up to 863999 seconds, then "23:59:59"; then the suffix.
bool formatScpTime(long long seconds, const char* suffix, Field& field) {
    // 3599 gives "59:59", 3725 gives "01:02:05", and 90000 gives "25:00:00", since hours are not
    // folded into days. The callers pass no negative seconds: an estimate is made only with a
    // non-negative remainder and a positive rate.
    int n = 0;
    if (seconds <= 3599) {
        n = std::snprintf(field.text, FIELD_SIZE, "%02d:%02d%s", static_cast<int>(seconds / 60),
                          static_cast<int>(seconds % 60), suffix);
    } else if (seconds <= MAX_SHOWN_SECONDS) {
        n = std::snprintf(field.text, FIELD_SIZE, "%02d:%02d:%02d%s", static_cast<int>(seconds / 3600),
                          static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60), suffix);
    } else {
        n = std::snprintf(field.text, FIELD_SIZE, "23:59:59%s", suffix);
    }
    return n > 0 && static_cast<size_t>(n) < FIELD_SIZE;
}

// Unlike formatScpTime, the hours are shown even when zero and without a leading zero: 59 gives
// "0:00:59".
bool formatCompatTime(long long seconds, Field& field) {
    int n = 0;
    if (seconds <= MAX_SHOWN_SECONDS) {
        n = std::snprintf(field.text, FIELD_SIZE, "%01d:%02d:%02d", static_cast<int>(seconds / 3600),
                          static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
    } else {
        n = std::snprintf(field.text, FIELD_SIZE, "23:59:59");
    }
    return n > 0 && static_cast<size_t>(n) < FIELD_SIZE;
}

bool copyField(const char* text, Field& field) { return ::_kiv::_rt::tcscpy_s(field.text, FIELD_SIZE, text) == 0; }

// The name padded (or shortened) to the field width.
std::string nameField(const std::string& name, int width) {
    if (width < 4) {
        return name.substr(0, 3);
    }
    // Three columns are held back, so at least three blanks follow the name. With width 33 the
    // limit is 30, and a longer name becomes "..." plus its last 27 characters. For widths 4 to 6
    // the limit leaves no room beside the dots, so the start of the name is kept instead.
    const size_t limit = static_cast<size_t>(width - 3);
    std::string text = name;
    if (text.size() > limit) {
        // The end of a path says most about which file it is.
        text = limit > 3 ? "..." + name.substr(name.size() - (limit - 3)) : name.substr(0, limit);
    }
    text.resize(static_cast<size_t>(width), ' ');
    return text;
}

// The compatible lines' time field: first "0:00:00", intermediate the estimate, final the
// elapsed seconds.
bool compatTimeField(bool first, bool finished, bool estimable, long long remaining, long long rate,
                     long long elapsed, Field& field) {
    if (first) {
        return copyField("0:00:00", field) && padHead(field, 10);
    }
    if (finished) {
        return formatCompatTime(elapsed / 1000000, field) && padHead(field, 10);
    }
    // A negative remainder means that more arrived than was announced, and a rate of 0 must be
    // caught here because the estimate below divides by it. With 5000000 bytes left at 2000000 per
    // second the estimate is 2 seconds, "0:00:02".
    if (!estimable || remaining < 0 || rate == 0) {
        return copyField("-:--:--", field) && padHead(field, 10);
    }
    return formatCompatTime(remaining / rate, field) && padHead(field, 10);
}

// The line holds a literal percent sign, so it has to travel as an argument of "%s" and not as the
// format itself. Both flags report that the logger was called; whether the category is shown is
// the logger's decision.
void printCompat(unsigned long long category, bool first, bool finished, const std::string& line,
                 bool& resultPrinted, bool& linePrinted) {
    if (first) {
        _KIV_RsyncCompatAnimationProgress(true, category, 0, 0, "%s", line.c_str());
    } else if (finished) {
        _KIV_RsyncCompatAnimationResult(category, 0, 0, "%s", line.c_str());
        resultPrinted = true;
    } else {
        _KIV_RsyncCompatAnimationProgress(false, category, 0, 0, "%s", line.c_str());
    }
    linePrinted = true;
}

std::string joinCompat(const Field& bytes, const Field& percentage, const Field& rate, const Field& time) {
    return std::string(" ") + bytes.text + " " + percentage.text + " " + rate.text + "B/s " + time.text;
}

// Empty pieces are dropped, so "/a//b/" gives "a" and "b", and a leading slash leaves no trace:
// callers that care about absolute paths must look for it themselves. "." and ".." are kept as
// components.
std::vector<std::string> componentsOf(const std::string& path) {
    std::vector<std::string> components;
    size_t start = 0;
    while (start <= path.size()) {
        const size_t slash = path.find('/', start);
        const size_t end = slash == std::string::npos ? path.size() : slash;
        if (end > start) {
            components.push_back(path.substr(start, end - start));
        }
        start = end + 1;
    }
    return components;
}

}  // namespace

// False for an empty format and for one that uses the item changes, the checksum or the byte
// count. The plain search agrees with logOutFormat, which has no escaped percent: in "%%i" the
// first "%" is copied and "%i" is still expanded.
bool KivdTransferUtility::needsLogOutFormatBeforeProgress(const std::string& format) {
    return !format.empty() && format.find("%i") == std::string::npos && format.find("%C") == std::string::npos &&
           format.find("%b") == std::string::npos;
}

void KivdTransferUtility::logOutFormat(const std::string& format, const std::string& operation,
                                       const std::string& user, const std::string& name,
                                       const std::string& linkTarget, long long length, long long bytes,
                                       bool isDirectory, bool isSymbolicLink, bool isDevice, bool isSpecial,
                                       unsigned short mode, unsigned int uid, unsigned int gid,
                                       long modificationTime, const unsigned char* checksum, size_t checksumLength,
                                       unsigned char* itemChanges) {
    std::string text;
    try {
        text.reserve(format.size());
        for (size_t i = 0; i < format.size(); ++i) {
            // One pass: what an escape inserts is never searched again, so a "%" from a file
            // name stays as it is.
            if (format[i] == '%' && i + 1 < format.size() && isEscape(format[i + 1])) {
                // With operation "send" and name "a%lb", the format "%o %n%" becomes "send a%lb%":
                // the "%l" inside the name is left alone, and the last "%" has no letter after it,
                // so it is copied.
                text += escapeValue(format[i + 1], operation, user, name, linkTarget, length, bytes, isDirectory,
                                    isSymbolicLink, isDevice, isSpecial, mode, uid, gid, modificationTime, checksum,
                                    checksumLength, itemChanges);
                ++i;
            } else {
                text += format[i];
            }
        }
    } catch (const std::bad_alloc& e) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
    }
    _KIV_RsyncCompatLog(KIV_RSYNC_COMPAT_INFO_NAME, 0, 0, "%s", text.c_str());
}

std::string KivdTransferUtility::_makeItemChanges(bool isDirectory, bool isSymbolicLink, bool isDevice,
                                                  bool isSpecial, unsigned char* block) {
    // An absent block, or one without bit 0x80 in its first byte, gives an empty text. Otherwise
    // bytes 3 to 11 are read, so the block must hold at least 12 bytes.
    if (block == nullptr || (block[0] & 0x80) == 0) {
        return std::string();
    }
    // One letter for each of the bytes 3 to 11, in that order. A regular file whose bytes 4 and 5
    // are 2 and the others 15 gives "<f.st......"; nine bytes of 1 give "<f+++++++++".
    static const char CHANGED[] = "cstpoguax";
    std::string text;
    text += (isDirectory || isSymbolicLink || isDevice || isSpecial) ? 'c' : '<';
    text += isSymbolicLink ? 'L' : isDirectory ? 'd' : isDevice ? 'D' : isSpecial ? 'S' : 'f';
    for (int i = 3; i <= 11; ++i) {
        const unsigned char code = block[i];
        char c = '?';
        if (code == 1) {
            c = '+';
        } else if (code == 15) {
            c = '.';
        } else if (code == 2) {
            // Code 2 picks the letter of its own position. Codes 3 and 4 have a meaning only at
            // the positions tested below; elsewhere they show as "?", like other codes without a
            // case.
            c = CHANGED[i - 3];
        } else if (i == 5 && code == 3) {
            c = 'T';
        } else if (i == 9 && code == 3) {
            c = 'n';
        } else if (i == 9 && code == 4) {
            c = 'b';
        }
        text += c;
    }
    return text;
}

void KivdTransferUtility::performAnimationScpStyle(const timeval* now, const timeval* start,
                                                   long long allowableShortTime, const std::string& name,
                                                   long long total, long long startPosition, long long,
                                                   long long current, bool first, bool finished,
                                                   bool& resultPrinted, bool& linePrinted) {
    if (now == nullptr || start == nullptr) {
        return;
    }
    const int width = luzo_term_get_width();
    if (width <= 0) {
        return;
    }
    // A call that is both first and finished counts as first: it opens the line and leaves
    // resultPrinted unchanged, so a result line needs a further call with first false.
    const bool last = !first && finished;
    long long rate = 0;
    long long elapsed = 0;
    // The rate counts what moved since startPosition, while the percentage uses the whole
    // position. Resumed at 600 of 1000 and now at 800, the line shows 80% but a rate based on 200
    // bytes.
    measure(now, start, first, current - startPosition, rate, elapsed);

    Field percentage;
    Field bytes;
    Field rateText;
    Field time;
    if (!formatFilePercentage(total, current, last, percentage) ||
        !formatNumber(current, KivuNumberInBytesOrBits::STYLE_KILO_1024, bytes, 10) ||
        !formatRate(rate, last, elapsed, allowableShortTime, "peform_anim_scp_style", rateText)) {
        return;
    }
    bool timed = false;
    if (first) {
        timed = copyField("--:-- ETA", time);
    } else if (last) {
        // The four blanks are as long as " ETA", so the digits stay in their columns when the
        // estimate gives way to the elapsed time.
        timed = formatScpTime(elapsed / 1000000, "    ", time);
    } else if (total - current < 0 || rate == 0) {
        timed = copyField("--:-- ETA", time);
    } else {
        timed = formatScpTime((total - current) / rate, " ETA", time);
    }
    if (!timed || !padHead(time, 14)) {
        return;
    }
    std::string line;
    try {
        if (width >= NAME_FIELD_MIN_WIDTH) {
            // The rest of the line takes 46 columns: a blank, 4 for the percentage, a blank, 10
            // and "B ", 10 and "B/s ", then 14 for the time. At width 80 the name gets 33, which
            // makes 79 and leaves the last column free.
            line = nameField(name, width - LINE_WITHOUT_NAME) + " ";
        }
        line += std::string(percentage.text) + " " + bytes.text + "B " + rateText.text + "B/s " + time.text;
    } catch (const std::bad_alloc& e) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
    }
    if (first) {
        _KIV_CLITerminalAnimationProgress(true, "%s", line.c_str());
    } else if (last) {
        _KIV_CLITerminalAnimationResult("%s", line.c_str());
        resultPrinted = true;
    } else {
        _KIV_CLITerminalAnimationProgress(false, "%s", line.c_str());
    }
    linePrinted = true;
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "%s", line.c_str());
}

void KivdTransferUtility::performAnimationProgress1(int numberMode, const timeval* now, const timeval* start,
                                                    long long allowableShortTime, long long total,
                                                    long long startPosition, long long, long long current,
                                                    bool first, bool finished, bool& resultPrinted,
                                                    bool& linePrinted) {
    if (now == nullptr || start == nullptr) {
        return;
    }
    const bool last = !first && finished;
    long long rate = 0;
    long long elapsed = 0;
    measure(now, start, first, current - startPosition, rate, elapsed);

    Field bytes;
    Field percentage;
    Field rateText;
    Field time;
    // An unknown total needs no flag here: with total 0 and 500 bytes received, the remainder is
    // -500, so an intermediate line shows "-:--:--" next to " --%". The byte field is wider for
    // modes other than the human-readable one.
    if (!formatNumber(current, numberMode, bytes, numberMode == NUMBER_MODE_HUMAN_READABLE_ ? 14 : 25) ||
        !formatFilePercentage(total, current, last, percentage) ||
        !formatRate(rate, last, elapsed, allowableShortTime, "peform_anim_progress1", rateText) ||
        !compatTimeField(first, last, true, total - current, rate, elapsed, time)) {
        return;
    }
    printCompat(KIV_RSYNC_COMPAT_INFO_PROGRESS1, first, last, joinCompat(bytes, percentage, rateText, time),
                resultPrinted, linePrinted);
}

void KivdTransferUtility::performAnimationProgress2(int numberMode, const timeval* now, const timeval* start,
                                                    long long allowableShortTime, long long expectedBytes,
                                                    long long bytesAtStart, long long expectedFiles,
                                                    bool totalsKnown, long long bytesDone, long long bytesThisRun,
                                                    long long filesDone, bool first, bool finished,
                                                    bool& resultPrinted, bool& linePrinted) {
    if (now == nullptr || start == nullptr) {
        return;
    }
    const bool last = !first && finished;
    long long rate = 0;
    long long elapsed = 0;
    // Only this run's bytes feed the rate; bytesDone feeds the shown count and the percentage.
    // Mixing them would credit this run with earlier work.
    measure(now, start, first, bytesThisRun, rate, elapsed);

    Field bytes;
    Field percentage;
    Field rateText;
    Field time;
    bool percentageMade = false;
    // Bytes decide the percentage when there are any to expect. If the known total is 0 bytes, as
    // with nothing but empty files, the share of files done is used instead.
    if (totalsKnown && expectedBytes > 0) {
        percentageMade = formatPercentage(true, bytesDone, expectedBytes, percentage);
    } else if (totalsKnown && expectedFiles > 0) {
        percentageMade = formatPercentage(true, filesDone, expectedFiles, percentage);
    } else {
        percentageMade = formatPercentage(false, 0, 0, percentage);
    }
    // The remainder leaves out both what was there at the start and what this run moved: 1000
    // expected, 400 at the start and 300 moved leaves 300, which at 100 per second shows
    // "0:00:03".
    if (!percentageMade ||
        !formatNumber(bytesDone, numberMode, bytes, numberMode == NUMBER_MODE_HUMAN_READABLE_ ? 14 : 25) ||
        !formatRate(rate, last, elapsed, allowableShortTime, "peform_anim_progress2", rateText) ||
        !compatTimeField(first, last, totalsKnown, expectedBytes - bytesAtStart - bytesThisRun, rate, elapsed,
                         time)) {
        return;
    }
    printCompat(KIV_RSYNC_COMPAT_INFO_PROGRESS2, first, last, joinCompat(bytes, percentage, rateText, time),
                resultPrinted, linePrinted);
}

// Judges the text alone, without touching the disk. "../../a" is false because it climbs only at
// the start; "a/../b" is true. A "." counts as descending, so "./.." is true as well.
bool KivdTransferUtility::linkTargetClimbsAfterDescending(const std::string& target) {
    bool descended = false;
    for (const std::string& component : componentsOf(target)) {
        if (component == "..") {
            if (descended) {
                return true;
            }
        } else {
            descended = true;
        }
    }
    return false;
}

bool KivdTransferUtility::linkTargetStaysInside(const std::string& root, const std::string& folder,
                                                const std::string& target) {
    constexpr int MAX_LINKS = 40;
    // The closing slash makes the prefix test respect folder borders: with root "/data", the
    // folder "/database" is not taken as lying below it.
    const std::string below = !root.empty() && root.back() == '/' ? root : root + "/";
    if (target.empty() || target[0] == '/' || (folder != root && folder.rfind(below, 0) != 0)) {
        return false;
    }
    // inside is the current position below root, starting at folder, and its size is the depth
    // that ".." may use up. ahead holds what is still to be walked.
    std::vector<std::string> inside = componentsOf(folder.substr(root.size()));
    std::vector<std::string> ahead = componentsOf(target);
    // Reversed so that the next component is at the back, where it can be taken off cheaply and
    // where a link's own components can be put in front of the rest.
    std::reverse(ahead.begin(), ahead.end());
    int links = 0;
    // Past as many links as the system follows the chain opens nothing: the rest is taken as it
    // stands, as for a link to nothing.
    bool following = true;
    while (!ahead.empty()) {
        const std::string component = ahead.back();
        ahead.pop_back();
        if (component == ".") {
            continue;
        }
        if (component == "..") {
            // Climbing with nothing left would leave root. From "/r/a" under root "/r", the target
            // "../../x" uses up "a" with its first ".." and fails on the second.
            if (inside.empty()) {
                return false;
            }
            inside.pop_back();
            continue;
        }
        inside.push_back(component);
        if (!following) {
            continue;
        }
        std::string path = root;
        for (const std::string& part : inside) {
            path += "/" + part;
        }
        struct stat status {};
        // lstat looks at the entry itself, where stat would already have followed the link. A name
        // that does not exist, or cannot be examined, is kept as an ordinary component and the
        // walk goes on.
        if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
            continue;
        }
        std::string text(PATH_MAX, '\0');
        const ssize_t length = ::readlink(path.c_str(), text.data(), text.size());
        if (length <= 0) {
            return false;
        }
        // 40 links are expanded; the 41st switches the lookups off and stays in inside as a plain
        // name. This also ends a link that points to itself, since ahead no longer grows.
        if (++links > MAX_LINKS) {
            following = false;
            continue;
        }
        // readlink writes no terminator and reports the length, so the buffer is cut to it before
        // the text is split.
        text.resize(static_cast<size_t>(length));
        // An absolute link met on the way is refused even if it points below root, just like an
        // absolute target.
        if (text[0] == '/') {
            return false;
        }
        // The link's name gives way to its text, which is relative to the folder holding it. In
        // "/r/a", target "b/../c" with b linking to "x/y" walks a, x, y, back to x, then c: the
        // ".." applies to where the link leads, not to b.
        inside.pop_back();
        std::vector<std::string> more = componentsOf(text);
        ahead.insert(ahead.end(), more.rbegin(), more.rend());
    }
    return true;
}

}  // namespace _kiv::driver::transfer
