/*
 * Moves calendar times and counters into and out of the statistics objects. Each tm that enters or
 * leaves passes through one copy helper, so neither a stored sample nor a caller's copy holds a
 * borrowed zone name. The setters overwrite the fields they cover, and the queries leave the
 * object unchanged.
 */
#include "library/stat/kiv_statistics.h"

namespace kiv::stat {

namespace {

// Field by field: the zone name pointer of the source is not carried along.
void copyDateAndTime(tm* destination, const tm& source) {
    *destination = tm {};
    // The destination is already cleared here, so source must be a different object; copying a tm
    // onto itself would leave all fields zero.
    destination->tm_sec = source.tm_sec;
    destination->tm_min = source.tm_min;
    destination->tm_hour = source.tm_hour;
    destination->tm_mday = source.tm_mday;
    destination->tm_mon = source.tm_mon;
    destination->tm_year = source.tm_year;
    destination->tm_wday = source.tm_wday;
    destination->tm_yday = source.tm_yday;
    destination->tm_isdst = source.tm_isdst;
    destination->tm_gmtoff = source.tm_gmtoff;
    destination->tm_zone = nullptr;
}

}  // namespace

void KivTransportStatistics::queryDateAndTime(tm* time) const {
    if (time != nullptr) {
        copyDateAndTime(time, dateAndTime_);
    }
}

// Neighbouring arguments share a type, so a swapped pair still compiles. The order is send before
// receive throughout: tx, rx, txAcq, rxAcq, then the interval rates and the means.
void KivTransportStatistics::_setTransportValues(const std::string& identifier, const tm& dateAndTime,
                                                 int32_t dateAndTimeUsec, int64_t diff, uint64_t tx, uint64_t rx,
                                                 uint64_t txAcq, uint64_t rxAcq, double txThroughput,
                                                 double rxThroughput, double txMeanThroughput,
                                                 double rxMeanThroughput) {
    identifier_ = identifier;
    copyDateAndTime(&dateAndTime_, dateAndTime);
    dateAndTimeUsec_ = dateAndTimeUsec;
    diff_ = diff;
    tx_ = tx;
    rx_ = rx;
    txAcq_ = txAcq;
    rxAcq_ = rxAcq;
    txThroughput_ = txThroughput;
    rxThroughput_ = rxThroughput;
    txMeanThroughput_ = txMeanThroughput;
    rxMeanThroughput_ = rxMeanThroughput;
}

// Neither argument may refer to the member it fills, because the helper clears that member first.
void KivApplicationStatistics::_setDateAndTimes(const tm& start, const tm& end) {
    copyDateAndTime(&startDateAndTime_, start);
    copyDateAndTime(&endDateAndTime_, end);
}

void KivApplicationStatistics::queryStartDateAndTime(tm* time) const {
    if (time != nullptr) {
        copyDateAndTime(time, startDateAndTime_);
    }
}

void KivApplicationStatistics::queryEndDateAndTime(tm* time) const {
    if (time != nullptr) {
        copyDateAndTime(time, endDateAndTime_);
    }
}

}  // namespace kiv::stat
