// The client's reading of the serving side's answer: a selector byte (sequence, protocol
// version), then the response as the peer sends it, read by a pulling client that asked for most
// of what an answer can turn down. Refusals are exceptions of the runtime; anything else that
// leaves is a fault.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "foundation/rt/exceptions.h"
#include "fuzz/kiv_fuzz_messages.h"
#include "fuzz/kiv_fuzz_transfer.h"
#include "protocol/messages/kivp_hello_message.h"
#include "protocol/messages/kivp_request_message.h"
#include "protocol/messages/kivp_response_message.h"
#include "runtime/log/kiv_cli_terminal_log.h"
#include "testing/kivp_memory_filter.h"

namespace msg = _kiv::proto::msg;
namespace t = kiv_fuzz::transfer;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    const uint16_t sequence = t::sequenceOf(data[0]);
    t::Side client(false, t::versionOf(data[0]));
    try {
        t::buildClient(client, sequence, t::richNode());
        if (sequence == 0) {
            std::unique_ptr<msg::KivpHelloMessage> hello(msg::KivpHelloMessage::createInstance(true));
            client.handler->onNextMessage(hello.get(), 1);
        }
        std::unique_ptr<msg::KivpRequestMessage> request(msg::KivpRequestMessage::createInstance(sequence == 0));
        client.handler->onNextMessage(request.get(), 2);
        client.handler->onCompleted(request.get(), 2);

        kiv_testing::KivpMemoryFilter memory;
        memory.feed(kiv_fuzz::Bytes(data + 1, data + size));
        std::unique_ptr<msg::KivpMessageHeader> header(msg::KivpMessageHeader::createInstance(false));
        bool endOfStream = false;
        header->s_recv(memory.filter.get(), &endOfStream);
        if (endOfStream || !header->isResponse()) {
            return 0;
        }
        kiv_fuzz::Receiver receiver(memory.filter.get(), false);
        std::unique_ptr<msg::KivpMessage> response = receiver.receiveMessage(memory.filter.get(), header.release(), 0);
        client.handler->onNotified(response.get(), 2);
        if (!client.handler->isNegotiated()) {
            __builtin_trap();  // the answer was read: the result is known
        }
        // What was taken over reads back without failing.
        for (uint16_t i = 0; i < client.handler->getNumberOfSources(); ++i) {
            [[maybe_unused]] volatile size_t length = client.handler->getSource(i).size();
        }
        [[maybe_unused]] volatile uint64_t buffer = client.handler->getBufferSize();
    } catch (const luzo::_rt::LuzoException&) {
    }
    return 0;
}
