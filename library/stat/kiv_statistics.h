/*
 * Defines read-only value objects for transport samples and for the result of an operation, along
 * with the listener interfaces that receive them. Public methods only read; the fields are
 * protected, so a subclass fills them before the object is handed to a listener as a const
 * reference. Values common to the transports sit in one base class, and each transport adds its
 * own counters and has its own listener type. Nothing here locks, so an object must not be filled
 * while another thread reads it.
 */
#pragma once

#include <time.h>

#include <cstdint>
#include <string>

// Samples of a transport connection's counters and the summary row of a finished operation, as
// a program receives them in place of the engine's statistics files.
namespace kiv::stat {

// Common root of the transport samples. It carries no data, but its virtual destructor allows
// deletion through a base pointer and dynamic_cast to the concrete sample.
// KivApplicationStatistics does not derive from it.
class KivStatistics {
public:
    KivStatistics() = default;
    virtual ~KivStatistics() = default;
};

// One sample of one transport connection.
class KivTransportStatistics : public KivStatistics {
public:
    KivTransportStatistics() = default;
    ~KivTransportStatistics() override = default;

    // Returns a copy, so the result stays valid after the sample is gone, at the cost of a string
    // copy per call.
    std::string identifier() const { return identifier_; }
    // Copies the sample's local time; the zone name pointer is set to null. Null does nothing.
    void queryDateAndTime(tm* time) const;
    // Kept apart from the calendar time because tm has no field finer than a second.
    int32_t dateAndTimeUsec() const { return dateAndTimeUsec_; }
    // Microseconds since the previous sample.
    int64_t diff() const { return diff_; }
    uint64_t tx() const { return tx_; }
    uint64_t rx() const { return rx_; }
    uint64_t txAcq() const { return txAcq_; }
    uint64_t rxAcq() const { return rxAcq_; }
    // Bits per second over the interval.
    double txThroughput() const { return txThroughput_; }
    double rxThroughput() const { return rxThroughput_; }
    // Bits per second, the transport's mean.
    double txMeanThroughput() const { return txMeanThroughput_; }
    double rxMeanThroughput() const { return rxMeanThroughput_; }

protected:
    // Filled through the library's fillable subclasses.
    void _setTransportValues(const std::string& identifier, const tm& dateAndTime, int32_t dateAndTimeUsec,
                             int64_t diff, uint64_t tx, uint64_t rx, uint64_t txAcq, uint64_t rxAcq,
                             double txThroughput, double rxThroughput, double txMeanThroughput,
                             double rxMeanThroughput);

    std::string identifier_;
    // Value-initialised, so an unfilled sample reads as all zeros. That is not a real date:
    // tm_mday 0 lies outside 1 to 31, and tm_year 0 means 1900.
    tm dateAndTime_ {};
    int32_t dateAndTimeUsec_ = 0;
    // Signed, unlike the counters below. A value of 1500000 stands for 1.5 seconds.
    int64_t diff_ = 0;
    uint64_t tx_ = 0;
    uint64_t rx_ = 0;
    uint64_t txAcq_ = 0;
    uint64_t rxAcq_ = 0;
    double txThroughput_ = 0;
    double rxThroughput_ = 0;
    double txMeanThroughput_ = 0;
    double rxMeanThroughput_ = 0;
};

// Copy a sample as this type if it has to be kept: copying it into a KivTransportStatistics object
// slices off the fields declared here.
class KivTcpStatistics : public KivTransportStatistics {
public:
    KivTcpStatistics() = default;
    ~KivTcpStatistics() override = default;

    // Bytes.
    uint64_t cwnd() const { return cwnd_; }
    // Microseconds.
    uint32_t rtt() const { return rtt_; }
    uint32_t retrans() const { return retrans_; }
    uint32_t rcvSpace() const { return rcvSpace_; }
    uint32_t sndMss() const { return sndMss_; }
    uint32_t rcvMss() const { return rcvMss_; }

protected:
    // _setTransportValues does not touch these fields. A subclass assigns them itself, and one
    // that reuses an object must set each of them again or the previous sample's value stays.
    uint64_t cwnd_ = 0;
    uint32_t rtt_ = 0;
    uint32_t retrans_ = 0;
    uint32_t rcvSpace_ = 0;
    uint32_t sndMss_ = 0;
    uint32_t rcvMss_ = 0;
};

// The TCP connection under a WebSocket.
class KivWsStatistics : public KivTransportStatistics {
public:
    KivWsStatistics() = default;
    ~KivWsStatistics() override = default;

