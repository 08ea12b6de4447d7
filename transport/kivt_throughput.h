#pragma once

#include <sys/time.h>

#include <cstdint>
#include <memory>
#include <mutex>

#include "transport/kivt_clock.h"

namespace _kiv::transport {

// Bytes moved in one interval and when that was recorded.
class KivtThroughput {
public:
    static constexpr const char* CLAZZ = "_kiv::transport::KivtThroughput";

    explicit KivtThroughput(KivtClock clock = &KivtSystemClock) : clock_(clock) {}

    // Stamps the sample with the clock's time; a failing clock leaves the sample without a time,
    // so that no window takes it in.
    void update(int32_t interval, int64_t bytes);
    int32_t getInterval() const { return interval_; }
    int64_t getBytesTransfered() const { return bytesTransferred_; }
    // now - period <= timestamp <= now, in microseconds.
    bool isInPeriod(const struct timeval* now, int64_t period) const;
    const struct timeval& getTimestamp() const { return timestamp_; }

private:
    KivtClock clock_;
    struct timeval timestamp_ {};
    int32_t interval_ = 0;
    int64_t bytesTransferred_ = -1;
};

// Ring of the samples of the last 10 seconds; answers the rate over a recent window.
class KivtThroughputQueue {
public:
    static constexpr const char* CLAZZ = "_kiv::transport::KivtThroughputQueue";
    static constexpr int32_t SPAN_ = 10000000;

    explicit KivtThroughputQueue(KivtClock clock = &KivtSystemClock) : clock_(clock) {}
    KivtThroughputQueue(const KivtThroughputQueue&) = delete;
    KivtThroughputQueue& operator=(const KivtThroughputQueue&) = delete;
    virtual ~KivtThroughputQueue() = default;

    // The interval must divide 10 seconds; allocates every sample at once.
    void init(int32_t interval);
    void addBytesTransfered(int64_t bytes);
    // Bits per second over the intervals sampled within the last window microseconds; complete
    // (may be null) tells whether the samples covered the whole window. Never throws.
    double getThroughput(int32_t window, bool* complete);

    int32_t getSize() const { return size_; }
    int32_t getInterval() const { return interval_; }

private:
    KivtClock clock_;
    std::mutex mutex_;
    int32_t interval_ = 0;
    std::unique_ptr<std::unique_ptr<KivtThroughput>[]> samples_;
    int32_t size_ = 0;
    int32_t head_ = 0;
    int32_t tail_ = 0;
    int32_t count_ = 0;
};

}  // namespace _kiv::transport
