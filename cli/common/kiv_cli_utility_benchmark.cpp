/*
 * Turns a host benchmark request into a plan, a series of timed runs and a text report. A
 * comma-separated category list is first reduced to four flags, and the same flags, together with
 * a repeat count of two or more for the extended set, gate the plan, the runs and the report
 * alike, so a benchmark added to one of the three needs its place in the others. Plan and progress
 * lines go to standard output as they arise, while results are collected in a local record and a
 * disk record and formatted only after the last run. The finished text is then embedded in the
 * system information report. A figure of 0 stands for a run without a result throughout.
 */
#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "cli/common/kiv_cli_utility.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "foundation/rt/luzo_system.h"
#include "runtime/kiv_text.h"
#include "runtime/util/kivu_number_in_bytes_or_bits.h"

namespace _kiv::_cli::_common {

namespace {

// One MiB, the data size handed to the cipher runs outside the extended size series.
constexpr uint64_t BASE_DATA_SIZE = 1048576;
// Four GiB. The report also compares the pre-allocation increment with this size to choose between
// "increment" and "whole".
constexpr int64_t STANDARD_FILE_SIZE = 4294967296LL;
// Sixteen GiB, four times the test file. The plan line spells out "16GB" as fixed text, so a
// change here needs the same change there.
constexpr uint64_t STANDARD_FREE_SPACE_REQUIRED = 17179869184ULL;
constexpr uint64_t STANDARD_BLOCK_SIZE = 1048576;

// One data size of the extended series: the label for the output paired with the byte count passed
// to the run, so that the two cannot drift apart.
struct SizedRun {
    const char* name;  // as the plan and progress lines write it
    uint64_t bytes;
};

// The loops over the figures and the array bounds in Figures use a literal 5, so adding or
// removing an entry means changing those too. The order matters as well, since the index here is
// the first index of the sized figures.
const SizedRun SIZES[] = {{"64KB", 65536}, {"2MB", 2097152}, {"4MB", 4194304}, {"8MB", 8388608}, {"16MB", 16777216}};

// Writes by length and flushes after each line, so progress is visible during long runs even when
// standard output is a pipe or a file and would otherwise be buffered in full.
void out(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Formats a number in the given style, without the "bps" or "B" unit that callers add. When the
// formatter reports an error the result is empty, so the caller's line then shows the unit alone.
std::string style(uint64_t value, int format) {
    char buffer[64] = {};
    if (::_kiv::util::KivuNumberInBytesOrBits::formatNumber(static_cast<unsigned long long>(value), format, buffer,
                                                             sizeof buffer) < 0) {
        return std::string();
    }
    return buffer;
}

// Fills with spaces on the right up to width so that the colons line up. A longer label is
// returned whole, never cut, and merely shifts its own colon.
std::string padded(const std::string& label, size_t width) {
    std::string text = label;
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
}

// Figures of one benchmark run, all 0 until their run has taken place.
struct Figures {
    // Single runs. The vmac figure is later weighed against ctr, and md5, sha1 and sha256 against
    // cbc.
    uint64_t gcm = 0, ctr = 0, vmac = 0, cbc = 0, md5 = 0, sha1 = 0, sha256 = 0;
    uint64_t ctr4 = 0, ctr8 = 0, ctr16 = 0, cbc4 = 0, cbc8 = 0, cbc16 = 0;
    // The first index follows SIZES. The second one is the parallelism: 0 for a single run, then
    // 1, 2 and 3 for 4, 8 and 16 parallels. So cbcSized[2][1] is CBC with 4MB and 4 parallels.
    uint64_t gcmSized[5] = {}, ctrSized[5][4] = {}, cbcSized[5][4] = {};
    uint64_t xxh3 = 0, parity2 = 0, parity3 = 0, parity4 = 0;
    uint64_t memcpy1 = 0, memcpy4 = 0, memcpy8 = 0, memcpy16 = 0;
};

}  // namespace

// Case is ignored, and an unknown or empty word gives 0 rather than an error. The report writes 0
// as "none", 1 as "native" and 2 as "posix".
int DiskBenchmark::toPreAllocationKind(const std::string& text) {
    if (::strcasecmp(text.c_str(), "native") == 0) return 1;
    if (::strcasecmp(text.c_str(), "posix") == 0) return 2;
    return 0;
}

// Matches like toPreAllocationKind: case is ignored and anything unknown falls back to 0.
int DiskBenchmark::toBufferAllocationKind(const std::string& text) {
    if (::strcasecmp(text.c_str(), "malloc_h") == 0) return 1;
    if (::strcasecmp(text.c_str(), "malloc_f") == 0) return 2;
    return 0;
}

// Splits the text at commas and sets one flag for each word, ignoring case and surrounding blanks.
// " Secure, disk" sets secure and disk and leaves the other two false; an empty text leaves all
// four false.
void KivCLIUtility::getRunHostBenchmarkCategories(const std::string& text, bool& secure, bool& integrity, bool& disk,
                                                  bool& memory) {
    // Clearing first makes the result depend on the text alone, whatever the caller's variables
    // held before.
    secure = integrity = disk = memory = false;
    // The tokenizer and the trimming work on a writable buffer, so the caller's constant string is
    // copied, with one more byte for the terminator. The nothrow form lets a failed allocation be
    // reported as the project's own exception type below.
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[text.size() + 1]);
    if (!buffer) {
        std::bad_alloc e;
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
    }
    std::memcpy(buffer.get(), text.c_str(), text.size() + 1);
    char* state = nullptr;
    // The first call gets the buffer; later ones pass null and continue from the position kept in
    // state.
    for (char* item = ::_kiv::_rt::tcstok_s(buffer.get(), ",", &state); item != nullptr;
         item = ::_kiv::_rt::tcstok_s(nullptr, ",", &state)) {
        char* word = ::_kiv::_rt::ttrim_white_spaces(item, std::strlen(item));
        // Items that are blank after trimming are skipped, so "secure, ,disk" is accepted.
        if (word == nullptr || *word == '\0') continue;
        // The loop goes on after "all", so a later unknown word is still rejected: "all,foo"
        // throws.
        if (::_kiv::_rt::tcscasecmp(word, "all") == 0) {
            secure = integrity = disk = memory = true;
        } else if (::_kiv::_rt::tcscasecmp(word, "secure") == 0) {
            secure = true;
        } else if (::_kiv::_rt::tcscasecmp(word, "integrity") == 0) {
            integrity = true;
        } else if (::_kiv::_rt::tcscasecmp(word, "disk") == 0) {
            disk = true;
        } else if (::_kiv::_rt::tcscasecmp(word, "memory") == 0) {
            memory = true;
        } else {
            // Flags set by earlier words stay set when this throws, so a caller that catches it
            // must not use them.
            throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__);
        }
    }
}

