#include "transport/kivt_throughput.h"

#include <new>

#include "foundation/rt/exceptions.h"

namespace _kiv::transport {

using ::luzo::_rt::LuzoIllegalArgumentException;
using ::luzo::_rt::LuzoStdException;

int KivtSystemClock(struct timeval* tv) { return ::gettimeofday(tv, nullptr); }

void KivtThroughput::update(int32_t interval, int64_t bytes) {
    struct timeval now {};
    if (clock_ == nullptr || clock_(&now) != 0) {
        now = timeval{};
    }
    timestamp_ = now;
    interval_ = interval;
    bytesTransferred_ = bytes;
}

bool KivtThroughput::isInPeriod(const struct timeval* now, int64_t period) const {
    if (now == nullptr) {
        return false;
    }
    const long long age = _kivtMicrosecondsBetween(timestamp_, *now);
    return age >= 0 && age <= period;
}

void KivtThroughputQueue::init(int32_t interval) {
    if (interval <= 0 || SPAN_ % interval != 0) {
        throw LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    const int32_t size = SPAN_ / interval;
    try {
        auto samples = std::make_unique<std::unique_ptr<KivtThroughput>[]>(static_cast<size_t>(size));
        for (int32_t i = 0; i < size; ++i) {
            samples[i] = std::make_unique<KivtThroughput>(clock_);
        }
        std::lock_guard<std::mutex> lock(mutex_);
        samples_ = std::move(samples);
        interval_ = interval;
        size_ = size;
        head_ = 0;
        tail_ = 0;
        count_ = 0;
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

void KivtThroughputQueue::addBytesTransfered(int64_t bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (size_ == 0) {
        return;
    }
    if (head_ != tail_ || count_ < size_) {
        samples_[tail_]->update(interval_, bytes);
        if (++tail_ == size_) {
            tail_ = 0;
        }
        ++count_;
        return;
    }
    samples_[head_]->update(interval_, bytes);
    if (++head_ == size_) {
        head_ = 0;
    }
    if (++tail_ == size_) {
        tail_ = 0;
    }
}

double KivtThroughputQueue::getThroughput(int32_t window, bool* complete) {
    struct timeval now {};
    const bool clockRead = clock_ != nullptr && clock_(&now) == 0;
    std::lock_guard<std::mutex> lock(mutex_);
    if (window <= 0) {
        if (complete != nullptr) {
            *complete = true;
        }
        return 0.0;
    }
    bool covered = false;
    int64_t bytes = 0;
    int64_t time = 0;
    if (clockRead && size_ > 0) {
        int64_t countdown = window;
        int32_t index = tail_;
        for (;;) {
            index = index == 0 ? size_ - 1 : index - 1;
            const KivtThroughput& sample = *samples_[index];
            if (index == head_ || sample.getBytesTransfered() < 0) {
                break;
            }
            countdown -= sample.getInterval();
            if (sample.isInPeriod(&now, window)) {
                bytes += sample.getBytesTransfered();
                time += sample.getInterval();
            }
            if (countdown <= 0) {
                covered = true;
                break;
            }
        }
    }
    if (complete != nullptr) {
        *complete = covered;
    }
    if (time == 0) {
        return 0.0;
    }
    return static_cast<double>(bytes) * 8.0 * 1000.0 / (static_cast<double>(time) / 1000.0);
}

}  // namespace _kiv::transport
