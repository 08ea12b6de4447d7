// One top-level message kind's receive: the header, then the message of that kind. Built once
// per kind, with KIV_FUZZ_KIND naming the header's test for the kind.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "foundation/rt/exceptions.h"
#include "fuzz/kiv_fuzz_messages.h"
#include "testing/kivp_memory_filter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kiv_testing::KivpMemoryFilter memory;
    memory.feed(kiv_fuzz::Bytes(data, data + size));
    try {
        std::unique_ptr<_kiv::proto::msg::KivpMessageHeader> header(
            _kiv::proto::msg::KivpMessageHeader::createInstance(false));
        bool endOfStream = false;
        header->s_recv(memory.filter.get(), &endOfStream);
        if (endOfStream || !header->KIV_FUZZ_KIND()) {
            return 0;
        }
        kiv_fuzz::Receiver receiver(memory.filter.get(), false);
        receiver.receiveMessage(memory.filter.get(), header.release(), 0);
    } catch (const luzo::_rt::LuzoException&) {
    }
    return 0;
}
