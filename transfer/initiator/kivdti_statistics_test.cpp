/*
 * Checks the transfer counters of both sides, from single module objects up to the initiator and
 * responder totals that hold them. Most tests follow one path: update calls or start/end pairs
 * change an object, then either a getter is compared or the text from printToStd is captured and
 * compared whole. Copies go from the called object into the argument, by query, which replaces
 * what the argument held, or by queryInMerge, which adds to it. Two tests count from several
 * threads while another thread queries, and there the exact totals are compared only after the
 * counting threads are joined.
 */
#include "transfer/initiator/kivdti_statistics.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "testing/capture_output.h"
#include "transfer/kivdt_initiator_statistics.h"
#include "transfer/kivdt_responder_statistics.h"
#include "transfer/responder/kivdtr_statistics.h"

namespace {

namespace ti = _kiv::driver::transfer::initiator;
namespace tr = _kiv::driver::transfer::responder;
using _kiv::driver::transfer::KivdtInitiatorStatistics;
using _kiv::driver::transfer::KivdtResponderStatistics;
using _kiv::driver::transfer::kivdtBitsPerSecond;

// What print writes, with each line's elapsed time replaced by "E": the tests never read the clock.
std::string printed(const std::function<void()>& print) {
    // The capture works on file descriptor 1, below the stdio buffer. It has to start before print
    // runs, and the buffer has to be flushed before finish collects the text, or the last output
    // could still sit in stdout's buffer and be missed.
    kiv_testing::CaptureFd out(1);
    print();
    std::fflush(stdout);
    // With multiline, ^ matches at the start of each line, so output of several modules is
    // normalized line by line. Only a number that directly follows the first word is replaced:
    // "FileFinder 57 usec, 0 bytes" becomes "FileFinder E usec, 0 bytes", while later figures such
    // as "sleep 0 usec" stay exact. A heading like "Initiator statistics : conv 0 usec" has no
    // number after its first word and is left alone.
    static const std::regex elapsed("^(\\w+) -?[0-9]+ usec", std::regex::multiline);
    return std::regex_replace(out.finish(), elapsed, "$1 E usec");
}

// Fresh objects are printed without a single update, so every figure but the elapsed time must be
// zero. The rates matter most here: each has a time of zero as its divisor and must still print as
// 0.000000 and not as inf or nan.
TEST(KivdtModuleStatisticsTest, StepsNeverTimedPrintZeroBytesTimeAndRate) {
    ti::KivdtiFileFinderStatistics finder;
    ti::KivdtiFileRequesterStatistics requester;
    ti::KivdtiFileDigestCalculatorStatistics digest;
    ti::KivdtiFileSyncResponderStatistics syncResponder;
    ti::KivdtiDataChunkGeneratorStatistics generator;
    ti::KivdtiDataChunkSupplierStatistics supplier;
    tr::KivdtrFileFinderStatistics rfinder;
    tr::KivdtrFileResponderStatistics responder;
    tr::KivdtrFileDigestCalculatorStatistics rdigest;
    tr::KivdtrFileSyncRequesterStatistics syncRequester;
    tr::KivdtrFileSyncDeleterStatistics syncDeleter;
    tr::KivdtrDataChunkReceiverStatistics receiver;
    tr::KivdtrDataChunkWriterStatistics writer;
    struct Case {
        std::function<void()> print;
        const char* line;
    };
    // The lambdas hold references to the objects above, so those must outlive the table. Each
    // expected text is the full line with its newline, which makes a change of wording, spacing or
    // field order fail here.
    const Case cases[] = {
        {[&] { finder.printToStd(); },
         "FileFinder E usec, 0 bytes/0 files, sleep 0 usec/0 times, perf 0 usec/0 times\n"},
        {[&] { requester.printToStd(); },
         "FileRequester E usec, 0/0(err 0), 0/0(err 0), sleep 0 usec/0 times, pre-conf 0 bytes/0 usec(0.000000 bps), "
         "conf 0 bytes/0 usec(0.000000 bps)\n"},
        {[&] { digest.printToStd(); },
         "FileDigestCalculatorStatistics E usec, 0 calculations, calculation 0 bytes/0 usec(0.000000 bps)\n"},
        {[&] { syncResponder.printToStd(); },
         "FileSyncResponderStatistics E usec, 0/0(err 0), 0/0(err 0), sleep 0 usec/0 times\n"},
        {[&] { generator.printToStd(); },
         "DataChunkGenerator E usec, 0 bytes/0 chunks, malloc 0 bytes/0 usec(0.000000 bps), read-chunk 0 bytes/0 "
         "usec(0.000000 bps), offer-chunk 0 bytes/0 usec(0.000000 bps)\n"},
        {[&] { supplier.printToStd(); },
         "DataChunkSupplier E usec, 0 bytes/0 chunks, req-chunk 0 bytes/0 usec/0 times(0.000000 bps)\n"},
        {[&] { rfinder.printToStd(); },
         "FileFinder E usec, 0 bytes/0 files, sleep 0 usec/0 times, perf 0 usec/0 times\n"},
        {[&] { responder.printToStd(); },
         "FileResponder E usec, 0/0(err 0), 0/0(err 0), sleep 0 usec/0 times, pre-conf 0 bytes/0 usec(0.000000 bps), "
         "conf 0 bytes/0 usec(0.000000 bps)\n"},
        {[&] { rdigest.printToStd(); },
         "FileDigestCalculatorStatistics E usec, 0 calculations, calculation 0 bytes/0 usec(0.000000 bps)\n"},
        {[&] { syncRequester.printToStd(); }, "FileSyncRequesterStatistics E usec, 0, sleep 0 usec/0 times\n"},
        {[&] { syncDeleter.printToStd(); },
         "FileSyncDeleterStatistics E usec, 0(err 0), 0/0(err 0), sleep 0 usec/0 times\n"},
        {[&] { receiver.printToStd(); },
         "DataChunkReceiver E usec, 0 bytes/0 chunks, notify-chunk 0 bytes/0 usec(0.000000 bps)\n"},
        {[&] { writer.printToStd(); },
         "DataChunkWriter E usec, 0 bytes/0 chunks, write-chunk 0 bytes/0 usec(0.000000 bps), query-file 0 times/0 "
         "usec\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(printed(c.print), c.line);
    }
    // A time of zero microseconds gives a rate of zero instead of a division by zero, even when
    // bytes were counted.
    EXPECT_EQ(kivdtBitsPerSecond(1000, 0), 0.0f);
    // The rate is in bits: 1000 bytes are 8000 bits, and 1000000 usec are one second, hence 8000.
    EXPECT_FLOAT_EQ(kivdtBitsPerSecond(1000, 1000000), 8000.0f);  // 1000 bytes in one second
}

// Updates are repeated a different number of times where possible, so that two counters printed in
// each other's place change the text.
TEST(KivdtModuleStatisticsTest, CountersPrintInTheirPlaces) {
    // Three pre-confirming, two pre-confirmed and one error must print as "3/2(err 1)"; two
    // confirming, one accepted and one error as "2/1(err 1)". None of these updates may touch the
    // timed sizes, which stay at zero.
    ti::KivdtiFileRequesterStatistics requester;
    requester.updateOnFileForPreConfirming();
    requester.updateOnFileForPreConfirming();
    requester.updateOnFileForPreConfirming();
    requester.updateOnFileForPreConfirmed();
    requester.updateOnFileForPreConfirmed();
    requester.updateOnFileForErrorPreConfirming();
    requester.updateOnFileForConfirming();
    requester.updateOnFileForConfirming();
    requester.updateOnFileForAccepted();
    requester.updateOnFileForErrorConfirming();
    EXPECT_EQ(printed([&] { requester.printToStd(); }),
              "FileRequester E usec, 3/2(err 1), 2/1(err 1), sleep 0 usec/0 times, pre-conf 0 bytes/0 usec(0.000000 "
              "bps), conf 0 bytes/0 usec(0.000000 bps)\n");

    // The first group is confirming/accepted, here 1/1, and the second syncing/completed, here
    // 2/1. The errors were never updated and stay zero in both groups.
    ti::KivdtiFileSyncResponderStatistics syncResponder;
    syncResponder.updateOnFileForConfirming();
    syncResponder.updateOnFileForAccepted();
    syncResponder.updateOnFileForSyncing();
    syncResponder.updateOnFileForSyncing();
    syncResponder.updateOnFileForCompleted();
    EXPECT_EQ(printed([&] { syncResponder.printToStd(); }),
              "FileSyncResponderStatistics E usec, 1/1(err 0), 2/1(err 0), sleep 0 usec/0 times\n");

    ti::KivdtiDataChunkGeneratorStatistics generator;
    // Each call adds one chunk and its bytes: 100 + 28 gives "128 bytes/2 chunks". The timed
    // malloc, read and offer figures are separate counters and remain zero.
    generator.updateOnDataChunkGenerated(100);
    generator.updateOnDataChunkGenerated(28);
    ti::KivdtiDataChunkSupplierStatistics supplier;
    supplier.updateOnDataChunkSupplied(64);
    ti::KivdtiFileFinderStatistics finder;
    // The argument is the file's size, so 10 and 20 print as "30 bytes/2 files".
    finder.updateOnFileOfferedForWaiting(10);
    finder.updateOnFileOfferedForWaiting(20);
    EXPECT_EQ(printed([&] { finder.printToStd(); }),
              "FileFinder E usec, 30 bytes/2 files, sleep 0 usec/0 times, perf 0 usec/0 times\n");
    EXPECT_EQ(printed([&] { generator.printToStd(); }),
              "DataChunkGenerator E usec, 128 bytes/2 chunks, malloc 0 bytes/0 usec(0.000000 bps), read-chunk 0 "
              "bytes/0 usec(0.000000 bps), offer-chunk 0 bytes/0 usec(0.000000 bps)\n");
    EXPECT_EQ(printed([&] { supplier.printToStd(); }),
              "DataChunkSupplier E usec, 64 bytes/1 chunks, req-chunk 0 bytes/0 usec/0 times(0.000000 bps)\n");

    // The deleter's first group has no confirming count, only accepted with its errors: two
    // accepted and one error print as "2(err 1)", followed by syncing/completed as "1/1(err 0)".
    tr::KivdtrFileSyncDeleterStatistics deleter;
    deleter.updateOnFileForAccepted();
    deleter.updateOnFileForAccepted();
    deleter.updateOnFileForErrorConfirming();
    deleter.updateOnFileForSyncing();
    deleter.updateOnFileForCompleted();
    EXPECT_EQ(printed([&] { deleter.printToStd(); }),
              "FileSyncDeleterStatistics E usec, 2(err 1), 1/1(err 0), sleep 0 usec/0 times\n");
    tr::KivdtrFileSyncRequesterStatistics syncRequester;
    syncRequester.updateOnFileForConfirming();
    EXPECT_EQ(printed([&] { syncRequester.printToStd(); }), "FileSyncRequesterStatistics E usec, 1, sleep 0 usec/0 times\n");
    // Errors are counted apart from successes: with one start and one error in each group the text
    // is "1/0(err 1)", so an error must not raise the confirmed or accepted figure.
    tr::KivdtrFileResponderStatistics responder;
    responder.updateOnFileForPreConfirming();
    responder.updateOnFileForErrorPreConfirming();
    responder.updateOnFileForConfirming();
    responder.updateOnFileForErrorConfirming();
    EXPECT_EQ(printed([&] { responder.printToStd(); }),
              "FileResponder E usec, 1/0(err 1), 1/0(err 1), sleep 0 usec/0 times, pre-conf 0 bytes/0 usec(0.000000 "
              "bps), conf 0 bytes/0 usec(0.000000 bps)\n");
}

// Sizes and numbers of times are compared, but no durations, since a start/end pair this short may
// well measure zero microseconds.
TEST(KivdtModuleStatisticsTest, TimedStepsCountTheirSizesAndTimes) {
    ti::KivdtiFileDigestCalculatorStatistics digest;
    digest.startCalculation();
    digest.endCalculation(4096);
    EXPECT_EQ(digest.getNumberOfCalculation(), 1U);
    EXPECT_EQ(digest.getCalculationSize(), 4096U);

    ti::KivdtiDataChunkSupplierStatistics supplier;
    // The size is handed over at the end of a pair and summed over pairs: two pairs of 512 give
    // 1024 bytes in 2 times.
    supplier.startRequestChunk();
    supplier.endRequestChunk(512);
    supplier.startRequestChunk();
    supplier.endRequestChunk(512);
    EXPECT_EQ(supplier.getRequestChunkSize(), 1024U);
    EXPECT_EQ(supplier.getRequestChunkNumberOfTimes(), 2U);
    EXPECT_EQ(supplier.getNumberOfChunks(), 0U);  // counted by the supply update only

    ti::KivdtiFileFinderStatistics finder;
    // One sleep pair against two perf pairs tells the two counters apart, as equal numbers would
    // hide a mix-up.
    finder.startSleep();
    finder.endSleep();
    finder.startPerf();
    finder.endPerf();
    finder.startPerf();
    finder.endPerf();
    EXPECT_EQ(finder.getSleepNumberOfTimes(), 1U);
    EXPECT_EQ(finder.getPerfNumberOfTimes(), 2U);

    tr::KivdtrDataChunkWriterStatistics writer;
    writer.startQueryFile();
    writer.endQueryFile();
    writer.startWriteChunk();
    writer.endWriteChunk(0);  // a failed asynchronous write closes its pair with no bytes
    EXPECT_EQ(writer.getQueryFileNumberOfTimes(), 1U);
    EXPECT_EQ(writer.getWriteChunkSize(), 0U);
    tr::KivdtrDataChunkReceiverStatistics receiver;
    // Receiving and notifying are given the same 70 bytes but are counted separately: one received
    // chunk stays one chunk after the notify pair has ended.
    receiver.updateOnDataChunkReceived(70);
    receiver.startNotifyChunk();
    receiver.endNotifyChunk(70);
    EXPECT_EQ(receiver.getNotifyChunkSize(), 70U);
    EXPECT_EQ(receiver.getNumberOfChunks(), 1U);
}

// Both objects start with counts of their own, so that a merge that overwrote the target instead
// of adding to it would fail.
TEST(KivdtModuleStatisticsTest, MergingFinderStatisticsAddsAllSixCounters) {
    ti::KivdtiFileFinderStatistics target;
    target.updateOnFileOfferedForWaiting(5);
    target.startSleep();
    target.endSleep();
    ti::KivdtiFileFinderStatistics context;
    context.updateOnFileOfferedForWaiting(7);
    context.updateOnFileOfferedForWaiting(8);
    context.startSleep();
    context.endSleep();
    context.startPerf();
    context.endPerf();
    // The measured times differ from run to run, so the expected sums are taken from both objects
    // beforehand. They must be read before the merge, because afterwards the target already holds
    // the sum.
    const uint64_t sleepBefore = target.getSleepTime() + context.getSleepTime();
    const uint64_t perfBefore = target.getPerfTime() + context.getPerfTime();
    // The object called is the source and the argument the target. Files become 1 + 2 = 3, bytes 5
    // + 7 + 8 = 20, sleeps 1 + 1 = 2 and perfs 0 + 1 = 1.
    context.queryInMerge(target);
    EXPECT_EQ(target.getNumberOfFiles(), 3U);
    EXPECT_EQ(target.getAmountOfSize(), 20U);
    EXPECT_EQ(target.getSleepNumberOfTimes(), 2U);
    EXPECT_EQ(target.getSleepTime(), sleepBefore);
    EXPECT_EQ(target.getPerfNumberOfTimes(), 1U);
    EXPECT_EQ(target.getPerfTime(), perfBefore);
    EXPECT_EQ(context.getNumberOfFiles(), 2U);  // the source is left as it was

    tr::KivdtrFileFinderStatistics walk;
    tr::KivdtrFileFinderStatistics walkContext;
    walkContext.updateOnFileOfferedForWaiting(9);
    walkContext.queryInMerge(walk);
    // The merge remembers nothing of earlier merges: the same source merged twice counts twice, 2
    // files and 9 + 9 = 18 bytes. A caller that wants each context counted once must merge it
    // once.
    walkContext.queryInMerge(walk);
    EXPECT_EQ(walk.getNumberOfFiles(), 2U);
    EXPECT_EQ(walk.getAmountOfSize(), 18U);
}

TEST(KivdtModuleStatisticsTest, UpdatesFromSeveralThreadsAreAllCountedWhileQueried) {
    ti::KivdtiFileRequesterStatistics requester;
    ti::KivdtiFileRequesterStatistics copy;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++) {
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; i++) {
                requester.updateOnFileForAccepted();
            }
        });
    }
    // The monitor queries while the counters move, and what it reads on the way is not compared.
    // It is the only user of copy until it is joined.
    std::thread monitor([&] {
        for (int i = 0; i < 500; i++) {
            requester.query(copy);
        }
    });
    for (std::thread& t : threads) {
        t.join();
    }
    monitor.join();
    // This query has to follow all the joins: the monitor's last one may have run before the
    // counting ended. Four threads of 2000 updates give 8000.
    requester.query(copy);
    EXPECT_EQ(copy.getNumberOfFilesAccepted(), 8000U);
}

