// Seeds of the transfer option targets: the hello and request that real clients write, and the
// answers a real serving side gives them, each behind the selector byte of its target.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "fuzz/kiv_fuzz_seeds.h"
#include "fuzz/kiv_fuzz_transfer.h"
#include "protocol/messages/kivp_hello_message.h"
#include "protocol/messages/kivp_request_message.h"
#include "protocol/messages/kivp_response_message.h"
#include "testing/kivp_memory_filter.h"

namespace kiv_fuzz::seeds {

namespace {

namespace msg = ::_kiv::proto::msg;
namespace t = ::kiv_fuzz::transfer;
using Bytes = std::vector<uint8_t>;

template <class Message>
void append(Bytes& out, Message& message) {
    message._fix2send();
    kiv_testing::KivpMemoryFilter memory;
    message.s_send(memory.filter.get());
    out.insert(out.end(), memory.stage->sent.begin(), memory.stage->sent.end());
}

// selector 0x04 = version 2.3 (t::versionOf), bit 0 = sequence 5.
void negotiation(const std::string& name, uint8_t selector, const t::Node& node) {
    const uint16_t sequence = t::sequenceOf(selector);
    t::Side client(false, t::versionOf(selector));
    t::buildClient(client, sequence, node);
    Bytes request = {selector};
    if (sequence == 0) {
        std::unique_ptr<msg::KivpHelloMessage> hello(msg::KivpHelloMessage::createInstance(true));
        client.handler->onNextMessage(hello.get(), 1);
        append(request, *hello);
    }
    std::unique_ptr<msg::KivpRequestMessage> sent(msg::KivpRequestMessage::createInstance(sequence == 0));
    client.handler->onNextMessage(sent.get(), 2);
    append(request, *sent);
    write("transfer_request_options", name, request);

    // The serving side's answer to it.
    t::Side server(true, t::versionOf(selector));
    t::buildServer(server, sequence);
    kiv_testing::KivpMemoryFilter memory;
    memory.feed(Bytes(request.begin() + 1, request.end()));
    try {
        for (int i = 0; i < (sequence == 0 ? 2 : 1); ++i) {
            std::unique_ptr<msg::KivpMessageHeader> header(msg::KivpMessageHeader::createInstance(false));
            bool endOfStream = false;
            header->s_recv(memory.filter.get(), &endOfStream);
            if (header->isHello()) {
                std::unique_ptr<msg::KivpHelloMessage> hello(msg::KivpHelloMessage::createInstance(header.release()));
                hello->s_recv(memory.filter.get());
                server.handler->onNotified(hello.get(), 1);
            } else {
                std::unique_ptr<msg::KivpRequestMessage> received(
                    msg::KivpRequestMessage::createInstance(header.release()));
                received->s_recv(memory.filter.get());
                server.handler->onNotified(received.get(), 2);
                std::unique_ptr<msg::KivpResponseMessage> response(msg::KivpResponseMessage::createInstance(true));
                server.handler->onNextMessage(response.get(), 2);
                Bytes answer = {selector};
                append(answer, *response);
                write("transfer_response_answer", name, answer);
            }
        }
    } catch (const luzo::_rt::LuzoException& e) {
        fail("transfer seed " + name + ": " + e.what());
    }
}

}  // namespace

void transferSeeds() {
    t::Node pushing;
    pushing.setDstHost("server");
    pushing.addSource("/nonexistent/kiv-fuzz/a");
    pushing.addSource("/nonexistent/kiv-fuzz/b");
    pushing.setDestination("/nonexistent/kiv-fuzz/dst");
    pushing.setUseProperCopyAndSync(true);
    negotiation("push_session", 0x04, pushing);
    negotiation("push_old_peer", 0x00, pushing);

    t::Node options = pushing;
    options.setCopyInRecursive(true);
    options.setPreservePermission(true);
    options.setSyncExRsyncCompatible(true);
    options.addSyncExFilter("- *.tmp");
    options.addSyncExFilter("+ keep/");
    options.setUsermap("alice:bob");
    options.setGroupmap("staff:wheel");
    options.setModeModifiers("u+x,go-w");
    options.setSyncExBackup(true);
    options.setSyncExBackupDirectory("bak");
    options.setAtomicLikeSaving(true, true, "pre", "suf", 3, 4, "tmpd", "partd", 100, true, true, false);
    options.setBufferSize(1048576);
    negotiation("push_joined_options", 0x05, options);

    negotiation("pull_rich", 0x04, t::richNode());
    negotiation("pull_rich_joined", 0x05, t::richNode());
}

}  // namespace kiv_fuzz::seeds
