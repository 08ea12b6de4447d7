#include "transfer/initiator/kivdti_statistics.h"

#include <cstdio>

namespace _kiv::driver::transfer::initiator {

namespace {

using ull = unsigned long long;
using ::_kiv::driver::transfer::KivdtFileRequestCounters;
using ::_kiv::driver::transfer::kivdtBitsPerSecond;

const char* const CHUNK_START_MESSAGE =
    "Initializing a data and time on a statistics for a module generating chunk data (err=%d).";

}  // namespace

// ---- file requester

KivdtiFileRequesterStatistics::KivdtiFileRequesterStatistics()
    : state_(CLAZZ, "Initializing a data and time on a statistics for a module requesting files (err=%d).") {}

void KivdtiFileRequesterStatistics::updateOnFileForPreConfirming() {
    state_.update([](KivdtFileRequestCounters& c) { c.preConfirming++; });
}
void KivdtiFileRequesterStatistics::updateOnFileForPreConfirmed() {
    state_.update([](KivdtFileRequestCounters& c) { c.preConfirmed++; });
}
void KivdtiFileRequesterStatistics::updateOnFileForErrorPreConfirming() {
    state_.update([](KivdtFileRequestCounters& c) { c.errorPreConfirming++; });
}
void KivdtiFileRequesterStatistics::updateOnFileForConfirming() {
    state_.update([](KivdtFileRequestCounters& c) { c.confirming++; });
}
void KivdtiFileRequesterStatistics::updateOnFileForAccepted() {
    state_.update([](KivdtFileRequestCounters& c) { c.accepted++; });
}
void KivdtiFileRequesterStatistics::updateOnFileForErrorConfirming() {
    state_.update([](KivdtFileRequestCounters& c) { c.errorConfirming++; });
}
void KivdtiFileRequesterStatistics::endSleep() {
    const uint64_t time = sleep_.elapsed();
    state_.update([time](KivdtFileRequestCounters& c) {
        c.sleepTime += time;
        c.sleepTimes++;
    });
}
void KivdtiFileRequesterStatistics::endMakePreConfirm(uint64_t size) {
    const uint64_t time = preConfirm_.elapsed();
    state_.update([time, size](KivdtFileRequestCounters& c) {
        c.preConfirmSize += size;
        c.preConfirmTime += time;
    });
}
void KivdtiFileRequesterStatistics::endMakeConfirm(uint64_t size) {
    const uint64_t time = confirm_.elapsed();
    state_.update([time, size](KivdtFileRequestCounters& c) {
        c.confirmSize += size;
        c.confirmTime += time;
    });
}

void KivdtiFileRequesterStatistics::printToStd() const {
    ::_kiv::driver::transfer::kivdtPrintFileRequestLine("FileRequester", getElapsed(), state_.counters());
}

// ---- sync responder

KivdtiFileSyncResponderStatistics::KivdtiFileSyncResponderStatistics()
    : state_(CLAZZ,
             "Initializing a data and time on a statistics for a module responding of files in synchronization "
             "(err=%d).") {}

void KivdtiFileSyncResponderStatistics::updateOnFileForConfirming() {
    state_.update([](Counters& c) { c.confirming++; });
}
void KivdtiFileSyncResponderStatistics::updateOnFileForAccepted() {
    state_.update([](Counters& c) { c.accepted++; });
}
void KivdtiFileSyncResponderStatistics::updateOnFileForErrorConfirming() {
    state_.update([](Counters& c) { c.errorConfirming++; });
}
void KivdtiFileSyncResponderStatistics::updateOnFileForSyncing() {
    state_.update([](Counters& c) { c.syncing++; });
}
void KivdtiFileSyncResponderStatistics::updateOnFileForCompleted() {
    state_.update([](Counters& c) { c.completed++; });
}
void KivdtiFileSyncResponderStatistics::updateOnFileForErrorSyncing() {
    state_.update([](Counters& c) { c.errorSyncing++; });
}
void KivdtiFileSyncResponderStatistics::endSleep() {
    const uint64_t time = sleep_.elapsed();
    state_.update([time](Counters& c) {
        c.sleepTime += time;
        c.sleepTimes++;
    });
}

void KivdtiFileSyncResponderStatistics::printToStd() const {
    const Counters& c = state_.counters();
    std::printf(
        "FileSyncResponderStatistics %lld usec, %llu/%llu(err %llu), %llu/%llu(err %llu), sleep %llu usec/%llu "
        "times\n",
        getElapsed(), ull(c.confirming), ull(c.accepted), ull(c.errorConfirming), ull(c.syncing), ull(c.completed),
        ull(c.errorSyncing), ull(c.sleepTime), ull(c.sleepTimes));
}

// ---- chunk generator

KivdtiDataChunkGeneratorStatistics::KivdtiDataChunkGeneratorStatistics() : state_(CLAZZ, CHUNK_START_MESSAGE) {}

void KivdtiDataChunkGeneratorStatistics::updateOnDataChunkGenerated(uint64_t size) {
    state_.update([size](Counters& c) {
        c.chunks++;
        c.bytes += size;
    });
}
void KivdtiDataChunkGeneratorStatistics::endMalloc(uint64_t size) {
    const uint64_t time = malloc_.elapsed();
    state_.update([time, size](Counters& c) {
        c.mallocSize += size;
        c.mallocTime += time;
    });
}
void KivdtiDataChunkGeneratorStatistics::endReadChunk(uint64_t size) {
    const uint64_t time = read_.elapsed();
    state_.update([time, size](Counters& c) {
        c.readSize += size;
        c.readTime += time;
    });
}
void KivdtiDataChunkGeneratorStatistics::endOfferChunk(uint64_t size) {
    const uint64_t time = offer_.elapsed();
    state_.update([time, size](Counters& c) {
        c.offerSize += size;
        c.offerTime += time;
    });
}

void KivdtiDataChunkGeneratorStatistics::printToStd() const {
    const Counters& c = state_.counters();
    std::printf(
        "DataChunkGenerator %lld usec, %llu bytes/%llu chunks, malloc %llu bytes/%llu usec(%f bps), read-chunk %llu "
        "bytes/%llu usec(%f bps), offer-chunk %llu bytes/%llu usec(%f bps)\n",
        getElapsed(), ull(c.bytes), ull(c.chunks), ull(c.mallocSize), ull(c.mallocTime),
        static_cast<double>(kivdtBitsPerSecond(c.mallocSize, c.mallocTime)), ull(c.readSize), ull(c.readTime),
        static_cast<double>(kivdtBitsPerSecond(c.readSize, c.readTime)), ull(c.offerSize), ull(c.offerTime),
        static_cast<double>(kivdtBitsPerSecond(c.offerSize, c.offerTime)));
}

// ---- chunk supplier

// The supplier's start-time message keeps the generator's words.
KivdtiDataChunkSupplierStatistics::KivdtiDataChunkSupplierStatistics() : state_(CLAZZ, CHUNK_START_MESSAGE) {}

void KivdtiDataChunkSupplierStatistics::updateOnDataChunkSupplied(uint64_t size) {
    state_.update([size](Counters& c) {
        c.chunks++;
        c.bytes += size;
    });
}
void KivdtiDataChunkSupplierStatistics::endRequestChunk(uint64_t size) {
    const uint64_t time = request_.elapsed();
    state_.update([time, size](Counters& c) {
        c.requestSize += size;
        c.requestTime += time;
        c.requestTimes++;
    });
}

void KivdtiDataChunkSupplierStatistics::printToStd() const {
    const Counters& c = state_.counters();
    std::printf("DataChunkSupplier %lld usec, %llu bytes/%llu chunks, req-chunk %llu bytes/%llu usec/%llu times(%f bps)\n",
                getElapsed(), ull(c.bytes), ull(c.chunks), ull(c.requestSize), ull(c.requestTime),
                ull(c.requestTimes), static_cast<double>(kivdtBitsPerSecond(c.requestSize, c.requestTime)));
}

}  // namespace _kiv::driver::transfer::initiator