    // The tcp_ prefix exists only on the getters; the fields behind them are named as in
    // KivTcpStatistics.
    uint64_t tcp_cwnd() const { return cwnd_; }
    uint32_t tcp_rtt() const { return rtt_; }
    uint32_t tcp_retrans() const { return retrans_; }
    uint32_t tcp_rcvSpace() const { return rcvSpace_; }
    uint32_t tcp_sndMss() const { return sndMss_; }
    uint32_t tcp_rcvMss() const { return rcvMss_; }

protected:
    // These repeat the fields of KivTcpStatistics, but the two classes are siblings. Neither
    // converts to the other, so a field added to one does not appear in the other.
    uint64_t cwnd_ = 0;
    uint32_t rtt_ = 0;
    uint32_t retrans_ = 0;
    uint32_t rcvSpace_ = 0;
    uint32_t sndMss_ = 0;
    uint32_t rcvMss_ = 0;
};

// The values the QwTP connection reports.
class KivQwtpStatistics : public KivTransportStatistics {
public:
    KivQwtpStatistics() = default;
    ~KivQwtpStatistics() override = default;

    uint64_t cwnd() const { return cwnd_; }
    // 64 bits wide here, while the TCP and WebSocket classes use 32 bits for rtt and retrans.
    // Shared code that stores these in uint32_t would cut off large values.
    uint64_t rtt() const { return rtt_; }
    uint64_t retrans() const { return retrans_; }
    uint64_t cong() const { return cong_; }
    uint64_t mss() const { return mss_; }
    uint64_t maxThroughputInBytes() const { return maxThroughputInBytes_; }
    uint64_t longCtxWait() const { return longCtxWait_; }
    uint64_t sndbufUsedInBytes() const { return sndbufUsedInBytes_; }
    uint64_t rcvbufUsedInBytes() const { return rcvbufUsedInBytes_; }
    // Named as bytes, whereas the inherited throughputs are bits per second. Multiply by 8 before
    // comparing: 1000000 bytes correspond to 8000000 bits.
    uint64_t measuredSendThpInBytes() const { return measuredSendThpInBytes_; }
    uint64_t measuredRecvThpInBytes() const { return measuredRecvThpInBytes_; }
    uint64_t notifiedRecvBufSizeInBytes() const { return notifiedRecvBufSizeInBytes_; }
    uint64_t sendCompletedSeq() const { return sendCompletedSeq_; }
    uint64_t state() const { return state_; }
    uint64_t curTargetThpInBytes() const { return curTargetThpInBytes_; }

protected:
    uint64_t cwnd_ = 0;
    uint64_t rtt_ = 0;
    uint64_t retrans_ = 0;
    uint64_t cong_ = 0;
    uint64_t mss_ = 0;
    uint64_t maxThroughputInBytes_ = 0;
    uint64_t longCtxWait_ = 0;
    uint64_t sndbufUsedInBytes_ = 0;
    uint64_t rcvbufUsedInBytes_ = 0;
    uint64_t measuredSendThpInBytes_ = 0;
    uint64_t measuredRecvThpInBytes_ = 0;
    uint64_t notifiedRecvBufSizeInBytes_ = 0;
    uint64_t sendCompletedSeq_ = 0;
    uint64_t state_ = 0;
    uint64_t curTargetThpInBytes_ = 0;
};

// The summary of one finished operation: the values of the application statistics row.
class KivApplicationStatistics {
public:
    KivApplicationStatistics() = default;
    virtual ~KivApplicationStatistics() = default;

