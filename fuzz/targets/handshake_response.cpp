// The client's reading of the serving side's responses during negotiation: after the fixed
// identity's welcome and the client's own hello, the input is the first response (negotiated
// protocol version and its validation, retry support, challenge, the serving side's decisions)
// and, after the client's request, the second one (session properties and the secondary
// channels it supposes, the authentication's outcome). A refusal is the runtime's exception.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "foundation/rt/exceptions.h"
#include "fuzz/kiv_fuzz_handshake.h"

using namespace kiv_fuzz::handshake;

namespace {

// The fixed identity's welcome, made once: the serving side's own, as sent.
const kiv_fuzz::Bytes& welcomeBytes() {
    static const kiv_fuzz::Bytes bytes = [] {
        Server server;
        return wireOf(*server.welcome());
    }();
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Files::get();
    const kiv_fuzz::Bytes& welcome = welcomeBytes();
    Client client;
    std::unique_ptr<msg::KivpWelcomeMessage> in =
        received<msg::KivpWelcomeMessage>(welcome.data(), welcome.size(), &msg::KivpMessageHeader::isWelcome);
    client.side->notifyWelcome(in.get());
    client.hello();
    kiv_testing::KivpMemoryFilter memory;
    memory.feed(kiv_fuzz::Bytes(data, data + size));
    try {
        for (int i = 0; i < 2 && !client.side->isNegotiated(); ++i) {
            std::unique_ptr<msg::KivpMessageHeader> header(msg::KivpMessageHeader::createInstance(false));
            bool endOfStream = false;
            header->s_recv(memory.filter.get(), &endOfStream);
            if (endOfStream || !header->isResponse()) {
                return 0;
            }
            std::unique_ptr<msg::KivpResponseMessage> response(msg::KivpResponseMessage::createInstance(header.get()));
            header.release();
            response->s_recv(memory.filter.get());
            client.side->notifyResponse(response.get());
            client.request();
        }
    } catch (const luzo::_rt::LuzoException&) {
    }
    return 0;
}
