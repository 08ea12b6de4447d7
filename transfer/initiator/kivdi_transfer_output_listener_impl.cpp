/*
 * Turns the events of a transfer into output: record lines, server log lines, parameter lines,
 * rsync-style messages and progress displays. setup comes before the events, since it picks the
 * logs and the style that the callbacks read without a lock. Completion and rejection callbacks
 * write their record first and then decide whether the terminal gets a line too. The progress
 * callbacks share counters and the current file under progressMutex_, while the count of failure
 * lines is atomic and stays outside that lock. onFinished reports the failures that were held back
 * and closes a progress line left open.
 */
#include "transfer/initiator/kivdi_transfer_output_listener_impl.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <string>

#include "driver/kivd_operation_file.h"
#include "driver/kivd_utility.h"
#include "foundation/cutil/luzo_time.h"
#include "foundation/io/luzo_file.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "foundation/rt/failure_detail.h"
#include "foundation/rt/reasons.h"
#include "foundation/rt/shown_text.h"
#include "platform/kiv_platform.h"
#include "runtime/kiv_system.h"
#include "runtime/log/kiv_cli_terminal_log.h"
#include "transfer/initiator/kivdti_properties.h"
#include "transfer/kivd_transfer_rsync_compatible_log.h"
#include "transfer/kivd_transfer_utility.h"

namespace _kiv::driver::transfer::initiator {

namespace lr = ::luzo::_rt;
using ::_kiv::driver::transfer::KivdTransferUtility;

namespace {

// Each value is a single bit, so flags can be tested one by one; lines about failures pass 0
// instead of one of these.
constexpr unsigned long long INFO_DELETIONS = 4;
constexpr unsigned long long INFO_SKIPS = 0x2000;
constexpr unsigned long long INFO_NON_REGULAR = 0x40000;
constexpr unsigned long long INFO_NAMES = 0x100;
constexpr unsigned long long INFO_NAMES_MORE = 0x200;

// Totals stop at the largest value instead of overflowing: with 5 left to the maximum, adding 10
// gives the maximum. Only a positive n is tested, because subtracting a negative one from the
// maximum would itself overflow.
int64_t saturatingAdd(int64_t total, int64_t n) {
    if (n > 0 && total > std::numeric_limits<int64_t>::max() - n) {
        return std::numeric_limits<int64_t>::max();
    }
    return total + n;
}

// A full counter stays full; adding 1 would wrap it to 0.
uint64_t saturatingIncrement(uint64_t total) {
    return total == std::numeric_limits<uint64_t>::max() ? total : total + 1;
}

long long microsecondsBetween(const timeval& a, const timeval& b) {
    return ::_kiv::transport::_kivtMicrosecondsBetween(a, b);
}

// Entering wins if both flags are set. Callers look at the second letter: only the file code ends
// in T, which is how they tell a file from a directory event.
const char* codeOf(bool directoryEnter, bool directoryExit) {
    return directoryEnter ? "DE" : directoryExit ? "DX" : "FT";
}

// "a/b/c.txt" gives "c.txt" and a name without a slash comes back whole; a specifier that ends in
// a slash gives an empty string.
std::string lastComponent(const std::string& specifier) {
    const size_t slash = specifier.find_last_of('/');
    return slash == std::string::npos ? specifier : specifier.substr(slash + 1);
}

}  // namespace

// The upper five bits hold the number and the lower three the revision. 0x08 splits into 1 and 0
// and gives true, 0x09 into 1 and 1 and gives false; any byte below 8 has number 0 and gives true.
// The result is therefore true for 0 to 8.
bool KivdiTransferUtility::requireFileValidationInFinder_9173_9433(uint8_t protocolVersion) {
    const unsigned number = protocolVersion >> 3;
    const unsigned revision = protocolVersion & 0x07;
    return number == 0 || (number == 1 && revision == 0);
}

// Default clock for spans of time, with gettimeofday's shape and its convention of 0 for success.
// It says nothing about the date, which is why the server log lines read another clock.
int KivdiTransferOutputListenerImpl::monotonicClock(struct timeval* tv) {
    uint32_t numer = 1;
    uint32_t denom = 1;
    kiv_platform_timebase_info(&numer, &denom);
    // The division below needs a denominator; callers answer the -1 by drawing nothing.
    if (denom == 0) {
        return -1;
    }
    // Multiplying before dividing keeps the fraction of the ratio. With 125/3, 24 ticks make 3000
    // / 3 = 1000 nanoseconds, stored as 0 seconds and 1 microsecond; dividing first would round
    // the ratio down to 41.
    const unsigned long long nanoseconds =
        static_cast<unsigned long long>(kiv_platform_absolute_time()) * numer / denom;
    tv->tv_sec = static_cast<time_t>(nanoseconds / 1000000000ULL);
    tv->tv_usec = static_cast<suseconds_t>((nanoseconds % 1000000000ULL) / 1000ULL);
    return 0;
}

// Supplies the words of the sending side: the first goes into formatted name lines, the second
// into the server's line for a completed file.
KivdiTransferOutputListenerImpl::KivdiTransferOutputListenerImpl(::_kiv::transport::KivtClock clock)
    : KivdiTransferOutputListenerImpl(clock, "send", "D") {}

// A null clock or word falls back to the default, so the members can be used later without a test.
KivdiTransferOutputListenerImpl::KivdiTransferOutputListenerImpl(::_kiv::transport::KivtClock clock,
                                                                 const char* operationWord,
                                                                 const char* completionMark)
    : clock_(clock != nullptr ? clock : &monotonicClock),
      operationWord_(operationWord != nullptr ? operationWord : "send"),
      completionMark_(completionMark != nullptr ? completionMark : "D") {
    // A clock that fails must not leave half-written times behind; the start is then zero.
    if (clock_(&transferStart_) != 0) {
        transferStart_ = {};
    }
    // The rate and the refresh interval are both measured from the start until a first line is
    // printed.
    rateStart_ = transferStart_;
    lastPrint_ = transferStart_;
}

// Must run before the events. A process with a file operation log takes no record log: passing one
// as well throws, and by then the number of sources and the file operation log have already been
// stored.
void KivdiTransferOutputListenerImpl::setup(uint32_t numberOfSources, LUZOLogHandler* recordLog,
                                            LUZOLogHandler* parameterLog, LUZOLogHandler* outputLog,
                                            const std::string& peerAddress, const std::string& loginUser,
                                            bool nativeStyle, const std::string& outFormat,
                                            uint32_t allowableShortTime) {
    numberOfSources_ = numberOfSources;
    fileOperationLog_ = ::_kiv::_rt::KivSystem::s_getFileOperationLogHandler();
    if (fileOperationLog_ == nullptr) {
        recordLog_ = recordLog;
    } else if (recordLog != nullptr) {
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    parameterLog_ = parameterLog;
    outputLog_ = outputLog;
    peerAddress_ = peerAddress;
    loginUser_ = loginUser;
    nativeStyle_ = nativeStyle;
    // The format and the progress modes are read only when the compatible log works; otherwise
    // these members keep the values they had.
    if (KIVRsyncCompatLogHandlerGetWorking()) {
        if (!outFormat.empty()) {
            outFormat_ = outFormat;
            // Remembered apart from the text, because _logOutFormat treats a default format
            // differently from one that was asked for.
            outFormatGiven_ = true;
        }
        progress1_ = KIVRsyncCompatLogHandlerGetProgress1();
        progress2_ = KIVRsyncCompatLogHandlerGetProgress2();
        // True only when neither name flag is set. The display is then one line for the whole
        // transfer instead of one for each file, which changes when a line is started and
        // finished.
        progress2WithoutNames_ = progress2_ && !KIVRsyncCompatLogHandlerHasInfoFlags(INFO_NAMES) &&
                                 !KIVRsyncCompatLogHandlerHasInfoFlags(INFO_NAMES_MORE);
        numberStyle_ = KIVRsyncCompatLogHandlerGetHumanReadable() ? KivdTransferUtility::NUMBER_MODE_HUMAN_READABLE_
                                                                  : KivdTransferUtility::NUMBER_MODE_GROUPED_;
    }
    // Matters to the displays that draw one file at a time; with progress2 alone it stays false,
    // and _remember then keeps nothing.
    stdoutNotTTY_ = (nativeStyle_ || progress1_) ? KIVCLITerminalLogHandlerGetStdoutNotTTY() : false;
    // Zero keeps the current value, and an equal value is not logged as a change.
    if (allowableShortTime != 0 && static_cast<long long>(allowableShortTime) != allowableShortTime_) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "setup modify_allowable_short_time %lld => %lu", allowableShortTime_,
                      static_cast<unsigned long>(allowableShortTime));
        allowableShortTime_ = allowableShortTime;
    }
}