// Runs the benchmark, then prints one report made of date, application version and system
// information, with the benchmark text handed to the system information as its extra part.
void KivCLIUtility::_printRunHostBenchmark(int versionMode, int informationLevel, int benchmarkCount,
                                           uint64_t maxSendRate, uint64_t maxReceiveRate,
                                           const KivCLIDiskBenchmarkSettings& settings, bool secure, bool integrity,
                                           bool disk, bool memory, const std::string& title,
                                           const std::string& version, const std::string& platform) {
    // Has to come first: the runs print their own progress, and the date and time below are
    // therefore taken after the last run, not at the start.
    const std::string result =
        _runHostBenchmark(benchmarkCount, maxSendRate, maxReceiveRate, settings, secure, integrity, disk, memory);
    // The two literal flags ask for the version text with its location but without its blank line.
    // Each section brings its own line ends, so the closing separator starts on a fresh line.
    std::string report = _getDateAndTime() + _header("Application") + "\n" +
                         getApplicationVersion(versionMode, title, version, platform, false, true) + "\n" +
                         _getSystemInformation(informationLevel, result) + SYS_INFO_SEP_;
    out("");
    out(report);
}

// Takes bytes per second and gives bits per second, ending in a newline that the report relies on.
std::string KivCLIUtility::_rateForm(uint64_t bytesPerSecond) {
    // Rates of 2^60 bytes per second and more would pass 2^63 - 1 bits per second.
    if (bytesPerSecond >= (1ULL << 60)) return "unlimited\n";
    // The factor 8 turns bytes into bits: 125000000 bytes per second are formatted as 1000000000
    // bits per second.
    return style(bytesPerSecond * 8, ::_kiv::util::KivuNumberInBytesOrBits::STYLE_KILO_1000) + "bps\n";
}

