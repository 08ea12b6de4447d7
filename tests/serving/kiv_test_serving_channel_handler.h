#pragma once

// The channel handler of the test serving process's sessions. The engine's default handler binds
// no further connection, as fits a client; a serving side takes each connection whose proof the
// session accepted. With a report file it also appends, as each channel shuts down, the bytes its
// connection carried, so a test can tell that a session really spread over its connections.

#include <string>
#include <utility>

#include "protocol/session/kivp_session_channel_default_handler.h"

namespace kiv_testing::serving {

class KivTestServingChannelHandler : public ::_kiv::proto::KivpSessionChannelDefaultHandler {
public:
    // An empty report file writes nothing.
    explicit KivTestServingChannelHandler(std::string reportFile);

    bool canBindTransport(const ::_kiv::proto::KivpSessionChannel& channel, unsigned short port, bool tcp, bool qwtp,
                          unsigned short qwtpPort, bool wss, bool ws) override;
    // One line "SESSION <n> CHANNEL <index> RX <bytes> TX <bytes>" per channel that had a
    // connection; n counts the handlers of the process, so a later session has a larger one.
    void onShuttingDown(const ::_kiv::proto::KivpSessionChannel& channel) override;

private:
    const std::string reportFile_;
    const unsigned session_;
};

}  // namespace kiv_testing::serving
