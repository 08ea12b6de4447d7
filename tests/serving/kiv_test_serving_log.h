#pragma once

// The serving process's lines for standard error, written by a thread of their own: a full pipe
// or a reader that stopped holds that thread only, never a session. Beyond a bound of waiting
// lines new ones are dropped, and how many were is said once the writer has caught up.

#include <cstddef>
#include <cstdint>

namespace kiv_testing::serving {

// Formats one line (the break is added) and queues it; never waits on the pipe.
void kivTestServingLogLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The engine's log entries, for LUZOLogSetCallbackLogging: into the same queue, with the
// milliseconds since the process started so the steps of several threads can be put in order.
void kivTestServingLogEntry(const char* component, intptr_t reserved, int32_t line, const char* message,
                            uint8_t messageOnly);

// Waits at most the milliseconds for the queued lines to be written, as the process ends.
void kivTestServingLogFlush(int milliseconds);

// The lines waiting at most; a further one is dropped.
constexpr size_t KIV_TEST_SERVING_LOG_QUEUE = 4096;

}  // namespace kiv_testing::serving