// Appends a figure in one of two forms, the plain rate or the bracketed pre-allocation note, and
// returns the formatted number without its unit, or an empty string for a figure of 0. The last
// three parameters matter only to the bracketed form.
std::string KivCLIUtility::_appendSimpleResult(std::string& line, uint64_t figure, bool noNewline,
                                               bool preAllocationForm, int preAllocationKind, int64_t increment,
                                               int64_t fileSize) {
    if (figure == 0) {
        // Only the plain form says "not available". The bracketed form adds nothing at all for 0,
        // not even a newline, so the fwrite line simply continues with its free space.
        if (!preAllocationForm) {
            line += "not available";
            if (!noNewline) line += "\n";
        }
        return std::string();
    }
    const std::string text = style(figure, ::_kiv::util::KivuNumberInBytesOrBits::STYLE_KILO_1000);
    if (!preAllocationForm) {
        line += text + "bps";
        if (!noNewline) line += "\n";
        return text;
    }
    const char* kind = preAllocationKind == 2 ? "posix" : preAllocationKind == 1 ? "native" : "none";
    line += " [pre_alloc " + text + "bps, " + kind + ", ";
    // With a 4 GiB file, an increment of 1 GiB is written out, while 0 or anything from 4 GiB up
    // counts as "whole".
    if (increment > 0 && increment < fileSize) {
        line += "increment " +
                style(static_cast<uint64_t>(increment), ::_kiv::util::KivuNumberInBytesOrBits::STYLE_KILO_1024) + "B";
    } else {
        line += "whole";
    }
    line += "]";
    if (!noNewline) line += "\n";
    return text;
}

// A cipher combined with a MAC can go no faster than its slower half, so the lower figure is the
// one shown. With the cipher at 8 Gbps and the MAC at 3, the line gives 3; with the figures
// swapped it gives 3 as well, followed by a note naming both and the MAC's 8. Equal figures take
// the form with the note.
void KivCLIUtility::_appendCombinedResult(std::string& line, uint64_t aesFigure, uint64_t macFigure,
                                          const std::string& aesName, const std::string& macName) {
    // Tested before the comparison, because a MAC figure of 0 would otherwise count as the slower
    // half and be printed as a rate.
    if (macFigure == 0) {
        line += "not available\n";
        return;
    }
    const std::string macText = style(macFigure, ::_kiv::util::KivuNumberInBytesOrBits::STYLE_KILO_1000);
    if (macFigure < aesFigure) {
        line += macText + "bps\n";
        return;
    }
    const std::string aesText =
        aesFigure == 0 ? std::string() : style(aesFigure, ::_kiv::util::KivuNumberInBytesOrBits::STYLE_KILO_1000);
    line += aesText + "bps (" + aesName + " slower than " + macName + "[" + macText + "bps])\n";
}

