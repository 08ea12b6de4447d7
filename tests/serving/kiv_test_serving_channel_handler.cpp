/*
 * Accepts further connections for a serving session and appends each channel's byte totals to a
 * report file as the channel shuts down. A handler takes its session number from a process-wide
 * counter when it is built, and its channels print that number in their lines.
 */
#include "tests/serving/kiv_test_serving_channel_handler.h"

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <mutex>

#include "protocol/session/kivp_session_channel.h"
#include "transport/kivt_tx_ctrl_end_point.h"

namespace kiv_testing::serving {

namespace {

// The sessions of the process share the report file.
std::mutex& reportMutex() {
    static std::mutex mutex;
    return mutex;
}

std::atomic<unsigned> handlers {0};

}  // namespace

// The pre-increment numbers the first handler 1, and the atomic gives handlers built at the same
// moment different numbers.
KivTestServingChannelHandler::KivTestServingChannelHandler(std::string reportFile)
    : reportFile_(std::move(reportFile)), session_(++handlers) {}

bool KivTestServingChannelHandler::canBindTransport(const ::_kiv::proto::KivpSessionChannel& channel,
                                                    unsigned short port, bool tcp, bool qwtp,
                                                    unsigned short qwtpPort, bool wss, bool ws) {
    KivpSessionChannelDefaultHandler::canBindTransport(channel, port, tcp, qwtp, qwtpPort, wss, ws);
    // The channel has matched kind, port and index, and the session has checked the proof.
    return true;
}

void KivTestServingChannelHandler::onShuttingDown(const ::_kiv::proto::KivpSessionChannel& channel) {
    KivpSessionChannelDefaultHandler::onShuttingDown(channel);
    ::_kiv::transport::KivtTxCtrlEndPoint* endPoint = channel.getTxcTep();
    if (reportFile_.empty() || endPoint == nullptr) {
        return;
    }
    const int64_t received = endPoint->rx();
    const int64_t sent = endPoint->tx();
    std::lock_guard<std::mutex> lock(reportMutex());
    // Append mode keeps the lines of earlier channels; if the file cannot be opened, this line is
    // skipped and the shutdown goes on.
    FILE* report = std::fopen(reportFile_.c_str(), "a");
    if (report == nullptr) {
        return;
    }
    std::fprintf(report, "SESSION %u CHANNEL %u RX %" PRId64 " TX %" PRId64 "\n", session_,
                 unsigned {channel.getIndex()}, received, sent);
    // Closing flushes the buffered line while the mutex is still held, so two channels' lines
    // cannot mix.
    std::fclose(report);
}

}  // namespace kiv_testing::serving
