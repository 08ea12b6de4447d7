/*
 * Adds up what the receiving side's modules do: files confirmed, accepted, synchronized and
 * deleted, chunks received and written, and the time spent in steps and sleeps. An update method
 * passes a small lambda to state_.update, which runs it on the counters. The end methods first
 * read the timer that the matching start method in the header set, then add the time, with its
 * size or count, in one update. The print methods turn the totals into one line on standard
 * output. The counters grow by addition alone, so the figures cover the object's whole life, not
 * an interval.
 */
#include "transfer/responder/kivdtr_statistics.h"

#include <cstdio>

namespace _kiv::driver::transfer::responder {

namespace {

using ull = unsigned long long;
using ::_kiv::driver::transfer::KivdtFileRequestCounters;
using ::_kiv::driver::transfer::kivdtBitsPerSecond;

}  // namespace

// ---- file responder

KivdtrFileResponderStatistics::KivdtrFileResponderStatistics()
    : state_(CLAZZ,
             "Initializing a data and time on a statistics for a module responding against requests for files "
             "(err=%d).") {}

// The three pre-confirming counters are raised one at a time by separate calls; no method here
// derives one from another, so the module must report the begin and the outcome of a file itself.
void KivdtrFileResponderStatistics::updateOnFileForPreConfirming() {
    state_.update([](KivdtFileRequestCounters& c) { c.preConfirming++; });
}
void KivdtrFileResponderStatistics::updateOnFileForPreConfirmed() {
    state_.update([](KivdtFileRequestCounters& c) { c.preConfirmed++; });
}
void KivdtrFileResponderStatistics::updateOnFileForErrorPreConfirming() {
    state_.update([](KivdtFileRequestCounters& c) { c.errorPreConfirming++; });
}
// Confirming, accepted and errorConfirming form the second stage and are counted apart from the
// pre-confirming stage, so a file that passes both stages shows up in both groups.
void KivdtrFileResponderStatistics::updateOnFileForConfirming() {
    state_.update([](KivdtFileRequestCounters& c) { c.confirming++; });
}
void KivdtrFileResponderStatistics::updateOnFileForAccepted() {
    state_.update([](KivdtFileRequestCounters& c) { c.accepted++; });
}
void KivdtrFileResponderStatistics::updateOnFileForErrorConfirming() {
    state_.update([](KivdtFileRequestCounters& c) { c.errorConfirming++; });
}
// The time is read before the update, so waiting to enter the update is not counted as sleep. Time
// and count change in one lambda, which keeps sleepTime / sleepTimes a true average: sleeps of 100
// and 300 usec give 400 usec over 2 times.
void KivdtrFileResponderStatistics::endSleep() {
    const uint64_t time = sleep_.elapsed();
    state_.update([time](KivdtFileRequestCounters& c) {
        c.sleepTime += time;
        c.sleepTimes++;
    });
}
// Needs a startPerfPreConfirm before it, since elapsed() measures from there. The size is the
// caller's and goes in with the time, so that a rate taken from the two sums covers the same
// steps.
void KivdtrFileResponderStatistics::endPerfPreConfirm(uint64_t size) {
    const uint64_t time = preConfirm_.elapsed();
    state_.update([time, size](KivdtFileRequestCounters& c) {
        c.preConfirmSize += size;
        c.preConfirmTime += time;
    });
}
// Same scheme as endPerfPreConfirm, but with its own timer and sums, so the two stages can be
// rated separately.
void KivdtrFileResponderStatistics::endPerfConfirm(uint64_t size) {
    const uint64_t time = confirm_.elapsed();
    state_.update([time, size](KivdtFileRequestCounters& c) {
        c.confirmSize += size;
        c.confirmTime += time;
    });
}

void KivdtrFileResponderStatistics::printToStd() const {
    ::_kiv::driver::transfer::kivdtPrintFileRequestLine("FileResponder", getElapsed(), state_.counters());
}

// ---- sync requester

KivdtrFileSyncRequesterStatistics::KivdtrFileSyncRequesterStatistics()
    : state_(CLAZZ,
             "Initializing a data and time on a statistics for a module requesting of files in synchronization "
             "(err=%d).") {}

void KivdtrFileSyncRequesterStatistics::updateOnFileForConfirming() {
    state_.update([](Counters& c) { c.confirming++; });
}
void KivdtrFileSyncRequesterStatistics::endSleep() {
    const uint64_t time = sleep_.elapsed();
    state_.update([time](Counters& c) {
        c.sleepTime += time;
        c.sleepTimes++;
    });
}

// The line shows the confirming count without an error count, because this module keeps none. The
// casts to ull make the uint64_t arguments match %llu on platforms where uint64_t is unsigned
// long.
void KivdtrFileSyncRequesterStatistics::printToStd() const {
    const Counters& c = state_.counters();
    std::printf("FileSyncRequesterStatistics %lld usec, %llu, sleep %llu usec/%llu times\n", getElapsed(),
                ull(c.confirming), ull(c.sleepTime), ull(c.sleepTimes));
}

// ---- sync deleter

KivdtrFileSyncDeleterStatistics::KivdtrFileSyncDeleterStatistics()
    : state_(CLAZZ,
             "Initializing a data and time on a statistics for a module deleting files in synchronization (err=%d).") {}

void KivdtrFileSyncDeleterStatistics::updateOnFileForAccepted() {
    state_.update([](Counters& c) { c.accepted++; });
}
void KivdtrFileSyncDeleterStatistics::updateOnFileForErrorConfirming() {
    state_.update([](Counters& c) { c.errorConfirming++; });
}
// Syncing marks a deletion begun; completed and errorSyncing are its two outcomes, reported by
// their own calls.
void KivdtrFileSyncDeleterStatistics::updateOnFileForSyncing() {
    state_.update([](Counters& c) { c.syncing++; });
}
void KivdtrFileSyncDeleterStatistics::updateOnFileForCompleted() {
    state_.update([](Counters& c) { c.completed++; });
}
void KivdtrFileSyncDeleterStatistics::updateOnFileForErrorSyncing() {
    state_.update([](Counters& c) { c.errorSyncing++; });
}
void KivdtrFileSyncDeleterStatistics::endSleep() {
    const uint64_t time = sleep_.elapsed();
    state_.update([time](Counters& c) {
        c.sleepTime += time;
        c.sleepTimes++;
    });
}

// The groups read accepted(err), then begun/completed(err). Five accepted files, one confirming
// error, four begun, three completed and one failed print as "5(err 1), 4/3(err 1)".
void KivdtrFileSyncDeleterStatistics::printToStd() const {
    const Counters& c = state_.counters();
    std::printf("FileSyncDeleterStatistics %lld usec, %llu(err %llu), %llu/%llu(err %llu), sleep %llu usec/%llu times\n",
                getElapsed(), ull(c.accepted), ull(c.errorConfirming), ull(c.syncing), ull(c.completed),
                ull(c.errorSyncing), ull(c.sleepTime), ull(c.sleepTimes));
}

// ---- chunk receiver

KivdtrDataChunkReceiverStatistics::KivdtrDataChunkReceiverStatistics()
    : state_(CLAZZ, "Initializing a data and time on a statistics for a module receiving chunk data (err=%d).") {}

// One call stands for one chunk: chunks of 1000 and 500 bytes leave chunks at 2 and bytes at 1500.
void KivdtrDataChunkReceiverStatistics::updateOnDataChunkReceived(uint64_t size) {
    state_.update([size](Counters& c) {
        c.chunks++;
        c.bytes += size;
    });
}
// The notified size is summed apart from the received bytes, so the two totals may differ.
void KivdtrDataChunkReceiverStatistics::endNotifyChunk(uint64_t size) {
    const uint64_t time = notify_.elapsed();
    state_.update([time, size](Counters& c) {
        c.notifySize += size;
        c.notifyTime += time;
    });
}

// The rate comes from the summed size and time, so it is an average over the notify steps so far
// and not the speed of the last one. The cast is needed because %f takes a double.
void KivdtrDataChunkReceiverStatistics::printToStd() const {
    const Counters& c = state_.counters();
    std::printf("DataChunkReceiver %lld usec, %llu bytes/%llu chunks, notify-chunk %llu bytes/%llu usec(%f bps)\n",
                getElapsed(), ull(c.bytes), ull(c.chunks), ull(c.notifySize), ull(c.notifyTime),
                static_cast<double>(kivdtBitsPerSecond(c.notifySize, c.notifyTime)));
}

// ---- chunk writer

KivdtrDataChunkWriterStatistics::KivdtrDataChunkWriterStatistics()
    : state_(CLAZZ, "Initializing a data and time on a statistics for a module writing chunk data (err=%d).") {}

void KivdtrDataChunkWriterStatistics::updateOnDataChunkWritten(uint64_t size) {
    state_.update([size](Counters& c) {
        c.chunks++;
        c.bytes += size;
    });
}
// Adds only to the write sums; chunks and bytes change in updateOnDataChunkWritten, so a written
// chunk needs both calls to appear in both parts of the line.
void KivdtrDataChunkWriterStatistics::endWriteChunk(uint64_t size) {
    const uint64_t time = write_.elapsed();
    state_.update([time, size](Counters& c) {
        c.writeSize += size;
        c.writeTime += time;
    });
}
// File queries carry no size, so a count is kept beside the time instead and the line prints times
// and usec without a rate.
void KivdtrDataChunkWriterStatistics::endQueryFile() {
    const uint64_t time = queryFile_.elapsed();
    state_.update([time](Counters& c) {
        c.queryTimes++;
        c.queryTime += time;
    });
}

// The argument order must follow the format string exactly, as printf checks neither number nor
// type at run time.
void KivdtrDataChunkWriterStatistics::printToStd() const {
    const Counters& c = state_.counters();
    std::printf(
        "DataChunkWriter %lld usec, %llu bytes/%llu chunks, write-chunk %llu bytes/%llu usec(%f bps), query-file %llu "
        "times/%llu usec\n",
        getElapsed(), ull(c.bytes), ull(c.chunks), ull(c.writeSize), ull(c.writeTime),
        static_cast<double>(kivdtBitsPerSecond(c.writeSize, c.writeTime)), ull(c.queryTimes), ull(c.queryTime));
}

}  // namespace _kiv::driver::transfer::responder
