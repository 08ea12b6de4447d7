#pragma once

#include <cstdio>

namespace _kiv::_std {

// True once SIGINT, SIGTERM or SIGUSR1 (or a resource-limit signal) has been caught.
bool isStopRequested();

// A read-only stdio stream over the descriptor whose reads wait in short slices and give up once
// a stop was requested: a list that never ends (a device, a pipe kept open) cannot hold the
// program past a stop. On a stop the stream's error flag is set and errno is EINTR; the caller
// asks isStopRequested() to tell a stop from a read error. With ownsDescriptor, closing the
// stream closes the descriptor. Null (errno set) when the stream cannot be made.
FILE* openStoppableStream(int descriptor, bool ownsDescriptor);

}  // namespace _kiv::_std
