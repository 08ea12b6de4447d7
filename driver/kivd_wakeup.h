#pragma once

#include <atomic>

#include "transport/kivt_wakeup.h"

namespace _kiv::driver {

// The modules' doorbell is the transport layer's, which the session's sender rings too.
using KivdWakeup = ::_kiv::transport::KivtWakeup;

// The two ends a queue wakes: its consumer when an entry arrives, its producer when room is made.
// Either may be unset; each is set by its module when the stages are joined.
class KivdHandOff {
public:
    void setConsumer(KivdWakeup* wakeup) { consumer_.store(wakeup); }
    void setProducer(KivdWakeup* wakeup) { producer_.store(wakeup); }
    void arrived() { _ring(consumer_.load()); }
    void left() { _ring(producer_.load()); }

private:
    static void _ring(KivdWakeup* wakeup) {
        if (wakeup != nullptr) {
            wakeup->ring();
        }
    }

    std::atomic<KivdWakeup*> consumer_ {nullptr};
    std::atomic<KivdWakeup*> producer_ {nullptr};
};

}  // namespace _kiv::driver
