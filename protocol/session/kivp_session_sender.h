#pragma once

#include <cstdint>

namespace _kiv::proto::msg {
class KivpNopMessage;
}  // namespace _kiv::proto::msg

namespace _kiv::proto {

// The sending thread of one channel. (What the pause handler asks of it so far; the thread
// itself joins here in place.)
class KivpSessionSender {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::KivpSessionSender";

    // The sender's own keep-alive timing of a bonded connection, with the pause handler's rule:
    // a session-layer keep-alive NOP to send at once (the caller owns it), or null.
    ::_kiv::proto::msg::KivpNopMessage* transportIdling(uint32_t timeout);
};

}  // namespace _kiv::proto
