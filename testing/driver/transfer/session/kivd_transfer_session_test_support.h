#pragma once

// Reading what the transfer's queues and adapters hand out in its wire form: each message is
// written through the in-memory filter and read back as the receiving transport does.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "protocol/messages/kivp_message.h"
#include "testing/protocol/messages/kivp_session_message_test_util.h"
#include "testing/kivdt_transfer_doubles.h"

namespace kiv_testing {

// Written and read back as the receiving side reads it; the sent message, which must be of that
// class, is deleted.
template <class Message>
std::unique_ptr<Message> kivdtThroughWire(::_kiv::proto::msg::KivpMessage* sent) {
    std::unique_ptr<::_kiv::proto::msg::KivpMessage> owned(sent);
    auto* typed = dynamic_cast<Message*>(sent);
    EXPECT_NE(typed, nullptr) << "no message of the expected class";
    if (typed == nullptr) {
        return nullptr;
    }
    return kivpMessageReceived<Message>(kivpMessageSent(*typed));
}

// A message the test keeps, as the receiving side reads it.
template <class Message>
std::unique_ptr<Message> kivdtCopyThroughWire(Message& sent) {
    return kivpMessageReceived<Message>(kivpMessageSent(sent));
}

}  // namespace kiv_testing
