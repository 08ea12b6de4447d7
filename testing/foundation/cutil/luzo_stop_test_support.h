#pragma once

// A stop question a test answers, for the low layers' waits that a stop must end; the process is
// given back no question at the end, so no later test meets a stop of this one.

#include <atomic>

#include "foundation/cutil/luzo_stop.h"

namespace kiv_testing {

class ScopedStopQuery {
public:
    ScopedStopQuery() {
        requested() = false;
        luzo_stop_set_query([] { return requested().load(); });
    }
    ScopedStopQuery(const ScopedStopQuery&) = delete;
    ScopedStopQuery& operator=(const ScopedStopQuery&) = delete;
    ~ScopedStopQuery() { luzo_stop_set_query(nullptr); }

    // From any thread: the waits asking from now on hear a stop.
    void request() { requested() = true; }

private:
    // The question is a plain function: what it answers lives outside any object.
    static std::atomic<bool>& requested() {
        static std::atomic<bool> flag {false};
        return flag;
    }
};

}  // namespace kiv_testing
