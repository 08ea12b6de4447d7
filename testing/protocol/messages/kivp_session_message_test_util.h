#pragma once

// Writing a session-level message to bytes, reading it back as the receiving transport
// does, and walking the body chain on the wire, for the hello, request and response tests.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "protocol/messages/kivp_message_exception.h"
#include "protocol/messages/kivp_message_header.h"
#include "testing/kivp_memory_filter.h"

namespace kiv_testing {

using KivpWire = std::vector<uint8_t>;

inline const uint8_t* kivpText(const char* s) { return reinterpret_cast<const uint8_t*>(s); }
inline std::string kivpString(const uint8_t* p, size_t n) {
    return p == nullptr ? std::string("<null>") : std::string(reinterpret_cast<const char*>(p), n);
}

// Fixes and writes the message; its bytes.
template <class Message>
KivpWire kivpMessageSent(Message& message) {
    message._fix2send();
    KivpMemoryFilter memory;
    message.s_send(memory.filter.get());
    return memory.stage->sent;
}

// Reads the header, then the message around it.
template <class Message>
std::unique_ptr<Message> kivpMessageReceived(const KivpWire& wire, size_t cutAt = SIZE_MAX) {
    KivpMemoryFilter memory;
    memory.feed(wire, cutAt);
    std::unique_ptr<::_kiv::proto::msg::KivpMessageHeader> header(
        ::_kiv::proto::msg::KivpMessageHeader::createInstance(false));
    bool eos = false;
    header->s_recv(memory.filter.get(), &eos);
    std::unique_ptr<Message> message(Message::createInstance(header.release()));
    message->s_recv(memory.filter.get());
    return message;
}

// The message text of the message failure the receipt raises; "<none>" when it raises none.
template <class Message>
std::string kivpReceiptFailure(const KivpWire& wire) {
    try {
        kivpMessageReceived<Message>(wire);
    } catch (const ::_kiv::proto::msg::KivpMessageException& e) {
        return e.getMessage();
    }
    return "<none>";
}

// The first-body id at payload offset 0, then the next-body id of each body on the wire,
// the bodies starting at bodiesAt.
inline std::vector<uint8_t> kivpChainIds(const KivpWire& wire, size_t payloadAt, size_t bodiesAt) {
    std::vector<uint8_t> ids = {wire.at(payloadAt)};
    for (size_t at = bodiesAt; at + 4 <= wire.size();) {
        ids.push_back(wire[at]);
        const size_t length = ((wire[at + 2] << 8) | wire[at + 3]) * 8u;
        if (length == 0) {
            break;
        }
        at += length;
    }
    return ids;
}

// The positions of the next-body bytes of the bodies on the wire, in order.
inline std::vector<size_t> kivpBodyHeads(const KivpWire& wire, size_t bodiesAt) {
    std::vector<size_t> heads;
    for (size_t at = bodiesAt; at + 4 <= wire.size();) {
        heads.push_back(at);
        const size_t length = ((wire[at + 2] << 8) | wire[at + 3]) * 8u;
        if (length == 0) {
            break;
        }
        at += length;
    }
    return heads;
}

}  // namespace kiv_testing
