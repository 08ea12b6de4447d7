// The inbound reordering queue of a bonded session, fed the message sequence numbers a logged-in
// peer chooses on its secondary channels. The input is the first expected sequence (4 bytes,
// big-endian), then steps: an even byte offers a message (bit 1: its sequence is the next
// expected one plus the following byte, else the following 4 bytes as they are), an odd byte
// polls. Checked against a model: an offer behind the next expected one or already queued is
// refused with the runtime's exception and nothing else is; polls hand out exactly the next
// expected sequence, in order across the 2^32 wrap.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>

#include "foundation/rt/exceptions.h"
#include "protocol/messages/kivp_exception.h"
#include "protocol/messages/kivp_nop_message.h"
#include "protocol/session/filter/kivp_session_channel_bonding_filter.h"

using _kiv::proto::filter::KivpFilterMessageOrderedQueue;
using _kiv::proto::msg::KivpMessage;
using _kiv::proto::msg::KivpNopMessage;

namespace {

uint32_t read32(const uint8_t* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) {
        return 0;
    }
    uint32_t next = read32(data);
    KivpFilterMessageOrderedQueue queue(next);
    std::set<uint32_t> queued;
    size_t at = 4;
    while (at < size) {
        const uint8_t step = data[at++];
        if ((step & 1) != 0) {
            std::unique_ptr<KivpMessage> message(queue.poll());
            if (queued.count(next) == 0) {
                if (message) __builtin_trap();
                continue;
            }
            if (!message || message->getMessageSequence() != next) __builtin_trap();
            queued.erase(next);
            next++;
            continue;
        }
        uint32_t sequence = 0;
        if ((step & 2) != 0) {
            if (at >= size) break;
            sequence = next + data[at++];
        } else {
            if (size - at < 4) break;
            sequence = read32(data + at);
            at += 4;
        }
        std::unique_ptr<KivpNopMessage> nop(KivpNopMessage::createInstance(true));
        nop->setMessageSequence(sequence);
        const bool refused = sequence - next >= KivpFilterMessageOrderedQueue::CAPACITY_ || queued.count(sequence) != 0;
        try {
            if (queue.offer(nop.get())) {
                nop.release();
                if (refused) __builtin_trap();
                queued.insert(sequence);
            }
        } catch (const _kiv::proto::KivpException&) {
            if (!refused) __builtin_trap();
        }
        if (queue.size() != queued.size() || queue.getSequence() != next) __builtin_trap();
    }
    return 0;
}
