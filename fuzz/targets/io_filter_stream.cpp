// The I/O filter receiving a stream of messages of any kind, through the stages a session opens.

#include <cstddef>
#include <cstdint>

#include "foundation/rt/exceptions.h"
#include "fuzz/kiv_fuzz_messages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        kiv_fuzz::receiveStream(data, size, 64);
    } catch (const luzo::_rt::LuzoException&) {
        // A refused message ends the stream, as it ends a session.
    }
    return 0;
}
