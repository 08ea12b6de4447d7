#pragma once

// A channel for the channel handler's tests: the real channel base with the figures the handler
// prints answered from a test-set record.

#include <cstdint>

#include "protocol/session/kivp_session_channel.h"

namespace kiv_testing {

struct ChannelDoubleStatistics {
    bool connected = false;
    int socket = -1;
    bool encryption = false;
    float sendRate = 0.0F;
};
extern ChannelDoubleStatistics channelDoubleStatistics;

class TestChannel : public ::_kiv::proto::KivpSessionChannel {
public:
    TestChannel(unsigned short index, bool primary, bool loopback)
        : KivpSessionChannel(nullptr, nullptr, index, false, true, primary), primary_(primary), loopback_(loopback) {
        if (channelDoubleStatistics.encryption) {
            // Only compared with null: the stages are never called.
            encrypter_ = reinterpret_cast<::_kiv::proto::filter::KivpSessionEncrypter*>(&stageStandIn_);
            decrypter_ = reinterpret_cast<::_kiv::proto::filter::KivpSessionDecrypter*>(&stageStandIn_);
        }
    }
    ~TestChannel() override {
        encrypter_ = nullptr;
        decrypter_ = nullptr;
    }
    bool isPrimary() const override { return primary_; }
    bool isSecondary() const override { return !primary_; }
    bool isLocalLoopback() const override { return loopback_; }
    ::_kiv::transport::KivtLocalLoopback* getLocalLoopback() const override { return nullptr; }
    bool isConnected() const override { return channelDoubleStatistics.connected; }
    bool isSocket() const override { return channelDoubleStatistics.socket >= 0; }
    int getSocket() const override { return channelDoubleStatistics.socket; }
    void queryPresentationStatistics(float& sender, float&, float&) const override {
        sender = channelDoubleStatistics.sendRate;
    }

protected:
    void _setup() override {}

private:
    bool primary_;
    bool loopback_;
    int stageStandIn_ = 0;
};

}  // namespace kiv_testing