// ---- writers

void KivdiTransferOutputListenerImpl::_record(const std::string& word, bool unfinished, uint16_t reason,
                                              const char* code, uint32_t sequence, bool withSource,
                                              uint32_t sourceIndex, const std::string& path, bool alsoInServer) {
    // The two destinations are decided separately. The output log gets the line whenever there is
    // one; the record log gets it outside a server, or in a server when the caller asks, as the
    // callbacks for rejected and failed sync files do.
    const bool toOutputLog = outputLog_ != nullptr;
    const bool toRecord = !_isServer() || alsoInServer;
    // Leaves before the line is formatted, so an entry nobody records costs no formatting.
    if (!toOutputLog && !toRecord) {
        return;
    }
    // One buffer per thread, kept between lines: a resync writes a line for every entry.
    thread_local std::string line;
    // The source index is written only with two or more sources, since with one it would tell
    // nothing; sync entries never ask for it.
    formatRecordLine(line, word, unfinished, reason, code, sequence, withSource && numberOfSources_ >= 2,
                     sourceIndex, path);
    // Written as made: the line goes through no format.
    if (toOutputLog) {
        _LUZOOLogText(outputLog_, line.c_str(), line.size());
    }
    if (toRecord) {
        _LUZOOLogText(recordLog_, line.c_str(), line.size());
    }
}

