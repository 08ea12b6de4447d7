#pragma once

// What the test double of the channel base answers, and the sender double's keep-alive hook.

#include <cstdint>
#include <functional>

#include "protocol/messages/kivp_nop_message.h"
#include "protocol/session/kivp_session_channel.h"

namespace kiv_testing {

struct ChannelDoubleStatistics {
    bool connected = false;
    int socket = -1;
    bool encryption = false;
    float sendRate = 0.0F;
};
extern ChannelDoubleStatistics channelDoubleStatistics;

using SenderDoubleHook = std::function<::_kiv::proto::msg::KivpNopMessage*(uint32_t)>;
extern SenderDoubleHook senderDoubleHook;

class TestChannel : public ::_kiv::proto::KivpSessionChannel {
public:
    TestChannel(unsigned short index, bool primary, bool loopback)
        : KivpSessionChannel(nullptr, nullptr, index, false, true, primary), primary_(primary), loopback_(loopback) {}
    bool isPrimary() const override { return primary_; }
    bool isSecondary() const override { return !primary_; }
    bool isLocalLoopback() const override { return loopback_; }
    ::_kiv::transport::KivtLocalLoopback* getLocalLoopback() const override { return nullptr; }

private:
    bool primary_;
    bool loopback_;
};

}  // namespace kiv_testing
