/*
 * Decides which messages of a run are shown and sends them to the terminal and to an optional log
 * file. All settings live in one process-wide record that KIVRsyncCompatLogHandlerSetup fills and
 * then publishes; until then, and after Teardown, the queries answer false or 0 and messages are
 * dropped. Callers build the info word from user text with the FlagsLoad and FlagsAdd functions
 * before Setup. Each message names its category bits, and one without any is an error line, shown
 * even in a quiet run. The other functions use the record without holding it, so Setup and
 * Teardown must not overlap with them.
 */
#include "transfer/kivd_transfer_rsync_compatible_log.h"

#include <errno.h>
#include <strings.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "foundation/log/luzo_output_log.h"
#include "runtime/kiv_text.h"
#include "runtime/log/kiv_cli_terminal_log.h"
#include "runtime/log/kiv_log.h"
#include "runtime/log/kiv_log_text.h"

namespace {

constexpr const char* COMPONENT = "_kiv::driver::transfer::log::KivdTransferRsyncCompatibleLogger";

// Owns its log file. The settings are not changed once the record is published; only errorLines
// moves, and it is mutable because the logging functions hold the record as const.
struct Record {
    LUZOLogHandler* logFile = nullptr;
    uint8_t quiet = 0;
    unsigned long long info = 0;
    unsigned long long debug = 0;
    uint8_t humanReadable = 0;
    // Lines shown whatever the words: what went wrong, as it went.
    mutable std::atomic<unsigned long long> errorLines {0};
};

// Null means that no logger is set up, so each user checks for it after loading.
std::atomic<Record*> g_record{nullptr};

// Accepts null, since the first Setup and a repeated Teardown find no earlier record.
void release(Record* record) {
    if (record == nullptr) {
        return;
    }
    if (record->logFile != nullptr) {
        KIVLogHandlerRelease(record->logFile);
    }
    delete record;
}

enum class Op { SET, CLEAR, NONE };

// SET adds the bits to the word, CLEAR removes them and NONE leaves the word as it is.
struct InfoWord {
    const char* name;
    Op op;
    unsigned long long bits;
};

// A higher level includes the bits of the lower ones: "name2" is 0x300, which holds the 0x100 of
// "name1", and "name0" clears the whole 0x300. Names are matched whole, so a level needs a row of
// its own to have an effect. A new level must also be added to the bits its "0" row clears.
constexpr InfoWord INFO_WORDS[] = {
    {"backup", Op::SET, 0x1},         {"backup1", Op::SET, 0x1},         {"backup0", Op::CLEAR, 0x1},
    {"copy", Op::SET, 0x2},           {"copy1", Op::SET, 0x2},           {"copy0", Op::CLEAR, 0x2},
    {"flist", Op::SET, 0x8},          {"flist1", Op::SET, 0x8},          {"flist2", Op::SET, 0x18},
    {"flist0", Op::CLEAR, 0x18},      {"misc", Op::SET, 0x20},           {"misc1", Op::SET, 0x20},
    {"misc2", Op::SET, 0x60},         {"misc0", Op::CLEAR, 0x60},        {"mount", Op::SET, 0x80},
    {"mount1", Op::SET, 0x80},        {"mount0", Op::CLEAR, 0x80},       {"name", Op::SET, 0x100},
    {"name1", Op::SET, 0x100},        {"name2", Op::SET, 0x300},         {"name0", Op::CLEAR, 0x300},
    {"progress", Op::SET, 0x400},     {"progress1", Op::SET, 0x400},     {"progress2", Op::SET, 0xC00},
    {"progress0", Op::CLEAR, 0xC00},  {"remove", Op::SET, 0x1000},       {"remove1", Op::SET, 0x1000},
    {"remove0", Op::CLEAR, 0x1000},   {"skip", Op::SET, 0x2000},         {"skip1", Op::SET, 0x2000},
    {"skip0", Op::CLEAR, 0x2000},     {"stats", Op::SET, 0x4000},        {"stats1", Op::SET, 0x4000},
    {"stats2", Op::SET, 0xC000},      {"stats3", Op::SET, 0x1C000},      {"stats0", Op::CLEAR, 0x1C000},
    {"symsafe", Op::SET, 0x20000},    {"symsafe1", Op::SET, 0x20000},    {"symsafe0", Op::CLEAR, 0x20000},
    {"del", Op::SET, 0x4},            {"del1", Op::SET, 0x4},            {"del0", Op::CLEAR, 0x4},
    {"nonreg", Op::SET, 0x40000},     {"nonreg1", Op::SET, 0x40000},     {"nonreg0", Op::CLEAR, 0x40000},
    {"v", Op::SET, 0x2412E},          {"vv", Op::SET, 0x273EF},
    // Verbosity 3 shows only what the user's own words add.
    {"vvv", Op::NONE, 0},
    {"all", Op::SET, 0x3DFFF},        {"all3", Op::SET, 0x3DFFF},        {"all1", Op::SET, 0x255AF},
    // Silencing all silences the lines of skipped non-regular files too, which are on unless asked.
    {"all2", Op::SET, 0x2DFFF},       {"all0", Op::CLEAR, 0x7DFFF},      {"none", Op::CLEAR, 0x7DFFF},
};

// What a user may name in --info, each taking a level number after it ("name2"); the verbosity words
// above are the program's own.
constexpr const char* INFO_ITEMS[] = {"backup", "copy",   "del",    "flist", "misc", "mount", "name", "nonreg",
                                      "progress", "remove", "skip", "stats", "symsafe", "all", "none"};

// Calls apply(word) for every non-empty comma-separated word; false when the text cannot be copied.
template <class Apply>
bool forEachWord(const char* words, Apply apply) {
    // Copied because the text is cut in place, a NUL replacing each comma. "name2,,skip0" calls
    // apply with "name2" and "skip0"; the empty word between the commas is passed over.
    std::string text;
    try {
        text.assign(words);
    } catch (const std::bad_alloc&) {
        return false;
    }
    size_t start = 0;
    // Equality is allowed so that an empty text or a trailing comma takes one last round with an
    // empty word. After that, start is size() + 1 and the loop ends.
    while (start <= text.size()) {
        size_t end = text.find(',', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        if (end > start) {
            // For the last word end equals size(), where a std::string permits writing a NUL.
            text[end] = '\0';
            apply(text.c_str() + start);
        }
        start = end + 1;
    }
    return true;
}

// Whether a message of these categories is shown with the record's words.
bool shown(const Record* record, unsigned long long infoBits, unsigned long long debugBits) {
    if (record->quiet) {
        return false;
    }
    // All bits asked for within one group must be set: a message of 0x300 stays hidden when the
    // word holds just 0x100. A group of zero has to be left out, because a mask of 0 would match
    // every word.
    return (infoBits != 0 && (record->info & infoBits) == infoBits) ||
           (debugBits != 0 && (record->debug & debugBits) == debugBits);
}

void writeToLogFile(const Record* record, const char* text) {
    if (record->logFile == nullptr || text[0] == '\0') {
        return;
    }
    const time_t now = time(nullptr);
    struct tm local;
    // If the local time cannot be worked out, the line is still logged, without its time and
    // process number.
    if (localtime_r(&now, &local) == nullptr) {
        _LUZOOLog(record->logFile, COMPONENT, 0, __LINE__, "%s", text);
        return;
    }
    // tm_year counts from 1900 and tm_mon from 0, so 100 and 0 print as 2000/01.
    _LUZOOLog(record->logFile, COMPONENT, 0, __LINE__, "%04d/%02d/%02d %02d:%02d:%02d [%d] %s", local.tm_year + 1900,
              local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(getpid()),
              text);
}

}  // namespace

extern "C" {

// False has two meanings. With no memory for the record, the previous one stays in force; with a
// log file that did not open, the new record is installed all the same and messages go to the
// terminal only.
bool KIVRsyncCompatLogHandlerSetup(const char* logFile, bool quiet, unsigned long long infoWord,
                                   unsigned long long debugWord, bool, bool humanReadable) {
    Record* record = new (std::nothrow) Record();
    if (record == nullptr) {
        return false;
    }
    record->quiet = quiet ? 1 : 0;
    record->info = infoWord;
    record->debug = debugWord;
    record->humanReadable = humanReadable ? 1 : 0;
    bool opened = true;
    if (logFile != nullptr && logFile[0] != '\0') {
        // Cleared so that a value left by an earlier call is not reported as the reason for this
        // failure.
        errno = 0;
        record->logFile = KIVLogHandlerCreate(logFile, nullptr, 0, 0, 0, 0);
        if (record->logFile == nullptr) {
            // "-" and "!" name the standard streams to the log layer, not files: no system error.
            const int error = errno != 0 ? errno : EINVAL;
            // Without the record the run's failures would reach nobody: it goes on without the file,
            // and the user learns why nothing is logged. Not an error line of the run.
            opened = false;
            if (KIVCLITerminalLogHandlerHasStderr()) {
                _KIV_CLITerminalLog(true, "failed to open log-file %s: %s", logFile, std::strerror(error));
                _KIV_CLITerminalLog(true, "%s", "Ignoring \"log file\" setting.");
            }
        }
    }
    // Published only when complete, so a reader of the pointer finds every setting in place. The
    // replaced record goes afterwards, which closes its log file, and the count of error lines
    // starts again at 0.
    release(g_record.exchange(record));
    return opened;
}

// A second call finds null and does nothing. The count of error lines goes with the record, so it
// must be read before this.
void KIVRsyncCompatLogHandlerTeardown(void) { release(g_record.exchange(nullptr)); }

bool KIVRsyncCompatLogHandlerGetWorking(void) { return g_record.load() != nullptr; }

// Tells beforehand whether _KIV_RsyncCompatLog would let a message through. Without categories the
// answer is true even when quiet, as error lines are not silenced.
bool KIVRsyncCompatLogHandlerShows(unsigned long long infoBits, unsigned long long debugBits) {
    const Record* record = g_record.load();
    return record != nullptr && ((infoBits == 0 && debugBits == 0) || shown(record, infoBits, debugBits));
}

unsigned long long KIVRsyncCompatLogHandlerGetErrorLines(void) {
    const Record* r = g_record.load();
    return r != nullptr ? r->errorLines.load() : 0;
}

bool KIVRsyncCompatLogHandlerGetQuiet(void) {
    const Record* r = g_record.load();
    return r != nullptr && r->quiet != 0;
}

bool KIVRsyncCompatLogHandlerGetHumanReadable(void) {
    const Record* r = g_record.load();
    return r != nullptr && r->humanReadable != 0;
}

bool KIVRsyncCompatLogHandlerGetProgress1(void) {
    const Record* r = g_record.load();
    // Compares both progress bits at once, which tells a word with one of them set from
    // "progress2", which sets the two (0xC00).
    return r != nullptr && (r->info & 0xC00ULL) == KIV_RSYNC_COMPAT_INFO_PROGRESS1;
}

bool KIVRsyncCompatLogHandlerGetProgress2(void) {
    const Record* r = g_record.load();
    return r != nullptr && (r->info & KIV_RSYNC_COMPAT_INFO_PROGRESS2) != 0;
}

// Reports what the word holds, not what is shown: quiet is not looked at, and bits of 0 give true
// once a record exists.
bool KIVRsyncCompatLogHandlerHasInfoFlags(unsigned long long bits) {
    const Record* r = g_record.load();
    return r != nullptr && (r->info & bits) == bits;
}

bool KIVRsyncCompatLogHandlerHasDebugFlags(unsigned long long bits) {
    const Record* r = g_record.load();
    return r != nullptr && (r->debug & bits) == bits;
}

bool KIVRsyncCompatLogHandlerHasStdout(void) { return KIVCLITerminalLogHandlerHasStdout(); }

bool KIVRsyncCompatLogHandlerHasStderr(void) { return KIVCLITerminalLogHandlerHasStderr(); }

// Applies one word, in any case, to the flags. SET only adds, so "name1" on 0x300 leaves 0x300;
// going down a level takes "name0" first. A null or unknown name returns the word unchanged,
// without a sign that it was not recognised.
unsigned long long KIVRsyncCompatibleLogInfoFlagsAdd(unsigned long long word, const char* name) {
    if (name == nullptr) {
        return word;
    }
    for (const InfoWord& w : INFO_WORDS) {
        if (::_kiv::_rt::tcscasecmp(name, w.name) == 0) {
            switch (w.op) {
                case Op::SET: return word | w.bits;
                case Op::CLEAR: return word & ~w.bits;
                case Op::NONE: return word;
            }
        }
    }
    return word;
}

unsigned long long KIVRsyncCompatibleLogInfoFlagsLoad(const char* words) {
    if (words == nullptr) {
        return 0;
    }
    unsigned long long word = 0;
    // Words apply from left to right, so order counts: "name2,name0" ends at 0 and "name0,name2"
    // at 0x300.
    if (!forEachWord(words, [&word](const char* name) { word = KIVRsyncCompatibleLogInfoFlagsAdd(word, name); })) {
        return 0;
    }
    return word;
}

bool KIVRsyncCompatibleLogInfoItemKnown(const char* word) {
    if (word == nullptr) {
        return false;
    }
    size_t length = std::strlen(word);
    // Drops every trailing digit, so the level is not judged here: "name2" and "name12" both come
    // down to "name". A word of digits alone shrinks to length 0 and matches no item.
    while (length > 0 && word[length - 1] >= '0' && word[length - 1] <= '9') {
        --length;
    }
    for (const char* item : INFO_ITEMS) {
        // The lengths are compared first because strncasecmp looks at the first length characters
        // only; otherwise "na" would pass as "name".
        if (std::strlen(item) == length && ::strncasecmp(word, item, length) == 0) {
            return true;
        }
    }
    return false;
}

// No debug word sets a bit, so a word loaded from text is 0 and messages that carry only debug
// bits stay hidden with it.
unsigned long long KIVRsyncCompatibleLogDebugFlagsAdd(unsigned long long, const char*) { return 0; }

unsigned long long KIVRsyncCompatibleLogDebugFlagsLoad(const char* words) {
    if (words != nullptr) {
        (void)forEachWord(words, [](const char* name) { (void)KIVRsyncCompatibleLogDebugFlagsAdd(0, name); });
    }
    return 0;
}

void _KIV_RsyncCompatLog(unsigned long long infoBits, unsigned long long debugBits, int, const char* format, ...) {
    const Record* record = g_record.load();
    if (record == nullptr) {
        return;
    }
    // Zero in both groups marks an error line, which skips the check of words and quiet.
    const bool categorised = infoBits != 0 || debugBits != 0;
    if (categorised && !shown(record, infoBits, debugBits)) {
        return;
    }
    std::string text;
    va_list args;
    va_start(args, format);
    // Formatted once into a whole string, so the terminal and the log file get the same text. On
    // failure nothing is written or counted.
    const bool formatted = ::_kiv::_rt::formatWholeText(text, format, args);
    va_end(args);
    if (!formatted) {
        return;
    }
    if (categorised) {
        if (KIVCLITerminalLogHandlerHasStdout()) {
            _KIV_CLITerminalLine(false, text.c_str());
        }
    } else {
        // Counted before looking for a standard error, so the total is right even when there is
        // nowhere to show the line.
        record->errorLines.fetch_add(1);
        if (KIVCLITerminalLogHandlerHasStderr()) {
            _KIV_CLITerminalLine(true, text.c_str());
        }
    }
    // Reached whether or not the terminal took the line, so a run without standard streams still
    // fills its log file. Categorised lines hidden above are missing here too.
    writeToLogFile(record, text.c_str());
}

void _KIV_RsyncCompatAnimationProgress(bool newLine, unsigned long long infoBits, unsigned long long debugBits, int,
                                       const char* format, ...) {
    const Record* record = g_record.load();
    // Unlike in _KIV_RsyncCompatLog, a call without categories is dropped, not treated as an error
    // line.
    if (record == nullptr || (infoBits == 0 && debugBits == 0) || !shown(record, infoBits, debugBits)) {
        return;
    }
    std::string text;
    va_list args;
    va_start(args, format);
    const bool formatted = ::_kiv::_rt::formatWholeText(text, format, args);
    va_end(args);
    if (formatted) {
        // Passed through "%s" because the finished text may hold a percent sign, as in "50%",
        // which must not be read as a format again. Progress goes to the terminal and is not
        // written to the log file.
        _KIV_CLITerminalAnimationProgress(newLine, "%s", text.c_str());
    }
}

void _KIV_RsyncCompatAnimationResult(unsigned long long infoBits, unsigned long long debugBits, int,
                                     const char* format, ...) {
    const Record* record = g_record.load();
    if (record == nullptr || (infoBits == 0 && debugBits == 0) || !shown(record, infoBits, debugBits)) {
        return;
    }
    std::string text;
    va_list args;
    va_start(args, format);
    const bool formatted = ::_kiv::_rt::formatWholeText(text, format, args);
    va_end(args);
    if (!formatted) {
        return;
    }
    _KIV_CLITerminalAnimationResult("%s", text.c_str());
    // The result, unlike the progress before it, is also kept in the log file.
    writeToLogFile(record, text.c_str());
}

}  // extern "C"