// The line is built in the caller's string. Word "SC", reason 0x1F, code "FT", sequence 10, source
// 1 and path "a.txt" give "SC 001F FT 0000000A SRC1 a.txt".
void KivdiTransferOutputListenerImpl::formatRecordLine(std::string& line, const std::string& word, bool unfinished,
                                                       uint16_t reason, const char* code, uint32_t sequence,
                                                       bool withSource, uint32_t sourceIndex,
                                                       const std::string& path) {
    // "WORD REASON CODE SEQUENCE [SRCn ]NAME", with the reason as 4 and the sequence as 8 upper-case
    // hexadecimal digits ("----" while unfinished).
    static constexpr char HEX[] = "0123456789ABCDEF";
    // Replaces what the reused string held from the line before; appending here would join two
    // records.
    line.assign(word);
    // The numbers between the word, the code and the name: at most " FFFFFFFF SRC4294967295 ".
    char fields[32];
    // The longest run needs 24 bytes: a blank, 8 digits, a blank, "SRC", 10 digits and a blank. A
    // new field has to keep within the buffer, as nothing below checks the end.
    char* out = fields;
    *out++ = ' ';
    if (unfinished) {
        std::memcpy(out, "----", 4);
    } else {
        for (int i = 3; i >= 0; --i) {
            // The highest four bits come first: for 0x00A5 the step with i = 1 shifts by 4 and
            // puts "A" in the third place.
            out[3 - i] = HEX[(reason >> (i * 4)) & 0xF];
        }
    }
    out += 4;
    *out++ = ' ';
    // Must be appended before the buffer is used again for the sequence.
    line.append(fields, static_cast<size_t>(out - fields));
    line.append(code);
    out = fields;
    *out++ = ' ';
    for (int i = 7; i >= 0; --i) {
        // Eight digits cover the full 32 bits, so a sequence is never cut and the names line up.
        out[7 - i] = HEX[(sequence >> (i * 4)) & 0xF];
    }
    out += 8;
    *out++ = ' ';
    if (withSource) {
        std::memcpy(out, "SRC", 3);
        out += 3;
        // Ten digits hold the largest 32-bit index, 4294967295.
        char digits[10];
        int n = 0;
        uint32_t value = sourceIndex;
        // The test comes last so that index 0 still writes one digit.
        do {
            digits[n++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
        // The digits were gathered from the lowest up: 203 was stored as 3, 0, 2 and is read
        // backwards here.
        while (n > 0) {
            *out++ = digits[--n];
        }
        *out++ = ' ';
    }
    line.append(fields, static_cast<size_t>(out - fields));
    // A name cannot start a line of its own: a newline in it would forge a record.
    ::_kiv::driver::KivdUtility::appendPrintable(line, path);
}

// A format must take six ints, one unsigned long long and four strings, in that order: the date
// and time, the microseconds, the peer address, the login user and the two texts. A caller with
// one text passes an empty second one and still needs its placeholder.
void KivdiTransferOutputListenerImpl::_serverLine(const char* format, const std::string& first,
                                                  const std::string& second) {
    // Reads the wall clock rather than clock_, since the line carries a date and clock_ may count
    // from any start.
    timeval now {};
    if (gettimeofday(&now, nullptr) != 0) {
        return;
    }
    const time_t seconds = now.tv_sec;
    struct tm local {};
    // A time that cannot be converted drops the line instead of logging a false date.
    if (_localtime_s(&local, &seconds) != 0) {
        return;
    }
    // The peer's address, the login user and the paths come from outside: none starts a line of its own.
    _LUZOOLog(fileOperationLog_, CLAZZ, 0, __LINE__, format, local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
              local.tm_hour, local.tm_min, local.tm_sec, static_cast<unsigned long long>(now.tv_usec),
              ::_kiv::driver::KivdUtility::printable(peerAddress_).c_str(),
              ::_kiv::driver::KivdUtility::printable(loginUser_).c_str(),
              ::_kiv::driver::KivdUtility::printable(first).c_str(),
              ::_kiv::driver::KivdUtility::printable(second).c_str());
}

// On false the name is left as it was, which callers use by setting a fallback first. An empty
// specifier also gives false, so a caller that has a name for the top of the transfer tests for
// empty before calling.
bool KivdiTransferOutputListenerImpl::_compatibleName(const std::string& specifier, std::string& name) const {
    if (!KIVRsyncCompatLogHandlerGetWorking() || specifier.empty()) {
        return false;
    }
    try {
        // Shown as the terminal shows names: a control byte in a name never reaches it raw.
        name = ::_kiv::driver::KivdUtility::escaped(
            ::_kiv::driver::KivdOperationFile::normalizePrefixedPathSeparator(specifier));
    } catch (const lr::LuzoIllegalArgumentException&) {
        return false;  // "./" alone names nothing to print
    }
    return true;
}

namespace {

// One function for the whole process, shared by its listeners. It is atomic because a transfer
// thread may read it while it is being set; null means that none was given.
std::atomic<KivdiTransferOutputListenerImpl::ReasonLine> REASON_LINE {nullptr};

}  // namespace

// Passing null goes back to the plain line that _reasonLine makes itself.
void KivdiTransferOutputListenerImpl::setReasonLine(ReasonLine line) { REASON_LINE.store(line); }

// Reasons that are not failures end here, so callers may pass a reason without sorting it first.
// With sequence 0 no cause is looked up and the line is made with an empty one.
void KivdiTransferOutputListenerImpl::_failedFileLine(uint16_t reason, const std::string& specifier,
                                                      uint32_t sequence) {
    std::string name;
    // The name is made second, as escaping it is wasted work when the reason needs no line.
    if (!reason::isFailure(reason) || !_compatibleName(specifier, name)) {
        return;
    }
    ::_kiv::reason::noteFailureShown(reason);
    _reasonLine(reason, name, sequence != 0 ? ::_kiv::reason::takeFileCause(sequence) : std::string());
}

void KivdiTransferOutputListenerImpl::_attributesNotAppliedLine(const std::string& specifier,
                                                               const std::string& cause) {
    // An empty specifier is shown as "."; one that is not empty but cannot be shown gives no line.
    std::string name = ".";
    if (!KIVRsyncCompatLogHandlerGetWorking() || (!specifier.empty() && !_compatibleName(specifier, name))) {
        return;
    }
    _reasonLine(reason::MODIFY_ATTRIBUTE_ERROR, name, cause);
}

// The common end of failure and attribute lines, so both count towards the same limit. The name
// must already be escaped, because it is printed as it comes.
void KivdiTransferOutputListenerImpl::_reasonLine(uint16_t reason, const std::string& name, const std::string& cause) {
    // fetch_add gives the count before this call, so exactly the first FAILED_FILE_LINES_ callers
    // go on, even from several threads. The counter keeps rising afterwards, and onFinished
    // reports the rest from it.
    if (failedFiles_.fetch_add(1) >= FAILED_FILE_LINES_) {
        return;
    }
    // Loaded once, so the test and the call see the same pointer even if another thread replaces
    // it in between.
    const ReasonLine line = REASON_LINE.load();
    std::string text = line != nullptr ? line(reason, name, cause) : std::string();
    // Covers both no function and a function with nothing to say: reason 0x1F for "a.txt" then
    // gives: kivsync: Unexplained failure (001F) "a.txt".
    if (text.empty()) {
        // Holds only the fixed part, 36 characters with a 16-bit reason; the name is added as a
        // string, so a long one is not cut.
        char unexplained[64];
        std::snprintf(unexplained, sizeof unexplained, "kivsync: Unexplained failure (%04X) ",
                      static_cast<unsigned>(reason));
        text = unexplained + ("\"" + name + "\"");
    }
    // The text is an argument and not the format, since a percent sign in a file name would
    // otherwise be read as a placeholder.
    _KIV_RsyncCompatLog(0, 0, 0, "%s", text.c_str());
}

// The callers hold progressMutex_. Suppression wins over both styles; after that each style asks
// only its own log whether it is quiet and has a standard output.
bool KivdiTransferOutputListenerImpl::_canShowProgress() const {
    if (progressSuppressed_) {
        return false;
    }
    if (nativeStyle_) {
        return !KIVCLITerminalLogHandlerGetQuiet() && KIVCLITerminalLogHandlerHasStdout();
    }
    return KIVRsyncCompatLogHandlerGetWorking() && !KIVRsyncCompatLogHandlerGetQuiet() &&
           KIVRsyncCompatLogHandlerHasStdout();
}

// Asked before a name is made, so a line that would be dropped costs no escaping.
bool KivdiTransferOutputListenerImpl::_showsOutFormat() const {
    // The compatible log drops a name line when quiet or without the "name" info flag.
    return !outFormatSuppressed_ && KIVRsyncCompatLogHandlerHasInfoFlags(KIV_RSYNC_COMPAT_INFO_NAME) &&
           !KIVRsyncCompatLogHandlerGetQuiet();
}

// The name must arrive escaped, as _compatibleName returns it, while the link target arrives raw
// and is escaped here. Escaping the name again would change what is shown.
void KivdiTransferOutputListenerImpl::_logOutFormat(const std::string& format, const std::string& name,
                                                    const std::string& linkTarget, int64_t size, int64_t bytes,
                                                    bool isDirectory, bool isLink, bool isDevice, bool isSpecial,
                                                    uint16_t mode, uint32_t uid, uint32_t gid,
                                                    int64_t modificationTime, const unsigned char* checksum,
                                                    unsigned short checksumLength, unsigned char* itemChanges) {
    if (outFormatSuppressed_) {
        return;
    }
    // "%L" itself is "-> target"; the name line nobody formatted puts a blank before it, as rsync does.
    const bool nameLine = !outFormatGiven_ && format == outFormat_ && !linkTarget.empty();
    // With the default format, a link "l" to "t" prints as "l -> t"; a format that was asked for
    // is used exactly as given, whatever the target.
    KivdTransferUtility::logOutFormat(nameLine ? std::string("%n %L") : format, operationWord_, loginUser_, name,
                                      ::_kiv::driver::KivdUtility::escaped(linkTarget), size, bytes, isDirectory,
                                      isLink, isDevice, isSpecial, mode, uid, gid, static_cast<long>(modificationTime),
                                      checksum, checksumLength, itemChanges);
}

// Reached from onFileCompleted when a directory is entered with reason 0, so it prints a name line
// for a directory, which has no content to count.
void KivdiTransferOutputListenerImpl::_logCreatedDirectory(const std::string& specifier, uint16_t mode, uint32_t uid,
                                                            uint32_t gid, int64_t modificationTime) {
    if (!_showsOutFormat()) {
        return;
    }
    // The top of the transfer has no specifier of its own; its line names it "./".
    std::string name = "./";
    // Only an empty specifier keeps the "./" set above; a specifier that cannot be shown ends the
    // line instead of being passed off as the top.
    if (!specifier.empty() && !_compatibleName(specifier, name)) {
        return;
    }
    // "dir" becomes "dir/", while "./" already ends in a slash and is left alone.
    if (name.empty() || name.back() != '/') {
        name += '/';
    }
    // Entering with reason 0 is a directory made by this run: every attribute is new.
    unsigned char created[12] = {0x80, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    // The item changes are writable local storage, valid for the length of this call only.
    _logOutFormat(outFormat_, name, "", -1, 0, true, false, false, false, mode, uid, gid, modificationTime, nullptr, 0,
                  created);
}

// Keeps two times apart: a printed result starts a new span for the rate, and a printed line
// starts the wait for the next refresh. One call may do both or neither, and a line that was not
// printed must not delay the next.
void KivdiTransferOutputListenerImpl::_printed(const timeval& now, bool resultPrinted, bool linePrinted) {
    if (resultPrinted) {
        rateStart_ = now;
    }
    if (linePrinted) {
        lastPrint_ = now;
    }
}

// Needs progressMutex_, like the two functions below, because rateStart_ is read here and moved by
// _printed.
void KivdiTransferOutputListenerImpl::_performAnimationScpStyle(const timeval& now, const std::string& name,
                                                                int64_t size, int64_t start, int64_t position,
                                                                bool starting, bool finished) {
    // Filled in by the drawing call, and false until it says otherwise, so a call that prints
    // nothing moves neither time.
    bool resultPrinted = false;
    bool linePrinted = false;
    KivdTransferUtility::performAnimationScpStyle(&now, &rateStart_, allowableShortTime_, name, size, start, 0,
                                                  position, starting, finished, resultPrinted, linePrinted);
    _printed(now, resultPrinted, linePrinted);
}

// Unlike the scp style it takes no name: the name line has been printed before the display starts.
void KivdiTransferOutputListenerImpl::_performAnimationProgress1(const timeval& now, int64_t size, int64_t start,
                                                                 int64_t position, bool starting, bool finished) {
    bool resultPrinted = false;
    bool linePrinted = false;
    KivdTransferUtility::performAnimationProgress1(numberStyle_, &now, &rateStart_, allowableShortTime_, size, start,
                                                   0, position, starting, finished, resultPrinted, linePrinted);
    _printed(now, resultPrinted, linePrinted);
}

// Passes transferStart_ where the other two pass rateStart_, since its figures run over the files
// of the whole transfer and not over the current one.
void KivdiTransferOutputListenerImpl::_performAnimationProgress2(const timeval& now, bool starting, bool finished) {
    bool resultPrinted = false;
    bool linePrinted = false;
    KivdTransferUtility::performAnimationProgress2(
        numberStyle_, &now, &transferStart_, allowableShortTime_, acceptedBytes_, acceptedResumeBytes_,
        static_cast<long long>(acceptedFiles_), filesListed_, bytesTransferred_, newBytes_,
        static_cast<long long>(finishedFiles_), starting, finished, resultPrinted, linePrinted);
    _printed(now, resultPrinted, linePrinted);
}

// Keeps the state of the file being written so that onFinished can draw it once more if the file
// never finishes. A currentSize_ of -1 means that there is no such file.
void KivdiTransferOutputListenerImpl::_remember(const std::string& specifier, int64_t size, int64_t start,
                                                int64_t position) {
    if (!stdoutNotTTY_) {
        return;
    }
    // Only the last part of the path is kept, the same text that the scp-style display gets.
    currentName_ = lastComponent(specifier);
    currentSize_ = size;
    currentStart_ = start;
    currentPosition_ = position;
}

// ---- transfer-wide moments

void KivdiTransferOutputListenerImpl::onNumberOfSourcesDetermined(uint32_t) {}

void KivdiTransferOutputListenerImpl::onSourceDetermined(uint32_t sourceIndex, const std::string&, uint16_t,
                                                         const std::string& path) {
    if (parameterLog_ == nullptr) {
        return;
    }
    // No path can end the line or start one of its own: it is written as the output record writes it.
    const std::string written = lr::recordText(path);
    // The same rule as in the record lines: with two or more sources the index is written ("SRC1
    // path"), with one the label stands alone ("SRC path"). The number of sources from setup has
    // to be known by now.
    if (numberOfSources_ >= 2) {
        _LUZOOLog(parameterLog_, CLAZZ, 0, __LINE__, "SRC%u %s", sourceIndex, written.c_str());
    } else {
        _LUZOOLog(parameterLog_, CLAZZ, 0, __LINE__, "SRC %s", written.c_str());
    }
}

void KivdiTransferOutputListenerImpl::onDestinationDetermined(const std::string&, uint16_t, const std::string&) {}

void KivdiTransferOutputListenerImpl::onParametersDetermined(KivdtiProperties& properties) {
    // Lives in this function, and the pointer to it is used only during the call below.
    const bool noSessionIO = properties.isNoSessionIO();
    _writeOptions(properties, &noSessionIO);
}

// A null noSessionIO leaves that one option out, for a caller whose properties have no such
// setting; false would instead be written as "no".
void KivdiTransferOutputListenerImpl::_writeOptions(const ::_kiv::driver::transfer::KivdtProperties& properties,
                                                    const bool* noSessionIO) {
    if (parameterLog_ == nullptr) {
        return;
    }
    auto yes = [](bool value) { return value ? "yes" : "no"; };
    // The format must hold exactly one %s, which receives "yes" or "no".
    auto option = [this, &yes](const char* format, bool value) {
        _LUZOOLog(parameterLog_, CLAZZ, 0, __LINE__, format, yes(value));
    };
    _LUZOOLog(parameterLog_, CLAZZ, 0, __LINE__, "OPT copy_mode %s", properties.getCopyModeAsString().c_str());
    _LUZOOLog(parameterLog_, CLAZZ, 0, __LINE__, "OPT overwrite_mode %s", properties.getOverwriteModeAsString().c_str());
    _LUZOOLog(parameterLog_, CLAZZ, 0, __LINE__, "OPT fail_action_mode %s",
              properties.getFailActionModeAsString().c_str());
    option("OPT preserve_permission %s", properties.isPreservePermission());
    option("OPT recursive %s", properties.isCopyInRecursive());
    option("OPT any_dirs %s", properties.isAnyDirs());
    option("OPT regex %s", properties.isRegex());
    option("OPT verify_payload %s", properties.isVerifyPayload());
    option("OPT copy_symlink %s", properties.isCopySymbolicLink());
    option("OPT follow_symlink %s", properties.isFollowSymbolicLink());
    option("OPT dereference_source %s", properties.isDereferenceSource());
    option("OPT no_copy_empty_file %s", properties.isNoCopyEmptyFile());
    option("OPT no_copy_empty_dir %s", properties.isNoCopyEmptyDirectory());
    option("OPT no_copy_dot_file %s", properties.isNoCopyFileStartInDot());
    option("OPT no_copy_dot_dir %s", properties.isNoCopyDirectoryStartInDot());
    option("OPT no_dead_symlink %s", properties.getNoDeadSymbolicLink());
    option("OPT copy_hidden %s", properties.isCopyHidden());
    option("OPT check_archive %s", properties.isCheckArchive());
    option("OPT resuming %s", properties.isResuming());
    _LUZOOLog(parameterLog_, CLAZZ, 0, __LINE__, "OPT no_app_io %s num_files %u file_size %lld",
              yes(properties.isNoApplicationIO()), properties.getNoApplicationIONumberOfFiles(),
              static_cast<long long>(properties.getNoApplicationIOFileSize()));
    // Tested before it is read; the place of this line among the others is the same whether it is
    // written or not.
    if (noSessionIO != nullptr) {
        option("OPT no_sess_io %s", *noSessionIO);
    }
    option("OPT sync-ex %s", properties.isSyncEx());
    option("OPT sync-ex-include-modified-newer %s", properties.isSyncExIncludeModifiedNewer());
    option("OPT sync-ex-include-modified-ident %s", properties.isSyncExIncludeModifiedIdent());
    option("OPT sync-ex-include-modified-older %s", properties.isSyncExIncludeModifiedOlder());
    option("OPT sync-ex-include-size-ident %s", properties.isSyncExIncludeSizeIdent());
    option("OPT sync-ex-include-size-different %s", properties.isSyncExIncludeSizeDifferent());
    option("OPT sync-ex-and-includes %s", properties.isSyncExAndIncludes());
    option("OPT sync-ex-exclude-modified-size-ident %s", properties.isSyncExExcludeModifiedSizeIdent());
    option("OPT sync-ex-ignore-existing %s", properties.isSyncExIgnoreExisting());
    option("OPT sync-ex-ignore-new %s", properties.isSyncExIgnoreNew());
    option("OPT sync-ex-delete-extraneous-from-destination %s", properties.isSyncExDeleteExtraneousFromDestination());
}

void KivdiTransferOutputListenerImpl::onFilesListed() {
    // The flag is drawn together with the counters, so it changes under the lock that guards a
    // line being drawn.
    std::lock_guard<std::mutex> lock(progressMutex_);
    if (progress2_) {
        filesListed_ = true;
    }
}

// The summary of failures comes before the progress lock and does not depend on whether progress
// can be shown.
void KivdiTransferOutputListenerImpl::onFinished(bool, uint16_t) {
    const uint64_t failed = failedFiles_.load();
    // The counter went on after the lines stopped: were the limit 100, 130 failures would make
    // this say 30 more. Lines about attributes that were not applied are part of that number.
    if (failed > FAILED_FILE_LINES_ && KIVRsyncCompatLogHandlerGetWorking()) {
        _KIV_RsyncCompatLog(0, 0, 0, "kivsync: %llu more files failed (the output record names each)",
                            static_cast<unsigned long long>(failed - FAILED_FILE_LINES_));
    }
    std::lock_guard<std::mutex> lock(progressMutex_);
    if (!_canShowProgress()) {
        return;
    }
    timeval now {};
    if (clock_(&now) != 0) {
        return;
    }
    // A file was started and never finished, so its last remembered state is drawn with the
    // finished mark to close the display.
    if (stdoutNotTTY_ && currentSize_ != -1) {
        if (nativeStyle_) {
            _performAnimationScpStyle(now, currentName_, currentSize_, currentStart_, currentPosition_, false, true);
        } else {
            _performAnimationProgress1(now, currentSize_, currentStart_, currentPosition_, false, true);
        }
        // Forgets the file, so that a second call would not draw it again.
        currentSize_ = -1;
    } else if (progress2_ && (progress2WithoutNames_ || stdoutNotTTY_)) {
        // With names shown, onFileWriteFinished has closed the display for each file; the single
        // line without names is still open and ends here.
        _performAnimationProgress2(now, false, true);
    }
}

// ---- per-file moments

void KivdiTransferOutputListenerImpl::onFileDeleting(uint32_t, uint32_t, const std::string&, const std::string&,
                                                     const std::string& specifier, uint16_t reason) {
    // A name that cannot be shown ends the call, whatever the reason.
    std::string name;
    if (!_compatibleName(specifier, name)) {
        return;
    }
    // Other reasons print nothing. The lines here carry the deletions flag even for errors, unlike
    // _syncDeletionLine, which passes 0 when a deletion fails.
    switch (reason) {
        case reason::DELETED:
            _KIV_RsyncCompatLog(INFO_DELETIONS, 0, 0, "deleting %s", name.c_str());
            break;
        case reason::CONFLICTED_DELETED:
            _KIV_RsyncCompatLog(INFO_DELETIONS, 0, 0, "deleting conflicted %s", name.c_str());
            break;
        case reason::DELETE_ERROR:
            _KIV_RsyncCompatLog(INFO_DELETIONS, 0, 0, "cannot delete file: %s", name.c_str());
            break;
        case reason::DIRECTORY_NOT_EMPTY:
            _KIV_RsyncCompatLog(INFO_DELETIONS, 0, 0, "cannot delete non-empty directory: %s", name.c_str());
            break;
        default:
            break;
    }
}

void KivdiTransferOutputListenerImpl::onFileAccepted(uint32_t, uint32_t, const std::string&, const std::string&,
                                                     const std::string&, bool directoryEnter, bool directoryExit,
                                                     bool performAsDirectory, bool performAsLink,
                                                     bool performAsDevice, bool performAsSpecial, int64_t size,
                                                     int64_t resumePosition) {
    std::lock_guard<std::mutex> lock(progressMutex_);
    // Only plain files count towards the totals; directories, links and devices would raise the
    // number of files without any content to write.
    if (!progress2_ || directoryEnter || directoryExit || performAsDirectory || performAsLink || performAsDevice ||
        performAsSpecial) {
        return;
    }
    // A file of 1000 bytes resumed at 400 adds 1000 here and 400 to the resumed total, so the
    // display can tell the two apart.
    acceptedBytes_ = saturatingAdd(acceptedBytes_, size);
    acceptedResumeBytes_ = saturatingAdd(acceptedResumeBytes_, resumePosition);
    acceptedFiles_ = saturatingIncrement(acceptedFiles_);
}

void KivdiTransferOutputListenerImpl::onFileReadFinished(uint32_t, uint32_t, const std::string& path,
                                                         const std::string&, const std::string&, bool directoryEnter,
                                                         bool directoryExit) {
    // Reading a file leaves a trace only in a server's log; directories are left out.
    if (_isServer() && !directoryEnter && !directoryExit) {
        _serverLine("%04d/%02d/%02d %02d:%02d:%02d.%06llu %s %s %s[FT] %s", "FileRead", path);
    }
}

void KivdiTransferOutputListenerImpl::onFileWriteStarted(uint32_t, uint32_t, const std::string&, const std::string&,
                                                         const std::string& specifier, int64_t size,
                                                         int64_t resumePosition, uint16_t mode, uint32_t uid,
                                                         uint32_t gid, int64_t modificationTime) {
    // Held for the whole call, so the name line and the first progress line of a file are not
    // split by another thread's progress.
    std::lock_guard<std::mutex> lock(progressMutex_);
    if (!_canShowProgress()) {
        return;
    }
    timeval now {};
    // Kept instead of returning at once: a failed clock prevents the progress line but not the
    // name line printed ahead of it.
    const bool clocked = clock_(&now) == 0;
    if (nativeStyle_) {
        // The native style has no separate name line, so without a time there is nothing left to
        // show.
        if (!clocked) {
            return;
        }
        // The rate of this file counts from its own start and not from the previous file's last
        // result.
        rateStart_ = now;
        _remember(specifier, size, resumePosition, 0);
        _performAnimationScpStyle(now, lastComponent(specifier), size, resumePosition, 0, true, false);
        return;
    }
    // True when the format has to be printed ahead of the progress; onFileCompleted asks the same
    // question, so that a plain file's formatted line is printed in one of the two places and not
    // in both.
    const bool early = KivdTransferUtility::needsLogOutFormatBeforeProgress(outFormat_);
    auto logEarly = [&](const std::string& format) {
        // The early line shows the entry as a plain file.
        constexpr bool IS_DIRECTORY = false;
        constexpr bool IS_LINK = false;
        constexpr bool IS_DEVICE = false;
        constexpr bool IS_SPECIAL = false;
        std::string name;
        // The flag is tested before the name is built, and a name that cannot be shown drops the
        // line without stopping the progress.
        if (_showsOutFormat() && _compatibleName(specifier, name)) {
            // The -1 for the bytes marks a file of which nothing has been transferred yet;
            // checksum and item changes are not known here either.
            _logOutFormat(format, name, "", size, -1, IS_DIRECTORY, IS_LINK, IS_DEVICE, IS_SPECIAL, mode, uid, gid,
                          modificationTime, nullptr, 0, nullptr);
        }
    };
    if (progress1_) {
        // When the full format can wait, a bare name still goes out first so that the progress
        // below it has a heading; onFileCompleted then prints the format itself.
        logEarly(early ? outFormat_ : std::string("%n%L"));
        if (!clocked) {
            return;
        }
        rateStart_ = now;
        _remember(specifier, size, resumePosition, 0);
        _performAnimationProgress1(now, size, resumePosition, 0, true, false);
    } else if (progress2_) {
        // The display without names is one running line, and a name printed in between would break
        // it.
        if (!progress2WithoutNames_) {
            logEarly(early ? outFormat_ : std::string("%n%L"));
        }
        if (!clocked) {
            return;
        }
        // With names each file starts a display of its own. Without them only the first file does:
        // its call passes true, the flag is then set, and the second file passes false.
        _performAnimationProgress2(now, !progress2WithoutNames_ || !progress2LineStarted_, false);
        if (progress2WithoutNames_) {
            progress2LineStarted_ = true;
        }
    } else if (early) {
        // No progress is wanted, but the format still asks to be printed before the data.
        logEarly(outFormat_);
    }
}

void KivdiTransferOutputListenerImpl::onFileWritePerformed(uint32_t, uint32_t, const std::string&, const std::string&,
                                                           const std::string& specifier, int64_t size,
                                                           int64_t resumePosition, int64_t written,
                                                           int64_t writtenPosition) {
    std::lock_guard<std::mutex> lock(progressMutex_);
    // Counting comes before the tests for quiet output and for the refresh interval, so writes
    // that draw nothing are still in the totals.
    if (progress2_) {
        bytesTransferred_ = saturatingAdd(bytesTransferred_, written);
        // The part of the file past the resume point, which may be negative while earlier content
        // is written again.
        const int64_t fresh = writtenPosition - resumePosition;
        // Only bytes beyond the resume point are new. With a resume point of 100 and 50 bytes
        // written, ending at 120 counts 20, ending at 170 counts 50, and ending at 90 counts 0.
        newBytes_ = saturatingAdd(newBytes_, fresh < 0 ? 0 : (written < fresh ? written : fresh));
    }
    if (!_canShowProgress()) {
        return;
    }
    timeval now {};
    // Holds back redrawing until the interval since the last printed line has passed, as one file
    // may bring a great many small writes.
    if (clock_(&now) != 0 || microsecondsBetween(lastPrint_, now) < REFRESH_INTERVAL_) {
        return;
    }
    if (nativeStyle_) {
        // Remembers the same position that is drawn next, so that onFinished can continue from
        // what the reader last saw.
        _remember(specifier, size, resumePosition, writtenPosition);
        _performAnimationScpStyle(now, lastComponent(specifier), size, resumePosition, writtenPosition, false, false);
    } else if (progress1_) {
        _remember(specifier, size, resumePosition, writtenPosition);
        _performAnimationProgress1(now, size, resumePosition, writtenPosition, false, false);
    } else if (progress2_) {
        _performAnimationProgress2(now, false, false);
    }
}

void KivdiTransferOutputListenerImpl::onFileWriteFinished(uint32_t, uint32_t, const std::string&, const std::string&,
                                                          const std::string& specifier, int64_t size,
                                                          int64_t resumePosition, int64_t writtenPosition) {
    std::lock_guard<std::mutex> lock(progressMutex_);
    if (progress2_) {
        // Counted before the display is consulted, and at the limit it stays there.
        finishedFiles_ = saturatingIncrement(finishedFiles_);
    }
    if (!_canShowProgress()) {
        return;
    }
    timeval now {};
    if (clock_(&now) != 0) {
        return;
    }
    if (nativeStyle_) {
        if (stdoutNotTTY_) {
            // The file is complete, so onFinished must not draw it a second time.
            currentSize_ = -1;
        }
        // The last line ignores the refresh interval: a short file may have drawn nothing since
        // its start.
        _performAnimationScpStyle(now, lastComponent(specifier), size, resumePosition, writtenPosition, false, true);
    } else if (progress1_) {
        if (stdoutNotTTY_) {
            currentSize_ = -1;
        }
        _performAnimationProgress1(now, size, resumePosition, writtenPosition, false, true);
    } else if (progress2_) {
        // Without names the line stays open for the next file, and only onFinished ends it.
        _performAnimationProgress2(now, false, !progress2WithoutNames_);
    }
}

void KivdiTransferOutputListenerImpl::onFileCompleted(
    uint32_t sourceIndex, uint32_t sequence, const std::string& result, uint16_t reason, const std::string& path,
    const std::string&, const std::string& specifier, const std::string& linkTarget, bool directoryEnter,
    bool directoryExit, int64_t size, int64_t resumePosition, int64_t writtenPosition, bool performAsDirectory,
    bool performAsLink, bool performAsDevice, bool performAsSpecial, uint16_t mode, uint32_t uid, uint32_t gid,
    int64_t modificationTime, const unsigned char* checksum, unsigned short checksumLength,
    unsigned char* itemChanges) {
    // The record comes first, before any of the returns below, so an entry is recorded whether or
    // not a terminal line follows.
    _record(result, false, reason, codeOf(directoryEnter, directoryExit), sequence, true, sourceIndex, path, false);
    const bool fileEntry = !directoryEnter && !directoryExit;
    // A server logs the completed file and stops here; the name lines below belong to the side
    // with the terminal.
    if (_isServer()) {
        if (fileEntry) {
            _serverLine("%04d/%02d/%02d %02d:%02d:%02d.%06llu %s %s FT %s %s", completionMark_, path);
        }
        return;
    }
    std::string name;
    // Reason 0 on entering means that the directory was made, which has a name line of its own.
    if (directoryEnter && reason == 0) {
        _logCreatedDirectory(specifier, mode, uid, gid, modificationTime);
        return;
    }
    // A non-zero reason gets a record but no name line. The name is made last, once the line is
    // known to be wanted.
    if (!fileEntry || reason != 0 || !_showsOutFormat() || !_compatibleName(specifier, name)) {
        return;
    }
    // An entry handled as a directory is shown with one trailing slash, "dir/", whether or not the
    // specifier had it.
    if (performAsDirectory && !name.empty() && name.back() != '/') {
        name += '/';
    }
    const bool special = performAsDirectory || performAsLink || performAsDevice || performAsSpecial;
    // A plain file whose format goes before the progress is left to onFileWriteStarted.
    // Directories, links and devices are printed here in either case, since the early line can
    // only describe a plain file.
    if (special || !KivdTransferUtility::needsLogOutFormatBeforeProgress(outFormat_)) {
        // With a progress display the bytes really written count, otherwise the size stands in for
        // them. For size 1000, resume point 400 and last position 900 that is 500 with progress
        // and 600 without.
        const int64_t bytes = (progress1_ || progress2_) ? writtenPosition - resumePosition : size - resumePosition;
        _logOutFormat(outFormat_, name, linkTarget, size, bytes, performAsDirectory, performAsLink, performAsDevice,
                      performAsSpecial, mode, uid, gid, modificationTime, checksum, checksumLength, itemChanges);
    }
}

void KivdiTransferOutputListenerImpl::onFileRejected(uint32_t sourceIndex, uint32_t sequence,
                                                     const std::string& result, uint16_t reason,
                                                     const std::string& path, const std::string&,
                                                     const std::string& specifier, const std::string& linkTarget,
                                                     bool directoryEnter, bool directoryExit) {
    const char* code = codeOf(directoryEnter, directoryExit);
    _record(result, false, reason, code, sequence, true, sourceIndex, path, false);
    if (directoryEnter) {
        // A directory refused as it is entered is named once, as a refused file is: the run's
        // failure would otherwise name nothing.
        _failedFileLine(reason, specifier, sequence);
        return;
    }
    // These reasons mean that the file was left alone on purpose; they are shown only on request
    // and do not count as failures.
    const bool skip = reason == reason::NOT_MODIFIED || reason == reason::SKIP_MODIFIED_SIZE_IDENT ||
                      reason == reason::SKIP_NEW || reason == reason::SKIP_EXISTING;
    // Every entry a resync finds up to date comes here: its name is made only for a line that is shown.
    std::string name;
    // The second letter drops the event of leaving a directory. The flags are asked before
    // _compatibleName, which is last because it is the only costly test, and an excluded device
    // passes if either of its two flags is shown.
    if (code[1] != 'T' || (skip && !KIVRsyncCompatLogHandlerShows(INFO_SKIPS, 0)) ||
        (reason == reason::DEVICE_EXCLUDED && !KIVRsyncCompatLogHandlerShows(INFO_NON_REGULAR, 0) &&
         !KIVRsyncCompatLogHandlerShows(INFO_SKIPS, 0)) ||
        !_compatibleName(specifier, name)) {
        return;
    }
    switch (reason) {
        // Both reasons share one text, so the terminal does not tell them apart; the record line
        // above keeps the exact code.
        case reason::NOT_MODIFIED:
        case reason::SKIP_MODIFIED_SIZE_IDENT:
            _KIV_RsyncCompatLog(INFO_SKIPS, 0, 0, "%s is newer", name.c_str());
            break;
        case reason::SKIP_NEW:
            _KIV_RsyncCompatLog(INFO_SKIPS, 0, 0, "not creating new file \"%s\"", name.c_str());
            break;
        case reason::SKIP_EXISTING:
            _KIV_RsyncCompatLog(INFO_SKIPS, 0, 0, "%s exists", name.c_str());
            break;
        case reason::DEVICE_EXCLUDED:
            // Named unless the words silence it, and where the skips are shown.
            _KIV_RsyncCompatLog(KIVRsyncCompatLogHandlerShows(INFO_NON_REGULAR, 0) ? INFO_NON_REGULAR : INFO_SKIPS, 0,
                                0, "skipping non-regular file \"%s\"", name.c_str());
            break;
        case reason::DIRECTORY_EXISTS:
            // A non-empty link target means that a link was to replace the directory. That case
            // prints two lines, first what could not be done and then why.
            if (!linkTarget.empty()) {
                _KIV_RsyncCompatLog(0, 0, 0, "could not make way for new symlink: %s", name.c_str());
            }
            _KIV_RsyncCompatLog(0, 0, 0, "cannot delete non-empty directory: %s", name.c_str());
            break;
        default:
            // Reasons without a text of their own go through the shared failure line, which
            // ignores those that are not failures and counts the rest against the limit.
            _failedFileLine(reason, specifier, sequence);
            break;
    }
}

void KivdiTransferOutputListenerImpl::onFileError(uint32_t sourceIndex, uint32_t sequence, const std::string& result,
                                                  uint16_t reason, const std::string& path, const std::string&,
                                                  const std::string& specifier, const std::string&,
                                                  bool directoryEnter, bool directoryExit) {
    const char* code = codeOf(directoryEnter, directoryExit);
    // Recorded before the choice of a terminal line, so the record keeps an entry whose failure
    // line falls beyond the limit.
    _record(result, false, reason, code, sequence, true, sourceIndex, path, false);
    if (directoryEnter) {
        // A directory that could not be made is named once, as a refused one is.
        _failedFileLine(reason, specifier, sequence);
        return;
    }
    // Leaving a directory is recorded but prints nothing, so the directory is not named a second
    // time.
    if (code[1] != 'T') {
        return;
    }
    _failedFileLine(reason, specifier, sequence);
}

void KivdiTransferOutputListenerImpl::onFileWaiting(uint32_t sourceIndex, uint32_t sequence,
                                                    const std::string& result, const std::string& path,
                                                    const std::string&, const std::string&, bool directoryEnter,
                                                    bool directoryExit) {
    // Unfinished entries write "----" in place of the reason, so the 0 passed here is never seen.
    _record(result, true, 0, codeOf(directoryEnter, directoryExit), sequence, true, sourceIndex, path, false);
}

void KivdiTransferOutputListenerImpl::onFileTransfer(uint32_t sourceIndex, uint32_t sequence,
                                                     const std::string& result, const std::string& path,
                                                     const std::string&, const std::string&, bool directoryEnter,
                                                     bool directoryExit) {
    // As for a waiting entry there is no reason yet; only the word in result tells the two states
    // apart.
    _record(result, true, 0, codeOf(directoryEnter, directoryExit), sequence, true, sourceIndex, path, false);
}

void KivdiTransferOutputListenerImpl::onFileOmitted(uint64_t numberOfFiles) {
    if (outputLog_ != nullptr) {
        // Follows the shape of a record line up to the code, with a count in place of the sequence
        // and the name.
        _LUZOOLog(outputLog_, CLAZZ, 0, __LINE__, "SW ---- FT %llu FILES OMITTED",
                  static_cast<unsigned long long>(numberOfFiles));
    }
    _LUZOOLog(recordLog_, CLAZZ, 0, __LINE__, "SW ---- FT %llu FILES OMITTED",
              static_cast<unsigned long long>(numberOfFiles));
}

void KivdiTransferOutputListenerImpl::onSyncFileCompleted(uint32_t sequence, const std::string& result,
                                                          uint16_t reason, const std::string& path, const std::string&,
                                                          const std::string& specifier, bool, uint32_t) {
    // Sync entries have a code of their own and no source index, since they concern the
    // destination and not one of the sources.
    _record(result, false, reason, "FS", sequence, false, 0, path, false);
    if (_isServer()) {
        // The path takes the first of the two text places; the second is empty, and the format
        // puts no blank before it.
        _serverLine("%04d/%02d/%02d %02d:%02d:%02d.%06llu %s %s FS %s%s", path, "");
        return;
    }
    // Reached only outside a server, after the record has been written.
    _syncDeletionLine(reason, specifier, sequence);
}

void KivdiTransferOutputListenerImpl::_syncDeletionLine(uint16_t reason, const std::string& specifier,
                                                        uint32_t sequence) {
    std::string name;
    // Settles for the whole function that a name can be shown; the branches below only choose the
    // text and the flag.
    if (!_compatibleName(specifier, name)) {
        return;
    }
    // Uses flag 0 where the other deletion lines use the deletions flag. With a cause the line
    // reads "cannot delete file: a: Permission denied", without one it ends after the name.
    if (reason == reason::DELETE_ERROR) {
        // The cause, where the deleting half runs in this process.
        const std::string cause = ::_kiv::reason::takeSyncFileCause(sequence);
        _KIV_RsyncCompatLog(0, 0, 0, "cannot delete file: %s%s", name.c_str(),
                            cause.empty() ? "" : (": " + cause).c_str());
    } else if (reason == reason::DIRECTORY_NOT_EMPTY) {
        // Named as the directory, not as the walk lists it.
        _KIV_RsyncCompatLog(INFO_DELETIONS, 0, 0, "cannot delete non-empty directory: %s",
                            ::luzo::io::LuzoFile::withoutTrailingSeparators(name).c_str());
    } else if (reason == reason::DELETED) {
        // A deletion that worked is ordinary news, so it is tied to the deletions flag.
        _KIV_RsyncCompatLog(INFO_DELETIONS, 0, 0, "deleting %s", name.c_str());
    } else if (reason == reason::FILE_ACCESS_DENIED) {
        // A directory the receiving side could not read, kept whole; named as the directory.
        _failedFileLine(reason, ::luzo::io::LuzoFile::withoutTrailingSeparators(specifier));
    }
}

void KivdiTransferOutputListenerImpl::onSyncFileRejected(uint32_t sequence, const std::string& result,
                                                         uint16_t reason, const std::string& path, const std::string&,
                                                         const std::string&, bool, uint32_t) {
    // The last argument sends the line to the record log in a server too, unlike the completed
    // case above; no terminal line follows.
    _record(result, false, reason, "FS", sequence, false, 0, path, true);
}

void KivdiTransferOutputListenerImpl::onSyncFileError(uint32_t sequence, const std::string& result, uint16_t reason,
                                                      const std::string& path, const std::string&, const std::string&,
                                                      bool, uint32_t) {
    // Recorded on both sides like a rejection; the word and the reason tell the two apart.
    _record(result, false, reason, "FS", sequence, false, 0, path, true);
}

}  // namespace _kiv::driver::transfer::initiator