// Each counting thread adds into its own slot, threads beyond the slots into the shared counts:
// whatever the mix, a total read while they count never goes back, and once they are done the
// totals are every thread's counts, in the statistics and in a copy made by query.
TEST(KivdtModuleStatisticsTest, PerThreadCountsSumToTheTotalsWithMoreThreadsThanSlots) {
    using State = _kiv::driver::transfer::KivdtStatisticsState<_kiv::driver::transfer::KivdtFileRequestCounters>;
    // Three more threads than there are slots, so that both ways of counting can take part in the
    // same totals.
    constexpr int THREADS = static_cast<int>(State::SLOTS) + 3;
    constexpr uint64_t ROUNDS = 3000;
    ti::KivdtiFileRequesterStatistics requester;
    // Set to the full number before the first thread starts. If each thread counted itself in, the
    // reading loop below could see zero and end before any had begun.
    std::atomic<int> running {THREADS};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; t++) {
        // The thread's number t is captured by value because the loop goes on changing it, while
        // the statistics and the running count are shared by reference.
        threads.emplace_back([&, t] {
            for (uint64_t i = 0; i < ROUNDS; i++) {
                requester.updateOnFileForPreConfirming();
                // Just the even threads confirm, and each thread adds its own size: thread 0 adds
                // 1 a round, thread 1 adds 2. If one thread's counts were lost or doubled, the
                // sums would show it.
                if (t % 2 == 0) {
                    requester.updateOnFileForPreConfirmed();
                }
                requester.startMakePreConfirm();
                requester.endMakePreConfirm(static_cast<uint64_t>(t) + 1);
            }
            running--;
        });
    }
    ti::KivdtiFileRequesterStatistics copy;
    uint64_t seen = 0;
    bool wentBack = false;
    // How often this runs depends on scheduling, and it may not run at all if the threads finish
    // first. The totals after the joins are checked in either case.
    while (running.load() > 0) {
        requester.query(copy);
        const uint64_t now = copy.getNumberOfFilesPreConfirming();
        // The flag stays set once raised, since seen follows every reading, even a lower one. The
        // upper bound catches a count read twice, for instance from a slot and again from the
        // shared counts.
        wentBack = wentBack || now < seen || now > THREADS * ROUNDS;
        seen = now;
    }
    for (std::thread& t : threads) {
        t.join();
    }
    EXPECT_FALSE(wentBack) << "a total read while counted went back or beyond";
    uint64_t evens = 0;
    uint64_t sizes = 0;
    for (int t = 0; t < THREADS; t++) {
        evens += t % 2 == 0 ? 1 : 0;
        sizes += static_cast<uint64_t>(t) + 1;
    }
    // The copy's own counts, made by this thread, give way to the totals it is given.
    copy.updateOnFileForAccepted();
    requester.query(copy);
    for (const ti::KivdtiFileRequesterStatistics* read : {&requester, &copy}) {
        EXPECT_EQ(read->getNumberOfFilesPreConfirming(), THREADS * ROUNDS);
        EXPECT_EQ(read->getNumberOfFilesPreConfirmed(), evens * ROUNDS);
        EXPECT_EQ(read->getMakePreConfirmSize(), sizes * ROUNDS);
        EXPECT_EQ(read->getNumberOfFilesAccepted(), 0U);
    }
    // A copy holds its totals because query gave them, not because it counted them. Querying it in
    // turn checks that such given totals are passed on as well.
    ti::KivdtiFileRequesterStatistics second;
    copy.query(second);
    EXPECT_EQ(second.getNumberOfFilesPreConfirming(), THREADS * ROUNDS);
}

