// The single operations' negotiation readers: the serving side of link, rename, chattr, listraw
// and pwd reading a client's operation request (its paths, inverted to host form, and the
// operation's own records) and answering it; or the client reading the serving side's response to
// the request it sent. The selector byte is described in kiv_fuzz_single_operations.h; the rest
// is the message as received. A refusal is the runtime's exception; whatever a serving side read
// it must be able to answer.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "foundation/rt/exceptions.h"
#include "fuzz/kiv_fuzz_single_operations.h"

namespace {

using namespace kiv_fuzz::single;

template <class Handler>
void run(uint8_t selector, const uint8_t* data, size_t size) {
    const bool overSession = (selector & OVER_SESSION) != 0;
    if ((selector & READS_RESPONSE) == 0) {
        Side<Handler> server(true);
        build(server, true, overSession);
        std::unique_ptr<msg::KivpRequestMessage> request;
        try {
            request = kiv_fuzz::received<msg::KivpRequestMessage>(data, size, &msg::KivpMessageHeader::isRequest);
            if (!request) {
                return;
            }
            server.handler->onNotified(request.get(), 2);
        } catch (const luzo::_rt::LuzoException&) {
            return;
        }
        if (server.handler->isNextMessageRequired(2)) {
            servingResponse(server);  // a request it read is one it answers
        }
        return;
    }
    Side<Handler> client(false);
    build(client, false, overSession);
    clientRequest(client);
    try {
        std::unique_ptr<msg::KivpResponseMessage> response =
            kiv_fuzz::received<msg::KivpResponseMessage>(data, size, &msg::KivpMessageHeader::isResponse);
        if (response) {
            client.handler->onNotified(response.get(), 2);
        }
    } catch (const luzo::_rt::LuzoException&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    const uint8_t selector = data[0];
    switch (selector & 7) {
    case 0: run<Link>(selector, data + 1, size - 1); break;
    case 1: run<Rename>(selector, data + 1, size - 1); break;
    case 2: run<ChangeAttribute>(selector, data + 1, size - 1); break;
    case 3: run<ListRaw>(selector, data + 1, size - 1); break;
    case 4: run<PrintWorkingDirectory>(selector, data + 1, size - 1); break;
    default: break;
    }
    return 0;
}
