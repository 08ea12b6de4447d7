/*
 * Checks the host benchmark: how its category list is parsed, how figures become text, how a timed
 * run turns bytes and time into bits per second, and how the whole report is laid out. The timed
 * tests put a StepClock in use through ClockInUse before they call KivCLIUtility, so elapsed time
 * follows from the number of clock readings and not from the machine. That makes figures such as
 * 65536 * 8 exact on fast and slow hosts alike. The report tests also capture descriptor 1,
 * because the plan and progress lines go to standard output while the report comes back as a
 * string.
 */
#include <gtest/gtest.h>

#include <string>

#include "cli/common/kiv_cli_utility.h"
#include "testing/cli/common/kiv_cli_utility_test_support.h"
#include "foundation/rt/exceptions.h"

namespace {

using _kiv::_cli::_common::KivCLIDiskBenchmarkSettings;
using _kiv::_cli::_common::KivCLIUtility;
using kiv_cli_testing::ClockInUse;
using kiv_cli_testing::StepClock;
using kiv_cli_testing::Terminal;

// The stepping clocks count in microseconds, so a clock built with this value moves on one second
// a reading.
constexpr int64_t SECOND = 1000000;

// Items are trimmed and matched without regard to case, repeated items do no harm and blank items
// are skipped. Thus " SECURE , disk " selects two categories, while ",," selects none and is not
// an error.
TEST(HostBenchmarkCategories, Table) {
    struct Row {
        const char* text;
        bool secure, integrity, disk, memory;
    } rows[] = {
        {" SECURE , disk ", true, false, true, false},
        {"all", true, true, true, true},
        {"all,disk", true, true, true, true},
        {"Memory,memory", false, false, false, true},
        {"\tintegrity\t", false, true, false, false},
        {",,", false, false, false, false},
        {" , ,", false, false, false, false},
        {"", false, false, false, false},
    };
    for (const auto& row : rows) {
        // The flags start as true so that a category the text does not name has to be cleared by
        // the parser; a flag left untouched would show up here.
        bool s = true, i = true, d = true, m = true;
        KivCLIUtility::getRunHostBenchmarkCategories(row.text, s, i, d, m);
        EXPECT_EQ(s, row.secure) << row.text;
        EXPECT_EQ(i, row.integrity) << row.text;
        EXPECT_EQ(d, row.disk) << row.text;
        EXPECT_EQ(m, row.memory) << row.text;
    }
    // Here the flags start as false, so that the true found after the second throw can only come
    // from "secure" having been taken before "cpu" was refused.
    bool s = false, i = false, d = false, m = false;
    EXPECT_THROW(KivCLIUtility::getRunHostBenchmarkCategories("cpu", s, i, d, m),
                 luzo::_rt::LuzoIllegalArgumentException);
    EXPECT_THROW(KivCLIUtility::getRunHostBenchmarkCategories("secure,cpu", s, i, d, m),
                 luzo::_rt::LuzoIllegalArgumentException);
    EXPECT_TRUE(s);  // items before the refused one have been taken
}

// Rates go in as bytes per second and come out as bits: 12500000000 * 8 gives 100.00Gbps. The
// value 1 << 60 already reads as unlimited, and one less is still printed as a number, 9.22Ebps,
// which pins the border exactly.
TEST(HostBenchmarkReport, NothingSelectedGivesOnlyTheConfiguration) {
    StepClock clock(SECOND);
    ClockInUse use(&clock);
    kiv_testing::CaptureFd out(1);
    const std::string result = KivCLIUtility::_runHostBenchmark(1, 12500000000ULL, 1ULL << 60, {}, false, false,
                                                                false, false);
    EXPECT_EQ(out.finish(), "Benchmarking the following targets ...\n\n"
                            "Running ... (this will take several minutes until finished)\n\nFinished.\n");
    EXPECT_EQ(result, KivCLIUtility::_header("Performance Configuration") +
                          "\nSendRate      : 100.00Gbps\nRecvRate      : unlimited\n");
    EXPECT_EQ(KivCLIUtility::_rateForm((1ULL << 60) - 1), "9.22Ebps\n");
    EXPECT_EQ(KivCLIUtility::_rateForm(100), "800.00bps\n");
    EXPECT_EQ(KivCLIUtility::_rateForm(~0ULL), "unlimited\n");
}

// Covers the text of single result lines, without running a benchmark. Both helpers append to the
// line they are given, so the label put there first has to survive.
TEST(HostBenchmarkReport, FigureForms) {
    struct Combined {
        // The note about the slower cipher appears when aes is not above mac: 1000 against 1000
        // gets it, 2000 against 1000 does not. A mac of 0 makes the whole line not available,
        // whatever aes is.
        uint64_t aes, mac;
        const char* expected;
    } combined[] = {
        {0, 1000, "bps (AES256/CTR slower than VMAC[1.00Kbps])\n"},
        {2000, 1000, "1.00Kbps\n"},
        {1000, 1000, "1.00Kbps (AES256/CTR slower than VMAC[1.00Kbps])\n"},
        {5000, 0, "not available\n"},
    };
    for (const auto& row : combined) {
        std::string line = "AES256/CTR/VMAC          : ";
        KivCLIUtility::_appendCombinedResult(line, row.aes, row.mac, "AES256/CTR", "VMAC");
        EXPECT_EQ(line, std::string("AES256/CTR/VMAC          : ") + row.expected);
    }
    struct Simple {
        uint64_t figure;
        // With preAllocation the figure is a bracketed addition to a line that already has its
        // main figure, so a figure of 0 adds nothing at all; without it, 0 is spelled out as not
        // available.
        bool noNewline, preAllocation;
        int kind;
        // An increment of 0, or one equal to the file size, is shown as whole. Only a smaller one
        // is named by size: 1073741824 of 4294967296 gives "increment 1.00GB".
        int64_t increment, fileSize;
        const char* appended;
        const char* returned;
    } simple[] = {
        {1520000000, true, true, 1, 1073741824, 4294967296, " [pre_alloc 1.52Gbps, native, increment 1.00GB]", "1.52G"},
        {1520000000, false, true, 2, 0, 4294967296, " [pre_alloc 1.52Gbps, posix, whole]\n", "1.52G"},
        {1520000000, true, true, 2, 4294967296, 4294967296, " [pre_alloc 1.52Gbps, posix, whole]", "1.52G"},
        {9870000000, false, false, 0, 0, 0, "9.87Gbps\n", "9.87G"},
        {0, false, false, 0, 0, 0, "not available\n", ""},
        {0, true, false, 0, 0, 0, "not available", ""},
        {0, false, true, 1, 0, 0, "", ""},
    };
    for (const auto& row : simple) {
        std::string line;
        // The return value is the bare figure without "bps", and it is empty when the figure is 0,
        // so both results of the call need checking.
        EXPECT_EQ(KivCLIUtility::_appendSimpleResult(line, row.figure, row.noNewline, row.preAllocation, row.kind,
                                                     row.increment, row.fileSize),
                  row.returned);
        EXPECT_EQ(line, row.appended);
    }
}

// The first argument is the bytes of one pass, the second a cap on the total bytes, with 0 for no
// cap. Eleven passes of 1000 bytes in eleven seconds make 11000 * 8 / 11 = 8000 bits per second.
TEST(HostBenchmarkMeasure, SchemeOnSyntheticTime) {
    {
        // One second a pass: the pass that crosses ten seconds still counts, eleven in all.
        StepClock clock(SECOND);
        ClockInUse use(&clock);
        int passes = 0;
        EXPECT_EQ(KivCLIUtility::_measure(1000, 0, [&] { ++passes; }), 1000u * 8);
        EXPECT_EQ(passes, 11);
    }
    {
        // The cap ends the run early: five passes of 1000 bytes over five milliseconds.
        StepClock clock(1000);
        ClockInUse use(&clock);
        int passes = 0;
        EXPECT_EQ(KivCLIUtility::_measure(1000, 5000, [&] { ++passes; }), 5000u * 8000 / 5);
        EXPECT_EQ(passes, 5);
    }
    {
        // Under one millisecond gives 0, not a division by zero.
        StepClock clock(100);
        ClockInUse use(&clock);
        EXPECT_EQ(KivCLIUtility::_measure(1000, 3000, [] {}), 0u);
    }
    // A clock that stops giving readings makes the figure 0 wherever that happens, even when
    // passes have already been counted; a partial figure must not come out.
    for (int failAfter : {0, 1, 4}) {
        StepClock clock(SECOND, failAfter);
        ClockInUse use(&clock);
        EXPECT_EQ(KivCLIUtility::_measure(1000, 0, [] {}), 0u) << failAfter;
    }
}

// The AES runs are told their block size, while the other runs use 64 KiB buffers of their own.
// One StepClock serves all of them in turn, which works because each run measures only the
// difference between its own readings.
TEST(HostBenchmarkRuns, CipherMacHashAndParityFigures) {
    StepClock clock(SECOND);
    ClockInUse use(&clock);
    Terminal terminal;
    // Eleven passes over eleven seconds: every figure is the bytes of one pass times 8.
    EXPECT_EQ(KivCLIUtility::_runAES256GCM(65536), 65536u * 8);
    EXPECT_EQ(KivCLIUtility::_runAES256CTR(65536), 65536u * 8);
    EXPECT_EQ(KivCLIUtility::_runAES256CBC(65536), 65536u * 8);
    EXPECT_EQ(KivCLIUtility::_runVmacAES(), 65536u * 8);
    EXPECT_EQ(KivCLIUtility::_runMD5(), 65536u * 8);
    EXPECT_EQ(KivCLIUtility::_runSHA1(), 65536u * 8);
    EXPECT_EQ(KivCLIUtility::_runSHA256(), 65536u * 8);
    EXPECT_EQ(KivCLIUtility::_runXXH3(), 65536u * 8);
    // Parity counts all its inputs: two buffers are 131072 bytes a pass.
    EXPECT_EQ(KivCLIUtility::_runParity(), 131072u * 8);
    // Three and four inputs of 65536 bytes make 196608 and 262144 bytes a pass.
    EXPECT_EQ(KivCLIUtility::_runParity3(), 196608u * 8);
    EXPECT_EQ(KivCLIUtility::_runParity4(), 262144u * 8);
    // The captured text is read only after finish(). An empty err shows that no run got its figure
    // by way of a reported failure.
    terminal.finish();
    EXPECT_EQ(terminal.err, "");
}

// An unknown transformation comes out of __runAES as an exception, and _logRunFailure is what
// turns an exception into a terminal line. The terminal gets the label alone; the exception's text
// "why" must not appear there.
TEST(HostBenchmarkRuns, FailuresGiveZeroAndTheirLabel) {
    EXPECT_THROW(_kiv::_cli::_common::__runAES("AES/XYZ/NoPadding", 0, 16, false), luzo::_rt::LuzoException);
    Terminal terminal;
    KivCLIUtility::_logRunFailure("AES256/GCM", luzo::_rt::LuzoRuntimeException("x", 1, "why"));
    terminal.finish();
    EXPECT_EQ(terminal.err, "AES256/GCM :\n");
}

// The concurrent runs add up the figures of their runners, so a runner that fails contributes 0
// and does not make the call throw.
TEST(HostBenchmarkRuns, ConcurrentRuns) {
    {
        // Every runner fails (no clock): the sum is 0, and the waiting went in 64 ms steps.
        StepClock clock(SECOND, 0);
        ClockInUse use(&clock);
        EXPECT_EQ(KivCLIUtility::_runAES256CTR4Concur(65536), 0u);
        // Pauses are in microseconds: at least one wait of 64 ms must have been made, and the
        // remainder check below rules out waits of another length.
        EXPECT_GE(clock.paused(), 64000u);
        EXPECT_EQ(clock.paused() % 64000, 0u);
        EXPECT_EQ(KivCLIUtility::_runAES256CBC8Concur(65536), 0u);
    }
    {
        StepClock clock(SECOND);
        ClockInUse use(&clock);
        // Only a figure above zero is asked for here, not an exact one as in the single runs.
        EXPECT_GT(KivCLIUtility::_runAES256CTR4Concur(65536), 0u);
        EXPECT_GT(KivCLIUtility::_runAES256CBC4Concur(65536), 0u);
    }
}

// A pass copies 32 MiB. Eleven passes over eleven seconds give 33554432 * 8, and the run with four
// workers has to give the same, since the clock moves by readings and not by copying speed.
TEST(HostBenchmarkRuns, MemoryCopies) {
    StepClock clock(SECOND);
    ClockInUse use(&clock);
    uint64_t sum = 0;
    EXPECT_EQ(KivCLIUtility::_runMemcpy(sum), 33554432u * 8);
    EXPECT_EQ(sum, 11u);  // the first byte of every copy
    // The one second pause comes before the first reading, so it shows in paused() but not in the
    // figure.
    EXPECT_GE(clock.paused(), 1000000u);
    EXPECT_EQ(KivCLIUtility::_runMemcpy4Concur(), 33554432u * 8);
}

// Level 2 adds the parity runs over three and four inputs and changes the announced duration. The
// figures are those of the single runs in decimal units: 65536 * 8 = 524288 is 524.29Kbps and
// 131072 * 8 = 1048576 is 1.05Mbps.
TEST(HostBenchmarkReport, ExtendedIntegrityRunAndItsReport) {
    StepClock clock(SECOND);
    ClockInUse use(&clock);
    kiv_testing::CaptureFd out(1);
    const std::string result =
        KivCLIUtility::_runHostBenchmark(2, 1000, 1000, {}, false, true, false, false);
    const std::string plan = out.finish();
    EXPECT_EQ(plan, "Benchmarking the following targets ...\nXXH3\nParity (XOR x 2)\nParity (XOR x 3)\n"
                    "Parity (XOR x 4)\n\nRunning ... (this will take a long time until finished)\n"
                    "XXH3 done.\nParity (XOR x 2) done.\nParity (XOR x 3) done.\nParity (XOR x 4) done.\n\nFinished.\n");
    EXPECT_EQ(result, KivCLIUtility::_header("Performance Configuration") +
                          "\nSendRate      : 8.00Kbps\nRecvRate      : 8.00Kbps\n" +
                          KivCLIUtility::_header("File Integrity Validation Performance") +
                          "\nXXH3                    : 524.29Kbps\nParity (XOR x 2)        : 1.05Mbps\n"
                          "Parity (XOR x 3)        : 1.57Mbps\nParity (XOR x 4)        : 2.10Mbps\n");
}

// At level 1 the copy with 16 workers is left out of the plan. The plan names malloc and malloc
// with 1GB kept as two targets, but the report joins them in one line, the second figure in
// brackets.
TEST(HostBenchmarkReport, MemoryAloneHasNoDiskLines) {
    StepClock clock(SECOND);
    ClockInUse use(&clock);
    kiv_testing::CaptureFd out(1);
    const std::string result = KivCLIUtility::_runHostBenchmark(1, 1000, 1000, {}, false, false, false, true);
    const std::string plan = out.finish();
    EXPECT_NE(plan.find("memcpy [8 parallels]\nmalloc\nmalloc [keeping 1GB allocated]\nposix_memalign\n"),
              std::string::npos);
    EXPECT_EQ(plan.find("memcpy [16 parallels]"), std::string::npos);
    // If the header were missing, find would give npos and substr would throw, so the test fails
    // instead of comparing the wrong text.
    const std::string base = result.substr(result.find(KivCLIUtility::_header("Base Performance")));
    EXPECT_EQ(base, KivCLIUtility::_header("Base Performance") +
                        "\nmemcpy                  : 268.43Mbps\nmemcpy [4 parallels]    : 268.43Mbps\n"
                        "memcpy [8 parallels]    : 268.43Mbps\n"
                        "malloc                  : not available (not available in keeping 1GB allocated)\n"
                        "posix_memalign          : not available (not available in keeping 1GB allocated)\n"
                        "malloc_align_h          : not available (not available in keeping 1GB allocated)\n"
                        "malloc_align_f          : not available (not available in keeping 1GB allocated)\n");
    EXPECT_EQ(result.find("fwrite"), std::string::npos);
}

// Checks the order of the blocks through their positions. A linked or system block that is missing
// gives npos, the largest value, and so fails the comparison after it.
TEST(HostBenchmarkReport, ReportStandsInsideTheSystemInformationBlock) {
    StepClock clock(SECOND);
    ClockInUse use(&clock);
    kiv_testing::CaptureFd out(1);
    // Benchmark requested once without --system-info and without --version: level 1, version mode 2.
    KivCLIUtility::printSystemInformationOrRunHostBenchmark(0, 0, 1, 12500000000ULL, 12500000000ULL, {}, false, false,
                                                            false, false, "t", "v", "p");
    const std::string text = out.finish();
    // The 11 skips "Finished." and its two line ends, which leaves the report without the progress
    // text.
    const std::string report = text.substr(text.find("Finished.\n\n") + 11);
    EXPECT_EQ(report.rfind(KivCLIUtility::_header("Date and Time") + "\n", 0), 0u) << report;
    const size_t application = report.find(KivCLIUtility::_header("Application") + "\nt v / p (QwTP2 ");
    const size_t linked = report.find("\n" + KivCLIUtility::_header("Linked Libraries"));
    const size_t system = report.find(KivCLIUtility::_header("System Information"));
    const size_t configuration = report.find(KivCLIUtility::_header("Performance Configuration"));
    EXPECT_NE(application, std::string::npos);
    EXPECT_LT(application, linked);
    EXPECT_LT(linked, system);
    EXPECT_LT(system, configuration);
    EXPECT_EQ(report.find("File System Usage"), std::string::npos);
    const std::string tail = "RecvRate      : 100.00Gbps\n" + std::string(76, '-') + "\n";
    EXPECT_EQ(report.substr(report.size() - tail.size()), tail);
}

}  // namespace
