#pragma once

// Reading what the transfer's queues and adapters hand out in its wire form: each message is
// written through the in-memory filter and read back as the receiving transport does.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "protocol/messages/kivp_message.h"
#include "testing/kivp_synthetic_clock.h"
#include "testing/protocol/messages/kivp_session_message_test_util.h"
#include "testing/transfer/kivdt_transfer_doubles.h"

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

// One step of an adapter's table of when its sender may wait: what is done, then whether the
// sender's next wait of 700 microseconds runs (true) or ends at once.
struct KivdSenderWaitStep {
    const char* what;
    std::function<void()> act;
    bool waits;
};

template <class Adapter>
void expectSenderWaits(KivpSyntheticClock& clock, Adapter& adapter, const std::vector<KivdSenderWaitStep>& steps) {
    for (const KivdSenderWaitStep& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        clock.clearRecords();
        adapter.waitForNextMessage(700);
        EXPECT_EQ(clock.waits(), step.waits ? std::vector<long long> {700} : std::vector<long long> {});
    }
}

}  // namespace kiv_testing
