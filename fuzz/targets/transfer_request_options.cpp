// The serving side's reading of a client's transfer options: a selector byte (sequence, protocol
// version), then the client's messages as a peer sends them: an optional hello, then the request.
// The serving side reads them and writes its answer. Refusals are exceptions of the runtime;
// anything else that leaves is a fault, and an answer is always one that can be sent.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "foundation/rt/exceptions.h"
#include "fuzz/kiv_fuzz_messages.h"
#include "fuzz/kiv_fuzz_transfer.h"
#include "protocol/messages/kivp_hello_message.h"
#include "protocol/messages/kivp_request_message.h"
#include "protocol/messages/kivp_response_message.h"
#include "testing/kivp_memory_filter.h"

namespace msg = _kiv::proto::msg;
namespace t = kiv_fuzz::transfer;

namespace {

std::unique_ptr<msg::KivpMessage> next(kiv_fuzz::Receiver& receiver, kiv_testing::KivpMemoryFilter& memory) {
    std::unique_ptr<msg::KivpMessageHeader> header(msg::KivpMessageHeader::createInstance(false));
    bool endOfStream = false;
    header->s_recv(memory.filter.get(), &endOfStream);
    if (endOfStream) {
        return nullptr;
    }
    return receiver.receiveMessage(memory.filter.get(), header.release(), 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    t::Side server(true, t::versionOf(data[0]));
    kiv_testing::KivpMemoryFilter memory;
    memory.feed(kiv_fuzz::Bytes(data + 1, data + size));
    kiv_fuzz::Receiver receiver(memory.filter.get(), false);
    try {
        t::buildServer(server, t::sequenceOf(data[0]));
        std::unique_ptr<msg::KivpMessage> message = next(receiver, memory);
        if (message && message->isHello()) {
            server.handler->onNotified(message.get(), 1);
            message = next(receiver, memory);
        }
        if (!message || !message->isRequest()) {
            return 0;
        }
        server.handler->onNotified(message.get(), 2);
        if (!server.handler->isNextMessageRequired(2)) {
            __builtin_trap();  // a request that was read is always answered
        }
        std::unique_ptr<msg::KivpResponseMessage> response(msg::KivpResponseMessage::createInstance(true));
        server.handler->onNextMessage(response.get(), 2);
        server.handler->onCompleted(response.get(), 2);
        if (!server.handler->isNegotiated()) {
            __builtin_trap();  // both messages recorded: the result is known
        }
        response->_fix2send();
        kiv_testing::KivpMemoryFilter out;
        response->s_send(out.filter.get());
    } catch (const luzo::_rt::LuzoException&) {
    }
    return 0;
}