// The numbers 1 to 5, 11 and 12 are all different, so a value copied into the wrong field is
// noticed.
TEST(KivdtInitiatorStatisticsTest, CopiesCountsAndModulePartsAndPrintsInOrder) {
    KivdtInitiatorStatistics statistics;
    statistics.setNumberOfFilesCompleted(1);
    statistics.setNumberOfDirectoriesCompleted(2);
    statistics.setNumberOfFilesRejected(3);
    statistics.setNumberOfFilesInError(4);
    statistics.setPayloadBytes(5);
    statistics.getFileFinderStatistics().updateOnFileOfferedForWaiting(11);
    statistics.getDataChunkSupplierStatistics().updateOnDataChunkSupplied(12);

    KivdtInitiatorStatistics copy;
    statistics.query(copy);
    EXPECT_EQ(copy.getNumberOfFilesCompleted(), 1U);
    EXPECT_EQ(copy.getNumberOfDirectoriesCompleted(), 2U);
    EXPECT_EQ(copy.getNumberOfFilesRejected(), 3U);
    EXPECT_EQ(copy.getNumberOfFilesInError(), 4U);
    EXPECT_EQ(copy.getPayloadBytes(), 5U);
    EXPECT_EQ(copy.getFileFinderStatistics().getAmountOfSize(), 11U);
    EXPECT_EQ(copy.getDataChunkSupplierStatistics().getAmountOfData(), 12U);

    const std::string text = printed([&] { copy.printToStd(); });
    // The line "files 1/3/4" shows completed, rejected and in error. The 2 directories and the 5
    // payload bytes have no place in it, which the newline in the expected text makes sure of.
    const std::vector<std::string> starts = {"Initiator statistics : conv 0 usec/0 times, inv 0 usec/0 times\n",
                                             "Transfer initiator statistics : files 1/3/4\n",
                                             "FileFinder E usec, 11 bytes/1 files",
                                             "FileRequester ",
                                             "FileDigestCalculatorStatistics ",
                                             "FileSyncResponderStatistics ",
                                             "DataChunkGenerator ",
                                             "DataChunkSupplier E usec, 12 bytes/1 chunks"};
    size_t position = 0;
    for (const std::string& start : starts) {
        // Asking find to return position itself means that the text must begin right there, not
        // somewhere further on. ASSERT ends the test at the first mismatch, as each later position
        // builds on the one before.
        ASSERT_EQ(text.find(start, position), position) << text;
        position = text.find('\n', position) + 1;
    }
    // The position after the last newline must be the end of the text, so no further line may
    // follow the supplier's.
    EXPECT_EQ(position, text.size());
}

// One byte amount and one file count, taken from two different modules, show that query reaches
// the parts held inside and not just the outer object.
TEST(KivdtResponderStatisticsTest, QueryCopiesTheModuleCounters) {
    KivdtResponderStatistics statistics;
    statistics.getDataChunkWriterStatistics().updateOnDataChunkWritten(40);
    statistics.getFileSyncDeleterStatistics().updateOnFileForCompleted();
    KivdtResponderStatistics copy;
    statistics.query(copy);
    EXPECT_EQ(copy.getDataChunkWriterStatistics().getAmountOfData(), 40U);
    EXPECT_EQ(copy.getFileSyncDeleterStatistics().getNumberOfFilesCompleted(), 1U);
}

}  // namespace
