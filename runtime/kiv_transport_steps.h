#pragma once

namespace _kiv::_rt {

// The transports' process-wide steps that the runtime's set-up, tear-down and shared reset run in
// their own order. The transports sit above the runtime, so they hand these down at load time:
// the bandwidth manager (which every connection's bandwidth context links) and the WebSocket util
// each fill in their own. A step left empty does nothing: what it sets up is not linked.
struct KivTransportSteps {
    // inbound: which of the two bandwidth managers; shared/freshName as the process separation asks.
    void (*setupBandwidth)(bool inbound, bool shared, bool freshName) = nullptr;
    void (*teardownBandwidth)(bool inbound) = nullptr;
    void (*resetProcessSharedBandwidth)(bool inbound) = nullptr;
    void (*setQwtpVerbose)() = nullptr;
    void (*initWebSocketOpenSSLOptions)() = nullptr;
};

// The process's one set of steps; never null.
KivTransportSteps& kivTransportSteps();

}  // namespace _kiv::_rt