// Goes through four stages: filling the disk settings, printing the plan, running the benchmarks
// one after another, and building the report text, which is returned and not printed here.
std::string KivCLIUtility::_runHostBenchmark(int benchmarkCount, uint64_t maxSendRate, uint64_t maxReceiveRate,
                                             const KivCLIDiskBenchmarkSettings& settings, bool secure,
                                             bool integrity, bool disk, bool memory) {
    // Asking twice or more adds the 16-parallel runs, the data size series and the parity runs.
    const bool extended = benchmarkCount >= 2;
    // An empty setting means the current directory, resolved once so that the plan, the runs and
    // the report name the same place.
    const std::string directory =
        settings.directory.empty() ? ::luzo::_rt::LuzoSystem::getCurrentDirectory() : settings.directory;

    // Holds both the input of the disk runs and, later, their results, which the runs fill in
    // through reference parameters.
    DiskBenchmark standard;
    standard.fileSize = STANDARD_FILE_SIZE;
    standard.freeSpaceRequired = STANDARD_FREE_SPACE_REQUIRED;
    standard.runTime = settings.runTime;
    standard.directory = directory;
    standard.ioMethod = 1;
    standard.openFlags = 0;
    standard.blockSize = STANDARD_BLOCK_SIZE;
    standard.preAllocationKind = DiskBenchmark::toPreAllocationKind(settings.preAllocation);
    // A negative size becomes 0, which the report treats as pre-allocating the whole file.
    standard.preAllocationSize = settings.preAllocationSize < 0 ? 0 : settings.preAllocationSize;

    _LUZOLogDebug(CLAZZ, 0, __LINE__, "load_benchmarks %lld %llu ...", static_cast<long long>(settings.deepFileSize),
                  static_cast<unsigned long long>(settings.deepFreeSpaceRequired));
    {
        // The deep-disk records are prepared as configured; no run takes them yet.
        std::vector<DiskBenchmark> deep;
        for (uint64_t blockSize : settings.deepBlockSizes) {
            DiskBenchmark plain;
            plain.fileSize = settings.deepFileSize;
            plain.freeSpaceRequired = settings.deepFreeSpaceRequired;
            plain.runTime = settings.runTime;
            plain.directory = directory;
            plain.blockSize = blockSize;
            plain.preAllocationKind = standard.preAllocationKind;
            plain.preAllocationSize = standard.preAllocationSize;
            deep.push_back(plain);
            DiskBenchmark direct = plain;
            direct.alignmentSize = settings.directAlignmentSize;
            direct.bufferAllocationKind = DiskBenchmark::toBufferAllocationKind(settings.directMalloc);
            deep.push_back(direct);
            DiskBenchmark async = plain;
            async.ioMethod = 2;
            async.asyncNoWait = settings.asyncNoWait;
            async.maxEvents = settings.asyncMaxEvents;
            async.maxGetEvents = settings.asyncMaxGetEvents;
            async.getEventsTimeout = settings.asyncGetEventsTimeout;
            async.requestPoolSize = settings.asyncRequestPoolSize;
            deep.push_back(async);
        }
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "load_benchmarks done (size=%zu).", deep.size());
    }

    // Plan.
    out("Benchmarking the following targets ...");
    // The plan is written by hand, separately from the runs below, so its conditions and order
    // must be kept in step with them.
    if (secure) {
        for (const char* line : {"AES256/GCM", "AES256/CTR", "AES256/CTR/VMAC", "AES256/CBC", "AES256/CBC/HMAC[MD5]",
                                 "AES256/CBC/HMAC[SHA1]", "AES256/CBC/HMAC[SHA256]", "AES256/CTR [4 parallels]",
                                 "AES256/CTR [8 parallels]"}) {
            out(line);
        }
        if (extended) out("AES256/CTR [16 parallels]");
        out("AES256/CBC [4 parallels]");
        out("AES256/CBC [8 parallels]");
        if (extended) {
            out("AES256/CBC [16 parallels]");
            for (const auto& size : SIZES) out(std::string("AES256/GCM [") + size.name + " data size]");
            for (const char* mode : {"CTR", "CBC"}) {
                for (const auto& size : SIZES) {
                    // The bracket is left open so that each line can finish it, as in "AES256/CTR
                    // [64KB data size, 4 parallels]".
                    const std::string label = std::string("AES256/") + mode + " [" + size.name + " data size";
                    out(label + "]");
                    out(label + ", 4 parallels]");
                    out(label + ", 8 parallels]");
                    out(label + ", 16 parallels]");
                }
            }
        }
    }
    if (integrity) {
        out("XXH3");
        if (extended) {
            out("Parity (XOR x 2)");
            out("Parity (XOR x 3)");
            out("Parity (XOR x 4)");
        }
    }
    if (disk) {
        std::string line = "fwrite (free space more than 16GB needed at " + directory;
        // The run time is mentioned only when one is set, that is, above 0.
        if (standard.runTime > 0) line += ", run time " + std::to_string(standard.runTime) + " secs";
        out(line + ")");
        out("fread (file more than 128MB produced by fwrite needed)");
    }
    if (memory) {
        out("memcpy");
        out("memcpy [4 parallels]");
        out("memcpy [8 parallels]");
        if (extended) out("memcpy [16 parallels]");
        for (const char* line : {"malloc", "malloc [keeping 1GB allocated]", "posix_memalign",
                                 "posix_memalign [keeping 1GB allocated]", "malloc_align_h",
                                 "malloc_align_h [keeping 1GB allocated]", "malloc_align_f",
                                 "malloc_align_f [keeping 1GB allocated]"}) {
            out(line);
        }
    }
    out("");
    out(extended ? "Running ... (this will take a long time until finished)"
                 : "Running ... (this will take several minutes until finished)");

    // Runs.
    Figures f;
    // The benchmark is the second argument, so it has already finished when this body starts. That
    // makes "done." truthful, and it appears even when the figure is 0.
    auto run = [](uint64_t& figure, uint64_t value, const std::string& done) {
        figure = value;
        out(done + " done.");
    };
    // Each call returns before the next one begins, so the benchmarks do not compete with each
    // other for the processor.
    if (secure) {
        run(f.gcm, _runAES256GCM(BASE_DATA_SIZE), "AES256/GCM");
        run(f.ctr, _runAES256CTR(BASE_DATA_SIZE), "AES256/CTR");
        run(f.vmac, _runVmacAES(), "AES256/CTR/VMAC");
        run(f.cbc, _runAES256CBC(BASE_DATA_SIZE), "AES256/CBC");
        run(f.md5, _runMD5(), "AES256/CBC/HMAC[MD5]");
        run(f.sha1, _runSHA1(), "AES256/CBC/HMAC[SHA1]");
        run(f.sha256, _runSHA256(), "AES256/CBC/HMAC[SHA256]");
        run(f.ctr4, _runAES256CTR4Concur(BASE_DATA_SIZE), "AES256/CTR [4 parallels]");
        run(f.ctr8, _runAES256CTR8Concur(BASE_DATA_SIZE), "AES256/CTR [8 parallels]");
        if (extended) run(f.ctr16, _runAES256CTR16Concur(BASE_DATA_SIZE), "AES256/CTR [16 parallels]");
        run(f.cbc4, _runAES256CBC4Concur(BASE_DATA_SIZE), "AES256/CBC [4 parallels]");
        run(f.cbc8, _runAES256CBC8Concur(BASE_DATA_SIZE), "AES256/CBC [8 parallels]");
        if (extended) {
            run(f.cbc16, _runAES256CBC16Concur(BASE_DATA_SIZE), "AES256/CBC [16 parallels]");
            for (size_t i = 0; i < 5; ++i) {
                // Progress labels leave out the words "data size" that the plan uses, so the two
                // outputs do not match word for word.
                run(f.gcmSized[i], _runAES256GCM(SIZES[i].bytes), std::string("AES256/GCM [") + SIZES[i].name + "]");
            }
            for (int mode = 0; mode < 2; ++mode) {
                const std::string name = mode == 0 ? "AES256/CTR" : "AES256/CBC";
                // Binding by reference is essential: a copy would take the figures and lose them
                // at the end of the loop body. Mode 0 is CTR and mode 1 is CBC, and the report
                // repeats this mapping.
                auto& sized = mode == 0 ? f.ctrSized : f.cbcSized;
                for (size_t i = 0; i < 5; ++i) {
                    const uint64_t bytes = SIZES[i].bytes;
                    const std::string size = SIZES[i].name;
                    // Column 0 is the single run; the three calls after it fill columns 1 to 3
                    // with 4, 8 and 16 parallels, the order the report's labels follow.
                    run(sized[i][0], mode == 0 ? _runAES256CTR(bytes) : _runAES256CBC(bytes), name + " [" + size + "]");
                    run(sized[i][1], mode == 0 ? _runAES256CTR4Concur(bytes) : _runAES256CBC4Concur(bytes),
                        name + " [4 parallels, " + size + "]");
                    run(sized[i][2], mode == 0 ? _runAES256CTR8Concur(bytes) : _runAES256CBC8Concur(bytes),
                        name + " [8 parallels, " + size + "]");
                    run(sized[i][3], mode == 0 ? _runAES256CTR16Concur(bytes) : _runAES256CBC16Concur(bytes),
                        name + " [16 parallels, " + size + "]");
                }
            }
        }
    }
    if (integrity) {
        run(f.xxh3, _runXXH3(), "XXH3");
        if (extended) {
            run(f.parity2, _runParity(), "Parity (XOR x 2)");
            run(f.parity3, _runParity3(), "Parity (XOR x 3)");
            run(f.parity4, _runParity4(), "Parity (XOR x 4)");
        }
    }
    if (disk) {
        // Besides the returned rate, the call fills in the free space found, the average call time
        // and the pre-allocation rate, all of which appear on the fwrite line of the report.
        standard.writeFigure = _runFwrite("fwrite", standard.runTime, standard.directory, standard.fileSize,
                                          standard.freeSpaceRequired, standard.openFlags, standard.blockSize,
                                          standard.preAllocationKind, standard.preAllocationSize,
                                          standard.bufferAllocationKind, standard.freeSpaceFound,
                                          standard.averageWriteCallTime, standard.preAllocatedWriteFigure);
        out("fwrite done.");
        // Needs the file that fwrite leaves behind, so it must stay after the write run and before
        // the file is removed.
        standard.readFigure = _runFread("fread", standard.runTime, standard.directory, standard.fileSize,
                                        standard.openFlags, standard.blockSize, standard.bufferAllocationKind,
                                        standard.fileSizeFound, standard.averageReadCallTime);
        // The result of the removal that follows is ignored, so a file that is already gone does
        // not disturb the run or the report.
        out("fread done.");
        ::unlink(_makeRWPath(standard.directory).c_str());
    }
    if (memory) {
        // Receives the sum that the single memcpy run hands back; it is not part of the report.
        uint64_t firstBytes = 0;
        run(f.memcpy1, _runMemcpy(firstBytes), "memcpy");
        run(f.memcpy4, _runMemcpy4Concur(), "memcpy [4 parallels]");
        run(f.memcpy8, _runMemcpy8Concur(), "memcpy [8 parallels]");
        if (extended) run(f.memcpy16, _runMemcpy16Concur(), "memcpy [16 parallels]");
    }
    out("");
    out("Finished.");

    // Report.
    std::string text = _header("Performance Configuration") + "\n";
    // The configured limits are printed with every report, whatever the categories, so the
    // measured rates can be read against them.
    text += "SendRate      : " + _rateForm(maxSendRate);
    text += "RecvRate      : " + _rateForm(maxReceiveRate);
    if (secure) {
        text += _header("Secure Communication Performance") + "\n";
        text += "AES256/GCM               : ";
        _appendSimpleResult(text, f.gcm, false, false, 0, 0, 0);
        text += "AES256/CTR               : ";
        _appendSimpleResult(text, f.ctr, false, false, 0, 0, 0);
        text += "AES256/CTR/VMAC          : ";
        // VMAC is compared with CTR, the cipher it is paired with in the label. The three HMAC
        // lines below are compared with CBC in the same way.
        _appendCombinedResult(text, f.ctr, f.vmac, "AES256/CTR", "VMAC");
        text += "AES256/CBC               : ";
        _appendSimpleResult(text, f.cbc, false, false, 0, 0, 0);
        text += "AES256/CBC/HMAC[MD5]     : ";
        _appendCombinedResult(text, f.cbc, f.md5, "AES256/CBC", "MD5");
        text += "AES256/CBC/HMAC[SHA1]    : ";
        _appendCombinedResult(text, f.cbc, f.sha1, "AES256/CBC", "SHA1");
        text += "AES256/CBC/HMAC[SHA256]  : ";
        _appendCombinedResult(text, f.cbc, f.sha256, "AES256/CBC", "SHA256");
        text += "AES256/CTR [4 parallels] : ";
        _appendSimpleResult(text, f.ctr4, false, false, 0, 0, 0);
        text += "AES256/CTR [8 parallels] : ";
        _appendSimpleResult(text, f.ctr8, false, false, 0, 0, 0);
        if (extended) {
            text += "AES256/CTR [16 parallels]: ";
            _appendSimpleResult(text, f.ctr16, false, false, 0, 0, 0);
        }
        text += "AES256/CBC [4 parallels] : ";
        _appendSimpleResult(text, f.cbc4, false, false, 0, 0, 0);
        text += "AES256/CBC [8 parallels] : ";
        _appendSimpleResult(text, f.cbc8, false, false, 0, 0, 0);
        if (extended) {
            text += "AES256/CBC [16 parallels]: ";
            _appendSimpleResult(text, f.cbc16, false, false, 0, 0, 0);
            text += _header("Secure Communication Performance (Extended)") + "\n";
            for (size_t i = 0; i < 5; ++i) {
                // "AES256/GCM [64KB]" has 17 characters and gets 9 spaces to reach 26.
                text += padded(std::string("AES256/GCM [") + SIZES[i].name + "]", 26) + ": ";
                _appendSimpleResult(text, f.gcmSized[i], false, false, 0, 0, 0);
            }
            for (int mode = 0; mode < 2; ++mode) {
                const std::string name = mode == 0 ? "AES256/CTR" : "AES256/CBC";
                const auto& sized = mode == 0 ? f.ctrSized : f.cbcSized;
                for (size_t i = 0; i < 5; ++i) {
                    const std::string size = SIZES[i].name;
                    // The order must match the second index of the sized figures, since labels[k]
                    // is printed beside sized[i][k].
                    const std::string labels[4] = {name + " [" + size + "]", name + " [" + size + ", 4 parallels]",
                                                   name + " [" + size + ", 8 parallels]",
                                                   name + " [" + size + ", 16 parallels]"};
                    for (int k = 0; k < 4; ++k) {
                        // The width 31 is exactly the length of the longest label, such as
                        // "AES256/CTR [16MB, 16 parallels]"; a longer size name would break the
                        // column.
                        text += padded(labels[k], 31) + ": ";
                        _appendSimpleResult(text, sized[i][k], false, false, 0, 0, 0);
                    }
                }
            }
        }
    }
    if (integrity) {
        text += _header("File Integrity Validation Performance") + "\n";
        text += "XXH3                    : ";
        _appendSimpleResult(text, f.xxh3, false, false, 0, 0, 0);
        if (extended) {
            text += "Parity (XOR x 2)        : ";
            _appendSimpleResult(text, f.parity2, false, false, 0, 0, 0);
            text += "Parity (XOR x 3)        : ";
            _appendSimpleResult(text, f.parity3, false, false, 0, 0, 0);
            text += "Parity (XOR x 4)        : ";
            _appendSimpleResult(text, f.parity4, false, false, 0, 0, 0);
        }
    }
    // Disk and memory share one section, so its header appears once when either or both are
    // chosen.
    if (disk || memory) {
        text += _header("Base Performance") + "\n";
        if (disk) {
            // Without a configured size the file size itself is passed, which is not below the
            // file size and so comes out as "whole".
            const int64_t increment =
                standard.preAllocationSize > 0 ? standard.preAllocationSize : standard.fileSize;
            text += "fwrite                : ";
            // The newline is held back because the pre-allocation note and the free space with the
            // call time follow on the same line.
            _appendSimpleResult(text, standard.writeFigure, true, false, 0, 0, 0);
            _appendSimpleResult(text, standard.preAllocatedWriteFigure, true, true, standard.preAllocationKind,
                                increment, standard.fileSize);
            // Large enough for any finite float in "%f": at most 39 digits, a sign, the point and
            // 6 decimals. The fread line uses the buffer again once this text has been copied out.
            char call[64];
            std::snprintf(call, sizeof call, "%f", static_cast<double>(standard.averageWriteCallTime));
            text += " (free space " + style(standard.freeSpaceFound, ::_kiv::util::KivuNumberInBytesOrBits::STYLE_KILO_1024) +
                    "B at " + standard.directory + ", call_avg " + call + " usec)\n";
            text += "fread                 : ";
            _appendSimpleResult(text, standard.readFigure, true, false, 0, 0, 0);
            std::snprintf(call, sizeof call, "%f", static_cast<double>(standard.averageReadCallTime));
            // A negative size is shown as 0, because the cast to unsigned would turn -1 into
            // 18446744073709551615.
            text += " (file size " +
                    style(static_cast<uint64_t>(standard.fileSizeFound < 0 ? 0 : standard.fileSizeFound),
                          ::_kiv::util::KivuNumberInBytesOrBits::STYLE_KILO_1024) +
                    "B, call_avg " + call + " usec)\n";
        }
        if (memory) {
            text += "memcpy                  : ";
            _appendSimpleResult(text, f.memcpy1, false, false, 0, 0, 0);
            text += "memcpy [4 parallels]    : ";
            _appendSimpleResult(text, f.memcpy4, false, false, 0, 0, 0);
            text += "memcpy [8 parallels]    : ";
            _appendSimpleResult(text, f.memcpy8, false, false, 0, 0, 0);
            if (extended) {
                text += "memcpy [16 parallels]   : ";
                _appendSimpleResult(text, f.memcpy16, false, false, 0, 0, 0);
            }
            for (const char* label : {"malloc                  : ", "posix_memalign          : ",
                                      "malloc_align_h          : ", "malloc_align_f          : "}) {
                text += std::string(label) + "not available (not available in keeping 1GB allocated)\n";
            }
        }
    }
    // The text ends with a newline whichever categories were chosen, since every line added above
    // closes itself.
    return text;
}

}  // namespace _kiv::_cli::_common