    // Same copy rules as KivTransportStatistics::queryDateAndTime.
    void queryStartDateAndTime(tm* time) const;
    void queryEndDateAndTime(tm* time) const;
    // Microseconds.
    int64_t diffUsec() const { return diffUsec_; }
    // This and the other string getters return references into the object. They are valid only
    // while it lives and change if it is refilled, so copy the string to keep it longer.
    const std::string& operationName() const { return operationName_; }
    // Unsigned and 16 bits wide, so a negative code does not survive as such: -1 assigned to it
    // reads back as 65535.
    uint16_t exitCode() const { return exitCode_; }
    const std::string& remoteHost() const { return remoteHost_; }
    const std::string& username() const { return username_; }
    uint64_t totalBytes() const { return totalBytes_; }
    uint64_t numberOfPayloadBytes() const { return numberOfPayloadBytes_; }
    uint64_t numberOfFiles() const { return numberOfFiles_; }
    uint64_t numberOfDirs() const { return numberOfDirs_; }
    const std::string& encoding() const { return encoding_; }
    const std::string& security() const { return security_; }
    const std::string& compressor() const { return compressor_; }
    const std::string& proto() const { return proto_; }
    const std::string& local() const { return local_; }
    const std::string& foreign() const { return foreign_; }
    int32_t pid() const { return pid_; }
    bool noPrintProtocolVersion() const { return noPrintProtocolVersion_; }
    // uint8_t is a character type for iostreams, so convert both version numbers to int before
    // streaming them, or they print as characters instead of digits.
    uint8_t protocolVersionNumber() const { return protocolVersionNumber_; }
    uint8_t protocolVersionRevised() const { return protocolVersionRevised_; }

protected:
    // Filled through the library's fillable subclass; both times are required.
    void _setDateAndTimes(const tm& start, const tm& end);

    tm startDateAndTime_ {};
    tm endDateAndTime_ {};
    // Not computed from the two times. _setDateAndTimes with 10:00:00 and 10:00:02 leaves it
    // unchanged, so a subclass has to assign the duration separately.
    int64_t diffUsec_ = 0;
    std::string operationName_;
    uint16_t exitCode_ = 0;
    std::string remoteHost_;
    std::string username_;
    uint64_t totalBytes_ = 0;
    uint64_t numberOfPayloadBytes_ = 0;
    uint64_t numberOfFiles_ = 0;
    uint64_t numberOfDirs_ = 0;
    std::string encoding_;
    std::string security_;
    std::string compressor_;
    std::string proto_;
    std::string local_;
    std::string foreign_;
    int32_t pid_ = 0;
    bool noPrintProtocolVersion_ = false;
    uint8_t protocolVersionNumber_ = 0;
    uint8_t protocolVersionRevised_ = 0;
};

// Declares no callback, so a holder of this base type must know or cast to the concrete listener
// before it can deliver anything.
class KivStatisticsListener {
public:
    KivStatisticsListener() = default;
    virtual ~KivStatisticsListener() = default;
};

class KivTransportStatisticsListener : public KivStatisticsListener {
public:
    ~KivTransportStatisticsListener() override = default;
};

// setup is asked once, before the first sample, with the identifier of the sampled statistics
// object; false takes no samples. update receives each sample, last true for the final one.
class KivTcpStatisticsListener : public KivTransportStatisticsListener {
public:
    ~KivTcpStatisticsListener() override = default;
    // Returns a reference, so an implementation must hand out a string that outlives the call,
    // such as a member, and not a local or temporary.
    virtual const std::string& getDestination() const = 0;
    virtual bool setup(const std::string& identifier) = 0;
    virtual void update(const KivTcpStatistics& statistics, bool last) = 0;
};

// Has the same method names as the TCP listener, but they are declared separately in each class
// and not in the common base. A change to one interface has to be repeated in the others by hand.
class KivWsStatisticsListener : public KivTransportStatisticsListener {
public:
    ~KivWsStatisticsListener() override = default;
    virtual const std::string& getDestination() const = 0;
    virtual bool setup(const std::string& identifier) = 0;
    virtual void update(const KivWsStatistics& statistics, bool last) = 0;
};

class KivQwtpStatisticsListener : public KivTransportStatisticsListener {
public:
    ~KivQwtpStatisticsListener() override = default;
    virtual const std::string& getDestination() const = 0;
    virtual bool setup(const std::string& identifier) = 0;
    // The sample is passed by reference and nothing here extends its lifetime, so copy what is
    // needed instead of storing its address.
    virtual void update(const KivQwtpStatistics& statistics, bool last) = 0;
};

class KivApplicationStatisticsListener : public KivStatisticsListener {
public:
    ~KivApplicationStatisticsListener() override = default;
    // Takes a complete summary in one call; unlike the transport listeners, there is no setup to
    // decline it and no flag for a final call.
    virtual void record(const KivApplicationStatistics& statistics) = 0;
};

}  // namespace kiv::stat
